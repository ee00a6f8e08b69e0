// File access of the engine: the system calls it makes, behind one seam, and a
// move-only handle over a file descriptor.
//
// Failures are reported by return value with the call's `errno`, never by exception.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>

namespace velkaro {

// The POSIX calls the engine makes on a file. Each member behaves like the
// system call of its name, returning -1 and setting errno on failure; the
// default implementations are the system's. Tests derive from it to inject
// failures at one step.
class FileOps {
 public:
  virtual ~FileOps() = default;
  virtual int Open(const char* path, int flags) noexcept;
  virtual int Fstat(int fd, struct stat* st) noexcept;
  virtual int Fcntl(int fd, int cmd, int arg) noexcept;
  virtual int Flock(int fd, int operation) noexcept;
  virtual ssize_t Read(int fd, void* buf, std::size_t count) noexcept;
  virtual off_t Seek(int fd, off_t offset, int whence) noexcept;
  virtual ssize_t Write(int fd, const void* buf, std::size_t count) noexcept;
  virtual int Fsync(int fd) noexcept;
  virtual int Close(int fd) noexcept;
};

// The system's calls, shared; stateless.
FileOps& SystemFileOps() noexcept;

// An open file descriptor, closed by the destructor (whose result is lost:
// call Close() where it matters). Move-only.
class File {
 public:
  File() noexcept = default;
  File(FileOps& ops, int fd) noexcept : ops_(&ops), fd_(fd) {}
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File() noexcept;

  bool IsOpen() const noexcept { return fd_ >= 0; }
  int Descriptor() const noexcept { return fd_; }
  FileOps& Ops() const noexcept { return *ops_; }

  // Reads up to `count` bytes, retrying on EINTR; 0 at end of file, -1 with errno.
  ssize_t ReadSome(void* buf, std::size_t count) noexcept;
  // Reads `count` bytes from the current position unless the file ends first;
  // returns the number read, or -1 with errno.
  ssize_t ReadFull(void* buf, std::size_t count) noexcept;
  // ReadFull at `offset`.
  ssize_t ReadAt(std::uint64_t offset, void* buf, std::size_t count) noexcept;
  // Writes all `count` bytes at the current position; false with errno on any
  // failure, including a write that makes no progress. `*written` (if given)
  // receives how many bytes reached the file, also on failure.
  bool WriteAll(const void* buf, std::size_t count, std::size_t* written = nullptr) noexcept;
  // WriteAll at `offset`.
  bool WriteAt(std::uint64_t offset, const void* buf, std::size_t count, std::size_t* written = nullptr) noexcept;
  // Closes now and reports the result; 0 or errno.
  int Close() noexcept;

 private:
  FileOps* ops_ = nullptr;
  int fd_ = -1;
};

}  // namespace velkaro
