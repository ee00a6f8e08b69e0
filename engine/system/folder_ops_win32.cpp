#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cerrno>
#include <string>
#include <utility>

#include "system/folder_ops.h"

namespace velkaro {
namespace {

// A search of FindFirstFileExW, ended by FindClose when it goes, also when
// the walk's callback throws. Move-only.
class FindHandle {
 public:
  explicit FindHandle(HANDLE handle) noexcept : handle_(handle) {}
  FindHandle(FindHandle&& other) noexcept : handle_(std::exchange(other.handle_, INVALID_HANDLE_VALUE)) {}
  FindHandle& operator=(FindHandle&& other) noexcept {
    if (this != &other) {
      Close();
      handle_ = std::exchange(other.handle_, INVALID_HANDLE_VALUE);
    }
    return *this;
  }
  FindHandle(const FindHandle&) = delete;
  FindHandle& operator=(const FindHandle&) = delete;
  ~FindHandle() { Close(); }

  bool IsOpen() const noexcept { return handle_ != INVALID_HANDLE_VALUE; }
  HANDLE Get() const noexcept { return handle_; }

 private:
  void Close() noexcept {
    if (IsOpen()) ::FindClose(std::exchange(handle_, INVALID_HANDLE_VALUE));
  }

  HANDLE handle_;
};

}  // namespace

int FolderOps::List(const std::filesystem::path& folder,
                    const std::function<void(const std::filesystem::path& name, EntryKind kind)>& each) noexcept {
  try {
    const std::wstring pattern = SystemPath(folder / L"*");
    WIN32_FIND_DATAW data{};
    const FindHandle find(::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr,
                                             FIND_FIRST_EX_LARGE_FETCH));
    if (!find.IsOpen()) return ErrnoFromWin32(::GetLastError());
    int error = 0;
    do {
      const std::wstring name = data.cFileName;
      if (name == L"." || name == L"..") continue;
      EntryKind kind = EntryKind::File;
      if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        kind = EntryKind::Folder;  // a junction or folder link too: followed, and the identity ends loops
      } else if ((data.dwFileAttributes & FILE_ATTRIBUTE_DEVICE) != 0) {
        kind = EntryKind::Other;
      }
      each(std::filesystem::path(name), kind);
    } while (::FindNextFileW(find.Get(), &data));
    const DWORD last = ::GetLastError();
    if (last != ERROR_NO_MORE_FILES) error = ErrnoFromWin32(last);
    return error;
  } catch (...) {
    return ENOMEM;
  }
}

int FolderOps::Identify(const std::filesystem::path& path, EntryInfo& info) noexcept {
  try {
    // Backup semantics open folders as well as files; no access right is asked, so nothing is locked.
    HANDLE handle = ::CreateFileW(SystemPath(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return ErrnoFromWin32(::GetLastError());
    BY_HANDLE_FILE_INFORMATION data{};
    const bool ok = ::GetFileInformationByHandle(handle, &data) != FALSE;
    const DWORD last = ::GetLastError();
    ::CloseHandle(handle);
    if (!ok) return ErrnoFromWin32(last);
    info.identity = {data.dwVolumeSerialNumber, (std::uint64_t{data.nFileIndexHigh} << 32) | data.nFileIndexLow};
    info.size = (std::uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow;
    info.kind = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? EntryKind::Folder
                : (data.dwFileAttributes & FILE_ATTRIBUTE_DEVICE) != 0  ? EntryKind::Other
                                                                        : EntryKind::File;
    return 0;
  } catch (...) {
    return ENOMEM;
  }
}

FolderOps& SystemFolderOps() noexcept {
  static FolderOps ops;
  return ops;
}

}  // namespace velkaro
