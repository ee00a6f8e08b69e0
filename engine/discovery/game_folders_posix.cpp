#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string_view>
#include <utility>

#include "discovery/game_folders.h"

namespace velkaro {
namespace {

// Closes the descriptor it holds.
class Descriptor {
 public:
  explicit Descriptor(int fd) noexcept : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int Get() const noexcept { return fd_; }

 private:
  int fd_;
};

}  // namespace

Discovery DiscoverGames(PlaceOps& ops) { return DiscoverHomeGames(ops); }

std::error_code PlaceOps::ReadText(const std::filesystem::path& file, std::string& text) {
  // The kind is judged by name first, so that a FIFO or a device is never
  // opened, and again on the opened descriptor, in case another entry took
  // the name in between; O_NONBLOCK keeps such an open from waiting for a
  // FIFO's writer or a device.
  EntryInfo info;
  if (const std::error_code error = Identify(file, info)) return error;
  if (info.kind != EntryKind::File) return Errc::NotRegularFile;
  const Descriptor fd(::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (fd.Get() < 0) return LastSystemError();
  struct stat st {};
  if (::fstat(fd.Get(), &st) != 0) return LastSystemError();
  if (!S_ISREG(st.st_mode)) return Errc::NotRegularFile;
  if (static_cast<std::uint64_t>(st.st_size) > kMaxSourceFileSize)
    return std::make_error_code(std::errc::file_too_large);
  // Room for one byte more than the size, to notice a file that grew.
  std::string bytes(static_cast<std::size_t>(st.st_size) + 1, '\0');
  std::size_t got = 0;
  for (;;) {
    if (got == bytes.size()) {
      if (got > kMaxSourceFileSize) return std::make_error_code(std::errc::file_too_large);
      bytes.resize(static_cast<std::size_t>(std::min<std::uint64_t>(std::uint64_t{got} * 2, kMaxSourceFileSize + 1)));
    }
    const ssize_t n = ::read(fd.Get(), bytes.data() + got, bytes.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return LastSystemError();
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  bytes.resize(got);
  text = std::move(bytes);
  return {};
}

std::optional<std::string> PlaceOps::Variable(const char* name) {
  const char* value = std::getenv(name);  // NOLINT(concurrency-mt-unsafe): read only; nothing here sets variables
  if (value == nullptr || *value == '\0') return std::nullopt;
  return std::string(value);
}

bool PlaceOps::Removable(const std::filesystem::path& folder) {
  // Where desktops (udisks) and handhelds mount SD cards and USB drives.
  std::error_code error;
  const std::filesystem::path full = std::filesystem::weakly_canonical(folder, error);
  const std::string_view text = (error ? folder : full).native();
  for (const std::string_view root : {"/run/media/", "/media/"}) {
    if (text.substr(0, root.size()) == root) return true;
  }
  return false;
}

std::error_code PlaceOps::RegistryText(RegistryRoot, const std::string&, const std::string&, std::string&) {
  return std::make_error_code(std::errc::no_such_file_or_directory);
}

std::error_code PlaceOps::RegistrySubkeys(RegistryRoot, const std::string&, std::vector<std::string>&) {
  return std::make_error_code(std::errc::no_such_file_or_directory);
}

PlaceOps& SystemPlaceOps() {
  static PlaceOps ops;
  return ops;
}

}  // namespace velkaro
