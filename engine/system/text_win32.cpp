#include <windows.h>

#include "system/text.h"

namespace velkaro {
namespace {

// UTF-16 to UTF-8 with WideCharToMultiByte's `flags`; nullopt when it refuses the text.
std::optional<std::string> ToUtf8(std::wstring_view wide, DWORD flags) {
  if (wide.empty()) return std::string();
  const int size = static_cast<int>(wide.size());
  const int length = ::WideCharToMultiByte(CP_UTF8, flags, wide.data(), size, nullptr, 0, nullptr, nullptr);
  if (length <= 0) return std::nullopt;
  std::string utf8(static_cast<std::size_t>(length), '\0');
  ::WideCharToMultiByte(CP_UTF8, flags, wide.data(), size, utf8.data(), length, nullptr, nullptr);
  return utf8;
}

}  // namespace

std::wstring Widen(std::string_view utf8) {
  if (utf8.empty()) return {};
  const int size = static_cast<int>(utf8.size());
  const int length = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, wide.data(), length);
  return wide;
}

std::string Narrow(std::wstring_view wide) { return ToUtf8(wide, 0).value_or(std::string()); }

std::optional<std::string> NarrowExact(std::wstring_view wide) { return ToUtf8(wide, WC_ERR_INVALID_CHARS); }

// Through Widen: the library's own conversion throws on text that is not UTF-8.
std::filesystem::path PathFromUtf8(std::string_view utf8) { return std::filesystem::path(Widen(utf8)); }

}  // namespace velkaro
