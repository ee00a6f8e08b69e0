/*
 * Checks UTF-8, converts UTF-16 to it, and writes bytes as escaped text, hex digits or a size in
 * MiB. EscapedBytes steps through its input by Utf8Length, decodes only sequences that function
 * has accepted, and writes invalid bytes and control characters as backslash escapes. The two
 * UTF-16 converters differ on a lone surrogate: EscapedUtf16 spells out its value, Utf8FromUtf16
 * puts U+FFFD in its place. No state is kept between calls.
 */
#include "system/text.h"

#include <cinttypes>
#include <cstdint>
#include <cstdio>

namespace velkaro {
namespace {

// "\\" and three octal digits: bash's $'...' reads at most three.
void AppendOctal(std::string& text, unsigned char byte) {
  // The fixed width keeps a following digit apart: byte 07 before the character 1 gives \0071,
  // where a short \71 would read back as the character 9.
  text += '\\';
  text += static_cast<char>('0' + (byte >> 6));
  text += static_cast<char>('0' + ((byte >> 3) & 7));
  text += static_cast<char>('0' + (byte & 7));
}

// The formatting characters that reorder the text around them (Arabic letter
// mark, the marks, embeddings, overrides and isolates): a name holding one
// would show its letters in another order than they are in.
bool IsBidiControl(std::uint32_t c) {
  return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

// The code point of the valid `length`-byte UTF-8 sequence at the front of `bytes`.
std::uint32_t CodePoint(std::string_view bytes, std::size_t length) {
  // Masks for the lead byte's own bits, indexed by length. E2 80 AE starts as 2, becomes 0x80 and
  // ends as 0x202E, which IsBidiControl catches.
  static constexpr unsigned char kLeadBits[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
  std::uint32_t c = static_cast<unsigned char>(bytes[0]) & kLeadBits[length];
  for (std::size_t i = 1; i < length; ++i) c = (c << 6) | (static_cast<unsigned char>(bytes[i]) & 0x3F);
  return c;
}

}  // namespace

// Gives 1 to 4 for a valid sequence at the front, and 0 for empty, malformed or cut-short input,
// so a caller must step over a bad byte itself.
std::size_t Utf8Length(std::string_view bytes) {
  if (bytes.empty()) return 0;
  const auto at = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  const unsigned char lead = at(0);
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  unsigned char low = 0x80;  // the second byte's range, narrowed where the lead alone cannot tell
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;   // overlong
    if (lead == 0xED) high = 0x9F;  // a surrogate
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;   // overlong
    if (lead == 0xF4) high = 0x8F;  // beyond U+10FFFF
  } else {
    // A stray continuation byte, C0 or C1 (which could only begin overlong forms), or F5 and
    // above.
    return 0;
  }
  // The size is tested first, so a sequence cut short is refused before its second byte is read.
  if (bytes.size() < length || at(1) < low || at(1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if (at(i) < 0x80 || at(i) > 0xBF) return 0;
  }
  return length;
}

std::string EscapedBytes(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size());
  while (!bytes.empty()) {
    const std::size_t length = Utf8Length(bytes);
    const auto lead = static_cast<unsigned char>(bytes.front());
    // C1 controls are U+0080 to U+009F: C2 80 to C2 9F.
    const bool control = (length == 1 && (lead < 0x20 || lead == 0x7F)) ||
                         (length == 2 && lead == 0xC2 && static_cast<unsigned char>(bytes[1]) < 0xA0) ||
                         (length > 1 && IsBidiControl(CodePoint(bytes, length)));
    if (length == 0) {
      // Only one byte is given up, and the next is tried as a fresh start: E2 28 becomes \342
      // followed by a plain parenthesis.
      AppendOctal(text, lead);
      bytes.remove_prefix(1);
      continue;
    }
    // Doubling the backslash keeps a name that really holds a backslash and an n distinct from one
    // that holds a newline. Newline and tab are also controls, so their short forms must be tested
    // before the octal branch.
    if (lead == '\\') {
      text += "\\\\";
    } else if (lead == '\n') {
      text += "\\n";
    } else if (lead == '\t') {
      text += "\\t";
    } else if (control) {
      // Escaped byte by byte, not as a code point: U+202E becomes \342\200\256.
      for (std::size_t i = 0; i < length; ++i) AppendOctal(text, static_cast<unsigned char>(bytes[i]));
    } else {
      text.append(bytes.substr(0, length));
    }
    bytes.remove_prefix(length);
  }
  return text;
}

// Only lone surrogates and bidi controls are spelled out, as in <U+D800>; other characters,
// backslashes and line breaks included, go through as plain UTF-8.
std::string EscapedUtf16(std::wstring_view units) {
  std::string text;
  text.reserve(units.size());
  const auto put = [&text](std::uint32_t c, int bytes) {
    static constexpr unsigned char kLead[] = {0, 0, 0xC0, 0xE0, 0xF0};
    text += static_cast<char>(kLead[bytes] | (c >> (6 * (bytes - 1))));
    for (int i = bytes - 2; i >= 0; --i) text += static_cast<char>(0x80 | ((c >> (6 * i)) & 0x3F));
  };
  for (std::size_t i = 0; i < units.size(); ++i) {
    // Only the low 16 bits count, since wchar_t is wider than a UTF-16 unit on some platforms.
    const auto unit = static_cast<std::uint32_t>(units[i]) & 0xFFFF;
    const bool high = unit >= 0xD800 && unit <= 0xDBFF;
    const bool low = unit >= 0xDC00 && unit <= 0xDFFF;
    if (high && i + 1 < units.size()) {
      const auto next = static_cast<std::uint32_t>(units[i + 1]) & 0xFFFF;
      if (next >= 0xDC00 && next <= 0xDFFF) {
        // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. The extra step of i skips the low
        // half, which would otherwise be reported as a lone surrogate.
        put(0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00), 4);
        ++i;
        continue;
      }
    }
    if (high || low || IsBidiControl(unit)) {
      char code[16];
      std::snprintf(code, sizeof code, "<U+%04" PRIX32 ">", unit);
      text += code;
    } else if (unit < 0x80) {
      text += static_cast<char>(unit);
    } else {
      put(unit, unit < 0x800 ? 2 : 3);
    }
  }
  return text;
}

std::string LowerHex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(bytes.size() * 2);
  for (const char c : bytes) {
    // Without the cast, a byte from 80 up could be negative and index outside kDigits.
    const auto b = static_cast<unsigned char>(c);
    text += kDigits[b >> 4];
    text += kDigits[b & 0xF];
  }
  return text;
}

// Rounds down: 1572864 bytes, one and a half MiB, reads "1 MiB", and anything below 1048576 reads
// "0 MiB".
std::string MebibyteText(std::uint64_t bytes) { return std::to_string(bytes >> 20) + " MiB"; }

std::string Utf8FromUtf16(std::u16string_view utf16) {
  std::string utf8;
  utf8.reserve(utf16.size());
  for (std::size_t i = 0; i < utf16.size(); ++i) {
    char32_t c = utf16[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 && utf16[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (utf16[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      // A surrogate without its partner has no valid UTF-8 form; the replacement character keeps
      // the output valid.
      c = 0xFFFD;
    }
    if (c < 0x80) {
      utf8 += static_cast<char>(c);
    } else if (c < 0x800) {
      utf8 += static_cast<char>(0xC0 | (c >> 6));
      utf8 += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      utf8 += static_cast<char>(0xE0 | (c >> 12));
      utf8 += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      utf8 += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      utf8 += static_cast<char>(0xF0 | (c >> 18));
      utf8 += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      utf8 += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      utf8 += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return utf8;
}

}  // namespace velkaro
