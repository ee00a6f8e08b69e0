#include "qt/help_command.h"

#include <QString>
#include <string_view>

#include "app_message_box.h"
#include "words/dialog_words.h"

namespace velkaro::ui {

void ShowHelpFailed(QWidget* dialog) {
  const std::string_view text = words::HelpFailedMessage();
  AppMessageBox(dialog, QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
}

void RunHelpCommand(const HelpHandler& handler, QWidget* dialog, const QString& anchor) {
  if (handler) {
    handler(dialog, anchor);
  } else {
    ShowHelpFailed(dialog);
  }
}

}  // namespace velkaro::ui
