#include "ui/win32/about_dlg.h"

#include "ui/win32/app_support.h"
#include "ui/win32/resource.h"
#include "ui/win32/velkaro_widescreen_app.h"

CAboutDlg::CAboutDlg(HINSTANCE instance) : m_hInstance(instance != nullptr ? instance : GetModuleHandleW(nullptr)) {}

INT_PTR CAboutDlg::DoModal(HWND owner) {
  return DialogBoxParamW(m_hInstance, MAKEINTRESOURCEW(IDD_ABOUT_DIALOG), owner, &CAboutDlg::DialogProc, 0);
}

INT_PTR CALLBACK CAboutDlg::DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM /*lParam*/) {
  switch (message) {
    case WM_INITDIALOG:
      velkaro::win32::CenterWindow(hwnd, GetWindow(hwnd, GW_OWNER));
      return TRUE;  // the focus goes to OK, the first tab stop
    case WM_COMMAND:
      if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
        EndDialog(hwnd, LOWORD(wParam));
        return TRUE;
      }
      return FALSE;
    case WM_CLOSE: EndDialog(hwnd, IDCANCEL); return TRUE;
    case WM_HELP:
      if (CVelkaro_WidescreenApp* app = CVelkaro_WidescreenApp::Instance()) {
        app->OnHelp(hwnd);
      } else {
        velkaro::win32::AppMessageBox(hwnd, L"Failed to launch help.");
      }
      return TRUE;
    default: return FALSE;
  }
}
