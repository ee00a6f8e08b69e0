// Resize: patch, re-patch, restore and dry run over one file.
#include "patch/resize.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "model/sizes.h"
#include "patch/backup.h"
#include "patch/recognition.h"
#include "support/engine_test_support.h"
#include "support/spy_ops.h"
#include "support/stretch_files.h"

namespace velkaro {
namespace {

using testing::AsInCode;
using testing::Bytes;
using testing::Explain;
using testing::HeldFile;
using testing::kFill;
using testing::Put;
using testing::ReadBytes;
using testing::ResizeTo;
using testing::SpyOps;
using testing::TempDir;
using testing::WithStretch;
using testing::WriteBytes;

TEST(Resize, PatchRepatchAndRestoreGiveBackTheOriginalBytes) {
  for (const GameEdition edition : kAllEditions) {
    SCOPED_TRACE(std::string(EditionName(edition)));
    const ByteString signature = BuildStretch(edition, kOriginalSize);
    Bytes original(100, kFill);
    Put(original, 45, signature);
    original[45 + signature.size()] = 0x00;  // the height constant's high half, never touched
    TempDir dir;
    const auto file = dir.Write("game.exe", original);
    PatchOptions options;
    options.blockSize = 8;  // the stretch straddles blocks

    const DisplaySize steps[] = {{1366, 768}, {3840, 2160}, kOriginalSize};
    DisplaySize before = kOriginalSize;
    for (const DisplaySize target : steps) {
      SCOPED_TRACE(SizeName(target));
      const ResizeOutcome out = Resize(file, ResizeTo(target), {}, options);
      ASSERT_EQ(out.status, ResizeStatus::Changed) << Explain(out.run);
      EXPECT_EQ(out.edition, edition);
      EXPECT_EQ(out.offset, 45u);
      EXPECT_EQ(out.before, before);
      EXPECT_EQ(out.oldBytes, BuildStretch(edition, before));
      EXPECT_EQ(out.newBytes, BuildStretch(edition, target));
      Bytes expected = original;
      Put(expected, 45, BuildStretch(edition, target));
      EXPECT_EQ(ReadBytes(file), expected);
      before = target;
    }
    EXPECT_EQ(ReadBytes(file), original);
  }
}

TEST(Resize, AtTheTargetAlreadyWritesNothing) {
  TempDir dir;
  const Bytes bytes = WithStretch(30, 3, BuildStretch(GameEdition::Edition2, {2560, 1440}));
  const auto file = dir.Write("g.exe", bytes);
  SpyOps ops;
  PatchOptions options;
  options.ops = &ops;
  ResizeRequest request = ResizeTo({2560, 1440});
  request.backup = true;
  const ResizeOutcome out = Resize(file, request, {}, options);
  EXPECT_EQ(out.status, ResizeStatus::AlreadyThere);
  EXPECT_EQ(out.offset, 3u);
  EXPECT_EQ(ops.writes, 0);
  EXPECT_EQ(ReadBytes(file), bytes);
  EXPECT_FALSE(std::filesystem::exists(BackupPath(file))) << "no write, so no backup";
}

// Several stretches of the edition: which is the game's cannot be told, so
// none changes until an offset picks one.
TEST(Resize, SeveralStretchesOfTheEditionNeedAnOffset) {
  Bytes bytes(120, kFill);
  Put(bytes, 10, BuildStretch(GameEdition::Edition1, {1920, 1080}));
  Put(bytes, 80, AsInCode(GameEdition::Edition1, kOriginalSize));
  TempDir dir;
  const auto file = dir.Write("g.exe", bytes);

  for (const bool dryRun : {false, true}) {
    ResizeRequest request = ResizeTo(kOriginalSize);
    request.dryRun = dryRun;
    const ResizeOutcome several = Resize(file, request, {});
    EXPECT_EQ(several.status, ResizeStatus::Several);
    ASSERT_EQ(several.candidates.size(), 2u);
    EXPECT_EQ(several.candidates[0].offset, 10u);
    EXPECT_EQ(several.candidates[0].size, (DisplaySize{1920, 1080}));
    EXPECT_EQ(several.candidates[1].offset, 80u);
    EXPECT_EQ(several.candidates[1].size, kOriginalSize);
    EXPECT_EQ(ReadBytes(file), bytes);
  }

  ResizeRequest request = ResizeTo({2560, 1600});
  request.offset = 81;
  EXPECT_EQ(Resize(file, request, {}).status, ResizeStatus::Absent) << "no stretch at 81";
  EXPECT_EQ(ReadBytes(file), bytes);

  request.offset = 80;
  const ResizeOutcome out = Resize(file, request, {});
  ASSERT_EQ(out.status, ResizeStatus::Changed);
  EXPECT_EQ(out.offset, 80u);
  EXPECT_EQ(out.before, kOriginalSize);
  Bytes expected = bytes;
  Put(expected, 80, BuildStretch(GameEdition::Edition1, {2560, 1600}));
  EXPECT_EQ(ReadBytes(file), expected);
}

TEST(Resize, NeedsAnEditionWhenTheFileHoldsBoth) {
  Bytes bytes(100, kFill);
  Put(bytes, 10, BuildStretch(GameEdition::Edition1, kOriginalSize));
  Put(bytes, 50, BuildStretch(GameEdition::Edition2, {1280, 720}));
  TempDir dir;
  const auto file = dir.Write("both.exe", bytes);

  const ResizeOutcome both = Resize(file, ResizeTo({1920, 1080}), {});
  EXPECT_EQ(both.status, ResizeStatus::BothEditions);
  // What there is to choose from, for a front end to offer.
  ASSERT_EQ(both.candidates.size(), 2u);
  EXPECT_EQ(both.candidates[0].edition, GameEdition::Edition1);
  EXPECT_EQ(both.candidates[0].offset, 10u);
  EXPECT_EQ(both.candidates[1].edition, GameEdition::Edition2);
  EXPECT_EQ(both.candidates[1].offset, 50u);
  EXPECT_EQ(both.candidates[1].size, (DisplaySize{1280, 720}));
  EXPECT_EQ(ReadBytes(file), bytes);

  const ResizeOutcome out = Resize(file, ResizeTo({1920, 1080}, GameEdition::Edition2), {});
  ASSERT_EQ(out.status, ResizeStatus::Changed);
  EXPECT_EQ(out.offset, 50u);
  Bytes expected = bytes;
  Put(expected, 50, BuildStretch(GameEdition::Edition2, {1920, 1080}));
  EXPECT_EQ(ReadBytes(file), expected);
}

TEST(Resize, AbsentInvalidAndFailedEndsChangeNothing) {
  TempDir dir;
  const Bytes e1 = WithStretch(40, 8, BuildStretch(GameEdition::Edition1, kOriginalSize));
  const auto file = dir.Write("g.exe", e1);
  {
    SCOPED_TRACE("the other edition");
    const ResizeOutcome out = Resize(file, ResizeTo({1920, 1080}, GameEdition::Edition2), {});
    EXPECT_EQ(out.status, ResizeStatus::Absent);
    EXPECT_EQ(out.searched, GameEdition::Edition2);
  }
  {
    SCOPED_TRACE("no code at all");
    const auto plain = dir.Write("plain.exe", Bytes(64, kFill));
    EXPECT_EQ(Resize(plain, ResizeTo({1920, 1080}), {}).status, ResizeStatus::Absent);
    EXPECT_EQ(ReadBytes(plain), Bytes(64, kFill));
  }
  {
    SCOPED_TRACE("a size outside the limits: nothing opened");
    SpyOps ops;
    PatchOptions options;
    options.ops = &ops;
    for (const DisplaySize size : {DisplaySize{600, 480}, DisplaySize{16400, 9000}, DisplaySize{1000, 1000}}) {
      EXPECT_EQ(Resize(file, ResizeTo(size), {}, options).status, ResizeStatus::InvalidTarget);
    }
    EXPECT_EQ(Resize(file, ResizeTo({1920, 1080}, static_cast<GameEdition>(2)), {}, options).status,
              ResizeStatus::InvalidTarget);
    EXPECT_EQ(ops.opens, 0);
  }
  {
    SCOPED_TRACE("the write fails: the old bytes stay");
    SpyOps ops;
    ops.failWrites = true;
    PatchOptions options;
    options.ops = &ops;
    const ResizeOutcome out = Resize(file, ResizeTo({1920, 1080}), {}, options);
    EXPECT_EQ(out.status, ResizeStatus::Failed);
    EXPECT_EQ(out.run.status, PatchStatus::WriteFailed);
    EXPECT_EQ(out.run.error, SpyOps::kWriteFault);
    EXPECT_EQ(out.offset, 8u);
  }
  {
    SCOPED_TRACE("locked by another run");
    const HeldFile held(file);
    ASSERT_TRUE(held.Held());
    const ResizeOutcome out = Resize(file, ResizeTo({1920, 1080}, GameEdition::Edition1), {});
    EXPECT_EQ(out.status, ResizeStatus::Failed);
    EXPECT_EQ(out.run.status, PatchStatus::Locked);
  }
  EXPECT_EQ(ReadBytes(file), e1);
}

TEST(Resize, DryRunReportsTheChangeAndNeverOpensForWriting) {
  TempDir dir;
  const Bytes bytes = WithStretch(64, 21, BuildStretch(GameEdition::Edition2, {1600, 900}));
  const auto file = dir.Write("g.exe", bytes);
  SpyOps ops;
  ops.refuseWriting = true;
  PatchOptions options;
  options.ops = &ops;
  ResizeRequest request = ResizeTo({1920, 1200});
  request.dryRun = true;
  request.backup = true;
  const ResizeOutcome out = Resize(file, request, {}, options);
  ASSERT_EQ(out.status, ResizeStatus::WouldChange);
  EXPECT_EQ(out.edition, GameEdition::Edition2);
  EXPECT_EQ(out.offset, 21u);
  EXPECT_EQ(out.before, (DisplaySize{1600, 900}));
  EXPECT_EQ(out.oldBytes, BuildStretch(GameEdition::Edition2, {1600, 900}));
  EXPECT_EQ(out.newBytes, BuildStretch(GameEdition::Edition2, {1920, 1200}));
  EXPECT_TRUE(out.backup.empty());
  EXPECT_EQ(ReadBytes(file), bytes);
  EXPECT_FALSE(std::filesystem::exists(BackupPath(file)));

  request.target = {1600, 900};
  EXPECT_EQ(Resize(file, request, {}, options).status, ResizeStatus::AlreadyThere);
}

}  // namespace
}  // namespace velkaro

