// Games inside Wine prefixes: the folders Windows installers choose there,
// the records of Windows stores run there (their Windows paths mapped into
// the prefix), Wine's registry file; and the stores' other homes.
#include "discovery/wine_prefix.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "discovery/game_folders.h"
#include "support/discovery_cases.h"
#include "support/fake_home.h"
#include "support/test_database.h"
#include "source_checks.h"

namespace velkaro {
namespace {

using testing::FakeHome;
using testing::HasNoteAbout;
using testing::HasPlace;
using testing::NoCheck;
using testing::Paths;
using testing::Quoted;
using testing::Searched;
using testing::SourceCase;
using testing::SourcesAt;

// The head Wine writes on a registry file of a prefix of `arch`.
std::string RegistryHead(const char* arch) {
  return std::string("WINE REGISTRY Version 2\n;; All keys relative to \\\\Machine\n\n#arch=") + arch + "\n\n";
}

// One registry text and what reading it must give. A case that stops after `values` expects a
// clean read, through the defaults of the last two fields.
struct RegistryCase {
  const char* name;
  std::string text;
  // Keys are compared in the spelling the text uses, with its escapes undone, so a key written in
  // capitals is expected in capitals.
  std::vector<std::pair<std::string, std::string>> values;  // (key, InstallDir) in order
  WineRegistryStatus status = WineRegistryStatus::Read;
  // The line where reading went wrong, counted from 1. It stays 0 where nothing is cut off, and
  // also for a text that is no Wine registry at all.
  int line = 0;
};

// Ubisoft's Installs key as Wine writes it: each subkey's InstallDir of the
// 32-bit view, unescaped; nothing else.
TEST(WineRegistry, ReadsEachInstallDirOfTheKeysThirtyTwoBitView) {
  // Ends in a backslash so that a subkey's name can be appended: with "635" it gives the full key
  // expected back.
  const std::string installs = "Software\\Wow6432Node\\Ubisoft\\Launcher\\Installs\\";
  const RegistryCase cases[] = {
      {"a 64-bit prefix: Wow6432Node only, direct subkeys only, InstallDir only",
       RegistryHead("win64") +
           "[Software\\\\Wow6432Node\\\\Ubisoft\\\\Launcher\\\\Installs\\\\635] 1700000000\n"
           "#time=1d9a0b0c0d0e0f0\n"
           "\"Language\"=\"en\"\n"
           "\"InstallDir\"=\"C:/Program Files (x86)/Ubisoft/games/Velkaro/\"\n\n"
           "[Software\\\\Ubisoft\\\\Launcher\\\\Installs\\\\636] 1700000000\n"
           "\"InstallDir\"=\"C:\\\\64-bit view\"\n"
           "[Software\\\\Wow6432Node\\\\Ubisoft\\\\Launcher\\\\Installs] 1700000000\n"
           "\"InstallDir\"=\"C:\\\\the key itself\"\n"
           "[Software\\\\Wow6432Node\\\\Ubisoft\\\\Launcher\\\\Installs\\\\637\\\\Sub] 1700000000\n"
           "\"InstallDir\"=\"C:\\\\a deeper key\"\n"
           "[Software\\\\Wow6432Node\\\\Ubisoft\\\\Launcher\\\\InstallsOld\\\\638] 1700000000\n"
           "\"InstallDir\"=\"C:\\\\another key\"\n",
       {{installs + "635", "C:/Program Files (x86)/Ubisoft/games/Velkaro/"}}},
      {"a 32-bit prefix: the key as named, no Wow6432Node",
       RegistryHead("win32") +
           "[Software\\\\Ubisoft\\\\Launcher\\\\Installs\\\\1] 1700000000\n\"InstallDir\"=\"C:\\\\Games\\\\A\"\n"
           "[Software\\\\Wow6432Node\\\\Ubisoft\\\\Launcher\\\\Installs\\\\2] 1700000000\n"
           "\"InstallDir\"=\"C:\\\\Games\\\\B\"\n",
       {{"Software\\Ubisoft\\Launcher\\Installs\\1", "C:\\Games\\A"}}},
      {"a file that names no arch: either view",
       "WINE REGISTRY Version 2\n\n[Software\\\\Ubisoft\\\\Launcher\\\\Installs\\\\1]\n\"InstallDir\"=\"C:\\\\A\"\n"
       "[Software\\\\Wow6432Node\\\\Ubisoft\\\\Launcher\\\\Installs\\\\2]\n\"InstallDir\"=\"C:\\\\B\"\n",
       {{"Software\\Ubisoft\\Launcher\\Installs\\1", "C:\\A"}, {installs + "2", "C:\\B"}}},
      {"names in any case, CRLF lines, REG_EXPAND_SZ and str: forms; other types skipped",
       RegistryHead("win64") +
           "[SOFTWARE\\\\WOW6432NODE\\\\ubisoft\\\\launcher\\\\installs\\\\1] 1700000000\r\n"
           "\"installdir\"=str(2):\"%ProgramFiles%\\\\A\"\r\n"
           "[Software\\\\Wow6432Node\\\\Ubisoft\\\\Launcher\\\\Installs\\\\2] 1700000000\r\n"
           "\"InstallDir\"=str:\"C:\\\\B\"\r\n"
           "[Software\\\\Wow6432Node\\\\Ubisoft\\\\Launcher\\\\Installs\\\\3] 1700000000\r\n"
           "\"InstallDir\"=hex(2):43,00,3a,00,00,00\r\n"
           "\"InstallDir\"=dword:00000001\r\n",
       {{"SOFTWARE\\WOW6432NODE\\ubisoft\\launcher\\installs\\1", "%ProgramFiles%\\A"}, {installs + "2", "C:\\B"}}},
      {"Wine's escapes: quotes, brackets, C escapes, UTF-16 units in hex (a pair among them) and octal",
       RegistryHead("win64") +
           "[Software\\\\Wow6432Node\\\\Ubisoft\\\\Launcher\\\\Installs\\\\\\[x\\]] 1700000000\n"
           "\"InstallDir\"=\"C:\\\\Caf\\xe9 \\\"Velkaro\\\"\\\\\\x30b2\\x30fc\\x30e0\\\\\\xd83d\\xde00\\\\\\x00e9"
           "1\\t\\101\"\n",
       {{installs + "[x]", "C:\\Caf\xC3\xA9 \"Velkaro\"\\\xE3\x82\xB2\xE3\x83\xBC\xE3\x83\xA0\\\xF0\x9F\x98\x80\\"
                           "\xC3\xA9"
                           "1\tA"}}},
      {"a value cut off: noted at its line, the next key still read",
       RegistryHead("win64") +
           "[Software\\\\Wow6432Node\\\\Ubisoft\\\\Launcher\\\\Installs\\\\1] 1700000000\n"
           "\"InstallDir\"=\"C:\\\\cut off\n"
           "[Software\\\\Wow6432Node\\\\Ubisoft\\\\Launcher\\\\Installs\\\\2] 1700000000\n"
           "\"InstallDir\"=\"C:\\\\B\"\n",
       {{installs + "2", "C:\\B"}},
       WineRegistryStatus::Malformed,
       7},
      {"a key name cut off: its values are no subkey's",
       RegistryHead("win64") + "[Software\\\\Wow6432Node\\\\Ubisoft\\\\Launcher\\\\Installs\\\\1\n"
                               "\"InstallDir\"=\"C:\\\\A\"\n",
       {},
       WineRegistryStatus::Malformed,
       6},
      {"a .reg file of regedit's", "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Software]\n", {},
       WineRegistryStatus::NotRegistry},
      {"an empty file", "", {}, WineRegistryStatus::NotRegistry},
  };
  // One test runs the whole table, so the trace carries the case's name into a failure message.
  // The checks are EXPECTs, which lets the remaining cases run after one fails.
  for (const RegistryCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The key is passed without Wow6432Node. Which view to read is for the reader to settle from
    // the text's `#arch` line: win64 adds the node, win32 does not, and without an arch both
    // spellings match.
    const WineRegistryValues read =
        ReadWineRegistryValues(c.text, "Software\\Ubisoft\\Launcher\\Installs", "InstallDir");
    // The values are copied into pairs so that one comparison covers keys, texts, their order and
    // their number. An extra value from a decoy key fails it just as a lost one does.
    std::vector<std::pair<std::string, std::string>> values;
    for (const WineRegistryValue& v : read.values) values.emplace_back(v.key, v.text);
    EXPECT_EQ(values, c.values);
    // Status and values are checked separately because a malformed text can still yield values:
    // after the cut-off InstallDir of subkey 1, subkey 2 is expected along with Malformed.
    EXPECT_EQ(read.status, c.status);
    EXPECT_EQ(read.line, c.line);
  }
}

// Heroic and legendary on Windows keep the lists they keep on Linux, under
// the user's own folders.
std::vector<SourceCase> WindowsHomeCases() {
  // Each case gives a name, the search to run, a function that plants files and returns the exes
  // the search must find, and a function that looks at the result more closely. An exe planted but
  // left out of the returned paths is a decoy, and finding it is a failure.
  return {
      {"Heroic's lists under %APPDATA%, legendary's under %USERPROFILE%", DiscoverWindowsGames,
       [](FakeHome& h) -> Paths {
         // The variables are set in the fake home's own table and point below its root, so the
         // lists planted there are the ones the search reads.
         h.ops.variables["APPDATA"] = (h.Root() / "AppData" / "Roaming").string();
         h.ops.variables["USERPROFILE"] = (h.Root() / "User").string();
         const auto heroic = h.Root() / "AppData" / "Roaming" / "heroic";
         const auto gog = h.Exe("Games/Heroic/Velkaro/Velkaro.exe");
         // This exe lies two folders below the install folder. Its list entry therefore spells out
         // `Velkaro Epic`, where the entries built with `parent_path()` can take the exe's own
         // folder.
         const auto epic = h.Exe("Games/Heroic/Velkaro Epic/Binaries/Win32/Velkaro.exe");
         const auto amazon = h.Exe("Games/Heroic/Velkaro Amazon/V2.exe", GameEdition::Edition2);
         const auto sideloaded = h.Exe("Sideloaded/Velkaro/Velkaro.exe");
         const auto legendary = h.Exe("Games/legendary/Velkaro/Velkaro.exe");
         h.Exe("Games/Heroic/Unlisted/Velkaro.exe");  // in Heroic's folder, in no list
         h.File("AppData/Roaming/heroic/gog_store/installed.json",
                R"({"installed": [{"install_path": )" + Quoted(gog.parent_path()) + "}]}");
         h.File("AppData/Roaming/heroic/legendaryConfig/legendary/installed.json",
                R"({"Velkaro": {"install_path": )" + Quoted(h.Root() / "Games/Heroic/Velkaro Epic") + "}}");
         // This list is a bare array whose entries say `path`; the GOG list wraps its array in an
         // object and says `install_path`. A single parser for one shape would miss the other.
         h.File("AppData/Roaming/heroic/nile_config/nile/installed.json",
                R"([{"id": "amzn1.a", "path": )" + Quoted(amazon.parent_path()) + "}]");
         // A sideloaded game is listed by its executable, not by a folder, so the path of the exe
         // itself is written here.
         h.File("AppData/Roaming/heroic/sideload_apps/library.json",
                R"({"games": [{"app_name": "a", "install": {"executable": )" + Quoted(sideloaded) + "}}]}");
         h.File("User/.config/legendary/installed.json",
                R"({"Velkaro": {"install_path": )" + Quoted(legendary.parent_path()) + "}}");
         return {amazon, epic, gog, legendary, sideloaded};
       },
       [](const FakeHome& h, const Searched& s) {
         // The folder holding the listed installs counts as a place of Heroic's, yet that must not
         // bring in the exe under Unlisted, which the returned paths leave out.
         EXPECT_TRUE(HasPlace(s.discovery, h.Root() / "Games" / "Heroic", GameSource::Heroic));
         EXPECT_EQ(SourcesAt(s.discovery, h.Root() / "Games" / "Heroic" / "Velkaro"), std::vector{GameSource::Heroic});
         EXPECT_EQ(SourcesAt(s.discovery, h.Root() / "Games" / "legendary" / "Velkaro"),
                   std::vector{GameSource::Legendary});
       }},
      {"Heroic's lists malformed on Windows: noted", DiscoverWindowsGames,
       [](FakeHome& h) -> Paths {
         h.ops.variables["APPDATA"] = (h.Root() / "Roaming").string();
         h.ops.variables["USERPROFILE"] = (h.Root() / "User").string();
         // The array and the object are never closed, so this is not valid JSON.
         h.File("Roaming/heroic/gog_store/installed.json", "{\"installed\": [");
         // Valid JSON, but of the wrong shape: legendary's list is an object keyed by game, so an
         // array must be noted as malformed too and not pass for an empty list.
         h.File("User/.config/legendary/installed.json", "[]");
         return {};
       },
       [](const FakeHome& h, const Searched& s) {
         EXPECT_TRUE(HasNoteAbout(s.discovery, SourceKind::HeroicList, SourceFault::Malformed,
                                  h.Root() / "Roaming" / "heroic" / "gog_store" / "installed.json"));
         EXPECT_TRUE(HasNoteAbout(s.discovery, SourceKind::LegendaryList, SourceFault::Malformed,
                                  h.Root() / "User" / ".config" / "legendary" / "installed.json"));
         // No Amazon list was planted, though Heroic's folder exists. A list that is absent there
         // is noted as Missing, apart from the one that cannot be parsed.
         EXPECT_TRUE(HasNoteAbout(s.discovery, SourceKind::HeroicList, SourceFault::Missing,
                                  h.Root() / "Roaming" / "heroic" / "nile_config" / "nile" / "installed.json"));
       }},
  };
}

// Adds nothing to the parameter it carries. The case lists below all run through this one suite,
// so each instantiation needs a prefix of its own, as GoogleTest requires.
class PrefixSourceTest : public ::testing::TestWithParam<SourceCase> {};

TEST_P(PrefixSourceTest, FindsExactlyThePlantedExes) { testing::ExpectExactlyThePlantedExes(GetParam()); }

// Instantiated ahead of the `_WIN32` guard, so these cases run on every platform; the prefix cases
// that follow are built only off Windows.
INSTANTIATE_TEST_SUITE_P(WindowsHome, PrefixSourceTest, ::testing::ValuesIn(WindowsHomeCases()), testing::CaseName);

#ifndef _WIN32

// A prefix with a few folders, a D: drive elsewhere linked in dosdevices,
// and folders named alike but for case.
class PrefixPathTest : public ::testing::Test {
 protected:
  // Runs before each test on a fresh fixture. Upper and upper must be two separate folders, which
  // takes a file system that tells case apart; on one that does not, the exact-name case would
  // prove nothing.
  void SetUp() override {
    home_.Folder("pfx/drive_c/Games/Velkaro");
    home_.Folder("pfx/drive_c/Games/Caf\xC3\xA9");
    home_.Folder("pfx/drive_c/Both/Upper");
    home_.Folder("pfx/drive_c/Both/upper");
    home_.Folder("drive_d/SteamLibrary");
    // The link is named as Wine names a drive, by a lower-case letter and a colon. It leads
    // outside the prefix, so a path on D: has to pass through it to reach SteamLibrary.
    home_.Link("pfx/dosdevices/d:", home_.Root() / "drive_d");
  }
  FakeHome home_;
};

// C: becomes drive_c and another letter its entry in dosdevices. Each further name is matched
// against the disk, exact spelling first, then with ASCII case ignored; a name with no match keeps
// the spelling it was given.
TEST_F(PrefixPathTest, MapsEachDriveAndResolvesNamesCaseBlind) {
  // `Other` does not exist, yet `Other\..` cancels out, so dots are resolved in the text and not
  // on the disk. E: has no link and still gives a path. Paths that are relative, on a network
  // share, without a root after the colon or with a drive that is no letter give an empty path.
  const struct {
    const char* windows;
    const char* expected;  // under the prefix; empty for no path
  } cases[] = {
      {"C:\\Games\\Velkaro", "drive_c/Games/Velkaro"},
      {"c:/games/VELKARO/", "drive_c/Games/Velkaro"},
      {"C:\\Games\\.\\Other\\..\\\\Velkaro", "drive_c/Games/Velkaro"},
      {"C:\\GAMES\\caf\xC3\xA9", "drive_c/Games/Caf\xC3\xA9"},
      {"C:\\Games\\CAF\xC3\x89", "drive_c/Games/CAF\xC3\x89"},  // only ASCII letters differ in case
      {"C:\\Both\\upper", "drive_c/Both/upper"},                // the exact name first
      {"C:\\Gone\\games\\Velkaro", "drive_c/Gone/games/Velkaro"},
      {"C:\\", "drive_c"},
      {"D:\\steamlibrary\\steamapps\\common", "dosdevices/d:/SteamLibrary/steamapps/common"},
      {"e:\\Games", "dosdevices/e:/Games"},
      {"Games\\Velkaro", ""},
      {"\\\\server\\share\\Velkaro", ""},
      {"C:", ""},
      {"C:Games", ""},
      {"1:\\Games", ""},
      {"", ""},
  };
  const std::filesystem::path prefix = home_.Root() / "pfx";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.windows);
    // The empty expectation needs its own branch: joining "" to the prefix would give the prefix
    // with a trailing separator, not the empty path.
    const std::filesystem::path expected = *c.expected != '\0' ? prefix / c.expected : std::filesystem::path();
    EXPECT_EQ(PrefixPath(home_.ops, prefix, c.windows), expected);
  }
}

