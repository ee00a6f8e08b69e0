#include "engine/patch_run.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/engine/temp_dir.h"

namespace velkaro {
namespace {

using testing::Bytes;
using testing::ReadAll;
using testing::TempDir;

// Records every view call in order, as text.
class RecordingView : public PatchRunView {
 public:
  void SetProgressRange(int lower, int upper) override {
    calls.push_back("range " + std::to_string(lower) + " " + std::to_string(upper));
  }
  void SetProgressPos(int pos) override {
    calls.push_back("pos " + std::to_string(pos));
    positions.push_back(pos);
  }
  void EnableGo(bool enable) override { calls.push_back(std::string("go ") + (enable ? "on" : "off")); }
  void EnableCancel(bool enable) override { calls.push_back(std::string("cancel ") + (enable ? "on" : "off")); }
  void ShowResultMessage(std::string_view text) override { calls.push_back("message " + std::string(text)); }

  std::vector<std::string> calls;
  std::vector<int> positions;
};

const std::vector<std::string> kUnpatchedCalls = {
    "range 0 255", "pos 0", "go off", "cancel off", "pos 255", "message Not Patched!", "cancel on"};

Bytes Signature(GameEdition edition) {
  const EditionSignature s = GetEditionPatch(edition).signature;
  return Bytes(s.begin(), s.end());
}

Bytes With(Bytes data, std::size_t at, const Bytes& stretch) {
  std::copy(stretch.begin(), stretch.end(), data.begin() + static_cast<std::ptrdiff_t>(at));
  return data;
}

struct RunCase {
  const char* name;
  Bytes data;
  GameEdition edition;
  ResolutionPreset preset;
  std::optional<std::size_t> patchedAt;
};

std::vector<RunCase> RunCases() {
  using E = GameEdition;
  using R = ResolutionPreset;
  const Bytes s1 = Signature(E::Edition1), s2 = Signature(E::Edition2);
  Bytes twoOccurrences(40, 0x90);
  twoOccurrences = With(With(twoOccurrences, 3, s2), 25, s2);
  Bytes atEnd(20, 0x11);
  atEnd = With(atEnd, 12, s1);
  return {
      {"empty file", {}, E::Edition1, R::Res1280x720, std::nullopt},
      {"shorter than the signature", {0xB8, 0x80}, E::Edition1, R::Res1280x720, std::nullopt},
      {"at offset 0", With(Bytes(12, 0), 0, s1), E::Edition1, R::Res1366x768, 0},
      {"the last bytes", atEnd, E::Edition1, R::Res1920x1080, 12},
      {"first five bytes at the end", {0x00, 0xB8, 0x80, 0x02, 0x00, 0x00}, E::Edition1, R::Res1280x720,
       std::nullopt},
      {"two occurrences", twoOccurrences, E::Edition2, R::Res1920x1080, 3},
      {"inside a failed candidate, Edition1", {0xB8, 0xB8, 0x80, 0x02, 0x00, 0x00, 0xBE, 0xE0, 0x01}, E::Edition1,
       R::Res1280x720, 1},
      {"inside a failed candidate, Edition2",
       {0xC7, 0x00, 0x80, 0x02, 0x00, 0x00, 0xC7, 0x00, 0x80, 0x02, 0x00, 0x00, 0xC7, 0x01, 0xE0, 0x01}, E::Edition2,
       R::Res1366x768, 6},
      {"after a failed candidate",
       {0xB8, 0x80, 0x02, 0x00, 0x00, 0xBE, 0xE0, 0x02, 0xB8, 0x80, 0x02, 0x00, 0x00, 0xBE, 0xE0, 0x01}, E::Edition1,
       R::Res1920x1080, 8},
      {"only the other edition", With(Bytes(16, 0), 2, s2), E::Edition1, R::Res1280x720, std::nullopt},
      {"already patched", With(Bytes(16, 0), 2, BuildReplacement(E::Edition1, R::Res1280x720)), E::Edition1,
       R::Res1920x1080, std::nullopt},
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
      EXPECT_EQ(ReadAll(file), expected);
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
  EXPECT_EQ(ReadAll(file), data);
}

TEST(PatchFile, OpensOnlyRegularFilesWithoutBlocking) {
  TempDir dir;
  const Bytes data = With(Bytes(20, 0), 4, Signature(GameEdition::Edition1));
  const auto target = dir.Write("game.exe", data);
  std::filesystem::create_directory(dir.Path() / "folder.exe");
  ASSERT_EQ(mkfifo((dir.Path() / "pipe.exe").c_str(), 0600), 0);
  std::filesystem::create_symlink(target, dir.Path() / "link.exe");

  struct Case {
    std::filesystem::path file;
    PatchStatus status;
  };
  const Case cases[] = {
      {dir.Path() / "missing.exe", PatchStatus::CannotOpen},
      {dir.Path() / "folder.exe", PatchStatus::NotRegularFile},
      {dir.Path() / "pipe.exe", PatchStatus::NotRegularFile},
      {"/dev/null", PatchStatus::NotRegularFile},
      {dir.Path() / "link.exe", PatchStatus::Patched},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const PatchOutcome outcome = PatchFile(c.file, GameEdition::Edition1, ResolutionPreset::Res1280x720, nullptr);
    EXPECT_EQ(outcome.status, c.status) << DescribeOutcome(outcome);
  }
  EXPECT_EQ(ReadAll(target), With(data, 4, BuildReplacement(GameEdition::Edition1, ResolutionPreset::Res1280x720)));
}

TEST(PatchFile, RefusesAReadOnlyFile) {
  if (geteuid() == 0) GTEST_SKIP() << "root may write any file";
  TempDir dir;
  const Bytes data = Signature(GameEdition::Edition1);
  const auto file = dir.Write("game.exe", data);
  std::filesystem::permissions(file, std::filesystem::perms::owner_read);
  const PatchOutcome outcome = PatchFile(file, GameEdition::Edition1, ResolutionPreset::Res1280x720, nullptr);
  EXPECT_EQ(outcome.status, PatchStatus::CannotOpen);
  EXPECT_EQ(outcome.error, EACCES);
  EXPECT_EQ(ReadAll(file), data);
}

TEST(PatchFile, RefusesAFileLockedByAnotherRun) {
  TempDir dir;
  const Bytes data = Signature(GameEdition::Edition2);
  const auto file = dir.Write("game.exe", data);
  const int holder = ::open(file.c_str(), O_RDONLY);
  ASSERT_GE(holder, 0);
  ASSERT_EQ(::flock(holder, LOCK_EX), 0);
  const PatchOutcome outcome = PatchFile(file, GameEdition::Edition2, ResolutionPreset::Res1280x720, nullptr);
  ::close(holder);
  EXPECT_EQ(outcome.status, PatchStatus::Locked);
  EXPECT_EQ(ReadAll(file), data);
  EXPECT_EQ(PatchFile(file, GameEdition::Edition2, ResolutionPreset::Res1280x720, nullptr).status,
            PatchStatus::Patched);
}

// Holds the first run inside its scan, after it has taken the lock, until released.
class PausingOps : public FileOps {
 public:
  ssize_t Read(int fd, void* buf, std::size_t count) noexcept override {
    if (!paused_.exchange(true)) {
      std::unique_lock lock(mutex_);
      inside_ = true;
      changed_.notify_all();
      changed_.wait(lock, [this] { return released_; });
    }
    return FileOps::Read(fd, buf, count);
  }
  void WaitUntilInside() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return inside_; });
  }
  void Release() {
    std::lock_guard lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }

