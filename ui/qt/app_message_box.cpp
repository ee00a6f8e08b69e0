#include "app_message_box.h"

#include <QCoreApplication>
#include <QMessageBox>

namespace velkaro::ui {

void AppMessageBox(QWidget* owner, const QString& text) {
  QMessageBox box(QMessageBox::Warning, QCoreApplication::applicationName(), text, QMessageBox::Ok, owner);
  box.setTextFormat(Qt::PlainText);
  box.exec();
}

}  // namespace velkaro::ui
