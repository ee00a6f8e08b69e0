#include "common/patch_run.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "recording_view.h"
#include "support/engine_test_support.h"

namespace velkaro {
namespace {

using testing::Bytes;
using testing::kUnpatchedCalls;
using testing::ReadBytes;
using testing::RecordingView;
using testing::Signature;
using testing::TempDir;
using testing::With;

struct RunCase {
  const char* name;
  Bytes data;
  GameEdition edition;
  ResolutionPreset preset;
  std::optional<std::size_t> patchedAt;
};

// What the run writes where; the scanning edge cases themselves (candidates
// that fail, stretches cut off, blocks of every size) are the scanner's table.
std::vector<RunCase> RunCases() {
  using E = GameEdition;
  using R = ResolutionPreset;
  const Bytes s1 = Signature(E::Edition1), s2 = Signature(E::Edition2);
  Bytes twoOccurrences(40, 0x90);
  twoOccurrences = With(With(twoOccurrences, 3, s2), 25, s2);
  Bytes atEnd(20, 0x11);
  atEnd = With(atEnd, 12, s1);
  Bytes patchedFirst(40, 0x90);
  patchedFirst = With(With(patchedFirst, 4, BuildReplacement(E::Edition1, R::Res1366x768)), 26, s1);
  return {
      {"empty file", {}, E::Edition1, R::Res1280x720, std::nullopt},
      {"at offset 0", With(Bytes(12, 0), 0, s1), E::Edition1, R::Res1366x768, 0},
      {"the last bytes", atEnd, E::Edition1, R::Res1920x1080, 12},
      {"two occurrences", twoOccurrences, E::Edition2, R::Res1920x1080, 3},
      {"only the other edition", With(Bytes(16, 0), 2, s2), E::Edition1, R::Res1280x720, std::nullopt},
      {"already patched", With(Bytes(16, 0), 2, BuildReplacement(E::Edition1, R::Res1280x720)), E::Edition1,
       R::Res1920x1080, std::nullopt},
      {"a patched one, then the signature", patchedFirst, E::Edition1, R::Res1280x720, 26},
  };
}

TEST(RunPatch, RewritesOnlyTheFirstOccurrence) {
  for (const RunCase& c : RunCases()) {
    for (std::size_t block : {std::size_t{3}, kDefaultBlockSize}) {
      SCOPED_TRACE(::testing::Message() << c.name << ", block " << block);
      TempDir dir;
      const auto file = dir.Write("GAME.EXE", c.data);
      RecordingView view;
      PatchOutcome outcome;
      const bool patched = RunPatch(file, c.edition, c.preset, view, PatchOptions{nullptr, block}, &outcome);

      Bytes expected = c.data;
      if (c.patchedAt) expected = With(expected, *c.patchedAt, BuildReplacement(c.edition, c.preset));
      EXPECT_EQ(patched, c.patchedAt.has_value());
      EXPECT_EQ(ReadBytes(file), expected);
      EXPECT_EQ(outcome.status, c.patchedAt ? PatchStatus::Patched : PatchStatus::NotFound);
      if (c.patchedAt) {
        EXPECT_EQ(outcome.offset, *c.patchedAt);
      }
      ASSERT_GE(view.calls.size(), 3u);
      EXPECT_EQ(view.calls[view.calls.size() - 2],
                std::string("message ") + (c.patchedAt ? "Patched Successfully!" : "Not Patched!"));
    }
  }
}

TEST(RunPatch, DrivesTheViewInOrderWithDistinctRisingPositions) {
  TempDir dir;
  Bytes data(64 * 1024, 0x42);
  data = With(data, 40000, Signature(GameEdition::Edition2));
  const auto file = dir.Write("game.exe", data);
  RecordingView view;
  ASSERT_TRUE(
      RunPatch(file, GameEdition::Edition2, ResolutionPreset::Res1280x720, view, PatchOptions{nullptr, 1000, {}}));

  const std::vector<std::string> head(view.calls.begin(), view.calls.begin() + 4);
  EXPECT_EQ(head, (std::vector<std::string>{"range 0 255", "pos 0", "go off", "cancel off"}));
  const std::vector<std::string> tail(view.calls.end() - 3, view.calls.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"pos 255", "message Patched Successfully!", "cancel on"}));
  // One position before each of the 41 blocks read up to the match (the bar moves ~4 per block), then 255.
  ASSERT_EQ(view.positions.size(), 42u);
  EXPECT_EQ(view.positions.front(), 0);
  EXPECT_EQ(view.positions.back(), 255);
  for (std::size_t i = 1; i < view.positions.size(); ++i) EXPECT_LT(view.positions[i - 1], view.positions[i]);
  EXPECT_EQ(std::count(view.calls.begin(), view.calls.end(), "go on"), 0);
}

TEST(RunPatch, AFileThatCannotBePatchedEndsWithTheSameCalls) {
  TempDir dir;
  const auto file = dir.Write("empty.exe", {});
  RecordingView view;
  EXPECT_FALSE(RunPatch(file, GameEdition::Edition1, ResolutionPreset::Res1280x720, view));
  EXPECT_EQ(view.calls, kUnpatchedCalls);

  RecordingView missing;
  EXPECT_FALSE(RunPatch(dir.Path() / "missing.exe", GameEdition::Edition1, ResolutionPreset::Res1280x720, missing));
  EXPECT_EQ(missing.calls, kUnpatchedCalls);
}

TEST(RunPatch, RejectsValuesOutsideTheEnumerations) {
  TempDir dir;
  const Bytes data = Signature(GameEdition::Edition1);
  const auto file = dir.Write("game.exe", data);
  RecordingView view;
  PatchOutcome outcome;
  EXPECT_FALSE(RunPatch(file, static_cast<GameEdition>(2), ResolutionPreset::Res1280x720, view, {}, &outcome));
  EXPECT_EQ(outcome.status, PatchStatus::InvalidRequest);
  EXPECT_FALSE(RunPatch(file, GameEdition::Edition1, static_cast<ResolutionPreset>(-1), view, {}, &outcome));
  EXPECT_EQ(outcome.status, PatchStatus::InvalidRequest);
  EXPECT_EQ(ReadBytes(file), data);
}

// A dialog's radio values become a request only when both are in their enumerations.
TEST(MakeRunRequest, TakesOnlyValuesOfTheEnumerations) {
  struct Case {
    int edition;
    int preset;
    bool made;
  };
  const Case cases[] = {{0, 0, true}, {1, 2, true}, {-1, 0, false}, {0, -1, false}, {2, 0, false}, {1, 3, false}};
  PatchOptions options;
  options.blockSize = 77;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.edition) + "," + std::to_string(c.preset));
    const std::optional<RunRequest> request = MakeRunRequest("/games/GAME.EXE", c.edition, c.preset, options);
    ASSERT_EQ(request.has_value(), c.made);
    if (request) {
      EXPECT_EQ(request->file, std::filesystem::path("/games/GAME.EXE"));
      EXPECT_EQ(static_cast<int>(request->edition), c.edition);
      EXPECT_EQ(static_cast<int>(request->preset), c.preset);
      EXPECT_EQ(request->options.blockSize, 77u);
    }
  }
}

}  // namespace
}  // namespace velkaro