namespace velkaro {
namespace {

// A stretch whose code goes on with `following`, after which the file ends.
struct FollowingCase {
  const char* name;
  Bytes following;
  DisplaySize start;  // what the stretch holds at first
  bool anySizeFits;   // two zero bytes follow: a size outside the known ones is recognised there
};

void PrintTo(const FollowingCase& c, std::ostream* os) { *os << c.name; }

class WhatFollows : public ::testing::TestWithParam<FollowingCase> {};

// A size is written only where it is recognised afterwards, so that restore
// can always undo it; the known sizes and 640 x 480 are recognised anywhere.
TEST_P(WhatFollows, DecidesWhichSizesCanBeWrittenAndRestoreAlwaysWorks) {
  const FollowingCase& c = GetParam();
  constexpr DisplaySize kUncommon{2560, 1600};
  constexpr DisplaySize kCommon{1366, 768};
  constexpr std::size_t kAt = 20;
  for (const GameEdition edition : kAllEditions) {
    SCOPED_TRACE(std::string(EditionName(edition)));
    const auto file = [&](DisplaySize size) {
      Bytes bytes(kAt, kFill);
      const ByteString stretch = BuildStretch(edition, size);
      bytes.insert(bytes.end(), stretch.begin(), stretch.end());
      bytes.insert(bytes.end(), c.following.begin(), c.following.end());
      return bytes;
    };
    TempDir dir;
    const auto path = dir.Write("game.exe", file(c.start));
    SpyOps ops;
    PatchOptions options{&ops, 8};

    ResizeRequest dry = ResizeTo(kUncommon);
    dry.dryRun = true;
    const ResizeOutcome preview = Resize(path, dry, {}, options);
    EXPECT_EQ(preview.status, c.anySizeFits ? ResizeStatus::WouldChange : ResizeStatus::Unrecognizable);

    const ResizeOutcome uncommon = Resize(path, ResizeTo(kUncommon), {}, options);
    if (c.anySizeFits) {
      ASSERT_EQ(uncommon.status, ResizeStatus::Changed) << Explain(uncommon.run);
      EXPECT_EQ(ReadBytes(path), file(kUncommon));
    } else {
      EXPECT_EQ(uncommon.status, ResizeStatus::Unrecognizable);
      EXPECT_EQ(uncommon.offset, kAt);
      EXPECT_EQ(uncommon.before, c.start);
      EXPECT_EQ(ops.writes, 0);
      EXPECT_EQ(ReadBytes(path), file(c.start));
    }

    const ResizeOutcome common = Resize(path, ResizeTo(kCommon), {}, options);
    ASSERT_EQ(common.status, ResizeStatus::Changed) << Explain(common.run);
    EXPECT_EQ(ReadBytes(path), file(kCommon));
    const Recognition seen = Recognize(path, nullptr, options);
    ASSERT_EQ(seen.stretches.size(), 1u);
    EXPECT_EQ(seen.stretches[0].size, kCommon);

    const ResizeOutcome restored = Resize(path, ResizeTo(kOriginalSize), {}, options);
    ASSERT_EQ(restored.status, ResizeStatus::Changed) << Explain(restored.run);
    EXPECT_EQ(ReadBytes(path), file(kOriginalSize));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Files, WhatFollows,
    ::testing::Values(FollowingCase{"EndsAfterTheCode", {}, kOriginalSize, false},
                      FollowingCase{"EndsAfterOneZeroByte", {0x00}, kOriginalSize, false},
                      FollowingCase{"NonZeroBytes", {0x12, 0x34}, kOriginalSize, false},
                      FollowingCase{"ZeroThenNonZero", {0x00, 0x34}, kOriginalSize, false},
                      FollowingCase{"CommonSizeBeforeNonZeroBytes", {0xFF, 0xFF, 0x00}, {1920, 1080}, false},
                      FollowingCase{"TwoZeroBytes", {0x00, 0x00, 0x90}, kOriginalSize, true},
                      FollowingCase{"CommonSizeBeforeTwoZeroBytes", {0x00, 0x00}, {1920, 1080}, true}),
    [](const auto& info) { return std::string(info.param.name); });

// Runs `change` once, just before the file is opened for writing: what
// another program does between the read-only pass and the locked run.
class ChangeBeforeWriting : public SpyOps {
 public:
  std::function<void()> change;

#ifdef _WIN32
  NativeFile Create(const wchar_t* path, std::uint32_t access, std::uint32_t share, std::uint32_t disposition,
                    std::uint32_t flags) noexcept override {
    if ((access & GENERIC_WRITE) != 0 && change) std::exchange(change, nullptr)();
    return SpyOps::Create(path, access, share, disposition, flags);
  }
#else
  int Open(const char* path, int flags, mode_t mode) noexcept override {
    if ((flags & O_ACCMODE) != O_RDONLY && change) std::exchange(change, nullptr)();
    return SpyOps::Open(path, flags, mode);
  }
#endif
};

TEST(Resize, ChecksWhatFollowsTheCodeAgainUnderTheLock) {
  const ByteString stretch = BuildStretch(GameEdition::Edition1, kOriginalSize);
  Bytes bytes = WithStretch(40, 10, stretch);
  bytes[10 + stretch.size()] = 0x00;
  bytes[11 + stretch.size()] = 0x00;
  TempDir dir;
  const auto file = dir.Write("game.exe", bytes);
  Bytes changed = bytes;
  changed[11 + stretch.size()] = 0x5A;

  ChangeBeforeWriting ops;
  ops.change = [&] { WriteBytes(file, changed); };
  PatchOptions options;
  options.ops = &ops;
  ResizeRequest request = ResizeTo({2560, 1600});
  request.backup = true;
  const ResizeOutcome out = Resize(file, request, {}, options);
  EXPECT_EQ(out.status, ResizeStatus::Unrecognizable) << Explain(out.run);
  EXPECT_EQ(out.offset, 10u);
  EXPECT_EQ(ops.writes, 0);
  EXPECT_EQ(ReadBytes(file), changed);
  EXPECT_FALSE(std::filesystem::exists(BackupPath(file))) << "nothing to be written, so no backup";
}

}  // namespace
}  // namespace velkaro
