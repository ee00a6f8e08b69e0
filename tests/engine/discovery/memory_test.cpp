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
#include <new>
#include <string>

#include "discovery/game_folders.h"
#include "support/binary_vdf.h"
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
    // Room for the file's text and a copy, not for its tree of entries.
    const Measure measure(std::size_t{128} << 20);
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
