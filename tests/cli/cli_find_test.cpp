// velkaro-patch end to end, find: the real binary, run on scratch files.
#include "cli_test_support.h"

namespace velkaro::clitest {
namespace {

// ---- find ----

#ifndef _WIN32
// The tool's environment for one test: a fake home and none of the variables
// that would lead it elsewhere; the old values come back afterwards.
class HomeEnvironment {
 public:
  // Works on the test process's own environment and keeps each old value before clearing it.
  // XDG_DATA_HOME, XDG_CONFIG_HOME and WINEPREFIX stay unset, so only HOME says where to look.
  explicit HomeEnvironment(const std::filesystem::path& home) {
    for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "WINEPREFIX"}) {
      const char* value = std::getenv(name);
      // The value is copied into a string before the unsetenv below, since the pointer getenv gave
      // need not outlive that call. A variable that was not set becomes nullopt, which differs
      // from one set to an empty string.
      saved_.emplace_back(name, value != nullptr ? std::optional<std::string>(value) : std::nullopt);
      ::unsetenv(name);
    }
    ::setenv("HOME", home.c_str(), 1);
  }
  ~HomeEnvironment() {
    // Puts back exactly what was there: an empty value is set again as empty, and nullopt removes
    // the variable, so HOME does not keep pointing at a deleted scratch folder.
    for (const auto& [name, value] : saved_) {
      if (value) {
        ::setenv(name.c_str(), value->c_str(), 1);
      } else {
        ::unsetenv(name.c_str());
      }
    }
  }
  // A copy would restore the environment a second time, possibly over the changes of a later
  // object.
  HomeEnvironment(const HomeEnvironment&) = delete;
  HomeEnvironment& operator=(const HomeEnvironment&) = delete;

 private:
  // Name and old value, in the order they were read; nullopt stands for "was not set".
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// Fixture for the POSIX tests of find: a scratch tree with a home folder in it, and HOME pointing
// there for as long as the test lives.
class Find : public ::testing::Test {
 protected:
  // environment_ takes just the path of the home; the folder itself is made in the body, so a test
  // that plants nothing still has a home to search.
  Find() : environment_(home_.Home()) { home_.Folder("home"); }

  // A Steam game (Velkaro 1, unpatched), a Wine game patched to 1920 x 1080,
  // and a signature outside every source.
  void PlantGames() {
    steamGame_ = home_.SteamGame("home/.local/share/Steam", "100", "Velkaro").string();
    // 512 bytes of filler with the patched stretch at 40, which the tests expect back as "offset
    // 40 (0x28)" and "patched to 1920 x 1080".
    Bytes patched(512, kFill);
    Put(patched, 40, BuildStretch(GameEdition::Edition2, {1920, 1080}));
    wineGame_ = home_.File("home/.wine/drive_c/Program Files/Velkaro 2/V2.exe", std::string(patched.begin(), patched.end()))
                    .string();
    // A real signature in a folder that no store or prefix names: if it turns up in the output,
    // find searched too widely.
    home_.Exe("home/Downloads/decoy.exe");
  }

