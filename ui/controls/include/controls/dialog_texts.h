// The dialogs' other texts, in English, that both dialogs show through
// words::Tr: the About box and its menu entry. With the control table's
// captions they are the dialogs domain's share of both front ends (po/dialogs/).
//
// Constants only: usable from any thread.
#pragma once

#include "words/catalog.h"

namespace velkaro::ui {

// The About box's title.
inline constexpr const char* kAboutCaption = words::Untranslated("About Velkaro_Widescreen").data();

// TRANSLATORS: The About box's first line; {version} is the program's version, such as 1.0.
inline constexpr const char* kAboutVersion = words::Untranslated("Velkaro_Widescreen Version {version}").data();

// TRANSLATORS: The About box's second line: Quillmark is the maker's name and stays as it is.
inline constexpr const char* kAboutCopyright = words::Untranslated("Quillmark - March 2016").data();

// The About box's button that closes it.
inline constexpr const char* kAboutOk = words::Untranslated("OK").data();

// TRANSLATORS: The menu entry that opens the About box; & marks the access key.
inline constexpr const char* kAboutMenuEntry = words::Untranslated("&About Velkaro_Widescreen...").data();

}  // namespace velkaro::ui
