// The About box: the program's icon, name, version and credit line, opened
// from the main dialog's system menu. Modal, on the calling thread; reports
// nothing.
#pragma once

#include <windows.h>

#include "win32/help_command.h"

class CAboutDlg {
 public:
  // The box's resources come from `instance` (null: the program file).
  explicit CAboutDlg(HINSTANCE instance = nullptr);

  // The help command of F1 in the box; without one, F1 says that help failed.
  void SetHelpHandler(velkaro::win32::HelpHandler help) { m_help = std::move(help); }

  // Runs the box over `owner`, disabled meanwhile, until OK, Esc or its close
  // box; returns IDOK or IDCANCEL, or -1 when it could not be created.
  INT_PTR DoModal(HWND owner);

 private:
  static INT_PTR CALLBACK DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

  HINSTANCE m_hInstance;
  velkaro::win32::HelpHandler m_help;
};