  // Must stay declared before environment_: members are built in this order and destroyed in
  // reverse, so the path exists when HOME is set, and HOME is restored before the tree goes.
  testing::FakeHome home_;
  HomeEnvironment environment_;
  std::string steamGame_;
  std::string wineGame_;
};

TEST_F(Find, ListsEachGameInStatusFormatAndNothingElse) {
  PlantGames();
  // The upper-case extension is deliberate: a search that matched only ".exe" would lose this
  // game. The folder lies outside the home, so only the DIR argument leads there.
  const std::string given = home_.Exe("mine/Velkaro.EXE", GameEdition::Edition2).string();
  const ToolRun run = RunTool({"find", (home_.Root() / "mine").string()});
  EXPECT_EQ(run.exit, 0);
  EXPECT_EQ(run.err, "") << "no progress line in a pipe";
  // Exactly what status prints for the same files, SHA-256 lines included.
  EXPECT_EQ(run.out, RunTool({"status", given, steamGame_, wineGame_}).out);
  // The hash lines are dropped, as their digests are not written out here; what is left must match
  // in full, order included: the folder given first, then Steam, then Wine.
  std::string found;
  std::istringstream lines(run.out);
  for (std::string line; std::getline(lines, line);) {
    if (line.find(": SHA-256 ") == std::string::npos) found += line + "\n";
  }
  // The decimal and hexadecimal offsets are the same number: 100 is 6 x 16 + 4, so 0x64, and 40 is
  // 2 x 16 + 8, so 0x28.
  EXPECT_EQ(found, given + ": Velkaro 2 at offset 100 (0x64): unpatched (640 x 480)\n" + steamGame_ +
                       ": Velkaro 1 at offset 100 (0x64): unpatched (640 x 480)\n" + wineGame_ +
                       ": Velkaro 2 at offset 40 (0x28): patched to 1920 x 1080\n");
}

TEST_F(Find, JsonIsStatusJsonOfTheFilesFound) {
  PlantGames();
  const ToolRun found = RunTool({"find", "--json"});
  EXPECT_EQ(found.exit, 0);
  EXPECT_EQ(found.err, "");
  const ToolRun status = RunTool({"status", "--json", steamGame_, wineGame_});
  // Compared as parsed values, so layout does not count, but the order of the array does.
  EXPECT_EQ(ParseJson(found.out), ParseJson(status.out));
  // Two empty arrays would also be equal above; the size shows that both planted games were found
  // and the decoy was not.
  EXPECT_EQ(ParseJson(found.out).size(), 2U);
}

// Nothing found is said in one line on stderr, which points at --verbose;
// with --json the empty array stays the whole of stdout.
TEST_F(Find, NothingFoundExitsOneAndSaysSo) {
  // There is a game on the disk, but no source leads to it, so this is still "nothing found".
  home_.Exe("home/Downloads/decoy.exe");
  const std::string said = "velkaro-patch: no Velkaro executable found; --verbose says where was searched\n";
  const ToolRun text = RunTool({"find"});
  EXPECT_EQ(text.exit, 1);
  EXPECT_EQ(text.out, "");
  EXPECT_EQ(text.err, said);
  const ToolRun json = RunTool({"find", "--json"});
  EXPECT_EQ(json.exit, 1);
  // The exact bytes are checked besides the parsed value, so a stray line on stdout fails the
  // test.
  EXPECT_EQ(json.out, "[]\n");
  EXPECT_EQ(ParseJson(json.out), json::array());
  EXPECT_EQ(json.err, said);
  const ToolRun verbose = RunTool({"find", "--verbose"});
  // With --verbose the notes come before the closing line, so only the end of stderr is compared.
  // That line no longer suggests --verbose, which is already on.
  EXPECT_EQ(verbose.exit, 1);
  EXPECT_NE(verbose.err.find("note: no Lutris database at "), std::string::npos) << verbose.err;
  const std::string last = "velkaro-patch: no Velkaro executable found\n";
  // Has to stop the test: with a shorter stderr the unsigned subtraction below would wrap around
  // and substr would throw.
  ASSERT_GE(verbose.err.size(), last.size());
  EXPECT_EQ(verbose.err.substr(verbose.err.size() - last.size()), last);
}

TEST_F(Find, VerboseNamesSkippedSourcesAndTheFoldersSearched) {
  PlantGames();
  const auto list = home_.File("home/.local/share/Steam/steamapps/libraryfolders.vdf",
                               "\"libraryfolders\"\r\n{\r\n\t\"1\" { \"path\" \"/nowhere\r\n");
  // The same broken list without --verbose: it must neither be mentioned nor make the run fail.
  const ToolRun quiet = RunTool({"find"});
  EXPECT_EQ(quiet.err, "");
  const ToolRun run = RunTool({"find", "--verbose"});
  EXPECT_EQ(run.exit, 0);
  EXPECT_NE(run.out.find(steamGame_), std::string::npos) << "the rest is still searched";
  EXPECT_NE(run.out.find(wineGame_), std::string::npos);
  // Each note is looked for on its own, so their order and further notes between them do not
  // matter.
  for (const std::string& note :
       {"velkaro-patch: note: Steam library list '" + list.string() + "' is malformed at line 3",
        "velkaro-patch: note: no Lutris database at '" + (home_.Home() / ".local/share/lutris/pga.db").string() +
            "'; skipped",
        "velkaro-patch: note: searching '" + std::filesystem::path(steamGame_).parent_path().string() +
            "' (from Steam)"}) {
    EXPECT_NE(run.err.find(note), std::string::npos) << note << "\n" << run.err;
  }
}

TEST_F(Find, ADirThatIsNotThereIsSaidWithoutVerbose) {
  const std::string missing = (home_.Root() / "no such folder").string();
  const ToolRun run = RunTool({"find", missing});
  // No game is planted, so the skipped folder leaves nothing to list and the status is 1.
  EXPECT_EQ(run.exit, 1);
  // Just the first line is compared, as the "nothing found" line may follow. Without any newline,
  // npos + 1 wraps to 0 and the empty string fails the comparison.
  EXPECT_EQ(run.err.substr(0, run.err.find('\n') + 1),
            "velkaro-patch: note: '" + missing + "' is neither a folder nor a file; skipped\n");
}

// A file named on the command line and skipped says why without --verbose;
// a file skipped inside a DIR given does not.
TEST_F(Find, AFileGivenThatIsSkippedIsSaidWithoutVerbose) {
  // Given beside the skipped path in each case below: its presence keeps the status at 0 and shows
  // that a skip does not end the search.
  const std::string game = home_.Exe("mine/Velkaro.exe", GameEdition::Edition1).string();
  const std::filesystem::path large = home_.Exe("mine/large/Large.exe", GameEdition::Edition1);
  // One byte over the limit. The file grows with zeros after its old content, so the signature is
  // still there and size is the only ground for skipping it.
  std::filesystem::resize_file(large, kMaxSearchedFileSize + 1);
  const std::filesystem::path fifo = home_.Root() / "mine" / "pipe.exe";
  // Nobody ever writes to this FIFO, so a tool that opened it in the ordinary blocking way would
  // hang here.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  struct Case {
    const char* name;
    std::string given;
    std::string says;  // empty: nothing on stderr
  };
  const Case cases[] = {
      {"too large", large.string(),
       "velkaro-patch: note: '" + large.string() + "' is larger than 64 MiB, too large for a game's executable; skipped\n"},
      {"a FIFO", fifo.string(), "velkaro-patch: note: '" + fifo.string() + "' is neither a folder nor a file; skipped\n"},
      {"too large, inside a DIR", large.parent_path().string(), ""},
  };
  // The whole of stderr is compared, so the third case also proves silence: the large file is met
  // while searching its folder, not named by the user.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ToolRun run = RunTool({"find", c.given, game});
    EXPECT_EQ(run.exit, 0);
    EXPECT_EQ(run.err, c.says);
    EXPECT_NE(run.out.find(game + ": Velkaro 1"), std::string::npos) << run.out;
  }
}

