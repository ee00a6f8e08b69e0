// The console elsewhere than on Windows: arguments and names are bytes, the
// shell has expanded wildcards, and the streams are file descriptors.
#include <unistd.h>

#include <csignal>

#include "cli/console.h"

namespace velkaro::cli {

std::optional<std::vector<std::string>> Utf8Arguments(int argc, char** argv) {
  return std::vector<std::string>(argv, argv + argc);
}

std::vector<NamedFile> ExpandArguments(const std::vector<std::string>& args, bool /*folders*/) {
  std::vector<NamedFile> named;
  named.reserve(args.size());
  for (const std::string& arg : args) named.push_back({PathFromArgument(arg), false});
  return named;
}

std::string EraseLine(std::size_t /*width*/) { return "\r\033[K"; }

Console::Console()
    : interactive_{::isatty(STDOUT_FILENO) == 1, ::isatty(STDERR_FILENO) == 1} {
  std::signal(SIGPIPE, SIG_IGN);
}

void Console::Write(Stream stream, std::string_view utf8) noexcept {
  if (!utf8.empty()) WriteBytes(stream, utf8);
}

}  // namespace velkaro::cli
