// The Win32 file layer: what only Windows has (sharing modes as the lock,
// device and pipe names, UTF-16 and long paths, no-replace moves) through the
// real system, and a failure injected at each of its calls.
// windows.h first: the gtest headers include parts of it.
#include "support/win32_files.h"
#include <winioctl.h>
#include <gtest/gtest.h>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>
#include "system/file_io.h"
#include "patch/edit.h"
#include "patch/recognition.h"
#include "patch/resize.h"
#include "support/engine_test_support.h"
#include "support/fault_runs.h"
#include "support/win32_files.h"

namespace velkaro {
namespace {

using testing::BackupRequest;
using testing::Bytes;
using testing::EntriesIn;
using testing::Explain;
using testing::FileId;
using testing::Handle;
using testing::IndexOf;
using testing::LongName;
using testing::OpenRaw;
using testing::ReadBytes;
using testing::ReadRaw;
using testing::Signature;
using testing::TempDir;
using testing::With;
using testing::WriteRaw;

// Counts what reaches the file's contents.
class CountingOps : public FileOps {
 public:
  // Counted before the call goes through, so an attempt that fails counts too. A count of zero
  // therefore proves that the run stopped before it touched the contents.
  bool Read(NativeFile file, void* buf, std::uint32_t count, std::uint32_t* done) noexcept override {
    ++reads;
    return FileOps::Read(file, buf, count, done);
  }
  bool Write(NativeFile file, const void* buf, std::uint32_t count, std::uint32_t* done) noexcept override {
    ++writes;
    return FileOps::Write(file, buf, count, done);
  }
  // Calls, not bytes. The tests compare them with zero to tell a refusal at the open from a
  // failure further on.
  int reads = 0;
  int writes = 0;
};

// --- Sharing modes: the lock ---

// Another handle on the file, as the running game or another program holds it.
TEST(Win32Sharing, AnotherHolderRefusesWhatItsSharingModeForbids) {
  struct Case {
    const char* name;
    DWORD access;
    DWORD share;
    PatchStatus patch;      // a patch run: read and write, shared with nobody
    PatchStatus recognise;  // status: read-only, shared with readers
  };
  // Windows checks an open in both directions: the access asked for against what earlier handles
  // share, and the sharing offered against the access those handles have. The reader sharing
  // everything permits the patch run's reading and writing, yet that run shares with nobody while
  // the holder already reads, so it ends as Locked. Status reads and shares reading, which suits
  // both reader cases.
  const Case cases[] = {
      {"held alone, as the running game holds its exe", GENERIC_READ, 0, PatchStatus::Locked, PatchStatus::Locked},
      {"a writer sharing everything", GENERIC_READ | GENERIC_WRITE,
       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, PatchStatus::Locked, PatchStatus::Locked},
      {"a reader sharing reading", GENERIC_READ, FILE_SHARE_READ, PatchStatus::Locked, PatchStatus::Found},
      {"a reader sharing everything", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
       PatchStatus::Locked, PatchStatus::Found},
      {"only attributes, which no sharing mode guards", FILE_READ_ATTRIBUTES, 0, PatchStatus::Patched,
       PatchStatus::Found},
  };
  const Bytes data = With(Bytes(48, 0x21), 11, Signature(GameEdition::Edition2));
  const Bytes patched = With(data, 11, BuildReplacement(GameEdition::Edition2, ResolutionPreset::Res1920x1080));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const auto file = dir.Write("game.exe", data);
    Handle holder = OpenRaw(file, c.access, c.share, OPEN_EXISTING);
    ASSERT_TRUE(holder);

    // Status goes first, while the file still holds the signature; the patch run below may replace
    // it. Each run gets its own counter, so the zero checks concern that run alone.
    CountingOps seen;
    const Recognition r = Recognize(file, nullptr, {&seen});
    EXPECT_EQ(r.status, c.recognise);
    if (c.recognise == PatchStatus::Locked) {
      EXPECT_EQ(r.error, Win32Error(ERROR_SHARING_VIOLATION));
      EXPECT_EQ(seen.reads, 0);
    } else {
      const std::vector<FoundStretch> found = r.Of(GameEdition::Edition2);
      // An assertion that ends the test, because front() on an empty vector is undefined.
      ASSERT_FALSE(found.empty());
      EXPECT_EQ(found.front().offset, 11u);
    }

    CountingOps ops;
    const PatchOutcome outcome =
        PatchFile(file, GameEdition::Edition2, ResolutionPreset::Res1920x1080, nullptr, {&ops});
    EXPECT_EQ(outcome.status, c.patch) << Explain(outcome);
    if (c.patch == PatchStatus::Locked) {
      EXPECT_EQ(outcome.error, Win32Error(ERROR_SHARING_VIOLATION));
      EXPECT_EQ(ops.reads, 0);
      EXPECT_EQ(ops.writes, 0);
    }
    // The holder has to go before the file is read back: the first case shares nothing, so its
    // handle would refuse this test's own read as well.
    holder.reset();
    // Only the attributes case lets the patch through; in the others the bytes must be exactly
    // those written at the start.
    EXPECT_EQ(ReadRaw(file), c.patch == PatchStatus::Patched ? patched : data);
  }
}

// The read-only attribute refuses writing to everyone, administrators included.
TEST(Win32Sharing, AReadOnlyFileIsReadButNeverWritten) {
  TempDir dir;
  const Bytes data = With(Bytes(24, 0x10), 2, Signature(GameEdition::Edition1));
  const auto file = dir.Write("game.exe", data);
  ASSERT_TRUE(::SetFileAttributesW(LongName(file).c_str(), FILE_ATTRIBUTE_READONLY));
  // Tries the write for real instead of trusting the attribute. The handle is a temporary that
  // closes once the condition is evaluated, so a successful try does not hold the file against
  // what follows.
  if (OpenRaw(file, GENERIC_WRITE, 0, OPEN_EXISTING)) {
    ::SetFileAttributesW(LongName(file).c_str(), FILE_ATTRIBUTE_NORMAL);
    GTEST_SKIP() << "this system writes read-only files anyway (Wine run by root)";
  }
  EXPECT_EQ(Recognize(file, nullptr).status, PatchStatus::Found);
  CountingOps ops;
  const PatchOutcome outcome = PatchFile(file, GameEdition::Edition1, ResolutionPreset::Res1280x720, nullptr, {&ops});
  EXPECT_EQ(outcome.status, PatchStatus::CannotOpen);
  EXPECT_EQ(outcome.error, Win32Error(ERROR_ACCESS_DENIED));
  EXPECT_TRUE(outcome.readOnly);
  // The denial comes from the open, so not even the scan has begun.
  EXPECT_EQ(ops.reads, 0);
  // Compared while the attribute is still set. It is cleared afterwards because DeleteFileW
  // refuses a file marked read-only, which could get in the way of removing the scratch folder.
  EXPECT_EQ(ReadRaw(file), data);
  ::SetFileAttributesW(LongName(file).c_str(), FILE_ATTRIBUTE_NORMAL);
}

// Refuses every open for writing as Windows does without the rights to write.
class DenyWritingOps : public FileOps {
 public:
  NativeFile Create(const wchar_t* path, std::uint32_t access, std::uint32_t share, std::uint32_t disposition,
                    std::uint32_t flags) noexcept override {
    // Tests the one bit in the access mask, so an open for reading and writing is refused while a
    // read-only open goes to the real system. The error code is set before returning, as
    // CreateFileW leaves it for GetLastError.
    if ((access & GENERIC_WRITE) != 0) {
      ::SetLastError(ERROR_ACCESS_DENIED);
      return INVALID_HANDLE_VALUE;
    }
    return FileOps::Create(path, access, share, disposition, flags);
  }
};

// "Access denied" has two causes that want different advice: the file's
// read-only attribute, or the rights to write where it is.
TEST(Win32Sharing, ADeniedWriteSaysWhetherTheFileIsMarkedReadOnly) {
  struct Case {
    const char* name;
    DWORD attributes;
    bool readOnly;
  };
  const Case cases[] = {
      {"marked read-only", FILE_ATTRIBUTE_READONLY, true},
      {"no rights to write", FILE_ATTRIBUTE_NORMAL, false},
  };
  const Bytes data = With(Bytes(24, 0x10), 2, Signature(GameEdition::Edition1));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const auto file = dir.Write("game.exe", data);
    ASSERT_TRUE(::SetFileAttributesW(LongName(file).c_str(), c.attributes));
    // Both cases now fail with the same error code, so the file's attribute is the only thing left
    // that can tell them apart. The injected refusal also makes the result independent of the
    // account running the test.
    DenyWritingOps ops;
    const PatchOutcome outcome = PatchFile(file, GameEdition::Edition1, ResolutionPreset::Res1280x720, nullptr, {&ops});
    EXPECT_EQ(outcome.status, PatchStatus::CannotOpen);
    EXPECT_EQ(outcome.error, Win32Error(ERROR_ACCESS_DENIED));
    EXPECT_EQ(outcome.readOnly, c.readOnly);
    ResizeRequest request;
    request.target = {1920, 1080};
    // A resize meets the same refusal and must carry the flag up in its `run`, not just report
    // that it failed.
    const ResizeOutcome resized = Resize(file, request, {}, {&ops});
    EXPECT_EQ(resized.status, ResizeStatus::Failed);
    EXPECT_EQ(resized.run.readOnly, c.readOnly);
    ::SetFileAttributesW(LongName(file).c_str(), FILE_ATTRIBUTE_NORMAL);
    // Read after two refused runs, so neither may have left a trace in the file.
    EXPECT_EQ(ReadRaw(file), data);
  }
}

