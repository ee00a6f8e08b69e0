/*
 * Checks how sentences are looked up, chosen by number, filled in and turned into
 * pseudo-languages, and how catalog files are read. Most lookup tests select a language together
 * with the fixture domain through UseLanguage, then ask Tr, TrC or TrN and compare with the
 * fixture's known translations. That choice outlasts the call, so it is state the tests share, and
 * the fixture class sets it back to English. Other tests call PluralForm, PseudoText, Fill and
 * ForEachEntry directly, with no language selected.
 */
#include "words/catalog.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

// The fixture domain of tests/words/catalogs/: German and Polish.
const velkaro::words::CatalogDomain& FixtureDomain() noexcept;

namespace velkaro::words {
namespace {

// Each test says its sentences in the language it picks, and leaves English behind.
class CatalogTest : public testing::Test {
 protected:
  // Runs after a failed ASSERT too, so a test that stops halfway does not leave its language to
  // the next one.
  void TearDown() override { UseLanguage(Language::kEnglish); }
};

// An empty context means that the sentence is asked with Tr, without any context; otherwise it
// goes through TrC.
struct LookupCase {
  const char* name;
  Language language;
  std::string_view context;
  std::string_view english;
  std::string_view expected;
};

TEST_F(CatalogTest, TranslatesByContextAndFallsBackToTheEnglish) {
  // A missing translation or an unknown context gives back the English, even where the same word
  // exists under another context. "Open", "Opening" and "Ope" share a beginning, so a lookup that
  // compared only up to the shorter length would mix them up. The empty sentence is special
  // because gettext catalogs keep their header under the empty key, which must not show up as a
  // translation.
  const LookupCase cases[] = {
      {"plain", Language::kGerman, "", "Open", "Offen"},
      {"contextOne", Language::kGerman, "door", "Open", "Aufmachen"},
      {"contextOther", Language::kGerman, "file", "Open", "Öffnen"},
      {"unknownContext", Language::kGerman, "window", "Open", "Open"},
      {"prefixOfAnother", Language::kGerman, "", "Open", "Offen"},
      {"longerThanAnother", Language::kGerman, "", "Opening", "Öffnung"},
      {"shorterThanAny", Language::kGerman, "", "Ope", "Ope"},
      {"untranslated", Language::kGerman, "", "not in any catalog", "not in any catalog"},
      {"otherLanguage", Language::kPolish, "", "only in German", "only in German"},
      {"english", Language::kEnglish, "", "only in German", "only in German"},
      {"languageWithoutCatalog", Language::kJapanese, "", "Open", "Open"},
      {"emptyIsNotTheHeader", Language::kGerman, "", "", ""},
  };
  for (const LookupCase& c : cases) {
    SCOPED_TRACE(c.name);
    UseLanguage(c.language, {&FixtureDomain()});
    EXPECT_EQ(c.context.empty() ? Tr(c.english) : TrC(c.context, c.english), c.expected);
    EXPECT_EQ(CurrentLanguage(), c.language);
  }
}

TEST_F(CatalogTest, PicksThePluralFormOfTheLanguage) {
  struct Case {
    Language language;
    std::uint64_t n;
    std::string_view expected;
  };
  // Polish needs more than the last digit: 22 takes "pliki", but 12 and 112 take "plików". 21
  // takes "plików" as well, since the singular is for 1 alone. The placeholder {n} stays in the
  // result; TrN picks the form and does not fill it.
  const Case cases[] = {
      {Language::kEnglish, 0, "{n} files"}, {Language::kEnglish, 1, "{n} file"},  {Language::kEnglish, 2, "{n} files"},
      {Language::kGerman, 1, "{n} Datei"},   {Language::kGerman, 0, "{n} Dateien"}, {Language::kPolish, 1, "{n} plik"},
      {Language::kPolish, 3, "{n} pliki"},   {Language::kPolish, 5, "{n} plików"},  {Language::kPolish, 12, "{n} plików"},
      {Language::kPolish, 22, "{n} pliki"},  {Language::kPolish, 112, "{n} plików"}, {Language::kPolish, 21, "{n} plików"},
      {Language::kJapanese, 1, "{n} file"},  // no catalog: English
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(LanguageTag(c.language)) + " " + std::to_string(c.n));
    UseLanguage(c.language, {&FixtureDomain()});
    EXPECT_EQ(TrN("{n} file", "{n} files", c.n), c.expected);
  }
}

TEST(PseudoText, AccentsLengthensAndBracketsAllButThePlaceholders) {
  struct Case {
    const char* name;
    std::string_view english;
    bool mirrored;
    std::string_view expected;
  };
  // The tildes make room for longer translations and grow with the letters, not with placeholders
  // or signs: 2 letters give 1, 6 give 3 and 9 give 4. A brace that never closes is no
  // placeholder, so the letters after it are accented. Mirrored text is wrapped in U+202E, the
  // right-to-left override, and U+202C, which ends it.
  const Case cases[] = {
      {"letters", "Cancel", false, "[Çáñçéĺ ~~~]"},
      {"placeholdersKept", "patched {file} at {offset}", false, "[þáţçĥéð {file} áţ {offset} ~~~~]"},
      {"unclosedBraceAccented", "{ab", false, "[{áƀ ~]"},
      {"signsKept", "Go!", false, "[Ĝö! ~]"},
      {"empty", "", false, "[ ]"},
      {"mirrored", "OK", true, "\xe2\x80\xae[ÖĶ ~]\xe2\x80\xac"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(PseudoText(c.english, c.mirrored), c.expected);
  }
}

TEST_F(CatalogTest, SaysEverySentenceOfTheTemplateInThePseudoLanguages) {
  // The pseudo-languages answer for sentences that the template holds, whatever German or Polish
  // translate. The accents are added on top of the catalog, whose pseudo entries hold plain
  // English.
  UseLanguage(Language::kPseudo, {&FixtureDomain()});
  EXPECT_EQ(Tr("only in German"), "[öñĺý íñ Ĝéŕɱáñ ~~~~~]");
  EXPECT_EQ(TrC("door", "Open"), "[Öþéñ ~~]");
  EXPECT_EQ(TrN("{n} file", "{n} files", 1), "[{n} ƒíĺé ~~]");
  EXPECT_EQ(TrN("{n} file", "{n} files", 7), "[{n} ƒíĺéš ~~]");
  // A sentence that the template lacks stays plain, so on screen it stands out from the accented
  // ones.
  EXPECT_EQ(Tr("not in the template"), "not in the template");
  UseLanguage(Language::kPseudoMirrored, {&FixtureDomain()});
  EXPECT_EQ(Tr("Opening"), "\xe2\x80\xae[Öþéñíñĝ ~~~]\xe2\x80\xac");
  EXPECT_TRUE(IsRightToLeft(CurrentLanguage()));
  // Back to a real language in the same test: nothing of the pseudo form may stick to the
  // sentence.
  UseLanguage(Language::kGerman, {&FixtureDomain()});
  EXPECT_EQ(Tr("only in German"), "nur auf Deutsch");
}

TEST(PluralForm, FollowsEachLanguagesRule) {
  struct Case {
    Language language;
    std::vector<std::uint64_t> numbers;
    std::vector<unsigned> forms;
  };
  // Each number stands beside the index of the form it takes, 0 being the singular. French and
  // Brazilian Portuguese count 0 as singular, English does not. 21 is form 0 in Russian but 2 in
  // Polish, and 1000000002 takes form 1 like any Polish number ending in 02.
  const Case cases[] = {
      {Language::kEnglish, {0, 1, 2, 11}, {1, 0, 1, 1}},
      {Language::kFrench, {0, 1, 2}, {0, 0, 1}},
      {Language::kBrazilianPortuguese, {0, 1, 2}, {0, 0, 1}},
      {Language::kPolish, {1, 2, 4, 5, 11, 14, 21, 22, 25, 102, 1000000002}, {0, 1, 1, 2, 2, 2, 2, 1, 2, 1, 1}},
      {Language::kRussian, {1, 2, 5, 11, 12, 21, 22, 25, 111, 101}, {0, 1, 2, 2, 2, 0, 1, 2, 2, 0}},
      {Language::kJapanese, {0, 1, 2}, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    // The two lists of a case must be equally long: the index runs over `numbers` and reads
    // `forms` unchecked.
    for (std::size_t i = 0; i < c.numbers.size(); ++i) {
      SCOPED_TRACE(std::string(LanguageTag(c.language)) + " " + std::to_string(c.numbers[i]));
      EXPECT_EQ(PluralForm(c.language, c.numbers[i]), c.forms[i]);
    }
  }
}

TEST(Fill, ReplacesNamedPlaceholdersWhereverTheTranslationPutsThem) {
  struct Case {
    const char* name;
    std::string_view pattern;
    std::string_view expected;
  };
  // A name without a value keeps its braces, and so does a placeholder that never closes. In
  // "{{edition}}" the outer braces are ordinary text and only the inner pair is replaced, which
  // leaves "{Velkaro 1}".
  const Case cases[] = {
      {"inOrder", "{edition} at {offset}", "Velkaro 1 at offset 5"},
      {"moved", "{offset}: {edition}", "offset 5: Velkaro 1"},
      {"twice", "{edition}/{edition}", "Velkaro 1/Velkaro 1"},
      {"unknownKept", "{edition} {size}", "Velkaro 1 {size}"},
      {"unclosed", "{edition", "{edition"},
      {"strayBraces", "}{ {}{{edition}}", "}{ {}{Velkaro 1}"},
      {"valueNotRefilled", "{offset}", "offset 5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Fill(c.pattern, {{"edition", "Velkaro 1"}, {"offset", "offset 5"}}), c.expected);
  }
  // A value that holds a placeholder's name is not filled again.
  EXPECT_EQ(Fill("{a} {b}", {{"a", "{b}"}, {"b", "x"}}), "{b} x");
}

// A malformed catalog is passed over as a whole: its language speaks English.
TEST_F(CatalogTest, PassesOverAMalformedCatalog) {
  const CatalogFile* german = nullptr;
  for (const CatalogFile& file : FixtureDomain().files) {
    if (file.language == Language::kGerman) german = &file;
  }
  ASSERT_NE(german, nullptr);
  // The undamaged catalog has to read well first; otherwise the refusals below would prove nothing
  // about the damage.
  ASSERT_TRUE(ForEachEntry(german->mo, [](const CatalogEntry&) {}));
  const std::string whole(german->mo);

  // Overwrites four bytes at `at` with a little-endian number, lowest byte first: 0x12345678
  // becomes 78 56 34 12. `at` + 3 must lie within the catalog.
  auto withWord = [&whole](std::size_t at, std::uint32_t value) {
    std::string bytes = whole;
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xff);
    return bytes;
  };
  // The words are those of a gettext .mo header: magic at 0, revision at 4, number of strings at
  // 8, table of originals at 12, table of translations at 16. 19 bytes are thus one too few. The
  // last case damages the second original's offset: a table entry is 8 bytes, length then offset,
  // so it lies 12 past the table's start. Only the low byte of that start is read, which requires
  // a table that begins below 256.
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"shortHeader", whole.substr(0, 19)},
      {"truncated", whole.substr(0, whole.size() - 3)},
      {"badMagic", withWord(0, 0x12345678)},
      {"unknownRevision", withWord(4, 0x00010000)},
      {"countBeyondTables", withWord(8, 0x10000000)},
      {"tableBeyondEnd", withWord(12, static_cast<std::uint32_t>(whole.size()))},
      {"stringBeyondEnd", withWord(static_cast<std::size_t>(whole[12] & 0xff) + 12, 0xfffffff0)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(ForEachEntry(c.bytes, [](const CatalogEntry&) {}));
    const CatalogFile file{Language::kGerman, c.bytes};
    const CatalogDomain broken{"broken", {&file, 1}};
    // The broken catalog is the only one on offer, so "Offen" could come from nowhere but its
    // damaged bytes.
    UseLanguage(Language::kGerman, {&broken});
    EXPECT_EQ(Tr("Open"), "Open");
    EXPECT_EQ(CatalogHeader(c.bytes), "");
  }
}

TEST(CatalogEntries, ListContextsPluralsAndTheirForms) {
  std::set<std::string> seen;
  for (const CatalogFile& file : FixtureDomain().files) {
    ASSERT_TRUE(ForEachEntry(file.mo, [&](const CatalogEntry& entry) {
      // One line per entry: language, context, singular, plural, then each form. A part that is
      // empty still leaves its bar, hence "de||Open||Offen".
      std::string line = std::string(LanguageTag(file.language)) + "|" + std::string(entry.context) + "|" +
                         std::string(entry.singular) + "|" + std::string(entry.plural);
      for (std::string_view form : entry.forms) line += "|" + std::string(form);
      seen.insert(line);
    }));
    // The plural rule in the catalog's header has to agree with the one in the code; if they
    // differed, PluralForm's index would pick the wrong form.
    EXPECT_NE(CatalogHeader(file.mo).find("Plural-Forms: " + std::string(PluralFormsHeader(file.language))),
              std::string_view::npos)
        << LanguageTag(file.language);
  }
  const std::set<std::string> expected = {
      "de||{edition} at {offset}||{offset}: {edition}",
      "de|door|Open||Aufmachen",
      "de|file|Open||Öffnen",
      "de||Open||Offen",
      "de||Opening||Öffnung",
      "de||{n} file|{n} files|{n} Datei|{n} Dateien",
      "de||only in German||nur auf Deutsch",
      "pl||{n} file|{n} files|{n} plik|{n} pliki|{n} plików",
      // The pseudo-languages' one catalog, made from the template: the English.
      "en-XA||{edition} at {offset}||{edition} at {offset}",
      "en-XA|door|Open||Open",
      "en-XA|file|Open||Open",
      "en-XA||Open||Open",
      "en-XA||Opening||Opening",
      "en-XA||{n} file|{n} files|{n} file|{n} files",
      "en-XA||only in German||only in German",
      "ar-XB||{edition} at {offset}||{edition} at {offset}",
      "ar-XB|door|Open||Open",
      "ar-XB|file|Open||Open",
      "ar-XB||Open||Open",
      "ar-XB||Opening||Opening",
      "ar-XB||{n} file|{n} files|{n} file|{n} files",
      "ar-XB||only in German||only in German",
  };
  // Whole sets are compared, so an extra entry fails as well as a missing one. The header is not
  // among the expected lines, so it must not be listed as an entry.
  EXPECT_EQ(seen, expected);
}

}  // namespace
}  // namespace velkaro::words
