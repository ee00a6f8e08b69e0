// Patch runs over the POSIX file layer: what only POSIX has (FIFOs, devices, flock, modes,
// sparse files) and a failure injected at each of its calls.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

#include "patch/edit.h"
#include "patch/resize.h"
#include "support/engine_test_support.h"
#include "support/fault_runs.h"
#include "system/file_io.h"

namespace velkaro {
namespace {

using testing::Bytes;
using testing::Explain;
using testing::ReadBytes;
using testing::Signature;
using testing::TempDir;
using testing::With;

// The FIFO has no process at its other end, so an open that waits for one would hang this test
// instead of failing it.
TEST(PatchFile, OpensOnlyRegularFilesWithoutBlocking) {
  TempDir dir;
  const Bytes data = With(Bytes(20, 0), 4, Signature(GameEdition::Edition1));
  const auto target = dir.Write("game.exe", data);
  std::filesystem::create_directory(dir.Path() / "folder.exe");
  ASSERT_EQ(mkfifo((dir.Path() / "pipe.exe").c_str(), 0600), 0);
  // The link must be followed to its target. It is the one case that ends in a patch, so the bytes
  // checked after the loop can only have got into `target` through it.
  std::filesystem::create_symlink(target, dir.Path() / "link.exe");

  struct Case {
    std::filesystem::path file;
    PatchStatus status;
  };
  const Case cases[] = {
      {dir.Path() / "missing.exe", PatchStatus::CannotOpen},  {dir.Path() / "folder.exe", PatchStatus::NotRegularFile},
      {dir.Path() / "pipe.exe", PatchStatus::NotRegularFile}, {"/dev/null", PatchStatus::NotRegularFile},
      {dir.Path() / "link.exe", PatchStatus::Patched},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const PatchOutcome outcome = PatchFile(c.file, GameEdition::Edition1, ResolutionPreset::Res1280x720, nullptr);
    EXPECT_EQ(outcome.status, c.status) << Explain(outcome);
  }
  EXPECT_EQ(ReadBytes(target), With(data, 4, BuildReplacement(GameEdition::Edition1, ResolutionPreset::Res1280x720)));
}

TEST(PatchFile, RefusesAReadOnlyFile) {
  if (geteuid() == 0) GTEST_SKIP() << "root may write any file";
  TempDir dir;
  const Bytes data = Signature(GameEdition::Edition1);
  const auto file = dir.Write("game.exe", data);
  // This leaves mode 0400. The run needs write access, so the open itself fails with EACCES before
  // any byte is looked at.
  std::filesystem::permissions(file, std::filesystem::perms::owner_read);
  const PatchOutcome outcome = PatchFile(file, GameEdition::Edition1, ResolutionPreset::Res1280x720, nullptr);
  EXPECT_EQ(outcome.status, PatchStatus::CannotOpen);
  EXPECT_EQ(outcome.error, ErrnoCode(EACCES));
  EXPECT_EQ(ReadBytes(file), data);
}

// A flock lock belongs to the open file description, not to the process. A second open of the file
// in this same process therefore conflicts just as another program's would.
TEST(PatchFile, RefusesAFileLockedByAnotherRun) {
  TempDir dir;
  const Bytes data = Signature(GameEdition::Edition2);
  const auto file = dir.Write("game.exe", data);
  // flock grants an exclusive lock on a read-only descriptor too, so the holder needs no write
  // access.
  const int holder = ::open(file.c_str(), O_RDONLY);
  ASSERT_GE(holder, 0);
  ASSERT_EQ(::flock(holder, LOCK_EX), 0);
  const PatchOutcome outcome = PatchFile(file, GameEdition::Edition2, ResolutionPreset::Res1280x720, nullptr);
  ::close(holder);
  EXPECT_EQ(outcome.status, PatchStatus::Locked);
  EXPECT_EQ(ReadBytes(file), data);
  // Closing the holder released its lock. That the same call now succeeds shows that the lock
  // alone stood in the way, and that the refused run left no lock of its own behind.
  EXPECT_EQ(PatchFile(file, GameEdition::Edition2, ResolutionPreset::Res1280x720, nullptr).status,
            PatchStatus::Patched);
}

// Holds the first run inside its scan, after it has taken the lock, until released.
class PausingOps : public FileOps, public testing::FirstPassGate {
 public:
  // The gate comes before the real read, so a held run has its lock but has not yet changed
  // anything in the file.
  ssize_t Read(int fd, void* buf, std::size_t count) noexcept override {
    Pass();
    return FileOps::Read(fd, buf, count);
  }
};

// The first run is stopped inside its scan while the second one tries the same file from this
// thread. The two ask for different resolutions, so the final bytes tell which of them wrote.
TEST(PatchFile, TwoThreadsNeverBothWrite) {
  TempDir dir;
  const Bytes data = With(Bytes(32, 0), 5, Signature(GameEdition::Edition1));
  const auto file = dir.Write("game.exe", data);
  PausingOps ops;
  auto first = std::async(std::launch::async, [&] {
    return PatchFile(file, GameEdition::Edition1, ResolutionPreset::Res1920x1080, nullptr, {&ops});
  });
  // Without this wait the second run could start first and take the lock itself, and the outcome
  // would depend on thread timing.
  ops.WaitUntilInside();
  const PatchOutcome second = PatchFile(file, GameEdition::Edition1, ResolutionPreset::Res1280x720, nullptr, {&ops});
  // This has to come before first.get(): the first run stays in the gate until released, so the
  // get would otherwise wait forever.
  ops.Release();
  EXPECT_EQ(second.status, PatchStatus::Locked);
  EXPECT_EQ(first.get().status, PatchStatus::Patched);
  EXPECT_EQ(ReadBytes(file), With(data, 5, BuildReplacement(GameEdition::Edition1, ResolutionPreset::Res1920x1080)));
}

// Fails one step of the run: the `nth` call of `step` (counted from 1), with `error`.
enum class Step { Open, Fstat, Lock, ScanRead, Seek, Write, ShortWrite, Sync, ReadBack, ReadBackDiffers, Close };

// Each override asks Fails() whether its call is the one to break and otherwise passes it on to
// the real FileOps. The counters run on for the object's whole life, so each run needs a fresh
// object.
class FaultyOps : public FileOps {
 public:
  FaultyOps(Step step, int nth, bool keepFailing, int error)
      : step_(step), nth_(nth), keepFailing_(keepFailing), error_(error) {}

