// Text between UTF-8, UTF-16 and file names: exact both ways where the text is
// valid, U+FFFD (or a refusal) where it is not, and names that stay bytes
// outside Windows.
#include "system/text.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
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
