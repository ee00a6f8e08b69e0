// Lutris' databases in a fake home; each case plants the exes they name,
// and decoys.
#include "discovery/game_folders.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "source_checks.h"
#include "support/discovery_cases.h"
#include "support/fake_home.h"
#include "support/test_database.h"

namespace velkaro {
namespace {

using testing::FakeHome;
using testing::HasPlace;
using testing::LutrisDatabaseFile;
using testing::Paths;
using testing::Searched;
using testing::SourceCase;
using testing::TestName;

#ifndef _WIN32

// Builds a table of cases and runs each through the shared ExpectExactlyThePlantedExes, everywhere
// but on Windows. A case pairs a discovery function with two lambdas: the first writes Lutris
// databases and game files into a fake home and returns the exes that must be found, the second
// checks the places and notes of the result. An exe that is planted but left out of the returned
// list is a decoy, so finding it counts against the reader.
std::vector<SourceCase> LutrisCases() {
  return {
      {"Lutris' database: a Wine game's prefix and a native game", DiscoverHomeGames,
       [](FakeHome& h) -> Paths {
         // The database row names Games/velkaro, the folder above drive_c, so that directory has
         // to be recognised as a Wine prefix before this exe can be reached.
         const auto wine = h.Exe("home/Games/velkaro/drive_c/Program Files/Velkaro/bin/Velkaro.exe");
         const auto native = h.Exe("home/Games/other/Velkaro2.exe", GameEdition::Edition2);
         // SQLite creates a missing database file but not its parent folders, so without this the
         // open below would fail.
         h.Folder("home/.local/share/lutris");
         sqlite3* db = nullptr;
         EXPECT_EQ(sqlite3_open((h.Home() / ".local/share/lutris/pga.db").c_str(), &db), SQLITE_OK);
         // Four rows: two name real folders, one has a NULL directory and one an empty one. The
         // last two must be passed over without the database being noted as malformed.
         const std::string sql =
             "CREATE TABLE games (id INTEGER PRIMARY KEY, name TEXT, directory TEXT);"
             "INSERT INTO games (name, directory) VALUES ('Velkaro', '" + (h.Home() / "Games/velkaro").string() +
             "'), ('Two', '" + (h.Home() / "Games/other").string() + "'), ('none', NULL), ('empty', '');";
         EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
         // Closed before the case returns, so that no handle of the test's own is open while
         // discovery reads the file.
         sqlite3_close(db);
         return {native, wine};
       },
       [](const FakeHome& h, const Searched& s) {
         // Both rows' folders lie in Games, and that parent is the place expected for Lutris; the
         // prefix adds its drive_c as a separate Wine place.
         EXPECT_TRUE(HasPlace(s.discovery, h.Home() / "Games", GameSource::Lutris));
         EXPECT_TRUE(HasPlace(s.discovery, h.Home() / "Games/velkaro/drive_c", GameSource::Wine));
         EXPECT_FALSE(HasNote(s.discovery, SourceKind::LutrisDatabase, SourceFault::Malformed));
       }},
      {"a Lutris database that is not one", DiscoverHomeGames,
       [](FakeHome& h) -> Paths {
         // SQLite checks the header when it first reads the file, not when it opens it, so a
         // reader built on it can get a handle for these bytes and fail only at its first
         // statement.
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
         // Five rows: three planted folders, one folder that is never made, which must give a
         // Missing note on that very path, and an empty directory, which must not make the
         // database malformed.
         LutrisDatabaseFile(h.Home() / ".var/app/net.lutris.Lutris/data/lutris/pga.db",
                            {inHome.parent_path().string(), inFlatpak.parent_path().string(),
                             both.parent_path().string(), (h.Home() / "Games/gone").string(), ""});
         // A second database repeats one folder of the first. The exe is returned once below, so
         // two records of one game must end as one find.
         LutrisDatabaseFile(h.Home() / ".local/share/lutris/pga.db", {both.parent_path().string()});
         return {both, inFlatpak, inHome};
       },
       [](const FakeHome& h, const Searched& s) {
         EXPECT_TRUE(HasPlace(s.discovery, h.Home() / "Games", GameSource::Lutris));
         EXPECT_TRUE(HasNoteOn(s.discovery, SourceKind::LutrisDatabase, SourceFault::Missing, h.Home() / "Games/gone"));
         EXPECT_FALSE(HasNote(s.discovery, SourceKind::LutrisDatabase, SourceFault::Malformed));
       }},
  };
}

class LutrisSources : public ::testing::TestWithParam<SourceCase> {};

TEST_P(LutrisSources, FindsExactlyThePlantedExes) { testing::ExpectExactlyThePlantedExes(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Home, LutrisSources, ::testing::ValuesIn(LutrisCases()), testing::CaseName);

#endif

}  // namespace
}  // namespace velkaro
