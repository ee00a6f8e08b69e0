// Pictures of the real main dialog and About box as the user's locale shows
// them, for the README: qt_screenshots <main dialog PNG> <About box PNG>.
// Each picture is the window's contents as the toolkit draws them, taken once
// the window is on the screen.
#include <QDialog>
#include <QPixmap>
#include <QtTest>
#include <cstdio>

#include "qt/about_dlg.h"
#include "qt/velkaro_widescreen_app.h"
#include "qt/velkaro_widescreen_dlg.h"

namespace {

bool Shoot(QDialog& dialog, const char* file) {
  dialog.show();
  if (!QTest::qWaitForWindowExposed(&dialog)) {
    std::fprintf(stderr, "qt_screenshots: the window for %s never showed\n", file);
    return false;
  }
  if (!dialog.grab().save(QString::fromLocal8Bit(file), "PNG")) {
    std::fprintf(stderr, "qt_screenshots: cannot write %s\n", file);
    return false;
  }
  std::printf("wrote %s\n", file);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: qt_screenshots <main dialog PNG> <About box PNG>\n");
    return 2;
  }
  CVelkaro_WidescreenApp app(1, argv);  // the language as the locale gives it
  CVelkaro_WidescreenDlg dlg;
  if (!Shoot(dlg, argv[1])) return 1;
  CAboutDlg about(&dlg);
  return Shoot(about, argv[2]) ? 0 : 1;
}
