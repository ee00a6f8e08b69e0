// The engine's recognition table, its read-only search and Resize (patch,
// re-patch, restore, dry run, backup).
#include "engine/recognition.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <string>
#include <vector>

#include "tests/cli/stretch_files.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace velkaro {
namespace {

using testing::Bytes;
using testing::HeldFile;
using testing::kFill;
using testing::Put;
using testing::ReadAll;
using testing::TempDir;
using testing::WithStretch;

// The order matters: the original size comes first, then KnownSizes() in its own order, so that
// index i here is the size of pattern i in StretchForms.
std::vector<DisplaySize> AllForms() {
  std::vector<DisplaySize> sizes{kOriginalSize};
  sizes.insert(sizes.end(), KnownSizes().begin(), KnownSizes().end());
  return sizes;
}

// Records what is asked of the system and injects failures: opening for
// writing is refused (EACCES), reads fail (EIO), writes fail (ENOSPC).
class SpyOps : public FileOps {
 public:
#ifdef _WIN32
  NativeFile Create(const wchar_t* path, std::uint32_t access, std::uint32_t share, std::uint32_t disposition,
                    std::uint32_t flags) noexcept override {
    // Counted before the refusal, so a refused attempt shows up in `opens` too.
    ++opens;
    if (refuseWriting && (access & GENERIC_WRITE) != 0) {
      ::SetLastError(ERROR_ACCESS_DENIED);
      return INVALID_HANDLE_VALUE;
    }
    return FileOps::Create(path, access, share, disposition, flags);
  }
  bool Read(NativeFile file, void* buf, std::uint32_t count, std::uint32_t* done) noexcept override {
    // With failReadAfter = 1 the first read compares 0 >= 1 and goes through, the second compares
    // 1 >= 1 and fails, as do later ones. While injection is off, the && stops before reads++, so
    // `reads` stays 0.
    if (failReadAfter >= 0 && reads++ >= failReadAfter) {
      ::SetLastError(ERROR_CRC);  // an I/O error
      return false;
    }
    return FileOps::Read(file, buf, count, done);
  }
  bool Write(NativeFile file, const void* buf, std::uint32_t count, std::uint32_t* done) noexcept override {
    // Counts attempts, including those that fail, so a count of 0 means that writing was not even
    // tried.
    ++writes;
    if (failWrites) {
      ::SetLastError(ERROR_DISK_FULL);
      return false;
    }
    return FileOps::Write(file, buf, count, done);
  }
#else
  int Open(const char* path, int flags, mode_t mode) noexcept override {
    ++opens;
    // The access mode is a field of several bits, not a flag: masking with O_ACCMODE and comparing
    // with O_RDONLY refuses both O_WRONLY and O_RDWR.
    if (refuseWriting && (flags & O_ACCMODE) != O_RDONLY) {
      errno = EACCES;
      return -1;
    }
    return FileOps::Open(path, flags, mode);
  }
  ssize_t Read(int fd, void* buf, std::size_t count) noexcept override {
    if (failReadAfter >= 0 && reads++ >= failReadAfter) {
      // A failing call must set errno as well as return -1, because the tests expect that very
      // error in the outcome.
      errno = EIO;
      return -1;
    }
    return FileOps::Read(fd, buf, count);
  }
  ssize_t Write(int fd, const void* buf, std::size_t count) noexcept override {
    ++writes;
    if (failWrites) {
      errno = ENOSPC;
      return -1;
    }
    return FileOps::Write(fd, buf, count);
  }
#endif

