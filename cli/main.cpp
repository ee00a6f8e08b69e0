// velkaro-patch: shows, patches, re-patches and restores the display-mode code
// of Velkaro 1 and Velkaro 2 executables from a command line. The engine does
// the work; this file parses the arguments, calls it and prints.
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cstdio>
#include <exception>
#include <optional>
#include <string>
#include <vector>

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

// A bar on stderr, drawn only when stderr is a terminal and erased at 255.
class ProgressBar {
 public:
  ProgressBar() : enabled_(::isatty(STDERR_FILENO) == 1) {}

  velkaro::ProgressMeter::Sink For(const std::string& file) const {
    if (!enabled_) return {};
    std::string label = file.size() > 40 ? "..." + file.substr(file.size() - 37) : file;
    return [label](int position) {
      constexpr int kWidth = 30;
      if (position >= 255) {
        std::fputs("\r\033[K", stderr);
      } else {
        const int filled = position * kWidth / 255;
        std::fprintf(stderr, "\r%s [%s%s] %3d%%", label.c_str(),
                     std::string(static_cast<std::size_t>(filled), '#').c_str(),
                     std::string(static_cast<std::size_t>(kWidth - filled), '.').c_str(), position * 100 / 255);
      }
      std::fflush(stderr);
    };
  }

 private:
  bool enabled_;
};

void Print(const std::vector<cli::Line>& lines) {
  for (const cli::Line& line : lines) {
    std::FILE* out = line.failure ? stderr : stdout;
    if (line.failure) std::fputs("velkaro-patch: ", out);
    std::fputs(line.text.c_str(), out);
    std::fputc('\n', out);
  }
}

void PrintJson(const nlohmann::json& value) { std::printf("%s\n", cli::Dump(value).c_str()); }

int RunStatus(const std::vector<std::string>& files, bool json, const ProgressBar& bar) {
  int status = cli::kExitDone;
  nlohmann::json all = nlohmann::json::array();
  for (const std::string& file : files) {
    velkaro::ProgressMeter meter(bar.For(file));
    meter.Start();
    const velkaro::Recognition seen = velkaro::Recognize(file, &meter);
    meter.Finish();
    if (!cli::StatusReadable(seen)) status = cli::kExitFileError;
    if (json) {
      for (auto& object : cli::StatusObjects(seen)) all.push_back(std::move(object));
    } else {
      Print(cli::StatusLines(seen));
    }
  }
  if (json) PrintJson(all);
  return status;
}

int RunResize(cli::Command command, const std::string& file, const velkaro::ResizeRequest& request, bool json,
              const ProgressBar& bar) {
  const velkaro::ResizeOutcome outcome = velkaro::Resize(file, request, bar.For(file));
  if (json) {
    PrintJson(cli::ResizeObject(command, outcome));
  } else {
    Print(cli::ResizeLines(command, outcome));
  }
  return cli::ResizeExitStatus(outcome);
}

int Run(int argc, char** argv) {
  CLI::App app{"Shows, patches and restores the 640 x 480 display mode of Velkaro 1 and Velkaro 2 executables.",
               "velkaro-patch"};
  app.set_version_flag("--version", VELKARO_VERSION, "Print the version and exit");
  app.require_subcommand(1);
  app.footer("Known sizes: " + KnownSizeList() +
             ".\n\nExit status: 0 done (also when the file already holds the size); 1 no recognised Velkaro code, "
             "nothing changed; 2 usage error, nothing changed; 3 a file could not be read or written (for status: "
             "some file could not be read).\n\nRun 'velkaro-patch COMMAND --help' for a command's options.");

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
  std::string file;
  auto addCommon = [&](CLI::App* command) {
    command->add_option("--edition", editionNumber, "1 or 2; by default the edition whose code the file holds")
        ->check(CLI::IsMember({1, 2}));
    command->add_flag("--dry-run", dryRun, "Show the offset and the bytes that would change; change nothing");
    command->add_flag("--backup", backup,
                      "Before writing, copy the file to FILE.bak; refuse if a different FILE.bak exists");
    command->add_flag("--json", json, "Print one JSON object instead of text");
    command->add_option("FILE", file, "The game executable")->required();
  };
  CLI::App* patch = app.add_subcommand(
      "patch", "Write a size into the display-mode code: from 640 x 480, or from another known size");
  patch->add_option("--resolution", resolution, "The size to write, one of: " + KnownSizeList())
      ->required()
      ->transform(KnownSize());
  addCommon(patch);
  CLI::App* restore = app.add_subcommand("restore", "Write 640 x 480 back into the display-mode code");
  addCommon(restore);

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    return app.exit(e) == 0 ? cli::kExitDone : cli::kExitUsage;
  }

  const ProgressBar bar;
  if (status->parsed()) return RunStatus(files, json, bar);

  velkaro::ResizeRequest request;
  if (editionNumber != 0) request.edition = velkaro::ToGameEdition(editionNumber - 1);
  request.dryRun = dryRun;
  request.backup = backup;
  if (patch->parsed()) {
    const std::optional<DisplaySize> size = FindKnownSize(resolution);
    if (!size) return cli::kExitUsage;  // the validator has refused it already
    request.target = *size;
    return RunResize(cli::Command::Patch, file, request, json, bar);
  }
  request.target = velkaro::kOriginalSize;
  return RunResize(cli::Command::Restore, file, request, json, bar);
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return Run(argc, argv);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "velkaro-patch: %s\n", e.what());
  } catch (...) {
    std::fputs("velkaro-patch: unexpected failure\n", stderr);
  }
  return cli::kExitFileError;
}