 private:
  std::atomic<bool> paused_{false};
  std::mutex mutex_;
  std::condition_variable changed_;
  bool inside_ = false;
  bool released_ = false;
};

TEST(PatchFile, TwoThreadsNeverBothWrite) {
  TempDir dir;
  const Bytes data = With(Bytes(32, 0), 5, Signature(GameEdition::Edition1));
  const auto file = dir.Write("game.exe", data);
  PausingOps ops;
  auto first = std::async(std::launch::async, [&] {
    return PatchFile(file, GameEdition::Edition1, ResolutionPreset::Res1920x1080, nullptr, {&ops});
  });
  ops.WaitUntilInside();
  const PatchOutcome second = PatchFile(file, GameEdition::Edition1, ResolutionPreset::Res1280x720, nullptr, {&ops});
  ops.Release();
  EXPECT_EQ(second.status, PatchStatus::Locked);
  EXPECT_EQ(first.get().status, PatchStatus::Patched);
  EXPECT_EQ(ReadAll(file), With(data, 5, BuildReplacement(GameEdition::Edition1, ResolutionPreset::Res1920x1080)));
}

// Fails one step of the run: the `nth` call of `step` (counted from 1).
enum class Step { Open, Fstat, Lock, ScanRead, Seek, Write, ShortWrite, Sync, ReadBack, ReadBackDiffers, Close };

