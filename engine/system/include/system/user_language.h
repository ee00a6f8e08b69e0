// The language the user wants, among those the product speaks. The user's
// preferred languages come from the platform (on Linux the gettext variables
// LANGUAGE, LC_ALL, LC_MESSAGES and LANG; on Windows the user's UI languages)
// through a LocaleSource, which tests derive from; the choice among ours is
// pure. Nothing is stored and no failure is reported: what cannot be read or
// matched is English; nothing throws except on memory exhaustion (ChooseLanguage
// not even then). Any thread; one source per platform (user_language_posix.cpp,
// user_language_win32.cpp), the choice in user_language.cpp.
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velkaro {

// The languages the product speaks.
enum class Language {
  kEnglish,               // en: the source texts, and the choice when nothing else fits
  kGerman,                // de
  kFrench,                // fr
  kSpanish,               // es
  kItalian,               // it
  kPolish,                // pl
  kBrazilianPortuguese,   // pt-BR: also for every other Portuguese
  kRussian,               // ru
  kJapanese,              // ja
  kSimplifiedChinese,     // zh-CN: Chinese in the simplified script (zh, zh_CN, zh_SG, zh_Hans)
  kPseudo,                // en-XA (or Windows' qps-ploc): every English text accented, a good
                          // third longer and bracketed, to show what is untranslated or cut off
  kPseudoMirrored,        // ar-XB (or qps-plocm): the same texts, laid out right to left
};

// Every language, English first; not the two pseudo-languages.
std::span<const Language> AllLanguages() noexcept;

// Whether `language` is laid out right to left.
bool IsRightToLeft(Language language) noexcept;

// The language's tag as translated files are named: "en", "de", "pt-BR", "zh-CN", "en-XA".
std::string_view LanguageTag(Language language) noexcept;

// The first of `preferred` (most preferred first) that the product speaks;
// English when none. Each entry is a POSIX locale name ("de_DE.UTF-8@euro":
// encoding and modifier ignored) or a BCP 47 tag ("pt-BR", "zh-Hans-CN"), in
// any letter case. An entry matches by language alone ("de_AT" is German),
// except that Portuguese of any country is Brazilian Portuguese and Chinese is
// ours only when simplified: a simplified script or a country that writes it
// (CN, SG, MY), or no script and no country; traditional Chinese (Hant, TW,
// HK, MO) is passed over like any language we lack. "C" and "POSIX" are English;
// the pseudo-languages are chosen only by their own names.
Language ChooseLanguage(std::span<const std::string> preferred) noexcept;

// Where the user's language settings are read from.
class LocaleSource {
 public:
  virtual ~LocaleSource() = default;
  // The environment variable `name`; nullopt when it is not set.
  virtual std::optional<std::string> Variable(const char* name) const = 0;
  // The user's UI languages, most preferred first, as BCP 47 tags (Windows; empty elsewhere).
  virtual std::vector<std::string> UiLanguages() const = 0;
};

// The running process's settings: its environment and the system's UI languages.
const LocaleSource& SystemLocaleSource() noexcept;

// The preferred languages that the gettext variables of `source` give, most
// preferred first: LANGUAGE's colon-separated entries, then the messages
// locale (the first non-empty of LC_ALL, LC_MESSAGES and LANG). When that
// locale is C or POSIX (or none is set), the list is just "C": LANGUAGE counts
// only under a real locale.
std::vector<std::string> LanguagesFromEnvironment(const LocaleSource& source);

// The user's preferred languages on this platform, most preferred first: on
// Windows the UI languages, elsewhere LanguagesFromEnvironment.
std::vector<std::string> UserLanguages(const LocaleSource& source = SystemLocaleSource());

// ChooseLanguage of UserLanguages.
Language UserLanguage(const LocaleSource& source = SystemLocaleSource());

// The translated file beside `english` in `language`: the tag before the
// extension ("guide.html" -> "guide.de.html"); `english` itself for English
// and the pseudo-languages.
std::filesystem::path TranslatedFile(const std::filesystem::path& english, Language language);

}  // namespace velkaro
