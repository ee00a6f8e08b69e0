#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "system/folder_ops.h"

namespace velkaro {
namespace {

EntryKind KindOf(mode_t mode) {
  if (S_ISREG(mode)) return EntryKind::File;
  if (S_ISDIR(mode)) return EntryKind::Folder;
  return EntryKind::Other;
}

}  // namespace

std::error_code FolderOps::List(
    const std::filesystem::path& folder,
    const std::function<void(const std::filesystem::path& name, EntryKind kind)>& each) noexcept {
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return LastSystemError();
  const int fd = ::dirfd(dir);
  std::error_code error;
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(dir);
    if (entry == nullptr) {
      if (errno != 0) error = LastSystemError();
      break;
    }
    const char* name = entry->d_name;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
    EntryKind kind = EntryKind::Other;
    switch (entry->d_type) {
      case DT_REG: kind = EntryKind::File; break;
      case DT_DIR: kind = EntryKind::Folder; break;
      case DT_LNK:
      case DT_UNKNOWN: {
        // Links are judged by what they lead to; a dangling one is Other.
        struct stat st {};
        if (::fstatat(fd, name, &st, 0) == 0) kind = KindOf(st.st_mode);
        break;
      }
      default: break;
    }
    try {
      each(std::filesystem::path(name), kind);
    } catch (...) {
      error = OutOfMemory();
      break;
    }
  }
  ::closedir(dir);
  return error;
}

std::error_code FolderOps::Identify(const std::filesystem::path& path, EntryInfo& info) noexcept {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return LastSystemError();
  info.identity = {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
  info.kind = KindOf(st.st_mode);
  info.size = static_cast<std::uint64_t>(st.st_size);
  return {};
}

std::error_code FolderOps::Spelling(const std::filesystem::path& path, std::filesystem::path& spelled) noexcept {
  try {
    spelled = path;
    return {};
  } catch (...) {
    return OutOfMemory();
  }
}

FolderOps& SystemFolderOps() noexcept {
  static FolderOps ops;
  return ops;
}

}  // namespace velkaro
