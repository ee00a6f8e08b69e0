// What discovery reads inside a Wine prefix that Windows programs wrote there:
// their paths in Windows' form, and Wine's text registry files. Pure but for
// the folder listings PrefixPath makes; nothing throws (an allocation failure
// aside). Any thread.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "system/folder_ops.h"

namespace velkaro {

// `windowsPath` (UTF-8, "C:\\Games\\X" or "d:/x") as the path that Wine gives
// it in `prefix`: C: is its drive_c, another letter its dosdevices/<letter>:
// link. Each name is the entry of that name, or else the first whose name
// differs only in ASCII case (Wine's names are case-blind); the rest stays as
// written once a name is in neither form. Empty when the text is not a full
// path with a drive letter.
std::filesystem::path PrefixPath(FolderOps& ops, const std::filesystem::path& prefix, std::string_view windowsPath);

enum class WineRegistryStatus {
  Read,         // every entry read
  NotRegistry,  // no "WINE REGISTRY Version 2" first line: nothing read
  Malformed,    // a key or wanted value cut off (`line`); the others still read
};

struct WineRegistryValue {
  std::string key;   // the subkey's full name under the file's root, unescaped
  std::string text;  // the string value, unescaped, UTF-8
};

struct WineRegistryValues {
  WineRegistryStatus status = WineRegistryStatus::Read;
  int line = 0;  // of the first fault
  std::vector<WineRegistryValue> values;
};

// The string value (REG_SZ or REG_EXPAND_SZ, unexpanded) named `value` of each
// direct subkey of `key` in the 32-bit view, as a Wine registry file's text
// (system.reg) holds them: under Wow6432Node in a 64-bit prefix, as named in a
// 32-bit one (either, when the file does not say). Names compare case-blind.
WineRegistryValues ReadWineRegistryValues(std::string_view text, std::string_view key, std::string_view value);

}  // namespace velkaro
