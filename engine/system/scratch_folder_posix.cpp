/*
 * Makes a folder with owner-only permissions and creates new, write-only files in it.
 */
#include <fcntl.h>
#include <sys/stat.h>

#include "system/scratch_folder.h"

namespace velkaro {

std::error_code MakePrivateFolder(const std::filesystem::path& folder) noexcept {
  return ::mkdir(folder.c_str(), 0700) == 0 ? std::error_code() : LastSystemError();
}

std::error_code ScratchFolder::Create(const std::filesystem::path& name, File& handle, FileOps& ops) noexcept {
  try {
    const std::filesystem::path file = folder_ / name;
    // O_EXCL fails on a name already there, a symbolic link included; O_CLOEXEC closes the
    // descriptor on exec.
    const int fd = ops.Open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return LastSystemError();
    handle = File(ops, fd);
    return {};
  } catch (...) {  // the name could not be built
    return OutOfMemory();
  }
}

}  // namespace velkaro
