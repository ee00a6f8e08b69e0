#include "model/progress.h"
#include "model/scanner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "model/patch_table.h"

namespace velkaro {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The plain answer: the lowest offset at which any pattern matches, lowest index first.
std::optional<ScanHit> ReferenceSearch(const Bytes& data, const std::vector<BytePattern>& patterns) {
  std::optional<ScanHit> best;
  for (std::size_t i = 0; i < patterns.size(); ++i) {
    auto at = std::search(data.begin(), data.end(), patterns[i].begin(), patterns[i].end());
    if (at == data.end()) continue;
    const auto offset = static_cast<std::uint64_t>(at - data.begin());
    if (!best || offset < best->offset) best = ScanHit{offset, i};
  }
  return best;
}

std::optional<ScanHit> FeedInBlocks(const Bytes& data, const std::vector<BytePattern>& patterns,
                                    std::size_t blockSize) {
  StretchScanner scanner(patterns);
  for (std::size_t at = 0; at < data.size(); at += blockSize) {
    const std::size_t size = std::min(blockSize, data.size() - at);
    if (auto hit = scanner.Feed({data.data() + at, size})) return hit;
  }
  return std::nullopt;
}

const Bytes kSig1(GetEditionPatch(GameEdition::Edition1).signature.begin(),
                  GetEditionPatch(GameEdition::Edition1).signature.end());
const Bytes kSig2(GetEditionPatch(GameEdition::Edition2).signature.begin(),
                  GetEditionPatch(GameEdition::Edition2).signature.end());

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

struct ScanCase {
  const char* name;
  Bytes data;
  GameEdition edition;
  std::optional<std::uint64_t> expected;
};

std::vector<ScanCase> ScanCases() {
  return {
      {"empty", {}, GameEdition::Edition1, std::nullopt},
      {"shorter than the signature", {0xB8, 0x80, 0x02}, GameEdition::Edition1, std::nullopt},
      {"at offset 0", Concat({kSig1, {1, 2, 3}}), GameEdition::Edition1, 0},
      {"the last bytes of the file", Concat({{9, 9, 9}, kSig1}), GameEdition::Edition1, 3},
      {"cut off by the end", Concat({{9}, Bytes(kSig1.begin(), kSig1.begin() + 5)}), GameEdition::Edition1,
       std::nullopt},
      {"begins at the byte that ended a candidate",
       {0xB8, 0xB8, 0x80, 0x02, 0x00, 0x00, 0xBE, 0xE0, 0x01},
       GameEdition::Edition1,
       1},
      {"begins inside an abandoned candidate",
       {0xC7, 0x00, 0x80, 0x02, 0x00, 0x00, 0xC7, 0x00, 0x80, 0x02, 0x00, 0x00, 0xC7, 0x01, 0xE0, 0x01},
       GameEdition::Edition2,
       6},
      {"after a candidate failing at its last byte",
       {0xB8, 0x80, 0x02, 0x00, 0x00, 0xBE, 0xE0, 0x02, 0xB8, 0x80, 0x02, 0x00, 0x00, 0xBE, 0xE0, 0x01},
       GameEdition::Edition1,
       8},
      {"first of two", Concat({{7}, kSig2, {7, 7}, kSig2}), GameEdition::Edition2, 1},
      {"only the other edition", Concat({{7}, kSig2}), GameEdition::Edition1, std::nullopt},
  };
}

TEST(StretchScanner, FindsTheFirstOccurrenceWhateverTheBlockSize) {
  for (const ScanCase& c : ScanCases()) {
    const std::vector<BytePattern> patterns{GetEditionPatch(c.edition).signature};
    for (std::size_t block = 1; block <= c.data.size() + 1; ++block) {
      SCOPED_TRACE(::testing::Message() << c.name << ", block " << block);
      const auto hit = FeedInBlocks(c.data, patterns, block);
      ASSERT_EQ(hit.has_value(), c.expected.has_value());
      if (hit) {
        EXPECT_EQ(hit->offset, *c.expected);
        EXPECT_EQ(hit->pattern, 0u);
      }
    }
  }
}

TEST(StretchScanner, AgreesWithAPlainSearchOnRandomData) {
  // Few distinct byte values make partial matches and near misses frequent.
  const Bytes alphabet{0xB8, 0x80, 0x02, 0x00, 0xBE, 0xE0, 0x01, 0x05};
  const Bytes other = BuildStretch(GameEdition::Edition1, {1280, 720});
  const std::vector<BytePattern> patterns{kSig1, other};
  std::mt19937 random(12345);
  for (int round = 0; round < 400; ++round) {
    Bytes data(random() % 300);
    for (auto& b : data) b = alphabet[random() % alphabet.size()];
    if (round % 3 == 0 && data.size() > kSig1.size()) {
      const std::size_t at = random() % (data.size() - kSig1.size());
      const Bytes& which = round % 2 ? kSig1 : other;
      std::copy(which.begin(), which.end(), data.begin() + static_cast<std::ptrdiff_t>(at));
    }
    const auto expected = ReferenceSearch(data, patterns);
    const std::size_t block = 1 + random() % 200;  // small blocks and ones past the 64-start filter
    SCOPED_TRACE(::testing::Message() << "round " << round << ", block " << block);
    const auto hit = FeedInBlocks(data, patterns, block);
    ASSERT_EQ(hit.has_value(), expected.has_value());
    if (hit) {
      EXPECT_EQ(hit->offset, expected->offset);
      EXPECT_EQ(hit->pattern, expected->pattern);
    }
  }
}

TEST(StretchScanner, PatternsWithDifferentFirstBytes) {
  const Bytes a{1, 2, 3}, b{4, 5, 6};
  const std::vector<BytePattern> patterns{a, b};
  const Bytes data{9, 4, 1, 2, 4, 5, 6, 1, 2, 3};
  for (std::size_t block = 1; block <= data.size(); ++block) {
    const auto hit = FeedInBlocks(data, patterns, block);
    ASSERT_TRUE(hit.has_value());
    EXPECT_EQ(hit->offset, 4u);
    EXPECT_EQ(hit->pattern, 1u);
  }
}

TEST(StretchScanner, RejectsPatternsOfUnequalLengthBySearchingNothing) {
  const std::vector<BytePattern> patterns{kSig1, kSig2};
  EXPECT_FALSE(FeedInBlocks(Concat({kSig1, kSig2}), patterns, 4).has_value());
}

TEST(ProgressPosition, FollowsTheScaledFraction) {
  struct Case {
    std::uint64_t done, total;
    int position;
  };
  const std::uint64_t big = std::uint64_t{255} << 17;
  const Case cases[] = {
      {0, 0, 0},
      {5, 0, 0},
      {0, 100, 0},
      {50, 100, 127},
      {99, 100, 252},
      {100, 100, 255},
      {200, 100, 255},
      {999, 1000, 254},
      {big - 1, big, 255},  // float rounding reaches 255 early
      {std::uint64_t{3} << 32, std::uint64_t{6} << 32, 127},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ProgressPosition(c.done, c.total), c.position) << c.done << " of " << c.total;
  }
}

