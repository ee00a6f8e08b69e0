#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <utility>

#include "system/file_io.h"

namespace velkaro {

int FileOps::Open(const char* path, int flags, mode_t mode) noexcept { return ::open(path, flags, mode); }
int FileOps::Fstat(int fd, struct stat* st) noexcept { return ::fstat(fd, st); }
int FileOps::Fcntl(int fd, int cmd, int arg) noexcept { return ::fcntl(fd, cmd, arg); }
int FileOps::Flock(int fd, int operation) noexcept { return ::flock(fd, operation); }
ssize_t FileOps::Read(int fd, void* buf, std::size_t count) noexcept { return ::read(fd, buf, count); }
off_t FileOps::Seek(int fd, off_t offset, int whence) noexcept { return ::lseek(fd, offset, whence); }
ssize_t FileOps::Write(int fd, const void* buf, std::size_t count) noexcept { return ::write(fd, buf, count); }
int FileOps::Fsync(int fd) noexcept { return ::fsync(fd); }
int FileOps::Fchmod(int fd, mode_t mode) noexcept { return ::fchmod(fd, mode); }
int FileOps::Close(int fd) noexcept { return ::close(fd); }
int FileOps::RenameNoReplace(const char* from, const char* to) noexcept {
#ifdef __EMSCRIPTEN__
  // No renameat2 there: MoveNoReplace takes its fallback, as on a file system without it.
  (void)from;
  (void)to;
  errno = ENOSYS;
  return -1;
#else
  return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE);
#endif
}
int FileOps::Link(const char* from, const char* to) noexcept { return ::link(from, to); }
int FileOps::Rename(const char* from, const char* to) noexcept { return ::rename(from, to); }
int FileOps::Lstat(const char* path, struct stat* st) noexcept { return ::lstat(path, st); }
int FileOps::Unlink(const char* path) noexcept { return ::unlink(path); }

FileOps& SystemFileOps() noexcept {
  static FileOps ops;
  return ops;
}

bool File::IsOpen() const noexcept { return handle_ >= 0; }

IoResult File::ReadSome(void* buf, std::size_t count) noexcept {
  ssize_t n;
  do {
    n = ops_->Read(handle_, buf, count);
  } while (n < 0 && errno == EINTR);
  if (n < 0) return {0, LastSystemError()};
  return {static_cast<std::size_t>(n), {}};
}

IoResult File::WriteSome(const void* buf, std::size_t count) noexcept {
  ssize_t n;
  do {
    n = ops_->Write(handle_, buf, count);
  } while (n < 0 && errno == EINTR);
  if (n < 0) return {0, LastSystemError()};
  return {static_cast<std::size_t>(n), {}};
}

std::error_code File::Seek(std::uint64_t offset) noexcept {
  return ops_->Seek(handle_, static_cast<off_t>(offset), SEEK_SET) >= 0 ? std::error_code() : LastSystemError();
}

std::error_code File::Sync() noexcept { return ops_->Fsync(handle_) == 0 ? std::error_code() : LastSystemError(); }