  int Open(const char* path, int flags, mode_t mode) noexcept override {
    return Fails(Step::Open) ? Fail() : FileOps::Open(path, flags, mode);
  }
  int Fstat(int fd, struct stat* st) noexcept override { return Fails(Step::Fstat) ? Fail() : FileOps::Fstat(fd, st); }
  int Flock(int fd, int operation) noexcept override {
    return Fails(Step::Lock) ? Fail() : FileOps::Flock(fd, operation);
  }
  off_t Seek(int fd, off_t offset, int whence) noexcept override {
    // Every seek counts, even one that is then made to fail: Read() uses this to tell the scan
    // from the reads that come after it.
    ++seeks_;
    return Fails(Step::Seek) ? Fail() : FileOps::Seek(fd, offset, whence);
  }
  ssize_t Read(int fd, void* buf, std::size_t count) noexcept override {
    // The scan reads straight through without seeking. Once a seek has been tried, a read counts
    // as ReadBack and no longer as ScanRead.
    if (seeks_ == 0) return Fails(Step::ScanRead) ? Fail() : FileOps::Read(fd, buf, count);
    if (Fails(Step::ReadBack)) return Fail();
    const ssize_t n = FileOps::Read(fd, buf, count);
    // Testing n > 0 first keeps failed and empty reads out of the count and ensures there is a
    // byte to change. XOR with 0xFF flips all its bits, so it is sure to differ; only the buffer
    // changes, not the file.
    if (n > 0 && Fails(Step::ReadBackDiffers)) static_cast<std::uint8_t*>(buf)[0] ^= 0xFF;
    return n;
  }
  ssize_t Write(int fd, const void* buf, std::size_t count) noexcept override {
    // A short write takes two calls, so it counts here and not in Fails(). With nth 1 and 8 bytes,
    // call 1 writes 4 and call 2 fails. Later calls work again, so old bytes can be put back,
    // unless keepFailing_ makes them fail as well.
    if (step_ == Step::ShortWrite) {
      ++calls_;
      if (calls_ == nth_ && count > 1) return FileOps::Write(fd, buf, count / 2);
      if (calls_ == nth_ + 1 || (keepFailing_ && calls_ > nth_)) return Fail();
      return FileOps::Write(fd, buf, count);
    }
    return Fails(Step::Write) ? Fail() : FileOps::Write(fd, buf, count);
  }
  int Fsync(int fd) noexcept override { return Fails(Step::Sync) ? Fail() : FileOps::Fsync(fd); }
  int Close(int fd) noexcept override {
    // The descriptor is really closed even when a failure is reported, so no case leaks one.
    // Fail() comes afterwards, so its errno is the one the caller sees.
    const int result = FileOps::Close(fd);
    return Fails(Step::Close) ? Fail() : result;
  }

