#include "engine/file_io.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace velkaro {

int FileOps::Open(const char* path, int flags) noexcept { return ::open(path, flags); }
int FileOps::Fstat(int fd, struct stat* st) noexcept { return ::fstat(fd, st); }
int FileOps::Fcntl(int fd, int cmd, int arg) noexcept { return ::fcntl(fd, cmd, arg); }
int FileOps::Flock(int fd, int operation) noexcept { return ::flock(fd, operation); }
ssize_t FileOps::Read(int fd, void* buf, std::size_t count) noexcept { return ::read(fd, buf, count); }
off_t FileOps::Seek(int fd, off_t offset, int whence) noexcept { return ::lseek(fd, offset, whence); }
ssize_t FileOps::Write(int fd, const void* buf, std::size_t count) noexcept { return ::write(fd, buf, count); }
int FileOps::Fsync(int fd) noexcept { return ::fsync(fd); }
int FileOps::Close(int fd) noexcept { return ::close(fd); }

FileOps& SystemFileOps() noexcept {
  static FileOps ops;
  return ops;
}

File::File(File&& other) noexcept
    : ops_(other.ops_), fd_(std::exchange(other.fd_, -1)) {}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    Close();
    ops_ = other.ops_;
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

File::~File() noexcept { Close(); }

ssize_t File::ReadSome(void* buf, std::size_t count) noexcept {
  ssize_t n;
  do {
    n = ops_->Read(fd_, buf, count);
  } while (n < 0 && errno == EINTR);
  return n;
}

ssize_t File::ReadFull(void* buf, std::size_t count) noexcept {
  auto* out = static_cast<unsigned char*>(buf);
  std::size_t got = 0;
  while (got < count) {
    const ssize_t n = ReadSome(out + got, count - got);
    if (n < 0) return -1;
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  return static_cast<ssize_t>(got);
}

ssize_t File::ReadAt(std::uint64_t offset, void* buf, std::size_t count) noexcept {
  if (ops_->Seek(fd_, static_cast<off_t>(offset), SEEK_SET) < 0) return -1;
  return ReadFull(buf, count);
}

bool File::WriteAll(const void* buf, std::size_t count, std::size_t* written) noexcept {
  const auto* in = static_cast<const unsigned char*>(buf);
  std::size_t put = 0;
  if (written != nullptr) *written = 0;
  while (put < count) {
    const ssize_t n = ops_->Write(fd_, in + put, count - put);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) {
      errno = EIO;
      return false;
    }
    put += static_cast<std::size_t>(n);
    if (written != nullptr) *written = put;
  }
  return true;
}

bool File::WriteAt(std::uint64_t offset, const void* buf, std::size_t count, std::size_t* written) noexcept {
  if (written != nullptr) *written = 0;
  if (ops_->Seek(fd_, static_cast<off_t>(offset), SEEK_SET) < 0) return false;
  return WriteAll(buf, count, written);
}

int File::Close() noexcept {
  if (fd_ < 0) return 0;
  const int fd = std::exchange(fd_, -1);
  // Linux releases the descriptor even when close fails, so it is never retried.
  return ops_->Close(fd) == 0 ? 0 : errno;
}

}  // namespace velkaro