// Holds the first read of a run until released: the run is inside its scan,
// with its handle open.
class PausingOps : public FileOps, public testing::FirstPassGate {
 public:
  // The gate stands before the real read. A read needs an open handle, so a run waiting here
  // already holds its file.
  bool Read(NativeFile file, void* buf, std::uint32_t count, std::uint32_t* done) noexcept override {
    Pass();
    return FileOps::Read(file, buf, count, done);
  }
};

TEST(Win32Sharing, ARunHoldsItsFileAloneUntilItEnds) {
  TempDir dir;
  const Bytes data = With(Bytes(32, 0), 5, Signature(GameEdition::Edition1));
  const auto file = dir.Write("game.exe", data);
  PausingOps ops;
  // The launch policy matters: a deferred task would start only at get(), and the wait below for
  // the run to be inside would never end.
  auto first = std::async(std::launch::async, [&] {
    return PatchFile(file, GameEdition::Edition1, ResolutionPreset::Res1920x1080, nullptr, {&ops});
  });
  ops.WaitUntilInside();
  // Asks for another resolution than the first run, so the final bytes show which of the two wrote
  // them.
  const PatchOutcome second = PatchFile(file, GameEdition::Edition1, ResolutionPreset::Res1280x720, nullptr, {&ops});
  const Recognition status = Recognize(file, nullptr, {&ops});
  // Any other program meanwhile (the game starting), however much it shares.
  const Handle game =
      OpenRaw(file, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_EXISTING);
  // Taken straight after the open, before another call can replace the thread's last error.
  const DWORD gameError = ::GetLastError();
  // The results are gathered first and checked only after the release. A future from std::async
  // waits for its thread when destroyed, so leaving the test with the gate still shut would hang
  // it.
  ops.Release();
  EXPECT_EQ(second.status, PatchStatus::Locked);
  EXPECT_EQ(status.status, PatchStatus::Locked);
  EXPECT_FALSE(game);
  EXPECT_EQ(gameError, static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  // get() waits for the run to finish, so its handle is closed by the time the file is read and
  // opened below.
  EXPECT_EQ(first.get().status, PatchStatus::Patched);
  EXPECT_EQ(ReadBytes(file), With(data, 5, BuildReplacement(GameEdition::Edition1, ResolutionPreset::Res1920x1080)));
  // Closed at the end: the game can start now.
  EXPECT_TRUE(OpenRaw(file, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING));
}

// --- Names: UTF-16 all the way, and no classic length limit ---

TEST(Win32Names, SystemPathIsAbsoluteAndLiftsTheLengthLimit) {
  wchar_t cwd[MAX_PATH];
  // Zero means the call failed, and the buffer would then hold nothing usable.
  ASSERT_GT(::GetCurrentDirectoryW(MAX_PATH, cwd), 0u);
  std::wstring here = cwd;
  if (here.back() != L'\\') here += L'\\';
  // Longer than MAX_PATH (260) on its own. The path is only converted, never created, so it does
  // not matter that file systems such as NTFS stop a single name at 255 characters.
  const std::wstring longName(300, L'x');
  struct Case {
    std::wstring given;
    std::wstring expected;
  };
  // Three kinds of result: a drive path gets the long prefix, a network path swaps its two leading
  // backslashes for the prefix with UNC, and device names go to the device namespace. A path that
  // already has either prefix comes back unchanged, so converting twice does no harm.
  const Case cases[] = {
      {L"C:\\Spiele\\Velkaro.exe", L"\\\\?\\C:\\Spiele\\Velkaro.exe"},
      // The long form takes names literally, so they are made whole first.
      {L"C:/Spiele/./alt/../Velkaro.exe", L"\\\\?\\C:\\Spiele\\Velkaro.exe"},
      {L"game.exe", L"\\\\?\\" + here + L"game.exe"},
      {L"C:\\" + longName + L"\\Velkaro.exe", L"\\\\?\\C:\\" + longName + L"\\Velkaro.exe"},
      {L"\\\\server\\share\\Velkaro.exe", L"\\\\?\\UNC\\server\\share\\Velkaro.exe"},
      {L"\\\\?\\C:\\Spiele\\Velkaro.exe", L"\\\\?\\C:\\Spiele\\Velkaro.exe"},
      {L"\\\\.\\pipe\\velkaro", L"\\\\.\\pipe\\velkaro"},
      {L"NUL", L"\\\\.\\NUL"},
      {L"COM1", L"\\\\.\\COM1"},
  };
  for (const Case& c : cases) {
    // Compared and traced as text, so that a mismatch prints readable paths.
    SCOPED_TRACE(PathText(c.given));
    EXPECT_EQ(PathText(SystemPath(c.given)), PathText(c.expected));
  }
}

// --- Only disk files ---

// A named pipe server instance, waiting for a client.
class PipeServer {
 public:
  PipeServer() {
    // The process id keeps test programs running side by side apart, and the counter keeps the
    // servers within one program apart. Each server therefore gets a name of its own, which
    // matters because the pipe allows a single instance.
    static std::atomic<unsigned> counter{0};
    name_ = L"\\\\.\\pipe\\velkaro-test-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
            std::to_wstring(counter.fetch_add(1));
    HANDLE pipe =
        ::CreateNamedPipeW(name_.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE | PIPE_WAIT, 1, 4096, 4096, 0, nullptr);
    // CreateNamedPipeW reports failure as INVALID_HANDLE_VALUE, which is not null. Storing it
    // would make Ok() answer true for a server that does not exist.
    if (pipe != INVALID_HANDLE_VALUE) handle_.reset(pipe);
  }
  bool Ok() const { return handle_ != nullptr; }
  const std::wstring& Name() const { return name_; }
  // Bytes a client has written and the server not read.
  DWORD Pending() const {
    // Peeking leaves the bytes in the pipe, so asking does not change what a later call sees.
    DWORD available = 0;
    ::PeekNamedPipe(handle_.get(), nullptr, 0, nullptr, &available, nullptr);
    return available;
  }

 private:
  std::wstring name_;
  Handle handle_;
};

TEST(Win32OnlyDiskFiles, DevicesPipesAndFoldersAreNeverRead) {
  struct Case {
    const char* name;
    // Builds the path to open, inside the fresh scratch folder where the case needs something on
    // disk. The pipe case also fills the optional, which keeps its server alive for the whole run.
    std::function<std::filesystem::path(const TempDir&, std::optional<PipeServer>&)> make;
    std::vector<PatchStatus> allowed;  // what the device may end as on this machine
  };
  // For names whose outcome depends on the machine: the device may refuse the open, or open and
  // then be turned away for its type. Both are fine as long as nothing is read.
  const std::vector<PatchStatus> eitherEnd = {PatchStatus::CannotOpen, PatchStatus::NotRegularFile};
  const Case cases[] = {
      {"CON", [](const TempDir&, auto&) { return std::filesystem::path(L"CON"); }, eitherEnd},
      {"NUL", [](const TempDir&, auto&) { return std::filesystem::path(L"NUL"); }, {PatchStatus::NotRegularFile}},
      // A machine without a first serial port cannot open it; one with a port has a device.
      {"COM1", [](const TempDir&, auto&) { return std::filesystem::path(L"COM1"); }, eitherEnd},
      {"a folder",
       [](const TempDir& dir, auto&) {
         std::filesystem::create_directory(dir.Path() / "folder.exe");
         return dir.Path() / "folder.exe";
       },
       {PatchStatus::NotRegularFile}},
      {"a named pipe",
       [](const TempDir&, std::optional<PipeServer>& pipe) {
         pipe.emplace();
         return std::filesystem::path(pipe->Name());
       },
       {PatchStatus::NotRegularFile}},
      // A volume or a disk passes for a disk file by its handle's type.
      {"a volume", [](const TempDir&, auto&) { return std::filesystem::path(L"\\\\.\\C:"); },
       {PatchStatus::NotRegularFile}},
      {"a volume, another way", [](const TempDir&, auto&) { return std::filesystem::path(L"//./C:"); },
       {PatchStatus::NotRegularFile}},
      {"a disk", [](const TempDir&, auto&) { return std::filesystem::path(L"\\\\.\\PhysicalDrive0"); },
       {PatchStatus::NotRegularFile}},
  };
  for (const Case& c : cases) {
    // Patching and status ask for different access, so each kind of path is tried with both.
    for (const bool patch : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (patch ? ", patch" : ", status"));
      TempDir dir;
      std::optional<PipeServer> pipe;
      const std::filesystem::path path = c.make(dir, pipe);
      if (pipe) {
        ASSERT_TRUE(pipe->Ok());
      }
      CountingOps ops;
      // Runs on a thread of its own because a read from a console or a pipe can wait forever; the
      // test can then report the block instead of hanging silently.
      auto run = std::async(std::launch::async, [&] {
        if (patch) return PatchFile(path, GameEdition::Edition1, ResolutionPreset::Res1280x720, nullptr, {&ops}).status;
        return Recognize(path, nullptr, {&ops}).status;
      });
      if (run.wait_for(std::chrono::seconds(20)) == std::future_status::timeout) {
        ADD_FAILURE() << "blocked";
        pipe.reset();  // a broken pipe ends a read that waits on it
      }
      // After a timeout this still waits for the run to end, which is why the pipe is broken
      // first. Where no pipe was made, the reset does nothing.
      const PatchStatus status = run.get();
      EXPECT_NE(std::find(c.allowed.begin(), c.allowed.end(), status), c.allowed.end())
          << "ended as " << static_cast<int>(status);
      // Rejecting the path after a first read would already be too late: reading a device or a
      // pipe can block or take data meant for someone else.
      EXPECT_EQ(ops.reads, 0);
      EXPECT_EQ(ops.writes, 0);
      // Skipped after a timeout, since the server has been reset by then.
      if (pipe) {
        EXPECT_EQ(pipe->Pending(), 0u);
      }
    }
  }
}