  bool refuseWriting = false;
  bool failWrites = false;
  // The number of reads let through before they fail; a negative value turns the injection off.
  int failReadAfter = -1;
  int reads = 0;
  int opens = 0;
  int writes = 0;
};

// ---- the table ----

TEST(KnownSizes, PresetsFirstThenTheCommonSizesWithoutRepeats) {
  const auto sizes = KnownSizes();
  ASSERT_EQ(sizes.size(), 12u);
  for (const ResolutionPreset preset : kAllPresets) {
    // A preset's enum value is its index in the table, so inserting a size before or among the
    // presets breaks this.
    EXPECT_EQ(sizes[static_cast<std::size_t>(preset)], GetPresetSize(preset));
  }
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    EXPECT_NE(sizes[i], kOriginalSize);
    // Compares each pair once, by starting j behind i.
    for (std::size_t j = i + 1; j < sizes.size(); ++j) EXPECT_NE(sizes[i], sizes[j]) << i << " " << j;
  }
  EXPECT_TRUE(IsKnownSize({3440, 1440}));
  EXPECT_FALSE(IsKnownSize({800, 600}));
  EXPECT_FALSE(IsKnownSize(kOriginalSize));
  EXPECT_EQ(SizeName({2560, 1080}), "2560x1080");
}

TEST(StretchForms, AreTheSignatureThenEachKnownSizeAsBuildStretchBuildsThem) {
  for (const GameEdition edition : kAllEditions) {
    const StretchForms& forms = FormsOf(edition);
    const auto sizes = AllForms();
    ASSERT_EQ(forms.Patterns().size(), sizes.size());
    const EditionSignature signature = GetEditionPatch(edition).signature;
    // Form 0 is checked against the edition's own signature, not just against BuildStretch, so the
    // two sources of the original bytes cannot drift apart.
    EXPECT_TRUE(std::equal(forms.Patterns()[0].begin(), forms.Patterns()[0].end(), signature.begin(), signature.end()));
    for (std::size_t i = 0; i < sizes.size(); ++i) {
      EXPECT_EQ(forms.SizeAt(i), sizes[i]);
      const ByteString built = BuildStretch(edition, sizes[i]);
      EXPECT_TRUE(std::equal(forms.Patterns()[i].begin(), forms.Patterns()[i].end(), built.begin(), built.end()));
    }
  }
  // The presets' forms are the dialog's replacements.
  const ByteString e2 = BuildReplacement(GameEdition::Edition2, ResolutionPreset::Res1920x1080);
  // Pattern 0 is the signature, so pattern 3 is the known size at index 2, which has to be
  // 1920x1080.
  const BytePattern form = FormsOf(GameEdition::Edition2).Patterns()[3];
  EXPECT_TRUE(std::equal(form.begin(), form.end(), e2.begin(), e2.end()));
}

// Every edition times every recognised state, at the start of the file, in
// the middle across block boundaries, and as the file's last bytes.
class RecognitionTable : public ::testing::TestWithParam<std::tuple<GameEdition, std::size_t>> {};

TEST_P(RecognitionTable, FindsTheStretchWhereverTheBlocksFall) {
  const auto [edition, formIndex] = GetParam();
  const DisplaySize size = AllForms()[formIndex];
  const ByteString stretch = BuildStretch(edition, size);
  struct Layout {
    std::size_t fileSize, offset, blockSize;
  };
  // Block sizes smaller than or out of step with the stretch force the search to carry a partial
  // match from one block to the next. The last layout leaves no byte behind the stretch, so a
  // search that waits for more input would miss it.
  const Layout layouts[] = {
      {64, 0, kDefaultBlockSize},
      {64, 13, 4},                   // straddles four 4-byte blocks
      {64, 14, 16},                  // straddles the boundary at 16
      {64, 64 - stretch.size(), 7},  // the file's last bytes
  };
  TempDir dir;
  for (const Layout& layout : layouts) {
    SCOPED_TRACE("offset " + std::to_string(layout.offset) + ", block " + std::to_string(layout.blockSize));
    const auto file = dir.Write("game.exe", WithStretch(layout.fileSize, layout.offset, stretch));
    PatchOptions options;
    options.blockSize = layout.blockSize;
    const Recognition seen = Recognize(file, nullptr, options);
    ASSERT_EQ(seen.status, PatchStatus::Found);
    const auto& found = seen.found[static_cast<std::size_t>(edition)];
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->edition, edition);
    EXPECT_EQ(found->offset, layout.offset);
    EXPECT_EQ(found->size, size);
    // The two editions index `found` as 0 and 1, so 1 - edition is the other one, which must stay
    // empty.
    EXPECT_FALSE(seen.found[1 - static_cast<std::size_t>(edition)].has_value());
  }
}

