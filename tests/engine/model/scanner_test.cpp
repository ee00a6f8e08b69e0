#include "model/scanner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <ostream>
#include <random>
#include <span>
#include <string>
#include <tuple>
#include <vector>

#include "model/patch_table.h"
#include "model/progress.h"
#include "model/stretch.h"

namespace velkaro {

// Kernels by name in the tests' parameters.
void PrintTo(ScanKernel kernel, std::ostream* os) { *os << ScanKernelName(kernel); }

namespace {

using Bytes = std::vector<std::uint8_t>;

// A stretch the edition's scanner and RecognizeAt find together.
struct Found {
  std::uint64_t offset;
  DisplaySize size;
  friend bool operator==(const Found&, const Found&) = default;
};

std::ostream& operator<<(std::ostream& os, const Found& f) {
  return os << f.size.width << "x" << f.size.height << " at " << f.offset;
}

// The kernels this build holds; those the processor lacks are skipped where they are used.
std::vector<ScanKernel> BuiltKernels() {
#if defined(__x86_64__) || defined(__i386__)
  return {ScanKernel::Scalar, ScanKernel::Sse2, ScanKernel::Avx2};
#else
  return {ScanKernel::Scalar};
#endif
}

std::string KernelTestName(ScanKernel kernel) { return std::string(ScanKernelName(kernel)); }

// Every stretch of the edition recognised in `data` fed in blocks of `block` bytes.
std::vector<Found> RecognizeInBlocks(const Bytes& data, GameEdition edition, std::size_t block,
                                     ScanKernel kernel = FastestScanKernel()) {
  CandidateScanner scanner = EditionScanner(edition, kernel);
  std::vector<Found> found;
  const CandidateScanner::Visit visit = [&](std::uint64_t offset, std::span<const std::uint8_t> window) {
    if (const auto size = RecognizeAt(edition, window)) found.push_back({offset, *size});
  };
  for (std::size_t at = 0; at < data.size(); at += block) {
    scanner.Feed({data.data() + at, std::min(block, data.size() - at)}, visit);
  }
  scanner.Finish(visit);
  return found;
}

// FirstUnpatched over `data` in blocks of `block` bytes, stopping where it says the rest is not needed.
std::optional<std::uint64_t> FirstUnpatchedInBlocks(const Bytes& data, GameEdition edition, std::size_t block,
                                                    ScanKernel kernel = FastestScanKernel()) {
  FirstUnpatched search(edition, kernel);
  bool found = false;
  for (std::size_t at = 0; at < data.size() && !found; at += block) {
    found = search.Feed({data.data() + at, std::min(block, data.size() - at)});
  }
  search.Finish();
  return search.Offset();
}

// The rule applied at every offset of the whole data at once.
std::vector<Found> RecognizeEverywhere(const Bytes& data, GameEdition edition) {
  std::vector<Found> found;
  for (std::size_t at = 0; at < data.size(); ++at) {
    if (const auto size = RecognizeAt(edition, std::span<const std::uint8_t>(data).subspan(at))) {
      found.push_back({at, *size});
    }
  }
  return found;
}

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

const Bytes kSig1 = BuildStretch(GameEdition::Edition1, kOriginalSize);
const Bytes kSig2 = BuildStretch(GameEdition::Edition2, kOriginalSize);

struct ScanCase {
  const char* name;
  Bytes data;
  GameEdition edition;
  std::vector<Found> expected;  // every recognised stretch, in stream order
};

void PrintTo(const ScanCase& c, std::ostream* os) { *os << c.name; }

std::vector<ScanCase> ScanCases() {
  using E = GameEdition;
  const Bytes patched1 = BuildStretch(E::Edition1, {1280, 720});
  const Bytes wide1 = BuildStretch(E::Edition1, {2560, 1600});  // recognised only before 00 00
  const Bytes full2 = BuildStretch(E::Edition2, {1920, 1080});
  Bytes highHalfSet = BuildStretch(E::Edition1, {1920, 1080});
  highHalfSet[3] = 0x01;  // the width constant's high half, compared as 00 00
  Bytes lastByteOff = kSig2;
  lastByteOff.back() = 0x02;
  return {
      {"empty", {}, E::Edition1, {}},
      {"shorter than the signature", {0xB8, 0x80, 0x02}, E::Edition1, {}},
      {"at offset 0", Concat({kSig1, {1, 2, 3}}), E::Edition1, {{0, kOriginalSize}}},
      {"the last bytes of the stream", Concat({{9, 9, 9}, kSig1}), E::Edition1, {{3, kOriginalSize}}},
      {"one byte past it before the end", Concat({{9}, kSig2, {0}}), E::Edition2, {{1, kOriginalSize}}},
      {"cut off by the end", Concat({{9}, Bytes(kSig1.begin(), kSig1.begin() + 5)}), E::Edition1, {}},
      {"first five bytes at the end", {0x00, 0xB8, 0x80, 0x02, 0x00, 0x00}, E::Edition1, {}},
      {"a known size cut off by the end", Concat({{1, 2, 3}, Bytes(full2.begin(), full2.end() - 1)}), E::Edition2, {}},
      {"begins at the byte that ended a candidate",
       {0xB8, 0xB8, 0x80, 0x02, 0x00, 0x00, 0xBE, 0xE0, 0x01},
       E::Edition1,
       {{1, kOriginalSize}}},
      {"begins inside an abandoned candidate",
       {0xC7, 0x00, 0x80, 0x02, 0x00, 0x00, 0xC7, 0x00, 0x80, 0x02, 0x00, 0x00, 0xC7, 0x01, 0xE0, 0x01},
       E::Edition2,
       {{6, kOriginalSize}}},
      {"after a candidate failing at its last byte",
       {0xB8, 0x80, 0x02, 0x00, 0x00, 0xBE, 0xE0, 0x02, 0xB8, 0x80, 0x02, 0x00, 0x00, 0xBE, 0xE0, 0x01},
       E::Edition1,
       {{8, kOriginalSize}}},
      {"first of two", Concat({{7}, kSig2, {7, 7}, kSig2}), E::Edition2, {{1, kOriginalSize}, {13, kOriginalSize}}},
      {"only the other edition", Concat({{7}, kSig2}), E::Edition1, {}},
      {"a patched one before an unpatched one",
       Concat({{7, 7}, patched1, {7}, kSig1, {7}}),
       E::Edition1,
       {{2, {1280, 720}}, {11, kOriginalSize}}},
      {"an unknown size", Concat({{7}, BuildStretch(E::Edition1, {800, 600}), {9, 9}}), E::Edition1, {}},
      {"a non-zero high half", Concat({{7}, highHalfSet, {0, 0}}), E::Edition1, {}},
      {"one byte off", Concat({{7}, lastByteOff, {0, 0}}), E::Edition2, {}},
      {"any size ends the stream before its 00 00", Concat({{7}, wide1, {0}}), E::Edition1, {}},
      {"any size followed by 00 00 at the end", Concat({{7}, wide1, {0, 0}}), E::Edition1, {{1, {2560, 1600}}}},
      // A candidate whose variable fields hold the first byte: the next starts inside it.
      {"a start inside a candidate's fields",
       Concat({{0xB8, 0xB8, 0xB8, 0x00, 0x00, 0xBE}, kSig1}),
       E::Edition1,
       {{6, kOriginalSize}}},
  };
}

// Every scanning edge case fed in every block size from 1 to past the whole
// stream, by every kernel: the recognised stretches, and the dialog's first
// unpatched one, are the same whatever the blocks.
class ScanTable : public ::testing::TestWithParam<std::tuple<ScanKernel, ScanCase>> {
 protected:
  void SetUp() override {
    if (!ScanKernelRuns(std::get<0>(GetParam()))) GTEST_SKIP() << "the processor lacks this kernel's instructions";
  }
};

TEST_P(ScanTable, FindsTheSameStretchesWhateverTheBlockSize) {
  const auto& [kernel, c] = GetParam();
  ASSERT_EQ(RecognizeEverywhere(c.data, c.edition), c.expected) << "the case holds what it says";
  // The dialog's stretch: the first that holds the signature as it is.
  std::optional<std::uint64_t> unpatched;
  for (const Found& f : c.expected) {
    if (f.size == kOriginalSize) {
      unpatched = f.offset;
      break;
    }
  }
  for (std::size_t block = 1; block <= c.data.size() + 1; ++block) {
    SCOPED_TRACE("block " + std::to_string(block));
    EXPECT_EQ(RecognizeInBlocks(c.data, c.edition, block, kernel), c.expected);
    EXPECT_EQ(FirstUnpatchedInBlocks(c.data, c.edition, block, kernel), unpatched);
  }
}

INSTANTIATE_TEST_SUITE_P(EdgeCases, ScanTable,
                         ::testing::Combine(::testing::ValuesIn(BuiltKernels()), ::testing::ValuesIn(ScanCases())),
                         [](const auto& info) {
                           std::string name = KernelTestName(std::get<0>(info.param)) + "_";
                           for (const char ch : std::string(std::get<1>(info.param).name)) {
                             name += std::isalnum(static_cast<unsigned char>(ch)) != 0 ? ch : '_';
                           }
                           return name;
                         });

// The same tests for each kernel, skipped where the processor lacks its instructions.
class EachKernel : public ::testing::TestWithParam<ScanKernel> {
 protected:
  void SetUp() override {
    if (!ScanKernelRuns(GetParam())) GTEST_SKIP() << "the processor lacks this kernel's instructions";
  }
};

// Against the rule at every offset, on random data from few byte values (so
// that candidates and near misses abound) with stretches of both editions put
// in: every recognised stretch, and the dialog's first unpatched one, which is
// the first occurrence of the signature byte for byte.
TEST_P(EachKernel, AgreesWithTheRuleAtEveryOffsetOnRandomData) {
  const ScanKernel kernel = GetParam();
  const Bytes alphabet{0xB8, 0x80, 0x02, 0x00, 0xBE, 0xE0, 0x01, 0xC7, 0x05};
  std::mt19937 random(12345);
  for (int round = 0; round < 400; ++round) {
    const GameEdition edition = kAllEditions[round % 2];
    // Long enough for the widest kernel's four vectors between two branches, and their tail.
    Bytes data(random() % 600);
    for (auto& b : data) b = alphabet[random() % alphabet.size()];
    const Bytes stretches[] = {kSig1, kSig2, BuildStretch(edition, {1280, 720}), BuildStretch(edition, {2560, 1600})};
    for (int put = static_cast<int>(random() % 3); put > 0; --put) {
      const Bytes& which = stretches[random() % std::size(stretches)];
      if (data.size() <= which.size()) break;
      std::copy(which.begin(), which.end(),
                data.begin() + static_cast<std::ptrdiff_t>(random() % (data.size() - which.size())));
    }
    const std::size_t block = 1 + random() % 400;  // small blocks and ones past the kernels' widths
    SCOPED_TRACE(::testing::Message() << "round " << round << ", block " << block);
    EXPECT_EQ(RecognizeInBlocks(data, edition, block, kernel), RecognizeEverywhere(data, edition));
    const Bytes& signature = edition == GameEdition::Edition1 ? kSig1 : kSig2;
    const auto at = std::search(data.begin(), data.end(), signature.begin(), signature.end());
    const std::optional<std::uint64_t> expected =
        at == data.end() ? std::nullopt : std::optional(static_cast<std::uint64_t>(at - data.begin()));
    EXPECT_EQ(FirstUnpatchedInBlocks(data, edition, block, kernel), expected);
  }
}

// One signature, or a near miss of it, alone in filler at every position of a
// block that starts at every alignment: the kernels' unaligned head, their
// vectors, the groups of vectors between two branches and the last starts
// each visit it, the block's last bytes hand it to the next, and a near miss
// is never visited.
TEST_P(EachKernel, FindsALoneSignatureAtEveryPositionAndAlignment) {
  const ScanKernel kernel = GetParam();
  Bytes nearMiss = kSig1;
  nearMiss[3] = 0x01;  // first byte and the tested other byte still match
  Bytes firstOnly = kSig1;
  firstOnly[5] = 0x90;
  struct Case {
    const char* name;
    const Bytes& put;
    bool found;
  };
  const Case cases[] = {
      {"the signature", kSig1, true}, {"a fixed byte off", nearMiss, false}, {"only the first byte", firstOnly, false}};
  constexpr std::size_t kBlock = 300;
  for (const Case& c : cases) {
    for (std::size_t align = 0; align < 64; align += 3) {
      for (std::size_t offset = 0; offset + c.put.size() <= kBlock + 40; ++offset) {
        SCOPED_TRACE(::testing::Message() << c.name << " at " << offset << ", block aligned +" << align);
        Bytes room(align + kBlock + 40, 0x90);  // the stream: kBlock bytes at +align, then 40 more
        std::copy(c.put.begin(), c.put.end(), room.begin() + static_cast<std::ptrdiff_t>(align + offset));
        CandidateScanner scanner = EditionScanner(GameEdition::Edition1, kernel);
        std::vector<std::uint64_t> seen;
        const CandidateScanner::Visit visit = [&](std::uint64_t at, std::span<const std::uint8_t>) {
          seen.push_back(at);
        };
        scanner.Feed({room.data() + align, kBlock}, visit);
        scanner.Feed({room.data() + align + kBlock, 40}, visit);
        scanner.Finish(visit);
        EXPECT_EQ(seen, c.found ? std::vector<std::uint64_t>{offset} : std::vector<std::uint64_t>{});
      }
    }
  }
}

// Once found, the rest of the stream is not needed: Feed says so as soon as
// the block that completes the stretch and the two bytes after it arrives.
TEST(FirstUnpatched, SaysWhenTheRestOfTheStreamIsNotNeeded) {
  struct Case {
    const char* name;
    std::size_t offset;  // of the signature in 64 bytes of filler
    std::size_t blocks;  // fed in 16-byte blocks before Feed returns true; 0: never
  };
  const Case cases[] = {
      {"in the first block", 2, 1},
      {"ends the first block with what follows it", 6, 1},
      {"what follows it in the next block", 7, 2},
      {"the stream's last bytes: found by Finish", 56, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes data(64, 0x90);
    std::copy(kSig1.begin(), kSig1.end(), data.begin() + static_cast<std::ptrdiff_t>(c.offset));
    FirstUnpatched search(GameEdition::Edition1);
    std::size_t blocks = 0;
    for (std::size_t at = 0; at < data.size(); at += 16) {
      if (search.Feed({data.data() + at, 16})) {
        blocks = at / 16 + 1;
        break;
      }
    }
    EXPECT_EQ(blocks, c.blocks);
    if (blocks == 0) search.Finish();
    EXPECT_EQ(search.Offset(), std::optional<std::uint64_t>(c.offset));
  }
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

// Every start whose fixed bytes match is visited once, in order, with its full
// window (or what the stream's end leaves of it), however the stream is cut:
// against a brute-force search over random data dense with near-matches.
TEST_P(EachKernel, VisitsEveryCandidateOnceWhateverTheBlocks) {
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
    CandidateScanner scanner(pattern, fixed, kWindow, GetParam());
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

INSTANTIATE_TEST_SUITE_P(Kernels, EachKernel, ::testing::ValuesIn(BuiltKernels()),
                         [](const auto& info) { return KernelTestName(info.param); });

// Scanners use the widest kernel the processor runs; one asked for a kernel
// that does not run here scans with the scalar one rather than with none.
TEST(ScanKernels, TheWidestThatRunsIsUsed) {
  EXPECT_TRUE(ScanKernelRuns(ScanKernel::Scalar));
  EXPECT_FALSE(ScanKernelRuns(ScanKernel::Simd128)) << "a native build";
#if defined(__x86_64__) || defined(__i386__)
  __builtin_cpu_init();
  const bool avx2 = __builtin_cpu_supports("avx2") != 0;
  EXPECT_TRUE(ScanKernelRuns(ScanKernel::Sse2));
  EXPECT_EQ(ScanKernelRuns(ScanKernel::Avx2), avx2);
  EXPECT_EQ(FastestScanKernel(), avx2 ? ScanKernel::Avx2 : ScanKernel::Sse2);
#else
  EXPECT_EQ(FastestScanKernel(), ScanKernel::Scalar);
#endif
  const Bytes data = Concat({{7}, kSig1, {0, 0}, Bytes(200, 0x90), kSig1});
  for (const ScanKernel kernel : kAllScanKernels) {
    SCOPED_TRACE(KernelTestName(kernel));
    EXPECT_EQ(RecognizeInBlocks(data, GameEdition::Edition1, data.size(), kernel),
              (std::vector<Found>{{1, kOriginalSize}, {211, kOriginalSize}}));
  }
}

}  // namespace
}  // namespace velkaro