TEST(Win32Names, NonAsciiAndLongPathsArePatchedAndBackedUp) {
  struct Case {
    const char* name;
    std::filesystem::path relative;
  };
  std::filesystem::path deep;
  // Six folder names of 45 letters make 270 characters before separators, the scratch folder or
  // the file name are added. The whole path is thus past the classic limit while each single name
  // stays well within its own.
  for (int i = 0; i < 6; ++i) deep /= std::string(45, static_cast<char>('a' + i));
  deep /= u8"Größe-ゲーム.exe";
  const Case cases[] = {
      {"German", std::filesystem::path(u8"Größe/Velkaro.exe")},
      {"Japanese", std::filesystem::path(u8"ゲーム/Velkaro2.exe")},
      {"longer than 260 characters", deep},
  };
  const GameEdition edition = GameEdition::Edition1;
  const Bytes data = With(Bytes(100, 0x5A), 40, Signature(edition));
  const Bytes patched = With(data, 40, BuildReplacement(edition, ResolutionPreset::Res1366x768));
  // The signature carries the original size, so going back to that size has to reproduce the
  // starting bytes exactly.
  const Bytes restored = data;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    // Turns the forward slashes of the table into backslashes.
    const std::filesystem::path file = (dir.Path() / c.relative).make_preferred();
    // Guards the case itself: should the names above be shortened, this fails instead of quietly
    // testing an ordinary path.
    if (c.relative == deep) {
      ASSERT_GT(file.native().size(), 260u);
    }
    std::filesystem::path folder;
    // CreateDirectoryW makes only the last folder of a path, so the levels are created one at a
    // time from the outside in.
    for (const auto& part : c.relative.parent_path()) {
      folder /= part;
      ASSERT_TRUE(::CreateDirectoryW(LongName(dir.Path() / folder).c_str(), nullptr));
    }
    ASSERT_TRUE(WriteRaw(file, data));

    const Recognition seen = Recognize(file, nullptr);
    EXPECT_EQ(seen.status, PatchStatus::Found);
    const PatchOutcome outcome = PatchFile(file, edition, ResolutionPreset::Res1366x768, nullptr);
    EXPECT_EQ(outcome.status, PatchStatus::Patched) << Explain(outcome);
    EXPECT_EQ(ReadRaw(file), patched);

    // Back to the original size, with a backup beside it under the same kind of name.
    const ResizeOutcome back = Resize(file, BackupRequest(kOriginalSize, edition), {});
    EXPECT_EQ(back.status, ResizeStatus::Changed);
    EXPECT_EQ(back.backup, BackupPath(file));
    EXPECT_EQ(ReadRaw(file), restored);
    // The backup holds the file as it was just before the resize, which is the patched state and
    // not the bytes first written.
    EXPECT_EQ(ReadRaw(BackupPath(file)), patched);
    // Counts direct entries only. In the short cases the first folder holds the program and its
    // backup, so 2, and a forgotten temporary copy would make it 3. In the deep case it holds just
    // the next folder, so 1.
    EXPECT_EQ(EntriesIn(dir.Path() / *c.relative.begin()), c.relative == deep ? 1u : 2u);
    // The outcome names the file, which reads as UTF-8.
    EXPECT_EQ(PathText(outcome.file.filename()), PathText(c.relative.filename()));
    // The scratch folder's own clean-up may not reach this deep.
    EXPECT_TRUE(::DeleteFileW(LongName(BackupPath(file)).c_str()));
    EXPECT_TRUE(::DeleteFileW(LongName(file).c_str()));
    // Deepest first, because RemoveDirectoryW takes only empty folders. The path is relative, so
    // parent_path() ends as an empty path, which stops the loop: a/b, then a, then nothing.
    for (std::filesystem::path up = c.relative.parent_path(); !up.empty(); up = up.parent_path()) {
      EXPECT_TRUE(::RemoveDirectoryW(LongName(dir.Path() / up).c_str()));
    }
  }
}

