#include "cli/display.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string_view>
#include <system_error>
#include <utility>

#ifdef _WIN32
#include <windows.h>
#endif

namespace velkaro::cli {
namespace {

std::string FirstLine(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::string line;
  std::getline(in, line);
  return line;
}

// "1920x1080" at the start of `mode` (a suffix such as "i" for interlaced is ignored).
bool ParseMode(std::string_view mode, std::uint32_t& width, std::uint32_t& height) {
  auto number = [&mode](std::uint32_t& value) {
    std::size_t digits = 0;
    value = 0;
    while (digits < mode.size() && digits < 6 && mode[digits] >= '0' && mode[digits] <= '9') {
      value = value * 10 + static_cast<std::uint32_t>(mode[digits] - '0');
      ++digits;
    }
    mode.remove_prefix(digits);
    return digits > 0;
  };
  if (!number(width) || mode.empty() || mode.front() != 'x') return false;
  mode.remove_prefix(1);
  return number(height) && width > 0 && height > 0;
}

}  // namespace

std::vector<Display> ConnectedDisplays(const std::filesystem::path& sysfs) {
  std::vector<Display> displays;
  std::error_code error;
  std::filesystem::directory_iterator it(sysfs / "class" / "drm", error);
  for (; !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
    const std::filesystem::path connector = it->path();
    if (FirstLine(connector / "status") != "connected") continue;
    Display d;
    if (!ParseMode(FirstLine(connector / "modes"), d.width, d.height)) continue;
    // "card0-eDP-1" is the connector eDP-1 of card 0.
    d.name = connector.filename().string();
    if (const std::size_t dash = d.name.find('-'); d.name.rfind("card", 0) == 0 && dash != std::string::npos) {
      d.name.erase(0, dash + 1);
    }
    displays.push_back(std::move(d));
  }
  std::sort(displays.begin(), displays.end(), [](const Display& a, const Display& b) { return a.name < b.name; });
  return displays;
}

#ifdef _WIN32

std::vector<Display> SystemDisplays() {
  DEVMODEW mode{};
  mode.dmSize = sizeof mode;
  if (::EnumDisplaySettingsW(nullptr, ENUM_CURRENT_SETTINGS, &mode) == 0 || mode.dmPelsWidth == 0 ||
      mode.dmPelsHeight == 0) {
    return {};
  }
  return {Display{"primary display", mode.dmPelsWidth, mode.dmPelsHeight}};
}

#else

std::vector<Display> SystemDisplays() {
  // For tests only: a fake sysfs tree instead of /sys.
  const char* root = std::getenv("VELKARO_TEST_SYSFS");
  return ConnectedDisplays(root != nullptr && *root != '\0' ? root : "/sys");
}

#endif

}  // namespace velkaro::cli
