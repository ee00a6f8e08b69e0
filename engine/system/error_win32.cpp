#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cerrno>
#include <string>

#include "system/error.h"
#include "system/text.h"

namespace velkaro {
namespace {

// The system's text for a Win32 code in `language`; empty if it has none there.
std::wstring SystemText(DWORD code, DWORD language) {
  wchar_t* buffer = nullptr;
  const DWORD length =
      ::FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_ALLOCATE_BUFFER,
                       nullptr, code, language, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  if (length == 0 || buffer == nullptr) return {};
  std::wstring text(buffer, length);
  ::LocalFree(buffer);
  return text;
}

// English where the system has it, so that reports read alike on every
// installation; else the neutral choice (the user's language).
std::string WindowsText(DWORD code) {
  std::wstring text = SystemText(code, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US));
  if (text.empty()) text = SystemText(code, MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL));
  // The text ends a sentence ("Access is denied.\r\n"); a report goes on after it.
  while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ')) text.pop_back();
  if (!text.empty() && text.back() == L'.') text.pop_back();
  if (text.empty()) return "Windows error " + std::to_string(code);
  return Narrow(text);
}

}  // namespace

std::error_code LastSystemError() noexcept { return {static_cast<int>(::GetLastError()), std::system_category()}; }

std::string ErrorText(const std::error_code& error) {
  if (error.category() == std::system_category()) return WindowsText(static_cast<DWORD>(error.value()));
  if (error.category() == std::generic_category()) {
    // POSIX codes that the Windows C runtime knows by number only.
    switch (error.value()) {
      case EOPNOTSUPP: return "Operation not supported";
      case ENOTSUP: return "Not supported";
      case ECANCELED: return "Operation canceled";
      case ETIMEDOUT: return "Connection timed out";
      case EWOULDBLOCK: return "Resource temporarily unavailable";
      default: break;
    }
  }
  return error.message();
}

}  // namespace velkaro
