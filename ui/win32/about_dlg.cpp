/*
 * Shows the About box as a modal dialog: DoModal passes the object's address as the creation
 * parameter, and the static procedure stores it in the window's user data, where F1 finds it to
 * reach the box's help handler.
 */
#include "about_dlg.h"

#include "win32/app_support.h"
#include "win32/dialog_language.h"
#include "win32/resource.h"

// A null instance becomes the handle of the process's own executable.
CAboutDlg::CAboutDlg(HINSTANCE instance) : m_hInstance(instance != nullptr ? instance : GetModuleHandleW(nullptr)) {}

INT_PTR CAboutDlg::DoModal(HWND owner) {
  return velkaro::win32::DialogInLanguage(m_hInstance, IDD_ABOUT_DIALOG, owner, &CAboutDlg::DialogProc,
                                          reinterpret_cast<LPARAM>(this));
}

INT_PTR CALLBACK CAboutDlg::DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      // The object, handed over as an integer, is the box's user data.
      SetWindowLongPtrW(hwnd, DWLP_USER, lParam);
      velkaro::win32::CenterWindow(hwnd, GetWindow(hwnd, GW_OWNER));
      return TRUE;  // the focus goes to OK, the first tab stop
    case WM_COMMAND:
      // Esc arrives as IDCANCEL even when the dialog has no Cancel button.
      if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
        EndDialog(hwnd, LOWORD(wParam));
        return TRUE;
      }
      return FALSE;
    case WM_CLOSE: EndDialog(hwnd, IDCANCEL); return TRUE;
    case WM_HELP: {
      const auto* box = reinterpret_cast<const CAboutDlg*>(  // NOLINT(performance-no-int-to-ptr): set at WM_INITDIALOG
          GetWindowLongPtrW(hwnd, DWLP_USER));
      // The user data is zero until WM_INITDIALOG stores the pointer, so a default-constructed
      // handler covers an earlier WM_HELP.
      velkaro::win32::RunHelpCommand(box != nullptr ? box->m_help : velkaro::win32::HelpHandler(), hwnd);
      return TRUE;
    }
    default: return FALSE;
  }
}
