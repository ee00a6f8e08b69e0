#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <algorithm>
#include <utility>

#include "discovery/game_folders.h"
#include "system/error.h"
#include "system/file_io.h"
#include "system/text.h"
#include "system/win32_handle.h"

namespace velkaro {
namespace {

// An open registry key; Error() says why it is not open.
class Key {
 public:
  Key(RegistryRoot root, const std::string& path) {
    HKEY base = root == RegistryRoot::CurrentUser ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;
    REGSAM view = root == RegistryRoot::LocalMachine32 ? KEY_WOW64_32KEY
                  : root == RegistryRoot::LocalMachine64 ? KEY_WOW64_64KEY
                                                         : 0;
    const LONG rc = ::RegOpenKeyExW(base, Widen(path).c_str(), 0, KEY_READ | view, key_.Put());
    if (rc != ERROR_SUCCESS) {
      key_.Reset();
      error_ = Win32Error(static_cast<unsigned long>(rc));
    }
  }

  HKEY Get() const { return key_.Get(); }
  // None when open; the system's code (ERROR_FILE_NOT_FOUND when absent) when not.
  std::error_code Error() const { return error_; }

 private:
  RegistryKey key_;
  std::error_code error_;
};

// `text` with its %variables% replaced, as Windows reads a REG_EXPAND_SZ
// value; unchanged when it cannot be expanded.
std::wstring Expanded(const std::wstring& text) {
  const DWORD n = ::ExpandEnvironmentStringsW(text.c_str(), nullptr, 0);
  if (n == 0) return text;
  std::wstring expanded(n, L'\0');
  const DWORD got = ::ExpandEnvironmentStringsW(text.c_str(), expanded.data(), n);
  if (got == 0 || got > n) return text;
  expanded.resize(got - 1);  // the count includes the terminator
  return expanded;
}

}  // namespace

Discovery DiscoverGames(PlaceOps& ops) { return DiscoverWindowsGames(ops); }

std::error_code PlaceOps::ReadText(const std::filesystem::path& file, std::string& text) {
  EntryInfo info;
  if (const std::error_code error = Identify(file, info); error) return error;
  if (info.kind != EntryKind::File) return Errc::NotRegularFile;
  if (info.size > kMaxSourceFileSize) return std::make_error_code(std::errc::file_too_large);
  errno = 0;
  std::ifstream in(file, std::ios::binary);
  if (!in) return ErrnoCode(errno != 0 ? errno : EACCES);
  // Room for one byte more than the size, to notice a file that grew; never
  // more than the bound, so memory stays at the file's own size.
  std::string bytes(static_cast<std::size_t>(info.size) + 1, '\0');
  std::size_t got = 0;
  for (;;) {
    if (got == bytes.size()) {
      if (got > kMaxSourceFileSize) return std::make_error_code(std::errc::file_too_large);
      bytes.resize(static_cast<std::size_t>(std::min<std::uint64_t>(std::uint64_t{got} * 2, kMaxSourceFileSize + 1)));
    }
    in.read(bytes.data() + got, static_cast<std::streamsize>(bytes.size() - got));
    got += static_cast<std::size_t>(in.gcount());
    if (in.bad()) return std::make_error_code(std::errc::io_error);
    if (in.eof()) break;
  }
  bytes.resize(got);
  text = std::move(bytes);
  return {};
}

std::optional<std::string> PlaceOps::Variable(const char* name) {
  const std::wstring wide = Widen(name);
  const DWORD n = ::GetEnvironmentVariableW(wide.c_str(), nullptr, 0);
  if (n <= 1) return std::nullopt;
  std::wstring value(n, L'\0');
  const DWORD got = ::GetEnvironmentVariableW(wide.c_str(), value.data(), n);
  if (got == 0 || got >= n) return std::nullopt;
  value.resize(got);
  return Narrow(value);
}

bool PlaceOps::Removable(const std::filesystem::path& folder) {
  std::error_code error;
  const std::filesystem::path root = std::filesystem::absolute(folder, error).root_path();
  if (error || root.empty()) return false;
  return ::GetDriveTypeW(root.c_str()) == DRIVE_REMOVABLE;
}

std::error_code PlaceOps::RegistryText(RegistryRoot root, const std::string& key, const std::string& name,
                                       std::string& text) {
  const Key k(root, key);
  if (k.Get() == nullptr) return k.Error();
  const std::wstring value = Widen(name);
  DWORD type = 0;
  DWORD bytes = 0;
  LONG rc = ::RegQueryValueExW(k.Get(), value.c_str(), nullptr, &type, nullptr, &bytes);
  if (rc != ERROR_SUCCESS) return Win32Error(static_cast<unsigned long>(rc));
  // A value of another type is no string value of that name.
  if (type != REG_SZ && type != REG_EXPAND_SZ) return std::make_error_code(std::errc::no_such_file_or_directory);
  if (bytes > 65536) return std::make_error_code(std::errc::file_too_large);
  std::wstring wide(bytes / sizeof(wchar_t) + 1, L'\0');
  DWORD size = static_cast<DWORD>(wide.size() * sizeof(wchar_t));
  rc = ::RegQueryValueExW(k.Get(), value.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(wide.data()), &size);
  if (rc != ERROR_SUCCESS) return Win32Error(static_cast<unsigned long>(rc));
  wide.resize(size / sizeof(wchar_t));
  while (!wide.empty() && wide.back() == L'\0') wide.pop_back();  // the terminator, if the value has one
  text = Narrow(type == REG_EXPAND_SZ ? Expanded(wide) : wide);
  return {};
}

std::error_code PlaceOps::RegistrySubkeys(RegistryRoot root, const std::string& key, std::vector<std::string>& names) {
  names.clear();
  const Key k(root, key);
  if (k.Get() == nullptr) return k.Error();
  for (DWORD i = 0;; ++i) {
    wchar_t name[256];
    DWORD length = 256;
    const LONG rc = ::RegEnumKeyExW(k.Get(), i, name, &length, nullptr, nullptr, nullptr, nullptr);
    if (rc == ERROR_MORE_DATA) continue;
    if (rc == ERROR_NO_MORE_ITEMS) return {};
    if (rc != ERROR_SUCCESS) return Win32Error(static_cast<unsigned long>(rc));
    names.push_back(Narrow(std::wstring(name, length)));
  }
}

PlaceOps& SystemPlaceOps() {
  static PlaceOps ops;
  return ops;
}

}  // namespace velkaro
