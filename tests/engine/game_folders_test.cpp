/*
 * Checks that the records kept by game stores and installers lead to exactly the right
 * executables. Each case plants records and programs in a FakeHome, lets a discovery function read
 * them through the home's ops, and runs ExeSearch over each game folder that discovery returns.
 * The sorted finds must equal the planted list, and a check function then looks at the notes and
 * store places. Decoys lie in each table case's home, so a search that strays beyond the recorded
 * folders fails. The home cases run on systems other than Windows and the registry cases
 * everywhere, against a fake registry; on Windows one more test uses the system's own.
 */
#include "engine/game_folders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <sqlite3.h>
#endif

#include "engine/exe_search.h"
#include "tests/engine/fake_home.h"

namespace velkaro {
namespace {

using testing::FakeHome;
using Paths = std::vector<std::filesystem::path>;

// Two kinds of note are kept apart: faults in a store's records are in discovery.notes, and those
// met while walking folders are in notes.
struct Searched {
  Discovery discovery;
  Paths found;  // sorted; a file found twice is listed twice
  std::vector<SearchNote> notes;
};

// Discovers the home's games and searches every game folder, as find does.
Searched DiscoverAndSearch(FakeHome& home, Discovery (*discover)(PlaceOps&)) {
  Searched s;
  s.discovery = discover(home.ops);
  // One search object takes all the folders in turn, since a program reachable from two of them
  // must be reported once over the whole run.
  ExeSearch search(home.ops);
  SearchSink sink;
  sink.found = [&](const Recognition& seen) { s.found.push_back(seen.file); };
  sink.note = [&](const SearchNote& note) { s.notes.push_back(note); };
  for (const GameFolder& game : s.discovery.games) search.Search(game.folder, sink);
  // Sorted because the order in which sources are visited is not part of what a case promises; the
  // expected list is sorted the same way.
  std::sort(s.found.begin(), s.found.end());
  return s;
}

// A negative line, the default, matches a note at any line; a case passes a line when the place of
// the fault matters.
bool HasNote(const Discovery& d, SourceKind source, SourceFault fault, int line = -1) {
  return std::any_of(d.notes.begin(), d.notes.end(), [&](const SourceNote& n) {
    return n.source == source && n.fault == fault && (line < 0 || n.line == line);
  });
}


// One row of the table. The members are plain function pointers, so the lambdas in the rows cannot
// capture anything; all they need comes in through the home and the search result.
struct SourceCase {
  const char* name;
  Discovery (*discover)(PlaceOps&);
  // Plants the source's records and games; returns the exes find must report.
  Paths (*plant)(FakeHome&);
  // Further checks of what discovery says (notes, store folders).
  void (*check)(const FakeHome&, const Searched&);
};

// Fills the check member of rows that have nothing more to verify, because the test calls it
// without testing for null.
void NoCheck(const FakeHome&, const Searched&) {}

// Signatures in every home outside any source: none may be found.
void PlantDecoys(const FakeHome& h) {
  // A search that walked the home or its root instead of the recorded folders would report these
  // two, and the exact comparison of the lists would fail.
  h.Exe("home/Downloads/velkaro-copy.exe");
  h.Exe("elsewhere/Velkaro.exe", GameEdition::Edition2);
}

// generic_string gives forward slashes, so a Windows path brings no backslashes that JSON or
// KeyValues text would take for escapes. Nothing else is escaped: a path with a quote in it would
// end the string early.
std::string Quoted(const std::filesystem::path& p) { return "\"" + p.generic_string() + "\""; }

#ifndef _WIN32

// equivalent compares the files on disk, not the spelling, so a place reached through a link
// matches as well. Both folders therefore have to exist.
bool HasPlace(const Discovery& d, const std::filesystem::path& folder, PlaceKind kind) {
  return std::any_of(d.places.begin(), d.places.end(), [&](const StorePlace& p) {
    return std::filesystem::equivalent(p.folder, folder) && p.kind == kind;
  });
}

std::vector<SourceCase> HomeCases() {
  return {
      {"native Steam with a second library on another drive, listed in CRLF with comments", DiscoverHomeGames,
       [](FakeHome& h) -> Paths {
         // This one folder is named three ways: as the install itself, as library "0" in the list,
         // and through the link planted below. Its program must still be found once.
         const auto root = h.Home() / ".local/share/Steam";
         const auto a = h.SteamGame("home/.local/share/Steam", "100", "Velkaro");
         const auto b = h.SteamGame("drive_d/SteamLibrary", "200", "Velkaro 2");
         h.File("home/.local/share/Steam/steamapps/libraryfolders.vdf",
                "\"libraryfolders\"\r\n{\r\n\t// the install itself\r\n\t\"0\"\r\n\t{\r\n\t\t\"path\"\t\t" +
                    Quoted(root) + "\r\n\t\t\"apps\" { \"100\" \"1\" }\r\n\t}\r\n\t\"1\" // another drive\r\n\t{\r\n" +
                    "\t\t\"path\"\t\t" + Quoted(h.Root() / "drive_d/SteamLibrary") + "\r\n\t}\r\n}\r\n");
         // A folder that no manifest names, and the usual link to the install: neither adds a find.
         h.Exe("drive_d/SteamLibrary/steamapps/common/Uninstalled/Velkaro.exe");
         h.Link("home/.steam/steam", root);
         return {a, b};
       },
       [](const FakeHome& h, const Searched& s) {
         // The place recorded is the folder that holds the library's games, not the library's
         // root.
         EXPECT_TRUE(HasPlace(s.discovery, h.Root() / "drive_d/SteamLibrary/steamapps/common", PlaceKind::SteamLibrary));
         EXPECT_FALSE(HasNote(s.discovery, SourceKind::SteamLibraries, SourceFault::Malformed));
       }},
      {"Flatpak Steam without a library list", DiscoverHomeGames,
       [](FakeHome& h) -> Paths {
         // No libraryfolders.vdf is planted, so the game can be found just through the install's
         // own steamapps folder.
         return {h.SteamGame("home/.var/app/com.valvesoftware.Steam/.local/share/Steam", "300", "Velkaro")};
       },
       [](const FakeHome&, const Searched& s) {
         // A missing list is noted but does not end the search of that install.
         EXPECT_TRUE(HasNote(s.discovery, SourceKind::SteamLibraries, SourceFault::Missing));
         EXPECT_TRUE(HasNote(s.discovery, SourceKind::SteamInstall, SourceFault::Missing));  // the others
       }},
      {"Snap Steam with a library on an SD card, listed in the older form", DiscoverHomeGames,
       [](FakeHome& h) -> Paths {
         // Moves the root for removable drives into the fake home. The two places checked below
         // come from the same install and differ in kind because one of them lies under this root.
         h.ops.removableRoot = h.Root() / "run/media";
         h.Folder("home/snap/steam/common/.local/share/Steam/steamapps/common");
         // In this form a library's path is the text value of its number, not a "path" entry
         // inside a block. TimeNextStatsReport is a text value too but names no folder.
         h.File("home/snap/steam/common/.local/share/Steam/steamapps/libraryfolders.vdf",
                "\"LibraryFolders\"\n{\n\t\"TimeNextStatsReport\"\t\"1700000000\"\n\t\"1\"\t" +
                    Quoted(h.Root() / "run/media/deck/SteamLibrary") + "\n}\n");
         return {h.SteamGame("run/media/deck/SteamLibrary", "400", "Velkaro", GameEdition::Edition2)};
       },
       [](const FakeHome& h, const Searched& s) {
         EXPECT_TRUE(HasPlace(s.discovery, h.Root() / "run/media/deck/SteamLibrary/steamapps/common",
                              PlaceKind::SteamLibraryRemovable));
         EXPECT_TRUE(HasPlace(s.discovery, h.Home() / "snap/steam/common/.local/share/Steam/steamapps/common",
                              PlaceKind::SteamLibrary));
       }},
      {"malformed library list and manifest: noted, the install's own library still searched", DiscoverHomeGames,
       [](FakeHome& h) -> Paths {
         const auto a = h.SteamGame("home/.local/share/Steam", "100", "Velkaro");
         h.File("home/.local/share/Steam/steamapps/libraryfolders.vdf",
                "\"libraryfolders\"\n{\n\t\"1\" { \"path\" \"/nowhere\n");
         h.File("home/.local/share/Steam/steamapps/appmanifest_7.acf", "\"AppState\" { \"installdir\" }");
         return {a};
       },
       [](const FakeHome&, const Searched& s) {
         EXPECT_TRUE(HasNote(s.discovery, SourceKind::SteamLibraries, SourceFault::Malformed, 3));
         EXPECT_TRUE(HasNote(s.discovery, SourceKind::SteamManifest, SourceFault::Malformed, 1));
       }},
      {"Heroic's GOG list (native) and Epic list (Flatpak)", DiscoverHomeGames,
       [](FakeHome& h) -> Paths {
         const auto gog = h.Exe("home/Games/Heroic/Velkaro/Velkaro.exe");
         const auto epic = h.Exe("home/Games/Heroic/Velkaro Two/bin/Velkaro2.exe", GameEdition::Edition2);
         // The second entry has no install_path; it must add no folder and must not spoil the
         // first.
         h.File("home/.config/heroic/gog_store/installed.json",
                R"({"installed": [{"appName": "1", "install_path": )" + Quoted(gog.parent_path()) +
                    R"(}, {"appName": "2"}]})");
         // Here the entries are keyed by name instead of standing in an array. install_path names
         // the game's folder while the program lies in bin below it, so the search has to descend.
         h.File("home/.var/app/com.heroicgameslauncher.hgl/config/heroic/legendaryConfig/legendary/installed.json",
                R"({"Velkaro2": {"install_path": )" + Quoted(h.Home() / "Games/Heroic/Velkaro Two") +
                    R"(, "executable": "bin/Velkaro2.exe"}})");
         return {epic, gog};
       },
       [](const FakeHome& h, const Searched& s) {
         // The place is the parent that the two game folders share, not either game's own folder.
         EXPECT_TRUE(HasPlace(s.discovery, h.Home() / "Games/Heroic", PlaceKind::HeroicGames));
       }},
      {"a Heroic list that is not JSON", DiscoverHomeGames,
       [](FakeHome& h) -> Paths {
         h.File("home/.config/heroic/gog_store/installed.json", "{\"installed\": [");
         return {};
       },
       [](const FakeHome&, const Searched& s) {
         EXPECT_TRUE(HasNote(s.discovery, SourceKind::HeroicList, SourceFault::Malformed));
       }},
      {"Lutris' database: a Wine game's prefix and a native game", DiscoverHomeGames,
       [](FakeHome& h) -> Paths {
         const auto wine = h.Exe("home/Games/velkaro/drive_c/Program Files/Velkaro/bin/Velkaro.exe");
         const auto native = h.Exe("home/Games/other/Velkaro2.exe", GameEdition::Edition2);
         h.Folder("home/.local/share/lutris");
         sqlite3* db = nullptr;
         // A real database written with SQLite, so that discovery's own query runs against it.
         EXPECT_EQ(sqlite3_open((h.Home() / ".local/share/lutris/pga.db").c_str(), &db), SQLITE_OK);
         // Four rows: two with a directory, one with NULL and one with an empty string. The last
         // two must be passed over without the database being called malformed, as the check below
         // confirms.
         const std::string sql =
             "CREATE TABLE games (id INTEGER PRIMARY KEY, name TEXT, directory TEXT);"
             "INSERT INTO games (name, directory) VALUES ('Velkaro', '" + (h.Home() / "Games/velkaro").string() +
             "'), ('Two', '" + (h.Home() / "Games/other").string() + "'), ('none', NULL), ('empty', '');";
         EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
         sqlite3_close(db);
         return {native, wine};
       },
       [](const FakeHome& h, const Searched& s) {
         EXPECT_TRUE(HasPlace(s.discovery, h.Home() / "Games", PlaceKind::LutrisGames));
         // The Wine game's recorded directory is its prefix, so the drive_c inside it is expected
         // as a place of its own, next to the shared Games folder.
         EXPECT_TRUE(HasPlace(s.discovery, h.Home() / "Games/velkaro/drive_c", PlaceKind::WineDriveC));
         EXPECT_FALSE(HasNote(s.discovery, SourceKind::LutrisDatabase, SourceFault::Malformed));
       }},
      {"a Lutris database that is not one", DiscoverHomeGames,
       [](FakeHome& h) -> Paths {
         // SQLite opens a file without reading it and reports that it is no database at the first
         // query, so the fault has to be caught there and not just at the open.
         h.File("home/.local/share/lutris/pga.db", std::string(4096, 'x'));
         return {};
       },
       [](const FakeHome&, const Searched& s) {
         EXPECT_TRUE(HasNote(s.discovery, SourceKind::LutrisDatabase, SourceFault::Malformed));
       }},
      {"Bottles' bottles, native and Flatpak", DiscoverHomeGames,
       [](FakeHome& h) -> Paths {
         // The second program ends in .EXE, so the extension has to match without regard to case.
         return {h.Exe("home/.local/share/bottles/bottles/Games/drive_c/Program Files (x86)/Velkaro/Velkaro.exe"),
                 h.Exe("home/.var/app/com.usebottles.bottles/data/bottles/bottles/GOG/drive_c/GOG Games/V2/V2.EXE",
                       GameEdition::Edition2)};
       },
       [](const FakeHome& h, const Searched& s) {
         EXPECT_TRUE(HasPlace(s.discovery, h.Home() / ".local/share/bottles/bottles/Games/drive_c",
                              PlaceKind::WineDriveC));
       }},
      {"Wine prefixes: ~/.wine and $WINEPREFIX, program folders only", DiscoverHomeGames,
       [](FakeHome& h) -> Paths {
         // Set in the fake's variables, not in the process's environment, so the case neither
         // depends on the machine nor changes it.
         h.ops.variables["WINEPREFIX"] = (h.Root() / "prefix").string();
         // Planted but left out of the returned list: a prefix is searched in its program folders,
         // and its windows folder is not one of them.
         h.Exe("home/.wine/drive_c/windows/system32/not-a-game.exe");
         return {h.Exe("home/.wine/drive_c/GOG Games/Velkaro/Velkaro.exe"),
                 h.Exe("prefix/drive_c/Program Files/Velkaro/Velkaro.exe")};
       },
       NoCheck},
      {"a link loop and a second name for a game folder: each exe once", DiscoverHomeGames,
       [](FakeHome& h) -> Paths {
         const auto exe = h.SteamGame("home/.local/share/Steam", "100", "Velkaro");
         // The first link leads back to the folder that holds the program, the second to the one
         // above it. A search that followed them without remembering where it had been would go
         // round in circles.
         h.Link("home/.local/share/Steam/steamapps/common/Velkaro/loop", exe.parent_path());
         h.Link("home/.local/share/Steam/steamapps/common/Velkaro/data/up", exe.parent_path().parent_path());
         // A second source, the Wine prefix, now leads to the same program under another path.
         h.Link("home/.wine/drive_c/Program Files/Velkaro", exe.parent_path());
         return {exe};
       },
       NoCheck},
      {"an unreadable folder is skipped, its neighbours searched", DiscoverHomeGames,
       [](FakeHome& h) -> Paths {
         h.Exe("home/.wine/drive_c/Program Files/Locked/Velkaro.exe");
         // The fake refuses the folder itself, so the case also works for root, whom permission
         // bits would not stop.
         h.ops.unreadable.insert(h.Home() / ".wine/drive_c/Program Files/Locked");
         return {h.Exe("home/.wine/drive_c/Program Files/Open/Velkaro.exe")};
       },
       [](const FakeHome& h, const Searched& s) {
         // ASSERT rather than EXPECT, because the lines below index the first note.
         ASSERT_EQ(s.notes.size(), 1U);
         EXPECT_EQ(s.notes[0].kind, SearchNoteKind::FolderUnreadable);
         EXPECT_EQ(s.notes[0].error, EACCES);
         EXPECT_EQ(s.notes[0].path, h.Home() / ".wine/drive_c/Program Files/Locked");
       }},
      {"an empty home", DiscoverHomeGames, [](FakeHome&) -> Paths { return {}; },
       [](const FakeHome&, const Searched& s) {
         // An empty home is no error: there are no games, and the absent sources are just noted.
         EXPECT_TRUE(s.discovery.games.empty());
         EXPECT_TRUE(HasNote(s.discovery, SourceKind::WinePrefix, SourceFault::Missing));
       }},
  };
}

#endif

// The registry that Windows stores write, given to discovery by a fake.
std::vector<SourceCase> RegistryCases() {
  return {
      {"Steam's install from the registry, and its libraries", DiscoverWindowsGames,
       [](FakeHome& h) -> Paths {
         // The fake registry is keyed by root, key path and value name. The path is given with
         // forward slashes, as Steam writes it.
         h.ops.registry[{RegistryRoot::CurrentUser, "Software\\Valve\\Steam", "SteamPath"}] =
             (h.Root() / "Steam").generic_string();
         const auto a = h.SteamGame("Steam", "100", "Velkaro");
         h.File("Steam/steamapps/libraryfolders.vdf",
                "\"libraryfolders\" { \"1\" { \"path\" " + Quoted(h.Root() / "D/SteamLibrary") + " } }");
         return {a, h.SteamGame("D/SteamLibrary", "200", "Velkaro2", GameEdition::Edition2)};
       },
       NoCheck},
      {"GOG's keys, in both views", DiscoverWindowsGames,
       [](FakeHome& h) -> Paths {
         // Both entries use the 64-bit root. One lies under WOW6432Node, where Windows keeps the
         // keys of 32-bit programs, the other under the plain key, so discovery has to look in
         // both. The last part of each key is a game's own number, so the subkeys must be listed,
         // not guessed.
         h.ops.registry[{RegistryRoot::LocalMachine64, "SOFTWARE\\WOW6432Node\\GOG.com\\Games\\1207", "path"}] =
             (h.Root() / "GOG Games/Velkaro").string();
         h.ops.registry[{RegistryRoot::LocalMachine64, "SOFTWARE\\GOG.com\\Games\\1208", "path"}] =
             (h.Root() / "GOG Games/Velkaro 2").string();
         return {h.Exe("GOG Games/Velkaro 2/V2.exe", GameEdition::Edition2), h.Exe("GOG Games/Velkaro/V.exe")};
       },
       [](const FakeHome&, const Searched& s) {
         // There is no Steam key here; that is noted and does not keep the GOG games from being
         // found.
         EXPECT_TRUE(HasNote(s.discovery, SourceKind::SteamInstall, SourceFault::Missing));
       }},
      {"installers' InstallLocation under HKLM's two views and HKCU", DiscoverWindowsGames,
       [](FakeHome& h) -> Paths {
         const std::string uninstall = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
         // The three locations come in different forms: in quotes here, with a trailing slash
         // next, and plain under HKCU. Each must lead to the bare folder.
         h.ops.registry[{RegistryRoot::LocalMachine64, uninstall + "Velkaro", "InstallLocation"}] =
             "\"" + (h.Root() / "Games/A").string() + "\"";
         h.ops.registry[{RegistryRoot::LocalMachine32, uninstall + "Velkaro2", "InstallLocation"}] =
             (h.Root() / "Games/B").string() + "/";
         h.ops.registry[{RegistryRoot::CurrentUser, uninstall + "{1234}", "InstallLocation"}] =
             (h.Root() / "Games/C").string();
         // An entry without InstallLocation, as an uninstall key may be; it must add no game.
         h.ops.registry[{RegistryRoot::CurrentUser, uninstall + "NoLocation", "DisplayName"}] = "x";
         return {h.Exe("Games/A/a.exe"), h.Exe("Games/B/b.exe"), h.Exe("Games/C/sub/c.exe")};
       },
       NoCheck},
  };
}

void PrintTo(const SourceCase& c, std::ostream* os) { *os << c.name; }

class SourceTest : public ::testing::TestWithParam<SourceCase> {};

TEST_P(SourceTest, FindsExactlyThePlantedExes) {
  const SourceCase& c = GetParam();
  FakeHome home;
  // Decoys go in before the case's own files, so each row is tested against them without having to
  // plant them itself.
  PlantDecoys(home);
  Paths expected = c.plant(home);
  std::sort(expected.begin(), expected.end());
  const Searched searched = DiscoverAndSearch(home, c.discover);
  // Paths compare by their text here, not by the file they name. In the case with links this also
  // fixes which name is reported: the one under Steam's folder.
  EXPECT_EQ(searched.found, expected);
  c.check(home, searched);
}

// Turns a description into a valid test name: each run of other characters becomes one underscore,
// and none is put at the front. "GOG's keys, in both views" becomes GOG_s_keys_in_both_views.
std::string CaseName(const ::testing::TestParamInfo<SourceCase>& info) {
  std::string name;
  for (const char ch : std::string(info.param.name)) {
    if (std::isalnum(static_cast<unsigned char>(ch))) {
      name += ch;
    } else if (!name.empty() && name.back() != '_') {
      name += '_';
    }
  }
  // Cutting at 60 characters means that descriptions within one suite must already differ before
  // that point, since GoogleTest refuses duplicate names.
  return name.substr(0, 60);
}

#ifndef _WIN32
INSTANTIATE_TEST_SUITE_P(Home, SourceTest, ::testing::ValuesIn(HomeCases()), CaseName);
#endif
INSTANTIATE_TEST_SUITE_P(Registry, SourceTest, ::testing::ValuesIn(RegistryCases()), CaseName);

#ifdef _WIN32
// Registry keys written for one test and deleted afterwards, with what was
// there before left alone.
class RegistryKeys {
 public:
  // Deleting in the destructor also covers a failed ASSERT, which returns from the test early.
  ~RegistryKeys() {
    for (const auto& [root, key] : written_) ::RegDeleteTreeW(root, key.c_str());
  }
  // Creates `key` (a new leaf) under `root` with a string value; false if it cannot.
  bool Write(HKEY root, const std::wstring& key, const std::wstring& name, const std::wstring& text) {
    HKEY handle = nullptr;
    // The 64-bit view is asked for whatever the test's own word size, so a path with WOW6432Node
    // in it means exactly that key and is not redirected.
    if (::RegCreateKeyExW(root, key.c_str(), 0, nullptr, 0, KEY_WRITE | KEY_WOW64_64KEY, nullptr, &handle, nullptr) !=
        ERROR_SUCCESS) {
      return false;
    }
    // The registry wants the size in bytes with the ending null included: two characters take (2 +
    // 1) * 2 = 6 bytes.
    const auto bytes = static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t));
    const bool ok = ::RegSetValueExW(handle, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                                     bytes) == ERROR_SUCCESS;
    ::RegCloseKey(handle);
    // Recorded even if setting the value failed, because the key exists by then and has to be
    // deleted.
    written_.emplace_back(root, key);
    return ok;
  }

