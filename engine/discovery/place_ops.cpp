// PlaceOps' defaults: the system's own answers, each through engine/system.
#include "discovery/game_folders.h"
#include "system/environment.h"
#include "system/file_io.h"

namespace velkaro {

std::optional<std::string> PlaceOps::Variable(const char* name) { return EnvironmentVariable(name); }

std::error_code PlaceOps::ReadText(const std::filesystem::path& file, std::string& text) {
  // The kind is judged by name first, so that a FIFO or a device is never
  // opened, and again on the opened file, in case another entry took the
  // name in between.
  EntryInfo info;
  if (const std::error_code error = Identify(file, info)) return error;
  if (info.kind != EntryKind::File) return Errc::NotRegularFile;
  return ReadRegularFile(file, kMaxSourceFileSize, PastLimit::Refuse, text).error;
}

std::error_code PlaceOps::OpenText(const std::filesystem::path& file, File& handle) {
  // As ReadText: judged by name first, and again on the opened file.
  EntryInfo info;
  if (const std::error_code error = Identify(file, info)) return error;
  if (info.kind != EntryKind::File) return Errc::NotRegularFile;
  return OpenSharedFile(file, SystemFileOps(), handle);
}

ScratchWatch* PlaceOps::ScratchWatcher() { return nullptr; }

bool PlaceOps::Removable(const std::filesystem::path& folder) { return IsOnRemovableMedium(folder); }

std::error_code PlaceOps::RegistryText(RegistryRoot root, const std::string& key, const std::string& name,
                                       std::string& text) {
  return velkaro::RegistryText(root, key, name, text);
}

std::error_code PlaceOps::RegistrySubkeys(RegistryRoot root, const std::string& key, std::vector<std::string>& names) {
  return velkaro::RegistrySubkeys(root, key, names);
}

PlaceOps& SystemPlaceOps() {
  static PlaceOps ops;
  return ops;
}

}  // namespace velkaro
