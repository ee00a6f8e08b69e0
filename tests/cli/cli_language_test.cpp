// velkaro-patch end to end in the user's language: the real binary, run on
// scratch files with the locale variables of a German, French or Japanese
// user, of the pseudo-languages, and of English ones. English locales say
// exactly what the other cases pin down; JSON and exit statuses never change
// with the language; the pseudo-languages show any sentence that does not
// pass through the catalogs.
#include <functional>
#include <regex>

#include "cli_test_support.h"

namespace velkaro::clitest {
namespace {

// The locale variables of a user.
using Locale = std::vector<std::string>;

// On Windows the UI language counts, which Wine takes from LC_ALL or LANG;
// elsewhere LANGUAGE too, under a locale that is not C.
const Locale kGerman = {"LANG=de_DE.UTF-8"};
#ifdef _WIN32
const Locale kFrench = {"LC_ALL=fr_FR.UTF-8"};
#else
const Locale kFrench = {"LANGUAGE=fr", "LANG=en_US.UTF-8"};
#endif
const Locale kJapanese = {"LC_ALL=ja_JP.UTF-8"};
const Locale kPseudo = {"LANGUAGE=en_XA", "LANG=en_US.UTF-8"};

// One run of the tool: what it is, and the files it needs made afresh before
// each run (a patch changes its file), returning the arguments.
struct Scenario {
  std::string name;
  std::function<std::vector<std::string>()> setUp;
  bool typedExamples = false;  // says how to type a value, with examples a pseudo-language accents as it may
};

// The runs whose every line is a sentence of the tool: status, patch and
// restore through each of their outcomes, find, and refused arguments.
class Languages : public Cli {
 protected:
  // Makes `name` anew with `bytes`, removing any backup of it.
  std::string Fresh(const std::string& name, const Bytes& bytes) {
    std::error_code ignored;
    std::filesystem::remove(U8Path(Path(name) + ".bak"), ignored);
    return Make(name, bytes);
  }

  std::vector<Scenario> Scenarios() {
    const Bytes one = WithStretch(64, 16, kE1);
    const Bytes two = WithStretch(600, 300, BuildStretch(GameEdition::Edition2, {2560, 1080}));
    Bytes both(100, kFill);
    Put(both, 10, kE1);
    Put(both, 50, kE2);
    Bytes several(600, kFill);
    Put(several, 100, AsInCode(GameEdition::Edition1, kOriginalSize));
    Put(several, 400, AsInCode(GameEdition::Edition1, {3440, 1440}));
    const Bytes none(50, kFill);
    return {
        {"status of each kind of file",
         [=, this]() {
           return std::vector<std::string>{"status",
                                           Fresh("one.exe", one),
                                           Fresh("two.exe", two),
                                           Fresh("none.exe", none),
                                           Fresh("several.exe", several),
                                           Path("missing.exe"),
                                           U8Name(dir_.Path())};
         }},
        {"patch",
         [=, this]() {
           return std::vector<std::string>{"patch", "--resolution", "1920x1080", Fresh("one.exe", one)};
         }},
        {"patch with a backup",
         [=, this]() {
           return std::vector<std::string>{"patch", "--resolution", "1920x1080", "--backup", Fresh("one.exe", one)};
         }},
        {"patch to the size the file holds",
         [=, this]() {
           return std::vector<std::string>{"patch", "--resolution", "2560x1080", Fresh("two.exe", two)};
         }},
        {"dry run",
         [=, this]() {
           return std::vector<std::string>{"patch", "--resolution", "1920x1080", "--dry-run", Fresh("one.exe", one)};
         }},
        {"restore",
         [=, this]() {
           return std::vector<std::string>{"restore", Fresh("two.exe", two)};
         }},
        {"restore of an unpatched file",
         [=, this]() {
           return std::vector<std::string>{"restore", Fresh("one.exe", one)};
         }},
        {"nothing to patch, the other edition, at an offset",
         [=, this]() {
           return std::vector<std::string>{
               "patch", "--resolution", "1920x1080", Fresh("none.exe", none), "--edition", "2", Fresh("one.exe", one)};
         }},
        {"nothing at the offset asked",
         [=, this]() {
           return std::vector<std::string>{"restore", "--offset", "0x11", Fresh("two.exe", two)};
         }},
        {"both editions and several stretches",
         [=, this]() {
           return std::vector<std::string>{"patch",
                                           "--resolution",
                                           "1920x1080",
                                           Fresh("both.exe", both),
                                           Fresh("several.exe", several),
                                           Path("missing.exe")};
         }},
        {"a backup that differs",
         [=, this]() {
           const std::string file = Fresh("one.exe", one);
           Make("one.exe.bak", none);
           return std::vector<std::string>{"restore", "--backup", file};
         }},
// find reads the stores of the whole system too: on Windows the registry
// of the prefix, where other cases running at once register their games.
#ifndef _WIN32
        {"find in a folder, verbose",
         [=, this]() {
           Fresh("one.exe", one);
           return std::vector<std::string>{"find", "--verbose", U8Name(dir_.Path()), Path("missing")};
         }},
        {"find, nothing found",
         [=, this]() {
           return std::vector<std::string>{"find", Path("missing")};
         }},
#endif
        {"no command", []() { return std::vector<std::string>{}; }},
        {"no size",
         [=, this]() {
           return std::vector<std::string>{"patch", Fresh("one.exe", one)};
         }},
        {"a size that is none",
         []() {
           return std::vector<std::string>{"patch", "--resolution", "2x", "a.exe"};
         },
         true},
        {"a size the game cannot take",
         []() {
           return std::vector<std::string>{"patch", "--resolution", "100x100", "a.exe"};
         }},
        {"a size no display has",
         []() {
           return std::vector<std::string>{"patch", "--resolution", "5000x1000", "a.exe"};
         }},
        {"an offset that is none",
         []() {
           return std::vector<std::string>{"restore", "--offset", "zz", "a.exe"};
         },
         true},
        {"an offset without its value",
         []() {
           return std::vector<std::string>{"restore", "--offset"};
         }},
        {"an edition that is none",
         []() {
           return std::vector<std::string>{"restore", "--edition", "3", "a.exe"};
         }},
        {"arguments not expected",
         []() {
           return std::vector<std::string>{"status", "a.exe", "--nope", "--never"};
         }},
    };
  }

