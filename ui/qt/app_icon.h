// The program's icon, in every size it ships.
#pragma once

#include <QIcon>

namespace velkaro::ui {

// The icon from the program's resources, 16 to 256 pixels.
QIcon AppIcon();

}  // namespace velkaro::ui