// --- A failure injected at each Win32 call ---

// Fails the `nth` call of one step (counted from 1), with a Win32 error code.
enum class Step {
  Create,
  Type,
  Information,
  ScanRead,
  Seek,
  Write,
  // Half of the first write succeeds and the call after it fails, unlike Write, where nothing is
  // written at all.
  ShortWrite,
  Flush,
  ReadBack,
  // The read succeeds but delivers a changed byte, so only a comparison of the contents can notice
  // it.
  ReadBackDiffers,
  Close
};

// Passes calls on to the real system except at the chosen step, so the file on disk really goes
// through whatever happens before and after the failure. An object serves a single run, because
// its counters are never reset.
class FaultyOps : public FileOps {
 public:
  FaultyOps(Step step, DWORD error, bool keepFailing) : step_(step), error_(error), keepFailing_(keepFailing) {}

  NativeFile Create(const wchar_t* path, std::uint32_t access, std::uint32_t share, std::uint32_t disposition,
                    std::uint32_t flags) noexcept override {
    if (Fails(Step::Create)) return Fail(INVALID_HANDLE_VALUE);
    return FileOps::Create(path, access, share, disposition, flags);
  }
  std::uint32_t Type(NativeFile file) noexcept override {
    // GetFileType answers FILE_TYPE_UNKNOWN for a failure as well as for an odd type; the last
    // error set by Fail() is what marks this one as a failure.
    return Fails(Step::Type) ? Fail(std::uint32_t{FILE_TYPE_UNKNOWN}) : FileOps::Type(file);
  }
  bool Information(NativeFile file, FileInformation* info) noexcept override {
    return Fails(Step::Information) ? Fail(false) : FileOps::Information(file, info);
  }
  bool Seek(NativeFile file, std::int64_t offset, std::uint32_t method, std::int64_t* position) noexcept override {
    // Counted even when the seek is made to fail, since Read() uses the count to tell the scan
    // from the reads after it.
    ++seeks_;
    return Fails(Step::Seek) ? Fail(false) : FileOps::Seek(file, offset, method, position);
  }
  bool Read(NativeFile file, void* buf, std::uint32_t count, std::uint32_t* done) noexcept override {
    // The scan reads from the start without seeking; every later read follows a seek.
    if (seeks_ == 0) return Fails(Step::ScanRead) ? Fail(false) : FileOps::Read(file, buf, count, done);
    if (Fails(Step::ReadBack)) return Fail(false);
    const bool ok = FileOps::Read(file, buf, count, done);
    // Fails() comes last because it counts: an empty read at the end of the file must not use up
    // the single failure, and it has no first byte to change. Flipping all eight bits guarantees a
    // difference, for example 0x21 becomes 0xDE.
    if (ok && *done > 0 && Fails(Step::ReadBackDiffers)) static_cast<std::uint8_t*>(buf)[0] ^= 0xFF;
    return ok;
  }
  bool Write(NativeFile file, const void* buf, std::uint32_t count, std::uint32_t* done) noexcept override {
    if (step_ == Step::ShortWrite) {
      // Counts by itself instead of through Fails(), since the first call must succeed in part.
      // With 8 bytes asked for, call 1 writes 4 and reports 4, and call 2 fails. From call 3 on,
      // writes go through unless `keepFailing_` is set. A first write of a single byte cannot be
      // halved and passes whole.
      ++calls_;
      if (calls_ == 1 && count > 1) return FileOps::Write(file, buf, count / 2, done);
      if (calls_ == 2 || (keepFailing_ && calls_ > 1)) {
        *done = 0;
        return Fail(false);
      }
      return FileOps::Write(file, buf, count, done);
    }
    if (Fails(Step::Write)) {
      *done = 0;
      return Fail(false);
    }
    return FileOps::Write(file, buf, count, done);
  }
  bool Flush(NativeFile file) noexcept override { return Fails(Step::Flush) ? Fail(false) : FileOps::Flush(file); }
  bool Close(NativeFile file) noexcept override {
    // The real handle is closed before the failure is reported. Otherwise the test would leak it,
    // and its final check that the file can be held alone would fail for the wrong reason.
    const bool closed = FileOps::Close(file);
    return Fails(Step::Close) ? Fail(false) : closed;
  }