// Range excludes its end, so the indexes are 0 to 12: the original size and the 12 known ones. The
// 13 is written out and must grow with the table, or the added sizes go untested here.
INSTANTIATE_TEST_SUITE_P(EveryEditionAndState, RecognitionTable,
                         ::testing::Combine(::testing::ValuesIn(kAllEditions), ::testing::Range<std::size_t>(0, 13)),
                         [](const auto& info) {
                           // The suffix must be unique within the suite and hold only letters,
                           // digits and underscores, hence the form "_1920x1080" after the
                           // edition.
                           const DisplaySize size = AllForms()[std::get<1>(info.param)];
                           return "Edition" + std::to_string(EditionNumber(std::get<0>(info.param))) + "_" +
                                  std::to_string(size.width) + "x" + std::to_string(size.height);
                         });

TEST(Recognize, IgnoresStretchesThatDoNotMatchWholly) {
  // BuildStretch also builds sizes outside the table, which gives a well-formed stretch that the
  // search must still pass over.
  ByteString unknownSize = BuildStretch(GameEdition::Edition1, {800, 600});
  ByteString highBytesSet = BuildStretch(GameEdition::Edition1, {1920, 1080});
  highBytesSet[3] = 0x01;  // the width constant's high half, compared as 00 00
  ByteString lastByteOff = BuildStretch(GameEdition::Edition2, kOriginalSize);
  lastByteOff.back() = 0x02;
  const ByteString full = BuildStretch(GameEdition::Edition2, {1920, 1080});
  // Lacks just the final byte. It is placed so that the file ends right there: the match is still
  // open when the input runs out and must not be reported.
  const ByteString cutOff(full.begin(), full.end() - 1);
  struct Case {
    const char* name;
    ByteString stretch;
    bool atEnd;
  };
  const Case cases[] = {
      {"an unknown size", unknownSize, false},
      {"a non-zero high half", highBytesSet, false},
      {"one byte off", lastByteOff, false},
      {"cut off by the end of the file", cutOff, true},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::size_t size = 40;
    // A cut-off stretch starts at 40 minus its length, the others at 10 with fill on both sides.
    const auto file = dir.Write("x.exe", WithStretch(size, c.atEnd ? size - c.stretch.size() : 10, c.stretch));
    const Recognition seen = Recognize(file, nullptr);
    EXPECT_EQ(seen.status, PatchStatus::NotFound);
    EXPECT_FALSE(seen.found[0] || seen.found[1]);
  }
}

TEST(Recognize, EmptyFileHoldsNothing) {
  TempDir dir;
  // No bytes at all is an ordinary result, not a read failure.
  EXPECT_EQ(Recognize(dir.Write("empty.exe", {}), nullptr).status, PatchStatus::NotFound);
}

// Position decides, not the order of the forms: 1680x1050 at 60 wins over the original size at
// 120, although the original is form 0. The stretch at 20 is no candidate, as its size is not in
// the table.
TEST(Recognize, ReportsTheFirstRecognisedStretchInFileOrder) {
  Bytes bytes(200, kFill);
  Put(bytes, 20, BuildStretch(GameEdition::Edition1, {640, 400}));  // not a known size: skipped
  Put(bytes, 60, BuildStretch(GameEdition::Edition1, {1680, 1050}));
  Put(bytes, 120, BuildStretch(GameEdition::Edition1, kOriginalSize));
  TempDir dir;
  const Recognition seen = Recognize(dir.Write("g.exe", bytes), nullptr);
  ASSERT_TRUE(seen.found[0].has_value());
  EXPECT_EQ(seen.found[0]->offset, 60u);
  EXPECT_EQ(seen.found[0]->size, (DisplaySize{1680, 1050}));
}

