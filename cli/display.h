// The displays the system reports, each with its size in physical pixels: the
// one system access behind `--resolution native`. Nothing throws; a display
// that cannot be read is left out.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace velkaro::cli {

struct Display {
  std::string name;  // "eDP-1", "HDMI-A-1"; "primary display" on Windows
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// Each connected display under the sysfs tree at `sysfs` (normally "/sys"):
// every class/drm/*/ whose `status` reads "connected", with the preferred
// mode, the first line of its `modes`. Sorted by name; a display without a
// readable mode is left out. Works with or without a desktop running.
std::vector<Display> ConnectedDisplays(const std::filesystem::path& sysfs);

// The displays to take the native size from: on Windows the primary display's
// current mode (not scaled by DPI settings); elsewhere ConnectedDisplays("/sys").
std::vector<Display> SystemDisplays();

}  // namespace velkaro::cli
