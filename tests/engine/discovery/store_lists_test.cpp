// Minigalaxy's config in a fake home; each case plants the exes it names,
// and decoys.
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

// Each case gives its name, the discovery to run, a function that plants the files and returns the
// exes the search must find, and further checks on the result.
std::vector<SourceCase> ListCases() {
  return {
      {"Minigalaxy's install_dir, named in its config", DiscoverHomeGames,
       [](FakeHome& h) -> Paths {
         h.File("home/.config/minigalaxy/config.json",
                R"({"lang": "en", "install_dir": )" + Quoted(h.Root() / "GOG") + R"(, "keep_installers": false})");
         h.Exe("home/GOG Games/Default/Velkaro.exe");  // the default folder, which the config overrides
         h.File("GOG/readme.exe", "x");                // a file beside the games
         // One exe lies directly in its game's folder and one a level deeper, so the search has to
         // go below the folder that discovery names.
         return {h.Exe("GOG/Velkaro/Velkaro.exe"), h.Exe("GOG/Velkaro 2/game/V2.exe", GameEdition::Edition2)};
       },
       [](const FakeHome& h, const Searched& s) {
         EXPECT_TRUE(HasPlace(s.discovery, h.Root() / "GOG", GameSource::Minigalaxy));
         // The expected list has a single entry, so the game may not be credited to a second
         // source as well.
         EXPECT_EQ(SourcesAt(s.discovery, h.Root() / "GOG/Velkaro"), std::vector{GameSource::Minigalaxy});
         // This config is not planted: its absence is noted even though the other config was found
         // and used.
         EXPECT_TRUE(
             HasNoteAbout(s.discovery, SourceKind::MinigalaxyConfig, SourceFault::Missing,
                          h.Home() / ".var/app/io.github.sharkwouter.Minigalaxy/config/minigalaxy/config.json"));
       }},
      {"Minigalaxy's default folder (Flatpak), and a config whose install_dir is not text", DiscoverHomeGames,
       [](FakeHome& h) -> Paths {
         h.File("home/.var/app/io.github.sharkwouter.Minigalaxy/config/minigalaxy/config.json", R"({"lang": "en"})");
         // Valid JSON, but install_dir is an array. That must give a Malformed note on this file,
         // while the game in the default folder, which the Flatpak config leaves in force by
         // naming no other, is still found.
         h.File("home/.config/minigalaxy/config.json", R"({"install_dir": ["/games"]})");
         return {h.Exe("home/GOG Games/Velkaro/Velkaro.exe")};
       },
       [](const FakeHome& h, const Searched& s) {
         EXPECT_TRUE(HasNoteAbout(s.discovery, SourceKind::MinigalaxyConfig, SourceFault::Malformed,
                                  h.Home() / ".config/minigalaxy/config.json"));
       }},
  };
}

class ListSources : public ::testing::TestWithParam<SourceCase> {};

TEST_P(ListSources, FindsExactlyThePlantedExes) { testing::ExpectExactlyThePlantedExes(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Home, ListSources, ::testing::ValuesIn(ListCases()), testing::CaseName);

#endif

}  // namespace
}  // namespace velkaro