 private:
  // Only the chosen step is counted: the one that fails.
  bool Fails(Step step) {
    // Returns before counting, so calls of other steps do not shift which call fails.
    if (step != step_) return false;
    ++calls_;
    // Fails the first call, and the later ones too if `keepFailing_` is set. Without it, whatever
    // the run does after the failure can use the same call successfully.
    return calls_ == 1 || (keepFailing_ && calls_ > 1);
  }
  template <typename T>
  T Fail(T result) const {
    ::SetLastError(error_);
    return result;
  }

  Step step_;
  DWORD error_;
  bool keepFailing_;
  // Zero for as long as the run is still scanning.
  int seeks_ = 0;
  // Calls of the chosen step only, the one now running included.
  int calls_ = 0;
};

// How this platform fails each step of the shared table, and with which code:
// a step that two calls can fail is failed at each in turn.
struct Injection {
  Step step;
  DWORD win32;  // ERROR_SUCCESS: no call fails
};

std::vector<Injection> InjectionsFor(testing::RunFault fault) {
  using testing::RunFault;
  switch (fault) {
    case RunFault::OpenMissing: return {{Step::Create, ERROR_FILE_NOT_FOUND}};
    case RunFault::OpenDenied: return {{Step::Create, ERROR_ACCESS_DENIED}};
    case RunFault::Held: return {{Step::Create, ERROR_SHARING_VIOLATION}};
    // Inspecting the open file takes two calls, so this fault yields two injections and the test
    // makes a separate run for each.
    case RunFault::Stat: return {{Step::Type, ERROR_INVALID_HANDLE}, {Step::Information, ERROR_ACCESS_DENIED}};
    case RunFault::ScanRead: return {{Step::ScanRead, ERROR_READ_FAULT}};
    case RunFault::Seek: return {{Step::Seek, ERROR_INVALID_PARAMETER}};
    case RunFault::Write: return {{Step::Write, ERROR_DISK_FULL}};
    case RunFault::ShortWrite: return {{Step::ShortWrite, ERROR_HANDLE_DISK_FULL}};
    case RunFault::Sync: return {{Step::Flush, ERROR_WRITE_FAULT}};
    case RunFault::ReadBack: return {{Step::ReadBack, ERROR_READ_FAULT}};
    // No call fails here, so there is no system code to report and the outcome's error is expected
    // to be empty.
    case RunFault::ReadBackDiffers: return {{Step::ReadBackDiffers, ERROR_SUCCESS}};
    case RunFault::Close: return {{Step::Close, ERROR_INVALID_HANDLE}};
  }
  return {};
}

