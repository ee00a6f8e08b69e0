// velkaro-patch: shows, patches, re-patches and restores the display-mode code
// of Velkaro 1 and Velkaro 2 executables from a command line. The engine does
// the work, the commands report through the printer; this file parses the
// arguments and picks the command.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdint>
#include <exception>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/console.h"
#include "cli/exit_status.h"
#include "cli/language.h"
#include "cli/printer.h"
#include "cli/report.h"
#include "cli/resolution.h"
#include "patch/recognition.h"
#include "patch/resize.h"
#include "system/user_language.h"
#include "velkaro_version.h"
#include "words/catalog.h"

namespace velkaro::cli {
namespace {

using words::Tr;
using words::TrC;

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
        // TRANSLATORS: {text} is what the user typed, in quotes; 244 and 0xf4 are typed as they are.
        return words::Fill(Tr("{text} is not an offset: write it in decimal digits 0-9 as status prints it (e.g. 244), "
                              "or as 0x and hexadecimal digits (0xf4)"),
                           {{"text", "'" + value + "'"}});
      },
      "N", "offset");
}

// --edition: 1 or 2, spelled so.
CLI::Validator EditionText() {
  return CLI::Validator(
      [](std::string& value) -> std::string {
        if (ParseEdition(value)) return {};
        return words::Fill(Tr("{text} is not an edition: write 1 or 2"), {{"text", "'" + value + "'"}});
      },
      "1|2", "edition");
}

// What the parser says of arguments it refused, in the user's language when
// it is one of the sentences it makes for this tool's options; as it made it
// otherwise (a validator's part is ours, and already translated).
std::string ParserSentence(const CLI::App& app, const CLI::Error& e) {
  const std::string what = e.what();
  const auto after = [&what](std::string_view prefix) { return what.substr(prefix.size()); };
  const auto before = [&what](std::string_view suffix) { return what.substr(0, what.size() - suffix.size()); };
  if (what == "A subcommand is required") return std::string(Tr("A subcommand is required"));
  if (const std::size_t colon = what.find(": "); e.get_name() == "ValidationError" && colon != std::string::npos) {
    // TRANSLATORS: a value refused: {option} is the option, "--offset"; {message} says why, a sentence of its own.
    return words::Fill(Tr("{option}: {message}"),
                       {{"option", what.substr(0, colon)}, {"message", what.substr(colon + 2)}});
  }
  constexpr std::string_view kOne = "The following argument was not expected: ";
  constexpr std::string_view kMany = "The following arguments were not expected: ";
  if (what.starts_with(kOne) || what.starts_with(kMany)) {
    const bool one = what.starts_with(kOne);
    const std::size_t count = one ? 1 : std::max<std::size_t>(2, app.remaining(/*recurse=*/true).size());
    // TRANSLATORS: {arguments} are the arguments as the user typed them.
    return words::Fill(words::TrN("The following argument was not expected: {arguments}",
                                  "The following arguments were not expected: {arguments}", count),
                       {{"arguments", after(one ? kOne : kMany)}});
  }
  if (constexpr std::string_view kRequired = " is required"; what.ends_with(kRequired)) {
    // TRANSLATORS: {option} is an option or an argument's name, "--resolution", "FILE".
    return words::Fill(Tr("{option} is required"), {{"option", before(kRequired)}});
  }
  if (const std::size_t at = what.find(" excludes "); at != std::string::npos && what.starts_with("--")) {
    // TRANSLATORS: {option} and {other} are options, "--json", "--quiet": they cannot be given together.
    return words::Fill(
        Tr("{option} excludes {other}"),
        {{"option", what.substr(0, at)}, {"other", what.substr(at + std::string_view(" excludes ").size())}});
  }
  if (constexpr std::string_view kMissing = ": 1 required "; what.ends_with(" missing")) {
    if (const std::size_t at = what.find(kMissing); at != std::string::npos) {
      // TRANSLATORS: an option given without its value; {option} is its name, "--offset", {value} what it takes.
      std::string value = what.substr(at + kMissing.size(), what.size() - at - kMissing.size() - 8);
      // The kind of value as --help names it.
      if (value.starts_with("TEXT")) value = std::string(TrC("help", "TEXT")) + value.substr(4);
      return words::Fill(Tr("{option}: 1 required {value} missing"),
                         {{"option", what.substr(0, at)}, {"value", value}});
    }
  }
  if (constexpr std::string_view kConvert = "Could not convert: "; what.starts_with(kConvert)) {
    // TRANSLATORS: {given} is what the user typed, "--json = maybe".
    return words::Fill(Tr("Could not convert: {given}"), {{"given", after(kConvert)}});
  }
  return what;
}

