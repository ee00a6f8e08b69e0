// velkaro-patch: shows, patches, re-patches and restores the display-mode code
// of Velkaro 1 and Velkaro 2 executables from a command line. The engine does
// the work; this file parses the arguments, calls it and prints.
#include <CLI/CLI.hpp>
#include <chrono>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "console.h"
#include "model/sizes.h"
#include "report.h"
#include "resolution.h"
#include "stop_cleanup.h"
#include "discovery/exe_search.h"
#include "discovery/game_folders.h"
#include "patch/recognition.h"
#include "patch/resize.h"
#include "velkaro_version.h"

namespace velkaro::cli {
namespace {

// Accepts what ParseResolution accepts (an upper-case X too) and nothing else.
CLI::Validator ResolutionText() {
  return CLI::Validator(
      [](std::string& value) -> std::string {
        const Resolution parsed = ParseResolution(value);
        if (!parsed.error.empty()) return parsed.error;
        if (!parsed.native) value = SizeName(parsed.size);
        return {};
      },
      "WxH|native", "size");
}

// --offset: decimal as status prints it, or 0x and hexadecimal; never octal.
CLI::Validator OffsetText() {
  return CLI::Validator(
      [](std::string& value) -> std::string {
        if (ParseOffset(value)) return {};
        return "'" + value + "' is not an offset: write it in decimal digits 0-9 as status prints it (e.g. 244), or "
               "as 0x and hexadecimal digits (0xf4)";
      },
      "N", "offset");
}

// --edition: 1 or 2, spelled so.
CLI::Validator EditionText() {
  return CLI::Validator(
      [](std::string& value) -> std::string {
        if (ParseEdition(value)) return {};
        return "'" + value + "' is not an edition: write 1 or 2";
      },
      "1|2", "edition");
}

// A bar on stderr, drawn only when stderr is a terminal or console and erased
// at 255.
class ProgressBar {
 public:
  explicit ProgressBar(Console& console) : console_(console) {}

