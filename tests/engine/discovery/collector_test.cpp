// What every source's game folders pass through: a file system's root, a
// drive or the home is never taken as a game's folder, whichever source names it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>

#include "discovery/game_folders.h"
#include "support/binary_vdf.h"
#include "support/fake_home.h"

namespace velkaro {
namespace {

using testing::FakeHome;
using std::filesystem::path;

// The generic form uses '/' on every platform. The backslashes of a Windows path would have to be
// escaped in JSON.
std::string Json(const path& p) { return "\"" + p.generic_string() + "\""; }

struct BroadCase {
  const char* name;
  Discovery (*discover)(PlaceOps&);
  // The source that the note about the broad folder must name. Different stores may share a kind,
  // as the side-loaded and the Amazon list both do.
  SourceKind kind;
  // Writes a record that names `broad` and, beside it, `game`.
  std::function<void(FakeHome& h, const path& broad, const path& game)> write;
};

void PrintTo(const BroadCase& c, std::ostream* os) { *os << c.name; }

const std::string kUninstall = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";

// Each writer puts two records in the same source, the broad folder first and a real game after
// it. Refusing the first must not stop the reading of the second.
std::vector<BroadCase> BroadCases() {
  return {
      {"a Heroic side-load's folder_name", DiscoverHomeGames, SourceKind::HeroicList,
       [](FakeHome& h, const path& broad, const path& game) {
         h.File("home/.config/heroic/sideload_apps/library.json",
                R"({"games": [{"folder_name": )" + Json(broad) + R"(}, {"folder_name": )" + Json(game) + "}]}");
       }},
      {"legendary's install_path", DiscoverHomeGames, SourceKind::LegendaryList,
       [](FakeHome& h, const path& broad, const path& game) {
         h.File("home/.config/legendary/installed.json", R"({"A": {"install_path": )" + Json(broad) +
                                                              R"(}, "B": {"install_path": )" + Json(game) + "}}");
       }},
      {"Heroic's Amazon list", DiscoverHomeGames, SourceKind::HeroicList,
       [](FakeHome& h, const path& broad, const path& game) {
         h.File("home/.config/heroic/nile_config/nile/installed.json",
                R"([{"path": )" + Json(broad) + R"(}, {"path": )" + Json(game) + "}]");
       }},
      {"a Steam shortcut's start folder", DiscoverHomeGames, SourceKind::SteamShortcuts,
       [](FakeHome& h, const path& broad, const path& game) {
         h.Folder("home/.local/share/Steam/steamapps");
         // The first shortcut's Exe is a bare name without a folder, so StartDir is what names the
         // broad folder. The second has only a quoted Exe, and the game's folder follows from that
         // path. The end markers close each shortcut, then the list, then the top level.
         h.File("home/.local/share/Steam/userdata/1/config/shortcuts.vdf",
                testing::VdfMap("shortcuts") + testing::VdfMap("0") + testing::VdfText("Exe", "launcher") +
                    testing::VdfText("StartDir", "\"" + broad.string() + "\"") + testing::kVdfEnd +
                    testing::VdfMap("1") + testing::VdfText("Exe", "\"" + (game / "Velkaro.exe").string() + "\"") +
                    testing::kVdfEnd + testing::kVdfEnd + testing::kVdfEnd);
       }},
      {"an installer's InstallLocation", DiscoverWindowsGames, SourceKind::RegistryFolder,
       [](FakeHome& h, const path& broad, const path& game) {
         h.ops.registry[{RegistryRoot::LocalMachine64, kUninstall + "Broad", "InstallLocation"}] = broad.string();
         h.ops.registry[{RegistryRoot::LocalMachine64, kUninstall + "Game", "InstallLocation"}] = game.string();
       }},
      {"an Epic manifest's InstallLocation", DiscoverWindowsGames, SourceKind::EpicManifests,
       [](FakeHome& h, const path& broad, const path& game) {
         // The manifests are looked for below the folder this variable names, so it has to point
         // into the fake root before discovery runs.
         h.ops.variables["ProgramData"] = (h.Root() / "ProgramData").string();
         const std::string manifests = "ProgramData/Epic/EpicGamesLauncher/Data/Manifests/";
         h.File(manifests + "broad.item", R"({"InstallLocation": )" + Json(broad) + "}");
         h.File(manifests + "game.item", R"({"InstallLocation": )" + Json(game) + "}");
       }},
  };
}

class BroadTest : public ::testing::TestWithParam<BroadCase> {};

TEST_P(BroadTest, TheRootAndTheHomeAreNoGameFolders) {
  // The names are functions, not paths, because each needs the FakeHome of its own round and may
  // create folders or links in it. "home/Games/.." is the home under a different text, so
  // comparing the text alone would let it through.
  const BroadCase& c = GetParam();
  // The names each case tries: the root of the drive the test's files are on, the home, and another name for the home.
  std::vector<std::function<path(FakeHome&)>> names = {
      [](FakeHome& h) { return h.Root().root_path(); },
      [](FakeHome& h) { return h.Folder("home"); },
      [](FakeHome& h) { return h.Folder("home/Games") / ".."; },
  };
#ifndef _WIN32
  // A symbolic link gives the home a name that cannot be seen through without asking the file
  // system. The next one does the same for the root.
  names.emplace_back([](FakeHome& h) {
    h.Link("HomeLink", h.Folder("home"));
    return h.Root() / "HomeLink";
  });
  names.emplace_back([](FakeHome& h) {
    h.Link("RootLink", "/");
    return h.Root() / "RootLink";
  });
#endif
  for (std::size_t i = 0; i < names.size(); ++i) {
    SCOPED_TRACE(std::to_string(i));
    // A new home for every name keeps records and notes of an earlier round out of the count
    // below.
    FakeHome h;
    const path game = h.Exe("Games/Velkaro/Velkaro.exe").parent_path();
    const path broad = names[i](h);
    c.write(h, broad, game);
    const Discovery d = c.discover(h.ops);
    EXPECT_TRUE(std::any_of(d.games.begin(), d.games.end(), [&](const GameFolder& g) { return g.folder == game; }));
    // The comparison is by file identity, not by text, so the broad folder is caught under
    // whatever spelling it might be listed.
    EXPECT_FALSE(std::any_of(d.games.begin(), d.games.end(), [&](const GameFolder& g) {
      return std::filesystem::equivalent(g.folder, broad);
    }));
    // Exactly one note is wanted: none would mean the folder was dropped in silence, and two that
    // the same record was reported twice.
    EXPECT_EQ(std::count_if(d.notes.begin(), d.notes.end(),
                            [&](const SourceNote& n) {
                              return n.fault == SourceFault::TooBroad && n.source == c.kind &&
                                     std::filesystem::equivalent(n.where, broad);
                            }),
              1);
  }
}

INSTANTIATE_TEST_SUITE_P(Sources, BroadTest, ::testing::ValuesIn(BroadCases()));

#ifdef _WIN32
// A folder as a record names it, in another case and with '/', is listed as the file system names it.
TEST(GameFolders, AreNamedAsTheFileSystemSpellsThem) {
  FakeHome h;
  const path epic = h.Exe("Games/Velkaro Epic/Velkaro.exe").parent_path();
  const path steam = h.SteamGame("Steam Here", "10", "Velkaro").parent_path();
  // Lower case, with '/' between names, as Epic and Steam write them.
  const auto written = [](const path& folder) {
    // Only A to Z are lowered and the separators become '/', so the text still names the same
    // folder on Windows but no longer matches its spelling on disk.
    std::string text = folder.generic_string();
    std::transform(text.begin(), text.end(), text.begin(),
                   [](char ch) { return ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch - 'A' + 'a') : ch; });
    return text;
  };
  h.ops.registry[{RegistryRoot::CurrentUser, "Software\\Valve\\Steam", "SteamPath"}] = written(h.Root() / "Steam Here");
  h.ops.variables["ProgramData"] = (h.Root() / "ProgramData").string();
  h.File("ProgramData/Epic/EpicGamesLauncher/Data/Manifests/a.item",
         R"({"InstallLocation": ")" + written(epic) + R"("})");
  const Discovery d = DiscoverWindowsGames(h.ops);
  // The native strings are compared because comparing paths treats '/' and '\' as the same
  // separator, and a folder left with the record's slashes would pass. Both lists are sorted,
  // since the order of the games is not what is tested.
  std::vector<std::wstring> folders;
  for (const GameFolder& g : d.games) folders.push_back(g.folder.native());
  std::sort(folders.begin(), folders.end());
  std::vector<std::wstring> expected{epic.lexically_normal().native(), steam.lexically_normal().native()};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(folders, expected);
}
#endif

}  // namespace
}  // namespace velkaro
