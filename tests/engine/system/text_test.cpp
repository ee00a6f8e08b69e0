// Text between UTF-8, UTF-16 and file names: exact both ways where the text is
// valid, U+FFFD (or a refusal) where it is not, and names that stay bytes
// outside Windows; and bytes shown as text: escaped, in hexadecimal, in MiB.
#include "system/text.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <iterator>
#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace velkaro {
namespace {

// One text in both forms: `utf16` is what `utf8` must become (or come from).
struct TextCase {
  const char* name;  // letters, digits and '_': the case's name in GoogleTest
  std::string utf8;
  std::u16string utf16;
};

void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name; }

std::string CaseName(const ::testing::TestParamInfo<TextCase>& info) { return info.param.name; }

// What PathFromUtf8 must make of `c.utf8`: its UTF-16 form on Windows, its
// bytes as they are elsewhere.
std::filesystem::path::string_type NativeName(const TextCase& c) {
#ifdef _WIN32
  return {c.utf16.begin(), c.utf16.end()};
#else
  return c.utf8;
#endif
}

// Valid text: the two forms convert into each other exactly.
std::vector<TextCase> ValidCases() {
  return {
      {"empty", "", u""},
      {"ascii_path", "C:\\Games/Velkaro 2\\", u"C:\\Games/Velkaro 2\\"},
      {"two_byte_sequences", "Jeux\\Caf\xC3\xA9 \xC3\x9C", u"Jeux\\Caf\u00E9 \u00DC"},
      {"three_byte_sequences", "\xE3\x82\xB2\xE3\x83\xBC\xE3\x83\xA0", u"\u30B2\u30FC\u30E0"},
      {"highest_bmp_character", "\xEF\xBF\xBF", u"\uFFFF"},
      {"non_bmp_as_a_surrogate_pair", "a\xF0\x9F\x98\x80z", u"a\U0001F600z"},
      {"highest_code_point", "\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
      {"replacement_character_itself", "\xEF\xBF\xBD", u"\uFFFD"},
  };
}

// UTF-8 that is not valid: each bad sequence becomes U+FFFD in UTF-16.
std::vector<TextCase> BadUtf8Cases() {
  return {
      {"lone_continuation_byte", "\x80", u"\uFFFD"},
      {"byte_never_in_utf8", "a\xFFz", u"a\uFFFDz"},
      {"latin1_letter_at_the_end", "Caf\xE9", u"Caf\uFFFD"},
      {"two_bad_bytes", "\xFE\xFF", u"\uFFFD\uFFFD"},
  };
}

class ValidText : public ::testing::TestWithParam<TextCase> {};
class BadUtf8 : public ::testing::TestWithParam<TextCase> {};

TEST_P(ValidText, PathHoldsTheName) {
  const TextCase& c = GetParam();
  EXPECT_EQ(PathFromUtf8(c.utf8).native(), NativeName(c));
}

TEST_P(BadUtf8, PathHoldsTheBytesOrTheirReplacement) {
  const TextCase& c = GetParam();
  std::filesystem::path name;
  EXPECT_NO_THROW(name = PathFromUtf8(c.utf8));
  EXPECT_EQ(name.native(), NativeName(c));
}

// UTF-16 that is not valid (a lone surrogate): each becomes U+FFFD in UTF-8.
std::vector<TextCase> BadUtf16Cases() {
  return {
      {"lone_high_surrogate_at_the_end", "a\xEF\xBF\xBD", u"a\xD800"},
      {"lone_low_surrogate_first", "\xEF\xBF\xBDz", u"\xDC00z"},
      {"high_surrogate_before_a_letter", "\xEF\xBF\xBDx", u"\xD83Dx"},
      {"pair_in_the_wrong_order", "\xEF\xBF\xBD\xEF\xBF\xBD", u"\xDE00\xD83D"},
  };
}

class BadUtf16 : public ::testing::TestWithParam<TextCase> {};

TEST_P(ValidText, Utf8FromUtf16IsExact) {
  const TextCase& c = GetParam();
  EXPECT_EQ(Utf8FromUtf16(c.utf16), c.utf8);
}

TEST_P(BadUtf16, Utf8FromUtf16ReplacesEachLoneSurrogate) {
  const TextCase& c = GetParam();
  EXPECT_EQ(Utf8FromUtf16(c.utf16), c.utf8);
}

INSTANTIATE_TEST_SUITE_P(Text, ValidText, ::testing::ValuesIn(ValidCases()), CaseName);
INSTANTIATE_TEST_SUITE_P(Text, BadUtf8, ::testing::ValuesIn(BadUtf8Cases()), CaseName);
INSTANTIATE_TEST_SUITE_P(Text, BadUtf16, ::testing::ValuesIn(BadUtf16Cases()), CaseName);

// Bytes show as `ls -b` shows names: every byte string its own text, and
// that text what bash's $'...' reads back to the bytes.
TEST(Escaping, BytesThatAreNotPlainTextAreEscaped) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string shown;
  };
  const Case cases[] = {
      {"plain", "Velkaro.exe", "Velkaro.exe"},
      {"UTF-8 kept", "Gr\xC3\xB6\xC3\x9F" "e \xE3\x82\xB2.exe", "Gr\xC3\xB6\xC3\x9F" "e \xE3\x82\xB2.exe"},
      {"four-byte UTF-8 kept", "\xF0\x9F\x8E\xAE.exe", "\xF0\x9F\x8E\xAE.exe"},
      {"U+FFFD is a character like any other", "a\xEF\xBF\xBD.exe", "a\xEF\xBF\xBD.exe"},
      {"a byte that is not UTF-8", "a\xFF.exe", "a\\377.exe"},
      {"the next digit stays a digit", "\xFF" "1", "\\377" "1"},
      {"backslash", "a\\377.exe", "a\\\\377.exe"},
      {"newline and tab by name", "a\nb\tc", "a\\nb\\tc"},
      {"other C0 controls, DEL", std::string("\x00\x1B\x7F", 3), "\\000\\033\\177"},
      {"C1 controls", "a\xC2\x85\xC2\x9F\xC2\xA0", "a\\302\\205\\302\\237\xC2\xA0"},
      {"truncated sequence", "a\xE3\x82", "a\\343\\202"},
      {"lone continuation byte", "\x80" "a", "\\200" "a"},
      {"overlong encoding", "\xC0\xAF\xE0\x80\xAF", "\\300\\257\\340\\200\\257"},
      {"surrogate encoded", "\xED\xA0\x80", "\\355\\240\\200"},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", "\\364\\220\\200\\200"},
      {"right-to-left override", "rtl-\xE2\x80\xAE" "exe.gnp", "rtl-\\342\\200\\256" "exe.gnp"},
      {"isolates, marks, Arabic letter mark", "\xE2\x81\xA6\xE2\x81\xA9\xE2\x80\x8F\xD8\x9C",
       "\\342\\201\\246\\342\\201\\251\\342\\200\\217\\330\\234"},
      {"their neighbours kept", "\xE2\x80\xA9\xE2\x80\xAF\xE2\x81\xA5", "\xE2\x80\xA9\xE2\x80\xAF\xE2\x81\xA5"},
  };
  std::set<std::string> shown;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(EscapedBytes(c.bytes), c.shown);
    shown.insert(EscapedBytes(c.bytes));
  }
  EXPECT_EQ(shown.size(), std::size(cases)) << "two names print alike";
}

