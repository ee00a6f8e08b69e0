/*
 * Picks a language from an ordered list of names, and gives the tags and file names that go with a
 * language. UserLanguage gets the list for a LocaleSource from UserLanguages, and ChooseLanguage
 * takes the first entry Match recognises, or English if there is none. Parse splits at hyphens and
 * underscores alike, so Windows and POSIX names meet the same rules. LanguagesFromEnvironment
 * builds such a list from the locale variables.
 */
#include "system/user_language.h"

#include <array>
#include <cctype>

#include "system/text.h"

namespace velkaro {
namespace {

// The two pseudo languages are left out, so AllLanguages does not list them; Match still returns
// them when they are asked for by name.
constexpr std::array kLanguages = {
    Language::kEnglish, Language::kGerman,  Language::kFrench,   Language::kSpanish,  Language::kItalian,
    Language::kPolish,  Language::kBrazilianPortuguese, Language::kRussian, Language::kJapanese,
    Language::kSimplifiedChinese,
};

std::string Lower(std::string_view text) {
  std::string lower(text);
  // The cast is needed because std::tolower is undefined for negative values other than EOF.
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

// A preferred language split into its parts, lower case: "zh-Hans-CN" is
// {"zh", "hans", "cn"}; encoding and modifier of a POSIX name are dropped.
struct Locale {
  std::string language;
  std::string script;
  std::string region;
};

Locale Parse(std::string_view name) {
  name = name.substr(0, name.find_first_of(".@"));
  Locale locale;
  bool first = true;
  while (!name.empty() || first) {
    const std::size_t end = name.find_first_of("_-");
    const std::string part = Lower(name.substr(0, end));
    name = end == std::string_view::npos ? std::string_view() : name.substr(end + 1);
    if (first) {
      locale.language = part;
      first = false;
    } else if (part.size() == 4 && locale.script.empty() && locale.region.empty()) {
      // A script counts only ahead of the region; parts that fit neither field are dropped.
      locale.script = part;
    } else if ((part.size() == 2 || part.size() == 3) && locale.region.empty()) {
      locale.region = part;
    }
  }
  return locale;
}

// The language of ours `name` stands for; nullopt when we lack it.
std::optional<Language> Match(std::string_view name) {
  const Locale locale = Parse(name);
  const std::string& lang = locale.language;
  // Compared whole, because Parse would file "ploc" as a script and drop "plocm" altogether.
  if (lang == "qps") {
    const std::string whole = Lower(name.substr(0, name.find_first_of(".@")));
    if (whole == "qps-ploc" || whole == "qps_ploc") return Language::kPseudo;
    if (whole == "qps-plocm" || whole == "qps_plocm") return Language::kPseudoMirrored;
    return std::nullopt;
  }
  // Has to come before the plain "en" test, which would take en-XA as ordinary English.
  if (lang == "en" && locale.region == "xa") return Language::kPseudo;
  if (lang == "ar" && locale.region == "xb") return Language::kPseudoMirrored;
  if (lang == "c" || lang == "posix" || lang == "en") return Language::kEnglish;
  if (lang == "de") return Language::kGerman;
  if (lang == "fr") return Language::kFrench;
  if (lang == "es") return Language::kSpanish;
  if (lang == "it") return Language::kItalian;
  if (lang == "pl") return Language::kPolish;
  // The region is not looked at, so pt-PT gets Brazilian Portuguese too.
  if (lang == "pt") return Language::kBrazilianPortuguese;
  if (lang == "ru") return Language::kRussian;
  if (lang == "ja") return Language::kJapanese;
  if (lang == "zh") {
    // A script outranks the region: zh-Hans-HK matches and zh-Hant-CN does not. Without a script
    // the region decides, so zh-TW gives nullopt and the search moves on to the user's next
    // preference.
    if (locale.script == "hans") return Language::kSimplifiedChinese;
    if (!locale.script.empty()) return std::nullopt;
    const std::string& region = locale.region;
    if (region.empty() || region == "cn" || region == "sg" || region == "my") return Language::kSimplifiedChinese;
    return std::nullopt;
  }
  return std::nullopt;
}

// Case matters here, unlike in Match; the encoding does not, so C.UTF-8 counts as C.
bool IsCLocale(std::string_view locale) {
  const std::string_view name = locale.substr(0, locale.find_first_of(".@"));
  return name == "C" || name == "POSIX";
}

}  // namespace

std::span<const Language> AllLanguages() noexcept { return kLanguages; }

std::string_view LanguageTag(Language language) noexcept {
  switch (language) {
    case Language::kEnglish:
      return "en";
    case Language::kGerman:
      return "de";
    case Language::kFrench:
      return "fr";
    case Language::kSpanish:
      return "es";
    case Language::kItalian:
      return "it";
    case Language::kPolish:
      return "pl";
    case Language::kBrazilianPortuguese:
      return "pt-BR";
    case Language::kRussian:
      return "ru";
    case Language::kJapanese:
      return "ja";
    case Language::kSimplifiedChinese:
      return "zh-CN";
    case Language::kPseudo:
      return "en-XA";
    case Language::kPseudoMirrored:
      return "ar-XB";
  }
  // Reached only by a value that is none of the enumerators above.
  return "en";
}

bool IsRightToLeft(Language language) noexcept { return language == Language::kPseudoMirrored; }

Language ChooseLanguage(std::span<const std::string> preferred) noexcept {
  try {
    for (const std::string& name : preferred) {
      if (const std::optional<Language> language = Match(name)) return *language;
    }
  } catch (...) {
    // Out of memory while lowering a name: the default.
  }
  // Also the answer for an empty list or one without a match.
  return Language::kEnglish;
}

// The first of the three variables that is set and not empty gives the locale. With LANGUAGE
// "fr::de" and LANG "it_IT.UTF-8" alone, the list is fr, de, it_IT.UTF-8.
std::vector<std::string> LanguagesFromEnvironment(const LocaleSource& source) {
  std::string locale;
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    if (std::optional<std::string> value = source.Variable(name); value && !value->empty()) {
      locale = std::move(*value);
      break;
    }
  }
  // Returns before LANGUAGE is read, so that list has no effect in the C locale or with no locale
  // set.
  if (locale.empty() || IsCLocale(locale)) return {"C"};
  std::vector<std::string> languages;
  if (const std::optional<std::string> list = source.Variable("LANGUAGE")) {
    std::string_view rest = *list;
    while (!rest.empty()) {
      const std::size_t end = rest.find(':');
      // An end of 0 is an empty entry, from a leading or doubled colon, and is skipped.
      if (end != 0) languages.emplace_back(rest.substr(0, end));
      rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    }
  }
  languages.push_back(std::move(locale));
  return languages;
}

Language UserLanguage(const LocaleSource& source) { return ChooseLanguage(UserLanguages(source)); }

// Puts the tag before the extension: guide.txt in German is guide.de.txt in the same folder.
// Whether that file exists is not checked.
std::filesystem::path TranslatedFile(const std::filesystem::path& english, Language language) {
  if (language == Language::kEnglish || language == Language::kPseudo || language == Language::kPseudoMirrored) {
    return english;
  }
  std::filesystem::path translated = english;
  translated.replace_filename(english.stem().concat(".").concat(PathFromUtf8(LanguageTag(language)).native())
                                  .concat(english.extension().native()));
  return translated;
}

}  // namespace velkaro
