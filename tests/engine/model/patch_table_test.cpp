#include "model/patch_table.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace velkaro {
namespace {

using Bytes = std::vector<std::uint8_t>;

struct ReplacementCase {
  GameEdition edition;
  ResolutionPreset preset;
  Bytes written;
};

const ReplacementCase kReplacements[] = {
    {GameEdition::Edition1, ResolutionPreset::Res1280x720, {0xB8, 0x00, 0x05, 0x00, 0x00, 0xBE, 0xD0, 0x02}},
    {GameEdition::Edition1, ResolutionPreset::Res1366x768, {0xB8, 0x56, 0x05, 0x00, 0x00, 0xBE, 0x00, 0x03}},
    {GameEdition::Edition1, ResolutionPreset::Res1920x1080, {0xB8, 0x80, 0x07, 0x00, 0x00, 0xBE, 0x38, 0x04}},
    {GameEdition::Edition2,
     ResolutionPreset::Res1280x720,
     {0xC7, 0x00, 0x00, 0x05, 0x00, 0x00, 0xC7, 0x01, 0xD0, 0x02}},
    {GameEdition::Edition2,
     ResolutionPreset::Res1366x768,
     {0xC7, 0x00, 0x56, 0x05, 0x00, 0x00, 0xC7, 0x01, 0x00, 0x03}},
    {GameEdition::Edition2,
     ResolutionPreset::Res1920x1080,
     {0xC7, 0x00, 0x80, 0x07, 0x00, 0x00, 0xC7, 0x01, 0x38, 0x04}},
};

// "Edition1_1280x720".
std::string CaseName(const ReplacementCase& c) {
  const DisplaySize size = GetPresetSize(c.preset);
  return "Edition" + std::to_string(EditionNumber(c.edition)) + "_" + std::to_string(size.width) + "x" +
         std::to_string(size.height);
}

void PrintTo(const ReplacementCase& c, std::ostream* os) { *os << CaseName(c); }

class ReplacementTable : public ::testing::TestWithParam<ReplacementCase> {};

TEST_P(ReplacementTable, BuildsTheBytesWrittenForEachEditionAndPreset) {
  const ReplacementCase& c = GetParam();
  EXPECT_EQ(BuildReplacement(c.edition, c.preset), c.written);
}

TEST_P(ReplacementTable, DiffersFromTheSignatureOnlyInTheTwoFields) {
  const ReplacementCase& c = GetParam();
  const EditionPatch& row = GetEditionPatch(c.edition);
  const Bytes replacement = BuildReplacement(c.edition, c.preset);
  ASSERT_EQ(replacement.size(), row.signature.size());
  for (std::size_t i = 0; i < replacement.size(); ++i) {
    const bool inField = (i - row.widthOffset < 2) || (i - row.heightOffset < 2);
    if (!inField) {
      EXPECT_EQ(replacement[i], row.signature[i]) << "byte " << i;
    }
  }
  const DisplaySize size = GetPresetSize(c.preset);
  EXPECT_EQ(replacement[row.widthOffset] | replacement[row.widthOffset + 1] << 8, size.width);
  EXPECT_EQ(replacement[row.heightOffset] | replacement[row.heightOffset + 1] << 8, size.height);
}

INSTANTIATE_TEST_SUITE_P(AllPairs, ReplacementTable, ::testing::ValuesIn(kReplacements),
                         [](const ::testing::TestParamInfo<ReplacementCase>& info) { return CaseName(info.param); });

// The programs hold the table masked: what the model hands out is the game's
// code byte for byte, with its two fields where they are.
TEST(EditionTable, YieldsEachEditionsSignatureAndFields) {
  struct Row {
    GameEdition edition;
    Bytes signature;
    std::size_t widthOffset;
    std::size_t heightOffset;
  };
  const Row rows[] = {
      {GameEdition::Edition1, {0xB8, 0x80, 0x02, 0x00, 0x00, 0xBE, 0xE0, 0x01}, 1, 6},
      {GameEdition::Edition2, {0xC7, 0x00, 0x80, 0x02, 0x00, 0x00, 0xC7, 0x01, 0xE0, 0x01}, 2, 8},
  };
  for (const Row& expected : rows) {
    SCOPED_TRACE(EditionName(expected.edition));
    const EditionPatch& row = GetEditionPatch(expected.edition);
    EXPECT_EQ(Bytes(row.signature.begin(), row.signature.end()), expected.signature);
    EXPECT_EQ(row.widthOffset, expected.widthOffset);
    EXPECT_EQ(row.heightOffset, expected.heightOffset);
    EXPECT_EQ(BuildStretch(expected.edition, kOriginalSize), expected.signature);
    // One table, handed out the same on every call.
    EXPECT_EQ(&GetEditionPatch(expected.edition), &row);
  }
}

// The table is unmasked on first use: threads that race for it all get the
// one table (each case runs in a process of its own, so this is the first use).
TEST(EditionTable, FirstUseFromSeveralThreadsSeesOneTable) {
  constexpr int kThreads = 4;
  std::vector<const EditionPatch*> seen(kThreads);
  std::vector<Bytes> built(kThreads);
  std::vector<std::thread> threads;
  threads.reserve(kThreads);
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&seen, &built, i] {
      seen[i] = &GetEditionPatch(GameEdition::Edition2);
      built[i] = BuildStretch(GameEdition::Edition2, kOriginalSize);
    });
  }
  for (std::thread& t : threads) t.join();
  for (int i = 0; i < kThreads; ++i) {
    EXPECT_EQ(seen[i], &GetEditionPatch(GameEdition::Edition2));
    EXPECT_EQ(built[i], (Bytes{0xC7, 0x00, 0x80, 0x02, 0x00, 0x00, 0xC7, 0x01, 0xE0, 0x01}));
  }
}

