// The Windows registry's records of games: Steam's install (SteamPath), and
// the game folders that GOG's, Ubisoft's and installers' keys name.
#include <string>
#include <vector>

#include "sources.h"
#include "system/text.h"

namespace velkaro {
namespace {

using std::filesystem::path;

// A folder as a registry value names it, in Windows' own form: the quotes
// around it dropped, one separator between names (the preferred one) and none
// at the end. Steam writes "c:/program files (x86)/steam", installers often
// add a trailing backslash.
path RegistryFolder(std::string text) {
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"') text = text.substr(1, text.size() - 2);
  path folder = PathFromUtf8(text).lexically_normal();
  if (!folder.has_filename() && folder.has_relative_path()) folder = folder.parent_path();
  return folder;
}

// The key as regedit shows it, for notes: the 32-bit view of HKLM\SOFTWARE is its WOW6432Node.
std::string RegistryName(RegistryRoot root, const std::string& key) {
  switch (root) {
    case RegistryRoot::CurrentUser: return "HKCU\\" + key;
    case RegistryRoot::LocalMachine64: return "HKLM\\" + key;
    case RegistryRoot::LocalMachine32:
      return "HKLM\\" + (key.rfind("SOFTWARE\\", 0) == 0 ? "SOFTWARE\\WOW6432Node\\" + key.substr(9) : key);
  }
  return key;
}

}  // namespace

void SteamFromRegistry(Collector& c) {
  const std::string steamKey = "Software\\Valve\\Steam";
  std::string steam;
  if (const std::error_code error = c.Ops().RegistryText(RegistryRoot::CurrentUser, steamKey, "SteamPath", steam);
      error) {
    // No value is no Steam; a key that cannot be read is the registry's fault.
    c.Note(error == std::errc::no_such_file_or_directory ? SourceKind::SteamInstall : SourceKind::Registry,
           Collector::FaultOf(error), PathFromUtf8(RegistryName(RegistryRoot::CurrentUser, steamKey)), error);
  } else {
    SteamInstall(c, RegistryFolder(steam), /*proton=*/false);
  }
}

void RegistryGames(Collector& c, RegistryRoot root, const std::string& key, const std::string& value,
                   GameSource source) {
  std::vector<std::string> subkeys;
  if (const std::error_code error = c.Ops().RegistrySubkeys(root, key, subkeys); error || subkeys.empty()) {
    c.Note(SourceKind::Registry, Collector::FaultOf(error), PathFromUtf8(RegistryName(root, key)), error);
    return;
  }
  for (const std::string& subkey : subkeys) {
    std::string name = key;
    name += '\\';
    name += subkey;
    std::string text;
    if (const std::error_code error = c.Ops().RegistryText(root, name, value, text); error) {
      // A game's key without the value is no game's record; one that cannot be read is told.
      if (error != std::errc::no_such_file_or_directory) {
        c.Note(SourceKind::Registry, SourceFault::Unreadable, PathFromUtf8(RegistryName(root, name)), error);
      }
      continue;
    }
    path folder = RegistryFolder(text);
    if (folder.empty()) continue;
    // Some installers record the program itself rather than its folder.
    if (EntryInfo info; !c.Ops().Identify(folder, info) && info.kind == EntryKind::File) {
      folder = folder.parent_path();
    }
    c.Game(folder, source, SourceKind::RegistryFolder, RegistryName(root, name));
  }
}

}  // namespace velkaro
