#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <string>

#include "system/scratch_folder.h"

namespace velkaro {

std::error_code MakePrivateFolder(const std::filesystem::path& folder) noexcept {
  // It gets the temporary folder's access list, which is this user's alone.
  try {
    const std::wstring name = SystemPath(folder);
    return ::CreateDirectoryW(name.c_str(), nullptr) != 0 ? std::error_code() : LastSystemError();
  } catch (...) {  // the name could not be built
    return OutOfMemory();
  }
}

std::error_code ScratchFolder::Create(const std::filesystem::path& name, File& handle, FileOps& ops) noexcept {
  try {
    const std::wstring file = SystemPath(folder_ / name);
    // Shared for deleting, so that a stop can remove it by name while it is written.
    const NativeFile created = ops.Create(file.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                          CREATE_NEW, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT);
    if (created == INVALID_HANDLE_VALUE) return LastSystemError();
    handle = File(ops, created);
    return {};
  } catch (...) {  // the name could not be built
    return OutOfMemory();
  }
}

}  // namespace velkaro
