// velkaro-patch: shows, patches, re-patches and restores the display-mode code
// of Velkaro 1 and Velkaro 2 executables from a command line. The engine does
// the work, the commands report through the printer; this file parses the
// arguments and picks the command.
#include <CLI/CLI.hpp>
#include <cstdint>
#include <exception>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/console.h"
#include "cli/exit_status.h"
#include "cli/printer.h"
#include "cli/report.h"
#include "cli/resolution.h"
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

int Run(Printer& printer, const std::vector<std::string>& args) {
  CLI::App app{"Shows, patches and restores the " + SizeText(kOriginalSize) +
                   " display mode of Velkaro 1 and Velkaro 2 executables.",
               "velkaro-patch"};
  app.set_version_flag("--version", VELKARO_VERSION, "Print the version and exit");
  app.require_subcommand(1);
  // The same options on every platform: a name beginning with '/' is a file, not a Windows-style option.
  app.allow_windows_style_options(false);
  app.footer("Common sizes: " + KnownSizeList() + ".\n\n" + LimitsText() +
             "\n\nEach FILE is handled on its own, in the order given.\n\n" + ExitStatusHelp() +
             "\nNames are printed as 'ls -b' prints them: a byte that is not UTF-8 or a control character as \\ "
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
      "patch", "Write a size into the display-mode code: from " + SizeText(kOriginalSize) + ", or from another size");
  patch
      ->add_option("--resolution", resolution,
                   "The size to write: WxH (e.g. 2560x1440), or 'native' for the display's own size")
      ->required()
      ->transform(ResolutionText());
  addCommon(patch);
  CLI::App* restore = app.add_subcommand("restore", "Write " + SizeText(kOriginalSize) + " back into the display-mode code");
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
    printer.Verbatim(out.str(), err.str());
    return ParserExitStatus(code);
  }

  const Form form = json ? Form::Json : (quiet ? Form::Quiet : Form::Text);
  if (status->parsed()) return RunStatus(printer, ExpandArguments(files, /*folders=*/false), form);
  if (find->parsed()) return RunFind(printer, ExpandArguments(dirs, /*folders=*/true), form, verbose);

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
      printer.Begin(/*json=*/false);
      return printer.Finish(UsageReport(target.error));
    }
    request.target = target.size;
    context.command = Command::Patch;
  } else {
    request.target = kOriginalSize;
    context.command = Command::Restore;
  }
  return RunResize(printer, context, ExpandArguments(files, /*folders=*/false), request, form);
}

}  // namespace
}  // namespace velkaro::cli

int main(int argc, char** argv) {
  velkaro::cli::Console console;
  velkaro::cli::Printer printer(console);
  int status = velkaro::cli::UnexpectedFailureExitStatus();
  try {
    const auto args = velkaro::cli::Utf8Arguments(argc, argv);
    if (args) {
      status = velkaro::cli::Run(printer, *args);
    } else {
      printer.Begin(/*json=*/false);
      status = printer.Finish(velkaro::cli::UnusableArgumentReport());
    }
  } catch (const std::exception& e) {
    printer.Unexpected(e.what());
  } catch (...) {
    printer.Unexpected("unexpected failure");
  }
  // A report that could not be written is a failure, whatever the files did.
  return printer.Close(status);
}
