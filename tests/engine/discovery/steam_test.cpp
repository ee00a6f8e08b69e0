// Steam's records in a fake home: installs, library lists, app manifests and
// Proton prefixes; each case plants the exes they name, and decoys.
#include "discovery/game_folders.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "source_checks.h"
#include "support/discovery_cases.h"
#include "support/fake_home.h"

namespace velkaro {
namespace {

using testing::FakeHome;
using testing::HasNoteAbout;
using testing::HasPlace;
using testing::Paths;
using testing::Quoted;
using testing::Searched;
using testing::SourceCase;
using testing::SourcesAt;
using testing::TestName;

#ifndef _WIN32

// Lays out Steam installs, library lists, app manifests and Proton prefixes in a fake home and
// checks what discovery makes of them. Control runs from an install to its library list, from
// there to each library's manifests and prefixes, and at last to the exes. Each case's first
// lambda builds such a tree and returns the exes to be found; its second checks places, sources
// and notes, including the line a parse fault is reported on. The cases are left out on Windows.
std::vector<SourceCase> SteamCases() {
  return {
      {"native Steam with a second library on another drive, listed in CRLF with comments", DiscoverHomeGames,
       [](FakeHome& h) -> Paths {
         const auto root = h.Home() / ".local/share/Steam";
         // This install is reached both directly and as library "0" of its own list, yet its game
         // stands once in the returned list.
         const auto a = h.SteamGame("home/.local/share/Steam", "100", "Velkaro");
         const auto b = h.SteamGame("drive_d/SteamLibrary", "200", "Velkaro 2");
         // One comment has a line to itself and the other stands between a key and its opening
         // brace. Both end in CRLF, so the parser must stop a comment at the line's end and still
         // pair "1" with the block below it.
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
         EXPECT_TRUE(HasPlace(s.discovery, h.Root() / "drive_d/SteamLibrary/steamapps/common", GameSource::Steam));
         EXPECT_FALSE(HasNote(s.discovery, SourceKind::SteamLibraries, SourceFault::Malformed));
       }},
      {"Flatpak Steam without a library list", DiscoverHomeGames,
       [](FakeHome& h) -> Paths {
         // No list is written for this install, so its own library must be searched without being
         // listed; the absent list is still noted as Missing.
         return {h.SteamGame("home/.var/app/com.valvesoftware.Steam/.local/share/Steam", "300", "Velkaro")};
       },
       [](const FakeHome&, const Searched& s) {
         EXPECT_TRUE(HasNote(s.discovery, SourceKind::SteamLibraries, SourceFault::Missing));
         EXPECT_TRUE(HasNote(s.discovery, SourceKind::SteamInstall, SourceFault::Missing));  // the others
       }},
      {"Snap Steam with a library on an SD card, listed in the older form", DiscoverHomeGames,
       [](FakeHome& h) -> Paths {
         // Points the removable root into the fake tree before discovery runs, so that the library
         // below it is expected to be marked removable.
         h.ops.removableRoot = h.Root() / "run/media";
         // The install itself holds no game, but its common folder is expected among the places,
         // so the folder has to exist.
         h.Folder("home/snap/steam/common/.local/share/Steam/steamapps/common");
         // Here a number maps straight to a path instead of to a block with a "path" key.
         // TimeNextStatsReport sits among the numbers with a plain value too, and must not be read
         // as a library.
         h.File("home/snap/steam/common/.local/share/Steam/steamapps/libraryfolders.vdf",
                "\"LibraryFolders\"\n{\n\t\"TimeNextStatsReport\"\t\"1700000000\"\n\t\"1\"\t" +
                    Quoted(h.Root() / "run/media/deck/SteamLibrary") + "\n}\n");
         return {h.SteamGame("run/media/deck/SteamLibrary", "400", "Velkaro", GameEdition::Edition2)};
       },
       [](const FakeHome& h, const Searched& s) {
         EXPECT_TRUE(HasPlace(s.discovery, h.Root() / "run/media/deck/SteamLibrary/steamapps/common",
                              GameSource::Steam, /*removable=*/true));
         // The list names just the SD card, so the install's own library has to be added whether
         // or not it is listed.
         EXPECT_TRUE(HasPlace(s.discovery, h.Home() / "snap/steam/common/.local/share/Steam/steamapps/common",
                              GameSource::Steam));
       }},
      {"malformed library list and manifest: noted, the install's own library still searched", DiscoverHomeGames,
       [](FakeHome& h) -> Paths {
         const auto a = h.SteamGame("home/.local/share/Steam", "100", "Velkaro");
         h.File("home/.local/share/Steam/steamapps/libraryfolders.vdf",
                "\"libraryfolders\"\n{\n\t\"1\" { \"path\" \"/nowhere\n");
         // The key installdir meets the closing brace instead of a value. It lies beside the good
         // manifest of app 100, whose game must still be found.
         h.File("home/.local/share/Steam/steamapps/appmanifest_7.acf", "\"AppState\" { \"installdir\" }");
         return {a};
       },
       [](const FakeHome&, const Searched& s) {
         EXPECT_TRUE(HasNote(s.discovery, SourceKind::SteamLibraries, SourceFault::Malformed, 3));
         EXPECT_TRUE(HasNote(s.discovery, SourceKind::SteamManifest, SourceFault::Malformed, 1));
       }},
      {"Proton prefixes of every Steam library, program folders only", DiscoverHomeGames,
       [](FakeHome& h) -> Paths {
         const auto steam = h.Home() / ".local/share/Steam";
         h.Folder("home/.local/share/Steam/steamapps/common");
         h.Folder("drive_d/SteamLibrary/steamapps/common");
         // The whole list is on one line this time, so nothing in its parsing may depend on line
         // breaks.
         h.File("home/.local/share/Steam/steamapps/libraryfolders.vdf",
                "\"libraryfolders\" { \"0\" { \"path\" " + Quoted(steam) + " } \"1\" { \"path\" " +
                    Quoted(h.Root() / "drive_d/SteamLibrary") + " } }");
         // A GOG installer run as a non-Steam game: its prefix is named by the shortcut's id.
         const auto gog =
             h.Exe("home/.local/share/Steam/steamapps/compatdata/3000000001/pfx/drive_c/GOG Games/Velkaro/Velkaro.exe");
         // This prefix is in the second library and the one above in the install, so compatdata
         // has to be searched in both. The two also use different program folders, GOG Games and
         // Program Files (x86).
         const auto other =
             h.Exe("drive_d/SteamLibrary/steamapps/compatdata/400/pfx/drive_c/Program Files (x86)/V2/V2.exe",
                   GameEdition::Edition2);
         // A decoy directly in the app's folder: without pfx there is no prefix to search, and the
         // absent pfx is what the note names.
         h.Exe("drive_d/SteamLibrary/steamapps/compatdata/401/Velkaro.exe");  // no pfx yet
         // A decoy in a complete prefix: Downloads is no program folder, so a search of all of
         // drive_c would wrongly turn it up.
         h.Exe("home/.local/share/Steam/steamapps/compatdata/402/pfx/drive_c/users/steamuser/Downloads/Velkaro.exe");
         return {gog, other};
       },
       [](const FakeHome& h, const Searched& s) {
         EXPECT_TRUE(HasNoteAbout(s.discovery, SourceKind::ProtonPrefixes, SourceFault::Missing,
                                  h.Root() / "drive_d/SteamLibrary/steamapps/compatdata/401/pfx"));
         // Proton must be the sole source here; a prefix reached through Steam is not counted as a
         // Wine one as well.
         EXPECT_EQ(SourcesAt(s.discovery,
                             h.Home() / ".local/share/Steam/steamapps/compatdata/3000000001/pfx/drive_c/GOG Games"),
                   std::vector{GameSource::Proton});
         // One per Steam game: none is a store place of its own.
         EXPECT_TRUE(std::none_of(s.discovery.places.begin(), s.discovery.places.end(),
                                  [](const StorePlace& p) { return p.store == GameSource::Wine; }));
       }},
  };
}

class SteamSources : public ::testing::TestWithParam<SourceCase> {};

TEST_P(SteamSources, FindsExactlyThePlantedExes) { testing::ExpectExactlyThePlantedExes(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Home, SteamSources, ::testing::ValuesIn(SteamCases()), testing::CaseName);

#endif

}  // namespace
}  // namespace velkaro
