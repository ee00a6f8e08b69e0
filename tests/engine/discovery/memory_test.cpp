// How much memory discovery takes for a store file of many small entries,
// and what it does when memory runs out. This program replaces the global
// operator new to count the bytes allocated and to refuse those over a
// budget; it runs on its own, apart from the other discovery tests.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "discovery/game_folders.h"
#include "support/binary_vdf.h"
#include "support/discovery_cases.h"
#include "support/fake_home.h"

namespace {

// Each block is preceded by its size, so that a delete knows what it frees.
constexpr std::size_t kHeader = alignof(std::max_align_t);

std::atomic<std::size_t> live{0};
std::atomic<std::size_t> peak{0};
std::atomic<std::size_t> budget{0};  // when not 0: an allocation that would take `live` over it fails

void* AllocateOrNull(std::size_t size) noexcept {
  const std::size_t limit = budget.load();
  if (limit != 0 && live.load() + size > limit) return nullptr;
  auto* block = static_cast<unsigned char*>(std::malloc(size + kHeader));
  if (block == nullptr) return nullptr;
  *reinterpret_cast<std::size_t*>(block) = size;
  const std::size_t now = live.fetch_add(size) + size;
  std::size_t high = peak.load();
  while (now > high && !peak.compare_exchange_weak(high, now)) {
  }
  return block + kHeader;
}

void* Allocate(std::size_t size) {
  if (void* block = AllocateOrNull(size)) return block;
  throw std::bad_alloc();
}

void Free(void* block) noexcept {
  if (block == nullptr) return;
  auto* start = static_cast<unsigned char*>(block) - kHeader;
  live.fetch_sub(*reinterpret_cast<std::size_t*>(start));
  std::free(start);
}

}  // namespace

