// itch's databases in a fake home; each case plants the exes they name, and
// decoys.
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
using testing::ItchDatabaseFile;
using testing::Paths;
using testing::Searched;
using testing::SourceCase;
using testing::TestName;

#ifndef _WIN32

// Builds the cases for launchers that keep their games in a database. As in the Heroic table, the
// first lambda plants files and returns the executables that must be found, and the second checks
// notes and places.
std::vector<SourceCase> ItchCases() {
  return {
      {"itch's database: a cave in an install location and one in a custom folder", DiscoverHomeGames,
       [](FakeHome& h) -> Paths {
         const auto located = h.Exe("home/Games/itch/velkaro/Velkaro.exe");
         const auto custom = h.Exe("drive_d/Velkaro Two/V2.exe", GameEdition::Edition2);
         h.Exe("home/Games/itch/not-a-cave/Velkaro.exe");  // in the location, named by no cave
         h.Exe("drive_d/elsewhere/velkaro/Velkaro.exe");   // a cave's folder name, but not its location
         // The first list maps location ids to folders, the second holds the caves. Id home with
         // folder velkaro resolves to Games/itch/velkaro, while the second cave carries its whole
         // folder path itself. The cave gone resolves to a folder that is not there, and
         // no-such-location matches no id, so the decoy in drive_d/elsewhere must stay unfound.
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
         EXPECT_TRUE(HasPlace(s.discovery, h.Home() / "Games/itch", GameSource::Itch));
         // With the check above, this leaves Games/itch as the only itch place: sd/itch was never
         // created, and the custom folder's parent must not count either.
         EXPECT_EQ(std::count_if(s.discovery.places.begin(), s.discovery.places.end(),
                                 [](const StorePlace& p) { return p.store == GameSource::Itch; }),
                   1)
             << "a location that is not there is no place";
         EXPECT_TRUE(HasNoteOn(s.discovery, SourceKind::ItchDatabase, SourceFault::Missing, h.Home() / "Games/itch/gone"));
         // A cave with an unknown location is skipped without faulting the database.
         EXPECT_FALSE(HasNote(s.discovery, SourceKind::ItchDatabase, SourceFault::Malformed));
       }},
      {"an itch database that is not one, and one from another schema", DiscoverHomeGames,
       [](FakeHome& h) -> Paths {
         // A block of plain letters has no SQLite header, so it cannot be read as a database.
         h.File("home/.config/itch/db/butler.db", std::string(4096, 'x'));
         // This one is Lutris's, not itch's. It is a real database with a games table, so the
         // trouble lies in its columns and not in opening the file.
         testing::TestDatabase(h.Home() / ".var/app/net.lutris.Lutris/data/lutris/pga.db")
             .Exec("CREATE TABLE games (id INTEGER PRIMARY KEY, path TEXT);");
         return {};
       },
       [](const FakeHome& h, const Searched& s) {
         // Each note is tied to its own file and kind, so one bad database cannot stand in for the
         // other.
         EXPECT_TRUE(HasNoteOn(s.discovery, SourceKind::ItchDatabase, SourceFault::Malformed,
                               h.Home() / ".config/itch/db/butler.db"));
         EXPECT_TRUE(HasNoteOn(s.discovery, SourceKind::LutrisDatabase, SourceFault::Malformed,
                               h.Home() / ".var/app/net.lutris.Lutris/data/lutris/pga.db"));
       }},
  };
}

class ItchSources : public ::testing::TestWithParam<SourceCase> {};

// The checks live in the shared helper, so a new case needs only a new table entry.
TEST_P(ItchSources, FindsExactlyThePlantedExes) { testing::ExpectExactlyThePlantedExes(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Home, ItchSources, ::testing::ValuesIn(ItchCases()), testing::CaseName);

#endif

}  // namespace
}  // namespace velkaro
