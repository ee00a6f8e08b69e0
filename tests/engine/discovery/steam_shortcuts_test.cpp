// Steam's non-Steam shortcuts in a fake home; each case plants the exes they
// name, and decoys.
#include "discovery/game_folders.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "source_checks.h"
#include "support/binary_vdf.h"
#include "support/discovery_cases.h"
#include "support/fake_home.h"

namespace velkaro {
namespace {

using testing::FakeHome;
using testing::HasNoteAbout;
using testing::Paths;
using testing::Quoted;
using testing::Searched;
using testing::SourceCase;
using testing::SourcesAt;
using testing::TestName;

#ifndef _WIN32

// Writes binary shortcuts.vdf files for several Steam users in a fake home and checks which exes
// discovery reaches through them. ShortcutsVdf turns a list of entries into a file's bytes; each
// case's first lambda plants those files and returns the exes to be found, and its second looks at
// sources and notes. Each user has a file of their own, so the checks can tell by path which file
// a note is about. The cases are left out on Windows.
std::vector<SourceCase> ShortcutCases() {
  return {
      {"Steam's shortcuts: quoted, unquoted, with arguments, by start folder, in a Proton prefix", DiscoverHomeGames,
       [](FakeHome& h) -> Paths {
         using testing::VdfInt;
         using testing::VdfText;
         // Its entry puts an argument after the closing quote, so the path has to end at that
         // quote and not at the end of the string.
         const auto quoted = h.Exe("Games/Velkaro/Velkaro.exe");
         // This entry spells its keys in lower case, unlike the first one, so keys must be matched
         // without regard to case.
         const auto unquoted = h.Exe("Games/Unquoted/V2.exe", GameEdition::Edition2);
         // Its entry has a number where the exe's text belongs, which leaves the start folder as
         // the one way to this game.
         const auto byStart = h.Exe("Games/ByStart/Velkaro.exe");
         // Installed into the shortcut's own Proton prefix, and the shortcut since pointed at the game.
         const auto inPrefix =
             h.Exe("home/.local/share/Steam/steamapps/compatdata/3000000002/pfx/drive_c/GOG Games/Twice/Velkaro.exe");
         // Not in the returned list: searching Games, the parent of the shortcuts' folders,
         // instead of the folders themselves would fail the case.
         h.Exe("Games/Velkaro2.exe");  // beside a shortcut's folder
         // All eight entries share one file, so an unusable one must not cost its neighbours. The
         // last has neither exe nor start folder and has to be passed over quietly.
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
         // The second shortcut exists just to be cut into; its exe is the fake root, which the cut
         // removes from the file.
         const std::string whole = ShortcutsVdf({VdfText("Exe", Quoted(cut)), VdfText("Exe", Quoted(h.Root()))});
         // The search gives the offset where the second shortcut's header starts, and two more
         // bytes are kept. The file thus ends inside that header, with the first shortcut complete
         // before it.
         h.File("home/.local/share/Steam/userdata/67890/config/shortcuts.vdf",
                whole.substr(0, whole.find(testing::VdfMap("1")) + 2));
         h.Folder("home/.local/share/Steam/userdata/0/config");  // a user without shortcuts
         return {quoted, unquoted, byStart, inPrefix, cut};
       },
       [](const FakeHome& h, const Searched& s) {
         // Compared as a whole list, so a second source for this folder would fail as well as a
         // missing one.
         EXPECT_EQ(SourcesAt(s.discovery, h.Root() / "Games/Velkaro"), std::vector{GameSource::SteamShortcut});
         // The flatpak entry starts in the home and the "/velkaro.exe" entry has the root as its
         // parent; neither folder may be taken for a game's.
         EXPECT_TRUE(SourcesAt(s.discovery, h.Home()).empty());
         EXPECT_TRUE(SourcesAt(s.discovery, "/").empty());
         // The note is about the folder that should have held the exe, not about the exe's own
         // path.
         EXPECT_TRUE(HasNoteAbout(s.discovery, SourceKind::SteamShortcuts, SourceFault::Missing, h.Root() / "Gone"));
         EXPECT_TRUE(HasNoteAbout(s.discovery, SourceKind::SteamShortcuts, SourceFault::Malformed,
                                  h.Home() / ".local/share/Steam/userdata/67890/config/shortcuts.vdf"));
         EXPECT_TRUE(HasNoteAbout(s.discovery, SourceKind::SteamShortcuts, SourceFault::Missing,
                                  h.Home() / ".local/share/Steam/userdata/0/config/shortcuts.vdf"));
         // Odd entries and a vanished folder are no fault of the format, and the damage in the
         // other user's file must not be noted against this one.
         EXPECT_FALSE(HasNoteAbout(s.discovery, SourceKind::SteamShortcuts, SourceFault::Malformed,
                                   h.Home() / ".local/share/Steam/userdata/12345/config/shortcuts.vdf"));
       }},
      {"a shortcuts file that is text, and one without shortcuts", DiscoverHomeGames,
       [](FakeHome& h) -> Paths {
         // The text form of VDF under the name of a binary file: valid in its own syntax, but it
         // has to be refused here.
         h.File("home/.local/share/Steam/userdata/1/config/shortcuts.vdf", "\"shortcuts\" { }");
         // Binary this time, but "shortcuts" holds a string where a map of entries is needed, so
         // readable bytes alone are not enough.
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
  };
}

class ShortcutSources : public ::testing::TestWithParam<SourceCase> {};

TEST_P(ShortcutSources, FindsExactlyThePlantedExes) { testing::ExpectExactlyThePlantedExes(GetParam()); }

// The table is built while tests are being registered, so the lambdas plant nothing until a
// running test hands them its fake home.
INSTANTIATE_TEST_SUITE_P(Home, ShortcutSources, ::testing::ValuesIn(ShortcutCases()), testing::CaseName);

#endif

}  // namespace
}  // namespace velkaro
