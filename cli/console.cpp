// The console's shared part: writes through the C library, and the close that
// hears every failure.
#include "cli/console.h"

#include <cerrno>
#include <new>

#include "cli/report.h"
#include "system/text.h"
#include "words/catalog.h"

namespace velkaro::cli {

std::filesystem::path PathFromArgument(const std::string& name) { return PathFromUtf8(name); }

void Console::Failed(Stream stream, int error) noexcept {
  const std::size_t i = Index(stream);
  if (failed_[i]) return;
  failed_[i] = true;
  error_[i] = error;
}

void Console::WriteBytes(Stream stream, std::string_view utf8) noexcept {
  std::FILE* file = FileOf(stream);
  errno = 0;
  if (std::fwrite(utf8.data(), 1, utf8.size(), file) != utf8.size()) Failed(stream, errno);
}

bool Console::Close() noexcept {
  // As the standard tools do: what was buffered must reach the file, and a
  // file system that reports a failure only on close is heard too. Closing
  // an output that was already closed, with nothing written to it, is fine.
  errno = 0;
  if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) Failed(Stream::Out, errno);
  errno = 0;
  if (std::fclose(stdout) != 0 && errno != EBADF) Failed(Stream::Out, errno);
  errno = 0;
  if (std::fflush(stderr) != 0 || std::ferror(stderr) != 0) Failed(Stream::Err, errno);

  if (failed_[0]) {
    try {
      // TRANSLATORS: {cause} is the system's words for what failed.
      std::string message = error_[0] != 0
                                ? words::Fill(words::Tr("velkaro-patch: cannot write to standard output: {cause}"),
                                              {{"cause", ErrorText(ErrnoCode(error_[0]))}})
                                : std::string(words::Tr("velkaro-patch: cannot write to standard output"));
      message += '\n';
      Write(Stream::Err, message);
    } catch (const std::bad_alloc&) {
      Write(Stream::Err, "velkaro-patch: cannot write to standard output\n");
    }
    errno = 0;
    if (std::fflush(stderr) != 0) Failed(Stream::Err, errno);
  }
  return !failed_[0] && !failed_[1];
}

}  // namespace velkaro::cli