 private:
  // Only the chosen step is counted: the one that fails.
  bool Fails(Step step) {
    if (step != step_) return false;
    ++calls_;
    // calls_ is at least 1 here, so an nth_ of 0 without keepFailing_ matches no call.
    return calls_ == nth_ || (keepFailing_ && calls_ > nth_);
  }
  // The int -1 converts to off_t and ssize_t alike, so this one helper serves all the overrides.
  int Fail() const {
    errno = error_;
    return -1;
  }

  Step step_;
  int nth_;
  bool keepFailing_;
  int error_;
  int seeks_ = 0;
  int calls_ = 0;
};

// How this platform fails each step of the shared table, and with which errno.
struct Injection {
  Step step;
  int nth;
  int error;  // 0: no call fails
};

Injection InjectionFor(testing::RunFault fault) {
  using testing::RunFault;
  switch (fault) {
    case RunFault::OpenMissing: return {Step::Open, 1, ENOENT};
    case RunFault::OpenDenied: return {Step::Open, 1, EACCES};
    // EWOULDBLOCK is how flock reports, when asked not to wait, that someone else holds the lock.
    // Another errno here would be a different kind of failure.
    case RunFault::Held: return {Step::Lock, 1, EWOULDBLOCK};
    case RunFault::Stat: return {Step::Fstat, 1, EIO};
    // The first read succeeds and the second fails, so the error comes when the scan is already
    // under way.
    case RunFault::ScanRead: return {Step::ScanRead, 2, EIO};
    case RunFault::Seek: return {Step::Seek, 1, EINVAL};
    case RunFault::Write: return {Step::Write, 1, ENOSPC};
    // The errno belongs to the write after the shortened one; the shortened write itself succeeds
    // with fewer bytes.
    case RunFault::ShortWrite: return {Step::ShortWrite, 1, ENOSPC};
    case RunFault::Sync: return {Step::Sync, 1, EIO};
    case RunFault::ReadBack: return {Step::ReadBack, 1, EIO};
    // All calls succeed and only the data is wrong, so there is no errno and the outcome is
    // expected to carry an empty error code.
    case RunFault::ReadBackDiffers: return {Step::ReadBackDiffers, 1, 0};
    case RunFault::Close: return {Step::Close, 1, EIO};
  }
  return {Step::Open, 0, 0};
}

// The expected status and content come from the shared table, while the errno comes from this
// platform's injection. A new RunFault therefore needs a line in InjectionFor() as well.
TEST(PatchFile, AFailureAtAnyStepIsNeverReportedAsPatched) {
  const testing::FaultRunFile run;
  for (const testing::RunFaultCase& c : testing::kRunFaults) {
    SCOPED_TRACE(c.name);
    const Injection injected = InjectionFor(c.fault);
    TempDir dir;
    FaultyOps ops(injected.step, injected.nth, c.keepFailing, injected.error);
    const PatchOutcome outcome = run.ExpectFailedRun(dir, ops);
    EXPECT_EQ(outcome.status, c.status) << Explain(outcome);
    EXPECT_EQ(outcome.content, c.content);
    EXPECT_EQ(outcome.error, injected.error == 0 ? std::error_code() : ErrnoCode(injected.error));
  }
}

// Every failure of the lock but a held one: a file system that cannot lock at
// all is patched without the lock, and says so; anything else is a failure.
class LockRefusingOps : public FileOps {
 public:
  explicit LockRefusingOps(int error) : error_(error) {}
  // The request never reaches the kernel, so no lock is taken whatever the operation asked for.
  int Flock(int, int) noexcept override {
    errno = error_;
    return -1;
  }

