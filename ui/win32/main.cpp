// Velkaro_Widescreen: patches a game's executable so that its 640 x 480 mode
// runs at a wide resolution.
#include <windows.h>

#include "win32/velkaro_widescreen_app.h"

// The command line is ignored.
int WINAPI wWinMain(HINSTANCE hInstance, HINSTANCE /*hPrevInstance*/, PWSTR /*pCmdLine*/, int /*nCmdShow*/) {
  CVelkaro_WidescreenApp theApp(hInstance);
  return theApp.InitInstance();
}
