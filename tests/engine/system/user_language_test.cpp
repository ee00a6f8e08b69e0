// The user's language: which of ours a preferred language stands for, the
// gettext variables' order and their C locale, and the translated file's name.
#include "system/user_language.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace velkaro {
namespace {

// A made-up user's settings: the variables set (others unset), the UI languages.
class FakeSource final : public LocaleSource {
 public:
  std::map<std::string, std::string> variables;
  std::vector<std::string> uiLanguages;

  std::optional<std::string> Variable(const char* name) const override {
    const auto found = variables.find(name);
    if (found == variables.end()) return std::nullopt;
    return found->second;
  }
  std::vector<std::string> UiLanguages() const override { return uiLanguages; }
};

struct ChoiceCase {
  const char* name;  // letters, digits and '_': the case's name in GoogleTest
  std::vector<std::string> preferred;
  Language expected;
};

void PrintTo(const ChoiceCase& c, std::ostream* os) { *os << c.name; }

class ChooseLanguageTest : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(ChooseLanguageTest, PicksTheFirstLanguageWeSpeak) {
  EXPECT_EQ(ChooseLanguage(GetParam().preferred), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ChooseLanguageTest,
    ::testing::Values(
        // Each of ours by its own tag, in both spellings.
        ChoiceCase{"German", {"de"}, Language::kGerman}, ChoiceCase{"French", {"fr"}, Language::kFrench},
        ChoiceCase{"Spanish", {"es"}, Language::kSpanish}, ChoiceCase{"Italian", {"it"}, Language::kItalian},
        ChoiceCase{"Polish", {"pl"}, Language::kPolish}, ChoiceCase{"Russian", {"ru"}, Language::kRussian},
        ChoiceCase{"Japanese", {"ja_JP"}, Language::kJapanese},
        ChoiceCase{"BrazilianPosix", {"pt_BR"}, Language::kBrazilianPortuguese},
        ChoiceCase{"BrazilianBcp47", {"pt-BR"}, Language::kBrazilianPortuguese},
        ChoiceCase{"ChinaPosix", {"zh_CN"}, Language::kSimplifiedChinese},
        ChoiceCase{"EnglishUs", {"en_US"}, Language::kEnglish},
        // The language alone decides, in any letter case.
        ChoiceCase{"AustrianGerman", {"de_AT"}, Language::kGerman},
        ChoiceCase{"CanadianFrench", {"fr-CA"}, Language::kFrench},
        ChoiceCase{"MexicanSpanish", {"es_MX"}, Language::kSpanish},
        ChoiceCase{"UpperCase", {"DE_de"}, Language::kGerman},
        // Encoding and modifier are not part of the language.
        ChoiceCase{"EncodingAndModifier", {"de_DE.UTF-8@euro"}, Language::kGerman},
        ChoiceCase{"ModifierOnly", {"ru_RU@latin"}, Language::kRussian},
        ChoiceCase{"ChineseEncoding", {"zh_CN.GB2312"}, Language::kSimplifiedChinese},
        // Any Portuguese reads the Brazilian texts rather than English.
        ChoiceCase{"EuropeanPortuguese", {"pt_PT.UTF-8"}, Language::kBrazilianPortuguese},
        ChoiceCase{"PortugueseAlone", {"pt"}, Language::kBrazilianPortuguese},
        // Simplified Chinese by script or by country; traditional is passed over.
        ChoiceCase{"ChineseAlone", {"zh"}, Language::kSimplifiedChinese},
        ChoiceCase{"HansScript", {"zh_Hans"}, Language::kSimplifiedChinese},
        ChoiceCase{"HansScriptAndCountry", {"zh-Hans-CN"}, Language::kSimplifiedChinese},
        ChoiceCase{"Singapore", {"zh_SG"}, Language::kSimplifiedChinese},
        ChoiceCase{"Taiwan", {"zh_TW"}, Language::kEnglish},
        ChoiceCase{"HantScript", {"zh_Hant"}, Language::kEnglish},
        ChoiceCase{"HantInChina", {"zh-Hant-CN"}, Language::kEnglish},
        ChoiceCase{"HongKong", {"zh_HK.UTF-8"}, Language::kEnglish},
        ChoiceCase{"TaiwanThenJapanese", {"zh_TW", "ja"}, Language::kJapanese},
        // The first we speak wins; English counts as one of ours.
        ChoiceCase{"UnknownThenOurs", {"sv_SE", "fi", "pl_PL"}, Language::kPolish},
        ChoiceCase{"OrderKept", {"it", "de"}, Language::kItalian},
        ChoiceCase{"EnglishBeforeOurs", {"en_GB", "fr"}, Language::kEnglish},
        ChoiceCase{"CLocale", {"C"}, Language::kEnglish}, ChoiceCase{"PosixLocale", {"POSIX"}, Language::kEnglish},
        // The pseudo-languages by their own names only.
        ChoiceCase{"PseudoPosix", {"en_XA.UTF-8"}, Language::kPseudo},
        ChoiceCase{"PseudoWindows", {"qps-ploc"}, Language::kPseudo},
        ChoiceCase{"MirroredPosix", {"ar_XB"}, Language::kPseudoMirrored},
        ChoiceCase{"MirroredWindows", {"qps-plocm"}, Language::kPseudoMirrored},
        ChoiceCase{"OtherQps", {"qps-plocx", "de"}, Language::kGerman},
        ChoiceCase{"Arabic", {"ar_EG"}, Language::kEnglish},
        // Nothing usable: English, silently.
        ChoiceCase{"Unknown", {"sv_SE.UTF-8"}, Language::kEnglish},
        ChoiceCase{"LanguagePrefixOnly", {"deu"}, Language::kEnglish},
        ChoiceCase{"EmptyName", {""}, Language::kEnglish}, ChoiceCase{"NoneAtAll", {}, Language::kEnglish},
        ChoiceCase{"Separators", {"_-.@"}, Language::kEnglish}),
    [](const ::testing::TestParamInfo<ChoiceCase>& info) { return std::string(info.param.name); });

struct EnvironmentCase {
  const char* name;
  std::map<std::string, std::string> variables;
  std::vector<std::string> expected;
};

void PrintTo(const EnvironmentCase& c, std::ostream* os) { *os << c.name; }

class EnvironmentTest : public ::testing::TestWithParam<EnvironmentCase> {};

TEST_P(EnvironmentTest, ListsTheGettextVariablesInTheirOrder) {
  FakeSource source;
  source.variables = GetParam().variables;
  EXPECT_EQ(LanguagesFromEnvironment(source), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EnvironmentTest,
    ::testing::Values(
        EnvironmentCase{"LangAlone", {{"LANG", "de_DE.UTF-8"}}, {"de_DE.UTF-8"}},
        EnvironmentCase{"MessagesBeforeLang", {{"LANG", "de_DE"}, {"LC_MESSAGES", "fr_FR"}}, {"fr_FR"}},
        EnvironmentCase{"AllBeforeMessages",
                        {{"LANG", "de_DE"}, {"LC_MESSAGES", "fr_FR"}, {"LC_ALL", "ja_JP"}},
                        {"ja_JP"}},
        EnvironmentCase{"EmptyIsUnset", {{"LC_ALL", ""}, {"LC_MESSAGES", ""}, {"LANG", "it_IT"}}, {"it_IT"}},
        EnvironmentCase{"LanguageListFirst",
                        {{"LANGUAGE", "pt_BR:pt::ru"}, {"LANG", "en_US.UTF-8"}},
                        {"pt_BR", "pt", "ru", "en_US.UTF-8"}},
        EnvironmentCase{"LanguageEmpty", {{"LANGUAGE", ""}, {"LANG", "pl_PL"}}, {"pl_PL"}},
        // Under the C locale LANGUAGE does not count.
        EnvironmentCase{"CLocaleIgnoresLanguage", {{"LANGUAGE", "de"}, {"LANG", "C"}}, {"C"}},
        EnvironmentCase{"PosixOverridesLang", {{"LANGUAGE", "de"}, {"LC_ALL", "POSIX"}, {"LANG", "fr_FR"}}, {"C"}},
        EnvironmentCase{"CUtf8", {{"LANGUAGE", "de"}, {"LC_MESSAGES", "C.UTF-8"}}, {"C"}},
        EnvironmentCase{"NoLocale", {{"LANGUAGE", "de"}}, {"C"}}, EnvironmentCase{"Nothing", {}, {"C"}}),
    [](const ::testing::TestParamInfo<EnvironmentCase>& info) { return std::string(info.param.name); });

// The platform's own list: the environment outside Windows, the UI languages on it.
TEST(UserLanguage, ReadsThePlatformsSettings) {
  FakeSource source;
  source.variables = {{"LANGUAGE", "ru"}, {"LANG", "fr_FR.UTF-8"}};
  source.uiLanguages = {"ja-JP", "en-US"};
#ifdef _WIN32
  EXPECT_EQ(UserLanguages(source), source.uiLanguages);
  EXPECT_EQ(UserLanguage(source), Language::kJapanese);
#else
  EXPECT_EQ(UserLanguages(source), (std::vector<std::string>{"ru", "fr_FR.UTF-8"}));
  EXPECT_EQ(UserLanguage(source), Language::kRussian);
#endif
}

TEST(LanguageTag, EachLanguageHasItsOwnTagAndChoosesItself) {
  std::set<std::string_view> tags;
  for (const Language language : AllLanguages()) {
    const std::string_view tag = LanguageTag(language);
    EXPECT_TRUE(tags.insert(tag).second) << tag;
    EXPECT_EQ(ChooseLanguage(std::vector<std::string>{std::string(tag)}), language) << tag;
  }
  EXPECT_EQ(tags, (std::set<std::string_view>{"en", "de", "fr", "es", "it", "pl", "pt-BR", "ru", "ja", "zh-CN"}));
}

TEST(TranslatedFile, PutsTheTagBeforeTheExtension) {
  const std::filesystem::path english = std::filesystem::path("dir") / "Velkaro_Widescreen-user-guide.html";
  EXPECT_EQ(TranslatedFile(english, Language::kEnglish), english);
  EXPECT_EQ(TranslatedFile(english, Language::kGerman),
            std::filesystem::path("dir") / "Velkaro_Widescreen-user-guide.de.html");
  EXPECT_EQ(TranslatedFile(english, Language::kBrazilianPortuguese),
            std::filesystem::path("dir") / "Velkaro_Widescreen-user-guide.pt-BR.html");
  EXPECT_EQ(TranslatedFile("guide", Language::kSimplifiedChinese), std::filesystem::path("guide.zh-CN"));
  // No guide is written in a pseudo-language.
  EXPECT_EQ(TranslatedFile(english, Language::kPseudo), english);
  EXPECT_EQ(TranslatedFile(english, Language::kPseudoMirrored), english);
}

TEST(LanguageTag, NamesEveryLanguageAndOnlyTheMirroredOneRunsRightToLeft) {
  for (const Language language : AllLanguages()) EXPECT_FALSE(IsRightToLeft(language)) << LanguageTag(language);
  EXPECT_EQ(LanguageTag(Language::kPseudo), "en-XA");
  EXPECT_EQ(LanguageTag(Language::kPseudoMirrored), "ar-XB");
  EXPECT_FALSE(IsRightToLeft(Language::kPseudo));
  EXPECT_TRUE(IsRightToLeft(Language::kPseudoMirrored));
}

}  // namespace
}  // namespace velkaro
