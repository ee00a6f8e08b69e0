// Heroic's lists and legendary's in a fake home; each case plants the exes
// they name, and decoys.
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

// Builds the table of cases for the home search, each pairing a title and a search with two
// lambdas. The first plants executables and launcher lists in a fake home and returns the paths
// the search has to find; the second looks at the notes, places and sources in the result. A decoy
// is planted but left out of the returned paths, so finding it fails the case. Native lists sit
// under .config, Flatpak ones under .var/app, and the cases mix the two so that both roots are
// covered.
std::vector<SourceCase> HeroicCases() {
  return {
      {"Heroic's GOG list (native) and Epic list (Flatpak)", DiscoverHomeGames,
       [](FakeHome& h) -> Paths {
         const auto gog = h.Exe("home/Games/Heroic/Velkaro/Velkaro.exe");
         const auto epic = h.Exe("home/Games/Heroic/Velkaro Two/bin/Velkaro2.exe", GameEdition::Edition2);
         // The second entry has no install_path, so it can yield no game and must not spoil the
         // first. Quoted supplies the JSON quotes that the raw strings around it lack.
         h.File("home/.config/heroic/gog_store/installed.json",
                R"({"installed": [{"appName": "1", "install_path": )" + Quoted(gog.parent_path()) +
                    R"(}, {"appName": "2"}]})");
         // Here the games are keyed by name instead of listed in an array, and executable is
         // relative: install_path ending in Velkaro Two plus bin/Velkaro2.exe gives the planted
         // file.
         h.File("home/.var/app/com.heroicgameslauncher.hgl/config/heroic/legendaryConfig/legendary/installed.json",
                R"({"Velkaro2": {"install_path": )" + Quoted(h.Home() / "Games/Heroic/Velkaro Two") +
                    R"(, "executable": "bin/Velkaro2.exe"}})");
         return {epic, gog};
       },
       [](const FakeHome& h, const Searched& s) {
         // Neither list names this folder; it is the shared parent of the two install folders.
         EXPECT_TRUE(HasPlace(s.discovery, h.Home() / "Games/Heroic", GameSource::Heroic));
       }},
      {"a Heroic list that is not JSON", DiscoverHomeGames,
       [](FakeHome& h) -> Paths {
         // Cut off with the array and the object still open, so the parser fails at the end of the
         // input.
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
         // This list is a bare array and its key is path, not install_path. Only the first entry
         // leads to an executable: the second names a folder that was never planted, the third has
         // no path and the last is a number, not an object.
         h.File("home/.config/heroic/nile_config/nile/installed.json",
                R"([{"id": "amzn1.a", "version": "1", "path": )" + Quoted(amazon.parent_path()) +
                    R"(, "size": 1}, {"id": "amzn1.gone", "path": )" + Quoted(h.Home() / "Games/Heroic/Gone") +
                    R"(}, {"id": "amzn1.none"}, 7])");
         const auto named = h.Exe("Sideloaded/Velkaro 2/bin/V2.exe", GameEdition::Edition2);
         const auto byExe = h.Exe("Other/game/Velkaro.exe");
         const auto byExeNamed = h.Exe("Other/named/Velkaro.exe");
         h.Exe("Other/Velkaro.exe");  // beside the executable's folder: not searched
         // Entry a gives a full folder path. Entry b has no folder_name, so its folder has to come
         // from the executable: Other/game/Velkaro.exe gives Other/game. Entry e has a folder_name
         // that is a bare name, leaving the executable as the only full path. Entries c and d
         // offer no usable path at all.
         h.File("home/.var/app/com.heroicgameslauncher.hgl/config/heroic/sideload_apps/library.json",
                R"({"games": [{"app_name": "a", "runner": "sideload", "folder_name": )" +
                    Quoted(h.Root() / "Sideloaded/Velkaro 2") + R"(, "install": {"executable": )" + Quoted(named) +
                    R"(, "platform": "windows"}}, {"app_name": "b", "install": {"executable": )" + Quoted(byExe) +
                    R"(}}, {"app_name": "c", "install": {}}, {"app_name": "d", "folder_name": 3}, {"app_name": "e", )" +
                    R"("folder_name": "named", "install": {"executable": )" + Quoted(byExeNamed) + "}}]}");
         return {amazon, named, byExe, byExeNamed};
       },
       [](const FakeHome& h, const Searched& s) {
         EXPECT_TRUE(HasPlace(s.discovery, h.Home() / "Games/Heroic", GameSource::Heroic));
         EXPECT_TRUE(
             HasNoteAbout(s.discovery, SourceKind::HeroicList, SourceFault::Missing, h.Home() / "Games/Heroic/Gone"));
         // Unusable entries are passed over one by one; they do not make the list as a whole
         // malformed.
         EXPECT_FALSE(HasNote(s.discovery, SourceKind::HeroicList, SourceFault::Malformed));
         // Comparing the whole vector also rules out a second source, or Heroic being credited
         // twice, for this folder.
         EXPECT_EQ(SourcesAt(s.discovery, h.Root() / "Other/game"), std::vector{GameSource::Heroic});
       }},
      {"an Amazon list of null (no game installed), side-loaded and Amazon lists in other forms", DiscoverHomeGames,
       [](FakeHome& h) -> Paths {
         h.File("home/.config/heroic/nile_config/nile/installed.json", "null");
         // Valid JSON, but an object where the Amazon list should be an array.
         h.File("home/.var/app/com.heroicgameslauncher.hgl/config/heroic/nile_config/nile/installed.json",
                R"({"path": "/"})");
         // Here games is an object, while the readable library in the case above holds an array.
         h.File("home/.config/heroic/sideload_apps/library.json", R"({"games": {"a": {}}})");
         h.File("home/.var/app/com.heroicgameslauncher.hgl/config/heroic/sideload_apps/library.json", "[");
         return {};
       },
       [](const FakeHome& h, const Searched& s) {
         // Tied to the one file, because the other three lists in this case do earn a Malformed
         // note.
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
         // Only the first entry can give a game: Broken has a number for its path, and the folder
         // of Gone is never planted.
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
         // The same list format is read from inside Heroic's config in the first case, so the
         // credit has to follow where the list lies, not how it looks.
         EXPECT_FALSE(HasPlace(s.discovery, h.Home() / "Games/legendary", GameSource::Heroic));
       }},
  };
}

class HeroicSources : public ::testing::TestWithParam<SourceCase> {};

TEST_P(HeroicSources, FindsExactlyThePlantedExes) { testing::ExpectExactlyThePlantedExes(GetParam()); }

// ValuesIn turns each table entry into a test of its own. GoogleTest accepts only unique names of
// letters, digits and underscores, so the free-text titles have to pass through CaseName.
INSTANTIATE_TEST_SUITE_P(Home, HeroicSources, ::testing::ValuesIn(HeroicCases()), testing::CaseName);

#endif

}  // namespace
}  // namespace velkaro