TEST(Win32Faults, AFailureAtAnyStepIsNeverReportedAsPatched) {
  const testing::FaultRunFile run;
  for (const testing::RunFaultCase& c : testing::kRunFaults) {
    for (const Injection& injected : InjectionsFor(c.fault)) {
      SCOPED_TRACE(std::string(c.name) + ", step " + std::to_string(static_cast<int>(injected.step)));
      TempDir dir;
      // A new object for every injection, so its counts start at zero.
      FaultyOps ops(injected.step, injected.win32, c.keepFailing);
      const PatchOutcome outcome = run.ExpectFailedRun(dir, ops);
      EXPECT_EQ(outcome.status, c.status) << Explain(outcome);
      // The Windows code itself, not a POSIX code near it.
      EXPECT_EQ(outcome.error, injected.win32 == ERROR_SUCCESS ? std::error_code() : Win32Error(injected.win32));
      EXPECT_EQ(outcome.content, c.content);
      // Nothing is left open: the file can be held alone again.
      EXPECT_TRUE(OpenRaw(dir.Path() / "game.exe", GENERIC_READ | GENERIC_WRITE, 0, OPEN_EXISTING));
    }
  }
}

// Fails one step of making the backup: the first call of its kind after the
// scan has found the stretch (the scan only creates, types, inspects and reads).
enum class BackupStep { Probe, Create, CopyRead, CopyWrite, Flush, Close, Move };

