// Errors as the engine reports them: a std::error_code that keeps the code the
// platform gave and its category. POSIX calls give errno values in
// generic_category; Win32 calls give GetLastError() values in system_category,
// untranslated; the engine's own conditions, which no system call reports,
// are Errc values in ErrorCategory(). Code above the system layer tests a code
// against a std::errc condition (`error == std::errc::no_such_file_or_directory`),
// which holds for the POSIX and the Windows code alike.
//
// Nothing here throws but ErrorText (memory exhaustion); any thread.
#pragma once

#include <string>
#include <system_error>
#include <type_traits>

namespace velkaro {

// The engine's own conditions.
enum class Errc {
  ChangedWhileRead = 1,  // a read of a whole file ended before its length at the start, or went past it
  Held,                  // another process holds the file open
  NotRegularFile,        // something other than a regular file stands at the name
};

// The category of Errc values, named "velkaro".
const std::error_category& ErrorCategory() noexcept;

std::error_code make_error_code(Errc error) noexcept;  // found by ADL: Errc converts to std::error_code

// The calling thread's last system error: errno on POSIX, GetLastError() on Windows.
std::error_code LastSystemError() noexcept;

#ifdef _WIN32
// A Win32 error code (GetLastError(), an LSTATUS) as a code: system_category, untranslated.
inline std::error_code Win32Error(unsigned long code) noexcept {
  return {static_cast<int>(code), std::system_category()};
}
#endif

// An errno value as a code (generic_category), on either platform.
inline std::error_code ErrnoCode(int error) noexcept { return {error, std::generic_category()}; }

// Whether `error` says that nothing is at a path: no such file, or a file
// where the path names a folder in it (not_a_directory).
inline bool IsMissing(const std::error_code& error) noexcept {
  return error == std::errc::no_such_file_or_directory || error == std::errc::not_a_directory;
}

// The one code for memory exhaustion, wherever std::bad_alloc is caught.
inline std::error_code OutOfMemory() noexcept { return std::make_error_code(std::errc::not_enough_memory); }

// The words for `error`, for a message: the C library's text for an errno
// value (strerror), the system's English text for a Windows code
// (FormatMessageW, without its closing period and line break), and the
// engine's own words for an Errc value.
std::string ErrorText(const std::error_code& error);

}  // namespace velkaro

template <>
struct std::is_error_code_enum<velkaro::Errc> : std::true_type {};