TEST(Recognize, FindsBothEditionsAndListsThemInFileOrder) {
  Bytes bytes(100, kFill);
  // The edition with the lower index lies later in the file, so a list that merely followed the
  // order of `found` would come out wrong.
  Put(bytes, 70, BuildStretch(GameEdition::Edition1, {1920, 1080}));
  Put(bytes, 30, BuildStretch(GameEdition::Edition2, kOriginalSize));
  TempDir dir;
  PatchOptions options;
  options.blockSize = 16;  // the second stretch arrives blocks after the first
  const Recognition seen = Recognize(dir.Write("both.exe", bytes), nullptr, options);
  ASSERT_EQ(seen.status, PatchStatus::Found);
  const auto ordered = seen.InFileOrder();
  ASSERT_EQ(ordered.size(), 2u);
  EXPECT_EQ(ordered[0].edition, GameEdition::Edition2);
  EXPECT_EQ(ordered[0].offset, 30u);
  EXPECT_EQ(ordered[1].edition, GameEdition::Edition1);
  EXPECT_EQ(ordered[1].offset, 70u);
}

TEST(Recognize, NeverOpensTheFileForWriting) {
  TempDir dir;
  const auto file = dir.Write("ro.exe", WithStretch(50, 5, BuildStretch(GameEdition::Edition2, {1280, 800})));
  SpyOps ops;
  // An attempt to open for writing would now fail, so Found shows that reading access was enough.
  ops.refuseWriting = true;
  PatchOptions options;
  options.ops = &ops;
  const Recognition seen = Recognize(file, nullptr, options);
  EXPECT_EQ(seen.status, PatchStatus::Found);
  // Makes sure the search went through the spy; otherwise the refusal would have proved nothing.
  EXPECT_GE(ops.opens, 1);
  ASSERT_TRUE(seen.found[1].has_value());
  EXPECT_EQ(seen.found[1]->size, (DisplaySize{1280, 800}));
}

TEST(Recognize, ReportsWhyAFileCannotBeRead) {
  TempDir dir;
  const auto file = dir.Write("g.exe", WithStretch(50, 30, BuildStretch(GameEdition::Edition1, kOriginalSize)));
  {
    SCOPED_TRACE("missing");
    const Recognition seen = Recognize(dir.Path() / "missing.exe", nullptr);
    EXPECT_EQ(seen.status, PatchStatus::CannotOpen);
    // The error is an errno value on either platform, although the Windows spy reports failures
    // through SetLastError.
    EXPECT_EQ(seen.error, ENOENT);
  }
  {
    SCOPED_TRACE("directory");
    EXPECT_EQ(Recognize(dir.Path(), nullptr).status, PatchStatus::NotRegularFile);
  }
#ifndef _WIN32
  {
    SCOPED_TRACE("FIFO without a writer: refused, not waited for");
    const auto fifo = dir.Path() / "fifo";
    // Opening a FIFO for reading normally blocks until a writer appears, so a plain open would
    // hang the test here.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(Recognize(fifo, nullptr).status, PatchStatus::NotRegularFile);
  }
#endif
  {
    SCOPED_TRACE("a read fails after the first block, before the stretch");
    SpyOps ops;
    // With 16-byte blocks the first read delivers bytes 0 to 15 and the second fails. The stretch
    // at 30 has not been seen by then, so both `found` entries must be empty.
    ops.failReadAfter = 1;
    PatchOptions options;
    options.ops = &ops;
    options.blockSize = 16;
    const Recognition seen = Recognize(file, nullptr, options);
    EXPECT_EQ(seen.status, PatchStatus::ReadFailed);
    EXPECT_EQ(seen.error, EIO);
    EXPECT_FALSE(seen.found[0] || seen.found[1]);
  }
  {
    SCOPED_TRACE("a patch run holds the file");
    {
      const HeldFile held(file);
      ASSERT_TRUE(held.Held());
      EXPECT_EQ(Recognize(file, nullptr).status, PatchStatus::Locked);
    }
    EXPECT_EQ(Recognize(file, nullptr).status, PatchStatus::Found);
  }
}