// A 64-bit prefix's system.reg naming Ubisoft's games as Ubisoft Connect
// records them, among the thousands of keys Wine keeps.
std::string UbisoftRegistry(const std::vector<std::pair<int, std::string>>& installs) {
  std::string text = RegistryHead("win64");
  text += "[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion] 1700000000\n\"ProgramFilesDir\"=\"C:\\\\Program Files\"\n\n";
  // Each install takes four lines: key, `#time`, value and a blank. The folder goes in exactly as
  // given, so callers must already write it in the file's escaped form, with `\\` for a backslash
  // and `\xe9` for é; forward slashes need nothing.
  for (const auto& [id, dir] : installs) {
    text += "[Software\\\\Wow6432Node\\\\Ubisoft\\\\Launcher\\\\Installs\\\\" + std::to_string(id) +
            "] 1700000000\n#time=1d9a0b0c0d0e0f0\n\"InstallDir\"=\"" + dir + "\"\n\n";
  }
  return text;
}

// These cases search a whole fake home, with paths given from its root: `home/...` is the user's
// home, while `prefix` and `drive_d` lie outside it and are reached only through a variable or a
// link.
std::vector<SourceCase> PrefixCases() {
  return {
      {"installers' folders at the top of drive_c and GOG Galaxy's library, in every kind of prefix",
       DiscoverHomeGames,
       [](FakeHome& h) -> Paths {
         h.ops.variables["WINEPREFIX"] = (h.Root() / "prefix").string();
         // The Lutris database is what leads the search to `Games/lutris`; the game there is then
         // expected under Lutris's name and not Wine's.
         testing::LutrisDatabaseFile(h.Home() / ".local/share/lutris/pga.db", {(h.Home() / "Games/lutris").string()});
         // Windows' own folders, a file at the top, and a hidden folder: none a game's.
         h.Exe("home/.wine/drive_c/windows/Velkaro.exe");
         h.Exe("home/.wine/drive_c/users/me/Desktop/Velkaro.exe");
         h.Exe("home/.wine/drive_c/ProgramData/Velkaro/Velkaro.exe");
         h.Exe("home/.wine/drive_c/$Recycle.Bin/Velkaro/Velkaro.exe");
         h.Exe("home/.wine/drive_c/Velkaro.exe");
         h.File("home/.wine/system.reg", "REGEDIT4\n");  // not read: Ubisoft Connect is not in the prefix
         return {
             h.Exe("home/.wine/drive_c/Games/Velkaro/Velkaro.exe"),
             h.Exe("home/.wine/drive_c/Velkaro 2/V2.exe", GameEdition::Edition2),
             h.Exe("home/.wine/drive_c/GOG Games/Velkaro/Velkaro.exe"),
             h.Exe("prefix/drive_c/GOG Galaxy/Games/Velkaro/bin/x86/Velkaro.exe"),
             h.Exe("home/.local/share/bottles/bottles/Games/drive_c/Program Files (x86)/GOG Galaxy/Games/Velkaro/"
                   "bin/Velkaro.exe"),
             h.Exe("home/.PlayOnLinux/wineprefix/Velkaro/drive_c/Games/Velkaro/Velkaro.exe"),
             h.Exe("home/Games/lutris/drive_c/Velkaro/Velkaro.exe"),
         };
       },
       [](const FakeHome& h, const Searched& s) {
         EXPECT_EQ(SourcesAt(s.discovery, h.Home() / ".wine/drive_c/Games"), std::vector{GameSource::Wine});
         EXPECT_EQ(SourcesAt(s.discovery, h.Root() / "prefix/drive_c/GOG Galaxy/Games"), std::vector{GameSource::Wine});
         // The folder directly under drive_c is itself what gets searched here, whereas for GOG
         // Galaxy above it is the Games folder inside.
         EXPECT_EQ(SourcesAt(s.discovery, h.Home() / "Games/lutris/drive_c/Velkaro"), std::vector{GameSource::Lutris});
         // The planted system.reg is not in Wine's format and would be noted if it were read, as a
         // later case shows. Having no such note proves that the file was left alone.
         EXPECT_FALSE(std::any_of(s.discovery.notes.begin(), s.discovery.notes.end(),
                                  [](const SourceNote& n) { return n.source == SourceKind::WineRegistry; }));
       }},
      {"a Windows Steam in a prefix, its second library on D: named in Windows' form", DiscoverHomeGames,
       [](FakeHome& h) -> Paths {
         const std::string steam = "home/.wine/drive_c/Program Files (x86)/Steam";
         // Without this link the library on D: would map to a folder that does not exist, and its
         // game would be lost.
         h.Link("home/.wine/dosdevices/d:", h.Root() / "drive_d");
         // The second library is written `d:\steamlibrary` while the folder is SteamLibrary, so
         // finding it takes both the drive mapping and the case-blind match. The doubled
         // backslashes are the file's own escapes.
         h.File(steam + "/steamapps/libraryfolders.vdf",
                "\"libraryfolders\"\n{\n\t\"0\"\n\t{\n\t\t\"path\"\t\t\"C:\\\\Program Files (x86)\\\\Steam\"\n\t}\n"
                "\t\"1\"\n\t{\n\t\t\"path\"\t\t\"d:\\\\steamlibrary\"\n\t}\n}\n");
         h.Exe(steam + "/steamapps/common/Uninstalled/Velkaro.exe");  // named by no manifest
         // The returned path is dropped on purpose: it runs through drive_d, while the search
         // reports the exe through the dosdevices link, as spelled out in the return below.
         h.SteamGame("drive_d/SteamLibrary", "200", "Velkaro 2", GameEdition::Edition2);
         // Named through the drive's link, as Wine names it.
         return {h.SteamGame(steam, "100", "Velkaro"),
                 h.Home() / ".wine/dosdevices/d:/SteamLibrary/steamapps/common/Velkaro 2/Velkaro 2.exe"};
       },
       [](const FakeHome& h, const Searched& s) {
         EXPECT_EQ(SourcesAt(s.discovery, h.Home() / ".wine/drive_c/Program Files (x86)/Steam/steamapps/common/Velkaro"),
                   std::vector{GameSource::Steam});
         EXPECT_TRUE(HasPlace(s.discovery, h.Root() / "drive_d/SteamLibrary/steamapps/common", GameSource::Steam));
         EXPECT_FALSE(std::any_of(s.discovery.notes.begin(), s.discovery.notes.end(),
                                  [](const SourceNote& n) { return n.source == SourceKind::SteamManifest; }))
             << "both libraries found where the list names them";
       }},
      {"Epic's manifests and Amazon Games' database in a bottle, their Windows paths mapped", DiscoverHomeGames,
       [](FakeHome& h) -> Paths {
         const std::string bottle = "home/.local/share/bottles/bottles/Stores";
         const auto driveC = h.Root() / bottle / "drive_c";
         // The manifest says `velkaro` and the folder on disk is `Velkaro`, so the mapped path has
         // to take the disk's spelling for the game to be found and credited to Epic.
         h.File(bottle + "/drive_c/ProgramData/Epic/EpicGamesLauncher/Data/Manifests/A1.item",
                R"({"InstallLocation": "C:\\Program Files\\Epic Games\\velkaro", "AppName": "Velkaro"})");
         // Names a folder that is never made. The check expects it as a Missing note at the mapped
         // path, not at the Windows one, so the user can look there.
         h.File(bottle + "/drive_c/ProgramData/Epic/EpicGamesLauncher/Data/Manifests/A2.item",
                R"({"InstallLocation": "C:\\Program Files\\Epic Games\\Gone"})");
         const auto amazonDb = driveC / "users/steamuser/AppData/Local/Amazon Games/Data/Games/Sql/GameInstallInfo.sqlite";
         // The flag beside each path says whether the game is installed. The exe planted under
         // Uninstalled really exists, so only this flag keeps it out of the result.
         testing::AmazonDatabaseFile(amazonDb, {{"C:\\Amazon Games\\Library\\Velkaro 2\\", true},
                                                {"C:\\Amazon Games\\Library\\Uninstalled", false}});
         h.Exe(bottle + "/drive_c/Amazon Games/Library/Uninstalled/a/b/Velkaro.exe");
         return {h.Exe(bottle + "/drive_c/Program Files/Epic Games/Velkaro/Binaries/Win32/Velkaro.exe"),
                 h.Exe(bottle + "/drive_c/Amazon Games/Library/Velkaro 2/bin/game/V2.exe", GameEdition::Edition2)};
       },
       [](const FakeHome& h, const Searched& s) {
         const auto driveC = h.Home() / ".local/share/bottles/bottles/Stores/drive_c";
         EXPECT_EQ(SourcesAt(s.discovery, driveC / "Program Files/Epic Games/Velkaro"), std::vector{GameSource::Epic});
         EXPECT_EQ(SourcesAt(s.discovery, driveC / "Amazon Games/Library/Velkaro 2"), std::vector{GameSource::Amazon});
         // The library folder becomes a place because an installed game lies in it; that alone
         // must not bring in its neighbour Uninstalled.
         EXPECT_TRUE(HasPlace(s.discovery, driveC / "Amazon Games/Library", GameSource::Amazon));
         EXPECT_TRUE(HasNoteAbout(s.discovery, SourceKind::EpicManifests, SourceFault::Missing,
                                  driveC / "Program Files/Epic Games/Gone"));
       }},
      {"Ubisoft's key in the system.reg of a prefix, on C: and on D:", DiscoverHomeGames,
       [](FakeHome& h) -> Paths {
         h.Link("home/.wine/dosdevices/d:", h.Root() / "drive_d");
         // Subkeys 635 to 637 are in the 32-bit view, one each for C: with forward slashes, D:
         // with an escaped é, and a folder that does not exist. Subkey 638 is added by hand
         // because the helper writes only Wow6432Node keys.
         h.File("home/.wine/system.reg",
                UbisoftRegistry({{635, "C:/Program Files (x86)/Ubisoft/Ubisoft Game Launcher/games/Velkaro/"},
                                 {636, "D:\\\\Games\\\\Caf\\xe9 Velkaro"},
                                 {637, "C:\\\\Gone"}}) +
                    "[Software\\\\Ubisoft\\\\Launcher\\\\Installs\\\\638] 1700000000\n"
                    "\"InstallDir\"=\"C:\\\\windows\\\\Velkaro\"\n");
         h.Exe("home/.wine/drive_c/windows/Velkaro/Velkaro.exe");  // named in the 64-bit view, not Ubisoft's
         // The folder's é is the two UTF-8 bytes C3 A9, while the registry text holds the single
         // unit `\xe9`; the two meet only if the reader converts it.
         h.Exe("drive_d/Games/Caf\xC3\xA9 Velkaro/V2.exe", GameEdition::Edition2);
         return {h.Exe("home/.wine/drive_c/Program Files (x86)/Ubisoft/Ubisoft Game Launcher/games/Velkaro/Velkaro.exe"),
                 h.Home() / ".wine/dosdevices/d:/Games/Caf\xC3\xA9 Velkaro/V2.exe"};
       },
       [](const FakeHome& h, const Searched& s) {
         EXPECT_EQ(SourcesAt(s.discovery,
                             h.Home() / ".wine/drive_c/Program Files (x86)/Ubisoft/Ubisoft Game Launcher/games/Velkaro"),
                   std::vector{GameSource::Ubisoft});
         // Looked up by its mapped path, so the checks below can go into the fields of that one
         // note.
         const auto gone = std::find_if(s.discovery.notes.begin(), s.discovery.notes.end(), [&](const SourceNote& n) {
           return n.where == h.Home() / ".wine/drive_c/Gone";
         });
         // An ASSERT, since the lines below read through the iterator and must not run when
         // nothing was found.
         ASSERT_NE(gone, s.discovery.notes.end());
         // The fault lies with the folder named, not with the registry file, which was read
         // without trouble; hence this kind and not WineRegistry.
         EXPECT_EQ(gone->source, SourceKind::RegistryFolder);
         EXPECT_EQ(gone->fault, SourceFault::Missing);
         // The origin gives the key as it stands in the file, Wow6432Node included, and then the
         // file's path, which tells apart equal keys in different prefixes.
         EXPECT_EQ(gone->origin, "HKLM\\Software\\Wow6432Node\\Ubisoft\\Launcher\\Installs\\637 in " +
                                     (h.Home() / ".wine/system.reg").string());
       }},
      {"a prefix's registry that is not Wine's, and one that is cut off", DiscoverHomeGames,
       [](FakeHome& h) -> Paths {
         h.ops.variables["WINEPREFIX"] = (h.Root() / "prefix").string();
         h.File("home/.wine/system.reg", "REGEDIT4\n");
         // An empty launcher folder is enough for the prefix's registry to be read. One prefix has
         // it under Program Files and the other under Program Files (x86), so both spots are
         // covered.
         h.Folder("home/.wine/drive_c/Program Files/Ubisoft/Ubisoft Game Launcher");
         h.Folder("prefix/drive_c/Program Files (x86)/Ubisoft/Ubisoft Game Launcher");
         // The last value breaks off at the end of the text, with neither a closing quote nor a
         // newline. The install before it is whole, and its exe must still be found.
         h.File("prefix/system.reg",
                UbisoftRegistry({{1, "C:\\\\Ubisoft\\\\games\\\\Velkaro"}}) +
                    "[Software\\\\Wow6432Node\\\\Ubisoft\\\\Launcher\\\\Installs\\\\2] 1700000000\n\"InstallDir\"=\"C:");
         return {h.Exe("prefix/drive_c/Ubisoft/games/Velkaro/Velkaro.exe")};
       },
       [](const FakeHome& h, const Searched& s) {
         // The reader tells a text that is no Wine registry from a damaged one, but both reach the
         // user as a Malformed note.
         EXPECT_TRUE(HasNoteAbout(s.discovery, SourceKind::WineRegistry, SourceFault::Malformed,
                                  h.Home() / ".wine/system.reg"));
         EXPECT_TRUE(std::any_of(s.discovery.notes.begin(), s.discovery.notes.end(), [&](const SourceNote& n) {
           return n.source == SourceKind::WineRegistry && n.fault == SourceFault::Malformed &&
                  n.where == h.Root() / "prefix/system.reg" && n.line == 14;
         }));
       }},
      {"itch installed from Flathub", DiscoverHomeGames,
       [](FakeHome& h) -> Paths {
         const auto located = h.Exe("home/.var/app/io.itch.itch/data/itch/apps/velkaro/Velkaro.exe");
         h.Exe("home/.var/app/io.itch.itch/data/itch/apps/not-a-cave/Velkaro.exe");
         // The database sits under the sandbox's config folder and the games under its data
         // folder. The install location is listed with the id "1", and the cave refers to it by
         // that id and adds the folder `velkaro`.
         testing::ItchDatabaseFile(h.Home() / ".var/app/io.itch.itch/config/itch/db/butler.db",
                                   {{"1", h.Home() / ".var/app/io.itch.itch/data/itch/apps"}}, {{"1", "velkaro", ""}});
         return {located};
       },
       [](const FakeHome& h, const Searched& s) {
         EXPECT_EQ(SourcesAt(s.discovery, h.Home() / ".var/app/io.itch.itch/data/itch/apps/velkaro"),
                   std::vector{GameSource::Itch});
         EXPECT_TRUE(HasPlace(s.discovery, h.Home() / ".var/app/io.itch.itch/data/itch/apps", GameSource::Itch));
       }},
  };
}

