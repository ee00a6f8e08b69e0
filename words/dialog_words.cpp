#include "words/dialog_words.h"

#ifdef _WIN32
#include "system/text.h"
#endif

namespace velkaro::words {

std::string_view PatchedMessage() noexcept { return "Patched Successfully!"; }

std::string_view NotPatchedMessage() noexcept { return "Not Patched!"; }

std::string_view HelpFailedMessage() noexcept { return "Failed to launch help."; }

std::string_view ChooserTitle() noexcept { return "Open Velkaro EXE File"; }

std::string_view ExeFilesFilter() noexcept { return "EXE Files *.exe"; }

std::string_view AllFilesFilter() noexcept { return "All Files *.*"; }

#ifdef _WIN32
// The name stays UTF-16 as it came: a name that is not valid UTF-16 is shown
// as the system gives it, not converted.
std::wstring PatchingReason(std::wstring_view name) { return Widen("Patching ") + std::wstring(name); }
#endif

}  // namespace velkaro::words
