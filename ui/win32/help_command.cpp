#include "win32/help_command.h"

#include "win32/app_support.h"

namespace velkaro::win32 {

void ShowHelpFailed(HWND dialog) { AppMessageBox(dialog, L"Failed to launch help."); }

void RunHelpCommand(const HelpHandler& handler, HWND dialog) {
  if (handler) {
    handler(dialog);
  } else {
    ShowHelpFailed(dialog);
  }
}

}  // namespace velkaro::win32
