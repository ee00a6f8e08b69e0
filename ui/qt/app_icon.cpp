#include "app_icon.h"

#include <QString>

namespace velkaro::ui {

QIcon AppIcon() {
  QIcon icon;
  for (int size : {16, 24, 32, 48, 64, 128, 256}) {
    icon.addFile(QStringLiteral(":/icons/velkaro-widescreen-%1.png").arg(size), QSize(size, size));
  }
  return icon;
}

}  // namespace velkaro::ui
