// Text between the forms the program meets: UTF-8 everywhere inside it,
// UTF-16 where Windows takes or gives text, and file names. Text that is not
// valid in its form becomes U+FFFD (NarrowExact refuses it instead); nothing
// here throws except on memory exhaustion. Any thread.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#ifdef _WIN32
#include <optional>
#endif

namespace velkaro {

// A UTF-8 name (from a registry value, a command line, KeyValues or JSON text)
// as a path: on Windows converted to UTF-16 as Widen does; elsewhere its
// bytes, UTF-8 or not, are the name.
std::filesystem::path PathFromUtf8(std::string_view utf8);

// UTF-16 to UTF-8 on every platform (Wine's registry files escape their
// text as UTF-16 units); a lone surrogate becomes U+FFFD.
std::string Utf8FromUtf16(std::u16string_view utf16);

#ifdef _WIN32

// UTF-8 to UTF-16; each invalid sequence becomes U+FFFD.
std::wstring Widen(std::string_view utf8);

// UTF-16 to UTF-8; a lone surrogate becomes U+FFFD.
std::string Narrow(std::wstring_view wide);

// UTF-16 to UTF-8 exactly: nullopt for text with a lone surrogate, which no
// UTF-8 text stands for.
std::optional<std::string> NarrowExact(std::wstring_view wide);

#endif

}  // namespace velkaro
