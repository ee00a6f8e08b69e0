// The engine's recognition table and its read-only search.
#include "patch/recognition.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <initializer_list>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "model/sizes.h"
#include "sha256/sha256.h"
#include "support/spy_ops.h"
#include "support/stretch_files.h"
#include "support/temp_dir.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace velkaro {
namespace {

using testing::Bytes;
using testing::HeldFile;
using testing::kFill;
using testing::Put;
using testing::SpyOps;
using testing::TempDir;
using testing::AsInCode;
using testing::ChangingReads;
using testing::WithStretch;

std::vector<DisplaySize> AllForms() {
  std::vector<DisplaySize> sizes{kOriginalSize};
  sizes.insert(sizes.end(), KnownSizes().begin(), KnownSizes().end());
  return sizes;
}

TEST(KnownSizes, PresetsFirstThenTheCommonSizesWithoutRepeats) {
  const auto sizes = KnownSizes();
  ASSERT_EQ(sizes.size(), 12u);
  // A preset's numeric value doubles as its index into the list, so adding or reordering presets
  // means changing the front of the known sizes in step.
  for (const ResolutionPreset preset : kAllPresets) {
    EXPECT_EQ(sizes[static_cast<std::size_t>(preset)], GetPresetSize(preset));
  }
  // Compares each size with the ones after it, which covers every pair once. The original size
  // must stay out of the list: AllForms puts it in front itself, and a repeat there would give two
  // table cases the same name.
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    EXPECT_NE(sizes[i], kOriginalSize);
    for (std::size_t j = i + 1; j < sizes.size(); ++j) EXPECT_NE(sizes[i], sizes[j]) << i << " " << j;
  }
  // Membership is a matter of being listed, not of being plausible: 800x600 is an ordinary display
  // size and still not known. The original size is not known either, although it is recognised.
  EXPECT_TRUE(IsKnownSize({3440, 1440}));
  EXPECT_FALSE(IsKnownSize({800, 600}));
  EXPECT_FALSE(IsKnownSize(kOriginalSize));
  EXPECT_EQ(SizeName({2560, 1080}), "2560x1080");
}

// The original size's stretch is the signature, and a preset's is the
// replacement the dialog writes.
TEST(BuildStretch, IsTheSignatureAtTheOriginalSizeAndTheDialogsReplacementAtAPreset) {
  for (const GameEdition edition : kAllEditions) {
    const EditionSignature signature = GetEditionPatch(edition).signature;
    const ByteString original = BuildStretch(edition, kOriginalSize);
    // The form of std::equal with both end iterators also compares the lengths, so a stretch that
    // is merely a prefix of the signature fails.
    EXPECT_TRUE(std::equal(original.begin(), original.end(), signature.begin(), signature.end()));
    for (const ResolutionPreset preset : kAllPresets) {
      // Ties two builders together: what the patch writes for a preset must be byte for byte what
      // recognition looks for, or a patched file would no longer be recognised as that size.
      EXPECT_EQ(BuildStretch(edition, GetPresetSize(preset)), BuildReplacement(edition, preset));
    }
  }
}

// Every edition times every recognised state, at the start of the file, in
// the middle across block boundaries, and as the file's last bytes.
struct FormCase {
  GameEdition edition;
  DisplaySize size;
};

// "Edition1_1280x720".
std::string CaseName(const FormCase& c) {
  return "Edition" + std::to_string(EditionNumber(c.edition)) + "_" + SizeName(c.size);
}

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// FormCase. Without it a failing case would be printed as a dump of its raw bytes.
void PrintTo(const FormCase& c, std::ostream* os) { *os << CaseName(c); }

// Crosses the editions with the original size and the 12 known sizes, 13 cases per edition. A new
// edition or known size is covered without any change here.
std::vector<FormCase> FormCases() {
  std::vector<FormCase> cases;
  for (const GameEdition edition : kAllEditions) {
    for (const DisplaySize size : AllForms()) cases.push_back({edition, size});
  }
  return cases;
}

// Adds nothing to the base class; it exists to tie the parameter type to the suite name that
// TEST_P and the instantiation below share.
class RecognitionTable : public ::testing::TestWithParam<FormCase> {};

