#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <string>
#include <utility>

#include "system/folder_ops.h"
#include "system/win32_handle.h"

namespace velkaro {

std::error_code FolderOps::List(
    const std::filesystem::path& folder,
    const std::function<void(const std::filesystem::path& name, EntryKind kind)>& each) noexcept {
  try {
    const std::wstring pattern = SystemPath(folder / L"*");
    WIN32_FIND_DATAW data{};
    const FindHandle find(::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr,
                                             FIND_FIRST_EX_LARGE_FETCH));
    if (!find.IsOpen()) return LastSystemError();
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
    return last == ERROR_NO_MORE_FILES ? std::error_code() : Win32Error(last);
  } catch (...) {
    return OutOfMemory();
  }
}

std::error_code FolderOps::Identify(const std::filesystem::path& path, EntryInfo& info) noexcept {
  try {
    // Backup semantics open folders as well as files; no access right is asked, so nothing is locked.
    const KernelHandle handle(::CreateFileW(SystemPath(path).c_str(), 0,
                                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                            OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!handle.IsOpen()) return LastSystemError();
    BY_HANDLE_FILE_INFORMATION data{};
    if (!::GetFileInformationByHandle(handle.Get(), &data)) return LastSystemError();
    info.identity = {data.dwVolumeSerialNumber, (std::uint64_t{data.nFileIndexHigh} << 32) | data.nFileIndexLow};
    info.size = (std::uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow;
    info.kind = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? EntryKind::Folder
                : (data.dwFileAttributes & FILE_ATTRIBUTE_DEVICE) != 0  ? EntryKind::Other
                                                                        : EntryKind::File;
    return {};
  } catch (...) {
    return OutOfMemory();
  }
}

std::error_code FolderOps::Spelling(const std::filesystem::path& path, std::filesystem::path& spelled) noexcept {
  try {
    const std::filesystem::path normal = path.lexically_normal();
    std::wstring root = normal.root_name().native();
    if (root.size() == 2 && root[1] == L':' && root[0] >= L'a' && root[0] <= L'z') root[0] = root[0] - L'a' + L'A';
    std::filesystem::path named = std::filesystem::path(root) / normal.root_directory();
    for (const std::filesystem::path& part : normal.relative_path()) {
      if (part.empty()) continue;  // after a separator at the end
      // A name with a wildcard would be answered by the names it matches.
      if (part.native().find_first_of(L"*?") != std::wstring::npos || part == L"..") {
        return std::make_error_code(std::errc::invalid_argument);
      }
      WIN32_FIND_DATAW data{};
      const FindHandle find(::FindFirstFileExW(SystemPath(named / part).c_str(), FindExInfoBasic, &data,
                                               FindExSearchNameMatch, nullptr, 0));
      if (!find.IsOpen()) return LastSystemError();
      named /= data.cFileName;
    }
    spelled = std::move(named);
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