std::error_code File::Identity(FileIdentity& identity) noexcept {
  struct stat st {};
  if (ops_->Fstat(handle_, &st) != 0) return LastSystemError();
  identity = {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
  return {};
}

std::filesystem::path OpenedName(const std::filesystem::path& path) { return path; }

std::error_code File::Length(std::uint64_t& length) noexcept {
  struct stat st {};
  if (ops_->Fstat(handle_, &st) != 0) return LastSystemError();
  length = static_cast<std::uint64_t>(st.st_size);
  return {};
}

std::error_code File::Close() noexcept {
  if (handle_ < 0) return {};
  const int fd = std::exchange(handle_, -1);
  // Linux releases the descriptor even when close fails, so it is never retried.
  return ops_->Close(fd) == 0 ? std::error_code() : LastSystemError();
}

namespace {

// O_NONBLOCK keeps the open itself from waiting on a FIFO or device; once the
// file is known to be regular it is cleared, so no read or write can end in EAGAIN.
std::error_code ClearNonBlocking(FileOps& ops, int fd) {
  const int flags = ops.Fcntl(fd, F_GETFL, 0);
  if (flags < 0 || ops.Fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) return LastSystemError();
  return {};
}

bool CannotLockHere(int error) { return error == ENOLCK || error == EOPNOTSUPP || error == ENOSYS; }

}  // namespace

OpenedFile OpenRegularFile(const std::filesystem::path& path, Access access, FileOps& ops, File& handle) noexcept {
  OpenedFile result;
  const int accessFlags = access == Access::ReadWrite ? O_RDWR : O_RDONLY;
  const int fd = ops.Open(path.c_str(), accessFlags | O_NOCTTY | O_NONBLOCK | O_CLOEXEC, 0);
  if (fd < 0) {
    result.error = LastSystemError();
    result.status = result.error == std::errc::is_a_directory ? OpenStatus::NotRegularFile : OpenStatus::CannotOpen;
    return result;
  }
  handle = File(ops, fd);
  struct stat st {};
  if (ops.Fstat(fd, &st) != 0) {
    result.error = LastSystemError();
    result.status = OpenStatus::StatFailed;
    return result;
  }
  if (!S_ISREG(st.st_mode)) {
    result.status = OpenStatus::NotRegularFile;
    return result;
  }
  if (const std::error_code error = ClearNonBlocking(ops, fd)) {
    result.error = error;
    result.status = OpenStatus::CannotOpen;
    return result;
  }
  // flock belongs to the open file description, so it also keeps two runs of
  // one process apart; only a held lock means another run is at work.
  if (ops.Flock(fd, (access == Access::ReadWrite ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) {
    const int error = errno;
    if (error == EWOULDBLOCK) {
      result.error = ErrnoCode(error);
      result.status = OpenStatus::Locked;
      return result;
    }
    if (!CannotLockHere(error)) {
      result.error = ErrnoCode(error);
      result.status = OpenStatus::CannotOpen;
      return result;
    }
    result.unlocked = true;
  }
  result.length = static_cast<std::uint64_t>(st.st_size);
  result.status = OpenStatus::Opened;
  return result;
}

Probe OpenIfRegular(const std::filesystem::path& path, FileOps& ops, File& handle) noexcept {
  const int fd = ops.Open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC, 0);
  if (fd < 0) {
    const int error = errno;
    if (error == ENOENT) return {ProbeStatus::Missing};
    if (error == ELOOP) return {ProbeStatus::Link};
    return {ProbeStatus::Failed, ErrnoCode(error)};
  }
  File file(ops, fd);
  struct stat st {};
  if (ops.Fstat(fd, &st) != 0) return {ProbeStatus::Failed, LastSystemError()};
  if (!S_ISREG(st.st_mode)) return {ProbeStatus::Other};
  const FileIdentity identity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
  if (const std::error_code error = ClearNonBlocking(ops, fd)) return {ProbeStatus::Failed, error, identity};
  handle = std::move(file);
  return {ProbeStatus::Regular, {}, identity};
}

std::error_code OpenSharedFile(const std::filesystem::path& path, FileOps& ops, File& handle) noexcept {
  // O_NONBLOCK keeps the open from waiting for a FIFO's writer or a device;
  // on a regular file it changes nothing, so it is left on.
  const int fd = ops.Open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0);
  if (fd < 0) return LastSystemError();
  File file(ops, fd);
  struct stat st {};
  if (ops.Fstat(fd, &st) != 0) return LastSystemError();
  if (!S_ISREG(st.st_mode)) return Errc::NotRegularFile;
  handle = std::move(file);
  return {};
}

std::error_code CreateNewFile(const std::filesystem::path& path, const File& like, FileOps& ops,
                              File& handle) noexcept {
  struct stat st {};
  if (ops.Fstat(like.Handle(), &st) != 0) return LastSystemError();
  const int fd = ops.Open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return LastSystemError();
  File file(ops, fd);
  // Explicitly, since the umask applies to the open's mode.
  if (ops.Fchmod(fd, st.st_mode & 07777) != 0) {
    const std::error_code error = LastSystemError();
    file.Close();
    ops.Unlink(path.c_str());
    return error;
  }
  // Held while it is written, so that RemoveUnheldFile leaves it alone; a
  // file system that cannot lock has no way to tell, and goes without.
  if (ops.Flock(fd, LOCK_EX | LOCK_NB) != 0 && !CannotLockHere(errno)) {
    const std::error_code error = LastSystemError();
    file.Close();
    ops.Unlink(path.c_str());
    return error;
  }
  handle = std::move(file);
  return {};
}

std::error_code MoveNoReplace(const std::filesystem::path& from, const std::filesystem::path& to,
                              FileOps& ops) noexcept {
  if (ops.RenameNoReplace(from.c_str(), to.c_str()) == 0) return {};
  if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return LastSystemError();
  // A file system without no-replace renames: a hard link refuses to replace too.
  if (ops.Link(from.c_str(), to.c_str()) == 0) {
    ops.Unlink(from.c_str());
    return {};
  }
  if (errno != EPERM && errno != EOPNOTSUPP && errno != ENOSYS) return LastSystemError();
  // Neither (FAT and the like): check, then rename. Only another writer racing
  // within this window could lose its file.
  struct stat st {};
  if (ops.Lstat(to.c_str(), &st) == 0) return ErrnoCode(EEXIST);
  if (errno != ENOENT) return LastSystemError();
  return ops.Rename(from.c_str(), to.c_str()) == 0 ? std::error_code() : LastSystemError();
}

std::error_code RemoveFile(const std::filesystem::path& path, FileOps& ops) noexcept {
  return ops.Unlink(path.c_str()) == 0 ? std::error_code() : LastSystemError();
}

std::error_code RemoveUnheldFile(const std::filesystem::path& path, FileOps& ops) noexcept {
  const int fd = ops.Open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC, 0);
  if (fd < 0) {
    const int error = errno;
    if (error == ENOENT) return {};
    return error == ELOOP ? make_error_code(Errc::NotRegularFile) : ErrnoCode(error);
  }
  File file(ops, fd);
  struct stat st {};
  if (ops.Fstat(fd, &st) != 0) return LastSystemError();
  if (!S_ISREG(st.st_mode)) return Errc::NotRegularFile;
  // Its maker holds the lock until it closes the file; without locks, it may still be at work.
  if (ops.Flock(fd, LOCK_EX | LOCK_NB) != 0) return Errc::Held;
  return ops.Unlink(path.c_str()) == 0 || errno == ENOENT ? std::error_code() : LastSystemError();
}

void SyncFolderOf(const std::filesystem::path& path, FileOps& ops) noexcept {
  const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
  const int fd = ops.Open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
  if (fd < 0) return;
  File dir(ops, fd);
  dir.Sync();  // best effort: the file's own bytes are synced already
}

}  // namespace velkaro
