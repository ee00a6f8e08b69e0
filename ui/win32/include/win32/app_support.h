// Small pieces shared by the dialogs and the application object: the program's
// name and folder, its message box, its strings and window placement.
// Everything here runs on the calling thread; nothing throws except on memory
// exhaustion.
#pragma once

#include <windows.h>

#include <filesystem>
#include <string>

namespace velkaro::win32 {

// The full path of the running program file (GetModuleFileNameW, any length).
std::filesystem::path ProgramFile();

// The program file's name without folder and extension: the caption of every
// message box the program shows.
std::wstring ProgramName();

// A modal box with `text`, one OK button and the exclamation icon, captioned
// with ProgramName(), owned by `owner`'s last active pop-up (so a box over an
// open About box is modal to that box), read right to left in a right-to-left
// language. Returns MessageBoxW's result.
int AppMessageBox(HWND owner, const std::wstring& text);

// String `id` from `instance`'s resources in the current language (English when
// that has none: win32/dialog_language.h); empty when there is none.
std::wstring LoadResString(HINSTANCE instance, UINT id);

// Moves `window` so that it is centred over `over`, or over the primary
// monitor's work area when `over` is null, and kept inside that work area.
void CenterWindow(HWND window, HWND over);

// Where an icon `iconSize` wide lies in a client area `clientSize` wide when
// centred: (clientSize - iconSize + 1) / 2, truncated toward zero.
constexpr int IconOrigin(int clientSize, int iconSize) noexcept { return (clientSize - iconSize + 1) / 2; }

}  // namespace velkaro::win32