// The positions Recognize itself sends while it reads (it neither starts nor
// finishes the meter): one per block before it is read, each new one once, up
// to the end of the file unless both editions are found before it.
TEST(Recognize, SendsTheScansProgressBlockByBlock) {
  const ByteString e1 = BuildStretch(GameEdition::Edition1, kOriginalSize);
  const ByteString e2 = BuildStretch(GameEdition::Edition2, {1920, 1080});
  struct Case {
    const char* name;
    Bytes bytes;
    std::size_t blockSize;
    std::uint64_t lastDone;  // the bytes read before the scan's last block
  };
  Bytes both(4096, kFill);
  Put(both, 100, e1);
  // With 512-byte blocks, offset 1500 lies in the block that starts at 1024. The scan can stop
  // after that block, so its last position is sent for 1024 bytes done.
  Put(both, 1500, e2);
  const Case cases[] = {
      {"one edition: read to the end", WithStretch(4096, 4000, e1), 512, 4096},
      {"nothing found: read to the end", Bytes(3000, kFill), 256, 3000},
      {"a last block that is not full", Bytes(1100, kFill), 512, 1100},
      {"both editions found: stops after the second's block", both, 512, 1024},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto file = dir.Write("big.exe", c.bytes);
    std::vector<int> positions;
    ProgressMeter meter([&](int p) { positions.push_back(p); });
    PatchOptions options;
    options.blockSize = c.blockSize;
    const Recognition seen = Recognize(file, &meter, options);
    ASSERT_TRUE(seen.status == PatchStatus::Found || seen.status == PatchStatus::NotFound);

    std::vector<int> expected;
    // Works out the expected positions independently: one for the bytes done before each block,
    // capped at the file size. For 1100 bytes and 512-byte blocks, `done` runs 0, 512, 1024, 1100.
    for (std::uint64_t done = 0;; done = std::min<std::uint64_t>(done + c.blockSize, c.bytes.size())) {
      const int position = ProgressPosition(done, c.bytes.size());
      // Different byte counts can map to the same position, which is then expected only once.
      if (expected.empty() || position > expected.back()) expected.push_back(position);
      // Tested after the position is added, so the one for lastDone itself is still included.
      if (done >= c.lastDone) break;
    }
    EXPECT_EQ(positions, expected);
    ASSERT_FALSE(positions.empty());
    EXPECT_EQ(positions.front(), 0);
    EXPECT_TRUE(std::adjacent_find(positions.begin(), positions.end(), std::greater_equal<>()) == positions.end())
        << "strictly increasing";
    // Position 255 stands for the whole file, so it must appear exactly when the scan ran to the
    // end and be absent when it stopped early.
    EXPECT_EQ(positions.back() == 255, c.lastDone == c.bytes.size());
  }
}

// ---- Resize ----

ResizeRequest To(DisplaySize target, std::optional<GameEdition> edition = std::nullopt) {
  ResizeRequest request;
  request.target = target;
  // Without an edition, Resize accepts whichever one the file holds. Backup and dry run keep their
  // defaults until a test sets them.
  request.edition = edition;
  return request;
}

TEST(Resize, PatchRepatchAndRestoreGiveBackTheOriginalBytes) {
  for (const GameEdition edition : kAllEditions) {
    SCOPED_TRACE(std::string(EditionName(edition)));
    const ByteString signature = BuildStretch(edition, kOriginalSize);
    Bytes original(100, kFill);
    Put(original, 45, signature);
    // Lies directly behind the stretch, so a write that is one byte too long would show up in the
    // comparison.
    original[45 + signature.size()] = 0x00;  // the height constant's high half, never touched
    TempDir dir;
    const auto file = dir.Write("game.exe", original);
    PatchOptions options;
    options.blockSize = 8;  // the stretch straddles blocks

    // Goes from the original to one known size, from there to another, and back. The middle step
    // shows that a patched file is recognised without being restored first.
    const DisplaySize steps[] = {{1366, 768}, {3840, 2160}, kOriginalSize};
    DisplaySize before = kOriginalSize;
    for (const DisplaySize target : steps) {
      SCOPED_TRACE(SizeName(target));
      const ResizeOutcome out = Resize(file, To(target), {}, options);
      ASSERT_EQ(out.status, ResizeStatus::Changed) << DescribeOutcome(out.run);
      EXPECT_EQ(out.edition, edition);
      EXPECT_EQ(out.offset, 45u);
      EXPECT_EQ(out.before, before);
      EXPECT_EQ(out.oldBytes, BuildStretch(edition, before));
      EXPECT_EQ(out.newBytes, BuildStretch(edition, target));
      // Starts from the original bytes at each step, so a change outside the stretch fails even if
      // an earlier step made it.
      Bytes expected = original;
      Put(expected, 45, BuildStretch(edition, target));
      EXPECT_EQ(ReadAll(file), expected);
      // The next step must report this target as the size it found.
      before = target;
    }
    EXPECT_EQ(ReadAll(file), original);
  }
}