  // The scenario run in `locale`, its files made afresh.
  ToolRun Run(const Scenario& scenario, const Locale& locale) { return RunTool(scenario.setUp(), {}, locale); }
};

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

TEST_F(Languages, EnglishLocalesSayExactlyWhatEnglishSays) {
  const std::vector<Locale> english = {{"LC_ALL=C"},
                                       {"LANG=en_US.UTF-8"},
                                       {"LANGUAGE=de", "LC_ALL=C"},
#ifndef _WIN32
                                       {"LANG=C.UTF-8"},
                                       {"LANGUAGE=en_GB:de", "LANG=de_DE.UTF-8"}
#endif
  };
  for (const Scenario& scenario : Scenarios()) {
    SCOPED_TRACE(scenario.name);
    const ToolRun plain = Run(scenario, {});
    for (const Locale& locale : english) {
      SCOPED_TRACE(locale.front());
      const ToolRun run = Run(scenario, locale);
      EXPECT_EQ(run.out, plain.out);
      EXPECT_EQ(run.err, plain.err);
      EXPECT_EQ(run.exit, plain.exit);
    }
  }
  // As the other cases pin the English down, a few of its sentences here.
  const ToolRun status = RunTool({"status", Make("game.exe", WithStretch(64, 16, kE1))}, {}, {"LANG=en_US.UTF-8"});
  EXPECT_EQ(Lines(status.out).front(), Path("game.exe") + ": Velkaro 1 at offset 16 (0x10): unpatched (640 x 480)");
  const ToolRun refused = RunTool({"status", "a.exe", "--nope"}, {}, {"LC_ALL=C"});
  EXPECT_EQ(refused.err, "The following argument was not expected: --nope\nRun with --help for more information.\n");
}

// A language is the child's own only where it is read from the environment
// the child is given: on Windows it is the UI language, which Wine takes
// from the Unix environment it starts in, not from CreateProcessW's
// (language_under_wine.sh runs the tool in a language there); and the
// pseudo-languages are chosen by their locale names, which Windows does not give.
#ifndef _WIN32
const Locale kMirrored = {"LANGUAGE=ar_XB", "LANG=en_US.UTF-8"};

// The numbers a text holds, decimal and hexadecimal, in order.
std::vector<std::string> Numbers(const std::string& text) {
  static const std::regex kNumber("0x[0-9a-f]+|[0-9]+");
  std::vector<std::string> numbers;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), kNumber); it != std::sregex_iterator(); ++it) {
    numbers.push_back(it->str());
  }
  return numbers;
}

