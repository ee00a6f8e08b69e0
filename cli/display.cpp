// The displays' shared part: reading the sysfs tree; each platform's file
// access and its system displays are in display_posix.cpp, display_win32.cpp.
#include "cli/display.h"

#include <algorithm>
#include <map>
#include <optional>
#include <string_view>
#include <system_error>
#include <utility>

namespace velkaro::cli {
namespace {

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

// The connector's name without its card: "card0-eDP-1" is eDP-1 of card 0.
std::string WithoutCard(const std::string& name) {
  const std::size_t dash = name.find('-');
  if (name.rfind("card", 0) != 0 || dash == std::string::npos) return name;
  return name.substr(dash + 1);
}

}  // namespace

std::vector<Display> ConnectedDisplays(const std::filesystem::path& sysfs) {
  std::vector<Display> displays;
  std::error_code error;
  std::filesystem::directory_iterator it(sysfs / "class" / "drm", error);
  for (; !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
    const std::filesystem::path connector = it->path();
    if (FirstLineOf(connector / "status") != "connected") continue;
    Display d;
    d.name = connector.filename().string();
    const std::optional<std::string> mode = FirstLineOf(connector / "modes");
    if (!mode || !ParseMode(*mode, d.width, d.height)) d.width = d.height = 0;
    displays.push_back(std::move(d));
  }
  std::map<std::string, int> named;
  for (const Display& d : displays) ++named[WithoutCard(d.name)];
  for (Display& d : displays) {
    if (named[WithoutCard(d.name)] == 1) d.name = WithoutCard(d.name);
  }
  std::sort(displays.begin(), displays.end(), [](const Display& a, const Display& b) { return a.name < b.name; });
  return displays;
}

}  // namespace velkaro::cli