TEST(ProgressMeter, SendsEachPositionOnceAndNeverBackwards) {
  std::vector<int> sent;
  ProgressMeter meter([&](int p) { sent.push_back(p); });
  meter.Start();
  meter.Update(0, 100);
  meter.Update(50, 100);
  meter.Update(50, 100);
  meter.Update(10, 100);
  meter.Update(100, 100);
  meter.Finish();
  EXPECT_EQ(sent, (std::vector<int>{0, 127, 255}));
}

TEST(ProgressMeter, DropsPositionsThatComeSoonerThanTheInterval) {
  std::vector<int> sent;
  ProgressMeter meter([&](int p) { sent.push_back(p); }, std::chrono::hours(1));
  meter.Start();
  meter.Update(30, 100);
  meter.Update(60, 100);
  meter.Finish();
  EXPECT_EQ(sent, (std::vector<int>{0, 255}));
}

// A pattern the scanner cannot use visits nothing, rather than every start.
TEST(CandidateScanner, AnUnusablePatternVisitsNothing) {
  const Bytes pattern{0xB8, 0x00, 0x00};
  const bool allFixed[] = {true, true, true};
  const bool firstFree[] = {false, true, true};
  const bool tooFew[] = {true, true};
  struct Case {
    const char* name;
    BytePattern pattern;
    std::span<const bool> fixed;
  };
  const Case cases[] = {
      {"empty", {}, {}},
      {"first byte not fixed", pattern, firstFree},
      {"flags of another length", pattern, tooFew},
  };
  const Bytes data = Concat({pattern, pattern, {0x00, 0x00}, pattern});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CandidateScanner scanner(c.pattern, c.fixed, 4);
    int visits = 0;
    const CandidateScanner::Visit visit = [&](std::uint64_t, std::span<const std::uint8_t>) { ++visits; };
    scanner.Feed(data, visit);
    scanner.Finish(visit);
    EXPECT_EQ(visits, 0);
  }
  // The same data with a usable pattern: each occurrence.
  CandidateScanner usable(pattern, allFixed, 4);
  std::vector<std::uint64_t> seen;
  const CandidateScanner::Visit visit = [&](std::uint64_t offset, std::span<const std::uint8_t>) {
    seen.push_back(offset);
  };
  usable.Feed(data, visit);
  usable.Finish(visit);
  EXPECT_EQ(seen, (std::vector<std::uint64_t>{0, 3, 8}));
}