 private:
  int error_;
};

TEST(OpenRegularFile, OnlyAHeldLockMeansInUse) {
  struct Case {
    const char* name;
    int error;
    PatchStatus patch;      // what a patch run ends with
    PatchStatus recognise;  // what Recognize ends with
    // True when the run went on without a lock; a refused run reports false, since it did not go
    // on at all.
    bool unlocked;
  };
  const Case cases[] = {
      {"held by another run", EWOULDBLOCK, PatchStatus::Locked, PatchStatus::Locked, false},
      {"no locks on this file system (NFS)", ENOLCK, PatchStatus::Patched, PatchStatus::Found, true},
      {"locks not supported (FUSE)", EOPNOTSUPP, PatchStatus::Patched, PatchStatus::Found, true},
      {"no flock at all", ENOSYS, PatchStatus::Patched, PatchStatus::Found, true},
      {"an error of another kind", EIO, PatchStatus::CannotOpen, PatchStatus::CannotOpen, false},
  };
  const Bytes data = With(Bytes(40, 0x11), 9, Signature(GameEdition::Edition2));
  const Bytes patched = With(data, 9, BuildReplacement(GameEdition::Edition2, ResolutionPreset::Res1920x1080));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const auto file = dir.Write("game.exe", data);
    LockRefusingOps ops(c.error);
    // Recognition and the dry run come before the real patch because they must leave the file as
    // it is: PatchFile then starts from `data`, which the last check relies on.
    const Recognition seen = Recognize(file, nullptr, {&ops});
    EXPECT_EQ(seen.status, c.recognise);
    EXPECT_EQ(seen.unlocked, c.unlocked);
    ResizeRequest dryRun;  // inspects first, without an edition
    dryRun.target = {1280, 720};
    dryRun.dryRun = true;
    EXPECT_EQ(Resize(file, dryRun, {}, {&ops}).run.unlocked, c.unlocked);
    const PatchOutcome outcome =
        PatchFile(file, GameEdition::Edition2, ResolutionPreset::Res1920x1080, nullptr, {&ops});
    EXPECT_EQ(outcome.status, c.patch) << Explain(outcome);
    EXPECT_EQ(outcome.unlocked, c.unlocked);
    // A run that goes on without the lock still counts as a success: the lock's errno is not
    // passed on, and only `unlocked` tells of it.
    EXPECT_EQ(outcome.error, c.patch == PatchStatus::Patched ? std::error_code() : ErrnoCode(c.error));
    EXPECT_EQ(ReadBytes(file), c.patch == PatchStatus::Patched ? patched : data);
  }
}

// Notes whether any read or write happens on a non-blocking descriptor.
class BlockingCheckOps : public FileOps {
 public:
  ssize_t Read(int fd, void* buf, std::size_t count) noexcept override {
    Check(fd);
    return FileOps::Read(fd, buf, count);
  }
  ssize_t Write(int fd, const void* buf, std::size_t count) noexcept override {
    Check(fd);
    return FileOps::Write(fd, buf, count);
  }
  int Fcntl(int fd, int cmd, int arg) noexcept override {
    // Only setting the flags fails; reading them with F_GETFL still works.
    if (cmd == F_SETFL && failSet) {
      errno = EBADF;
      return -1;
    }
    return FileOps::Fcntl(fd, cmd, arg);
  }
  bool failSet = false;
  // Counts reads and writes together, so a zero proves that the file's contents were never
  // touched.
  int calls = 0;
  int nonBlocking = 0;

