#include "qt/help_command.h"

#include <QCoreApplication>

#include "app_message_box.h"

namespace velkaro::ui {

void ShowHelpFailed(QWidget* dialog) {
  AppMessageBox(dialog, QCoreApplication::translate("HelpCommand", "Failed to launch help."));
}

void RunHelpCommand(const HelpHandler& handler, QWidget* dialog, const QString& anchor) {
  if (handler) {
    handler(dialog, anchor);
  } else {
    ShowHelpFailed(dialog);
  }
}

}  // namespace velkaro::ui