// Every start whose fixed bytes match is visited once, in order, with its full
// window (or what the stream's end leaves of it), however the stream is cut:
// against a brute-force search over random data dense with near-matches.
TEST(CandidateScanner, VisitsEveryCandidateOnceWhateverTheBlocks) {
  const Bytes pattern = {0xB8, 0x00, 0x00, 0x00, 0x00, 0xBE, 0x00, 0x00};
  const bool fixed[] = {true, false, false, true, true, true, false, false};
  constexpr std::size_t kWindow = 10;
  std::mt19937 random(7);
  Bytes data(5000);
  // Few byte values, so that candidates and near-candidates are frequent.
  const std::uint8_t values[] = {0xB8, 0xBE, 0x00, 0x01};
  for (auto& b : data) b = values[random() % 4];
  struct Seen {
    std::uint64_t offset;
    Bytes window;
    bool operator==(const Seen&) const = default;
  };
  std::vector<Seen> expected;
  for (std::size_t i = 0; i + pattern.size() <= data.size(); ++i) {
    bool match = true;
    for (std::size_t k = 0; k < pattern.size(); ++k) match = match && (!fixed[k] || data[i + k] == pattern[k]);
    if (match) expected.push_back({i, Bytes(data.begin() + i, data.begin() + std::min(i + kWindow, data.size()))});
  }
  ASSERT_GT(expected.size(), 10u) << "the data holds candidates";
  for (const std::size_t block : {1, 2, 3, 9, 10, 11, 16, 17, 64, 4999, 5000, 1 << 20}) {
    SCOPED_TRACE("block " + std::to_string(block));
    CandidateScanner scanner(pattern, fixed, kWindow);
    std::vector<Seen> seen;
    const CandidateScanner::Visit visit = [&](std::uint64_t offset, std::span<const std::uint8_t> window) {
      seen.push_back({offset, Bytes(window.begin(), window.end())});
    };
    for (std::size_t at = 0; at < data.size(); at += block) {
      scanner.Feed({data.data() + at, std::min(block, data.size() - at)}, visit);
    }
    scanner.Finish(visit);
    EXPECT_TRUE(seen == expected) << seen.size() << " visits, " << expected.size() << " expected";
  }
}

}  // namespace
}  // namespace velkaro
