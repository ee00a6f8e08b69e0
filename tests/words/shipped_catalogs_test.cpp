// Every catalog the product ships, held to its English: each language of each
// domain is there, says every sentence with the English's placeholders, in as
// many plural forms as its language has, and no English is in two domains.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "words/catalog.h"

namespace velkaro::words {
namespace {

// Collects names as a set, so order and repeats do not count: "{n} of {file}" and "{file}: {n},
// {n}" both give file and n.
std::set<std::string> Placeholders(std::string_view text) {
  std::set<std::string> names;
  for (std::size_t open = text.find('{'); open != std::string_view::npos; open = text.find('{', open + 1)) {
    const std::size_t close = text.find_first_of("{}", open + 1);
    // When another opening brace comes before the closing one, this brace is skipped and the
    // search resumes at the next: "{a{b}" gives only b.
    if (close == std::string_view::npos || text[close] != '}') continue;
    const std::string_view name = text.substr(open + 1, close - open - 1);
    // "{0}" counts as a placeholder; "{}" and "{Name}" are plain text.
    if (!name.empty() && name.find_first_not_of("abcdefghijklmnopqrstuvwxyz_0123456789") == std::string_view::npos) {
      names.emplace(name);
    }
  }
  return names;
}

// Reads the single digit after the first equals sign, so "nplurals=3; ..." gives 3. A count of two
// digits would be misread.
unsigned FormsOf(Language language) {
  const std::string_view header = PluralFormsHeader(language);
  return static_cast<unsigned>(header[header.find('=') + 1] - '0');
}

// Both tests walk this list, so a domain that is not in it goes unchecked.
const CatalogDomain* const kDomains[] = {&WordsDomain(), &DialogsDomain(), &PageDomain(), &InstallerDomain()};

TEST(ShippedCatalogs, SayEverySentenceWithItsPlaceholdersAndPluralForms) {
  for (const CatalogDomain* domain : kDomains) {
    for (const CatalogFile& file : domain->files) {
      SCOPED_TRACE(std::string(domain->name) + " " + std::string(LanguageTag(file.language)));
      // The line breaks on both sides make this match a whole header line, not the start of a
      // longer one.
      EXPECT_NE(CatalogHeader(file.mo).find("\nPlural-Forms: " + std::string(PluralFormsHeader(file.language)) + "\n"),
                std::string_view::npos);
      const bool wellFormed = ForEachEntry(file.mo, [&](const CatalogEntry& entry) {
        SCOPED_TRACE(std::string(entry.context) + "|" + std::string(entry.singular));
        std::set<std::string> allowed = Placeholders(entry.singular);
        std::set<std::string> required = allowed;
        if (!entry.plural.empty()) {
          EXPECT_EQ(entry.forms.size(), FormsOf(file.language));
          // `required` is copied after the merge, so names found only in the plural count too.
          // "{n} file in {dir}" with "{n} files in {dir}" allows dir and n but requires only dir.
          allowed.merge(Placeholders(entry.plural));
          required = allowed;
          required.erase("n");  // a form for one may say "one" instead of the number
        } else {
          EXPECT_EQ(entry.forms.size(), 1U);
        }
        for (const std::string_view form : entry.forms) {
          EXPECT_FALSE(form.empty());
          const std::set<std::string> names = Placeholders(form);
          // std::includes needs sorted ranges, which std::set provides. This check catches a name
          // the English lacks, the next one a name the translation dropped.
          EXPECT_TRUE(std::includes(allowed.begin(), allowed.end(), names.begin(), names.end())) << form;
          EXPECT_TRUE(std::includes(names.begin(), names.end(), required.begin(), required.end())) << form;
        }
      });
      EXPECT_TRUE(wellFormed);
    }
  }
}

TEST(ShippedCatalogs, CoverEveryLanguageAndKeepEachEnglishInOneDomain) {
  // Context is part of the key, so the same English may stand in two domains under different
  // contexts.
  std::map<std::pair<std::string, std::string>, std::string_view> homes;
  for (const CatalogDomain* domain : kDomains) {
    if (domain->files.empty()) continue;  // a domain with nothing to say yet
    std::set<Language> languages;
    for (const CatalogFile& file : domain->files) languages.insert(file.language);
    // The first of AllLanguages() is left out, so that list's order matters here. Comparing whole
    // sets catches a surplus language as well as an absent one.
    std::set<Language> expected(AllLanguages().begin() + 1, AllLanguages().end());
    expected.insert({Language::kPseudo, Language::kPseudoMirrored});
    EXPECT_EQ(languages, expected) << domain->name;
    for (const CatalogFile& file : domain->files) {
      if (file.language != Language::kPseudo) continue;  // made from the template: every English of the domain
      ForEachEntry(file.mo, [&](const CatalogEntry& entry) {
        // emplace keeps the entry already there, so on a duplicate `at` still names the first
        // domain and the message can give both.
        const auto [at, added] = homes.emplace(std::pair{std::string(entry.context), std::string(entry.singular)},
                                               domain->name);
        EXPECT_TRUE(added) << "'" << entry.singular << "' is in " << at->second << " and " << domain->name;
      });
    }
  }
}

}  // namespace
}  // namespace velkaro::words