TEST(Resize, AtTheTargetAlreadyWritesNothing) {
  TempDir dir;
  const Bytes bytes = WithStretch(30, 3, BuildStretch(GameEdition::Edition2, {2560, 1440}));
  const auto file = dir.Write("g.exe", bytes);
  SpyOps ops;
  PatchOptions options;
  options.ops = &ops;
  ResizeRequest request = To({2560, 1440});
  // Asking for a backup checks the order of decisions: being at the target already is settled
  // before a backup is made.
  request.backup = true;
  const ResizeOutcome out = Resize(file, request, {}, options);
  EXPECT_EQ(out.status, ResizeStatus::AlreadyThere);
  EXPECT_EQ(out.offset, 3u);
  EXPECT_EQ(ops.writes, 0);
  EXPECT_EQ(ReadAll(file), bytes);
  EXPECT_FALSE(std::filesystem::exists(BackupPath(file))) << "no write, so no backup";
}

TEST(Resize, ChangesOnlyTheFirstRecognisedStretch) {
  Bytes bytes(120, kFill);
  Put(bytes, 10, BuildStretch(GameEdition::Edition1, {1920, 1080}));
  Put(bytes, 80, BuildStretch(GameEdition::Edition1, kOriginalSize));
  TempDir dir;
  const auto file = dir.Write("g.exe", bytes);
  // The second stretch is at the target already. The answer must still be Changed, because the
  // first one decides.
  const ResizeOutcome out = Resize(file, To(kOriginalSize), {});
  ASSERT_EQ(out.status, ResizeStatus::Changed);
  EXPECT_EQ(out.offset, 10u);
  Bytes expected = bytes;
  Put(expected, 10, BuildStretch(GameEdition::Edition1, kOriginalSize));
  EXPECT_EQ(ReadAll(file), expected);
}

TEST(Resize, NeedsAnEditionWhenTheFileHoldsBoth) {
  Bytes bytes(100, kFill);
  Put(bytes, 10, BuildStretch(GameEdition::Edition1, kOriginalSize));
  Put(bytes, 50, BuildStretch(GameEdition::Edition2, {1280, 720}));
  TempDir dir;
  const auto file = dir.Write("both.exe", bytes);

  // Without a choice of edition the run stops before changing either stretch.
  EXPECT_EQ(Resize(file, To({1920, 1080}), {}).status, ResizeStatus::Ambiguous);
  EXPECT_EQ(ReadAll(file), bytes);

  // Naming the edition resolves it: the stretch at 50 changes, and the one at 10 stays although it
  // comes first.
  const ResizeOutcome out = Resize(file, To({1920, 1080}, GameEdition::Edition2), {});
  ASSERT_EQ(out.status, ResizeStatus::Changed);
  EXPECT_EQ(out.offset, 50u);
  Bytes expected = bytes;
  Put(expected, 50, BuildStretch(GameEdition::Edition2, {1920, 1080}));
  EXPECT_EQ(ReadAll(file), expected);
}