// UTF-16 (a Windows name) is shown as UTF-8; a lone surrogate, which UTF-8
// cannot carry, as a code that no Windows name can hold.
TEST(Escaping, Utf16NamesShowAsUtf8AndLoneSurrogatesByNumber) {
  struct Case {
    const char* name;
    std::wstring units;
    std::string shown;
  };
  const Case cases[] = {
      {"plain, separators kept", L"C:\\Games\\V.exe", "C:\\Games\\V.exe"},
      {"two and three bytes", {L'\x00F6', L'\x30B2'}, "\xC3\xB6\xE3\x82\xB2"},
      {"a pair", {L'a', wchar_t(0xD83C), wchar_t(0xDFAE)}, "a\xF0\x9F\x8E\xAE"},
      {"a lone high surrogate", {L'a', wchar_t(0xD800), L'.'}, "a<U+D800>."},
      {"a lone low surrogate", {wchar_t(0xDC00), L'b'}, "<U+DC00>b"},
      {"high at the end", {L'a', wchar_t(0xDBFF)}, "a<U+DBFF>"},
      {"two highs", {wchar_t(0xD800), wchar_t(0xD801), wchar_t(0xDC00)}, "<U+D800>\xF0\x90\x90\x80"},
      {"U+FFFD", {wchar_t(0xFFFD)}, "\xEF\xBF\xBD"},
      {"right-to-left override", {L'a', wchar_t(0x202E), L'b'}, "a<U+202E>b"},
      {"an isolate", {wchar_t(0x2068), L'.'}, "<U+2068>."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(EscapedUtf16(c.units), c.shown);
  }
}

// The length of the valid UTF-8 sequence in front, and 0 for each way a
// sequence can be wrong: the escaping's decision byte by byte.
TEST(Escaping, Utf8LengthIsThatOfTheValidSequenceInFront) {
  struct Case {
    const char* name;
    std::string bytes;
    std::size_t length;
  };
  const Case cases[] = {
      {"ASCII, rest ignored", "ab", 1},
      {"NUL is a character", std::string("\0a", 2), 1},
      {"two bytes", "\xC3\xB6x", 2},
      {"three bytes", "\xE3\x82\xB2", 3},
      {"four bytes", "\xF0\x9F\x8E\xAE", 4},
      {"nothing", "", 0},
      {"a continuation byte alone", "\x80", 0},
      {"C0 and C1 are overlong leads", "\xC1\xBF", 0},
      {"overlong three bytes", "\xE0\x80\xAF", 0},
      {"a surrogate", "\xED\xA0\x80", 0},
      {"the last before the surrogates", "\xED\x9F\xBF", 3},
      {"overlong four bytes", "\xF0\x80\x80\x80", 0},
      {"U+10FFFF", "\xF4\x8F\xBF\xBF", 4},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", 0},
      {"no lead above F4", "\xF5\x80\x80\x80", 0},
      {"truncated", "\xE3\x82", 0},
      {"a third byte that is no continuation", "\xE3\x82\x41", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Utf8Length(c.bytes), c.length);
  }
}

TEST(Escaping, LowerHexSpellsEveryByteInTwoDigits) {
  EXPECT_EQ(LowerHex(""), "");
  EXPECT_EQ(LowerHex(std::string("\x00\x0f\x10\xab\xff/", 6)), "000f10abff2f");
}

TEST(Escaping, MebibytesAreWholeAndRoundedDown) {
  EXPECT_EQ(MebibyteText(std::uint64_t{64} << 20), "64 MiB");
  EXPECT_EQ(MebibyteText((std::uint64_t{2} << 20) - 1), "1 MiB");
  EXPECT_EQ(MebibyteText(0), "0 MiB");
  EXPECT_EQ(MebibyteText(std::uint64_t{5} << 40), "5242880 MiB");
}

#ifdef _WIN32

std::wstring Wide(const std::u16string& text) { return {text.begin(), text.end()}; }

TEST_P(ValidText, ConvertsBothWaysExactly) {
  const TextCase& c = GetParam();
  EXPECT_EQ(Widen(c.utf8), Wide(c.utf16));
  EXPECT_EQ(Narrow(Wide(c.utf16)), c.utf8);
  EXPECT_EQ(NarrowExact(Wide(c.utf16)), c.utf8);
}

TEST_P(BadUtf8, WidenReplacesEachBadSequence) {
  const TextCase& c = GetParam();
  EXPECT_EQ(Widen(c.utf8), Wide(c.utf16));
}

TEST_P(BadUtf16, NarrowReplacesEachLoneSurrogate) {
  const TextCase& c = GetParam();
  EXPECT_EQ(Narrow(Wide(c.utf16)), c.utf8);
}

TEST_P(BadUtf16, NarrowExactRefusesIt) {
  const TextCase& c = GetParam();
  EXPECT_FALSE(NarrowExact(Wide(c.utf16)).has_value());
}

// The whole length, not up to the first NUL: text is a view, not a C string.
TEST(TextConversion, KeepsEmbeddedNuls) {
  const std::string utf8("a\0\xC3\xA9", 4);
  const std::wstring wide(L"a\0\u00E9", 3);
  EXPECT_EQ(Widen(utf8), wide);
  EXPECT_EQ(Narrow(wide), utf8);
  EXPECT_EQ(NarrowExact(wide), utf8);
}

#endif

}  // namespace
}  // namespace velkaro
