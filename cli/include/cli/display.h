// The displays the system reports, each with its size in physical pixels: the
// one system access behind `--resolution native`. Nothing throws; a display
// whose mode cannot be read is still listed, without a size.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace velkaro::cli {

struct Display {
  std::string name;  // "eDP-1", "HDMI-A-1" ("card1-HDMI-A-1" beside another card's); "primary display" on Windows
  std::uint32_t width = 0;  // 0 x 0: connected, but its mode could not be read
  std::uint32_t height = 0;
};

// Each connected display under the sysfs tree at `sysfs` (the system's is
// "/sys"): every class/drm/*/ whose `status` reads "connected", with the
// preferred mode, the first line of its `modes`, or 0 x 0 when that cannot be
// read. A connector is named without its card, unless two cards have one of
// that name. Files are read only when regular, without blocking and up to a
// bound. Sorted by name. Works with or without a desktop running.
std::vector<Display> ConnectedDisplays(const std::filesystem::path& sysfs);

// The first line of `file`, read up to 4096 bytes; nullopt unless it is a
// regular file that could be read and the line ends within them. A FIFO or
// device is never opened, and an entry put in its place meanwhile is opened
// without blocking and refused.
std::optional<std::string> FirstLineOf(const std::filesystem::path& file);

// The displays to take the native size from: on Windows the primary display's
// current mode (not scaled by DPI settings); elsewhere ConnectedDisplays("/sys").
std::vector<Display> SystemDisplays();

}  // namespace velkaro::cli
