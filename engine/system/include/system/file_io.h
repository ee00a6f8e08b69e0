// The engine's file layer: every system call the engine makes on a file, behind
// one seam (FileOps), with one implementation per platform (file_io_posix.cpp,
// file_io_win32.cpp). Recognition, resizing and the patch run above it are
// shared by both platforms.
//
// Failures are reported by return value as a std::error_code holding the
// platform's own code (system/error.h), never by exception; the code is taken
// right above the FileOps seam, once per platform. Everything here may be
// called from any thread; a File is used by one thread at a time.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include "system/error.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace velkaro {

#ifdef _WIN32
using NativeFile = void*;  // a HANDLE
#else
using NativeFile = int;  // a file descriptor
#endif

#ifdef _WIN32

// What GetFileInformationByHandle tells of an open file.
struct FileInformation {
  std::uint32_t attributes = 0;  // FILE_ATTRIBUTE_* bits
  std::uint32_t volume = 0;      // volume serial number
  std::uint64_t index = 0;       // file index on that volume
  std::uint64_t size = 0;
};

// The Win32 calls the engine makes on a file. Each member behaves like the
// Win32 function it wraps (named in its comment) and reports failure the same
// way, with the reason in GetLastError(); the defaults are the system's. Tests
// derive from it to inject failures at one step.
class FileOps {
 public:
  virtual ~FileOps() = default;
  // CreateFileW; INVALID_HANDLE_VALUE on failure.
  virtual NativeFile Create(const wchar_t* path, std::uint32_t access, std::uint32_t share, std::uint32_t disposition,
                            std::uint32_t flags) noexcept;
  // GetFileType.
  virtual std::uint32_t Type(NativeFile file) noexcept;
  // GetFileInformationByHandle.
  virtual bool Information(NativeFile file, FileInformation* info) noexcept;
  // GetFileAttributesW; INVALID_FILE_ATTRIBUTES on failure.
  virtual std::uint32_t Attributes(const wchar_t* path) noexcept;
  // ReadFile.
  virtual bool Read(NativeFile file, void* buf, std::uint32_t count, std::uint32_t* done) noexcept;
  // SetFilePointerEx.
  virtual bool Seek(NativeFile file, std::int64_t offset, std::uint32_t method, std::int64_t* position) noexcept;
  // WriteFile.
  virtual bool Write(NativeFile file, const void* buf, std::uint32_t count, std::uint32_t* done) noexcept;
  // FlushFileBuffers.
  virtual bool Flush(NativeFile file) noexcept;
  // CloseHandle.
  virtual bool Close(NativeFile file) noexcept;
  // MoveFileExW without MOVEFILE_REPLACE_EXISTING: never replaces `to`.
  virtual bool MoveNoReplace(const wchar_t* from, const wchar_t* to) noexcept;
  // DeleteFileW.
  virtual bool Remove(const wchar_t* path) noexcept;
};

// `path` as Windows should be given it: absolute, and prefixed with \\?\ when
// it is too long for the classic limit. Device names (CON, NUL, \\.\pipe\x)
// are left as the system resolves them.
std::wstring SystemPath(const std::filesystem::path& path);

#else

// The POSIX calls the engine makes on a file. Each member behaves like the
// system call of its name, returning -1 and setting errno on failure; the
// default implementations are the system's. Tests derive from it to inject
// failures at one step.
class FileOps {
 public:
  virtual ~FileOps() = default;
  virtual int Open(const char* path, int flags, mode_t mode) noexcept;
  virtual int Fstat(int fd, struct stat* st) noexcept;
  virtual int Fcntl(int fd, int cmd, int arg) noexcept;
  virtual int Flock(int fd, int operation) noexcept;
  virtual ssize_t Read(int fd, void* buf, std::size_t count) noexcept;
  virtual off_t Seek(int fd, off_t offset, int whence) noexcept;
  virtual ssize_t Write(int fd, const void* buf, std::size_t count) noexcept;
  virtual int Fsync(int fd) noexcept;
  virtual int Fchmod(int fd, mode_t mode) noexcept;
  virtual int Close(int fd) noexcept;
  // renameat2(RENAME_NOREPLACE), in the current directory's terms.
  virtual int RenameNoReplace(const char* from, const char* to) noexcept;
  virtual int Link(const char* from, const char* to) noexcept;
  virtual int Rename(const char* from, const char* to) noexcept;
  virtual int Lstat(const char* path, struct stat* st) noexcept;
  virtual int Unlink(const char* path) noexcept;
};