// Lets the scan run undisturbed and then fails one call of the backup. The calls are recognised by
// their arguments and by their order, since the same operations serve the scan, the look at the
// old backup and the copy.
class BackupFaultOps : public FileOps {
 public:
  BackupFaultOps(BackupStep step, DWORD error) : step_(step), error_(error) {}

  NativeFile Create(const wchar_t* path, std::uint32_t access, std::uint32_t share, std::uint32_t disposition,
                    std::uint32_t flags) noexcept override {
    // An open of an existing file that does not follow a link is taken as the look at the backup's
    // name. The scan's own open must not match, or the run would end before it reached the backup.
    const bool probe = disposition == OPEN_EXISTING && (flags & FILE_FLAG_OPEN_REPARSE_POINT) != 0;
    if (probe && Fails(BackupStep::Probe)) return Fail(INVALID_HANDLE_VALUE);
    if (disposition == CREATE_NEW && Fails(BackupStep::Create)) return Fail(INVALID_HANDLE_VALUE);
    return FileOps::Create(path, access, share, disposition, flags);
  }
  bool Seek(NativeFile file, std::int64_t offset, std::uint32_t method, std::int64_t* position) noexcept override {
    // The look past the stretch seeks there; the copy starts with a seek to 0.
    if (offset == 0 && method == FILE_BEGIN) seeked_ = true;
    return FileOps::Seek(file, offset, method, position);
  }
  bool Read(NativeFile file, void* buf, std::uint32_t count, std::uint32_t* done) noexcept override {
    // The scan reads without seeking; the copy starts with a seek to 0.
    if (seeked_ && Fails(BackupStep::CopyRead)) return Fail(false);
    return FileOps::Read(file, buf, count, done);
  }
  bool Write(NativeFile file, const void* buf, std::uint32_t count, std::uint32_t* done) noexcept override {
    // Needs no look at `seeked_`: the scan does not write, and the copy is made before the file
    // itself is changed, so the first write belongs to the copy.
    if (Fails(BackupStep::CopyWrite)) {
      *done = 0;
      return Fail(false);
    }
    return FileOps::Write(file, buf, count, done);
  }
  bool Flush(NativeFile file) noexcept override {
    return Fails(BackupStep::Flush) ? Fail(false) : FileOps::Flush(file);
  }
  bool Close(NativeFile file) noexcept override {
    const bool closed = FileOps::Close(file);
    // `seeked_` is tested first, so closes before the copy neither fail nor use up the single
    // failure. As the real close has already happened, the temporary file can still be deleted.
    return seeked_ && Fails(BackupStep::Close) ? Fail(false) : closed;
  }
  bool MoveNoReplace(const wchar_t* from, const wchar_t* to) noexcept override {
    // By now the temporary copy is complete and closed, so a failure here leaves a whole file for
    // the run to clear away.
    return Fails(BackupStep::Move) ? Fail(false) : FileOps::MoveNoReplace(from, to);
  }

 private:
  bool Fails(BackupStep step) {
    // Fails once and never again, so the clean-up after the failure works against the real system.
    if (step != step_ || failed_) return false;
    failed_ = true;
    return true;
  }
  template <typename T>
  T Fail(T result) const {
    ::SetLastError(error_);
    return result;
  }

  BackupStep step_;
  DWORD error_;
  bool failed_ = false;
  // Set by the first seek to the start of a file, and never cleared; from then on reads and closes
  // count as part of the copy.
  bool seeked_ = false;
};