INSTANTIATE_TEST_SUITE_P(Prefixes, PrefixSourceTest, ::testing::ValuesIn(PrefixCases()), testing::CaseName);

// The prefixes of a home's own: Bottles', PlayOnLinux's and Wine's.
std::vector<SourceCase> HomePrefixCases() {
  // These cases cover where prefixes are looked for, and that a search inside one keeps to
  // drive_c's program folders.
  return {
      {"PlayOnLinux's prefixes, program folders only", DiscoverHomeGames,
       [](FakeHome& h) -> Paths {
         // Three exes out of reach: in Windows' own folder, beside drive_c, and in a folder that
         // has Program Files but no drive_c. The plain file after them, for all its .exe name,
         // must not be taken for a prefix.
         h.Exe("home/.PlayOnLinux/wineprefix/Velkaro/drive_c/windows/Velkaro.exe");
         h.Exe("home/.PlayOnLinux/wineprefix/Velkaro/Velkaro.exe");
         h.Exe("home/.PlayOnLinux/wineprefix/NoDriveC/Program Files/Velkaro/Velkaro.exe");
         h.File("home/.PlayOnLinux/wineprefix/not-a-prefix.exe", "x");
         return {h.Exe("home/.PlayOnLinux/wineprefix/Velkaro/drive_c/Program Files/Velkaro/Velkaro.exe"),
                 h.Exe("home/.PlayOnLinux/wineprefix/Two/drive_c/GOG Games/V2/V2.exe", GameEdition::Edition2)};
       },
       [](const FakeHome& h, const Searched& s) {
         // The two checks expect different sources: drive_c as a place is Wine's, while the GOG
         // Games folder inside it is credited to PlayOnLinux, whose folder led to the prefix.
         EXPECT_TRUE(HasPlace(s.discovery, h.Home() / ".PlayOnLinux/wineprefix/Two/drive_c", GameSource::Wine));
         EXPECT_TRUE(HasNoteAbout(s.discovery, SourceKind::PlayOnLinuxFolder, SourceFault::Missing,
                                  h.Home() / ".PlayOnLinux/wineprefix/NoDriveC"));
         EXPECT_EQ(SourcesAt(s.discovery, h.Home() / ".PlayOnLinux/wineprefix/Two/drive_c/GOG Games"),
                   std::vector{GameSource::PlayOnLinux});
       }},
      {"Bottles' bottles, native and Flatpak", DiscoverHomeGames,
       [](FakeHome& h) -> Paths {
         // The second exe ends in `.EXE`, so the extension has to be matched without regard to
         // case.
         return {h.Exe("home/.local/share/bottles/bottles/Games/drive_c/Program Files (x86)/Velkaro/Velkaro.exe"),
                 h.Exe("home/.var/app/com.usebottles.bottles/data/bottles/bottles/GOG/drive_c/GOG Games/V2/V2.EXE",
                       GameEdition::Edition2)};
       },
       [](const FakeHome& h, const Searched& s) {
         EXPECT_TRUE(HasPlace(s.discovery, h.Home() / ".local/share/bottles/bottles/Games/drive_c",
                              GameSource::Wine));
       }},
      {"Wine prefixes: ~/.wine and $WINEPREFIX, program folders only", DiscoverHomeGames,
       [](FakeHome& h) -> Paths {
         // Set while `~/.wine` exists as well: the variable adds a prefix and does not replace the
         // default one, so an exe is expected from each.
         h.ops.variables["WINEPREFIX"] = (h.Root() / "prefix").string();
         h.Exe("home/.wine/drive_c/windows/system32/not-a-game.exe");
         return {h.Exe("home/.wine/drive_c/GOG Games/Velkaro/Velkaro.exe"),
                 h.Exe("prefix/drive_c/Program Files/Velkaro/Velkaro.exe")};
       },
       NoCheck},
  };
}

INSTANTIATE_TEST_SUITE_P(HomePrefixes, PrefixSourceTest, ::testing::ValuesIn(HomePrefixCases()), testing::CaseName);

#endif

}  // namespace
}  // namespace velkaro