TEST_P(RecognitionTable, FindsTheStretchWhereverTheBlocksFall) {
  const GameEdition edition = GetParam().edition;
  const DisplaySize size = GetParam().size;
  const ByteString stretch = BuildStretch(edition, size);
  struct Layout {
    std::size_t fileSize, offset, blockSize;
  };
  // A stretch cut by a block boundary is found only if the scan carries bytes over from one block
  // to the next. At offset 14 with blocks of 16, two bytes arrive in the first block and the rest
  // in the second. In the last layout 64 is nine blocks of 7 and one byte, so the stretch's final
  // byte arrives alone, with nothing after it. That is enough here because the table holds only
  // the original and the known sizes.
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
    // A fresh options object for each layout, so that only the block size differs from the
    // defaults.
    PatchOptions options;
    options.blockSize = layout.blockSize;
    const Recognition seen = Recognize(file, nullptr, options);
    ASSERT_EQ(seen.status, PatchStatus::Found);
    // Exactly one: a stretch seen in two overlapping windows must not be reported twice.
    ASSERT_EQ(seen.stretches.size(), 1u);
    const FoundStretch& found = seen.stretches.front();
    EXPECT_EQ(found.edition, edition);
    // The offset counts from the start of the file, not of the block: with blocks of 16 a stretch
    // at 14 is still reported at 14.
    EXPECT_EQ(found.offset, layout.offset);
    EXPECT_EQ(found.size, size);
  }
}

INSTANTIATE_TEST_SUITE_P(EveryEditionAndState, RecognitionTable, ::testing::ValuesIn(FormCases()),
                         [](const auto& info) { return CaseName(info.param); });

// Besides the known sizes, any size within the limits is recognised where the
// code goes on as ours leaves it; the same instruction pair with other values,
// as ordinary programs hold it, is not. Wherever the blocks fall.
TEST(Recognize, AnySizeADisplayCanHaveWhereTheCodeGoesOnAsOursLeavesIt) {
  const GameEdition e1 = GameEdition::Edition1;
  const GameEdition e2 = GameEdition::Edition2;
  // Takes the bytes by value and returns the extended copy, so it can append any tail to a freshly
  // built stretch or to a plain byte list.
  const auto with = [](ByteString bytes, std::initializer_list<std::uint8_t> tail) {
    bytes.insert(bytes.end(), tail);
    return bytes;
  };
  struct Case {
    const char* name;
    GameEdition edition;
    ByteString bytes;
    bool atEnd;                       // the bytes end the file
    std::optional<DisplaySize> size;  // recognised, or not
  };
  // The constants are 32 bits wide and little-endian, and the upper halves count. B8 00 0A 01 00
  // loads 0x00010A00, which is 68096; its lower half alone would read as 2560 and, with 1600 after
  // it, pass for a display. The ratio has limits at both ends: 1000x1000 is 1.0 and refused,
  // 5760x1080 is 5.33 and still accepted, 7680x1080 is 7.11 and refused. 800x400 has an ordinary
  // ratio of 2 and fails on its height.
  const Case cases[] = {
      {"2560x1600", e1, AsInCode(e1, {2560, 1600}), false, DisplaySize{2560, 1600}},
      {"3840x1600, Velkaro 2", e2, AsInCode(e2, {3840, 1600}), false, DisplaySize{3840, 1600}},
      {"the limits' corners", e1, AsInCode(e1, {16384, 4096}), false, DisplaySize{16384, 4096}},
      {"640x480 written as a size", e2, AsInCode(e2, kOriginalSize), true, kOriginalSize},
      {"a known size needs nothing after it", e1, BuildStretch(e1, {1280, 800}), true, DisplaySize{1280, 800}},
      {"any other size does", e1, BuildStretch(e1, {2560, 1600}), true, std::nullopt},
      {"a height constant beyond 16 bits", e1, with(BuildStretch(e1, {2560, 1600}), {0x01, 0x00}), false,
       std::nullopt},
      {"filler after it", e2, with(BuildStretch(e2, {2560, 1600}), {0x90, 0x90}), false, std::nullopt},
      {"a width constant beyond 16 bits", e1, with({0xB8, 0x00, 0x0A, 0x01, 0x00, 0xBE, 0x40, 0x06}, {0, 0}), false,
       std::nullopt},
      {"mov eax, 10000; mov esi, 1", e1, {0xB8, 0x10, 0x27, 0x00, 0x00, 0xBE, 0x01, 0x00, 0x00, 0x00}, false,
       std::nullopt},
      {"mov eax, 1; mov esi, 1000", e1, {0xB8, 0x01, 0x00, 0x00, 0x00, 0xBE, 0xE8, 0x03, 0x00, 0x00}, false,
       std::nullopt},
      {"square: no display's ratio", e1, AsInCode(e1, {1000, 1000}), false, std::nullopt},
      {"three 16:9 screens side by side", e2, AsInCode(e2, {5760, 1080}), false, DisplaySize{5760, 1080}},
      {"wider than three 16:9 screens", e1, AsInCode(e1, {7680, 1080}), false, std::nullopt},
      {"lower than 480", e2, AsInCode(e2, {800, 400}), false, std::nullopt},
      {"wider than 16384", e1, AsInCode(e1, {16400, 9000}), false, std::nullopt},
  };
  TempDir dir;
  for (const Case& c : cases) {
    // The bytes start at offset 20, the last byte of a block both for size 3 (18 to 20) and for
    // size 7 (14 to 20), so the first byte is cut off from the rest. With size 1 every byte comes
    // alone, and the verdict on a size that is not known has to wait for bytes from later blocks.
    for (const std::size_t block : {std::size_t{1}, std::size_t{3}, std::size_t{7}, kDefaultBlockSize}) {
      SCOPED_TRACE(std::string(c.name) + ", block " + std::to_string(block));
      // Either the file ends right after the case's bytes, so nothing can follow them, or it is 60
      // bytes long and filler follows. The filler matters: zero bytes there could complete a case
      // that must be refused.
      Bytes bytes(c.atEnd ? 20 + c.bytes.size() : 60, kFill);
      Put(bytes, 20, c.bytes);
      PatchOptions options;
      options.blockSize = block;
      const Recognition seen = Recognize(dir.Write("g.exe", bytes), nullptr, options);
      // Nothing recognised is an ordinary NotFound with an empty list, not an error.
      if (!c.size) {
        EXPECT_EQ(seen.status, PatchStatus::NotFound);
        EXPECT_TRUE(seen.stretches.empty());
        continue;
      }
      ASSERT_EQ(seen.stretches.size(), 1u);
      EXPECT_EQ(seen.stretches[0].edition, c.edition);
      EXPECT_EQ(seen.stretches[0].offset, 20u);
      EXPECT_EQ(seen.stretches[0].size, *c.size);
      EXPECT_FALSE(seen.SeveralOfOneEdition());
    }
  }
}

