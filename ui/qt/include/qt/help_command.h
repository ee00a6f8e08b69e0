// The help command's seam: the application object serves F1 and sets its
// handler on the main dialog, which hands it on to the boxes it opens. A
// dialog without a handler says that help failed.
#pragma once

#include <QString>
#include <functional>

class QWidget;

namespace velkaro::ui {

// Serves F1 pressed in `dialog`, whose section of the user guide is `anchor`. UI thread.
using HelpHandler = std::function<void(QWidget* dialog, const QString& anchor)>;

// Tells the user, in the program's message box over `dialog`, that help could not be launched. UI thread.
void ShowHelpFailed(QWidget* dialog);

// F1 in `dialog`: `handler`, or ShowHelpFailed when there is none. UI thread.
void RunHelpCommand(const HelpHandler& handler, QWidget* dialog, const QString& anchor);

}  // namespace velkaro::ui