TEST_F(Find, ProgressLineOnATerminalOnlyWithoutJson) {
  PlantGames();
  // A pseudo-terminal: the tool gets the slave side as stderr, the test reads the master. O_NOCTTY
  // keeps it from becoming the test's controlling terminal.
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(::grantpt(master), 0);
  ASSERT_EQ(::unlockpt(master), 0);
  // Runs the tool with stderr on the terminal and returns what it wrote there. The slave is opened
  // anew for each run and must be closed before the reading starts: while it is open, read would
  // wait for more; once it is closed and the data is drained, read fails and the loop ends.
  auto onTerminal = [&](const std::vector<std::string>& args) {
    const int slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
    Streams terminal;
    terminal.errFd = slave;
    // Nothing reads the master while the tool runs, so its output has to fit the terminal's
    // buffer; that holds for a short progress line.
    const ToolRun run = RunTool(args, terminal);
    ::close(slave);
    std::string screen;
    char buf[4096];
    ssize_t n;
    while ((n = ::read(master, buf, sizeof buf)) > 0) screen.append(buf, static_cast<std::size_t>(n));
    EXPECT_EQ(run.exit, 0);
    return screen;
  };
  const std::string text = onTerminal({"find"});
  EXPECT_NE(text.find("searching "), std::string::npos) << text;
  // Guards the subtraction in the next check. The four characters are a carriage return and the
  // three-character sequence that erases to the end of the line.
  ASSERT_GE(text.size(), 4u);
  EXPECT_EQ(text.substr(text.size() - 4), "\r\033[K") << "the line is erased at the end";
  // With --json not even the erase sequence may be written, though stderr is a terminal.
  EXPECT_EQ(onTerminal({"find", "--json"}), "");
  ::close(master);
}

