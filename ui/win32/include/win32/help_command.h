// The help command's seam: the application object serves F1 and sets its
// handler on the main dialog, which hands it on to the boxes it opens. A
// dialog without a handler says that help failed.
#pragma once

#include <windows.h>

#include <functional>

namespace velkaro::win32 {

// Serves F1 pressed in `dialog` (WM_HELP). Dialog's thread.
using HelpHandler = std::function<void(HWND dialog)>;

// Tells the user, in the program's message box over `dialog`, that help could not be launched.
// Dialog's thread.
void ShowHelpFailed(HWND dialog);

// F1 in `dialog`: `handler`, or ShowHelpFailed when there is none. Dialog's thread.
void RunHelpCommand(const HelpHandler& handler, HWND dialog);

}  // namespace velkaro::win32
