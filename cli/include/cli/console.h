// What velkaro-patch needs from the platform: its arguments as UTF-8, file
// names as paths, and its two output streams. Text is UTF-8 everywhere inside
// the tool; only here does it meet the system. The shared part is in
// console.cpp, each platform's in console_posix.cpp or console_win32.cpp.
#pragma once

#include <array>
#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velkaro::cli {

// The arguments, the program's name first, as UTF-8. On Windows they are read
// from the UTF-16 command line (`argv` is ignored), and nullopt means one of
// them is not valid UTF-16 (a lone surrogate): it names no file that UTF-8
// could name, so it must not be used. Elsewhere they are `argv` as given,
// bytes that need not be UTF-8.
std::optional<std::vector<std::string>> Utf8Arguments(int argc, char** argv);

// A file name given on the command line, as the engine opens it: on Windows
// `name` is UTF-8 and becomes UTF-16; elsewhere its bytes are the name.
std::filesystem::path PathFromArgument(const std::string& name);

// A FILE or DIR argument as the tool takes it.
struct NamedFile {
  std::filesystem::path path;
  bool unmatched = false;  // `path` is a pattern that matched nothing
};

// The FILE (or, with `folders`, DIR) arguments as names. On Windows, whose
// shells pass wildcards through, an argument whose last component holds '*'
// or '?' is a pattern and stands for what it matches in its folder, as
// Windows tools expand it (FindFirstFileExW): files only unless `folders`,
// sorted by name regardless of case, folders in the pattern's own folder part
// not expanded; a pattern matching nothing gives one `unmatched` entry naming
// it. Elsewhere the shell has expanded them, and each argument is one name,
// '*' and all. Nothing throws but std::bad_alloc.
std::vector<NamedFile> ExpandArguments(const std::vector<std::string>& args, bool folders);

enum class Stream { Out, Err };

// The text that erases a line `width` characters wide drawn on an interactive
// stream, leaving the cursor at its start: an escape sequence on a terminal;
// blanks on a Windows console, which need not understand escape sequences.
std::string EraseLine(std::size_t width);

// Standard output and standard error. To files and pipes the text goes as
// UTF-8 bytes (on Windows too, without newline translation); to a Windows
// console as UTF-16, so any name shows as written. A failed write is
// remembered, never thrown; Close() reports it. Elsewhere than on Windows,
// making it ignores SIGPIPE: a reader that goes away (`| head`) fails a write
// instead of ending the run between two files. One instance, used from the
// main thread only.
class Console {
 public:
  Console();
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  // True for a terminal (POSIX) or a console window (Windows): where a
  // progress bar can be drawn. Not for files, pipes or the null device.
  bool IsInteractive(Stream stream) const noexcept { return interactive_[Index(stream)]; }
  void Write(Stream stream, std::string_view utf8) noexcept;

  // Flushes and closes standard output and flushes standard error, as the
  // program ends. False if any write to either failed; then a message on
  // standard error names the failure, where it can still go. Nothing may be
  // written afterwards.
  bool Close() noexcept;

 private:
  static std::size_t Index(Stream stream) noexcept { return stream == Stream::Out ? 0 : 1; }
  static std::FILE* FileOf(Stream stream) noexcept { return stream == Stream::Out ? stdout : stderr; }
  // Through the C library, as bytes.
  void WriteBytes(Stream stream, std::string_view utf8) noexcept;
  void Failed(Stream stream, int error) noexcept;

  std::array<bool, 2> interactive_{};
  std::array<bool, 2> failed_{};
  std::array<int, 2> error_{};  // errno of the first failed write, 0 if unknown
};

}  // namespace velkaro::cli