TEST(Resize, AbsentInvalidAndFailedEndsChangeNothing) {
  TempDir dir;
  const Bytes e1 = WithStretch(40, 8, BuildStretch(GameEdition::Edition1, kOriginalSize));
  // Shared by most blocks below. None of them may alter it, which the comparison at the end of the
  // test checks for all of them.
  const auto file = dir.Write("g.exe", e1);
  {
    SCOPED_TRACE("the other edition");
    const ResizeOutcome out = Resize(file, To({1920, 1080}, GameEdition::Edition2), {});
    EXPECT_EQ(out.status, ResizeStatus::Absent);
    // The outcome carries the edition that was asked for, even though nothing was found.
    EXPECT_EQ(out.searched, GameEdition::Edition2);
  }
  {
    SCOPED_TRACE("no code at all");
    const auto plain = dir.Write("plain.exe", Bytes(64, kFill));
    EXPECT_EQ(Resize(plain, To({1920, 1080}), {}).status, ResizeStatus::Absent);
    EXPECT_EQ(ReadAll(plain), Bytes(64, kFill));
  }
  {
    SCOPED_TRACE("a size outside the table: nothing opened");
    SpyOps ops;
    PatchOptions options;
    options.ops = &ops;
    EXPECT_EQ(Resize(file, To({800, 600}), {}, options).status, ResizeStatus::InvalidTarget);
    // The value 2 lies behind the two editions, whose indexes are 0 and 1. It must be rejected
    // before it is used as an index.
    EXPECT_EQ(Resize(file, To({1920, 1080}, static_cast<GameEdition>(2)), {}, options).status,
              ResizeStatus::InvalidTarget);
    // The spy served both calls above, so the count covers the bad size and the bad edition.
    EXPECT_EQ(ops.opens, 0);
  }
  {
    SCOPED_TRACE("the write fails: the old bytes stay");
    SpyOps ops;
    ops.failWrites = true;
    PatchOptions options;
    options.ops = &ops;
    const ResizeOutcome out = Resize(file, To({1920, 1080}), {}, options);
    EXPECT_EQ(out.status, ResizeStatus::Failed);
    EXPECT_EQ(out.run.status, PatchStatus::WriteFailed);
    EXPECT_EQ(out.run.error, ENOSPC);
    // The stretch was located before the write failed, and its offset is still reported.
    EXPECT_EQ(out.offset, 8u);
  }
  {
    SCOPED_TRACE("locked by another run");
    // Keeps the file locked up to the end of this block, so the final read of the file happens
    // after its release.
    const HeldFile held(file);
    ASSERT_TRUE(held.Held());
    const ResizeOutcome out = Resize(file, To({1920, 1080}, GameEdition::Edition1), {});
    EXPECT_EQ(out.status, ResizeStatus::Failed);
    EXPECT_EQ(out.run.status, PatchStatus::Locked);
  }
  EXPECT_EQ(ReadAll(file), e1);
}

TEST(Resize, DryRunReportsTheChangeAndNeverOpensForWriting) {
  TempDir dir;
  const Bytes bytes = WithStretch(64, 21, BuildStretch(GameEdition::Edition2, {1600, 900}));
  const auto file = dir.Write("g.exe", bytes);
  SpyOps ops;
  ops.refuseWriting = true;
  PatchOptions options;
  options.ops = &ops;
  ResizeRequest request = To({1920, 1200});
  // Combined with the backup request to show that the dry run wins: the outcome names no backup
  // and none appears on disk.
  request.dryRun = true;
  request.backup = true;
  const ResizeOutcome out = Resize(file, request, {}, options);
  // Writing is refused, so a dry run that opened the file the way a real one does would fail here.
  ASSERT_EQ(out.status, ResizeStatus::WouldChange);
  EXPECT_EQ(out.edition, GameEdition::Edition2);
  EXPECT_EQ(out.offset, 21u);
  EXPECT_EQ(out.before, (DisplaySize{1600, 900}));
  EXPECT_EQ(out.oldBytes, BuildStretch(GameEdition::Edition2, {1600, 900}));
  EXPECT_EQ(out.newBytes, BuildStretch(GameEdition::Edition2, {1920, 1200}));
  EXPECT_TRUE(out.backup.empty());
  EXPECT_EQ(ReadAll(file), bytes);
  EXPECT_FALSE(std::filesystem::exists(BackupPath(file)));

  // A dry run must tell "nothing to do" from "would change", just as a real run does.
  request.target = {1600, 900};
  EXPECT_EQ(Resize(file, request, {}, options).status, ResizeStatus::AlreadyThere);
}

// ---- backup ----

std::vector<std::string> Names(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  // A directory iterator's order is unspecified, so the names are sorted before they are compared
  // with a fixed list.
  std::sort(names.begin(), names.end());
  return names;
}

