// velkaro-patch: shows, patches, re-patches and restores the display-mode code
// of Velkaro 1 and Velkaro 2 executables from a command line. The engine does
// the work; this file parses the arguments, calls it and prints.
#include <CLI/CLI.hpp>
#include <cstddef>
#include <exception>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "cli/console.h"
#include "cli/report.h"
#include "engine/recognition.h"
#include "velkaro_version.h"

namespace {

using velkaro::DisplaySize;
using velkaro::GameEdition;
namespace cli = velkaro::cli;

std::string KnownSizeList() {
  std::string list;
  for (const DisplaySize size : velkaro::KnownSizes()) {
    if (!list.empty()) list += ", ";
    list += velkaro::SizeName(size);
  }
  return list;
}

std::optional<DisplaySize> FindKnownSize(const std::string& name) {
  for (const DisplaySize size : velkaro::KnownSizes()) {
    if (velkaro::SizeName(size) == name) return size;
  }
  return std::nullopt;
}

// Accepts the known sizes written WxH (an upper-case X too) and nothing else.
CLI::Validator KnownSize() {
  return CLI::Validator(
      [](std::string& value) -> std::string {
        for (char& c : value) {
          if (c == 'X') c = 'x';
        }
        if (FindKnownSize(value)) return {};
        return "'" + value + "' is not a known size; use one of: " + KnownSizeList();
      },
      "WxH", "known size");
}

// A bar on stderr, drawn only when stderr is a terminal or console and erased
// at 255.
class ProgressBar {
 public:
  explicit ProgressBar(cli::Console& console) : console_(console) {}

  velkaro::ProgressMeter::Sink For(const std::string& file) const {
    if (!console_.IsInteractive(cli::Stream::Err)) return {};
    return [label = Label(file), &console = console_](int position) {
      constexpr int kWidth = 30;
      if (position >= 255) {
#ifdef _WIN32
        // Consoles need not understand escape sequences: blank the line.
        console.Write(cli::Stream::Err, "\r" + std::string(label.size() + kWidth + 8, ' ') + "\r");
#else
        console.Write(cli::Stream::Err, "\r\033[K");
#endif
        return;
      }
      const auto filled = static_cast<std::size_t>(position * kWidth / 255);
      const std::string percent = std::to_string(position * 100 / 255);
      console.Write(cli::Stream::Err, "\r" + label + " [" + std::string(filled, '#') +
                                          std::string(kWidth - filled, '.') + "] " +
                                          std::string(3 - percent.size(), ' ') + percent + "%");
    };
  }

 private:
  // The name's last 37 bytes after "...", cut between characters.
  static std::string Label(const std::string& file) {
    if (file.size() <= 40) return file;
    std::size_t start = file.size() - 37;
    while (start < file.size() && (static_cast<unsigned char>(file[start]) & 0xC0) == 0x80) ++start;
    return "..." + file.substr(start);
  }

