/*
 * Turns English text into the chosen language by looking it up in compiled gettext catalogs held
 * in memory. UseLanguage must run first for another language to take effect: it rebuilds one
 * process-wide state, either from the catalogs that pass their check or, for a pseudo-language,
 * from a map of accented sentences made from the English. The translation functions then look up
 * by context and English and fall back to the English they were given, so a gap in a catalog shows
 * as English. They return views, and those taken from the pseudo map last until the next
 * UseLanguage. Fill puts values into the resulting patterns.
 */
#include "words/catalog.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <utility>
#include <vector>

namespace velkaro::words {
namespace {

// A compiled catalog: its strings' count and tables, checked once to lie
// within its bytes, so that lookups need not check again.
class MoFile {
 public:
  // valid() is false when `bytes` is not a well-formed catalog.
  explicit MoFile(std::string_view bytes) : bytes_(bytes) { valid_ = Check(); }

  // Ask this before any other member: the string readers index without bounds checks and rely on
  // Check having passed.
  bool valid() const noexcept { return valid_; }
  std::uint32_t count() const noexcept { return count_; }

  // The original and translated string of entry `i`, NULs inside included.
  std::string_view Original(std::uint32_t i) const noexcept { return String(originals_, i); }
  std::string_view Translation(std::uint32_t i) const noexcept { return String(translations_, i); }

  // The translation of the original whose key (up to its first NUL) is
  // `context` EOT `english`, or of `english` when `context` is empty; empty
  // when there is none.
  std::string_view Find(std::string_view context, std::string_view english) const noexcept {
    // Binary search over the half-open range [low, high). It relies on the originals being sorted
    // by bytes, which Check does not test; in an unsorted catalog an entry could be missed and its
    // English shown.
    std::uint32_t low = 0;
    std::uint32_t high = count_;
    while (low < high) {
      const std::uint32_t mid = low + (high - low) / 2;
      const int order = CompareKey(Original(mid), context, english);
      if (order == 0) return Translation(mid);
      if (order < 0) {
        low = mid + 1;
      } else {
        high = mid;
      }
    }
    return {};
  }

 private:
  std::uint32_t Word(std::size_t at) const noexcept {
    std::uint32_t value = 0;
    // Copied rather than read through a pointer, as a view into the catalog need not be aligned
    // for a 32-bit load.
    std::memcpy(&value, bytes_.data() + at, sizeof value);
    return swapped_ ? __builtin_bswap32(value) : value;
  }

  // A table holds 8 bytes per string, the length and then the offset: with the table at 28, string
  // 2 has its length at 44 and its offset at 48.
  std::string_view String(std::uint32_t table, std::uint32_t i) const noexcept {
    const std::size_t entry = table + std::size_t{8} * i;
    return bytes_.substr(Word(entry + 4), Word(entry));
  }

  bool Check() noexcept {
    constexpr std::uint32_t kMagic = 0x950412de;
    // The header fields read below end at byte 20, the word at 16 being the last.
    if (bytes_.size() < 20) return false;
    std::uint32_t magic = 0;
    std::memcpy(&magic, bytes_.data(), sizeof magic);
    // The magic number is compared as this machine reads it; when its bytes come out reversed, the
    // catalog has the other byte order. swapped_ has to be set before the first call of Word,
    // which depends on it.
    if (magic != kMagic) {
      if (magic != __builtin_bswap32(kMagic)) return false;
      swapped_ = true;
    }
    if ((Word(4) >> 16) != 0) return false;  // a major revision this reader does not know
    count_ = Word(8);
    originals_ = Word(12);
    translations_ = Word(16);
    const std::size_t tableSize = std::size_t{8} * count_;
    for (const std::uint32_t table : {originals_, translations_}) {
      // The start is compared first so that the subtraction cannot wrap below zero.
      if (table > bytes_.size() || bytes_.size() - table < tableSize) return false;
      for (std::uint32_t i = 0; i < count_; ++i) {
        const std::size_t entry = table + std::size_t{8} * i;
        const std::size_t length = Word(entry);
        const std::size_t offset = Word(entry + 4);
        // Each string is followed by its NUL.
        if (offset > bytes_.size() || bytes_.size() - offset <= length || bytes_[offset + length] != '\0') return false;
      }
    }
    return true;
  }

