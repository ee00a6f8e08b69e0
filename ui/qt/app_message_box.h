// The program's one kind of message: the text in a modal box captioned with
// the application name, with the warning icon and a single OK button.
#pragma once

#include <QString>

class QWidget;

namespace velkaro::ui {

// Shows `text` modally over `owner` (its parent) and returns once the user has
// closed the box. UI thread only.
void AppMessageBox(QWidget* owner, const QString& text);

}  // namespace velkaro::ui