// Games planted through the stores' own records, one of them reachable
// twice (a Steam shortcut to a game in its Proton prefix): find lists each
// once, says which record led it there, and not the decoys beside them.
TEST_F(Find, FindsGamesThroughEachStoreRecordOnce) {
  struct Planted {
    const char* source;  // as --verbose names it
    std::string exe;
  };
  // Wraps a path in double quotes, which serves both the shortcut's Exe value and a JSON string.
  const auto q = [](const std::filesystem::path& p) { return "\"" + p.string() + "\""; };
  const std::string twice =
      home_.Exe("home/.local/share/Steam/steamapps/compatdata/3000000001/pfx/drive_c/GOG Games/Velkaro/Velkaro.exe")
          .string();
  // Two maps are opened, "shortcuts" and its entry "0", but three end marks follow: the last one
  // closes the outermost level of the file.
  home_.File("home/.local/share/Steam/userdata/1/config/shortcuts.vdf",
             testing::VdfMap("shortcuts") + testing::VdfMap("0") + testing::VdfText("Exe", q(twice)) +
                 testing::kVdfEnd + testing::kVdfEnd + testing::kVdfEnd);
  const std::string amazon = home_.Exe("home/Games/Heroic/Velkaro 2/V2.exe", GameEdition::Edition2).string();
  // The record names the game's folder, not its executable, so find must look inside it for
  // V2.exe.
  home_.File("home/.config/heroic/nile_config/nile/installed.json",
             "[{\"id\": \"a\", \"path\": " + q(std::filesystem::path(amazon).parent_path()) + "}]");
  const std::string minigalaxy = home_.Exe("home/GOG Games/Velkaro/Velkaro.exe").string();
  // This configuration names no install folder, yet the game under "GOG Games" in the home must be
  // found and credited to Minigalaxy.
  home_.File("home/.config/minigalaxy/config.json", "{\"lang\": \"en\"}");
  const std::string playOnLinux =
      home_.Exe("home/.PlayOnLinux/wineprefix/Velkaro/drive_c/Program Files/Velkaro/Velkaro.exe").string();
  // Two decoys: one beside Heroic's listed game but not in its record, the other in the user's
  // folder of the very prefix that holds a real game.
  home_.Exe("home/Games/Heroic/Unlisted/Velkaro.exe");
  home_.Exe("home/.local/share/Steam/steamapps/compatdata/3000000001/pfx/drive_c/users/steamuser/Velkaro.exe");
  const Planted planted[] = {
      {"a Proton prefix", twice}, {"Heroic", amazon}, {"Minigalaxy", minigalaxy}, {"PlayOnLinux", playOnLinux}};

  const ToolRun run = RunTool({"find", "--verbose"});
  EXPECT_EQ(run.exit, 0) << run.err;
  // One line per game once the hash lines are left out, so a decoy or a double raises the count
  // above the four planted.
  std::size_t games = 0;
  std::istringstream lines(run.out);
  for (std::string line; std::getline(lines, line);) {
    if (line.find(": SHA-256 ") == std::string::npos) ++games;
  }
  EXPECT_EQ(games, std::size(planted)) << run.out;
  for (const Planted& p : planted) {
    SCOPED_TRACE(p.exe);
    // The text after the path picks the game's status line; its SHA-256 line starts with the same
    // path and would otherwise count as a second listing.
    const std::size_t first = run.out.find(p.exe + ": Velkaro");
    ASSERT_NE(first, std::string::npos) << run.out;
    EXPECT_EQ(run.out.find(p.exe + ": Velkaro", first + 1), std::string::npos) << "listed once";
    EXPECT_NE(run.err.find(std::string("' (from ") + p.source + ")"), std::string::npos) << run.err;
  }
  // The shortcut must be reported as a source too, although its game is already expected from the
  // Proton prefix: only the result is merged, not the notes.
  EXPECT_NE(run.err.find("' (from a Steam shortcut)"), std::string::npos) << run.err;
}

