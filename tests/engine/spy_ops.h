// A FileOps that counts what is asked of the system and injects failures.
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#endif

#include "engine/file_io.h"

namespace velkaro::testing {

// Records what is asked of the system and injects failures: opening for
// writing is refused (EACCES), reads fail (EIO), writes fail (ENOSPC).
class SpyOps : public FileOps {
 public:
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

}  // namespace velkaro::testing
