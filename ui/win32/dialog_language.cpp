/*
 * Picks dialog resources by the program's own language rather than leaving the choice to Windows.
 * A language becomes a LANGID, the LANGID selects the resource with English as second choice, and
 * the dialog is run from the template found that way. String loading shares the same lookup, so
 * texts and templates follow one rule.
 */
#include "win32/dialog_language.h"

#include "words/catalog.h"

namespace velkaro::win32 {

LANGID ResourceLanguage(Language language) noexcept {
  switch (language) {
    case Language::kEnglish: return MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US);
    case Language::kGerman: return MAKELANGID(LANG_GERMAN, SUBLANG_GERMAN);
    case Language::kFrench: return MAKELANGID(LANG_FRENCH, SUBLANG_FRENCH);
    case Language::kSpanish: return MAKELANGID(LANG_SPANISH, SUBLANG_SPANISH_MODERN);
    case Language::kItalian: return MAKELANGID(LANG_ITALIAN, SUBLANG_ITALIAN);
    case Language::kPolish: return MAKELANGID(LANG_POLISH, SUBLANG_DEFAULT);
    case Language::kBrazilianPortuguese: return MAKELANGID(LANG_PORTUGUESE, SUBLANG_PORTUGUESE_BRAZILIAN);
    case Language::kRussian: return MAKELANGID(LANG_RUSSIAN, SUBLANG_DEFAULT);
    case Language::kJapanese: return MAKELANGID(LANG_JAPANESE, SUBLANG_DEFAULT);
    case Language::kSimplifiedChinese: return MAKELANGID(LANG_CHINESE, SUBLANG_CHINESE_SIMPLIFIED);
    case Language::kPseudo: return 0x0501;          // qps-ploc
    case Language::kPseudoMirrored: return 0x09FF;  // qps-plocm
  }
  // Reached only by a value outside the cases above, which is then treated as English.
  return MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US);
}

HRSRC FindInLanguage(HINSTANCE instance, LPCWSTR type, LPCWSTR name, Language language) noexcept {
  if (HRSRC found = FindResourceExW(instance, type, name, ResourceLanguage(language))) {
    return found;
  }
  // For English this repeats the first lookup and ends in null again.
  return FindResourceExW(instance, type, name, ResourceLanguage(Language::kEnglish));
}

// DialogBoxParamW would choose the template's language itself, so the template is located here and
// passed on from memory. A missing one gives -1, like a box that cannot be created, and `param`
// reaches `proc` as the lParam of WM_INITDIALOG.
INT_PTR DialogInLanguage(HINSTANCE instance, UINT id, HWND owner, DLGPROC proc, LPARAM param) noexcept {
  const HRSRC found = FindInLanguage(instance, RT_DIALOG, MAKEINTRESOURCEW(id), words::CurrentLanguage());
  const HGLOBAL loaded = found != nullptr ? LoadResource(instance, found) : nullptr;
  const auto* dialog = loaded != nullptr ? static_cast<const DLGTEMPLATE*>(LockResource(loaded)) : nullptr;
  if (dialog == nullptr) {
    return -1;
  }
  return DialogBoxIndirectParamW(instance, dialog, owner, proc, param);
}

}  // namespace velkaro::win32