  cli::Console& console_;
};

void Print(cli::Console& console, const cli::Line& line) {
  if (line.failure) {
    console.Write(cli::Stream::Err, "velkaro-patch: " + line.text + "\n");
  } else {
    console.Write(cli::Stream::Out, line.text + "\n");
  }
}

void PrintJson(cli::Console& console, const nlohmann::json& value) {
  console.Write(cli::Stream::Out, cli::Dump(value) + "\n");
}

int RunStatus(cli::Console& console, const std::vector<std::string>& files, bool json, const ProgressBar& bar) {
  int status = cli::kExitDone;
  nlohmann::json all = nlohmann::json::array();
  for (const std::string& file : files) {
    velkaro::ProgressMeter meter(bar.For(file));
    meter.Start();
    const velkaro::Recognition seen = velkaro::Recognize(cli::PathFromArgument(file), &meter);
    meter.Finish();
    if (const auto note = cli::UnlockedNote(seen)) Print(console, *note);
    if (!cli::StatusReadable(seen)) status = cli::kExitFileError;
    if (json) {
      for (auto& object : cli::StatusObjects(seen)) all.push_back(std::move(object));
    } else {
      for (const cli::Line& line : cli::StatusLines(seen)) Print(console, line);
    }
  }
  if (json) PrintJson(console, all);
  return status;
}

// Each file on its own, in the order given; one line or object per file.
int RunResize(cli::Console& console, const cli::ResizeContext& context, const std::vector<std::string>& files,
              const velkaro::ResizeRequest& request, bool json, const ProgressBar& bar) {
  int status = cli::kExitDone;
  nlohmann::json all = nlohmann::json::array();
  for (const std::string& file : files) {
    const velkaro::ResizeOutcome outcome = velkaro::Resize(cli::PathFromArgument(file), request, bar.For(file));
    status = cli::WorstExit(status, cli::ResizeExitStatus(outcome));
    if (const auto note = cli::UnlockedNote(outcome)) Print(console, *note);
    if (json) {
      all.push_back(cli::ResizeObject(context, outcome));
    } else {
      Print(console, cli::ResizeLine(context, outcome));
    }
  }
  // One file keeps the single object scripts already read.
  if (json) PrintJson(console, files.size() == 1 ? all.front() : all);
  return status;
}

int Run(cli::Console& console, const std::vector<std::string>& args) {
  CLI::App app{"Shows, patches and restores the 640 x 480 display mode of Velkaro 1 and Velkaro 2 executables.",
               "velkaro-patch"};
  app.set_version_flag("--version", VELKARO_VERSION, "Print the version and exit");
  app.require_subcommand(1);
  // The same options on every platform: a name beginning with '/' is a file, not a Windows-style option.
  app.allow_windows_style_options(false);
  app.footer("Known sizes: " + KnownSizeList() +
             ".\n\nEach FILE is handled on its own, in the order given. Exit status: the worst over the files: 3 a "
             "file could not be read or written; 2 usage error (nothing changed), or a file holds both editions' "
             "code and needs --edition; 1 no recognised Velkaro code, nothing changed; 0 done (also when the file "
             "already holds the size). A failed write to standard output or standard error is status 3 too."
             "\n\nRun 'velkaro-patch COMMAND --help' for a command's options.");

  bool json = false;
  std::vector<std::string> files;
  CLI::App* status = app.add_subcommand(
      "status", "Print each file's edition, the offset of its display-mode code and whether it is patched");
  status->add_flag("--json", json, "Print one JSON array of objects instead of text");
  status->add_option("FILE", files, "Game executables to inspect (opened read-only)")->required();

  std::string resolution;
  int editionNumber = 0;
  bool dryRun = false;
  bool backup = false;
  auto addCommon = [&](CLI::App* command) {
    command->add_option("--edition", editionNumber, "1 or 2; by default the edition whose code each file holds")
        ->check(CLI::IsMember({1, 2}));
    command->add_flag("--dry-run", dryRun, "Show the offset and the bytes that would change; change nothing");
    command->add_flag("--backup", backup,
                      "Before writing, copy each FILE to FILE.bak; refuse if a different FILE.bak exists");
    command->add_flag("--json", json,
                      "Print JSON instead of text: one object for one FILE, an array of them for several");
    command->add_option("FILE", files, "Game executables, each changed on its own")->required();
  };
  CLI::App* patch = app.add_subcommand(
      "patch", "Write a size into the display-mode code: from 640 x 480, or from another known size");
  patch->add_option("--resolution", resolution, "The size to write, one of: " + KnownSizeList())
      ->required()
      ->transform(KnownSize());
  addCommon(patch);
  CLI::App* restore = app.add_subcommand("restore", "Write 640 x 480 back into the display-mode code");
  addCommon(restore);

  std::vector<const char*> argv;
  argv.reserve(args.size());
  for (const std::string& arg : args) argv.push_back(arg.c_str());
  try {
    app.parse(static_cast<int>(argv.size()), argv.data());
  } catch (const CLI::ParseError& e) {
    std::ostringstream out;
    std::ostringstream err;
    const int code = app.exit(e, out, err);
    console.Write(cli::Stream::Out, out.str());
    console.Write(cli::Stream::Err, err.str());
    return code == 0 ? cli::kExitDone : cli::kExitUsage;
  }

  const ProgressBar bar(console);
  if (status->parsed()) return RunStatus(console, files, json, bar);

  velkaro::ResizeRequest request;
  if (editionNumber != 0) request.edition = velkaro::ToGameEdition(editionNumber - 1);
  request.dryRun = dryRun;
  request.backup = backup;
  cli::ResizeContext context;
  context.dryRun = dryRun;
  if (patch->parsed()) {
    const std::optional<DisplaySize> size = FindKnownSize(resolution);
    if (!size) return cli::kExitUsage;  // the validator has refused it already
    request.target = *size;
    context.command = cli::Command::Patch;
  } else {
    request.target = velkaro::kOriginalSize;
    context.command = cli::Command::Restore;
  }
  return RunResize(console, context, files, request, json, bar);
}

}  // namespace

int main(int argc, char** argv) {
  cli::Console console;
  int status = cli::kExitFileError;
  try {
    status = Run(console, cli::Utf8Arguments(argc, argv));
  } catch (const std::exception& e) {
    console.Write(cli::Stream::Err, std::string("velkaro-patch: ") + e.what() + "\n");
  } catch (...) {
    console.Write(cli::Stream::Err, "velkaro-patch: unexpected failure\n");
  }
  // A report that could not be written is a failure, whatever the files did.
  return console.Close() ? status : cli::kExitFileError;
}