TEST(Recognize, ListsEveryStretchAndTellsWhenAnEditionHasSeveral) {
  // The stretches are put in out of order and must come back sorted by offset. With blocks of 64
  // they lie in the blocks starting at 0, 64 and 192. The one at 200 has a size that is not known,
  // so it needs the continuation AsInCode gives it; the other two do not.
  Bytes bytes(300, kFill);
  Put(bytes, 200, AsInCode(GameEdition::Edition1, {2560, 1600}));
  Put(bytes, 10, BuildStretch(GameEdition::Edition1, kOriginalSize));
  Put(bytes, 100, BuildStretch(GameEdition::Edition2, {1920, 1080}));
  TempDir dir;
  PatchOptions options;
  options.blockSize = 64;
  const Recognition seen = Recognize(dir.Write("g.exe", bytes), nullptr, options);
  ASSERT_EQ(seen.stretches.size(), 3u);
  EXPECT_EQ(seen.stretches[0].offset, 10u);
  EXPECT_EQ(seen.stretches[1].offset, 100u);
  EXPECT_EQ(seen.stretches[2].offset, 200u);
  ASSERT_EQ(seen.Of(GameEdition::Edition1).size(), 2u);
  EXPECT_EQ(seen.Of(GameEdition::Edition2).size(), 1u);
  // Two stretches of Edition1 are enough, even though Edition2 has just one. Two stretches of
  // different editions do not count as several.
  EXPECT_TRUE(seen.SeveralOfOneEdition());
  EXPECT_EQ(seen.Of(GameEdition::Edition1).front().offset, 10u) << "the edition's first";
  EXPECT_FALSE(seen.sha256.has_value()) << "not asked for";
  // The same bytes are written again, so the request for a digest is the only difference between
  // the two calls.
  EXPECT_TRUE(Recognize(dir.Write("g.exe", bytes), nullptr, options, /*digest=*/true).sha256.has_value());
}

TEST(Recognize, EmptyFileHoldsNothing) {
  TempDir dir;
  // A file of zero length is read successfully and simply holds nothing; it must not be taken for
  // a failed or cut-off read.
  EXPECT_EQ(Recognize(dir.Write("empty.exe", {}), nullptr).status, PatchStatus::NotFound);
}

