/*
 * Reads environment variables, drive types, the temporary folder and the registry through the wide
 * Win32 API, converting names and values with Widen and Narrow. Text of unknown length is fetched
 * in two calls, one for the size and one for the data, and the second result is checked again
 * because the value can change in between. Registry queries open a Key first and return its error
 * if that failed.
 */
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include "system/environment.h"
#include "system/error.h"
#include "system/text.h"
#include "system/win32_handle.h"

namespace velkaro {
namespace {

// An open registry key; Error() says why it is not open.
class Key {
 public:
  Key(RegistryRoot root, const std::string& path) {
    HKEY base = root == RegistryRoot::CurrentUser ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;
    // HKEY_LOCAL_MACHINE has separate 32-bit and 64-bit views; naming one makes the result
    // independent of this process's own bitness. CurrentUser uses the default view.
    REGSAM view = root == RegistryRoot::LocalMachine32 ? KEY_WOW64_32KEY
                  : root == RegistryRoot::LocalMachine64 ? KEY_WOW64_64KEY
                                                         : 0;
    const LONG rc = ::RegOpenKeyExW(base, Widen(path).c_str(), 0, KEY_READ | view, key_.Put());
    if (rc != ERROR_SUCCESS) {
      // Callers test Get() against nullptr before they ask for Error(), so a failed open must
      // leave the handle empty.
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
  // More than `n` means the expansion grew since it was measured and did not fit; the unexpanded
  // text is returned then.
  if (got == 0 || got > n) return text;
  expanded.resize(got - 1);  // the count includes the terminator
  return expanded;
}

}  // namespace

std::optional<std::string> EnvironmentVariable(const char* name) {
  const std::wstring wide = Widen(name);
  const DWORD n = ::GetEnvironmentVariableW(wide.c_str(), nullptr, 0);
  // This count includes the terminator: 0 is an absent variable and 1 an empty one, and both give
  // nullopt, as on POSIX.
  if (n <= 1) return std::nullopt;
  std::wstring value(n, L'\0');
  const DWORD got = ::GetEnvironmentVariableW(wide.c_str(), value.data(), n);
  // On success the count leaves the terminator out, so a four-letter value gives n = 5 and got =
  // 4; `got >= n` means the variable grew between the calls.
  if (got == 0 || got >= n) return std::nullopt;
  value.resize(got);
  return Narrow(value);
}

bool IsOnRemovableMedium(const std::filesystem::path& folder) {
  std::error_code error;
  // Made absolute first, so that a relative folder gets a drive: D:\games yields D:\, with the
  // trailing backslash GetDriveTypeW expects.
  const std::filesystem::path root = std::filesystem::absolute(folder, error).root_path();
  if (error || root.empty()) return false;
  return ::GetDriveTypeW(root.c_str()) == DRIVE_REMOVABLE;
}

std::filesystem::path TemporaryFolder() {
  wchar_t folder[MAX_PATH + 2];
  const DWORD n = ::GetTempPathW(MAX_PATH + 2, folder);
  if (n == 0 || n > MAX_PATH + 1) return std::filesystem::path(L"C:\\Windows\\Temp");
  std::filesystem::path parent(std::wstring(folder, n));
  return !parent.has_filename() && parent.has_relative_path() ? parent.parent_path() : parent;
}

std::error_code RegistryText(RegistryRoot root, const std::string& key, const std::string& name, std::string& text) {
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
  // Registry strings may be stored without a terminator or with an odd byte count. The division
  // rounds down and the extra character makes up for it: 7 bytes give 4 characters, which is room
  // for 8 bytes.
  std::wstring wide(bytes / sizeof(wchar_t) + 1, L'\0');
  DWORD size = static_cast<DWORD>(wide.size() * sizeof(wchar_t));
  // A value that has outgrown the buffer since it was measured fails here with ERROR_MORE_DATA,
  // and `text` stays as it was.
  rc = ::RegQueryValueExW(k.Get(), value.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(wide.data()), &size);
  if (rc != ERROR_SUCCESS) return Win32Error(static_cast<unsigned long>(rc));
  wide.resize(size / sizeof(wchar_t));
  while (!wide.empty() && wide.back() == L'\0') wide.pop_back();  // the terminator, if the value has one
  text = Narrow(type == REG_EXPAND_SZ ? Expanded(wide) : wide);
  return {};
}

std::error_code RegistrySubkeys(RegistryRoot root, const std::string& key, std::vector<std::string>& names) {
  names.clear();
  const Key k(root, key);
  if (k.Get() == nullptr) return k.Error();
  for (DWORD i = 0;; ++i) {
    wchar_t name[256];
    // Set anew for each key, because the call replaces it with the name's length, terminator
    // excluded.
    DWORD length = 256;
    const LONG rc = ::RegEnumKeyExW(k.Get(), i, name, &length, nullptr, nullptr, nullptr, nullptr);
    if (rc == ERROR_MORE_DATA) continue;
    if (rc == ERROR_NO_MORE_ITEMS) return {};
    // Names gathered before the failure remain in `names`.
    if (rc != ERROR_SUCCESS) return Win32Error(static_cast<unsigned long>(rc));
    names.push_back(Narrow(std::wstring(name, length)));
  }
}

}  // namespace velkaro