// Any size, the extremes included, lands in the two fields and nowhere else;
// 640 x 480 gives back the signature itself.
TEST(EditionTable, BuildStretchWritesOnlyTheTwoFields) {
  const DisplaySize sizes[] = {kOriginalSize, {0, 0}, {0xFFFF, 0xFFFF}, {0x0102, 0x0304}, {3840, 2160}};
  for (GameEdition edition : kAllEditions) {
    const EditionPatch& row = GetEditionPatch(edition);
    const Bytes signature(row.signature.begin(), row.signature.end());
    for (const DisplaySize size : sizes) {
      SCOPED_TRACE(std::string(EditionName(edition)) + " " + std::to_string(size.width) + "x" +
                   std::to_string(size.height));
      const Bytes stretch = BuildStretch(edition, size);
      ASSERT_EQ(stretch.size(), signature.size());
      EXPECT_EQ(stretch[row.widthOffset] | stretch[row.widthOffset + 1] << 8, size.width);
      EXPECT_EQ(stretch[row.heightOffset] | stretch[row.heightOffset + 1] << 8, size.height);
      for (std::size_t i = 0; i < stretch.size(); ++i) {
        const bool inField = (i - row.widthOffset < 2) || (i - row.heightOffset < 2);
        if (!inField) {
          EXPECT_EQ(stretch[i], signature[i]) << "byte " << i;
        }
      }
    }
    EXPECT_EQ(BuildStretch(edition, kOriginalSize), signature);
  }
}

TEST(CheckedConversions, AcceptOnlyTheEnumeratedValues) {
  struct Case {
    int value;
    bool edition;
    bool preset;
  };
  const Case cases[] = {{-1, false, false}, {0, true, true},   {1, true, true},
                        {2, false, true},   {3, false, false}, {1000, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    const auto edition = ToGameEdition(c.value);
    const auto preset = ToResolutionPreset(c.value);
    EXPECT_EQ(edition.has_value(), c.edition);
    EXPECT_EQ(preset.has_value(), c.preset);
    if (edition) {
      EXPECT_EQ(static_cast<int>(*edition), c.value);
    }
    if (preset) {
      EXPECT_EQ(static_cast<int>(*preset), c.value);
    }
  }
}

}  // namespace
}  // namespace velkaro
