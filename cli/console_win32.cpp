// The console on Windows: arguments come from the UTF-16 command line,
// wildcards are the tool's to expand, and a console window takes UTF-16.
#include <fcntl.h>
#include <io.h>
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <algorithm>
#include <cerrno>
#include <new>
#include <utility>

#include "cli/console.h"
#include "system/text.h"

namespace velkaro::cli {
namespace {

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

}  // namespace

std::optional<std::vector<std::string>> Utf8Arguments(int argc, char** argv) {
  int count = 0;
  LPWSTR* wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  if (wide == nullptr) return std::vector<std::string>(argv, argv + argc);
  std::optional<std::vector<std::string>> args(std::in_place);
  try {
    for (int i = 0; i < count && args; ++i) {
      std::optional<std::string> arg = NarrowExact(wide[i]);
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

std::vector<NamedFile> ExpandArguments(const std::vector<std::string>& args, bool folders) {
  std::vector<NamedFile> named;
  named.reserve(args.size());
  for (const std::string& arg : args) {
    std::filesystem::path path = PathFromArgument(arg);
    if (!IsPattern(path)) {
      named.push_back({std::move(path), false});
      continue;
    }
    std::vector<std::filesystem::path> matches = Matches(path, folders);
    if (matches.empty()) named.push_back({std::move(path), true});
    for (auto& match : matches) named.push_back({std::move(match), false});
  }
  return named;
}

std::string EraseLine(std::size_t width) { return "\r" + std::string(width, ' ') + "\r"; }

Console::Console() : interactive_{IsConsole(HandleOf(Stream::Out)), IsConsole(HandleOf(Stream::Err))} {
  // The same bytes as elsewhere: UTF-8 and "\n", whatever reads the pipe.
  ::_setmode(::_fileno(stdout), _O_BINARY);
  ::_setmode(::_fileno(stderr), _O_BINARY);
}

void Console::Write(Stream stream, std::string_view utf8) noexcept {
  if (utf8.empty()) return;
  if (!interactive_[Index(stream)]) {
    WriteBytes(stream, utf8);
    return;
  }
  try {
    std::fflush(FileOf(stream));  // keeps the order with anything written through the C library
    if (!WriteConsole(HandleOf(stream), Widen(utf8))) Failed(stream, EIO);
  } catch (const std::bad_alloc&) {
    Failed(stream, ENOMEM);
  }
}

}  // namespace velkaro::cli
