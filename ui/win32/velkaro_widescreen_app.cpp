#include "win32/velkaro_widescreen_app.h"

#include <commctrl.h>
#include <objbase.h>
#include <shellapi.h>

#include <system_error>

#include "win32/app_support.h"
#include "win32/velkaro_widescreen_dlg.h"
#include "words/catalog.h"

namespace {

// The guide beside the program, under the name the build gives it.
constexpr auto kHelpFileName = L"" VELKARO_GUIDE_NAME;

}  // namespace

CVelkaro_WidescreenApp::CVelkaro_WidescreenApp(HINSTANCE instance)
    : m_hInstance(instance != nullptr ? instance : GetModuleHandleW(nullptr)),
      m_strHelpFile((velkaro::win32::ProgramFile().parent_path() / kHelpFileName).wstring()),
      m_language(velkaro::UserLanguage()),
      m_helpOpener(&CVelkaro_WidescreenApp::ShellOpen) {
  // Before any thread: the dialogs, their boxes and the chooser speak the user's language.
  velkaro::words::UseLanguage(m_language, {&velkaro::words::DialogsDomain()});
  if (velkaro::IsRightToLeft(m_language)) {
    SetProcessDefaultLayout(LAYOUT_RTL);  // the boxes and the chooser too, not just the templates
  }
}

CVelkaro_WidescreenApp::~CVelkaro_WidescreenApp() = default;

int CVelkaro_WidescreenApp::InitInstance() {
  INITCOMMONCONTROLSEX InitCtrls{};
  InitCtrls.dwSize = sizeof(InitCtrls);
  InitCtrls.dwICC = ICC_WIN95_CLASSES;
  InitCommonControlsEx(&InitCtrls);

  // The shell's chooser and document opener may use COM on this thread.
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);

  {
    CVelkaro_WidescreenDlg dlg(m_hInstance);
    dlg.SetHelpHandler(HelpCommand());
    dlg.DoModal();
  }

  if (SUCCEEDED(com)) {
    CoUninitialize();
  }
  return 0;
}

bool CVelkaro_WidescreenApp::ShellOpen(HWND owner, const std::wstring& file) {
  const HINSTANCE result = ShellExecuteW(owner, L"open", file.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
  // Values above 32 mean success.
  return reinterpret_cast<INT_PTR>(result) > 32;
}

std::wstring CVelkaro_WidescreenApp::GuideFile() const {
  if (m_strHelpFile.empty()) return m_strHelpFile;
  std::wstring translated = velkaro::TranslatedFile(m_strHelpFile, m_language).wstring();
  std::error_code error;
  return std::filesystem::is_regular_file(translated, error) ? translated : m_strHelpFile;
}

void CVelkaro_WidescreenApp::OnHelp(HWND dialog) {
  bool shown = false;
  std::error_code error;
  const std::wstring guide = GuideFile();
  if (!guide.empty() && std::filesystem::is_regular_file(guide, error) && m_helpOpener) {
    shown = m_helpOpener(dialog, guide);
  }
  if (!shown) {
    velkaro::win32::ShowHelpFailed(dialog);
  }
}