// The parser's report of a refusal: its sentence, then where to read more.
std::string ParserFailure(const CLI::App* app, const CLI::Error& e) {
  std::string text = ParserSentence(*app, e) + "\n";
  if (const CLI::Option* help = app->get_help_ptr(); help != nullptr) {
    // TRANSLATORS: {help} is the option, "--help".
    text += words::Fill(Tr("Run with {help} for more information."), {{"help", help->get_name()}}) + "\n";
  }
  return text;
}

// The labels of --help that the parser writes itself, in the user's language.
void Translate(CLI::FormatterBase& formatter) {
  // TRANSLATORS: --help's labels: "Usage: velkaro-patch [OPTIONS] SUBCOMMAND"; the headings of the lists of options
  // and arguments; the mark of an option that must be given; the kind of value an option takes.
  formatter.label("Usage", std::string(TrC("help", "Usage")));
  formatter.label("OPTIONS", std::string(TrC("help", "OPTIONS")));
  formatter.label("SUBCOMMAND", std::string(TrC("help", "SUBCOMMAND")));
  formatter.label("SUBCOMMANDS", std::string(TrC("help", "SUBCOMMANDS")));
  formatter.label("Positionals", std::string(TrC("help", "Positionals")));
  formatter.label("REQUIRED", std::string(TrC("help", "REQUIRED")));
  formatter.label("Excludes", std::string(TrC("help", "Excludes")));
  const std::string text(TrC("help", "TEXT"));
  formatter.label("TEXT", text);
  // A validated value's kind is named with its validator's pattern, which stays as it is.
  for (const std::string_view pattern : {"N", "WxH|native", "1|2"}) {
    formatter.label("TEXT:" + std::string(pattern), text + ":" + std::string(pattern));
  }
}