// A FIFO with no writer in the place of Lutris' database: a blocking open
// would wait for good. find skips it with a note and prints its results.
TEST_F(Find, AStoreFileThatIsNotARegularFileIsSkippedWithANote) {
  PlantGames();
  const std::string given = home_.Exe("mine/Velkaro.exe").string();
  const auto db = home_.Folder("home/.local/share/lutris") / "pga.db";
  ASSERT_EQ(::mkfifo(db.c_str(), 0600), 0);
  const ToolRun json = RunTool({"find", "--json", (home_.Root() / "mine").string()});
  EXPECT_EQ(json.exit, 0);
  // Equality with status shows that all three games, the given one and those of the other sources,
  // come through despite the FIFO.
  EXPECT_EQ(ParseJson(json.out), ParseJson(RunTool({"status", "--json", given, steamGame_, wineGame_}).out));
  const ToolRun verbose = RunTool({"find", "--verbose"});
  EXPECT_EQ(verbose.exit, 0);
  EXPECT_NE(verbose.err.find("velkaro-patch: note: Lutris database '" + db.string() +
                             "' is not a regular file; skipped\n"),
            std::string::npos)
      << verbose.err;
}

// Each store database leads find to the game it names, printed once though
// two databases, or two rows, name its folder.
TEST_F(Find, FindsAGameThroughEachStoreDatabaseOnce) {
  struct Case {
    const char* name;
    const char* from;  // as --verbose names the source
    // Its path is written relative to the home, which is known only at run time; the loop below
    // puts the home in front.
    const char* other;  // the other database, absent: --verbose names it so
    // Plants the databases naming the game folder `game` under the home.
    void (*plant)(const testing::FakeHome&, const std::filesystem::path& game);
  };
  const Case cases[] = {
      {"Lutris from Flathub, the folder also by a link", "Lutris", "itch database at '.config/itch/db/butler.db'",
       [](const testing::FakeHome& h, const std::filesystem::path& game) {
         // Three rows, one result: the folder itself, the same folder by way of a link, and one
         // that does not exist. Comparing the paths as text would list the game twice.
         h.Link("home/linked-game", game);
         testing::LutrisDatabaseFile(
             h.Home() / ".var/app/net.lutris.Lutris/data/lutris/pga.db",
             {game.string(), (h.Home() / "linked-game").string(), (h.Home() / "Games/gone").string()});
       }},
      {"itch, a cave in its location and the same folder as a custom one", "itch",
       "Lutris database at '.var/app/net.lutris.Lutris/data/lutris/pga.db'",
       [](const testing::FakeHome& h, const std::filesystem::path& game) {
         // The first cave is location plus folder name, home/Games and velkaro; the second gives
         // home/Games/velkaro outright. Both mean the same folder.
         testing::ItchDatabaseFile(h.Home() / ".config/itch/db/butler.db", {{"1", game.parent_path()}},
                                   {{"1", game.filename().string(), ""}, {"", "", game.string()}});
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears the database of the case before, or the check that the other database is absent would
    // fail. HOME keeps its value, and planting makes the folder again.
    std::filesystem::remove_all(home_.Home());
    const std::filesystem::path exe = home_.Exe("home/Games/velkaro/Velkaro.exe");
    home_.Exe("home/Games/other/Velkaro.exe");  // beside it, named by no database
    c.plant(home_, exe.parent_path());
    const ToolRun json = RunTool({"find", "--json"});
    EXPECT_EQ(json.exit, 0) << json.err;
    EXPECT_EQ(ParseJson(json.out), ParseJson(RunTool({"status", "--json", exe.string()}).out));
    const ToolRun verbose = RunTool({"find", "--verbose"});
    EXPECT_NE(verbose.err.find("note: searching '" + exe.parent_path().string() + "' (from " + c.from + ")"),
              std::string::npos)
        << verbose.err;
    std::string other = c.other;
    // Inserts the home right after the opening quote: '.config/itch/db/butler.db' becomes the full
    // path, as the note prints it.
    other.insert(other.find('\'') + 1, home_.Home().string() + "/");
    EXPECT_NE(verbose.err.find("note: no " + other + "; skipped"), std::string::npos) << verbose.err;
  }
}
#endif

#ifdef _WIN32
// find on Windows reads the registry itself: a folder an installer wrote in
// its own form is printed once, in Windows' form, and a folder that is gone is
// named with the key that named it.
TEST(WindowsFind, PrintsRegistryFoldersInWindowsFormAndNamesTheKeyOfAMissingOne) {
  const testing::RegistryLock lock;  // released after the keys are deleted
  testing::FakeHome home;
  const std::wstring uninstall = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
  struct Key {
    std::wstring name;
    std::wstring location;
  };
  // An untidy form on purpose: a doubled backslash, forward slashes and one at the end. The checks
  // below expect none of it in the output.
  const std::wstring mixed = home.Root().wstring() + L"\\\\Games/Velkaro/";
  const Key keys[] = {{L"VelkaroFindTest", mixed}, {L"VelkaroFindTestGone", (home.Root() / "Gone").wstring()}};
  // Deletes the keys on every way out, a failed ASSERT included. Being declared after the lock, it
  // is destroyed first, while the lock is still held.
  struct Cleanup {
    std::vector<std::wstring> keys;
    ~Cleanup() {
      for (const std::wstring& key : keys) ::RegDeleteTreeW(HKEY_CURRENT_USER, key.c_str());
    }
  } cleanup;
  for (const Key& key : keys) {
    const std::wstring path = uninstall + key.name;
    HKEY handle = nullptr;
    ASSERT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &handle, nullptr),
              ERROR_SUCCESS);
    // Noted as soon as the key exists, so that a failure in the steps after it still gets the key
    // deleted.
    cleanup.keys.push_back(path);
    // REG_SZ data is measured in bytes and counts the closing null: with two-byte characters, a
    // location of 10 characters gives (10 + 1) x 2 = 22.
    const auto bytes = static_cast<DWORD>((key.location.size() + 1) * sizeof(wchar_t));
    EXPECT_EQ(::RegSetValueExW(handle, L"InstallLocation", 0, REG_SZ,
                               reinterpret_cast<const BYTE*>(key.location.c_str()), bytes),
              ERROR_SUCCESS);
    ::RegCloseKey(handle);
  }
  home.Exe("Games/Velkaro/Velkaro.exe");
  // Joined part by part, so the separators are Windows' own, the form find must print.
  const std::filesystem::path exe = home.Root() / "Games" / "Velkaro" / "Velkaro.exe";

  const ToolRun run = RunTool({"find", "--verbose"});
  EXPECT_EQ(run.exit, 0) << run.err;
  const std::string exeText = PathText(exe);
  // rfind from position 0 can match only at the start, so this says that the output begins with
  // the game's path.
  EXPECT_EQ(run.out.rfind(exeText + ": ", 0), 0U) << run.out;
  // Covers the whole of stdout: one forward slash left over from the registry value fails it.
  EXPECT_EQ(run.out.find('/'), std::string::npos) << run.out;
  EXPECT_NE(run.err.find("note: searching '" + PathText(exe.parent_path()) + "' (from an installer)"),
            std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find("note: no folder '" + PathText(home.Root() / "Gone") +
                         "', from HKCU\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\VelkaroFindTestGone; "
                         "skipped"),
            std::string::npos)
      << run.err;
}

