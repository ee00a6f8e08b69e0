// Text between the forms the program meets: UTF-8 everywhere inside it,
// UTF-16 where Windows takes or gives text, and file names; and the encodings
// that show bytes as text (names escaped, hexadecimal, sizes). Text that is not
// valid in its form becomes U+FFFD (NarrowExact refuses it instead; the
// escapings show it instead); nothing here throws except on memory
// exhaustion. Any thread.
#pragma once

#include <cstddef>
#include <cstdint>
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

// The length of the valid UTF-8 sequence at the front of `bytes`; 0 if there
// is none (a stray, overlong, surrogate or truncated sequence, or no bytes).
std::size_t Utf8Length(std::string_view bytes);

// A name's bytes as text that shows every byte string apart, as `ls -b`
// escapes names, so that bash's $'...' reads the text back to the bytes: valid
// UTF-8 kept, a backslash as \\, a tab and a newline as \t and \n, any other
// control character (C0, DEL, C1, and the bidirectional formatting characters,
// which would show the text reordered) and every byte that is not part of
// valid UTF-8 as \ and three octal digits.
std::string EscapedBytes(std::string_view bytes);

// UTF-16 code units (each element one unit) as UTF-8, but for a lone
// surrogate or a bidirectional formatting character, shown by number as
// <U+D800>. Callable on every platform.
std::string EscapedUtf16(std::wstring_view units);

// "2f67ff": each byte as two lower-case hexadecimal digits.
std::string LowerHex(std::string_view bytes);

// A size in bytes in whole mebibytes, rounded down: "256 MiB".
std::string MebibyteText(std::uint64_t bytes);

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
