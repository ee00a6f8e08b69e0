#include <fcntl.h>
#include <sys/stat.h>

#include <optional>
#include <string>
#include <utility>

#include "store_database.h"
#include "system/error.h"

namespace velkaro {

std::error_code PlaceOps::OpenText(const std::filesystem::path& file, File& handle) {
  // As ReadText: judged by name first, so that a FIFO or a device is never
  // opened, and again on the opened descriptor; O_NONBLOCK keeps such an open
  // from waiting.
  EntryInfo info;
  if (const std::error_code error = Identify(file, info)) return error;
  if (info.kind != EntryKind::File) return Errc::NotRegularFile;
  FileOps& ops = SystemFileOps();
  const int fd = ops.Open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0);
  if (fd < 0) return LastSystemError();
  File opened(ops, fd);
  struct stat st {};
  if (ops.Fstat(fd, &st) != 0) return LastSystemError();
  if (!S_ISREG(st.st_mode)) return Errc::NotRegularFile;
  handle = std::move(opened);
  return {};
}

std::filesystem::path PlaceOps::ScratchParent() {
  // As the C library's tmpfile takes it; a TMPDIR that is not there is still
  // the one asked for, and a note names it.
  const std::optional<std::string> folder = Variable("TMPDIR");
  return folder ? std::filesystem::path(*folder) : std::filesystem::path("/tmp");
}

std::string DatabaseName(const std::filesystem::path& file) { return file.native(); }

}  // namespace velkaro
