// A FileOps that counts what is asked of the system and injects failures.
#pragma once

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <set>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#endif

#include "system/file_io.h"

namespace velkaro::testing {

// Records what is asked of the system and injects failures: opening for
// writing is refused (EACCES), reads fail (EIO), writes fail (ENOSPC), or
// their Windows codes there, reported as kRefused, kReadFault, kWriteFault.
class SpyOps : public FileOps {
 public:
#ifdef _WIN32
  static inline const std::error_code kRefused = Win32Error(ERROR_ACCESS_DENIED);
  static inline const std::error_code kReadFault = Win32Error(ERROR_CRC);
  static inline const std::error_code kWriteFault = Win32Error(ERROR_DISK_FULL);
#else
  static inline const std::error_code kRefused = ErrnoCode(EACCES);
  static inline const std::error_code kReadFault = ErrnoCode(EIO);
  static inline const std::error_code kWriteFault = ErrnoCode(ENOSPC);
#endif

#ifdef _WIN32
  NativeFile Create(const wchar_t* path, std::uint32_t access, std::uint32_t share, std::uint32_t disposition,
                    std::uint32_t flags) noexcept override {
    ++opens;
    if (refuseWriting && (access & GENERIC_WRITE) != 0) {
      ::SetLastError(ERROR_ACCESS_DENIED);
      return INVALID_HANDLE_VALUE;
    }
    return FileOps::Create(path, access, share, disposition, flags);
  }
  bool Read(NativeFile file, void* buf, std::uint32_t count, std::uint32_t* done) noexcept override {
    if (failReadAfter >= 0 && reads++ >= failReadAfter) {
      ::SetLastError(ERROR_CRC);  // an I/O error
      return false;
    }
    return FileOps::Read(file, buf, count, done);
  }
  bool Write(NativeFile file, const void* buf, std::uint32_t count, std::uint32_t* done) noexcept override {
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
    if (refuseWriting && (flags & O_ACCMODE) != O_RDONLY) {
      errno = EACCES;
      return -1;
    }
    return FileOps::Open(path, flags, mode);
  }
  ssize_t Read(int fd, void* buf, std::size_t count) noexcept override {
    if (failReadAfter >= 0 && reads++ >= failReadAfter) {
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
  int failReadAfter = -1;
  int reads = 0;
  int opens = 0;
  int writes = 0;
};

// Reads of a file that changes while it is read: it seems to end at
// `endsAt`, or to hold `extra` more bytes (0xEE) past its end, once per
// handle. Only handles opened for writing change if `writableOnly` is set.
class ChangingReads : public FileOps {
 public:
#ifdef _WIN32
  NativeFile Create(const wchar_t* path, std::uint32_t access, std::uint32_t share, std::uint32_t disposition,
                    std::uint32_t flags) noexcept override {
    NativeFile file = FileOps::Create(path, access, share, disposition, flags);
    Opened(file, (access & GENERIC_WRITE) != 0);
    return file;
  }
  bool Read(NativeFile file, void* buf, std::uint32_t count, std::uint32_t* done) noexcept override {
    std::int64_t at = 0;
    if (!Changes(file) || !FileOps::Seek(file, 0, FILE_CURRENT, &at)) return FileOps::Read(file, buf, count, done);
    const std::size_t allowed = Allowed(static_cast<std::uint64_t>(at), count);
    if (!FileOps::Read(file, buf, static_cast<std::uint32_t>(allowed), done)) return false;
    if (*done == 0) *done = static_cast<std::uint32_t>(Extra(file, buf, count));
    return true;
  }
#else
  int Open(const char* path, int flags, mode_t mode) noexcept override {
    const int fd = FileOps::Open(path, flags, mode);
    Opened(fd, (flags & O_ACCMODE) != O_RDONLY);
    return fd;
  }
  ssize_t Read(int fd, void* buf, std::size_t count) noexcept override {
    const off_t at = FileOps::Seek(fd, 0, SEEK_CUR);
    if (!Changes(fd) || at < 0) return FileOps::Read(fd, buf, count);
    const ssize_t n = FileOps::Read(fd, buf, Allowed(static_cast<std::uint64_t>(at), count));
    if (n != 0) return n;
    return static_cast<ssize_t>(Extra(fd, buf, count));
  }
#endif

  std::optional<std::uint64_t> endsAt;
  std::size_t extra = 0;
  bool writableOnly = false;

 private:
  void Opened(NativeFile file, bool writable) {
    grown_.erase(file);
    if (writable || !writableOnly) {
      changing_.insert(file);
    } else {
      changing_.erase(file);
    }
  }
  bool Changes(NativeFile file) const { return changing_.count(file) != 0; }
  std::size_t Allowed(std::uint64_t at, std::size_t count) const {
    if (!endsAt) return count;
    return at >= *endsAt ? 0 : static_cast<std::size_t>(std::min<std::uint64_t>(count, *endsAt - at));
  }
  std::size_t Extra(NativeFile file, void* buf, std::size_t count) {
    if (extra == 0 || !grown_.insert(file).second) return 0;
    const std::size_t n = std::min(extra, count);
    std::memset(buf, 0xEE, n);
    return n;
  }

  std::set<NativeFile> changing_;
  std::set<NativeFile> grown_;
};

}  // namespace velkaro::testing