TEST(Win32Faults, AFailureAtAnyStepOfTheBackupChangesNothing) {
  struct Case {
    const char* name;
    BackupStep step;
    DWORD win32;  // injected, and reported as it is
  };
  // Every step has a code of its own, so the reported error also shows that the intended call
  // failed and not another one.
  const Case cases[] = {
      {"looking at FILE.bak", BackupStep::Probe, ERROR_ACCESS_DENIED},
      {"creating the temporary copy", BackupStep::Create, ERROR_DISK_FULL},
      {"reading the file", BackupStep::CopyRead, ERROR_READ_FAULT},
      {"writing the copy", BackupStep::CopyWrite, ERROR_HANDLE_DISK_FULL},
      {"flushing the copy", BackupStep::Flush, ERROR_WRITE_FAULT},
      {"closing the copy", BackupStep::Close, ERROR_INVALID_HANDLE},
      {"moving it into place", BackupStep::Move, ERROR_NOT_SAME_DEVICE},
  };
  const Bytes data = With(Bytes(70, 0x44), 20, Signature(GameEdition::Edition2));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const auto file = dir.Write("game.exe", data);
    BackupFaultOps ops(c.step, c.win32);
    // Asks for a real change of size together with a backup. A run that went on without its backup
    // would show in the file's bytes.
    const ResizeOutcome out = Resize(file, BackupRequest({1366, 768}, GameEdition::Edition2), {}, {&ops});
    EXPECT_EQ(out.status, ResizeStatus::BackupFailed);
    EXPECT_EQ(out.error, Win32Error(c.win32));
    EXPECT_TRUE(out.backup.empty());
    EXPECT_EQ(ReadRaw(file), data);
    // Nothing is left behind: no backup, no temporary copy.
    EXPECT_EQ(EntriesIn(dir.Path()), 1u);
  }
}

// --- 64-bit sizes and offsets ---

TEST(Win32Sizes, FindsSignaturesPastTwoAndFourGibibytes) {
  const std::uint64_t gib = std::uint64_t{1} << 30;
  // The first is 2147483655, just past the largest signed 32-bit value, 2147483647. The second is
  // 4294971389, which cut down to 32 bits would become 4093. It also starts three bytes before a
  // 4096-byte boundary.
  const std::uint64_t offsets[] = {2 * gib + 7, 4 * gib + 4093};
  const Bytes signature = Signature(GameEdition::Edition1);
  for (const std::uint64_t offset : offsets) {
    SCOPED_TRACE(offset);
    TempDir dir;
    const auto file = dir.Path() / "big.exe";
    {
      // Opened without sharing inside a block of its own: the handle has to be closed before the
      // patch run, which needs the file to itself.
      const Handle out = OpenRaw(file, GENERIC_READ | GENERIC_WRITE, 0, CREATE_NEW);
      ASSERT_TRUE(out);
      DWORD ignored = 0;
      // Sparse where the file system can; otherwise the test needs the room.
      ::DeviceIoControl(out.get(), FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &ignored, nullptr);
      LARGE_INTEGER at{};
      at.QuadPart = static_cast<LONGLONG>(offset);
      DWORD done = 0;
      // The chain stops at the first failure, and a short write counts as one, so a full disk
      // leads to the skip below instead of a misleading mismatch later.
      const bool written =
          ::SetFilePointerEx(out.get(), at, nullptr, FILE_BEGIN) &&
          ::WriteFile(out.get(), signature.data(), static_cast<DWORD>(signature.size()), &done, nullptr) &&
          done == signature.size();
      // The file ends 4096 bytes after the start of the signature, so the match is not at the very
      // end and the scan has more to read behind it. SetEndOfFile cuts or extends at the current
      // position, hence the seek before it.
      at.QuadPart = static_cast<LONGLONG>(offset + 4096);
      if (!written || !::SetFilePointerEx(out.get(), at, nullptr, FILE_BEGIN) || !::SetEndOfFile(out.get())) {
        GTEST_SKIP() << "no room for a large file here";
      }
    }
    std::vector<int> positions;
    ProgressMeter meter([&](int p) { positions.push_back(p); });
    meter.Start();
    const PatchOutcome outcome = PatchFile(file, GameEdition::Edition1, ResolutionPreset::Res1920x1080, &meter);
    EXPECT_EQ(outcome.status, PatchStatus::Patched) << Explain(outcome);
    EXPECT_EQ(outcome.offset, offset);
    // The patch overwrites in place, so the length stays as it was.
    EXPECT_EQ(std::filesystem::file_size(file), offset + 4096);
    EXPECT_GE(positions.back(), 254);

    // Read through a raw handle at the 64-bit offset, so the check does not rely on the file layer
    // being tested, and the gigabytes before it need not be loaded.
    const Handle in = OpenRaw(file, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
    ASSERT_TRUE(in);
    LARGE_INTEGER at{};
    at.QuadPart = static_cast<LONGLONG>(offset);
    Bytes back(signature.size());
    DWORD got = 0;
    ASSERT_TRUE(::SetFilePointerEx(in.get(), at, nullptr, FILE_BEGIN));
    ASSERT_TRUE(::ReadFile(in.get(), back.data(), static_cast<DWORD>(back.size()), &got, nullptr));
    // Vectors are equal only if their lengths are, so this also shows that the replacement is
    // exactly as long as the signature it overwrites.
    EXPECT_EQ(back, BuildReplacement(GameEdition::Edition1, ResolutionPreset::Res1920x1080));
  }
}

}  // namespace
}  // namespace velkaro