 private:
  void Check(int fd) {
    ++calls;
    // This calls the system's fcntl directly, so failSet has no effect on the check. If F_GETFL
    // fails, its -1 has every bit set and is counted as non-blocking, so an error cannot pass
    // unnoticed.
    if ((::fcntl(fd, F_GETFL) & O_NONBLOCK) != 0) ++nonBlocking;
  }
};

TEST(OpenRegularFile, ReadsAndWritesOnlyOnABlockingDescriptor) {
  TempDir dir;
  const Bytes data = With(Bytes(30, 0), 3, Signature(GameEdition::Edition1));
  const auto file = dir.Write("game.exe", data);
  BlockingCheckOps ops;
  const PatchOutcome outcome = PatchFile(file, GameEdition::Edition1, ResolutionPreset::Res1366x768, nullptr, {&ops});
  EXPECT_EQ(outcome.status, PatchStatus::Patched) << Explain(outcome);
  // Without this, the zero expected below would also hold for a run that never read or wrote.
  EXPECT_GT(ops.calls, 2);  // the scan, the write and the read-back
  EXPECT_EQ(ops.nonBlocking, 0);

  // If the flag cannot be cleared, nothing is read.
  BlockingCheckOps failing;
  failing.failSet = true;
  // The file already holds the first run's replacement, which does not matter here: the run has to
  // stop before it reads anything.
  const PatchOutcome refused =
      PatchFile(file, GameEdition::Edition1, ResolutionPreset::Res1280x720, nullptr, {&failing});
  EXPECT_EQ(refused.status, PatchStatus::CannotOpen);
  EXPECT_EQ(refused.error, ErrnoCode(EBADF));
  EXPECT_EQ(failing.calls, 0);
}

// Fails one step of making the backup: the first call of its kind after the
// scan has found the stretch (the scan itself only opens, stats and reads).
enum class BackupStep { Probe, Create, Chmod, CopyRead, CopyWrite, Sync, Close, Move };

// Steps are told apart by open flags, by call type and by whether the copy has begun. Just one
// call fails, so the clean-up that follows runs on working calls and can remove the temporary
// copy.
class BackupFaultOps : public FileOps {
 public:
  explicit BackupFaultOps(BackupStep step, int error) : step_(step), error_(error) {}

  int Open(const char* path, int flags, mode_t mode) noexcept override {
    // The look at FILE.bak is known by O_NOFOLLOW without O_CREAT; an open with O_CREAT is the one
    // that makes the temporary copy.
    if ((flags & O_NOFOLLOW) != 0 && (flags & O_CREAT) == 0 && Fails(BackupStep::Probe)) return Fail();
    if ((flags & O_CREAT) != 0 && Fails(BackupStep::Create)) return Fail();
    return FileOps::Open(path, flags, mode);
  }
  int Fchmod(int fd, mode_t mode) noexcept override {
    return Fails(BackupStep::Chmod) ? Fail() : FileOps::Fchmod(fd, mode);
  }
  off_t Seek(int fd, off_t offset, int whence) noexcept override {
    // Only an absolute seek to 0 marks the start of the copy; a seek to some other offset leaves
    // the scan's state in force.
    if (offset == 0 && whence == SEEK_SET) seeked_ = true;
    return FileOps::Seek(fd, offset, whence);
  }
  ssize_t Read(int fd, void* buf, std::size_t count) noexcept override {
    // The scan reads without seeking and the look past the stretch seeks
    // there; the copy starts with a seek to 0.
    if (seeked_ && Fails(BackupStep::CopyRead)) return Fail();
    return FileOps::Read(fd, buf, count);
  }
  ssize_t Write(int fd, const void* buf, std::size_t count) noexcept override {
    // The backup is completed before the file itself is changed, so the first write of the run
    // belongs to the copy.
    return Fails(BackupStep::CopyWrite) ? Fail() : FileOps::Write(fd, buf, count);
  }
  int Fsync(int fd) noexcept override { return Fails(BackupStep::Sync) ? Fail() : FileOps::Fsync(fd); }
  int Close(int fd) noexcept override {
    const int result = FileOps::Close(fd);
    // Closes before the copy began, such as the scan's own, must not use up the single failure.
    return seeked_ && Fails(BackupStep::Close) ? Fail() : result;
  }
  int RenameNoReplace(const char* from, const char* to) noexcept override {
    return Fails(BackupStep::Move) ? Fail() : FileOps::RenameNoReplace(from, to);
  }

 private:
  bool Fails(BackupStep step) {
    if (step != step_ || failed_) return false;
    failed_ = true;
    return true;
  }
  int Fail() const {
    errno = error_;
    return -1;
  }