class FaultyOps : public FileOps {
 public:
  FaultyOps(Step step, int nth, bool keepFailing) : step_(step), nth_(nth), keepFailing_(keepFailing) {}

  int Open(const char* path, int flags) noexcept override {
    return Fails(Step::Open, opens_) ? Fail(ENOENT) : FileOps::Open(path, flags);
  }
  int Fstat(int fd, struct stat* st) noexcept override {
    return Fails(Step::Fstat, fstats_) ? Fail(EIO) : FileOps::Fstat(fd, st);
  }
  int Flock(int fd, int operation) noexcept override {
    return Fails(Step::Lock, locks_) ? Fail(EWOULDBLOCK) : FileOps::Flock(fd, operation);
  }
  off_t Seek(int fd, off_t offset, int whence) noexcept override {
    ++seeks_;
    return Fails(Step::Seek, seekCalls_) ? Fail(EINVAL) : FileOps::Seek(fd, offset, whence);
  }
  ssize_t Read(int fd, void* buf, std::size_t count) noexcept override {
    if (seeks_ == 0) return Fails(Step::ScanRead, scanReads_) ? Fail(EIO) : FileOps::Read(fd, buf, count);
    if (Fails(Step::ReadBack, readBacks_)) return Fail(EIO);
    const ssize_t n = FileOps::Read(fd, buf, count);
    if (n > 0 && Fails(Step::ReadBackDiffers, differing_)) static_cast<std::uint8_t*>(buf)[0] ^= 0xFF;
    return n;
  }
  ssize_t Write(int fd, const void* buf, std::size_t count) noexcept override {
    if (step_ == Step::ShortWrite) {
      ++writes_;
      if (writes_ == nth_ && count > 1) return FileOps::Write(fd, buf, count / 2);
      if (writes_ == nth_ + 1 || (keepFailing_ && writes_ > nth_)) return Fail(ENOSPC);
      return FileOps::Write(fd, buf, count);
    }
    return Fails(Step::Write, writes_) ? Fail(ENOSPC) : FileOps::Write(fd, buf, count);
  }
  int Fsync(int fd) noexcept override { return Fails(Step::Sync, syncs_) ? Fail(EIO) : FileOps::Fsync(fd); }
  int Close(int fd) noexcept override {
    const int result = FileOps::Close(fd);
    return Fails(Step::Close, closes_) ? Fail(EIO) : result;
  }

 private:
  bool Fails(Step step, int& calls) {
    if (step != step_) return false;
    ++calls;
    return calls == nth_ || (keepFailing_ && calls > nth_);
  }
  static int Fail(int error) {
    errno = error;
    return -1;
  }

  Step step_;
  int nth_;
  bool keepFailing_;
  int seeks_ = 0;
  int opens_ = 0, fstats_ = 0, locks_ = 0, seekCalls_ = 0, scanReads_ = 0, readBacks_ = 0, differing_ = 0,
      writes_ = 0, syncs_ = 0, closes_ = 0;
};

TEST(PatchFile, AFailureAtAnyStepIsNeverReportedAsPatched) {
  struct Case {
    const char* name;
    Step step;
    int nth;
    bool keepFailing;
    PatchStatus status;
    FileContent content;  // what the outcome says the stretch holds
  };
  const Case cases[] = {
      {"open", Step::Open, 1, false, PatchStatus::CannotOpen, FileContent::Original},
      {"stat", Step::Fstat, 1, false, PatchStatus::ReadFailed, FileContent::Original},
      {"lock", Step::Lock, 1, false, PatchStatus::Locked, FileContent::Original},
      {"scan read", Step::ScanRead, 2, false, PatchStatus::ReadFailed, FileContent::Original},
      {"seek before writing", Step::Seek, 1, false, PatchStatus::WriteFailed, FileContent::Original},
      {"write", Step::Write, 1, false, PatchStatus::WriteFailed, FileContent::Original},
      {"short write, restored", Step::ShortWrite, 1, false, PatchStatus::WriteFailed, FileContent::Original},
      {"short write, restore fails", Step::ShortWrite, 1, true, PatchStatus::WriteFailed, FileContent::Unknown},
      {"sync", Step::Sync, 1, false, PatchStatus::WriteFailed, FileContent::Original},
      {"sync, restore fails", Step::Sync, 1, true, PatchStatus::WriteFailed, FileContent::Unknown},
      {"read back", Step::ReadBack, 1, false, PatchStatus::VerifyFailed, FileContent::Original},
      {"read back differs", Step::ReadBackDiffers, 1, false, PatchStatus::VerifyFailed, FileContent::Original},
      {"close", Step::Close, 1, false, PatchStatus::WriteFailed, FileContent::Replacement},
  };
  const GameEdition edition = GameEdition::Edition2;
  const ResolutionPreset preset = ResolutionPreset::Res1366x768;
  const Bytes data = With(Bytes(64, 0x33), 30, Signature(edition));
  const Bytes patched = With(data, 30, BuildReplacement(edition, preset));

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const auto file = dir.Write("game.exe", data);
    FaultyOps ops(c.step, c.nth, c.keepFailing);
    RecordingView view;
    PatchOutcome outcome;
    EXPECT_FALSE(RunPatch(file, edition, preset, view, PatchOptions{&ops, 16}, &outcome));
    EXPECT_EQ(outcome.status, c.status) << DescribeOutcome(outcome);
    EXPECT_EQ(outcome.content, c.content);
    EXPECT_NE(outcome.error == 0, c.step != Step::ReadBackDiffers);
    EXPECT_EQ(view.calls[view.calls.size() - 2], "message Not Patched!");
    const Bytes now = ReadAll(file);
    EXPECT_EQ(now.size(), data.size());
    if (c.content == FileContent::Original) {
      EXPECT_EQ(now, data);
    }
    if (c.content == FileContent::Replacement) {
      EXPECT_EQ(now, patched);
    }
    if (c.content == FileContent::Unknown) {
      EXPECT_NE(now, patched);
    }
  }
}

