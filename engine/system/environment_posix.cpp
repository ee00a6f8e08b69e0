/*
 * Answers environment, removable-medium and registry queries where there is no registry. Removable
 * media are judged by path prefix alone, and both registry queries report
 * no_such_file_or_directory, as for an absent key.
 */
#include <cstdlib>
#include <string_view>

#include "system/environment.h"

namespace velkaro {

std::optional<std::string> EnvironmentVariable(const char* name) {
  const char* value = std::getenv(name);  // NOLINT(concurrency-mt-unsafe): read only; nothing here sets variables
  if (value == nullptr || *value == '\0') return std::nullopt;
  return std::string(value);
}

bool IsOnRemovableMedium(const std::filesystem::path& folder) {
  // Where desktops (udisks) and handhelds mount SD cards and USB drives.
  std::error_code error;
  // Links and dot segments are resolved first, so a link leading into /run/media/ counts; if that
  // fails, the path is tested as given.
  const std::filesystem::path full = std::filesystem::weakly_canonical(folder, error);
  const std::string_view text = (error ? folder : full).native();
  for (const std::string_view root : {"/run/media/", "/media/"}) {
    if (text.substr(0, root.size()) == root) return true;
  }
  return false;
}

std::error_code RegistryText(RegistryRoot, const std::string&, const std::string&, std::string&) {
  return std::make_error_code(std::errc::no_such_file_or_directory);
}

std::error_code RegistrySubkeys(RegistryRoot, const std::string&, std::vector<std::string>&) {
  return std::make_error_code(std::errc::no_such_file_or_directory);
}

}  // namespace velkaro