TEST(Recognize, ReportsTheFirstRecognisedStretchInFileOrder) {
  // The stretch at 20 comes first in the file but is passed over, because 640x400 is not a known
  // size and filler follows it. The edition's first result is therefore the one at 60, ahead of
  // the original code at 120.
  Bytes bytes(200, kFill);
  Put(bytes, 20, BuildStretch(GameEdition::Edition1, {640, 400}));  // not a known size: skipped
  Put(bytes, 60, BuildStretch(GameEdition::Edition1, {1680, 1050}));
  Put(bytes, 120, BuildStretch(GameEdition::Edition1, kOriginalSize));
  TempDir dir;
  const Recognition seen = Recognize(dir.Write("g.exe", bytes), nullptr);
  const std::vector<FoundStretch> found = seen.Of(GameEdition::Edition1);
  ASSERT_FALSE(found.empty());
  EXPECT_EQ(found.front().offset, 60u);
  EXPECT_EQ(found.front().size, (DisplaySize{1680, 1050}));
}

TEST(Recognize, FindsBothEditionsAndListsThemInFileOrder) {
  // Edition2 lies before Edition1 in the file, so a list ordered by edition instead of by offset
  // would fail the checks below.
  Bytes bytes(100, kFill);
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
  ops.refuseWriting = true;
  PatchOptions options;
  options.ops = &ops;
  const Recognition seen = Recognize(file, nullptr, options);
  EXPECT_EQ(seen.status, PatchStatus::Found);
  // Shows that the file was opened through the spy at all. Without this, a search that bypassed
  // the given operations would pass however it opened the file.
  EXPECT_GE(ops.opens, 1);
  const std::vector<FoundStretch> found = seen.Of(GameEdition::Edition2);
  ASSERT_FALSE(found.empty());
  EXPECT_EQ(found.front().size, (DisplaySize{1280, 800}));
}

TEST(Recognize, ReportsWhyAFileCannotBeRead) {
  TempDir dir;
  // The stretch is at 30, beyond the first 16 bytes, so the read that fails below comes before any
  // of it has been seen. The same file serves the lock case, where it has to be found once the
  // lock is gone.
  const auto file = dir.Write("g.exe", WithStretch(50, 30, BuildStretch(GameEdition::Edition1, kOriginalSize)));
  {
    SCOPED_TRACE("missing");
    const Recognition seen = Recognize(dir.Path() / "missing.exe", nullptr);
    EXPECT_EQ(seen.status, PatchStatus::CannotOpen);
    // Compared with the portable std::errc condition, so the check does not depend on the
    // platform's own error number.
    EXPECT_EQ(seen.error, std::errc::no_such_file_or_directory);
  }
  {
    SCOPED_TRACE("directory");
    EXPECT_EQ(Recognize(dir.Path(), nullptr).status, PatchStatus::NotRegularFile);
  }
#ifndef _WIN32
  {
    SCOPED_TRACE("FIFO without a writer: refused, not waited for");
    // Opening a FIFO for reading normally blocks until someone opens it for writing. If the search
    // waited for that, this test would hang instead of failing.
    const auto fifo = dir.Path() / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(Recognize(fifo, nullptr).status, PatchStatus::NotRegularFile);
  }
#endif
  {
    SCOPED_TRACE("a read fails after the first block, before the stretch");
    SpyOps ops;
    ops.failReadAfter = 1;
    PatchOptions options;
    options.ops = &ops;
    options.blockSize = 16;
    const Recognition seen = Recognize(file, nullptr, options);
    EXPECT_EQ(seen.status, PatchStatus::ReadFailed);
    EXPECT_EQ(seen.error, SpyOps::kReadFault);
    EXPECT_TRUE(seen.stretches.empty());
  }
  {
    SCOPED_TRACE("a patch run holds the file");
    {
      // The lock lasts as long as this object. The inner braces end it before the second search,
      // which shows that Locked came from the lock and leaves nothing behind.
      const HeldFile held(file);
      ASSERT_TRUE(held.Held());
      EXPECT_EQ(Recognize(file, nullptr).status, PatchStatus::Locked);
    }
    EXPECT_EQ(Recognize(file, nullptr).status, PatchStatus::Found);
  }
}

