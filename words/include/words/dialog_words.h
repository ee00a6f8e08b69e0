// The words both dialogs say alike, whatever their toolkit (Qt, Win32): a
// run's result, the help that could not be shown, the file chooser's title
// and filter names, and why a log-off waits. The dialog templates keep their
// own labels. Pure; nothing throws but memory exhaustion; any thread.
#pragma once

#include <string_view>

#ifdef _WIN32
#include <string>
#endif

namespace velkaro::words {

// A run's end, in its result box: the file holds the size now, or it does not.
std::string_view PatchedMessage() noexcept;
std::string_view NotPatchedMessage() noexcept;

// The help command's box when the guide is missing or cannot be shown.
std::string_view HelpFailedMessage() noexcept;

// The file chooser's title, and the names of its two filters: executables
// (pattern *.exe) and every file.
std::string_view ChooserTitle() noexcept;
std::string_view ExeFilesFilter() noexcept;
std::string_view AllFilesFilter() noexcept;

#ifdef _WIN32
// The reason Windows shows for a log-off that waits for a run on `name` (a
// file name as the system gives it): "Patching <name>".
std::wstring PatchingReason(std::wstring_view name);
#endif

}  // namespace velkaro::words
