// The POSIX file layer: what only POSIX has (FIFOs, devices, flock, modes,
// sparse files) and a failure injected at each of its calls.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <future>
#include <mutex>
#include <string>
#include <vector>

#include "engine/file_io.h"
#include "engine/patch_run.h"
#include "tests/engine/engine_test_support.h"

namespace velkaro {
namespace {

using testing::Bytes;
using testing::ReadAll;
using testing::RecordingView;
using testing::Signature;
using testing::TempDir;
using testing::With;

// Opening a FIFO can wait for its other end, so an open that blocks would hang this test instead
// of failing it.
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
  // The link is the one case that patches. Reading the target rather than the link shows that the
  // write went through to the file itself.
  EXPECT_EQ(ReadAll(target), With(data, 4, BuildReplacement(GameEdition::Edition1, ResolutionPreset::Res1280x720)));
}

TEST(PatchFile, RefusesAReadOnlyFile) {
  // Permission bits do not stop root, so the open would succeed and the file would be patched.
  if (geteuid() == 0) GTEST_SKIP() << "root may write any file";
  TempDir dir;
  const Bytes data = Signature(GameEdition::Edition1);
  const auto file = dir.Write("game.exe", data);
  std::filesystem::permissions(file, std::filesystem::perms::owner_read);
  const PatchOutcome outcome = PatchFile(file, GameEdition::Edition1, ResolutionPreset::Res1280x720, nullptr);
  // The refusal comes at the open, not at the first write: the run asks for write access from the
  // start, so a file it cannot change is not scanned first.
  EXPECT_EQ(outcome.status, PatchStatus::CannotOpen);
  EXPECT_EQ(outcome.error, EACCES);
  EXPECT_EQ(ReadAll(file), data);
}

TEST(PatchFile, RefusesAFileLockedByAnotherRun) {
  TempDir dir;
  const Bytes data = Signature(GameEdition::Edition2);
  const auto file = dir.Write("game.exe", data);
  // An flock belongs to the open file description, not to the process, so this separate open
  // conflicts with the run's own just as another process would. A read-only descriptor is enough
  // for an exclusive lock.
  const int holder = ::open(file.c_str(), O_RDONLY);
  ASSERT_GE(holder, 0);
  ASSERT_EQ(::flock(holder, LOCK_EX), 0);
  const PatchOutcome outcome = PatchFile(file, GameEdition::Edition2, ResolutionPreset::Res1280x720, nullptr);
  ::close(holder);
  EXPECT_EQ(outcome.status, PatchStatus::Locked);
  EXPECT_EQ(ReadAll(file), data);
  // Closing the holder's descriptor dropped its lock, so the same call now succeeds. This shows
  // that the lock was the sole reason for the refusal above.
  EXPECT_EQ(PatchFile(file, GameEdition::Edition2, ResolutionPreset::Res1280x720, nullptr).status,
            PatchStatus::Patched);
}

// Holds the first run inside its scan, after it has taken the lock, until released.
class PausingOps : public FileOps {
 public:
  ssize_t Read(int fd, void* buf, std::size_t count) noexcept override {
    // exchange returns false to exactly one caller, so one Read waits here and later ones go
    // straight through, even from another thread.
    if (!paused_.exchange(true)) {
      std::unique_lock lock(mutex_);
      inside_ = true;
      changed_.notify_all();
      // The predicate covers spurious wake-ups and a Release that came before the wait began.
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
  // Atomic because it is tested before the mutex is taken; the two flags below are read and
  // written under the mutex.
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
  // The lambda captures by reference, so file and ops must outlive the run; first.get() below
  // waits for it before they go out of scope.
  auto first = std::async(std::launch::async, [&] {
    return PatchFile(file, GameEdition::Edition1, ResolutionPreset::Res1920x1080, nullptr, {&ops});
  });
  // Without this wait the second run could reach the lock first, and either thread might win.
  ops.WaitUntilInside();
  // A different preset from the first run's, so that the file's final bytes tell which run wrote
  // them.
  const PatchOutcome second = PatchFile(file, GameEdition::Edition1, ResolutionPreset::Res1280x720, nullptr, {&ops});
  // Must come before first.get(), which would otherwise wait forever for a thread that is still
  // held.
  ops.Release();
  EXPECT_EQ(second.status, PatchStatus::Locked);
  EXPECT_EQ(first.get().status, PatchStatus::Patched);
  EXPECT_EQ(ReadAll(file), With(data, 5, BuildReplacement(GameEdition::Edition1, ResolutionPreset::Res1920x1080)));
}

// Fails one step of the run: the `nth` call of `step` (counted from 1).
enum class Step { Open, Fstat, Lock, ScanRead, Seek, Write, ShortWrite, Sync, ReadBack, ReadBackDiffers, Close };

// Passes calls on to the real FileOps, except where the chosen step is due to fail. The counters
// are not reset, so each run needs an object of its own.
class FaultyOps : public FileOps {
 public:
  FaultyOps(Step step, int nth, bool keepFailing) : step_(step), nth_(nth), keepFailing_(keepFailing) {}

  int Open(const char* path, int flags, mode_t mode) noexcept override {
    return Fails(Step::Open, opens_) ? Fail(ENOENT) : FileOps::Open(path, flags, mode);
  }
  int Fstat(int fd, struct stat* st) noexcept override {
    return Fails(Step::Fstat, fstats_) ? Fail(EIO) : FileOps::Fstat(fd, st);
  }
  int Flock(int fd, int operation) noexcept override {
    // flock sets this error when it is asked not to wait and another holder has the lock, hence
    // the Locked status in the table.
    return Fails(Step::Lock, locks_) ? Fail(EWOULDBLOCK) : FileOps::Flock(fd, operation);
  }
  off_t Seek(int fd, off_t offset, int whence) noexcept override {
    // Counted whatever the step under test, since Read uses it to tell the scan from the
    // read-back. seekCalls_ cannot serve for that: Fails advances it just when Seek is the chosen
    // step.
    ++seeks_;
    return Fails(Step::Seek, seekCalls_) ? Fail(EINVAL) : FileOps::Seek(fd, offset, whence);
  }
  ssize_t Read(int fd, void* buf, std::size_t count) noexcept override {
    // The scan reads straight through from the start of the file, so a read before the first seek
    // belongs to it and later reads are the read-back.
    if (seeks_ == 0) return Fails(Step::ScanRead, scanReads_) ? Fail(EIO) : FileOps::Read(fd, buf, count);
    if (Fails(Step::ReadBack, readBacks_)) return Fail(EIO);
    const ssize_t n = FileOps::Read(fd, buf, count);
    // The check on n keeps an empty or failed read from being counted or altered. XOR with 0xFF
    // flips all bits, so the byte is sure to differ.
    if (n > 0 && Fails(Step::ReadBackDiffers, differing_)) static_cast<std::uint8_t*>(buf)[0] ^= 0xFF;
    return n;
  }
  ssize_t Write(int fd, const void* buf, std::size_t count) noexcept override {
    if (step_ == Step::ShortWrite) {
      ++writes_;
      // With nth_ 1, write 1 stores half and reports that count, and write 2, for the rest, fails.
      // Write 3, the first of the restore, succeeds unless keepFailing_ is set. A count of 1 is
      // not split, as half of it would be no bytes.
      if (writes_ == nth_ && count > 1) return FileOps::Write(fd, buf, count / 2);
      if (writes_ == nth_ + 1 || (keepFailing_ && writes_ > nth_)) return Fail(ENOSPC);
      return FileOps::Write(fd, buf, count);
    }
    return Fails(Step::Write, writes_) ? Fail(ENOSPC) : FileOps::Write(fd, buf, count);
  }
  int Fsync(int fd) noexcept override { return Fails(Step::Sync, syncs_) ? Fail(EIO) : FileOps::Fsync(fd); }
  int Close(int fd) noexcept override {
    // The descriptor is really closed before a failure is reported, so an injected fault leaks
    // nothing.
    const int result = FileOps::Close(fd);
    return Fails(Step::Close, closes_) ? Fail(EIO) : result;
  }

 private:
  // Counts calls of the chosen step alone. With nth_ 1, the first call fails and the second
  // succeeds, which lets a restore work; with keepFailing_ set, the second fails too, and so does
  // the restore.
  bool Fails(Step step, int& calls) {
    if (step != step_) return false;
    ++calls;
    return calls == nth_ || (keepFailing_ && calls > nth_);
  }
  // Reports an error as the system calls do: errno set and -1 returned.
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
  // The close row expects a failure although the content is the replacement: by then the bytes
  // have been written, synced and read back. Rows that keep failing expect Unknown, because the
  // restore could not be completed either.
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
    // Requires an error code for each step except ReadBackDiffers, where no call failed and the
    // error must be 0. For the others the right side is true, so error == 0 has to be false.
    EXPECT_NE(outcome.error == 0, c.step != Step::ReadBackDiffers);
    // The last call turns Cancel on again, so the message is the one before it.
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
      // The bytes may be a mix, or even the original if just the restore's sync failed, so all
      // that can be required is that they are not the whole replacement.
      EXPECT_NE(now, patched);
    }
  }
}

// Sparse files: only the stretch and the last page take disk space.
TEST(PatchFile, FindsSignaturesPastTwoAndFourGibibytes) {
  const std::uint64_t gib = std::uint64_t{1} << 30;
  // The first offset does not fit a signed 32-bit integer, the second not an unsigned one: cut to
  // 32 bits it would become 4093. It also lies 3 bytes before a 4096-byte boundary, so a longer
  // signature crosses it.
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
    // A file system without sparse files or with a size limit says nothing about the engine, so
    // the test is skipped rather than failed.
    if (!written) GTEST_SKIP() << "no room for a sparse file here";

    std::vector<int> positions;
    ProgressMeter meter([&](int p) { positions.push_back(p); });
    meter.Start();
    const PatchOutcome outcome = PatchFile(file, GameEdition::Edition1, ResolutionPreset::Res1920x1080, &meter);
    EXPECT_EQ(outcome.status, PatchStatus::Patched) << DescribeOutcome(outcome);
    EXPECT_EQ(outcome.offset, offset);
    EXPECT_EQ(std::filesystem::file_size(file), offset + 4096);
    // The signature starts 4096 bytes before the end. For the smaller file that is 254.9995 on a
    // scale of 255, which rounds down to 254.
    EXPECT_GE(positions.back(), 254);

    // Reads back just the stretch, since loading the whole file would take gigabytes of memory.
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