// A file whose length changes while it is read has no result and no hash:
// what was read is neither its old content nor its new one.
TEST(Recognize, AFileThatChangesWhileReadIsAReadFailure) {
  const ByteString stretch = BuildStretch(GameEdition::Edition1, kOriginalSize);
  const Bytes bytes = WithStretch(100, 10, stretch);
  // endsAt is the length at which reads come to an end, unset for a file that does not shrink;
  // extra is the number of bytes it gains.
  struct Case {
    const char* name;
    std::optional<std::uint64_t> endsAt;
    std::size_t extra;
  };
  // In a file of 100 bytes read in blocks of 16, the last block holds 4. One extra byte still fits
  // into that block's read, while 16 extra bytes reach past it, so growth has to be noticed in
  // both places. When the file is cut at 60 the stretch at 10 has already been read, and it must
  // still not be reported.
  const Case cases[] = {
      {"cut after the stretch", 60, 0},
      {"cut one byte short", 99, 0},
      {"empty by the first read", 0, 0},
      {"one byte longer", std::nullopt, 1},
      {"a block longer", std::nullopt, 16},
  };
  TempDir dir;
  const auto file = dir.Write("g.exe", bytes);
  for (const Case& c : cases) {
    // Run with and without a digest, because noticing the change must not depend on the hash being
    // computed.
    for (const bool digest : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (digest ? ", hashed" : ""));
      ChangingReads ops;
      ops.endsAt = c.endsAt;
      ops.extra = c.extra;
      const Recognition seen = Recognize(file, nullptr, {&ops, 16}, digest);
      EXPECT_EQ(seen.status, PatchStatus::ReadFailed);
      EXPECT_EQ(seen.error, Errc::ChangedWhileRead);
      EXPECT_TRUE(seen.stretches.empty());
      EXPECT_FALSE(seen.sha256.has_value());
    }
  }
  ChangingReads unchanged;
  const Recognition seen = Recognize(file, nullptr, {&unchanged, 16}, /*digest=*/true);
  EXPECT_EQ(seen.status, PatchStatus::Found);
  EXPECT_TRUE(seen.sha256.has_value());
}

// A hash that was asked for but could not be computed is the file's read
// failure, not a report that silently lacks it.
TEST(Recognize, AHashThatCannotBeComputedIsAReadFailure) {
  const Bytes bytes = WithStretch(100, 10, BuildStretch(GameEdition::Edition2, kOriginalSize));
  TempDir dir;
  const auto file = dir.Write("g.exe", bytes);

  // A Sha256 can be finished once. Handing over a spent one makes the hash fail while the file
  // itself stays perfectly readable, which no file content could bring about.
  Sha256 failed;
  ASSERT_TRUE(failed.Finish().has_value());  // now spent: it computes nothing more
  const Recognition seen = Recognize(file, nullptr, {}, failed);
  EXPECT_EQ(seen.status, PatchStatus::ReadFailed);
  EXPECT_EQ(seen.error, PatchErrc::DigestFailed);
  EXPECT_EQ(ErrorText(seen.error), "its SHA-256 could not be computed");
  // The stretch at 10 is there to be found, as the second half shows, but a failed hash withdraws
  // the whole result.
  EXPECT_TRUE(seen.stretches.empty());
  EXPECT_FALSE(seen.sha256.has_value());

  Sha256 working;
  const Recognition hashed = Recognize(file, nullptr, {}, working);
  EXPECT_EQ(hashed.status, PatchStatus::Found);
  // Hashes the bytes in memory separately, so the digest is checked against the file's content and
  // not merely for being present.
  Sha256 expected;
  expected.Update(bytes);
  EXPECT_EQ(hashed.sha256, expected.Finish());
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
  Put(both, 1500, e2);
  const Case cases[] = {
      {"one edition: read to the end", WithStretch(4096, 4000, e1), 512, 4096},
      {"nothing found: read to the end", Bytes(3000, kFill), 256, 3000},
      {"a last block that is not full", Bytes(1100, kFill), 512, 1100},
      {"both editions found: still read to the end, for every stretch and the digest", both, 512, 4096},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto file = dir.Write("big.exe", c.bytes);
    std::vector<int> positions;
    // The meter passes each position to this callback, which keeps a reference to the vector;
    // positions has to be declared first so that it outlives the meter.
    ProgressMeter meter([&](int p) { positions.push_back(p); });
    PatchOptions options;
    options.blockSize = c.blockSize;
    const Recognition seen = Recognize(file, &meter, options);
    ASSERT_TRUE(seen.status == PatchStatus::Found || seen.status == PatchStatus::NotFound);

    std::vector<int> expected;
    // Replays the scan's arithmetic. For 1100 bytes in blocks of 512, done takes the values 0,
    // 512, 1024 and 1100, the last step being capped at the file size. A position is expected only
    // if it is higher than the one before, so blocks that round to the same position add nothing.
    for (std::uint64_t done = 0;; done = std::min<std::uint64_t>(done + c.blockSize, c.bytes.size())) {
      const int position = ProgressPosition(done, c.bytes.size());
      if (expected.empty() || position > expected.back()) expected.push_back(position);
      if (done >= c.lastDone) break;
    }
    EXPECT_EQ(positions, expected);
    ASSERT_FALSE(positions.empty());
    EXPECT_EQ(positions.front(), 0);
    EXPECT_TRUE(std::adjacent_find(positions.begin(), positions.end(), std::greater_equal<>()) == positions.end())
        << "strictly increasing";
    // 255 is the end of the scale and may be sent only when the scan has got to the end of the
    // file.
    EXPECT_EQ(positions.back() == 255, c.lastDone == c.bytes.size());
  }
}