// itch's and Amazon Games' databases, where %APPDATA% and %LOCALAPPDATA% say,
// each lead find to its game, printed once; an uninstalled one is not.
TEST(WindowsFind, FindsGamesThroughTheStoreDatabases) {
  testing::FakeHome home;
  struct Variable {
    const wchar_t* name;
    std::optional<std::wstring> before;
  };
  // Restores both variables however the test ends; a null value deletes a variable that was not
  // there before.
  struct Restore {
    std::vector<Variable> variables;
    ~Restore() {
      for (const Variable& v : variables) ::SetEnvironmentVariableW(v.name, v.before ? v.before->c_str() : nullptr);
    }
  } restore;
  for (const wchar_t* name : {L"APPDATA", L"LOCALAPPDATA"}) {
    wchar_t value[32768];
    const DWORD n = ::GetEnvironmentVariableW(name, value, 32768);
    // The call returns 0 when there is nothing to read and at least the buffer's size when the
    // value does not fit; neither leaves text that can be kept.
    restore.variables.push_back({name, n > 0 && n < 32768 ? std::optional<std::wstring>(value) : std::nullopt});
  }
  ::SetEnvironmentVariableW(L"APPDATA", (home.Root() / "Roaming").c_str());
  ::SetEnvironmentVariableW(L"LOCALAPPDATA", (home.Root() / "Local").c_str());
  // The databases as the clients write them, with Windows' separators; find prints them so.
  const auto exe = [&](const char* rel, GameEdition edition) { return home.Exe(rel, edition).make_preferred(); };
  const std::filesystem::path itchGame = exe("itch/Velkaro/Velkaro.exe", GameEdition::Edition1);
  const std::filesystem::path amazonGame = exe("Amazon Games/Library/Velkaro 2/V2.exe", GameEdition::Edition2);
  const std::filesystem::path uninstalled = exe("Amazon Games/Library/Old/Velkaro.exe", GameEdition::Edition1);
  // The same folder twice again: the location's "itch" joined with "Velkaro", and the full path as
  // a custom folder. The game must still be printed once.
  testing::ItchDatabaseFile(home.Root() / "Roaming" / "itch" / "db" / "butler.db", {{"1", home.Root() / "itch"}},
                            {{"1", "Velkaro", ""}, {"", "", itchGame.parent_path().string()}});
  // The flag marks the row as installed or not. The second game's files are really on the disk, so
  // only the false in its row can keep it out of the results.
  testing::AmazonDatabaseFile(
      home.Root() / "Local" / "Amazon Games" / "Data" / "Games" / "Sql" / "GameInstallInfo.sqlite",
      {{amazonGame.parent_path(), true}, {uninstalled.parent_path(), false}});

  const ToolRun run = RunTool({"find", "--verbose"});
  EXPECT_EQ(run.exit, 0) << run.err;
  for (const auto& [game, from] : {std::pair{itchGame, "itch"}, std::pair{amazonGame, "Amazon Games"}}) {
    const std::string line = PathText(game) + ": Velkaro ";  // its status line, not its SHA-256 line
    const std::size_t at = run.out.find(line);
    EXPECT_NE(at, std::string::npos) << run.out;
    EXPECT_EQ(run.out.find(line, at + 1), std::string::npos) << "printed once\n" << run.out;
    EXPECT_NE(run.err.find("note: searching '" + PathText(game.parent_path()) + "' (from " + from + ")"),
              std::string::npos)
        << run.err;
  }
  // Looks for the path anywhere in stdout, so neither a status line nor a hash line of the
  // uninstalled game may appear.
  EXPECT_EQ(run.out.find(PathText(uninstalled)), std::string::npos) << run.out;
}
#endif

}  // namespace
}  // namespace velkaro::clitest