// Each language's run says every line otherwise than English does, with
// every number of the English (offsets as --offset takes them, sizes,
// digests) and its names, and ends with the same exit status.
TEST_F(Languages, TranslatedRunsSayEveryLineInTheirLanguageWithTheSameNumbers) {
  const struct {
    const char* name;
    Locale locale;
  } languages[] = {{"de", kGerman}, {"fr", kFrench}, {"ja", kJapanese}};
  for (const Scenario& scenario : Scenarios()) {
    SCOPED_TRACE(scenario.name);
    const ToolRun english = Run(scenario, {});
    for (const auto& language : languages) {
      SCOPED_TRACE(language.name);
      const ToolRun run = Run(scenario, language.locale);
      EXPECT_EQ(run.exit, english.exit);
      for (const auto& [said, englishSaid] : {std::pair{run.out, english.out}, std::pair{run.err, english.err}}) {
        const std::vector<std::string> lines = Lines(said);
        const std::vector<std::string> englishLines = Lines(englishSaid);
        ASSERT_EQ(lines.size(), englishLines.size()) << said;
        for (std::size_t i = 0; i < lines.size(); ++i) {
          // A digest's line is a name and a number, nothing to translate.
          if (englishLines[i].find(": SHA-256 ") == std::string::npos) {
            EXPECT_NE(lines[i], englishLines[i]);
          }
          std::vector<std::string> numbers = Numbers(lines[i]);
          std::vector<std::string> englishNumbers = Numbers(englishLines[i]);
          // A translation may put its placeholders in another order, and write
          // a number of its own ("pick 1 of them").
          std::sort(numbers.begin(), numbers.end());
          std::sort(englishNumbers.begin(), englishNumbers.end());
          EXPECT_TRUE(std::includes(numbers.begin(), numbers.end(), englishNumbers.begin(), englishNumbers.end()))
              << lines[i] << "\n"
              << englishLines[i];
        }
      }
    }
  }
}

constexpr std::string_view kRightToLeft = "\u202e";
constexpr std::string_view kEndOfOverride = "\u202c";

// A line the pseudo-language said: in its brackets, between the override and
// its end when mirrored.
bool Bracketed(std::string_view line, bool mirrored) {
  if (mirrored) {
    if (!line.starts_with(kRightToLeft) || !line.ends_with(kEndOfOverride)) return false;
    line.remove_prefix(kRightToLeft.size());
    line.remove_suffix(kEndOfOverride.size());
  }
  return line.starts_with('[') && line.ends_with(']');
}

// Every line the pseudo-languages say is a sentence from the catalogs: one
// not passed through them would be unbracketed English. The numbers stay as
// English says them, in the same order.
TEST_F(Languages, PseudoLanguagesBracketEveryLineAndKeepTheNumbers) {
  for (const Scenario& scenario : Scenarios()) {
    SCOPED_TRACE(scenario.name);
    const ToolRun english = Run(scenario, {});
    for (const bool mirrored : {false, true}) {
      SCOPED_TRACE(mirrored ? "ar-XB" : "en-XA");
      const ToolRun run = Run(scenario, mirrored ? kMirrored : kPseudo);
      EXPECT_EQ(run.exit, english.exit);
      EXPECT_EQ(Lines(run.out).size(), Lines(english.out).size()) << run.out;
      EXPECT_EQ(Lines(run.err).size(), Lines(english.err).size()) << run.err;
      for (const std::string& line : Lines(run.out + run.err)) EXPECT_TRUE(Bracketed(line, mirrored)) << line;
      if (scenario.typedExamples) continue;
      EXPECT_EQ(Numbers(run.out), Numbers(english.out));
      EXPECT_EQ(Numbers(run.err), Numbers(english.err));
    }
  }
}

// --help in the pseudo-language: once its bracketed sentences are taken out,
// only what the user types is left (options, commands, argument names) and
// the parser's marks.
TEST_F(Languages, PseudoHelpLeavesNoEnglishSentence) {
  const std::regex kTyped(
      "-[-a-z,]+|status|find|patch|restore|FILE|DIR|velkaro-patch|\\.\\.\\.|FILE\\.\\.\\.|DIR\\.\\.\\.|:|:N|:WxH\\|"
      "native|:1\\|2|[0-9]+");
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--help"}, std::vector<std::string>{"status", "--help"},
        std::vector<std::string>{"find", "--help"}, std::vector<std::string>{"patch", "--help"},
        std::vector<std::string>{"restore", "--help"}}) {
    SCOPED_TRACE(args.front());
    const ToolRun run = RunTool(args, {}, kPseudo);
    EXPECT_EQ(run.exit, 0);
    // The bracketed sentences out, nested ones with them.
    std::string left;
    int depth = 0;
    for (const char c : run.out) {
      if (c == '[') ++depth;
      if (depth == 0) left += c;
      if (c == ']' && depth > 0) --depth;
    }
    EXPECT_EQ(depth, 0) << run.out;
    std::istringstream words(left);
    for (std::string word; words >> word;) EXPECT_TRUE(std::regex_match(word, kTyped)) << word << "\n" << run.out;
  }
}

