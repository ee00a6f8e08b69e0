// The displays elsewhere than on Windows: the kernel's sysfs tree.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "cli/display.h"

namespace velkaro::cli {

std::optional<std::string> FirstLineOf(const std::filesystem::path& file) {
  constexpr std::size_t kMaxRead = 4096;  // more than any status or first mode needs
  std::string bytes(kMaxRead, '\0');
  std::size_t got = 0;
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
  bytes.resize(got);
  const std::size_t end = bytes.find('\n');
  if (end == std::string::npos && got == kMaxRead) return std::nullopt;  // cut off: not a line
  bytes.resize(std::min(end, bytes.size()));
  return bytes;
}

std::vector<Display> SystemDisplays() { return ConnectedDisplays("/sys"); }

}  // namespace velkaro::cli
