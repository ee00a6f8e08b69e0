// A failed allocation once a run has written to the file: the outcome must
// still say what the file holds. This program replaces the global operator
// new, so that a test can make every allocation fail from a chosen moment on;
// it runs on its own, apart from the other engine tests.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <new>
#include <ostream>
#include <string>

#include "patch/edit.h"
#include "patch/resize.h"
#include "support/engine_test_support.h"
#include "support/spy_ops.h"
#include "support/stretch_files.h"

namespace {

// Set: every allocation of this thread fails.
thread_local bool allocationsFail = false;

void* Allocate(std::size_t size) {
  if (allocationsFail) throw std::bad_alloc();
  if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
  throw std::bad_alloc();
}

void* AllocateOrNull(std::size_t size) noexcept {
  return allocationsFail ? nullptr : std::malloc(size == 0 ? 1 : size);
}

}  // namespace

// Every form that pairs with the operator delete below, so that all of them
// allocate and free alike.
void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return AllocateOrNull(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return AllocateOrNull(size); }
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { std::free(block); }

namespace velkaro {
namespace {

using testing::Bytes;
using testing::kFill;
using testing::ReadBytes;
using testing::TempDir;
using testing::WithStretch;

// Once a write has put bytes into a file, every allocation fails until the
// test ends the run. `cutFirstWrite`: the first write puts only a few bytes
// in and the next one fails (ENOSPC), so the run must put the old bytes back.
class AllocationsFailAfterWriting : public FileOps {
 public:
  explicit AllocationsFailAfterWriting(bool cutFirstWrite) : cut_(cutFirstWrite) {}
  ~AllocationsFailAfterWriting() override { allocationsFail = false; }

#ifdef _WIN32
  bool Write(NativeFile file, const void* buf, std::uint32_t count, std::uint32_t* done) noexcept override {
    if (cut_ && writes_++ == 1) {
      ::SetLastError(ERROR_DISK_FULL);
      return false;
    }
    const bool ok = FileOps::Write(file, buf, cut_ && writes_ == 1 ? 3 : count, done);
    if (ok && *done > 0) allocationsFail = true;
    return ok;
  }
#else
  ssize_t Write(int fd, const void* buf, std::size_t count) noexcept override {
    if (cut_ && writes_++ == 1) {
      errno = ENOSPC;
      return -1;
    }
    const ssize_t n = FileOps::Write(fd, buf, cut_ && writes_ == 1 ? 3 : count);
    if (n > 0) allocationsFail = true;
    return n;
  }
#endif

  // Ends the failing allocations; returns whether they had begun.
  bool Stop() {
    const bool began = allocationsFail;
    allocationsFail = false;
    return began;
  }

 private:
  bool cut_;
  int writes_ = 0;
};

struct AllocationCase {
  const char* name;
  bool cutFirstWrite;
  PatchStatus status;    // the run's
  FileContent content;   // what the stretch holds afterwards
};

void PrintTo(const AllocationCase& c, std::ostream* os) { *os << c.name; }

class AllocationAfterWriting : public ::testing::TestWithParam<AllocationCase> {};

TEST_P(AllocationAfterWriting, ResizeReportsWhatTheFileHolds) {
  const AllocationCase& c = GetParam();
  const Bytes original = WithStretch(64, 20, BuildStretch(GameEdition::Edition1, kOriginalSize));
  const Bytes patched = WithStretch(64, 20, BuildStretch(GameEdition::Edition1, {1920, 1080}));
  TempDir dir;
  const auto file = dir.Write("game.exe", original);
  AllocationsFailAfterWriting ops(c.cutFirstWrite);
  ResizeRequest request;
  request.target = {1920, 1080};
  const ResizeOutcome out = Resize(file, request, {}, {&ops});
  ASSERT_TRUE(ops.Stop()) << "the run wrote";

  EXPECT_EQ(out.run.status, c.status) << testing::Explain(out.run);
  EXPECT_EQ(out.run.content, c.content);
  EXPECT_EQ(out.status, c.status == PatchStatus::Patched ? ResizeStatus::Changed : ResizeStatus::Failed);
  EXPECT_EQ(out.offset, 20u);
  EXPECT_EQ(ReadBytes(file), c.content == FileContent::Replacement ? patched : original);
}

TEST_P(AllocationAfterWriting, PatchFileReportsWhatTheFileHolds) {
  const AllocationCase& c = GetParam();
  const Bytes original = WithStretch(48, 5, BuildStretch(GameEdition::Edition2, kOriginalSize));
  const Bytes patched = WithStretch(48, 5, BuildReplacement(GameEdition::Edition2, ResolutionPreset::Res1366x768));
  TempDir dir;
  const auto file = dir.Write("game.exe", original);
  AllocationsFailAfterWriting ops(c.cutFirstWrite);
  const PatchOutcome out = PatchFile(file, GameEdition::Edition2, ResolutionPreset::Res1366x768, nullptr, {&ops});
  ASSERT_TRUE(ops.Stop()) << "the run wrote";

  EXPECT_EQ(out.status, c.status) << testing::Explain(out);
  EXPECT_EQ(out.content, c.content);
  EXPECT_EQ(out.offset, 5u);
  EXPECT_EQ(ReadBytes(file), c.content == FileContent::Replacement ? patched : original);
}

INSTANTIATE_TEST_SUITE_P(
    Runs, AllocationAfterWriting,
    ::testing::Values(AllocationCase{"Written", false, PatchStatus::Patched, FileContent::Replacement},
                      AllocationCase{"CutShortAndPutBack", true, PatchStatus::WriteFailed, FileContent::Original}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace velkaro