TEST(Backup, CopiesTheFileBeforeWritingAndLeavesNoTemporaryFile) {
  TempDir dir;
  const Bytes bytes = WithStretch(300000, 200000, BuildStretch(GameEdition::Edition1, kOriginalSize));
  const auto file = dir.Write("game.exe", bytes);
#ifndef _WIN32
  // Set explicitly so that the mode check below has a known value to compare with.
  ASSERT_EQ(::chmod(file.c_str(), 0750), 0);
#endif
  ResizeRequest request = To({1920, 1080});
  request.backup = true;
  const ResizeOutcome out = Resize(file, request, {});
  ASSERT_EQ(out.status, ResizeStatus::Changed);
  EXPECT_EQ(out.backup, BackupPath(file));
  EXPECT_EQ(BackupPath(file).filename(), "game.exe.bak");
  // The backup holds the bytes from before the patch, so the copy must have been taken before the
  // write.
  EXPECT_EQ(ReadAll(BackupPath(file)), bytes);
  EXPECT_NE(ReadAll(file), bytes);
  // The full listing would reveal a temporary file left behind under whatever name.
  EXPECT_EQ(Names(dir.Path()), (std::vector<std::string>{"game.exe", "game.exe.bak"}));
#ifndef _WIN32
  struct stat st {};
  ASSERT_EQ(::stat(BackupPath(file).c_str(), &st), 0);
  // The mask drops the file type bits that st_mode also holds.
  EXPECT_EQ(st.st_mode & 0777, 0750u) << "the backup keeps the file's mode";
#endif
}

TEST(Backup, KeepsAnIdenticalBackupAndRefusesADifferentOne) {
  TempDir dir;
  const Bytes bytes = WithStretch(64, 4, BuildStretch(GameEdition::Edition2, kOriginalSize));
  const auto file = dir.Write("game.exe", bytes);
  ResizeRequest request = To({2560, 1080});
  request.backup = true;

  {
    SCOPED_TRACE("identical backup: kept, the file is patched");
    dir.Write("game.exe.bak", bytes);
    const ResizeOutcome out = Resize(file, request, {});
    EXPECT_EQ(out.status, ResizeStatus::Changed);
    EXPECT_EQ(out.backup, BackupPath(file));
    EXPECT_EQ(ReadAll(BackupPath(file)), bytes);
  }
  // From here on the blocks rely on the first one having patched the file: the conflict exists
  // only because file and backup now differ.
  const Bytes patched = ReadAll(file);
  ASSERT_NE(patched, bytes);
  // A size the file does not have yet, so that there is a change to make. At 2560x1080 the run
  // would end as AlreadyThere and not reach the backup.
  request.target = kOriginalSize;
  // The dry run must foresee the same conflict as the real run. Neither changes a byte, so the
  // second pass meets the same state as the first.
  for (const bool dryRun : {false, true}) {
    SCOPED_TRACE(dryRun ? "dry run" : "run");
    request.dryRun = dryRun;
    // The backup now holds the unpatched bytes; the file differs from it.
    const ResizeOutcome out = Resize(file, request, {});
    EXPECT_EQ(out.status, ResizeStatus::BackupConflict);
    EXPECT_TRUE(out.backup.empty());
    EXPECT_EQ(ReadAll(file), patched);
    EXPECT_EQ(ReadAll(BackupPath(file)), bytes);
  }
  {
    SCOPED_TRACE("a directory in the backup's place");
    // The old backup has to go first, since a directory cannot be created while a file holds its
    // name.
    std::filesystem::remove(BackupPath(file));
    std::filesystem::create_directory(BackupPath(file));
    request.dryRun = false;
    EXPECT_EQ(Resize(file, request, {}).status, ResizeStatus::BackupConflict);
    EXPECT_EQ(ReadAll(file), patched);
  }
  // "game.exe.bak" is the directory by now. Nothing else may remain, not even after the refused
  // runs.
  EXPECT_EQ(Names(dir.Path()), (std::vector<std::string>{"game.exe", "game.exe.bak"}));
}

}  // namespace
}  // namespace velkaro
