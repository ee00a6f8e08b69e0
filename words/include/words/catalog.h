// The product's sentences in the user's language. Every sentence is written in
// English where it is said, through Tr (or TrC, TrN), and looked up in the
// message catalogs compiled from po/<domain>/<lang>.po (GNU gettext's .mo
// form, built into the program by velkaro_message_catalogs in
// cmake/MessageCatalogs.cmake). A sentence without a translation is said in
// English. Placeholders are named, "{file}", and filled by Fill, so a
// translator can move them.
//
// The language is chosen once, at start-up, by UseLanguage, before any other
// thread starts; the lookups are then pure and may run on any thread. Nothing
// here fails: a catalog that cannot be read is passed over (the tests hold
// every catalog to its English), and nothing throws but memory exhaustion.
//
// The keywords that xgettext extracts (scripts/update-catalogs): Tr, TrC:1c,2,
// TrN:1,2, and Untranslated for a sentence marked to be translated where it is
// shown, not where it is written.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

#include "system/user_language.h"

namespace velkaro::words {

// One domain's compiled catalog (.mo bytes) in one language. A pseudo-language's
// catalog holds the English, which its sentences are made from.
struct CatalogFile {
  Language language = Language::kEnglish;
  std::string_view mo;
};

// The compiled catalogs of one domain (po/<name>/), one per language but English.
struct CatalogDomain {
  std::string_view name;
  std::span<const CatalogFile> files;
};

// The words layer's own domain (po/words/): the engine's, the command line's
// and every sentence two front ends share.
const CatalogDomain& WordsDomain() noexcept;

// A front end's own domain, in a library of its own: what both dialogs say and
// no other front end (po/dialogs/, velkaro_dialog_catalogs), what only the page
// says (po/page/, velkaro_page_catalogs). An English text is in one domain only.
const CatalogDomain& DialogsDomain() noexcept;
const CatalogDomain& PageDomain() noexcept;
// The installer's own sentences (po/installer/, velkaro_installer_catalogs),
// which the installer takes as NSIS language strings; here for the catalogs' check.
const CatalogDomain& InstallerDomain() noexcept;

// From here on Tr says its sentences in `language`, from the words domain and
// then `more` (a front end's own domains, which must outlive every lookup).
// Not thread-safe: call before other threads start, or from tests between runs.
void UseLanguage(Language language, std::initializer_list<const CatalogDomain*> more = {});

// The language UseLanguage chose last; English before any call.
Language CurrentLanguage() noexcept;

// `english` in the current language, or `english` itself when it has no
// translation. The view lives as long as `english` or the program.
std::string_view Tr(std::string_view english) noexcept;

// The same, for an English text that says different things in different
// places ("Open" a file, "Open" a door): `context` tells them apart.
std::string_view TrC(std::string_view context, std::string_view english) noexcept;

// The form of a sentence that counts `n`: `singular` or `plural` in English,
// the form the current language's plural rule picks in the others.
std::string_view TrN(std::string_view singular, std::string_view plural, std::uint64_t n) noexcept;

// Marks a sentence for the catalogs without translating it: it is stored in
// English and passed to Tr where it is shown.
constexpr std::string_view Untranslated(std::string_view english) noexcept { return english; }

// A placeholder's name and value.
struct Arg {
  std::string_view name;
  std::string_view value;
};

// `pattern` with each "{name}" of `args` replaced by its value; any other
// brace is kept as it is.
std::string Fill(std::string_view pattern, std::initializer_list<Arg> args);

// Which of a language's plural forms (0, 1, 2) counts `n`, as the Plural-Forms
// header of the language's catalogs says.
unsigned PluralForm(Language language, std::uint64_t n) noexcept;

// The Plural-Forms header that every catalog of `language` carries.
std::string_view PluralFormsHeader(Language language) noexcept;

// `english` in a pseudo-language: each ASCII letter accented but within the
// placeholders, two fifths longer, in brackets ("[Ćåñçéļ ~~~]"); when
// `mirrored`, between a right-to-left override and its end.
std::string PseudoText(std::string_view english, bool mirrored);

// One entry of a compiled catalog: its context (empty for none), its English
// (singular and plural: the plural empty for none), the header's entry
// excluded, and its translated forms.
struct CatalogEntry {
  std::string_view context;
  std::string_view singular;
  std::string_view plural;
  std::span<const std::string_view> forms;
};

// Calls `visit` for each entry of `mo` in order; false when `mo` is not a
// well-formed catalog (a test's check, since the built-in ones are).
bool ForEachEntry(std::string_view mo, const std::function<void(const CatalogEntry&)>& visit);

// The catalog's header (the translation of the empty English), "" when none.
std::string_view CatalogHeader(std::string_view mo) noexcept;

}  // namespace velkaro::words