  // <0, 0, >0 as `original`'s key sorts before, with, or after the key of
  // `context` and `english`, byte by byte as the catalog's compiler sorts.
  static int CompareKey(std::string_view original, std::string_view context, std::string_view english) noexcept {
    // A plural entry's original is singular NUL plural, so it is found by its singular alone.
    original = original.substr(0, original.find('\0'));
    // Compares `part` with the front of `original` and, when it matches, takes it off, so that the
    // next part goes on from there. An original that ends inside `part` sorts before it; what is
    // left over after a match is for the caller to judge.
    auto compare = [&original](std::string_view part) {
      const std::size_t n = std::min(original.size(), part.size());
      const int order = n == 0 ? 0 : std::memcmp(original.data(), part.data(), n);
      if (order != 0) return order;
      if (original.size() < part.size()) return -1;
      original.remove_prefix(n);
      return 0;
    };
    if (!context.empty()) {
      if (const int order = compare(context); order != 0) return order;
      if (original.empty()) return -1;
      // The context matched but more text follows where the EOT byte should be, so that byte
      // decides the order. It is compared unsigned, as memcmp does, or UTF-8 bytes above 127 could
      // sort as negative.
      if (original.front() != '\x04') return static_cast<unsigned char>(original.front()) < 4 ? -1 : 1;
      original.remove_prefix(1);
    }
    if (const int order = compare(english); order != 0) return order;
    return original.empty() ? 0 : 1;
  }