int Run(Printer& printer, const std::vector<std::string>& args) {
  CLI::App app{words::Fill(Tr("Shows, patches and restores the {size} display mode of Velkaro 1 and Velkaro 2 "
                              "executables."),
                           {{"size", words::SizeText(kOriginalSize)}}),
               "velkaro-patch"};
  // The parser's own words, which every command inherits: its help flag, the
  // headings of its lists and its labels.
  app.option_defaults()->group(std::string(TrC("help", "Options")));
  const std::string_view helpText = Tr("Print this help message and exit");
  app.set_help_flag("-h,--help", std::string(helpText));  // made again, in the group of the defaults
  app.group(std::string(TrC("help", "Subcommands")));
  Translate(*app.get_formatter());
  app.failure_message(ParserFailure);
  // A command's help flag, made before it takes the parser's defaults, in their group.
  const auto command = [&app, helpText](std::string name, std::string_view description) {
    CLI::App* sub = app.add_subcommand(std::move(name), std::string(description));
    sub->set_help_flag("-h,--help", std::string(helpText));
    return sub;
  };
  app.set_version_flag("--version", VELKARO_VERSION, std::string(Tr("Print the version and exit")));
  app.require_subcommand(1);
  // The same options on every platform: a name beginning with '/' is a file, not a Windows-style option.
  app.allow_windows_style_options(false);
  // TRANSLATORS: --help's last paragraphs. {sizes} lists sizes ("1280x720, 1366x768"); {limits} and {exit_statuses}
  // are paragraphs of their own; 'ls -b', $'...' and file_bytes are typed as they are.
  app.footer(words::Fill(
      Tr("Common sizes: {sizes}.\n\n{limits}\n\nEach FILE is handled on its own, in the order "
         "given.\n\n{exit_statuses}\nNames are printed as 'ls -b' prints them: a byte that is not "
         "UTF-8 or a control character as \\ and three octal digits, a backslash as \\\\; bash's "
         "$'...' reads them back. With --json, file_bytes then holds the name's bytes in "
         "hexadecimal.\n\nRun 'velkaro-patch COMMAND --help' for a command's options."),
      {{"sizes", words::KnownSizeList()}, {"limits", words::LimitsText()}, {"exit_statuses", ExitStatusHelp()}}));

  bool json = false;
  std::vector<std::string> files;
  CLI::App* status =
      command("status", Tr("Print each file's edition, the offset of its display-mode code and whether it is patched"));
  status->add_flag("--json", json, std::string(Tr("Print one JSON array of objects instead of text")));
  status->add_option("FILE", files, std::string(Tr("Game executables to inspect (opened read-only)")))->required();

  std::vector<std::string> dirs;
  bool verbose = false;
  CLI::App* find = command(
      "find",
      Tr("Search where games are installed, and each DIR, for executables holding Velkaro code; change nothing"));
  find->add_flag("--json", json, std::string(Tr("Print one JSON array of objects, as status does, instead of text")));
  find->add_flag("--verbose", verbose,
                 std::string(Tr("Say which folders are searched and which sources or files were skipped")));
  find->add_option("DIR", dirs,
                   std::string(Tr("More folders (or files) to search, besides where stores install games")));

  std::string resolution;
  std::string edition;
  bool dryRun = false;
  bool backup = false;
  bool quiet = false;
  std::string offset;
  auto addCommon = [&](CLI::App* sub) {
    sub->add_option("--offset", offset,
                    std::string(Tr("The recognised stretch at this offset, in decimal as status shows it (or 0x and "
                                   "hexadecimal), where a file holds several")))
        ->check(OffsetText());
    sub->add_option("--edition", edition, std::string(Tr("1 or 2; by default the edition whose code each file holds")))
        ->check(EditionText());
    sub->add_flag("--dry-run", dryRun,
                  std::string(Tr("Show the offset and the bytes that would change; change nothing")));
    sub->add_flag("--backup", backup,
                  std::string(Tr("Before writing, copy each FILE to FILE.bak; refuse if a different FILE.bak exists")));
    CLI::Option* asJson =
        sub->add_flag("--json", json, std::string(Tr("Print JSON instead of text: an array with one object per FILE")));
    sub->add_flag("--quiet", quiet,
                  std::string(Tr("Print nothing when every FILE is done; failures still go to standard error")))
        ->excludes(asJson);
    sub->add_option("FILE", files, std::string(Tr("Game executables, each changed on its own")))->required();
  };
  // TRANSLATORS: {size} is the game's own size, "640 x 480".
  CLI::App* patch = command("patch", words::Fill(Tr("Write a size into the display-mode code: from {size}, or from "
                                                    "another size"),
                                                 {{"size", words::SizeText(kOriginalSize)}}));
  patch
      ->add_option("--resolution", resolution,
                   std::string(Tr("The size to write: WxH (e.g. 2560x1440), or 'native' for the display's own size")))
      ->required()
      ->transform(ResolutionText());
  addCommon(patch);
  CLI::App* restore = command("restore", words::Fill(Tr("Write {size} back into the display-mode code"),
                                                     {{"size", words::SizeText(kOriginalSize)}}));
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
    // Chosen before any other thread starts: from here on every sentence is said in it.
    velkaro::words::UseLanguage(
        velkaro::cli::RunLanguage(args ? *args : std::vector<std::string>(argv, argv + argc), velkaro::UserLanguage()));
    if (args) {
      status = velkaro::cli::Run(printer, *args);
    } else {
      printer.Begin(/*json=*/false);
      status = printer.Finish(velkaro::cli::UnusableArgumentReport());
    }
  } catch (const std::exception& e) {
    printer.Unexpected(e.what());
  } catch (...) {
    printer.Unexpected(velkaro::words::Tr("unexpected failure"));
  }
  // A report that could not be written is a failure, whatever the files did.
  return printer.Close(status);
}
