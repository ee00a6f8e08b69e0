// The displays on Windows: the primary display's current mode.
#include <windows.h>

#include <algorithm>
#include <fstream>
#include <system_error>

#include "cli/display.h"

namespace velkaro::cli {

std::optional<std::string> FirstLineOf(const std::filesystem::path& file) {
  constexpr std::size_t kMaxRead = 4096;  // more than any status or first mode needs
  std::string bytes(kMaxRead, '\0');
  std::error_code error;
  if (!std::filesystem::is_regular_file(file, error)) return std::nullopt;
  std::ifstream in(file, std::ios::binary);
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (in.bad()) return std::nullopt;
  const auto got = static_cast<std::size_t>(in.gcount());
  bytes.resize(got);
  const std::size_t end = bytes.find('\n');
  if (end == std::string::npos && got == kMaxRead) return std::nullopt;  // cut off: not a line
  bytes.resize(std::min(end, bytes.size()));
  return bytes;
}

std::vector<Display> SystemDisplays() {
  DEVMODEW mode{};
  mode.dmSize = sizeof mode;
  if (::EnumDisplaySettingsW(nullptr, ENUM_CURRENT_SETTINGS, &mode) == 0 || mode.dmPelsWidth == 0 ||
      mode.dmPelsHeight == 0) {
    return {};
  }
  return {Display{"primary display", mode.dmPelsWidth, mode.dmPelsHeight}};
}

}  // namespace velkaro::cli
