/*
 * Answers questions about the machine through the Windows API: environment variables, whether a
 * folder is on a removable drive, and registry text and subkeys. Names are widened for the calls
 * and results come back as UTF-8 through Narrow. Each registry lookup holds its own Key while it
 * runs. A failed lookup gives nullopt, false or the names gathered so far, with no error code.
 */
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstdlib>

#include "engine/game_folders.h"
#include "engine/text_win32.h"

namespace velkaro {
namespace {

std::string Narrow(const std::wstring& wide) {
  if (wide.empty()) return {};
  // The first call only measures. Since the length is passed explicitly, no terminator is counted
  // or written.
  const int n =
      ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(n), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(), n, nullptr, nullptr);
  return utf8;
}

// An open registry key, closed by the destructor.
class Key {
 public:
  Key(RegistryRoot root, const std::string& path) {
    HKEY base = root == RegistryRoot::CurrentUser ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;
    // The WOW64 flags choose the 32-bit or 64-bit registry view whatever the bitness of this
    // process.
    REGSAM view = root == RegistryRoot::LocalMachine32 ? KEY_WOW64_32KEY
                  : root == RegistryRoot::LocalMachine64 ? KEY_WOW64_64KEY
                                                         : 0;
    if (::RegOpenKeyExW(base, Widen(path).c_str(), 0, KEY_READ | view, &key_) != ERROR_SUCCESS) key_ = nullptr;
  }
  ~Key() {
    if (key_ != nullptr) ::RegCloseKey(key_);
  }
  Key(const Key&) = delete;
  Key& operator=(const Key&) = delete;

  HKEY Get() const { return key_; }

 private:
  HKEY key_ = nullptr;
};

}  // namespace

std::optional<std::string> PlaceOps::Variable(const char* name) {
  const std::wstring wide = Widen(name);
  const DWORD n = ::GetEnvironmentVariableW(wide.c_str(), nullptr, 0);
  // The measured size includes the terminator, so 1 means a variable set to nothing, treated like
  // a missing one.
  if (n <= 1) return std::nullopt;
  std::wstring value(n, L'\0');
  const DWORD got = ::GetEnvironmentVariableW(wide.c_str(), value.data(), n);
  // On success the count leaves out the terminator and is below n; n or more means the value grew
  // between the two calls.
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

std::optional<std::string> PlaceOps::RegistryText(RegistryRoot root, const std::string& key, const std::string& name) {
  const Key k(root, key);
  if (k.Get() == nullptr) return std::nullopt;
  const std::wstring value = Widen(name);
  DWORD type = 0;
  DWORD bytes = 0;
  if (::RegQueryValueExW(k.Get(), value.c_str(), nullptr, &type, nullptr, &bytes) != ERROR_SUCCESS) return std::nullopt;
  if ((type != REG_SZ && type != REG_EXPAND_SZ) || bytes > 65536) return std::nullopt;
  // One unit more than the value needs: 10 bytes give 6 units.
  std::wstring text(bytes / sizeof(wchar_t) + 1, L'\0');
  DWORD size = static_cast<DWORD>(text.size() * sizeof(wchar_t));
  if (::RegQueryValueExW(k.Get(), value.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(text.data()), &size) !=
      ERROR_SUCCESS) {
    return std::nullopt;
  }
  text.resize(size / sizeof(wchar_t));
  while (!text.empty() && text.back() == L'\0') text.pop_back();  // the terminator, if the value has one
  // REG_EXPAND_SZ text is returned with its %NAME% references unexpanded.
  return Narrow(text);
}

std::vector<std::string> PlaceOps::RegistrySubkeys(RegistryRoot root, const std::string& key) {
  const Key k(root, key);
  std::vector<std::string> names;
  if (k.Get() == nullptr) return names;
  for (DWORD i = 0;; ++i) {
    wchar_t name[256];
    // The call overwrites length with the name's length, so it must be reset on each pass.
    DWORD length = 256;
    const LONG rc = ::RegEnumKeyExW(k.Get(), i, name, &length, nullptr, nullptr, nullptr, nullptr);
    if (rc == ERROR_MORE_DATA) continue;
    if (rc != ERROR_SUCCESS) break;
    names.push_back(Narrow(std::wstring(name, length)));
  }
  return names;
}

PlaceOps& SystemPlaceOps() {
  static PlaceOps ops;
  return ops;
}

}  // namespace velkaro