  // Not owned: the catalog's bytes must outlive this object and the views it hands out.
  std::string_view bytes_;
  bool valid_ = false;
  bool swapped_ = false;
  std::uint32_t count_ = 0;
  std::uint32_t originals_ = 0;
  std::uint32_t translations_ = 0;
};

// A pseudo-language's sentences, made from the English when it is chosen,
// by context and English; plural forms are NUL-separated.
struct PseudoKey {
  std::string context;
  std::string english;
};

struct PseudoOrder {
  using is_transparent = void;
  // Orders by context, then English. Being a template with is_transparent, it lets the map be
  // searched with a PseudoLookup of views, so that a lookup builds no strings.
  template <typename A, typename B>
  bool operator()(const A& a, const B& b) const noexcept {
    const int order = std::string_view(a.context).compare(b.context);
    return order != 0 ? order < 0 : std::string_view(a.english) < std::string_view(b.english);
  }
};

struct PseudoLookup {
  std::string_view context;
  std::string_view english;
};

struct State {
  Language language = Language::kEnglish;
  std::vector<MoFile> files;  // the current language's, the words domain's first
  // While this holds anything, Lookup answers from it alone and ignores `files`.
  std::map<PseudoKey, std::string, PseudoOrder> pseudo;
};

State& Current() {
  static State state;
  return state;
}

std::string_view Lookup(std::string_view context, std::string_view english) noexcept {
  const State& state = Current();
  if (!state.pseudo.empty()) {
    const auto found = state.pseudo.find(PseudoLookup{context, english});
    return found == state.pseudo.end() ? std::string_view() : std::string_view(found->second);
  }
  for (const MoFile& file : Current().files) {
    const std::string_view found = file.Find(context, english);
    // An empty translation counts as none, so a later file may still supply one.
    if (!found.empty()) return found;
  }
  return {};
}

// Form `index` of a translation's NUL-separated forms; empty when it has fewer.
std::string_view Form(std::string_view forms, unsigned index) noexcept {
  // Each round drops one form and its NUL: for index 2 of "a NUL b NUL c", two rounds leave "c".
  for (; index > 0; --index) {
    const std::size_t end = forms.find('\0');
    if (end == std::string_view::npos) return {};
    forms.remove_prefix(end + 1);
  }
  return forms.substr(0, forms.find('\0'));
}

// The pseudo-language's letters for ASCII ones: the same shape, accented.
std::string_view Accented(char c) noexcept {
  static constexpr std::string_view kLower[] = {"á", "ƀ", "ç", "ð", "é", "ƒ", "ĝ", "ĥ", "í", "ĵ", "ķ", "ĺ", "ɱ",
                                                "ñ", "ö", "þ", "ǫ", "ŕ", "š", "ţ", "û", "ṽ", "ŵ", "ẋ", "ý", "ž"};
  static constexpr std::string_view kUpper[] = {"Å", "Ɓ", "Ç", "Ð", "É", "Ƒ", "Ĝ", "Ĥ", "Í", "Ĵ", "Ķ", "Ĺ", "Ṁ",
                                                "Ñ", "Ö", "Þ", "Ǫ", "Ŕ", "Š", "Ţ", "Û", "Ṽ", "Ŵ", "Ẋ", "Ý", "Ž"};
  if (c >= 'a' && c <= 'z') return kLower[c - 'a'];
  if (c >= 'A' && c <= 'Z') return kUpper[c - 'A'];
  return {};
}

}  // namespace

// "Open {0}" becomes "[Öþéñ {0} ~~]": four letters give (4 * 2 + 4) / 5 = 2 signs, the added 4
// rounding the division up. The brackets show on screen where a sentence is cut off or joined from
// pieces.
std::string PseudoText(std::string_view english, bool mirrored) {
  std::string text = mirrored ? "\xe2\x80\xae["  /* U+202E */ : "[";
  std::size_t letters = 0;
  for (std::size_t i = 0; i < english.size(); ++i) {
    if (english[i] == '{') {
      const std::size_t close = english.find('}', i);
      // A brace that is not closed falls through and is copied like any other sign.
      if (close != std::string_view::npos) {  // a placeholder is filled in as it is
        text += english.substr(i, close + 1 - i);
        i = close;
        continue;
      }
    }
    const std::string_view accented = Accented(english[i]);
    if (accented.empty()) {
      text += english[i];
    } else {
      text += accented;
      ++letters;
    }
  }
  // Two fifths longer than the English's letters, in a sign every font has.
  text += ' ';
  text.append((letters * 2 + 4) / 5, '~');
  text += ']';
  if (mirrored) text += "\xe2\x80\xac";  // U+202C
  return text;
}

void UseLanguage(Language language, std::initializer_list<const CatalogDomain*> more) {
  State& state = Current();
  state.language = language;
  state.files.clear();
  state.pseudo.clear();
  const bool pseudo = language == Language::kPseudo || language == Language::kPseudoMirrored;
  auto add = [&](const CatalogDomain& domain) {
    for (const CatalogFile& file : domain.files) {
      if (file.language != language) continue;
      if (!pseudo) {
        // The MoFile keeps a view, so the domain's bytes must stay in place while the language is
        // in use. A malformed catalog is passed over, which leaves its sentences in English.
        MoFile mo(file.mo);
        if (mo.valid()) state.files.push_back(mo);
        continue;
      }
      // A pseudo-language's catalog holds the English: its sentences are made from it.
      ForEachEntry(file.mo, [&](const CatalogEntry& entry) {
        std::string forms;
        for (const std::string_view form : entry.forms) {
          // PseudoText gives at least "[ ]", even for an empty form, so `forms` is empty just
          // before the first one and the separators keep every form at its index.
          if (!forms.empty()) forms += '\0';
          forms += PseudoText(form, IsRightToLeft(language));
        }
        // emplace keeps the entry already there, so the domain added first wins, as it does in the
        // search through `files`.
        state.pseudo.emplace(PseudoKey{std::string(entry.context), std::string(entry.singular)}, std::move(forms));
      });
    }
  };
  add(WordsDomain());
  for (const CatalogDomain* domain : more) {
    if (domain != nullptr) add(*domain);
  }
}

Language CurrentLanguage() noexcept { return Current().language; }

std::string_view Tr(std::string_view english) noexcept { return TrC({}, english); }

std::string_view TrC(std::string_view context, std::string_view english) noexcept {
  if (english.empty()) return english;  // the empty English is the catalog's header
  const std::string_view found = Lookup(context, english);
  // Cut at the first NUL, so that an entry with plural forms yields its first form here.
  return found.empty() ? english : found.substr(0, found.find('\0'));
}

std::string_view TrN(std::string_view singular, std::string_view plural, std::uint64_t n) noexcept {
  const std::string_view english = n == 1 ? singular : plural;
  if (singular.empty()) return english;
  // The singular is the key for every n, and the language's rule picks the form: in Polish, n = 5
  // gives index 2, the third form. A missing form falls back to the English chosen by n == 1.
  const std::string_view form = Form(Lookup({}, singular), PluralForm(Current().language, n));
  return form.empty() ? english : form;
}

// Values go straight to the result and are not scanned again, so braces inside a value stay as
// they are.
std::string Fill(std::string_view pattern, std::initializer_list<Arg> args) {
  std::string text;
  text.reserve(pattern.size());
  while (!pattern.empty()) {
    const std::size_t open = pattern.find('{');
    text += pattern.substr(0, open);
    if (open == std::string_view::npos) break;
    pattern.remove_prefix(open);
    const std::size_t close = pattern.find('}');
    const Arg* match = nullptr;
    if (close != std::string_view::npos) {
      for (const Arg& arg : args) {
        // The search runs on after a match, so of two arguments with the same name the later is
        // used.
        if (pattern.substr(1, close - 1) == arg.name) match = &arg;
      }
    }
    // Just the brace is copied and the scan resumes behind it, so an unknown placeholder stays as
    // written, and "{{name}" gives a brace followed by the value of name.
    if (match == nullptr) {
      text += '{';
      pattern.remove_prefix(1);
    } else {
      text += match->value;
      pattern.remove_prefix(close + 1);
    }
  }
  return text;
}

unsigned PluralForm(Language language, std::uint64_t n) noexcept {
  const std::uint64_t tens = n % 100;
  const std::uint64_t ones = n % 10;
  // The tens test keeps the teens out: 22 is few, 12 is not.
  const bool few = ones >= 2 && ones <= 4 && (tens < 10 || tens >= 20);
  switch (language) {
    case Language::kJapanese:
    case Language::kSimplifiedChinese: return 0;
    case Language::kFrench:
    // Zero takes the singular form here, unlike in the default rule at the end.
    case Language::kBrazilianPortuguese: return n > 1 ? 1 : 0;
    case Language::kPolish: return n == 1 ? 0 : few ? 1 : 2;
    // 1, 21 and 101 take form 0 but 11 takes form 2; in the Polish rule above, 21 takes form 2.
    case Language::kRussian: return ones == 1 && tens != 11 ? 0 : few ? 1 : 2;
    case Language::kEnglish:
    case Language::kGerman:
    case Language::kSpanish:
    case Language::kItalian:
    case Language::kPseudo:
    case Language::kPseudoMirrored: break;
  }
  return n != 1 ? 1 : 0;
}

// States the rules of PluralForm in gettext's notation. The two must change together, or forms
// ordered by one rule would be picked by the other.
std::string_view PluralFormsHeader(Language language) noexcept {
  switch (language) {
    case Language::kJapanese:
    case Language::kSimplifiedChinese: return "nplurals=1; plural=0;";
    case Language::kFrench:
    case Language::kBrazilianPortuguese: return "nplurals=2; plural=(n > 1);";
    case Language::kPolish:
      return "nplurals=3; plural=(n==1 ? 0 : n%10>=2 && n%10<=4 && (n%100<10 || n%100>=20) ? 1 : 2);";
    case Language::kRussian:
      return "nplurals=3; plural=(n%10==1 && n%100!=11 ? 0 : n%10>=2 && n%10<=4 && (n%100<10 || n%100>=20) ? 1 : "
             "2);";
    case Language::kEnglish:
    case Language::kGerman:
    case Language::kSpanish:
    case Language::kItalian:
    case Language::kPseudo:
    case Language::kPseudoMirrored: break;
  }
  return "nplurals=2; plural=(n != 1);";
}

// A malformed catalog gives false without a single visit.
bool ForEachEntry(std::string_view mo, const std::function<void(const CatalogEntry&)>& visit) {
  const MoFile file(mo);
  if (!file.valid()) return false;
  for (std::uint32_t i = 0; i < file.count(); ++i) {
    std::string_view key = file.Original(i);
    if (key.empty()) continue;  // the header
    CatalogEntry entry;
    // The context comes off before the NUL is looked for, so "menu EOT Open NUL Open all" splits
    // into context "menu", singular "Open" and plural "Open all".
    if (const std::size_t eot = key.find('\x04'); eot != std::string_view::npos) {
      entry.context = key.substr(0, eot);
      key.remove_prefix(eot + 1);
    }
    const std::size_t nul = key.find('\0');
    entry.singular = key.substr(0, nul);
    if (nul != std::string_view::npos) entry.plural = key.substr(nul + 1);
    std::vector<std::string_view> forms;
    std::string_view translation = file.Translation(i);
    // Yields one form more than there are NULs, so even an empty translation gives one, empty,
    // form.
    while (true) {
      const std::size_t end = translation.find('\0');
      forms.push_back(translation.substr(0, end));
      if (end == std::string_view::npos) break;
      translation.remove_prefix(end + 1);
    }
    entry.forms = forms;
    visit(entry);
  }
  return true;
}

std::string_view CatalogHeader(std::string_view mo) noexcept {
  const MoFile file(mo);
  if (!file.valid()) return {};
  // The header's empty English sorts first.
  if (file.count() == 0 || !file.Original(0).empty()) return {};
  return file.Translation(0);
}

}  // namespace velkaro::words
