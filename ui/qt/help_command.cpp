#include "qt/help_command.h"

#include "app_message_box.h"
#include "shown_text.h"
#include "words/dialog_words.h"

namespace velkaro::ui {

void ShowHelpFailed(QWidget* dialog) { AppMessageBox(dialog, ToQString(words::HelpFailedMessage())); }

void RunHelpCommand(const HelpHandler& handler, QWidget* dialog, const QString& anchor) {
  if (handler) {
    handler(dialog, anchor);
  } else {
    ShowHelpFailed(dialog);
  }
}

}  // namespace velkaro::ui