 private:
  std::vector<std::pair<HKEY, std::wstring>> written_;
};

// The system's registry (the test prefix's under Wine), written by the test.
TEST(WindowsRegistry, FindsSteamGogAndInstallerGamesFromTheirKeys) {
  FakeHome h;
  RegistryKeys keys;
  const std::wstring steamKey = L"Software\\Valve\\Steam";
  // Steam writes its path with forward slashes.
  std::wstring steamPath = (h.Root() / "Steam").wstring();
  std::replace(steamPath.begin(), steamPath.end(), L'\\', L'/');
  ASSERT_TRUE(keys.Write(HKEY_CURRENT_USER, steamKey, L"SteamPath", steamPath));
  Paths expected{h.SteamGame("Steam", "100", "Velkaro")};
  const std::wstring uninstall =
      L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\VelkaroTestGame";
  // The location ends in a backslash, as some installers write it; the game must be found all the
  // same.
  ASSERT_TRUE(keys.Write(HKEY_CURRENT_USER, uninstall, L"InstallLocation",
                         (h.Root() / "Installed").wstring() + L"\\"));
  expected.push_back(h.Exe("Installed/Velkaro2.exe", GameEdition::Edition2));
  // HKLM where the prefix lets a test write there.
  const std::wstring gog = L"SOFTWARE\\WOW6432Node\\GOG.com\\Games\\1999999999";
  // Writing to HKLM needs rights that the test may not have. If it fails, the game is neither
  // planted nor expected, so the checks hold either way.
  if (keys.Write(HKEY_LOCAL_MACHINE, gog, L"path", (h.Root() / "GOG Games" / "Velkaro").wstring())) {
    expected.push_back(h.Exe("GOG Games/Velkaro/Velkaro.exe"));
  }
  PlantDecoys(h);

  // Unlike the table's cases, this reads the system's own registry and folders, so the count below
  // assumes that the machine's other records lead to no recognised program.
  const Discovery d = DiscoverGames(SystemPlaceOps());
  ExeSearch search;
  Paths found;
  SearchSink sink;
  sink.found = [&](const Recognition& seen) { found.push_back(seen.file); };
  sink.note = [](const SearchNote&) {};
  for (const GameFolder& game : d.games) search.Search(game.folder, sink);
  // The registry's names may differ in their separators: the files themselves are compared.
  EXPECT_EQ(found.size(), expected.size());
  // With the counts equal, exactly one match for each expected file leaves no room for an extra or
  // doubled find.
  for (const auto& file : expected) {
    EXPECT_EQ(std::count_if(found.begin(), found.end(),
                            [&](const std::filesystem::path& f) { return std::filesystem::equivalent(f, file); }),
              1)
        << file;
  }
}
#endif

}  // namespace
}  // namespace velkaro
