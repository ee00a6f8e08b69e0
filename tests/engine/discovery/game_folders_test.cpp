#include "discovery/game_folders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#ifdef _WIN32
#include <windows.h>

#include <cwctype>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#endif
#include <chrono>
#include <future>

#include "discovery/exe_search.h"
#include "support/binary_vdf.h"
#include "support/discovery_cases.h"
#include "support/fake_home.h"
#include "support/test_database.h"
#include "system/text.h"
#ifdef _WIN32
#include "support/registry_lock.h"
#endif

namespace velkaro {
namespace {

using testing::AmazonDatabaseFile;
using testing::FakeHome;
using testing::HasNoteAbout;
using testing::HasPlace;
using testing::ItchDatabaseFile;
using testing::LutrisDatabaseFile;
using testing::NoCheck;
using testing::Notes;
using testing::Paths;
using testing::PlantDecoys;
using testing::Quoted;
using testing::Searched;
using testing::SourceCase;
using testing::SourcesAt;
using testing::TestName;

bool HasNote(const Discovery& d, SourceKind source, SourceFault fault, int line = -1) {
  return std::any_of(d.notes.begin(), d.notes.end(), [&](const SourceNote& n) {
    return n.source == source && n.fault == fault && (line < 0 || n.line == line);
  });
}

// Whether a note of that source and fault is about `where`.
bool HasNoteOn(const Discovery& d, SourceKind source, SourceFault fault, const std::filesystem::path& where) {
  return std::any_of(d.notes.begin(), d.notes.end(), [&](const SourceNote& n) {
    return n.source == source && n.fault == fault && n.where == where;
  });
}

// A shortcuts.vdf holding one shortcut per entry, each given as its entries' bytes.
std::string ShortcutsVdf(const std::vector<std::string>& shortcuts) {
  std::string bytes = testing::VdfMap("shortcuts");
  for (std::size_t i = 0; i < shortcuts.size(); ++i) {
    bytes += testing::VdfMap(std::to_string(i)) + testing::VdfInt("appid", -1000 - static_cast<int>(i)) + shortcuts[i] +
             testing::kVdfEnd;
  }
  return bytes + testing::kVdfEnd + testing::kVdfEnd;
}

#ifndef _WIN32

std::vector<SourceCase> HomeCases() {
  return {
      {"native Steam with a second library on another drive, listed in CRLF with comments", DiscoverHomeGames,
       [](FakeHome& h) -> Paths {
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
         EXPECT_TRUE(HasPlace(s.discovery, h.Root() / "drive_d/SteamLibrary/steamapps/common", PlaceKind::SteamLibrary));
         EXPECT_FALSE(HasNote(s.discovery, SourceKind::SteamLibraries, SourceFault::Malformed));
       }},
      {"Flatpak Steam without a library list", DiscoverHomeGames,
       [](FakeHome& h) -> Paths {
         return {h.SteamGame("home/.var/app/com.valvesoftware.Steam/.local/share/Steam", "300", "Velkaro")};
       },
       [](const FakeHome&, const Searched& s) {
         EXPECT_TRUE(HasNote(s.discovery, SourceKind::SteamLibraries, SourceFault::Missing));
         EXPECT_TRUE(HasNote(s.discovery, SourceKind::SteamInstall, SourceFault::Missing));  // the others
       }},
      {"Snap Steam with a library on an SD card, listed in the older form", DiscoverHomeGames,
       [](FakeHome& h) -> Paths {
         h.ops.removableRoot = h.Root() / "run/media";
         h.Folder("home/snap/steam/common/.local/share/Steam/steamapps/common");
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
         h.File("home/.config/heroic/gog_store/installed.json",
                R"({"installed": [{"appName": "1", "install_path": )" + Quoted(gog.parent_path()) +
                    R"(}, {"appName": "2"}]})");
         h.File("home/.var/app/com.heroicgameslauncher.hgl/config/heroic/legendaryConfig/legendary/installed.json",
                R"({"Velkaro2": {"install_path": )" + Quoted(h.Home() / "Games/Heroic/Velkaro Two") +
                    R"(, "executable": "bin/Velkaro2.exe"}})");
         return {epic, gog};
       },
       [](const FakeHome& h, const Searched& s) {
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
      {"Heroic's Amazon list (native) and side-loaded games (Flatpak)", DiscoverHomeGames,
       [](FakeHome& h) -> Paths {
         const auto amazon = h.Exe("home/Games/Heroic/Velkaro/Velkaro.exe");
         h.Exe("home/Games/Heroic/Unlisted/Velkaro.exe");  // in the games' folder, but in no list
         h.File("home/.config/heroic/nile_config/nile/installed.json",
                R"([{"id": "amzn1.a", "version": "1", "path": )" + Quoted(amazon.parent_path()) +
                    R"(, "size": 1}, {"id": "amzn1.gone", "path": )" + Quoted(h.Home() / "Games/Heroic/Gone") +
                    R"(}, {"id": "amzn1.none"}, 7])");
         const auto named = h.Exe("Sideloaded/Velkaro 2/bin/V2.exe", GameEdition::Edition2);
         const auto byExe = h.Exe("Other/game/Velkaro.exe");
         const auto byExeNamed = h.Exe("Other/named/Velkaro.exe");
         h.Exe("Other/Velkaro.exe");  // beside the executable's folder: not searched
         h.File("home/.var/app/com.heroicgameslauncher.hgl/config/heroic/sideload_apps/library.json",
                R"({"games": [{"app_name": "a", "runner": "sideload", "folder_name": )" +
                    Quoted(h.Root() / "Sideloaded/Velkaro 2") + R"(, "install": {"executable": )" + Quoted(named) +
                    R"(, "platform": "windows"}}, {"app_name": "b", "install": {"executable": )" + Quoted(byExe) +
                    R"(}}, {"app_name": "c", "install": {}}, {"app_name": "d", "folder_name": 3}, {"app_name": "e", )" +
                    R"("folder_name": "named", "install": {"executable": )" + Quoted(byExeNamed) + "}}]}");
         return {amazon, named, byExe, byExeNamed};
       },
       [](const FakeHome& h, const Searched& s) {
         EXPECT_TRUE(HasPlace(s.discovery, h.Home() / "Games/Heroic", PlaceKind::HeroicGames));
         EXPECT_TRUE(
             HasNoteAbout(s.discovery, SourceKind::HeroicList, SourceFault::Missing, h.Home() / "Games/Heroic/Gone"));
         EXPECT_FALSE(HasNote(s.discovery, SourceKind::HeroicList, SourceFault::Malformed));
         EXPECT_EQ(SourcesAt(s.discovery, h.Root() / "Other/game"), std::vector{GameSource::Heroic});
       }},
      {"an Amazon list of null (no game installed), side-loaded and Amazon lists in other forms", DiscoverHomeGames,
       [](FakeHome& h) -> Paths {
         h.File("home/.config/heroic/nile_config/nile/installed.json", "null");
         h.File("home/.var/app/com.heroicgameslauncher.hgl/config/heroic/nile_config/nile/installed.json",
                R"({"path": "/"})");
         h.File("home/.config/heroic/sideload_apps/library.json", R"({"games": {"a": {}}})");
         h.File("home/.var/app/com.heroicgameslauncher.hgl/config/heroic/sideload_apps/library.json", "[");
         return {};
       },
       [](const FakeHome& h, const Searched& s) {
         EXPECT_FALSE(HasNoteAbout(s.discovery, SourceKind::HeroicList, SourceFault::Malformed,
                                   h.Home() / ".config/heroic/nile_config/nile/installed.json"));
         for (const char* list : {".var/app/com.heroicgameslauncher.hgl/config/heroic/nile_config/nile/installed.json",
                                  ".config/heroic/sideload_apps/library.json",
                                  ".var/app/com.heroicgameslauncher.hgl/config/heroic/sideload_apps/library.json"}) {
           EXPECT_TRUE(HasNoteAbout(s.discovery, SourceKind::HeroicList, SourceFault::Malformed, h.Home() / list))
               << list;
         }
       }},
      {"legendary's own list, outside Heroic", DiscoverHomeGames,
       [](FakeHome& h) -> Paths {
         const auto game = h.Exe("home/Games/legendary/Velkaro/Binaries/Velkaro.exe");
         h.Exe("home/Games/legendary/Unlisted/Velkaro.exe");
         h.File(
             "home/.config/legendary/installed.json",
             R"({"Velkaro": {"app_name": "Velkaro", "install_path": )" + Quoted(h.Home() / "Games/legendary/Velkaro") +
                 R"(, "executable": "Binaries/Velkaro.exe"}, "Broken": {"install_path": 5}, "Gone": {"install_path": )" +
                 Quoted(h.Home() / "Games/legendary/Gone") + "}}");
         return {game};
       },
       [](const FakeHome& h, const Searched& s) {
         EXPECT_EQ(SourcesAt(s.discovery, h.Home() / "Games/legendary/Velkaro"), std::vector{GameSource::Legendary});
         EXPECT_TRUE(HasNoteAbout(s.discovery, SourceKind::LegendaryList, SourceFault::Missing,
                                  h.Home() / "Games/legendary/Gone"));
         EXPECT_FALSE(HasPlace(s.discovery, h.Home() / "Games/legendary", PlaceKind::HeroicGames));
       }},
      {"PlayOnLinux's prefixes, program folders only", DiscoverHomeGames,
       [](FakeHome& h) -> Paths {
         h.Exe("home/.PlayOnLinux/wineprefix/Velkaro/drive_c/windows/Velkaro.exe");
         h.Exe("home/.PlayOnLinux/wineprefix/Velkaro/Velkaro.exe");
         h.Exe("home/.PlayOnLinux/wineprefix/NoDriveC/Program Files/Velkaro/Velkaro.exe");
         h.File("home/.PlayOnLinux/wineprefix/not-a-prefix.exe", "x");
         return {h.Exe("home/.PlayOnLinux/wineprefix/Velkaro/drive_c/Program Files/Velkaro/Velkaro.exe"),
                 h.Exe("home/.PlayOnLinux/wineprefix/Two/drive_c/GOG Games/V2/V2.exe", GameEdition::Edition2)};
       },
       [](const FakeHome& h, const Searched& s) {
         EXPECT_TRUE(HasPlace(s.discovery, h.Home() / ".PlayOnLinux/wineprefix/Two/drive_c", PlaceKind::WineDriveC));
         EXPECT_TRUE(HasNoteAbout(s.discovery, SourceKind::PlayOnLinuxFolder, SourceFault::Missing,
                                  h.Home() / ".PlayOnLinux/wineprefix/NoDriveC"));
         EXPECT_EQ(SourcesAt(s.discovery, h.Home() / ".PlayOnLinux/wineprefix/Two/drive_c/GOG Games"),
                   std::vector{GameSource::PlayOnLinux});
       }},
      {"Proton prefixes of every Steam library, program folders only", DiscoverHomeGames,
       [](FakeHome& h) -> Paths {
         const auto steam = h.Home() / ".local/share/Steam";
         h.Folder("home/.local/share/Steam/steamapps/common");
         h.Folder("drive_d/SteamLibrary/steamapps/common");
         h.File("home/.local/share/Steam/steamapps/libraryfolders.vdf",
                "\"libraryfolders\" { \"0\" { \"path\" " + Quoted(steam) + " } \"1\" { \"path\" " +
                    Quoted(h.Root() / "drive_d/SteamLibrary") + " } }");
         // A GOG installer run as a non-Steam game: its prefix is named by the shortcut's id.
         const auto gog =
             h.Exe("home/.local/share/Steam/steamapps/compatdata/3000000001/pfx/drive_c/GOG Games/Velkaro/Velkaro.exe");
         const auto other =
             h.Exe("drive_d/SteamLibrary/steamapps/compatdata/400/pfx/drive_c/Program Files (x86)/V2/V2.exe",
                   GameEdition::Edition2);
         h.Exe("drive_d/SteamLibrary/steamapps/compatdata/401/Velkaro.exe");  // no pfx yet
         h.Exe("home/.local/share/Steam/steamapps/compatdata/402/pfx/drive_c/users/steamuser/Downloads/Velkaro.exe");
         return {gog, other};
       },
       [](const FakeHome& h, const Searched& s) {
         EXPECT_TRUE(HasNoteAbout(s.discovery, SourceKind::ProtonPrefixes, SourceFault::Missing,
                                  h.Root() / "drive_d/SteamLibrary/steamapps/compatdata/401/pfx"));
         EXPECT_EQ(SourcesAt(s.discovery,
                             h.Home() / ".local/share/Steam/steamapps/compatdata/3000000001/pfx/drive_c/GOG Games"),
                   std::vector{GameSource::Proton});
         // One per Steam game: none is a store place of its own.
         EXPECT_TRUE(std::none_of(s.discovery.places.begin(), s.discovery.places.end(),
                                  [](const StorePlace& p) { return p.kind == PlaceKind::WineDriveC; }));
       }},
      {"Steam's shortcuts: quoted, unquoted, with arguments, by start folder, in a Proton prefix", DiscoverHomeGames,
       [](FakeHome& h) -> Paths {
         using testing::VdfInt;
         using testing::VdfText;
         const auto quoted = h.Exe("Games/Velkaro/Velkaro.exe");
         const auto unquoted = h.Exe("Games/Unquoted/V2.exe", GameEdition::Edition2);
         const auto byStart = h.Exe("Games/ByStart/Velkaro.exe");
         // Installed into the shortcut's own Proton prefix, and the shortcut since pointed at the game.
         const auto inPrefix =
             h.Exe("home/.local/share/Steam/steamapps/compatdata/3000000002/pfx/drive_c/GOG Games/Twice/Velkaro.exe");
         h.Exe("Games/Velkaro2.exe");  // beside a shortcut's folder
         h.File("home/.local/share/Steam/userdata/12345/config/shortcuts.vdf",
                ShortcutsVdf({
                    VdfText("AppName", "Velkaro") + VdfText("Exe", Quoted(quoted) + " -windowed") +
                        VdfText("StartDir", Quoted(quoted.parent_path())),
                    VdfText("appname", "Two") + VdfText("exe", unquoted.string()),
                    VdfInt("Exe", 1) + VdfText("StartDir", Quoted(byStart.parent_path())),
                    VdfText("Exe", Quoted(inPrefix)),
                    // A launcher started from the home: the home is no game's folder.
                    VdfText("Exe", "flatpak") + VdfText("StartDir", Quoted(h.Home())) +
                        VdfText("LaunchOptions", "run com.example.Launcher"),
                    VdfText("Exe", "\"/velkaro.exe\""),  // the root is no game's folder
                    VdfText("Exe", Quoted(h.Root() / "Gone/Velkaro.exe")),
                    VdfText("AppName", "nothing"),
                }));
         // A second user's file, cut off after its first shortcut: that one still counts.
         const auto cut = h.Exe("Games/Cut/Velkaro.exe");
         const std::string whole = ShortcutsVdf({VdfText("Exe", Quoted(cut)), VdfText("Exe", Quoted(h.Root()))});
         h.File("home/.local/share/Steam/userdata/67890/config/shortcuts.vdf",
                whole.substr(0, whole.find(testing::VdfMap("1")) + 2));
         h.Folder("home/.local/share/Steam/userdata/0/config");  // a user without shortcuts
         return {quoted, unquoted, byStart, inPrefix, cut};
       },
       [](const FakeHome& h, const Searched& s) {
         EXPECT_EQ(SourcesAt(s.discovery, h.Root() / "Games/Velkaro"), std::vector{GameSource::SteamShortcut});
         EXPECT_TRUE(SourcesAt(s.discovery, h.Home()).empty());
         EXPECT_TRUE(SourcesAt(s.discovery, "/").empty());
         EXPECT_TRUE(HasNoteAbout(s.discovery, SourceKind::SteamShortcuts, SourceFault::Missing, h.Root() / "Gone"));
         EXPECT_TRUE(HasNoteAbout(s.discovery, SourceKind::SteamShortcuts, SourceFault::Malformed,
                                  h.Home() / ".local/share/Steam/userdata/67890/config/shortcuts.vdf"));
         EXPECT_TRUE(HasNoteAbout(s.discovery, SourceKind::SteamShortcuts, SourceFault::Missing,
                                  h.Home() / ".local/share/Steam/userdata/0/config/shortcuts.vdf"));
         EXPECT_FALSE(HasNoteAbout(s.discovery, SourceKind::SteamShortcuts, SourceFault::Malformed,
                                   h.Home() / ".local/share/Steam/userdata/12345/config/shortcuts.vdf"));
       }},
      {"a shortcuts file that is text, and one without shortcuts", DiscoverHomeGames,
       [](FakeHome& h) -> Paths {
         h.File("home/.local/share/Steam/userdata/1/config/shortcuts.vdf", "\"shortcuts\" { }");
         h.File("home/.local/share/Steam/userdata/2/config/shortcuts.vdf",
                testing::VdfText("shortcuts", "none") + testing::kVdfEnd);
         return {};
       },
       [](const FakeHome& h, const Searched& s) {
         for (const char* user : {"1", "2"}) {
           EXPECT_TRUE(HasNoteAbout(s.discovery, SourceKind::SteamShortcuts, SourceFault::Malformed,
                                    h.Home() / ".local/share/Steam/userdata" / user / "config/shortcuts.vdf"))
               << user;
         }
       }},
      {"Minigalaxy's install_dir, named in its config", DiscoverHomeGames,
       [](FakeHome& h) -> Paths {
         h.File("home/.config/minigalaxy/config.json",
                R"({"lang": "en", "install_dir": )" + Quoted(h.Root() / "GOG") + R"(, "keep_installers": false})");
         h.Exe("home/GOG Games/Default/Velkaro.exe");  // the default folder, which the config overrides
         h.File("GOG/readme.exe", "x");                // a file beside the games
         return {h.Exe("GOG/Velkaro/Velkaro.exe"), h.Exe("GOG/Velkaro 2/game/V2.exe", GameEdition::Edition2)};
       },
       [](const FakeHome& h, const Searched& s) {
         EXPECT_TRUE(HasPlace(s.discovery, h.Root() / "GOG", PlaceKind::MinigalaxyGames));
         EXPECT_EQ(SourcesAt(s.discovery, h.Root() / "GOG/Velkaro"), std::vector{GameSource::Minigalaxy});
         EXPECT_TRUE(
             HasNoteAbout(s.discovery, SourceKind::MinigalaxyConfig, SourceFault::Missing,
                          h.Home() / ".var/app/io.github.sharkwouter.Minigalaxy/config/minigalaxy/config.json"));
       }},
      {"Minigalaxy's default folder (Flatpak), and a config whose install_dir is not text", DiscoverHomeGames,
       [](FakeHome& h) -> Paths {
         h.File("home/.var/app/io.github.sharkwouter.Minigalaxy/config/minigalaxy/config.json", R"({"lang": "en"})");
         h.File("home/.config/minigalaxy/config.json", R"({"install_dir": ["/games"]})");
         return {h.Exe("home/GOG Games/Velkaro/Velkaro.exe")};
       },
       [](const FakeHome& h, const Searched& s) {
         EXPECT_TRUE(HasNoteAbout(s.discovery, SourceKind::MinigalaxyConfig, SourceFault::Malformed,
                                  h.Home() / ".config/minigalaxy/config.json"));
       }},
      {"Lutris' database: a Wine game's prefix and a native game", DiscoverHomeGames,
       [](FakeHome& h) -> Paths {
         const auto wine = h.Exe("home/Games/velkaro/drive_c/Program Files/Velkaro/bin/Velkaro.exe");
         const auto native = h.Exe("home/Games/other/Velkaro2.exe", GameEdition::Edition2);
         h.Folder("home/.local/share/lutris");
         sqlite3* db = nullptr;
         EXPECT_EQ(sqlite3_open((h.Home() / ".local/share/lutris/pga.db").c_str(), &db), SQLITE_OK);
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
         EXPECT_TRUE(HasPlace(s.discovery, h.Home() / "Games/velkaro/drive_c", PlaceKind::WineDriveC));
         EXPECT_FALSE(HasNote(s.discovery, SourceKind::LutrisDatabase, SourceFault::Malformed));
       }},
      {"a Lutris database that is not one", DiscoverHomeGames,
       [](FakeHome& h) -> Paths {
         h.File("home/.local/share/lutris/pga.db", std::string(4096, 'x'));
         return {};
       },
       [](const FakeHome&, const Searched& s) {
         EXPECT_TRUE(HasNote(s.discovery, SourceKind::LutrisDatabase, SourceFault::Malformed));
       }},
      {"Lutris from Flathub: a game in the home, one in its own folder, one also in the native database",
       DiscoverHomeGames,
       [](FakeHome& h) -> Paths {
         const auto inHome = h.Exe("home/Games/velkaro/Velkaro.exe");
         const auto inFlatpak = h.Exe("home/.var/app/net.lutris.Lutris/data/games/v2/V2.exe", GameEdition::Edition2);
         const auto both = h.Exe("home/Games/both/Velkaro.exe");
         h.Exe("home/Games/unnamed/Velkaro.exe");  // in the games folder, named by no row
         LutrisDatabaseFile(h.Home() / ".var/app/net.lutris.Lutris/data/lutris/pga.db",
                            {inHome.parent_path().string(), inFlatpak.parent_path().string(),
                             both.parent_path().string(), (h.Home() / "Games/gone").string(), ""});
         LutrisDatabaseFile(h.Home() / ".local/share/lutris/pga.db", {both.parent_path().string()});
         return {both, inFlatpak, inHome};
       },
       [](const FakeHome& h, const Searched& s) {
         EXPECT_TRUE(HasPlace(s.discovery, h.Home() / "Games", PlaceKind::LutrisGames));
         EXPECT_TRUE(HasNoteOn(s.discovery, SourceKind::LutrisDatabase, SourceFault::Missing, h.Home() / "Games/gone"));
         EXPECT_FALSE(HasNote(s.discovery, SourceKind::LutrisDatabase, SourceFault::Malformed));
       }},
      {"itch's database: a cave in an install location and one in a custom folder", DiscoverHomeGames,
       [](FakeHome& h) -> Paths {
         const auto located = h.Exe("home/Games/itch/velkaro/Velkaro.exe");
         const auto custom = h.Exe("drive_d/Velkaro Two/V2.exe", GameEdition::Edition2);
         h.Exe("home/Games/itch/not-a-cave/Velkaro.exe");  // in the location, named by no cave
         h.Exe("drive_d/elsewhere/velkaro/Velkaro.exe");   // a cave's folder name, but not its location
         ItchDatabaseFile(h.Home() / ".config/itch/db/butler.db",
                          {{"home", h.Home() / "Games/itch"}, {"sd", h.Root() / "sd/itch"}},
                          {{"home", "velkaro", ""},
                           {"", "", custom.parent_path().string()},
                           {"home", "gone", ""},
                           {"no-such-location", "velkaro", ""},
                           {"home", "", ""}});
         return {custom, located};
       },
       [](const FakeHome& h, const Searched& s) {
         EXPECT_TRUE(HasPlace(s.discovery, h.Home() / "Games/itch", PlaceKind::ItchLibrary));
         EXPECT_EQ(std::count_if(s.discovery.places.begin(), s.discovery.places.end(),
                                 [](const StorePlace& p) { return p.kind == PlaceKind::ItchLibrary; }),
                   1)
             << "a location that is not there is no place";
         EXPECT_TRUE(HasNoteOn(s.discovery, SourceKind::ItchDatabase, SourceFault::Missing, h.Home() / "Games/itch/gone"));
         EXPECT_FALSE(HasNote(s.discovery, SourceKind::ItchDatabase, SourceFault::Malformed));
       }},
      {"an itch database that is not one, and one from another schema", DiscoverHomeGames,
       [](FakeHome& h) -> Paths {
         h.File("home/.config/itch/db/butler.db", std::string(4096, 'x'));
         testing::TestDatabase(h.Home() / ".var/app/net.lutris.Lutris/data/lutris/pga.db")
             .Exec("CREATE TABLE games (id INTEGER PRIMARY KEY, path TEXT);");
         return {};
       },
       [](const FakeHome& h, const Searched& s) {
         EXPECT_TRUE(HasNoteOn(s.discovery, SourceKind::ItchDatabase, SourceFault::Malformed,
                               h.Home() / ".config/itch/db/butler.db"));
         EXPECT_TRUE(HasNoteOn(s.discovery, SourceKind::LutrisDatabase, SourceFault::Malformed,
                               h.Home() / ".var/app/net.lutris.Lutris/data/lutris/pga.db"));
       }},
      {"Bottles' bottles, native and Flatpak", DiscoverHomeGames,
       [](FakeHome& h) -> Paths {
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
         h.ops.variables["WINEPREFIX"] = (h.Root() / "prefix").string();
         h.Exe("home/.wine/drive_c/windows/system32/not-a-game.exe");
         return {h.Exe("home/.wine/drive_c/GOG Games/Velkaro/Velkaro.exe"),
                 h.Exe("prefix/drive_c/Program Files/Velkaro/Velkaro.exe")};
       },
       NoCheck},
      {"a link loop and a second name for a game folder: each exe once", DiscoverHomeGames,
       [](FakeHome& h) -> Paths {
         const auto exe = h.SteamGame("home/.local/share/Steam", "100", "Velkaro");
         h.Link("home/.local/share/Steam/steamapps/common/Velkaro/loop", exe.parent_path());
         h.Link("home/.local/share/Steam/steamapps/common/Velkaro/data/up", exe.parent_path().parent_path());
         h.Link("home/.wine/drive_c/Program Files/Velkaro", exe.parent_path());
         return {exe};
       },
       NoCheck},
      {"an unreadable folder is skipped, its neighbours searched", DiscoverHomeGames,
       [](FakeHome& h) -> Paths {
         h.Exe("home/.wine/drive_c/Program Files/Locked/Velkaro.exe");
         h.ops.unreadable.insert(h.Home() / ".wine/drive_c/Program Files/Locked");
         return {h.Exe("home/.wine/drive_c/Program Files/Open/Velkaro.exe")};
       },
       [](const FakeHome& h, const Searched& s) {
         ASSERT_EQ(s.notes.size(), 1U);
         EXPECT_EQ(s.notes[0].kind, SearchNoteKind::FolderUnreadable);
         EXPECT_EQ(s.notes[0].error, ErrnoCode(EACCES));
         EXPECT_EQ(s.notes[0].path, h.Home() / ".wine/drive_c/Program Files/Locked");
       }},
      {"an empty home", DiscoverHomeGames, [](FakeHome&) -> Paths { return {}; },
       [](const FakeHome&, const Searched& s) {
         EXPECT_TRUE(s.discovery.games.empty());
         EXPECT_TRUE(HasNote(s.discovery, SourceKind::WinePrefix, SourceFault::Missing));
       }},
  };
}

#endif

const std::string kUninstall = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";

// The game folders as find prints them: the text itself, not path equality,
// which overlooks doubled and mixed separators.
std::vector<std::filesystem::path::string_type> FolderTexts(const Discovery& d) {
  std::vector<std::filesystem::path::string_type> texts;
  for (const GameFolder& game : d.games) texts.push_back(game.folder.native());
  std::sort(texts.begin(), texts.end());
  return texts;
}

// The note about `where` (a folder, or a key as regedit names it), if any.
const SourceNote* NoteAbout(const Discovery& d, const std::filesystem::path& where) {
  const auto found = std::find_if(d.notes.begin(), d.notes.end(),
                                  [&](const SourceNote& n) { return n.where.native() == where.native(); });
  return found == d.notes.end() ? nullptr : &*found;
}

// "Caf\xE9", a name that is not UTF-8, as a path made from it names it.
std::filesystem::path CafeName() {
#ifdef _WIN32
  return L"Caf\uFFFD";
#else
  return "Caf\xE9";
#endif
}

// The registry that Windows stores write, given to discovery by a fake.
std::vector<SourceCase> RegistryCases() {
  return {
      {"Steam's install from the registry, and its libraries", DiscoverWindowsGames,
       [](FakeHome& h) -> Paths {
         // Steam writes its path with forward slashes.
         h.ops.registry[{RegistryRoot::CurrentUser, "Software\\Valve\\Steam", "SteamPath"}] =
             (h.Root() / "Steam").generic_string();
         const auto a = h.SteamGame("Steam", "100", "Velkaro");
         h.File("Steam/steamapps/libraryfolders.vdf",
                "\"libraryfolders\" { \"1\" { \"path\" " + Quoted(h.Root() / "D/SteamLibrary") + " } }");
         return {a, h.SteamGame("D/SteamLibrary", "200", "Velkaro2", GameEdition::Edition2)};
       },
       [](const FakeHome& h, const Searched& s) {
         const auto texts = FolderTexts(s.discovery);
         EXPECT_NE(
             std::find(texts.begin(), texts.end(), (h.Root() / "Steam" / "steamapps" / "common" / "Velkaro").native()),
             texts.end());
       }},
      {"a SteamPath in quotes, ending in separators", DiscoverWindowsGames,
       [](FakeHome& h) -> Paths {
         h.ops.registry[{RegistryRoot::CurrentUser, "Software\\Valve\\Steam", "SteamPath"}] =
             "\"" + (h.Root() / "Steam").string() + "//\"";
         return {h.SteamGame("Steam", "100", "Velkaro")};
       },
       [](const FakeHome& h, const Searched& s) {
         EXPECT_EQ(FolderTexts(s.discovery),
                   std::vector{(h.Root() / "Steam" / "steamapps" / "common" / "Velkaro").native()});
       }},
      {"a library whose path is not UTF-8: noted, the install's own library and the next searched",
       DiscoverWindowsGames,
       [](FakeHome& h) -> Paths {
         h.ops.registry[{RegistryRoot::CurrentUser, "Software\\Valve\\Steam", "SteamPath"}] =
             (h.Root() / "Steam").generic_string();
         // A Latin-1 letter, as a list written by hand in an old editor holds it.
         h.File("Steam/steamapps/libraryfolders.vdf",
                "\"libraryfolders\" { \"1\" { \"path\" \"" + (h.Root() / "D").generic_string() +
                    "/Caf\xE9\" } \"2\" { \"path\" " + Quoted(h.Root() / "E/SteamLibrary") + " } }");
         return {h.SteamGame("Steam", "100", "Velkaro"),
                 h.SteamGame("E/SteamLibrary", "200", "Velkaro2", GameEdition::Edition2)};
       },
       [](const FakeHome& h, const Searched& s) {
         // Named as far as its text allows: U+FFFD for the letter on Windows, the byte elsewhere.
         const std::filesystem::path library = h.Root() / "D" / CafeName();
         // Compared as paths: the list's separators are '/', the test's Windows' own.
         const auto note = std::find_if(s.discovery.notes.begin(), s.discovery.notes.end(),
                                        [&](const SourceNote& n) { return n.where == library / "steamapps"; });
         ASSERT_NE(note, s.discovery.notes.end());
         EXPECT_EQ(note->source, SourceKind::SteamManifest);
         EXPECT_EQ(note->fault, SourceFault::Missing);
       }},
      {"GOG's keys, in both views", DiscoverWindowsGames,
       [](FakeHome& h) -> Paths {
         h.ops.registry[{RegistryRoot::LocalMachine64, "SOFTWARE\\WOW6432Node\\GOG.com\\Games\\1207", "path"}] =
             (h.Root() / "GOG Games/Velkaro").string();
         h.ops.registry[{RegistryRoot::LocalMachine64, "SOFTWARE\\GOG.com\\Games\\1208", "path"}] =
             (h.Root() / "GOG Games/Velkaro 2").string();
         return {h.Exe("GOG Games/Velkaro 2/V2.exe", GameEdition::Edition2), h.Exe("GOG Games/Velkaro/V.exe")};
       },
       [](const FakeHome&, const Searched& s) {
         EXPECT_TRUE(HasNote(s.discovery, SourceKind::SteamInstall, SourceFault::Missing));
       }},
      {"installers' InstallLocation under HKLM's two views and HKCU", DiscoverWindowsGames,
       [](FakeHome& h) -> Paths {
         h.ops.registry[{RegistryRoot::LocalMachine64, kUninstall + "Velkaro", "InstallLocation"}] =
             "\"" + (h.Root() / "Games/A").string() + "\"";
         h.ops.registry[{RegistryRoot::LocalMachine32, kUninstall + "Velkaro2", "InstallLocation"}] =
             (h.Root() / "Games").string() + "//B/";
         h.ops.registry[{RegistryRoot::CurrentUser, kUninstall + "{1234}", "InstallLocation"}] =
             (h.Root() / "Games/C").string();
         h.ops.registry[{RegistryRoot::CurrentUser, kUninstall + "NoLocation", "DisplayName"}] = "x";
         return {h.Exe("Games/A/a.exe"), h.Exe("Games/B/b.exe"), h.Exe("Games/C/sub/c.exe")};
       },
       [](const FakeHome& h, const Searched& s) {
         EXPECT_EQ(FolderTexts(s.discovery),
                   (std::vector{(h.Root() / "Games" / "A").native(), (h.Root() / "Games" / "B").native(),
                                (h.Root() / "Games" / "C").native()}));
       }},
      {"an InstallLocation that names the program: its folder is searched", DiscoverWindowsGames,
       [](FakeHome& h) -> Paths {
         const auto exe = h.Exe("Games/E/Velkaro.exe");
         h.ops.registry[{RegistryRoot::LocalMachine32, kUninstall + "Velkaro", "InstallLocation"}] = exe.string();
         return {exe, h.Exe("Games/E/Velkaro2.exe", GameEdition::Edition2)};
       },
       [](const FakeHome& h, const Searched& s) {
         EXPECT_EQ(FolderTexts(s.discovery), std::vector{(h.Root() / "Games" / "E").native()});
       }},
      {"install folders that are gone: each noted with the key that named it", DiscoverWindowsGames,
       [](FakeHome& h) -> Paths {
         h.ops.registry[{RegistryRoot::LocalMachine64, kUninstall + "Gone", "InstallLocation"}] =
             (h.Root() / "Games/Gone").string();
         h.ops.registry[{RegistryRoot::LocalMachine32, kUninstall + "Gone2", "InstallLocation"}] =
             (h.Root() / "Games/Gone2").string();
         return {};
       },
       [](const FakeHome& h, const Searched& s) {
         const struct {
           const char* folder;
           const char* origin;
         } expected[] = {
             {"Gone", "HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Gone"},
             {"Gone2", "HKLM\\SOFTWARE\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Gone2"},
         };
         for (const auto& e : expected) {
           const SourceNote* note = NoteAbout(s.discovery, h.Root() / "Games" / e.folder);
           ASSERT_NE(note, nullptr) << e.folder;
           EXPECT_EQ(note->source, SourceKind::RegistryFolder);
           EXPECT_EQ(note->fault, SourceFault::Missing);
           EXPECT_EQ(note->origin, e.origin);
         }
       }},
      {"keys that may not be read: noted as such, the rest searched", DiscoverWindowsGames,
       [](FakeHome& h) -> Paths {
         h.ops.registry[{RegistryRoot::CurrentUser, "Software\\Valve\\Steam", "SteamPath"}] =
             (h.Root() / "Steam").string();
         h.SteamGame("Steam", "100", "Velkaro");
         h.ops.deniedKeys.insert({RegistryRoot::CurrentUser, "Software\\Valve\\Steam"});
         h.ops.registry[{RegistryRoot::CurrentUser, kUninstall + "Locked", "InstallLocation"}] =
             (h.Root() / "Games/Locked").string();
         h.Exe("Games/Locked/Velkaro.exe");
         h.ops.deniedKeys.insert({RegistryRoot::CurrentUser, kUninstall + "Locked"});
         h.ops.deniedKeys.insert({RegistryRoot::LocalMachine32, kUninstall.substr(0, kUninstall.size() - 1)});
         h.ops.registry[{RegistryRoot::CurrentUser, kUninstall + "Open", "InstallLocation"}] =
             (h.Root() / "Games/Open").string();
         return {h.Exe("Games/Open/Velkaro.exe")};
       },
       [](const FakeHome&, const Searched& s) {
         for (const char* key :
              {"HKCU\\Software\\Valve\\Steam", "HKCU\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Locked",
               "HKLM\\SOFTWARE\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall"}) {
           const SourceNote* note = NoteAbout(s.discovery, PathFromUtf8(key));
           ASSERT_NE(note, nullptr) << key;
           EXPECT_EQ(note->source, SourceKind::Registry) << key;
           EXPECT_EQ(note->fault, SourceFault::Unreadable) << key;
           EXPECT_EQ(note->error, ErrnoCode(EACCES)) << key;
         }
         EXPECT_FALSE(HasNote(s.discovery, SourceKind::SteamInstall, SourceFault::Missing));
       }},
      {"itch's database under %APPDATA%", DiscoverWindowsGames,
       [](FakeHome& h) -> Paths {
         h.ops.variables["APPDATA"] = (h.Root() / "AppData" / "Roaming").string();
         const auto located = h.Exe("Games/itch/velkaro/Velkaro.exe");
         const auto custom = h.Exe("D/Velkaro Two/V2.exe", GameEdition::Edition2);
         h.Exe("Games/itch/not-a-cave/Velkaro.exe");
         ItchDatabaseFile(h.Root() / "AppData" / "Roaming" / "itch" / "db" / "butler.db",
                          {{"1", h.Root() / "Games" / "itch"}},
                          {{"1", "velkaro", ""}, {"", "", (h.Root() / "D" / "Velkaro Two").string()}, {"1", "gone", ""}});
         return {custom, located};
       },
       [](const FakeHome& h, const Searched& s) {
         EXPECT_TRUE(HasPlace(s.discovery, h.Root() / "Games" / "itch", PlaceKind::ItchLibrary));
         EXPECT_TRUE(HasNoteOn(s.discovery, SourceKind::ItchDatabase, SourceFault::Missing,
                               h.Root() / "Games" / "itch" / "gone"));
       }},
      {"Amazon Games' database under %LOCALAPPDATA%: installed games only", DiscoverWindowsGames,
       [](FakeHome& h) -> Paths {
         h.ops.variables["LOCALAPPDATA"] = (h.Root() / "AppData" / "Local").string();
         const auto installed = h.Exe("Amazon Games/Library/Velkaro/Velkaro.exe");
         const auto uninstalled = h.Exe("Amazon Games/Library/Velkaro 2/V2.exe", GameEdition::Edition2);
         AmazonDatabaseFile(
             h.Root() / "AppData" / "Local" / "Amazon Games" / "Data" / "Games" / "Sql" / "GameInstallInfo.sqlite",
             // As written by hand: '/' between names (on Windows too), one at the end.
             {{installed.parent_path() / "", true}, {uninstalled.parent_path(), false}, {h.Root() / "Gone", true}});
         return {installed};
       },
       [](const FakeHome& h, const Searched& s) {
         EXPECT_EQ(FolderTexts(s.discovery), std::vector{(h.Root() / "Amazon Games" / "Library" / "Velkaro").native()})
             << "in the platform's own form";
         EXPECT_TRUE(HasPlace(s.discovery, h.Root() / "Amazon Games" / "Library", PlaceKind::AmazonGames));
         EXPECT_TRUE(HasNoteOn(s.discovery, SourceKind::AmazonDatabase, SourceFault::Missing, h.Root() / "Gone"));
         EXPECT_EQ(s.discovery.games.size(), 1U);
         EXPECT_EQ(s.discovery.games.at(0).source, GameSource::Amazon);
       }},
      {"store databases that are not ones, or not of the schema read", DiscoverWindowsGames,
       [](FakeHome& h) -> Paths {
         h.ops.variables["APPDATA"] = (h.Root() / "Roaming").string();
         h.ops.variables["LOCALAPPDATA"] = (h.Root() / "Local").string();
         h.File("Roaming/itch/db/butler.db", "SQLite format 3");
         testing::TestDatabase(h.Root() / "Local/Amazon Games/Data/Games/Sql/GameInstallInfo.sqlite")
             .Exec("CREATE TABLE DbSet (Id TEXT, InstallDirectory TEXT);");
         return {};
       },
       [](const FakeHome& h, const Searched& s) {
         EXPECT_TRUE(HasNoteOn(s.discovery, SourceKind::ItchDatabase, SourceFault::Malformed,
                               h.Root() / "Roaming" / "itch" / "db" / "butler.db"));
         EXPECT_TRUE(HasNoteOn(s.discovery, SourceKind::AmazonDatabase, SourceFault::Malformed,
                               h.Root() / "Local" / "Amazon Games" / "Data" / "Games" / "Sql" /
                                   "GameInstallInfo.sqlite"));
       }},
  };
}

// Stores that Windows' discovery reads from files or keys, given by a fake registry and environment.
std::vector<SourceCase> WindowsStoreCases() {
  return {
      {"Epic's manifests", DiscoverWindowsGames,
       [](FakeHome& h) -> Paths {
         h.ops.variables["ProgramData"] = (h.Root() / "ProgramData").string();
         const std::string manifests = "ProgramData/Epic/EpicGamesLauncher/Data/Manifests/";
         h.File(manifests + "0B5BCCB6454D17D42D663B9E3C28B935.item",
                R"({"FormatVersion": 0, "LaunchExecutable": "Velkaro.exe", "InstallLocation": )" +
                    Quoted(h.Root() / "Epic Games/Velkaro") + R"(, "AppName": "Velkaro"})");
         h.File(manifests + "UPPER.ITEM", R"({"InstallLocation": )" + Quoted(h.Root() / "Epic Games/Velkaro2") + "}");
         h.File(manifests + "broken.item", R"({"InstallLocation": )");
         h.File(manifests + "nolocation.item", R"({"AppName": "x"})");
         h.File(manifests + "gone.item", R"({"InstallLocation": )" + Quoted(h.Root() / "Epic Games/Gone") + "}");
         h.File(manifests + "notes.txt", R"({"InstallLocation": )" + Quoted(h.Root() / "Epic Games/Unlisted") + "}");
         h.Exe("Epic Games/Unlisted/Velkaro.exe");
         return {h.Exe("Epic Games/Velkaro/Velkaro.exe"), h.Exe("Epic Games/Velkaro2/V2.exe", GameEdition::Edition2)};
       },
       [](const FakeHome& h, const Searched& s) {
         const auto manifests = h.Root() / "ProgramData/Epic/EpicGamesLauncher/Data/Manifests";
         EXPECT_TRUE(
             HasNoteAbout(s.discovery, SourceKind::EpicManifests, SourceFault::Malformed, manifests / "broken.item"));
         EXPECT_TRUE(HasNoteAbout(s.discovery, SourceKind::EpicManifests, SourceFault::Malformed,
                                  manifests / "nolocation.item"));
         EXPECT_TRUE(std::any_of(s.discovery.notes.begin(), s.discovery.notes.end(), [&](const SourceNote& n) {
           return n.source == SourceKind::EpicManifests && n.fault == SourceFault::Missing &&
                  std::filesystem::path(n.where).lexically_normal() ==
                      (h.Root() / "Epic Games/Gone").lexically_normal();
         }));
       }},
      {"Epic without a manifests folder", DiscoverWindowsGames,
       [](FakeHome& h) -> Paths {
         h.ops.variables["ProgramData"] = (h.Root() / "ProgramData").string();
         return {};
       },
       [](const FakeHome& h, const Searched& s) {
         EXPECT_TRUE(HasNoteAbout(s.discovery, SourceKind::EpicManifests, SourceFault::Missing,
                                  h.Root() / "ProgramData" / "Epic" / "EpicGamesLauncher" / "Data" / "Manifests"));
       }},
      {"Ubisoft Connect's installs key, in the 32-bit view", DiscoverWindowsGames,
       [](FakeHome& h) -> Paths {
         const std::string installs = "SOFTWARE\\Ubisoft\\Launcher\\Installs\\";
         // Ubisoft Connect writes forward slashes and a trailing one.
         h.ops.registry[{RegistryRoot::LocalMachine32, installs + "635", "InstallDir"}] =
             (h.Root() / "Ubisoft/games/Velkaro").generic_string() + "/";
         h.ops.registry[{RegistryRoot::LocalMachine32, installs + "636", "InstallDir"}] =
             (h.Root() / "Ubisoft/games/Gone").generic_string() + "/";
         h.ops.registry[{RegistryRoot::LocalMachine32, installs + "637", "Language"}] = "en";
         // The same key in the 64-bit view is not Ubisoft's.
         h.ops.registry[{RegistryRoot::LocalMachine64, installs + "638", "InstallDir"}] =
             (h.Root() / "Ubisoft/games/Other").generic_string();
         h.Exe("Ubisoft/games/Other/Velkaro.exe");
         return {h.Exe("Ubisoft/games/Velkaro/Velkaro.exe")};
       },
       [](const FakeHome& h, const Searched& s) {
         EXPECT_EQ(FolderTexts(s.discovery), std::vector{(h.Root() / "Ubisoft" / "games" / "Velkaro").native()});
         const SourceNote* note = NoteAbout(s.discovery, h.Root() / "Ubisoft" / "games" / "Gone");
         ASSERT_NE(note, nullptr);
         EXPECT_EQ(note->fault, SourceFault::Missing);
         EXPECT_EQ(note->origin, "HKLM\\SOFTWARE\\WOW6432Node\\Ubisoft\\Launcher\\Installs\\636");
       }},
      {"Steam's shortcuts under its install folder", DiscoverWindowsGames,
       [](FakeHome& h) -> Paths {
         h.ops.registry[{RegistryRoot::CurrentUser, "Software\\Valve\\Steam", "SteamPath"}] =
             (h.Root() / "Steam").generic_string();
         h.Folder("Steam/steamapps/common");
         const auto exe = h.Exe("Games/Velkaro/Velkaro.exe");
         h.File("Steam/userdata/12345/config/shortcuts.vdf",
                ShortcutsVdf({testing::VdfText("exe", "\"" + exe.string() + "\" -fullscreen")}));
         return {exe};
       },
       [](const FakeHome& h, const Searched& s) {
         EXPECT_EQ(FolderTexts(s.discovery), std::vector{(h.Root() / "Games" / "Velkaro").native()});
         EXPECT_EQ(SourcesAt(s.discovery, h.Root() / "Games" / "Velkaro"), std::vector{GameSource::SteamShortcut});
       }},
  };
}

class SourceTest : public ::testing::TestWithParam<SourceCase> {};

TEST_P(SourceTest, FindsExactlyThePlantedExes) { testing::ExpectExactlyThePlantedExes(GetParam()); }

std::string CaseName(const ::testing::TestParamInfo<SourceCase>& info) { return TestName(info.param.name); }

#ifndef _WIN32
INSTANTIATE_TEST_SUITE_P(Home, SourceTest, ::testing::ValuesIn(HomeCases()), CaseName);
#endif
INSTANTIATE_TEST_SUITE_P(Registry, SourceTest, ::testing::ValuesIn(RegistryCases()), CaseName);
INSTANTIATE_TEST_SUITE_P(WindowsStores, SourceTest, ::testing::ValuesIn(WindowsStoreCases()), CaseName);

#ifndef _WIN32

bool HasNoteAt(const Discovery& d, SourceKind source, SourceFault fault, const std::filesystem::path& where,
               int error = 0) {
  const std::error_code code = error == 0 ? std::error_code() : ErrnoCode(error);
  return std::any_of(d.notes.begin(), d.notes.end(), [&](const SourceNote& n) {
    return n.source == source && n.fault == fault && n.where == where && n.error == code;
  });
}

// Runs discovery on a thread of its own. Should it block in an open of a FIFO
// for longer than a generous deadline, a writer opens each FIFO once to let
// it go, and the test fails rather than hangs.
Discovery DiscoverWithin(FakeHome& home, const Paths& fifos) {
  auto running = std::async(std::launch::async, [&home] { return DiscoverHomeGames(home.ops); });
  if (running.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
    ADD_FAILURE() << "discovery blocked on a FIFO";
    while (running.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready) {
      for (const auto& fifo : fifos) {
        const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) ::close(fd);
      }
    }
  }
  return running.get();
}

// A valid Lutris database naming `folder`, at `db`.
void LutrisDatabaseNaming(const std::filesystem::path& db, const std::filesystem::path& folder) {
  std::filesystem::create_directories(db.parent_path());
  sqlite3* handle = nullptr;
  ASSERT_EQ(sqlite3_open(db.c_str(), &handle), SQLITE_OK);
  const std::string sql = "CREATE TABLE games (id INTEGER PRIMARY KEY, name TEXT, directory TEXT);"
                          "INSERT INTO games (name, directory) VALUES ('Velkaro', '" + folder.string() + "');";
  EXPECT_EQ(sqlite3_exec(handle, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(handle);
}

struct NotAFileCase {
  const char* name;
  const char* file;  // under the home
  SourceKind source;
  bool fifo;  // else a folder
};

void PrintTo(const NotAFileCase& c, std::ostream* os) { *os << c.name; }

class NotAFileTest : public ::testing::TestWithParam<NotAFileCase> {};

// Every store file discovery reads, replaced by a FIFO that has no writer or
// by a folder: never opened for reading (a blocking open of the FIFO would
// wait for good), noted as what it is, and the other sources still read.
TEST_P(NotAFileTest, IsNotedAsNotARegularFileAndNeverWaitedFor) {
  const NotAFileCase& c = GetParam();
  FakeHome home;
  const auto wineGame = home.Exe("home/.wine/drive_c/Program Files/Velkaro/Velkaro.exe");
  home.Folder("home/.local/share/Steam/steamapps/common");
  LutrisDatabaseNaming(home.Home() / ".local/share/lutris/pga.db", home.Home() / "Games/lutris-game");
  const auto file = home.Home() / c.file;
  std::filesystem::remove(file);
  std::filesystem::create_directories(file.parent_path());
  if (c.fifo) {
    ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
  } else {
    std::filesystem::create_directory(file);
  }

  const Discovery d = DiscoverWithin(home, c.fifo ? Paths{file} : Paths{});
  EXPECT_TRUE(HasNoteAt(d, c.source, SourceFault::NotAFile, file)) << Notes(d);
  EXPECT_TRUE(std::any_of(d.games.begin(), d.games.end(), [&](const GameFolder& g) {
    return g.folder == wineGame.parent_path().parent_path();
  })) << "the other sources are still read";
}

INSTANTIATE_TEST_SUITE_P(
    StoreFiles, NotAFileTest,
    ::testing::ValuesIn(std::vector<NotAFileCase>{
        {"Lutris database, FIFO", ".local/share/lutris/pga.db", SourceKind::LutrisDatabase, true},
        {"Lutris database, folder", ".local/share/lutris/pga.db", SourceKind::LutrisDatabase, false},
        {"Lutris WAL, FIFO", ".local/share/lutris/pga.db-wal", SourceKind::LutrisDatabase, true},
        {"Steam library list, FIFO", ".local/share/Steam/steamapps/libraryfolders.vdf", SourceKind::SteamLibraries,
         true},
        {"Steam library list, folder", ".local/share/Steam/steamapps/libraryfolders.vdf", SourceKind::SteamLibraries,
         false},
        {"Steam app manifest, FIFO", ".local/share/Steam/steamapps/appmanifest_100.acf", SourceKind::SteamManifest,
         true},
        {"Steam app manifest, folder", ".local/share/Steam/steamapps/appmanifest_100.acf", SourceKind::SteamManifest,
         false},
        {"Heroic GOG list, FIFO", ".config/heroic/gog_store/installed.json", SourceKind::HeroicList, true},
        {"Heroic Epic list, folder", ".config/heroic/legendaryConfig/legendary/installed.json", SourceKind::HeroicList,
         false},
        {"Heroic Amazon list, FIFO", ".config/heroic/nile_config/nile/installed.json", SourceKind::HeroicList, true},
        {"Heroic side-loaded list, folder", ".config/heroic/sideload_apps/library.json", SourceKind::HeroicList, false},
        {"legendary list, FIFO", ".config/legendary/installed.json", SourceKind::LegendaryList, true},
        {"Minigalaxy config, FIFO", ".config/minigalaxy/config.json", SourceKind::MinigalaxyConfig, true},
        {"Steam shortcuts, FIFO", ".local/share/Steam/userdata/1/config/shortcuts.vdf", SourceKind::SteamShortcuts,
         true},
        {"itch database, FIFO", ".config/itch/db/butler.db", SourceKind::ItchDatabase, true},
        {"Flatpak Lutris database, folder", ".var/app/net.lutris.Lutris/data/lutris/pga.db",
         SourceKind::LutrisDatabase, false},
    }),
    [](const auto& info) { return TestName(info.param.name); });

// The cause a note gives is the one the read met: a store file that cannot be
// read is unreadable with its error, not missing nor malformed.
TEST(StoreFileCauses, ANoteNamesTheErrorTheReadMet) {
  struct Case {
    const char* name;
    const char* file;  // under the home; fails to read with `error`
    int error;
    SourceKind source;
    SourceFault fault;
  };
  const Case cases[] = {
      {"Lutris database, no permission", ".local/share/lutris/pga.db", EACCES, SourceKind::LutrisDatabase,
       SourceFault::Unreadable},
      {"Lutris WAL, no permission", ".local/share/lutris/pga.db-wal", EACCES, SourceKind::LutrisDatabase,
       SourceFault::Unreadable},
      {"Lutris database, an I/O error", ".local/share/lutris/pga.db", EIO, SourceKind::LutrisDatabase,
       SourceFault::Unreadable},
      {"Lutris database, too large", ".local/share/lutris/pga.db", EFBIG, SourceKind::LutrisDatabase,
       SourceFault::Unreadable},
      {"Steam library list, no permission", ".local/share/Steam/steamapps/libraryfolders.vdf", EACCES,
       SourceKind::SteamLibraries, SourceFault::Unreadable},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeHome home;
    home.Folder("home/.local/share/Steam/steamapps");
    LutrisDatabaseNaming(home.Home() / ".local/share/lutris/pga.db", home.Home() / "Games/x");
    home.File("home/.local/share/Steam/steamapps/libraryfolders.vdf", "\"libraryfolders\" {}");
    const auto file = home.Home() / c.file;
    home.ops.readFailures[file] = ErrnoCode(c.error);
    const Discovery d = DiscoverHomeGames(home.ops);
    EXPECT_TRUE(HasNoteAt(d, c.source, c.fault, file, c.error)) << Notes(d);
    EXPECT_FALSE(HasNote(d, c.source, SourceFault::Malformed)) << Notes(d);
  }
}

// A real file without read permission, where permission bits apply.
TEST(StoreFileCauses, ALutrisDatabaseWithoutReadPermissionIsUnreadable) {
  if (::geteuid() == 0) GTEST_SKIP() << "running as root, which permission bits do not stop from reading";
  FakeHome home;
  const auto db = home.Home() / ".local/share/lutris/pga.db";
  LutrisDatabaseNaming(db, home.Home() / "Games/x");
  std::filesystem::permissions(db, std::filesystem::perms::none);
  const Discovery d = DiscoverHomeGames(home.ops);
  EXPECT_TRUE(HasNoteAt(d, SourceKind::LutrisDatabase, SourceFault::Unreadable, db, EACCES)) << Notes(d);
}

// A folder's entries with their sizes and times, to see that nothing changed.
std::map<std::string, std::pair<std::uintmax_t, std::filesystem::file_time_type>> Listing(
    const std::filesystem::path& folder) {
  std::map<std::string, std::pair<std::uintmax_t, std::filesystem::file_time_type>> entries;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    entries[entry.path().filename().string()] = {entry.file_size(), entry.last_write_time()};
  }
  return entries;
}

// A connection as Lutris holds one: WAL mode, no checkpoints of its own.
class Writer {
 public:
  explicit Writer(const std::filesystem::path& db) : db_(db) {
    Exec("PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0;"
         "CREATE TABLE games (id INTEGER PRIMARY KEY, name TEXT, directory TEXT);");
  }

  void Exec(const std::string& sql) { db_.Exec(sql); }
  void Add(const std::filesystem::path& folder) {
    Exec("INSERT INTO games (name, directory) VALUES ('game', '" + folder.string() + "');");
  }

 private:
  testing::TestDatabase db_;
};

// Lutris' database in WAL mode as Lutris leaves it: a game in the database
// file, one committed to the WAL only, and one in a transaction still open.
// Discovery sees the committed two, and leaves the folder as it was.
TEST(LutrisWal, CommittedRowsInTheWalAreReadAndNothingIsLeftBeside) {
  enum class State {
    WriterOpen,      // Lutris is running and holds a transaction open
    WalWithoutShm,   // Lutris ended without its index (a crash): the WAL is left
    ClosedCleanly,   // Lutris closed the database: no -wal, no -shm
  };
  struct Case {
    const char* name;
    State state;
  };
  const Case cases[] = {
      {"a writer holds the database open", State::WriterOpen},
      {"a WAL left without its index", State::WalWithoutShm},
      {"closed cleanly", State::ClosedCleanly},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeHome home;
    const auto inFile = home.Folder("home/Games/checkpointed");
    const auto inWal = home.Folder("home/Games/in-wal");
    const auto uncommitted = home.Folder("home/Games/uncommitted");
    const auto lutris = home.Folder("home/.local/share/lutris");
    const auto elsewhere = home.Folder("writer");
    const bool inPlace = c.state != State::WalWithoutShm;
    auto writer = std::make_unique<Writer>((inPlace ? lutris : elsewhere) / "pga.db");
    writer->Add(inFile);
    writer->Exec("PRAGMA wal_checkpoint(TRUNCATE);");
    writer->Add(inWal);
    writer->Exec("BEGIN IMMEDIATE;");
    writer->Add(uncommitted);
    if (c.state == State::WalWithoutShm) {
      for (const char* name : {"pga.db", "pga.db-wal"}) {
        std::filesystem::copy_file(elsewhere / name, lutris / name);
      }
      ASSERT_GT(std::filesystem::file_size(lutris / "pga.db-wal"), 0U);
    }
    if (c.state == State::ClosedCleanly) {
      writer->Exec("ROLLBACK;");
      writer.reset();
    }
    const auto before = Listing(lutris);

    const Discovery d = DiscoverHomeGames(home.ops);
    Paths games;
    for (const GameFolder& g : d.games) {
      if (g.source == GameSource::Lutris) games.push_back(g.folder);
    }
    std::sort(games.begin(), games.end());
    EXPECT_EQ(games, (Paths{inFile, inWal})) << Notes(d);
    EXPECT_FALSE(HasNote(d, SourceKind::LutrisDatabase, SourceFault::Malformed)) << Notes(d);
    EXPECT_EQ(Listing(lutris), before) << "nothing created, changed or removed beside the database";
    EXPECT_TRUE(std::filesystem::is_empty(home.ops.scratch)) << "the private copy is removed";
    if (writer) writer->Exec("COMMIT;");  // Lutris' transaction was never in the way
  }
}

#endif

// A store's database while its client holds a write transaction open on it,
// the file locked as SQLite locks it: discovery neither waits for the lock
// nor takes the uncommitted row, and reads the committed one.
TEST(LockedDatabases, AreReadAsCommittedWithoutWaiting) {
  struct Case {
    const char* name;
    Discovery (*discover)(PlaceOps&);
    // Sets the home's variables and gives the database's file.
    std::filesystem::path (*place)(FakeHome&);
    // Writes the database naming `folder`.
    void (*write)(const std::filesystem::path& db, const std::filesystem::path& folder);
    // SQL that names `folder` as a game too.
    std::string (*add)(const std::filesystem::path& folder);
  };
  const Case cases[] = {
#ifndef _WIN32
      {"Flatpak Lutris", DiscoverHomeGames,
       [](FakeHome& h) { return h.Home() / ".var/app/net.lutris.Lutris/data/lutris/pga.db"; },
       [](const std::filesystem::path& db, const std::filesystem::path& folder) {
         LutrisDatabaseFile(db, {folder.string()});
       },
       [](const std::filesystem::path& folder) {
         return "INSERT INTO games (name, directory) VALUES ('new', " + testing::SqlText(folder) + ");";
       }},
      {"itch", DiscoverHomeGames, [](FakeHome& h) { return h.Home() / ".config/itch/db/butler.db"; },
       [](const std::filesystem::path& db, const std::filesystem::path& folder) {
         ItchDatabaseFile(db, {}, {{"", "", folder.string()}});
       },
       [](const std::filesystem::path& folder) {
         return "INSERT INTO caves (id, custom_install_folder) VALUES ('new', " + testing::SqlText(folder) + ");";
       }},
#endif
      {"itch on Windows", DiscoverWindowsGames,
       [](FakeHome& h) {
         h.ops.variables["APPDATA"] = (h.Root() / "Roaming").string();
         return h.Root() / "Roaming" / "itch" / "db" / "butler.db";
       },
       [](const std::filesystem::path& db, const std::filesystem::path& folder) {
         ItchDatabaseFile(db, {}, {{"", "", folder.string()}});
       },
       [](const std::filesystem::path& folder) {
         return "INSERT INTO caves (id, custom_install_folder) VALUES ('new', " + testing::SqlText(folder) + ");";
       }},
      {"Amazon Games", DiscoverWindowsGames,
       [](FakeHome& h) {
         h.ops.variables["LOCALAPPDATA"] = (h.Root() / "Local").string();
         return h.Root() / "Local" / "Amazon Games" / "Data" / "Games" / "Sql" / "GameInstallInfo.sqlite";
       },
       [](const std::filesystem::path& db, const std::filesystem::path& folder) {
         AmazonDatabaseFile(db, {{folder, true}});
       },
       [](const std::filesystem::path& folder) {
         return "INSERT INTO DbSet VALUES ('new', " + testing::SqlText(folder) + ", 1, 'new');";
       }},
  };
  for (const Case& c : cases) {
    for (const char* lock : {"BEGIN IMMEDIATE;", "BEGIN EXCLUSIVE;"}) {
      SCOPED_TRACE(std::string(c.name) + ", " + lock);
      FakeHome home;
      const auto committed = home.Folder("Games/committed");
      const auto uncommitted = home.Folder("Games/uncommitted");
      const auto db = c.place(home);
      c.write(db, committed);
      testing::TestDatabase writer(db);
      writer.Exec("PRAGMA cache_spill=OFF;");  // the uncommitted row stays in the writer's memory
      writer.Exec(lock);
      writer.Exec(c.add(uncommitted));

      auto running = std::async(std::launch::async, [&] { return c.discover(home.ops); });
      if (running.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
        ADD_FAILURE() << "discovery waited for the writer's lock";
      }
      writer.Exec("COMMIT;");
      const Discovery d = running.get();
      Paths games;
      for (const GameFolder& g : d.games) games.push_back(g.folder);
      EXPECT_EQ(games, Paths{committed});
      EXPECT_TRUE(std::none_of(d.notes.begin(), d.notes.end(), [&](const SourceNote& n) { return n.where == db; }))
          << "a locked database is read, not skipped";
    }
  }
}

#ifdef _WIN32
using testing::RegistryLock;

std::wstring Wide(const std::filesystem::path& p) { return p.wstring(); }

// Registry keys written for one test and deleted afterwards, with what was
// there before left alone; and environment variables set for it.
class RegistryKeys {
 public:
  ~RegistryKeys() {
    for (const auto& [root, key] : written_) {
      Restrict(root, key, false);
      ::RegDeleteTreeW(root, key.c_str());
    }
    for (const std::wstring& name : variables_) ::SetEnvironmentVariableW(name.c_str(), nullptr);
  }
  // Creates `key` (a new leaf) under `root` with a string value; false if it cannot.
  bool Write(HKEY root, const std::wstring& key, const std::wstring& name, const std::wstring& text,
             DWORD type = REG_SZ) {
    HKEY handle = nullptr;
    if (::RegCreateKeyExW(root, key.c_str(), 0, nullptr, 0, KEY_WRITE | KEY_WOW64_64KEY, nullptr, &handle, nullptr) !=
        ERROR_SUCCESS) {
      return false;
    }
    const auto bytes = static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t));
    const bool ok = ::RegSetValueExW(handle, name.c_str(), 0, type, reinterpret_cast<const BYTE*>(text.c_str()),
                                     bytes) == ERROR_SUCCESS;
    ::RegCloseKey(handle);
    written_.emplace_back(root, key);
    return ok;
  }
  // Denies everyone reading `key` (written before), as an administrator's
  // lock-down does; whether the system then refuses to open it for reading.
  bool Deny(HKEY root, const std::wstring& key) {
    if (!Restrict(root, key, true)) return false;
    HKEY handle = nullptr;
    const LONG rc = ::RegOpenKeyExW(root, key.c_str(), 0, KEY_READ | KEY_WOW64_64KEY, &handle);
    if (rc == ERROR_SUCCESS) ::RegCloseKey(handle);
    return rc == ERROR_ACCESS_DENIED;
  }
  void Variable(const std::wstring& name, const std::wstring& value) {
    ::SetEnvironmentVariableW(name.c_str(), value.c_str());
    variables_.push_back(name);
  }

 private:
  // Sets the key's access list: reading denied to everyone, or everything allowed.
  static bool Restrict(HKEY root, const std::wstring& key, bool deny) {
    HKEY handle = nullptr;
    if (::RegOpenKeyExW(root, key.c_str(), 0, WRITE_DAC | KEY_WOW64_64KEY, &handle) != ERROR_SUCCESS) return false;
    SID_IDENTIFIER_AUTHORITY world = SECURITY_WORLD_SID_AUTHORITY;
    PSID everyone = nullptr;
    alignas(ACL) BYTE aclBytes[256];
    auto* acl = reinterpret_cast<ACL*>(aclBytes);
    SECURITY_DESCRIPTOR sd;
    bool ok =
        ::AllocateAndInitializeSid(&world, 1, SECURITY_WORLD_RID, 0, 0, 0, 0, 0, 0, 0, &everyone) != 0 &&
        ::InitializeAcl(acl, sizeof aclBytes, ACL_REVISION) != 0 &&
        (!deny || ::AddAccessDeniedAce(acl, ACL_REVISION, KEY_QUERY_VALUE | KEY_ENUMERATE_SUB_KEYS, everyone) != 0) &&
        ::AddAccessAllowedAce(acl, ACL_REVISION, KEY_ALL_ACCESS, everyone) != 0 &&
        ::InitializeSecurityDescriptor(&sd, SECURITY_DESCRIPTOR_REVISION) != 0 &&
        ::SetSecurityDescriptorDacl(&sd, TRUE, acl, FALSE) != 0 &&
        ::RegSetKeySecurity(handle, DACL_SECURITY_INFORMATION, &sd) == ERROR_SUCCESS;
    if (everyone != nullptr) ::FreeSid(everyone);
    ::RegCloseKey(handle);
    return ok;
  }

  std::vector<std::pair<HKEY, std::wstring>> written_;
  std::vector<std::wstring> variables_;
};

const std::wstring kTestUninstall = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\VelkaroTestGame";
const std::wstring kSteamKey = L"Software\\Valve\\Steam";

// Keys as Windows, its stores and installers write them, in the system's
// registry (the test prefix's under Wine).
struct WrittenCase {
  const char* name;
  // Writes the keys and plants the games; returns the exes find must report.
  Paths (*plant)(FakeHome&, RegistryKeys&);
  // Further checks of what discovery says.
  void (*check)(const FakeHome&, const Discovery&);
};

void PrintTo(const WrittenCase& c, std::ostream* os) { *os << c.name; }

void NoNoteCheck(const FakeHome&, const Discovery&) {}

// How discovery names the game folder that is `folder`; empty when it finds none there.
std::wstring FolderAt(const Discovery& d, const std::filesystem::path& folder) {
  for (const GameFolder& game : d.games) {
    std::error_code error;
    if (std::filesystem::equivalent(game.folder, folder, error)) return game.folder.native();
  }
  return {};
}

// `text` with its drive letter in lower case, as Steam writes it.
std::wstring LowerDrive(std::wstring text) {
  if (text.size() > 1 && text[1] == L':') text[0] = static_cast<wchar_t>(std::towlower(text[0]));
  return text;
}

std::vector<WrittenCase> WrittenCases() {
  return {
      {"Steam's own form: a lower-case drive and forward slashes",
       [](FakeHome& h, RegistryKeys& keys) -> Paths {
         std::wstring steam = LowerDrive(Wide(h.Root() / "Steam"));
         std::replace(steam.begin(), steam.end(), L'\\', L'/');
         EXPECT_TRUE(keys.Write(HKEY_CURRENT_USER, kSteamKey, L"SteamPath", steam));
         return {h.SteamGame("Steam", "100", "Velkaro")};
       },
       [](const FakeHome& h, const Discovery& d) {
         // Listed as the file system names it, not as Steam wrote it.
         EXPECT_EQ(FolderAt(d, h.Root() / "Steam\\steamapps\\common\\Velkaro"),
                   Wide(h.Root() / "Steam\\steamapps\\common\\Velkaro"));
       }},
      {"a SteamPath in quotes",
       [](FakeHome& h, RegistryKeys& keys) -> Paths {
         EXPECT_TRUE(keys.Write(HKEY_CURRENT_USER, kSteamKey, L"SteamPath", L"\"" + Wide(h.Root() / "Steam") + L"\""));
         return {h.SteamGame("Steam", "100", "Velkaro")};
       },
       NoNoteCheck},
      {"an InstallLocation with doubled, mixed and trailing separators",
       [](FakeHome& h, RegistryKeys& keys) -> Paths {
         EXPECT_TRUE(
             keys.Write(HKEY_CURRENT_USER, kTestUninstall, L"InstallLocation", Wide(h.Root()) + L"\\\\Installed/\\"));
         return {h.Exe("Installed/Velkaro2.exe", GameEdition::Edition2)};
       },
       [](const FakeHome& h, const Discovery& d) {
         EXPECT_EQ(FolderAt(d, h.Root() / "Installed"), Wide(h.Root() / "Installed"));
       }},
      {"an InstallLocation of type REG_EXPAND_SZ",
       [](FakeHome& h, RegistryKeys& keys) -> Paths {
         // A variable of the test's own, in the place of %ProgramFiles%.
         keys.Variable(L"VELKARO_TEST_PROGRAMS", Wide(h.Root() / "Programs"));
         EXPECT_TRUE(keys.Write(HKEY_CURRENT_USER, kTestUninstall, L"InstallLocation",
                                L"%VELKARO_TEST_PROGRAMS%\\Velkaro", REG_EXPAND_SZ));
         return {h.Exe("Programs/Velkaro/Velkaro.exe")};
       },
       NoNoteCheck},
      {"an InstallLocation that names the program",
       [](FakeHome& h, RegistryKeys& keys) -> Paths {
         const auto exe = h.Exe("Installed/Velkaro.exe");
         EXPECT_TRUE(keys.Write(HKEY_CURRENT_USER, kTestUninstall, L"InstallLocation", Wide(exe)));
         return {exe};
       },
       NoNoteCheck},
      {"an install folder that is gone",
       [](FakeHome& h, RegistryKeys& keys) -> Paths {
         EXPECT_TRUE(keys.Write(HKEY_CURRENT_USER, kTestUninstall, L"InstallLocation", Wide(h.Root() / "Gone")));
         return {};
       },
       [](const FakeHome& h, const Discovery& d) {
         const SourceNote* note = NoteAbout(d, h.Root() / "Gone");
         ASSERT_NE(note, nullptr);
         EXPECT_EQ(note->source, SourceKind::RegistryFolder);
         EXPECT_EQ(note->fault, SourceFault::Missing);
         EXPECT_EQ(note->origin, "HKCU\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\VelkaroTestGame");
       }},
      {"an installer's key that may not be read",
       [](FakeHome& h, RegistryKeys& keys) -> Paths {
         EXPECT_TRUE(keys.Write(HKEY_CURRENT_USER, kTestUninstall, L"InstallLocation", Wide(h.Root() / "Locked")));
         h.Exe("Locked/Velkaro.exe");
         EXPECT_TRUE(keys.Deny(HKEY_CURRENT_USER, kTestUninstall)) << "the system let a denied key be read";
         return {};
       },
       [](const FakeHome&, const Discovery& d) {
         const SourceNote* note = NoteAbout(
             d, PathFromUtf8("HKCU\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\VelkaroTestGame"));
         ASSERT_NE(note, nullptr);
         EXPECT_EQ(note->source, SourceKind::Registry);
         EXPECT_EQ(note->fault, SourceFault::Unreadable);
         EXPECT_EQ(note->error, Win32Error(ERROR_ACCESS_DENIED));
       }},
      {"GOG's key in HKLM, where the prefix lets a test write there",
       [](FakeHome& h, RegistryKeys& keys) -> Paths {
         const std::wstring gog = L"SOFTWARE\\WOW6432Node\\GOG.com\\Games\\1999999999";
         if (!keys.Write(HKEY_LOCAL_MACHINE, gog, L"path", Wide(h.Root() / "GOG Games" / "Velkaro"))) return {};
         return {h.Exe("GOG Games/Velkaro/Velkaro.exe")};
       },
       NoNoteCheck},
      {"Ubisoft Connect's key in HKLM's 32-bit view, in its own form",
       [](FakeHome& h, RegistryKeys& keys) -> Paths {
         // Forward slashes and a trailing one, as Ubisoft Connect writes them.
         std::wstring dir = Wide(h.Root() / "Ubisoft" / "games" / "Velkaro") + L"/";
         std::replace(dir.begin(), dir.end(), L'\\', L'/');
         const std::wstring key = L"SOFTWARE\\WOW6432Node\\Ubisoft\\Launcher\\Installs\\1999999999";
         if (!keys.Write(HKEY_LOCAL_MACHINE, key, L"InstallDir", dir)) return {};
         return {h.Exe("Ubisoft/games/Velkaro/Velkaro.exe")};
       },
       [](const FakeHome& h, const Discovery& d) {
         const std::wstring folder = FolderAt(d, h.Root() / "Ubisoft" / "games" / "Velkaro");
         if (folder.empty()) return;  // the prefix did not let the test write HKLM
         EXPECT_EQ(folder, Wide(h.Root() / "Ubisoft" / "games" / "Velkaro"));
       }},
  };
}

class WrittenRegistry : public ::testing::TestWithParam<WrittenCase> {};

TEST_P(WrittenRegistry, FindsExactlyThePlantedExes) {
  const WrittenCase& c = GetParam();
  const RegistryLock lock;  // released after the keys are deleted
  FakeHome h;
  RegistryKeys keys;
  const Paths expected = c.plant(h, keys);
  PlantDecoys(h);

  const Discovery d = DiscoverGames(SystemPlaceOps());
  ExeSearch search;
  Paths found;
  SearchSink sink;
  sink.found = [&](const Recognition& seen) { found.push_back(seen.file); };
  sink.note = [](const SearchNote&) {};
  for (const GameFolder& game : d.games) search.Search(game.folder, sink);
  EXPECT_EQ(found.size(), expected.size());
  for (const auto& file : expected) {
    EXPECT_EQ(std::count_if(found.begin(), found.end(),
                            [&](const std::filesystem::path& f) { return std::filesystem::equivalent(f, file); }),
              1)
        << file;
  }
  c.check(h, d);
}

std::string WrittenName(const ::testing::TestParamInfo<WrittenCase>& info) { return TestName(info.param.name); }

INSTANTIATE_TEST_SUITE_P(WindowsRegistry, WrittenRegistry, ::testing::ValuesIn(WrittenCases()), WrittenName);
#endif

}  // namespace
}  // namespace velkaro
