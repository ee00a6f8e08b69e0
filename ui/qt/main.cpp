// Velkaro_Widescreen: patches a game's executable so that its 640 x 480 mode
// runs at a wide resolution.
#include <cstdio>
#include <cstdlib>

#include "ui/qt/velkaro_widescreen_app.h"

namespace {

bool IsSet(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0';
}

}  // namespace

int main(int argc, char** argv) {
  // Without any display the toolkit would abort; say why instead.
  if (!IsSet("DISPLAY") && !IsSet("WAYLAND_DISPLAY") && !IsSet("QT_QPA_PLATFORM")) {
    std::fputs(
        "Velkaro_Widescreen: no display found (neither DISPLAY nor WAYLAND_DISPLAY is set); "
        "the program needs a graphical session.\n",
        stderr);
    return 1;
  }
  CVelkaro_WidescreenApp theApp(argc, argv);
  return theApp.InitInstance();
}