// Every form that pairs with the operator delete below, so that all of them
// allocate and free alike.
void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return AllocateOrNull(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return AllocateOrNull(size); }
void operator delete(void* block) noexcept { Free(block); }
void operator delete[](void* block) noexcept { Free(block); }
void operator delete(void* block, std::size_t) noexcept { Free(block); }
void operator delete[](void* block, std::size_t) noexcept { Free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { Free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { Free(block); }

namespace velkaro {
namespace {

using testing::FakeHome;

// What a call allocated at most beyond what was live before it; with
// `limit`, no more than that is given to it.
class Measure {
 public:
  explicit Measure(std::size_t limit = 0) : base_(live.load()) {
    peak = base_;
    if (limit != 0) budget = base_ + limit;
  }
  ~Measure() { budget = 0; }
  Measure(const Measure&) = delete;
  Measure& operator=(const Measure&) = delete;

  std::size_t Peak() const { return peak.load() - base_; }

 private:
  std::size_t base_;
};

// Entries, each `entry`, between `head` and `tail` to make a file of kMaxSourceFileSize bytes.
void WriteFull(FakeHome& h, const std::string& rel, const std::string& head, const std::string& entry,
               const std::string& tail) {
  std::string bytes = head;
  bytes.reserve(kMaxSourceFileSize);
  while (bytes.size() + entry.size() + tail.size() <= kMaxSourceFileSize) bytes += entry;
  bytes += tail;
  h.File(rel, bytes);
}

bool HasGame(const Discovery& d, const std::filesystem::path& folder) {
  return std::any_of(d.games.begin(), d.games.end(), [&](const GameFolder& g) { return g.folder == folder; });
}

const char* const kSteam = "home/.local/share/Steam";

TEST(DiscoveryMemory, AShortcutsFileOfEmptyEntriesTakesAFewTimesItsSize) {
  FakeHome h;
  h.SteamGame(kSteam, "10", "Velkaro");
  const auto last = h.Exe("Games/Last/Velkaro.exe");
  using testing::VdfMap;
  WriteFull(h, std::string(kSteam) + "/userdata/1/config/shortcuts.vdf", VdfMap("shortcuts"),
            VdfMap("") + testing::kVdfEnd,
            VdfMap("") + testing::VdfText("Exe", last.string()) + testing::kVdfEnd + testing::kVdfEnd +
                testing::kVdfEnd);
  Discovery d;
  std::size_t used = 0;
  {
    const Measure measure;
    d = DiscoverHomeGames(h.ops);
    used = measure.Peak();
  }
  EXPECT_LT(used, 3 * kMaxSourceFileSize) << used / (1 << 20) << " MiB";
  EXPECT_TRUE(HasGame(d, h.Home() / ".local/share/Steam/steamapps/common/Velkaro"));
  EXPECT_TRUE(HasGame(d, last.parent_path()));
}

// A JSON list that fills kMaxSourceFileSize bytes with entries no reader can
// use, the one game it lists at its head.
struct JsonListCase {
  const char* name;
  Discovery (*discover)(PlaceOps&);
  const char* file;  // under the fake root
  bool keyed;        // its entries are members of an object, not elements of an array
  // The list's head, up to its entries (the game's entry and a comma), and its tail after them.
  std::function<std::string(FakeHome&, const std::filesystem::path& game)> head;
  std::string tail;
  std::function<std::filesystem::path(FakeHome&)> game;  // the folder it names, made
};

// The entries of one shape of junk, `room` bytes at most, each ending in a comma.
struct JunkShape {
  const char* name;
  std::string (*fill)(std::size_t room, bool keyed);
};

// Each value `value`, under a key of its own when `keyed`.
std::string Repeated(std::size_t room, bool keyed, const std::string& value) {
  std::string bytes;
  bytes.reserve(room);
  for (std::size_t i = 0;; ++i) {
    const std::string entry = (keyed ? "\"app" + std::to_string(i) + "\": " : std::string()) + value + ",";
    if (bytes.size() + entry.size() > room) return bytes;
    bytes += entry;
  }
}

const JunkShape kJunkShapes[] = {
    {"empty entries", [](std::size_t room, bool keyed) { return Repeated(room, keyed, "{}"); }},
    {"entries of unread keys",
     [](std::size_t room, bool keyed) {
       return Repeated(room, keyed, R"({"a":0,"b":"","c":[],"d":{},"e":null,"f":1.5,"g":true})");
     }},
    {"values no reader takes", [](std::size_t room, bool keyed) { return Repeated(room, keyed, "0"); }},
    {"deep nesting",
     [](std::size_t room, bool keyed) {
       const std::string key = keyed ? R"("deep": )" : "";
       const std::size_t depth = (room - key.size() - 2) / 8;
       // Arrays in objects in arrays: each level some reader would look into, were it shallow.
       std::string bytes = key;
       bytes.reserve(room);
       for (std::size_t i = 0; i < depth; ++i) bytes += R"([{"a":)";
       bytes += "0";
       for (std::size_t i = 0; i < depth; ++i) bytes += "}]";
       return bytes + ",";
     }},
};

std::filesystem::path MadeGame(FakeHome& h, const char* rel) { return h.Exe(rel).parent_path(); }

std::vector<JsonListCase> JsonListCases() {
  using testing::Quoted;
  const auto gameAt = [](const char* rel) {
    return [rel](FakeHome& h) { return MadeGame(h, rel); };
  };
  return {
      {"Heroic's GOG list", DiscoverHomeGames, "home/.config/heroic/gog_store/installed.json", false,
       [](FakeHome&, const std::filesystem::path& game) {
         return R"({"installed": [{"install_path": )" + Quoted(game) + "},";
       },
       "{}]}", gameAt("Games/Gog/Velkaro.exe")},
      {"legendary's list", DiscoverHomeGames, "home/.config/legendary/installed.json", true,
       [](FakeHome&, const std::filesystem::path& game) {
         return R"({"Velkaro": {"app_name": "Velkaro", "install_path": )" + Quoted(game) + "},";
       },
       R"("last": {}})", gameAt("Games/legendary/Velkaro/Velkaro.exe")},
      {"nile's list", DiscoverHomeGames, "home/.config/heroic/nile_config/nile/installed.json", false,
       [](FakeHome&, const std::filesystem::path& game) { return R"([{"path": )" + Quoted(game) + "},"; }, "{}]",
       gameAt("Games/Amazon/Velkaro.exe")},
      {"Heroic's side-loaded list", DiscoverHomeGames, "home/.config/heroic/sideload_apps/library.json", false,
       [](FakeHome&, const std::filesystem::path& game) {
         return R"({"games": [{"install": {"executable": )" + Quoted(game / "Velkaro.exe") + "}},";
       },
       "{}]}", gameAt("Games/Sideload/Velkaro.exe")},
      {"Minigalaxy's config", DiscoverHomeGames, "home/.config/minigalaxy/config.json", true,
       [](FakeHome&, const std::filesystem::path& game) {
         return R"({"install_dir": )" + Quoted(game.parent_path()) + ",";
       },
       R"("lang": "en"})", gameAt("Games/Minigalaxy/Velkaro/Velkaro.exe")},
      {"Epic's manifest", DiscoverWindowsGames, "ProgramData/Epic/EpicGamesLauncher/Data/Manifests/a.item", true,
       [](FakeHome& h, const std::filesystem::path& game) {
         h.ops.variables["ProgramData"] = (h.Root() / "ProgramData").string();
         return R"({"InstallLocation": )" + Quoted(game) + ",";
       },
       R"("AppName": "Velkaro"})", gameAt("Epic Games/Velkaro/Velkaro.exe")},
  };
}

// Only what some reader takes is kept of a list, so that each shape of junk
// is read within a few times the file's size, and the game beside it found.
// A quarter of the largest list read shows the ratio as well, in a quarter of the time.
constexpr std::size_t kJunkListSize = kMaxSourceFileSize / 4;

TEST(DiscoveryMemory, AJsonListOfJunkTakesAFewTimesItsSize) {
  for (const JsonListCase& list : JsonListCases()) {
    for (const JunkShape& shape : kJunkShapes) {
      SCOPED_TRACE(std::string(list.name) + ", " + shape.name);
      FakeHome h;
      const std::filesystem::path game = list.game(h);
      const std::string head = list.head(h, game);
      h.File(list.file, head + shape.fill(kJunkListSize - head.size() - list.tail.size(), list.keyed) + list.tail);
      Discovery d;
      std::size_t used = 0;
      {
        const Measure measure;
        d = list.discover(h.ops);
        used = measure.Peak();
      }
      EXPECT_LT(used, 3 * kJunkListSize) << used / (1 << 20) << " MiB";
      EXPECT_TRUE(HasGame(d, game));
      EXPECT_TRUE(std::none_of(d.notes.begin(), d.notes.end(),
                               [&](const SourceNote& n) { return n.where == h.Root() / list.file; }));
    }
  }
}

// A list whose reading needs more memory than there is (as a 32-bit program
// has) is one note; the other sources are read.
TEST(DiscoveryMemory, AListThatRunsOutOfMemoryIsOneNote) {
  FakeHome h;
  h.SteamGame(kSteam, "10", "Velkaro");
  const auto gog = h.Exe("Games/Gog/Velkaro.exe");
  h.File("home/.config/heroic/gog_store/installed.json",
         R"({"installed": [{"install_path": ")" + gog.parent_path().generic_string() + R"("}]})");
  const std::filesystem::path list = h.Home() / ".config/heroic/nile_config/nile/installed.json";
  WriteFull(h, "home/.config/heroic/nile_config/nile/installed.json", "[", "{},", "{}]");
  Discovery d;
  {
    // Room for the file's text, not for the copy its reading makes.
    const Measure measure(kMaxSourceFileSize + kMaxSourceFileSize / 2);
    d = DiscoverHomeGames(h.ops);
  }
  EXPECT_TRUE(HasGame(d, h.Home() / ".local/share/Steam/steamapps/common/Velkaro"));
  EXPECT_TRUE(HasGame(d, gog.parent_path()));
  const auto notes = std::count_if(d.notes.begin(), d.notes.end(), [&](const SourceNote& n) {
    return n.where == list && n.source == SourceKind::HeroicList && n.fault == SourceFault::Unreadable &&
           n.error == std::errc::not_enough_memory;
  });
  EXPECT_EQ(notes, 1);
}

}  // namespace
}  // namespace velkaro
