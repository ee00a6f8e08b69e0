// What the engine asks of the system besides files and folders: environment
// variables, removable media, the temporary folder and the Windows registry.
// One source per platform (environment_posix.cpp, environment_win32.cpp);
// outside Windows the registry is empty. Failures are std::error_code values
// holding the platform's own code (system/error.h); nothing throws but on
// memory exhaustion. Any thread.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace velkaro {

// The environment variable `name` as UTF-8; nullopt when unset or empty.
std::optional<std::string> EnvironmentVariable(const char* name);

// Whether `folder` is on a removable medium (an SD card, a USB drive).
bool IsOnRemovableMedium(const std::filesystem::path& folder);

#ifdef _WIN32
// The user's temporary folder as GetTempPathW names it (TMP, TEMP or the
// profile's), without a separator at its end, whether it exists or not.
std::filesystem::path TemporaryFolder();
#endif

enum class RegistryRoot {
  CurrentUser,     // HKEY_CURRENT_USER
  LocalMachine64,  // HKEY_LOCAL_MACHINE, 64-bit view
  LocalMachine32,  // HKEY_LOCAL_MACHINE, 32-bit view (WOW6432Node)
};

// A string value as UTF-8 in `text` (REG_SZ as stored, REG_EXPAND_SZ with its
// %variables% expanded); no_such_file_or_directory when the key or a string
// value of that name is absent (always, outside Windows), file_too_large past
// 64 KiB, or the system's error (access denied when the key may not be read).
std::error_code RegistryText(RegistryRoot root, const std::string& key, const std::string& name, std::string& text);

// The names of a key's subkeys in `names`; no_such_file_or_directory when the
// key is absent (always, outside Windows), or the system's error.
std::error_code RegistrySubkeys(RegistryRoot root, const std::string& key, std::vector<std::string>& names);

}  // namespace velkaro
