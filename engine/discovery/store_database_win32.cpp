#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <string>

#include "store_database.h"
#include "system/error.h"
#include "system/text.h"

namespace velkaro {

std::error_code PlaceOps::OpenText(const std::filesystem::path& file, File& handle) {
  EntryInfo info;
  if (const std::error_code error = Identify(file, info)) return error;
  if (info.kind != EntryKind::File) return Errc::NotRegularFile;
  FileOps& ops = SystemFileOps();
  // Shared for writing and deleting: the client goes on writing its database while it is copied.
  const NativeFile opened = ops.Create(SystemPath(file).c_str(), GENERIC_READ,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_EXISTING,
                                       FILE_ATTRIBUTE_NORMAL);
  if (opened == INVALID_HANDLE_VALUE) return LastSystemError();
  File held(ops, opened);
  if (ops.Type(opened) != FILE_TYPE_DISK) return Errc::NotRegularFile;
  handle = std::move(held);
  return {};
}

std::filesystem::path PlaceOps::ScratchParent() {
  // TMP, TEMP or the profile's folder, whether it exists or not: a note names the one that fails.
  wchar_t folder[MAX_PATH + 2];
  const DWORD n = ::GetTempPathW(MAX_PATH + 2, folder);
  if (n == 0 || n > MAX_PATH + 1) return std::filesystem::path(L"C:\\Windows\\Temp");
  std::filesystem::path parent(std::wstring(folder, n));
  return !parent.has_filename() && parent.has_relative_path() ? parent.parent_path() : parent;
}

std::string DatabaseName(const std::filesystem::path& file) { return Narrow(file.native()); }

}  // namespace velkaro