  ProgressMeter::Sink For(const std::string& file) const {
    if (!console_.IsInteractive(Stream::Err)) return {};
    return [label = Label(file), &console = console_](int position) {
      constexpr int kWidth = 30;
      if (position >= 255) {
#ifdef _WIN32
        // Consoles need not understand escape sequences: blank the line.
        console.Write(Stream::Err, "\r" + std::string(label.size() + kWidth + 8, ' ') + "\r");
#else
        console.Write(Stream::Err, "\r\033[K");
#endif
        return;
      }
      const auto filled = static_cast<std::size_t>(position * kWidth / 255);
      const std::string percent = std::to_string(position * 100 / 255);
      console.Write(Stream::Err, "\r" + label + " [" + std::string(filled, '#') +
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

  Console& console_;
};

// The erase sequence for a line drawn on stderr.
std::string EraseLine(std::size_t width) {
#ifdef _WIN32
  // Consoles need not understand escape sequences: blank the line.
  return "\r" + std::string(width, ' ') + "\r";
#else
  (void)width;
  return "\r\033[K";
#endif
}

// The name's last `keep` bytes after "...", cut between characters.
std::string Shortened(const std::string& text, std::size_t keep) {
  if (text.size() <= keep + 3) return text;
  std::size_t start = text.size() - keep;
  while (start < text.size() && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) ++start;
  return "..." + text.substr(start);
}

// find's one line on stderr naming the folder being searched: only on a
// terminal or console, at most every 50 ms, erased before anything else is
// printed.
class SearchProgress {
 public:
  SearchProgress(Console& console, bool wanted)
      : console_(console), enabled_(wanted && console.IsInteractive(Stream::Err)) {}

  void Show(const std::filesystem::path& folder) {
    if (!enabled_) return;
    const auto now = std::chrono::steady_clock::now();
    if (shown_ != 0 && now - last_ < std::chrono::milliseconds(50)) return;
    last_ = now;
    const std::string text = "searching " + Shortened(ShownPath(folder), 60);
    console_.Write(Stream::Err, EraseLine(shown_) + text);
    shown_ = text.size();
  }

  void Clear() {
    if (shown_ == 0) return;
    console_.Write(Stream::Err, EraseLine(shown_));
    shown_ = 0;
  }

 private:
  Console& console_;
  bool enabled_;
  std::size_t shown_ = 0;
  std::chrono::steady_clock::time_point last_;
};

void Print(Console& console, const Line& line) {
  if (line.failure) {
    console.Write(Stream::Err, "velkaro-patch: " + line.text + "\n");
  } else {
    console.Write(Stream::Out, line.text + "\n");
  }
}

void PrintJson(Console& console, const nlohmann::json& value) {
  console.Write(Stream::Out, Dump(value) + "\n");
}

int RunStatus(Console& console, const std::vector<NamedFile>& files, bool json, const ProgressBar& bar) {
  int status = kExitDone;
  nlohmann::json all = nlohmann::json::array();
  for (const NamedFile& file : files) {
    if (file.unmatched) {
      status = kExitFileError;
      if (json) {
        all.push_back(NoMatchStatusObject(file.path));
      } else {
        Print(console, NoMatchLine(file.path));
      }
      continue;
    }
    ProgressMeter meter(bar.For(ShownPath(file.path)));
    meter.Start();
    const Recognition seen = Recognize(file.path, &meter, {}, /*digest=*/true);
    meter.Finish();
    if (const auto note = UnlockedNote(seen)) Print(console, *note);
    if (!StatusReadable(seen)) status = kExitFileError;
    if (seen.Ambiguous()) status = WorstExit(status, kExitUsage);
    if (json) {
      for (auto& object : StatusObjects(seen)) all.push_back(std::move(object));
    } else {
      for (const Line& line : StatusLines(seen)) Print(console, line);
    }
  }
  if (json) PrintJson(console, all);
  return status;
}

// Each DIR given, then every game folder that the stores record; one line
// (or object) per recognised stretch, as status prints them.
int RunFind(Console& console, const std::vector<NamedFile>& dirs, bool json, bool verbose) {
  SearchProgress progress(console, !json);
  auto print = [&](const Line& line) {
    progress.Clear();
    Print(console, line);
  };
  int found = 0;
  nlohmann::json all = nlohmann::json::array();
  SearchSink sink;
  sink.found = [&](const Recognition& seen) {
    ++found;
    if (const auto note = UnlockedNote(seen)) print(*note);
    if (json) {
      for (auto& object : StatusObjects(seen)) all.push_back(std::move(object));
    } else {
      for (const Line& line : StatusLines(seen)) print(line);
    }
  };
  sink.entering = [&](const std::filesystem::path& folder) { progress.Show(folder); };
  // A DIR given that is skipped itself (not there, not a folder or file, too
  // large, unreadable) is worth saying without --verbose; what is skipped
  // below it is not.
  const std::filesystem::path* given = nullptr;
  sink.note = [&](const SearchNote& note) {
    if (verbose || (given != nullptr && note.path == *given)) print(SearchNoteLine(note));
  };

  ExeSearch search;
  for (const NamedFile& dir : dirs) {
    if (dir.unmatched) {
      print(NoMatchLine(dir.path));
      continue;
    }
    given = &dir.path;
    search.Search(dir.path, sink);
  }
  given = nullptr;
  const Discovery discovery = DiscoverGames();
  if (verbose) {
    for (const SourceNote& note : discovery.notes) print(SourceNoteLine(note));
  }
  for (const GameFolder& game : discovery.games) {
    if (verbose) print(SearchingLine(game));
    search.Search(game.folder, sink);
  }
  progress.Clear();
  if (json) PrintJson(console, all);
  if (found == 0) Print(console, NothingFoundLine(verbose));
  return found > 0 ? kExitDone : kExitAbsent;
}

// Each file on its own, in the order given; one line or object per file.
// Quiet: only failures are printed.
int RunResize(Console& console, const ResizeContext& context, const std::vector<NamedFile>& files,
              const ResizeRequest& request, bool json, bool quiet, const ProgressBar& bar) {
  StopCleanup cleanup;
  PatchOptions options;
  options.temporaries = &cleanup;
  int status = kExitDone;
  nlohmann::json all = nlohmann::json::array();
  for (const NamedFile& file : files) {
    if (file.unmatched) {
      status = kExitFileError;
      if (json) {
        all.push_back(NoMatchResizeObject(context, file.path));
      } else {
        Print(console, NoMatchLine(file.path));
      }
      continue;
    }
    const ResizeOutcome outcome = Resize(file.path, request, bar.For(ShownPath(file.path)), options);
    status = WorstExit(status, ResizeExitStatus(outcome));
    if (const auto note = UnlockedNote(outcome); note && !quiet) Print(console, *note);
    if (json) {
      all.push_back(ResizeObject(context, outcome));
    } else if (const Line line = ResizeLine(context, outcome); line.failure || !quiet) {
      Print(console, line);
    }
  }
  if (json) PrintJson(console, all);
  return status;
}

int Run(Console& console, const std::vector<std::string>& args) {
  CLI::App app{"Shows, patches and restores the 640 x 480 display mode of Velkaro 1 and Velkaro 2 executables.",
               "velkaro-patch"};
  app.set_version_flag("--version", VELKARO_VERSION, "Print the version and exit");
  app.require_subcommand(1);
  // The same options on every platform: a name beginning with '/' is a file, not a Windows-style option.
  app.allow_windows_style_options(false);
  app.footer("Common sizes: " + KnownSizeList() + ".\n\n" + LimitsText() +
             "\n\nEach FILE is handled on its own, in the order given. Exit status: the worst over the files: 3 a "
             "file could not be read or written; 2 usage error (nothing changed), or a file holds both editions' "
             "code and needs --edition, or several candidates and needs --offset; 1 no recognised Velkaro code, "
             "nothing changed; 0 done (also when the file already holds the size). A failed write to standard output "
             "or standard error is status 3 too; every file is still handled. A usage error prints no JSON, only a "
             "message on standard error."
             "\n\nNames are printed as 'ls -b' prints them: a byte that is not UTF-8 or a control character as \\ "
             "and three octal digits, a backslash as \\\\; bash's $'...' reads them back. With --json, file_bytes "
             "then holds the name's bytes in hexadecimal."
             "\n\nRun 'velkaro-patch COMMAND --help' for a command's options.");

  bool json = false;
  std::vector<std::string> files;
  CLI::App* status = app.add_subcommand(
      "status", "Print each file's edition, the offset of its display-mode code and whether it is patched");
  status->add_flag("--json", json, "Print one JSON array of objects instead of text");
  status->add_option("FILE", files, "Game executables to inspect (opened read-only)")->required();

  std::vector<std::string> dirs;
  bool verbose = false;
  CLI::App* find = app.add_subcommand(
      "find", "Search where games are installed, and each DIR, for executables holding Velkaro code; change nothing");
  find->add_flag("--json", json, "Print one JSON array of objects, as status does, instead of text");
  find->add_flag("--verbose", verbose, "Say which folders are searched and which sources or files were skipped");
  find->add_option("DIR", dirs, "More folders (or files) to search, besides where stores install games");

  std::string resolution;
  std::string edition;
  bool dryRun = false;
  bool backup = false;
  bool quiet = false;
  std::string offset;
  auto addCommon = [&](CLI::App* command) {
    command
        ->add_option("--offset", offset,
                     "The recognised stretch at this offset, in decimal as status shows it (or 0x and hexadecimal), "
                     "where a file holds several")
        ->check(OffsetText());
    command->add_option("--edition", edition, "1 or 2; by default the edition whose code each file holds")
        ->check(EditionText());
    command->add_flag("--dry-run", dryRun, "Show the offset and the bytes that would change; change nothing");
    command->add_flag("--backup", backup,
                      "Before writing, copy each FILE to FILE.bak; refuse if a different FILE.bak exists");
    CLI::Option* asJson =
        command->add_flag("--json", json, "Print JSON instead of text: an array with one object per FILE");
    command->add_flag("--quiet", quiet, "Print nothing when every FILE is done; failures still go to standard error")
        ->excludes(asJson);
    command->add_option("FILE", files, "Game executables, each changed on its own")->required();
  };
  CLI::App* patch = app.add_subcommand(
      "patch", "Write a size into the display-mode code: from 640 x 480, or from another size");
  patch
      ->add_option("--resolution", resolution,
                   "The size to write: WxH (e.g. 2560x1440), or 'native' for the display's own size")
      ->required()
      ->transform(ResolutionText());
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
    console.Write(Stream::Out, out.str());
    console.Write(Stream::Err, err.str());
    return code == 0 ? kExitDone : kExitUsage;
  }

  const ProgressBar bar(console);
  if (status->parsed()) return RunStatus(console, ExpandArguments(files, /*folders=*/false), json, bar);
  if (find->parsed()) return RunFind(console, ExpandArguments(dirs, /*folders=*/true), json, verbose);

  ResizeRequest request;
  if (const std::optional<int> number = ParseEdition(edition)) request.edition = ToGameEdition(*number - 1);
  request.dryRun = dryRun;
  request.backup = backup;
  if (patch->get_option("--offset")->count() + restore->get_option("--offset")->count() > 0) {
    request.offset = ParseOffset(offset);
  }
  ResizeContext context;
  context.dryRun = dryRun;
  if (patch->parsed()) {
    Resolution target = ParseResolution(resolution);
    if (target.native) target = ChooseNative(SystemDisplays());
    if (!target.error.empty()) {
      Print(console, {target.error, true});
      return kExitUsage;
    }
    request.target = target.size;
    context.command = Command::Patch;
  } else {
    request.target = kOriginalSize;
    context.command = Command::Restore;
  }
  return RunResize(console, context, ExpandArguments(files, /*folders=*/false), request, json, quiet, bar);
}

}  // namespace
}  // namespace velkaro::cli

int main(int argc, char** argv) {
#ifndef _WIN32
  // A reader that goes away (`| head`) must not end the run between two files:
  // the failed write is a status 3, and every file is still handled.
  std::signal(SIGPIPE, SIG_IGN);
#endif
  velkaro::cli::Console console;
  int status = velkaro::cli::kExitFileError;
  try {
    const auto args = velkaro::cli::Utf8Arguments(argc, argv);
    if (args) {
      status = velkaro::cli::Run(console, *args);
    } else {
      console.Write(velkaro::cli::Stream::Err,
                    "velkaro-patch: an argument is not valid Unicode text (it holds a lone UTF-16 surrogate) and "
                    "names no file this tool can open; nothing changed\n");
      status = velkaro::cli::kExitUsage;
    }
  } catch (const std::exception& e) {
    console.Write(velkaro::cli::Stream::Err, std::string("velkaro-patch: ") + e.what() + "\n");
  } catch (...) {
    console.Write(velkaro::cli::Stream::Err, "velkaro-patch: unexpected failure\n");
  }
  // A report that could not be written is a failure, whatever the files did.
  return console.Close() ? status : velkaro::cli::kExitFileError;
}
