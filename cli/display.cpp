#include "display.h"

#include <algorithm>
#include <map>
#include <optional>
#include <string_view>
#include <system_error>
#include <utility>

#ifdef _WIN32
#include <windows.h>

#include <fstream>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace velkaro::cli {
namespace {

// More than any status or first mode needs; a longer line is not one.
constexpr std::size_t kMaxRead = 4096;

// The first line of `file`, read up to kMaxRead bytes; nullopt unless it is a
// regular file that could be read. A FIFO or device is never opened, and an
// entry put in its place meanwhile is opened without blocking and refused.
std::optional<std::string> FirstLine(const std::filesystem::path& file) {
  std::string bytes(kMaxRead, '\0');
  std::size_t got = 0;
#ifdef _WIN32
  std::error_code error;
  if (!std::filesystem::is_regular_file(file, error)) return std::nullopt;
  std::ifstream in(file, std::ios::binary);
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (in.bad()) return std::nullopt;
  got = static_cast<std::size_t>(in.gcount());
#else
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  while (ok && got < bytes.size()) {
    const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = n == 0;
      break;
    }
    got += static_cast<std::size_t>(n);
  }
  ::close(fd);
  if (!ok) return std::nullopt;
#endif
  bytes.resize(got);
  const std::size_t end = bytes.find('\n');
  if (end == std::string::npos && got == kMaxRead) return std::nullopt;  // cut off: not a line
  bytes.resize(std::min(end, bytes.size()));
  return bytes;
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
    if (FirstLine(connector / "status") != "connected") continue;
    Display d;
    d.name = connector.filename().string();
    const std::optional<std::string> mode = FirstLine(connector / "modes");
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

std::vector<Display> SystemDisplays() { return ConnectedDisplays("/sys"); }

#endif

}  // namespace velkaro::cli