#endif

// The system's calls, shared; stateless.
FileOps& SystemFileOps() noexcept;

// Which file an open handle is, across names and links.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t file = 0;
  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// What a read or a write moved: `count` bytes, and the error that stopped it
// (none when it ran to its end). Deliberately not a truth value.
struct IoResult {
  std::size_t count = 0;
  std::error_code error{};
};

// An open file, closed by the destructor (whose result is lost: call Close()
// where it matters). Move-only.
class File {
 public:
  File() noexcept = default;
  File(FileOps& ops, NativeFile handle) noexcept : ops_(&ops), handle_(handle) {}
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File() noexcept;

  bool IsOpen() const noexcept;
  NativeFile Handle() const noexcept { return handle_; }
  FileOps& Ops() const noexcept { return *ops_; }

  // Reads up to `count` bytes, retrying on interruption; a count of 0 and no error at end of file.
  IoResult ReadSome(void* buf, std::size_t count) noexcept;
  // Reads `count` bytes from the current position unless the file ends first
  // or a read fails; the count is of the bytes read either way.
  IoResult ReadFull(void* buf, std::size_t count) noexcept;
  // ReadFull at `offset`.
  IoResult ReadAt(std::uint64_t offset, void* buf, std::size_t count) noexcept;
  // Writes all `count` bytes at the current position; an error on any
  // failure, io_error for a write that makes no progress. The count is of the
  // bytes that reached the file, also on failure.
  IoResult WriteAll(const void* buf, std::size_t count) noexcept;
  // WriteAll at `offset`.
  IoResult WriteAt(std::uint64_t offset, const void* buf, std::size_t count) noexcept;
  // Moves the position to `offset` from the start.
  std::error_code Seek(std::uint64_t offset) noexcept;
  // Flushes the file's data to the disk (fsync, FlushFileBuffers).
  std::error_code Sync() noexcept;
  // Which file this is.
  std::error_code Identity(FileIdentity& identity) noexcept;
  // The file's length now.
  std::error_code Length(std::uint64_t& length) noexcept;
  // Closes now and reports the result.
  std::error_code Close() noexcept;

 private:
  // One write call at the current position, retried on interruption.
  IoResult WriteSome(const void* buf, std::size_t count) noexcept;

  FileOps* ops_ = nullptr;
#ifdef _WIN32
  NativeFile handle_ = nullptr;
#else
  NativeFile handle_ = -1;
#endif
};

// How a file is opened, and the lock that comes with it.
enum class Access {
  Read,       // read-only, shared with other readers; where the file system cannot lock, unlocked
  ReadWrite,  // read and write, held alone for as long as the handle is open
};

// How OpenRegularFile ended.
enum class OpenStatus {
  Opened,          // the handle is open on a regular file; `length` is its size
  CannotOpen,      // missing, no permission, a bad name, ...; `error` is set
  NotRegularFile,  // a directory, FIFO, device, pipe or socket; never read
  Locked,          // another holder has the file (another run, or a program using it); nothing read
  StatFailed,      // the file's type or size could not be taken; `error` is set
};

struct OpenedFile {
  OpenStatus status = OpenStatus::CannotOpen;
  std::error_code error{};   // of the failing call, none if none
  std::uint64_t length = 0;  // when Opened
  bool unlocked = false;     // Opened although the file system cannot lock at all
  bool readOnly = false;     // CannotOpen for writing because the file is marked read-only (Windows)
};

