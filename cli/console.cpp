#include "console.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <new>
#include <optional>
#include <utility>

#include "report.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include "system/text_win32.h"
#else
#include <unistd.h>
#endif

namespace velkaro::cli {
namespace {

std::FILE* FileOf(Stream stream) noexcept { return stream == Stream::Out ? stdout : stderr; }

#ifdef _WIN32

// UTF-16 to UTF-8, exactly: nullopt for text that is not valid UTF-16 (a lone
// surrogate), which no UTF-8 name could stand for.
std::optional<std::string> Narrow(std::wstring_view wide) {
  if (wide.empty()) return std::string();
  const int size = static_cast<int>(wide.size());
  const int length =
      ::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide.data(), size, nullptr, 0, nullptr, nullptr);
  if (length <= 0) return std::nullopt;
  std::string utf8(static_cast<std::size_t>(length), '\0');
  ::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide.data(), size, utf8.data(), length, nullptr, nullptr);
  return utf8;
}

HANDLE HandleOf(Stream stream) noexcept {
  return ::GetStdHandle(stream == Stream::Out ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
}

// GetConsoleMode succeeds only on a console: not on a file, a pipe or NUL
// (for which _isatty is true).
bool IsConsole(HANDLE handle) noexcept {
  DWORD mode = 0;
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && ::GetConsoleMode(handle, &mode) != 0;
}

// WriteConsoleW, in pieces small enough for every console host.
bool WriteConsole(HANDLE console, std::wstring_view text) noexcept {
  constexpr std::size_t kPiece = 8192;
  while (!text.empty()) {
    const auto count = static_cast<DWORD>(std::min(text.size(), kPiece));
    DWORD written = 0;
    if (::WriteConsoleW(console, text.data(), count, &written, nullptr) == 0 || written == 0) return false;
    text.remove_prefix(written);
  }
  return true;
}

// The entries `pattern` matches, as FindFirstFileExW matches them; "." and
// ".." never, folders only if asked for. Sorted by name regardless of case,
// as Windows lists them, then ordinally.
std::vector<std::filesystem::path> Matches(const std::filesystem::path& pattern, bool folders) {
  struct Search {
    HANDLE handle;
    ~Search() {
      if (handle != INVALID_HANDLE_VALUE) ::FindClose(handle);
    }
  };
  WIN32_FIND_DATAW data{};
  const Search search{::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr, 0)};
  std::vector<std::wstring> names;
  if (search.handle != INVALID_HANDLE_VALUE) {
    do {
      const std::wstring name = data.cFileName;
      const bool folder = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
      if (name == L"." || name == L".." || (folder && !folders)) continue;
      names.push_back(name);
    } while (::FindNextFileW(search.handle, &data) != 0);
  }
  std::sort(names.begin(), names.end(), [](const std::wstring& a, const std::wstring& b) {
    const int order = ::CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(),
                                             static_cast<int>(b.size()), TRUE);
    return order != CSTR_EQUAL ? order == CSTR_LESS_THAN : a < b;
  });
  const std::filesystem::path folder = pattern.parent_path();
  std::vector<std::filesystem::path> paths;
  paths.reserve(names.size());
  for (const std::wstring& name : names) paths.push_back(folder.empty() ? std::filesystem::path(name) : folder / name);
  return paths;
}

bool IsPattern(const std::filesystem::path& name) {
  const std::wstring last = name.filename().native();
  return last.find_first_of(L"*?") != std::wstring::npos;
}

#endif

bool Interactive(Stream stream) noexcept {
#ifdef _WIN32
  return IsConsole(HandleOf(stream));
#else
  return ::isatty(stream == Stream::Out ? STDOUT_FILENO : STDERR_FILENO) == 1;
#endif
}

}  // namespace

std::optional<std::vector<std::string>> Utf8Arguments(int argc, char** argv) {
#ifdef _WIN32
  int count = 0;
  LPWSTR* wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  if (wide != nullptr) {
    std::optional<std::vector<std::string>> args(std::in_place);
    try {
      for (int i = 0; i < count && args; ++i) {
        std::optional<std::string> arg = Narrow(wide[i]);
        if (arg) {
          args->push_back(std::move(*arg));
        } else {
          args.reset();
        }
      }
    } catch (...) {
      ::LocalFree(wide);
      throw;
    }
    ::LocalFree(wide);
    return args;
  }
#endif
  return std::vector<std::string>(argv, argv + argc);
}

std::filesystem::path PathFromArgument(const std::string& name) {
#ifdef _WIN32
  return std::filesystem::path(std::u8string(name.begin(), name.end()));
#else
  return std::filesystem::path(name);
#endif
}

std::vector<NamedFile> ExpandArguments(const std::vector<std::string>& args, bool folders) {
  std::vector<NamedFile> named;
  named.reserve(args.size());
  for (const std::string& arg : args) {
    std::filesystem::path path = PathFromArgument(arg);
#ifdef _WIN32
    if (IsPattern(path)) {
      std::vector<std::filesystem::path> matches = Matches(path, folders);
      if (matches.empty()) named.push_back({std::move(path), true});
      for (auto& match : matches) named.push_back({std::move(match), false});
      continue;
    }
#else
    (void)folders;
#endif
    named.push_back({std::move(path), false});
  }
  return named;
}

Console::Console() : interactive_{Interactive(Stream::Out), Interactive(Stream::Err)} {
#ifdef _WIN32
  // The same bytes as elsewhere: UTF-8 and "\n", whatever reads the pipe.
  ::_setmode(::_fileno(stdout), _O_BINARY);
  ::_setmode(::_fileno(stderr), _O_BINARY);
#endif
}

void Console::Failed(Stream stream, int error) noexcept {
  const std::size_t i = Index(stream);
  if (failed_[i]) return;
  failed_[i] = true;
  error_[i] = error;
}

void Console::Write(Stream stream, std::string_view utf8) noexcept {
  if (utf8.empty()) return;
#ifdef _WIN32
  if (interactive_[Index(stream)]) {
    try {
      std::fflush(FileOf(stream));  // keeps the order with anything written through the C library
      if (!WriteConsole(HandleOf(stream), Widen(utf8))) Failed(stream, EIO);
    } catch (const std::bad_alloc&) {
      Failed(stream, ENOMEM);
    }
    return;
  }
#endif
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
      std::string message = "velkaro-patch: cannot write to standard output";
      if (error_[0] != 0) message += ": " + ErrorText(ErrnoCode(error_[0]));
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