// A few sentences as the translations say them, the catalogs' words for a
// status line, a file that cannot be opened and --help's first option; the
// system's own words for the cause follow.
TEST_F(Languages, KnownSentencesReadAsTheirCatalogsSayThem) {
  const std::string game = Make("game.exe", WithStretch(64, 16, kE1));
  const std::string missing = Path("missing.exe");
  const struct {
    const char* name;
    Locale locale;
    std::string status;
    std::string cannotOpen;
    std::string help;
  } cases[] = {
      {"de", kGerman, game + ": Velkaro 1 bei Offset 16 (0x10): ungepatcht (640 x 480)",
       "velkaro-patch: Datei '" + missing + "' kann nicht geöffnet werden: ", "Diese Hilfe ausgeben und beenden"},
      // French puts a no-break space before a colon.
      {"fr", kFrench, game + "\u00a0: Velkaro 1 au décalage 16 (0x10)\u00a0: sans correctif (640 x 480)",
       "velkaro-patch\u00a0: impossible d'ouvrir le fichier '" + missing + "'\u00a0: ",
       "Afficher cette aide et quitter"},
      {"ja", kJapanese, game + ": オフセット 16 (0x10) の Velkaro 1: パッチ未適用 (640 x 480)",
       "velkaro-patch: ファイル '" + missing + "' を開けません: ", "このヘルプを表示して終了します"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ToolRun run = RunTool({"status", game, missing}, {}, c.locale);
    EXPECT_EQ(run.exit, 3);
    EXPECT_EQ(Lines(run.out).front(), c.status);
    EXPECT_TRUE(run.err.starts_with(c.cannotOpen)) << run.err;
    EXPECT_NE(RunTool({"--help"}, {}, c.locale).out.find("  -h,--help                   " + c.help + "\n"),
              std::string::npos);
  }
}

// --help in a language: every description and heading translated, every
// option, command and argument name as it is typed.
TEST_F(Languages, HelpIsTranslatedButWhatIsTypedIsNot) {
  for (const Locale& locale : {kGerman, kFrench, kJapanese}) {
    SCOPED_TRACE(locale.front());
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--help"}, std::vector<std::string>{"patch", "--help"}}) {
      const ToolRun english = RunTool(args);
      const ToolRun run = RunTool(args, {}, locale);
      EXPECT_EQ(run.exit, 0);
      const std::vector<std::string> lines = Lines(run.out);
      const std::vector<std::string> englishLines = Lines(english.out);
      for (const std::string& line : englishLines) {
        // A line with a sentence in it (an option's own line may be only its names).
        if (std::count(line.begin(), line.end(), ' ') < 4) continue;
        EXPECT_EQ(std::find(lines.begin(), lines.end(), line), lines.end()) << "still English: " << line;
      }
      for (const char* typed : {"--help", "status", "find", "patch", "restore"}) {
        EXPECT_NE(run.out.find(typed), std::string::npos) << typed;
      }
      if (args.front() == "patch") {
        for (const char* typed :
             {"--resolution", "--offset", "--edition", "--dry-run", "--backup", "--json", "--quiet", "FILE"}) {
          EXPECT_NE(run.out.find(typed), std::string::npos) << typed;
        }
      }
    }
  }
}

#endif

// JSON is for programs: the whole run is English, whatever the user's
// language, down to its notes on standard error and its exit status.
TEST_F(Languages, JsonRunsAreTheSameInEveryLanguage) {
  const Bytes one = WithStretch(64, 16, kE1);
  const std::vector<std::vector<std::string>> runs = {
      {"status", "--json", "one.exe", "none.exe", "missing.exe"},
      {"patch", "--json", "--resolution", "1920x1080", "one.exe", "none.exe", "missing.exe"},
      {"restore", "--json", "--dry-run", "--offset", "0x11", "one.exe"},
#ifndef _WIN32  // find reads the whole system's stores: see Scenarios
      {"find", "--json", "."},
      {"find", "missing", "--json"},
#endif
      {"status", "--json", "--nope"},
      {"restore", "--quiet", "--json", "one.exe"},
  };
  for (const std::vector<std::string>& args : runs) {
    SCOPED_TRACE(args.front() + " " + args.back());
    const auto run = [&](const Locale& locale) {
      Make("one.exe", one);
      Make("none.exe", Bytes(50, kFill));
      std::vector<std::string> named;
      for (const std::string& arg : args)
        named.push_back(arg.ends_with(".exe") || arg == "." || arg == "missing" ? Path(arg) : arg);
      return RunTool(named, {}, locale);
    };
    const ToolRun english = run({});
    EXPECT_FALSE(english.out.empty() && english.err.empty());
    for (const Locale& locale : {kGerman, kFrench, kJapanese, kPseudo, {"LANGUAGE=de", "LANG=de_DE.UTF-8"}}) {
      SCOPED_TRACE(locale.front());
      const ToolRun translated = run(locale);
      EXPECT_EQ(translated.out, english.out);
      EXPECT_EQ(translated.err, english.err);
      EXPECT_EQ(translated.exit, english.exit);
    }
  }
}

}  // namespace
}  // namespace velkaro::clitest