// Opens an existing regular file without blocking (on a FIFO, device or pipe)
// and without reading anything else, and takes the lock that `access` asks
// for without waiting. On POSIX the lock is flock(); only a held lock counts
// as Locked, and a file system that cannot lock (ENOLCK, EOPNOTSUPP, ENOSYS)
// is opened unlocked. On Windows the lock is the open's sharing mode, and a
// volume or disk named in the device namespace (\\.\C:, \\.\PhysicalDrive0)
// is NotRegularFile without being opened.
OpenedFile OpenRegularFile(const std::filesystem::path& path, Access access, FileOps& ops, File& handle) noexcept;

// What stands at a path that is opened without following a symbolic link.
enum class ProbeStatus {
  Regular,  // a regular file, now open for reading in the handle
  Missing,  // nothing is there
  Link,     // a symbolic link (or other reparse point), dangling or not; not opened
  Other,    // a directory, device, FIFO, ...; not opened
  Failed,   // could not tell; `error` is set
};

struct Probe {
  Probe(ProbeStatus s, std::error_code e = {}, std::optional<FileIdentity> id = std::nullopt) noexcept
      : status(s), error(e), identity(id) {}

  ProbeStatus status;
  std::error_code error{};
  // Set when a regular file was found, even if it could not then be opened
  // for reading (on Windows: held by a writer, such as the run itself).
  std::optional<FileIdentity> identity;
};

// Opens `path` for reading if it is a regular file, never through a link.
Probe OpenIfRegular(const std::filesystem::path& path, FileOps& ops, File& handle) noexcept;

// Opens the regular file `path` for reading from its start, without a lock
// and sharing it with writers (a client may go on writing it), and without
// blocking on a FIFO or device: Errc::NotRegularFile for anything but a
// regular file (not read), or the system's error.
std::error_code OpenSharedFile(const std::filesystem::path& path, FileOps& ops, File& handle) noexcept;

// What ReadRegularFile does with a file longer than its limit.
enum class PastLimit {
  Refuse,  // file_too_large, and nothing kept
  Keep,    // its first `limit` bytes are kept, and `cutOff` says so
};

// How ReadRegularFile ended.
struct FileRead {
  std::error_code error{};  // Errc::NotRegularFile, file_too_large (Refuse), or the system's
  bool cutOff = false;      // Keep: the file went on past the bytes read
};

// The bytes of the regular file `path` from its start, at most `limit` of
// them, in `bytes`, opened as OpenSharedFile opens it; in memory bounded by
// the smaller of the file's length and `limit`, however the file grows
// while it is read. `bytes` is left as it was on any error.
FileRead ReadRegularFile(const std::filesystem::path& path, std::size_t limit, PastLimit past, std::string& bytes,
                         FileOps& ops = SystemFileOps()) noexcept;

// Creates `path`, which must not exist, for writing (not through a link), with
// the permissions of `like` where the platform has them, and holds it (flock,
// or a sharing mode that lets only deleting in).
std::error_code CreateNewFile(const std::filesystem::path& path, const File& like, FileOps& ops, File& handle) noexcept;

// Renames `from` to `to` unless `to` exists; std::errc::file_exists when it does.
std::error_code MoveNoReplace(const std::filesystem::path& from, const std::filesystem::path& to,
                              FileOps& ops) noexcept;

// Removes the file `path`.
std::error_code RemoveFile(const std::filesystem::path& path, FileOps& ops) noexcept;

// Removes the regular file `path` (never through a link) unless a process
// holds it open, as CreateNewFile's handle holds the file it made: no error
// when removed or not there, Errc::Held when held, Errc::NotRegularFile when
// something other than a regular file stands there, or the system's error.
std::error_code RemoveUnheldFile(const std::filesystem::path& path, FileOps& ops) noexcept;

// `path` with its last component as the system opens it: on Windows without
// the trailing dots and spaces that Win32 drops ("ts.exe. " opens "ts.exe"),
// unless the path is taken literally (\\?\); elsewhere `path` itself.
std::filesystem::path OpenedName(const std::filesystem::path& path);

// `path` as UTF-8 text, for messages, on every platform.
std::string PathText(const std::filesystem::path& path);

// Makes a rename in `path`'s folder durable where the platform needs it; best effort.
void SyncFolderOf(const std::filesystem::path& path, FileOps& ops) noexcept;

}  // namespace velkaro
