// Velkaro_Widescreen: patches a game's executable so that its 640 x 480 mode
// runs at a wide resolution.
#include "ui/velkaro_widescreen_app.h"

int main(int argc, char** argv) {
  CVelkaro_WidescreenApp theApp(argc, argv);
  return theApp.InitInstance();
}
