#include "words/dialog_words.h"

#include "words/catalog.h"

#ifdef _WIN32
#include "system/text.h"
#endif

namespace velkaro::words {

std::string_view PatchedMessage() noexcept { return Tr("Patched Successfully!"); }

std::string_view NotPatchedMessage() noexcept { return Tr("Not Patched!"); }

std::string_view HelpFailedMessage() noexcept { return Tr("Failed to launch help."); }

std::string_view ChooserTitle() noexcept { return Tr("Open Velkaro EXE File"); }

std::string_view ExeFilesFilter() noexcept {  // TRANSLATORS: a file chooser's filter; the pattern *.exe stays as it is.
  return Tr("EXE Files *.exe");
}

std::string_view AllFilesFilter() noexcept { return Tr("All Files *.*"); }

#ifdef _WIN32
// The name stays UTF-16 as it came: a name that is not valid UTF-16 is shown
// as the system gives it, not converted.
std::wstring PatchingReason(std::wstring_view name) {
  // TRANSLATORS: why Windows waits to log off; {file} is a file's name.
  const std::string_view pattern = Tr("Patching {file}");
  const std::size_t at = pattern.find("{file}");
  if (at == std::string_view::npos) return Widen(pattern);
  return Widen(pattern.substr(0, at)) + std::wstring(name) + Widen(pattern.substr(at + 6));
}
#endif

}  // namespace velkaro::words
