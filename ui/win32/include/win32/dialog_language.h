// The language of the dialogs' resources: the templates and strings are loaded
// in the language the words layer speaks (velkaro::words::CurrentLanguage, which
// the program chooses at start-up by the user's UI language), from the LANGUAGE
// blocks that ui/win32/translate_resources.cmake writes; what that language
// lacks is loaded in English. Any thread; failures are the dialog functions'
// own (-1 from DialogInLanguage, an empty string from LoadResString).
#pragma once

#include <windows.h>

#include "system/user_language.h"

namespace velkaro::win32 {

// The LANGID that the resources of `language` carry: Windows' own for each
// language, its pseudo-locales' (qps-ploc, qps-plocm) for the pseudo-languages.
LANGID ResourceLanguage(Language language) noexcept;

// The resource `name` of `type` in `language`, else in English; null when neither has it.
HRSRC FindInLanguage(HINSTANCE instance, LPCWSTR type, LPCWSTR name, Language language) noexcept;

// DialogBoxParamW with dialog template `id` in the current language.
INT_PTR DialogInLanguage(HINSTANCE instance, UINT id, HWND owner, DLGPROC proc, LPARAM param) noexcept;

}  // namespace velkaro::win32
