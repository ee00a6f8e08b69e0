#include "win32/help_command.h"

#include "system/text.h"
#include "win32/app_support.h"
#include "words/dialog_words.h"

namespace velkaro::win32 {

void ShowHelpFailed(HWND dialog) { AppMessageBox(dialog, Widen(words::HelpFailedMessage())); }

void RunHelpCommand(const HelpHandler& handler, HWND dialog) {
  if (handler) {
    handler(dialog);
  } else {
    ShowHelpFailed(dialog);
  }
}

}  // namespace velkaro::win32