// RecognitionScan fed a file in pieces of any size recognises what Recognize,
// reading it in its own blocks, does.
TEST(RecognitionScan, FedInPiecesRecognisesWhatRecognizeDoes) {
  struct File {
    const char* name;
    Bytes bytes;
  };
  Bytes both(200, kFill);
  Put(both, 10, AsInCode(GameEdition::Edition1, {1920, 1080}));
  Put(both, 90, AsInCode(GameEdition::Edition2, kOriginalSize));
  Bytes several(200, kFill);
  Put(several, 10, AsInCode(GameEdition::Edition2, kOriginalSize));
  Put(several, 120, AsInCode(GameEdition::Edition2, {1280, 720}));
  // Not followed by the two zero bytes.
  Bytes unfollowed = WithStretch(100, 20, BuildStretch(GameEdition::Edition1, kOriginalSize));
  Put(unfollowed, 20 + BuildStretch(GameEdition::Edition1, kOriginalSize).size(), ByteString{0x55, 0x55});
  const ByteString atEnd = BuildStretch(GameEdition::Edition1, {2560, 1440});
  const File files[] = {
      {"one", WithStretch(300, 150, AsInCode(GameEdition::Edition1, kOriginalSize))},
      {"both", both},
      {"several", several},
      {"unfollowed", unfollowed},
      {"at the end", WithStretch(80, 80 - atEnd.size(), atEnd)},
      {"none", Bytes(64, kFill)},
      {"empty", Bytes()},
  };
  TempDir dir;
  for (const File& f : files) {
    const auto path = dir.Write("g.exe", f.bytes);
    // The reference result, read in blocks of the default size. The digest is requested so that
    // the two hashes can be compared as well.
    const Recognition read = Recognize(path, nullptr, {}, true);
    // The last piece size exceeds the file, so everything goes in with a single call.
    for (const std::size_t piece : {std::size_t{1}, std::size_t{7}, f.bytes.size() + 1}) {
      SCOPED_TRACE(std::string(f.name) + ", in pieces of " + std::to_string(piece));
      // Both objects are made anew for each piece size, since a finished hash cannot be used
      // again. The scan is given a pointer to the hash, which is therefore declared first and
      // destroyed last.
      Sha256 hash;
      RecognitionScan scan(&hash);
      // For the empty file this loop never runs, so Finish is called without any Feed and must
      // still agree with Recognize on the status and on the hash of no bytes.
      for (std::size_t at = 0; at < f.bytes.size(); at += piece) {
        scan.Feed(std::span(f.bytes).subspan(at, std::min(piece, f.bytes.size() - at)));
      }
      const Recognition seen = scan.Finish();
      EXPECT_EQ(seen.status, read.status);
      EXPECT_EQ(seen.sha256, read.sha256);
      // Asserted, not merely expected: with different lengths the loop below would read past the
      // end of the shorter list.
      ASSERT_EQ(seen.stretches.size(), read.stretches.size());
      for (std::size_t i = 0; i < seen.stretches.size(); ++i) {
        EXPECT_EQ(seen.stretches[i].edition, read.stretches[i].edition);
        EXPECT_EQ(seen.stretches[i].offset, read.stretches[i].offset);
        EXPECT_EQ(seen.stretches[i].size, read.stretches[i].size);
        // What follows a stretch may arrive in a later piece than the stretch itself. The
        // "unfollowed" and "at the end" files make this comparison count, as the one has other
        // bytes there and the other has none.
        EXPECT_EQ(seen.stretches[i].following, read.stretches[i].following);
      }
    }
  }
}

}  // namespace
}  // namespace velkaro