  BackupStep step_;
  int error_;
  bool failed_ = false;
  bool seeked_ = false;
};

TEST(ResizeBackup, AFailureAtAnyStepOfTheBackupChangesNothing) {
  struct Case {
    const char* name;
    BackupStep step;
    int error;
  };
  const Case cases[] = {
      {"looking at FILE.bak", BackupStep::Probe, EACCES},  {"creating the copy", BackupStep::Create, EDQUOT},
      {"setting its mode", BackupStep::Chmod, EPERM},      {"reading the file", BackupStep::CopyRead, EIO},
      {"writing the copy", BackupStep::CopyWrite, ENOSPC}, {"syncing the copy", BackupStep::Sync, EIO},
      {"closing the copy", BackupStep::Close, EIO},        {"moving it into place", BackupStep::Move, EXDEV},
  };
  // The stretch lies at offset 20, so a seek to it cannot be mistaken for the seek to 0 that
  // starts the copy.
  const Bytes data = With(Bytes(70, 0x44), 20, Signature(GameEdition::Edition2));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const auto file = dir.Write("game.exe", data);
    BackupFaultOps ops(c.step, c.error);
    ResizeRequest request;
    request.target = {1366, 768};
    request.edition = GameEdition::Edition2;
    request.backup = true;
    const ResizeOutcome out = Resize(file, request, {}, {&ops});
    EXPECT_EQ(out.status, ResizeStatus::BackupFailed);
    // The first failure's errno has to survive the clean-up, whose own calls might set another
    // one.
    EXPECT_EQ(out.error, ErrnoCode(c.error));
    EXPECT_EQ(ReadBytes(file), data);
    // Nothing is left behind: no backup, no temporary copy.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);
  }
}

// Sparse files: only the stretch and the last page take disk space.
TEST(PatchFile, FindsSignaturesPastTwoAndFourGibibytes) {
  const std::uint64_t gib = std::uint64_t{1} << 30;
  // The first offset, 2147483655, is past the largest signed 32-bit value, 2147483647. The second,
  // 4294971389, would shrink to 4093 in 32 bits; it also starts three bytes before a 4096-byte
  // boundary.
  const std::uint64_t offsets[] = {2 * gib + 7, 4 * gib + 4093};
  for (const std::uint64_t offset : offsets) {
    SCOPED_TRACE(offset);
    TempDir dir;
    const auto file = dir.Path() / "big.exe";
    const Bytes signature = Signature(GameEdition::Edition1);
    const int fd = ::open(file.c_str(), O_CREAT | O_RDWR, 0600);
    ASSERT_GE(fd, 0);
    // Writing far past the end of an empty file leaves a hole that reads as zeros, and ftruncate
    // then extends the file to 4096 bytes past the signature's start.
    const bool written = ::pwrite(fd, signature.data(), signature.size(), static_cast<off_t>(offset)) ==
                             static_cast<ssize_t>(signature.size()) &&
                         ::ftruncate(fd, static_cast<off_t>(offset + 4096)) == 0;
    ::close(fd);
    // The skip leaves the whole test, so the second offset is not tried either. The descriptor is
    // already closed by then.
    if (!written) GTEST_SKIP() << "no room for a sparse file here";

    std::vector<int> positions;
    ProgressMeter meter([&](int p) { positions.push_back(p); });
    meter.Start();
    const PatchOutcome outcome = PatchFile(file, GameEdition::Edition1, ResolutionPreset::Res1920x1080, &meter);
    EXPECT_EQ(outcome.status, PatchStatus::Patched) << Explain(outcome);
    EXPECT_EQ(outcome.offset, offset);
    EXPECT_EQ(std::filesystem::file_size(file), offset + 4096);
    EXPECT_GE(positions.back(), 254);

    // Only the stretch is read back, since loading the whole file would take gigabytes of memory.
    Bytes back(signature.size());
    const int check = ::open(file.c_str(), O_RDONLY);
    ASSERT_EQ(::pread(check, back.data(), back.size(), static_cast<off_t>(offset)), static_cast<ssize_t>(back.size()));
    ::close(check);
    // `back` has the signature's length, so equality also shows that the replacement is exactly as
    // long as what it replaced.
    EXPECT_EQ(back, BuildReplacement(GameEdition::Edition1, ResolutionPreset::Res1920x1080));
  }
}

}  // namespace
}  // namespace velkaro