TEST(DescribeOutcome, NamesTheFileTheCauseAndWhatIsOnDisk) {
  PatchOutcome outcome;
  outcome.file = "/games/GAME.EXE";
  outcome.status = PatchStatus::CannotOpen;
  outcome.error = ENOENT;
  EXPECT_EQ(DescribeOutcome(outcome), "cannot open file '/games/GAME.EXE': No such file or directory");

  outcome.status = PatchStatus::WriteFailed;
  outcome.error = ENOSPC;
  outcome.offset = 255;
  outcome.content = FileContent::Unknown;
  EXPECT_EQ(DescribeOutcome(outcome),
            "cannot write file '/games/GAME.EXE': No space left on device; the bytes at offset 255 (0xff) could "
            "not be restored");

  outcome.status = PatchStatus::Patched;
  outcome.error = 0;
  outcome.content = FileContent::Replacement;
  EXPECT_EQ(DescribeOutcome(outcome), "patched '/games/GAME.EXE' at offset 255 (0xff)");
}

// Sparse files: only the stretch and the last page take disk space.
TEST(PatchFile, FindsSignaturesPastTwoAndFourGibibytes) {
  const std::uint64_t gib = std::uint64_t{1} << 30;
  const std::uint64_t offsets[] = {2 * gib + 7, 4 * gib + 4093};
  for (const std::uint64_t offset : offsets) {
    SCOPED_TRACE(offset);
    TempDir dir;
    const auto file = dir.Path() / "big.exe";
    const Bytes signature = Signature(GameEdition::Edition1);
    const int fd = ::open(file.c_str(), O_CREAT | O_RDWR, 0600);
    ASSERT_GE(fd, 0);
    const bool written = ::pwrite(fd, signature.data(), signature.size(), static_cast<off_t>(offset)) ==
                             static_cast<ssize_t>(signature.size()) &&
                         ::ftruncate(fd, static_cast<off_t>(offset + 4096)) == 0;
    ::close(fd);
    if (!written) GTEST_SKIP() << "no room for a sparse file here";

    std::vector<int> positions;
    ProgressMeter meter([&](int p) { positions.push_back(p); });
    meter.Start();
    const PatchOutcome outcome = PatchFile(file, GameEdition::Edition1, ResolutionPreset::Res1920x1080, &meter);
    EXPECT_EQ(outcome.status, PatchStatus::Patched) << DescribeOutcome(outcome);
    EXPECT_EQ(outcome.offset, offset);
    EXPECT_EQ(std::filesystem::file_size(file), offset + 4096);
    EXPECT_GE(positions.back(), 254);

    Bytes back(signature.size());
    const int check = ::open(file.c_str(), O_RDONLY);
    ASSERT_EQ(::pread(check, back.data(), back.size(), static_cast<off_t>(offset)),
              static_cast<ssize_t>(back.size()));
    ::close(check);
    EXPECT_EQ(back, BuildReplacement(GameEdition::Edition1, ResolutionPreset::Res1920x1080));
  }
}

}  // namespace
}  // namespace velkaro
