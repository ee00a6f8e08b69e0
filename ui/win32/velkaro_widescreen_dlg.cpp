#include "win32/velkaro_widescreen_dlg.h"

#include <commctrl.h>
#include <commdlg.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "about_dlg.h"
#include "system/text.h"
#include "win32/app_support.h"
#include "win32/dialog_language.h"
#include "win32/resource.h"
#include "words/dialog_words.h"

namespace {

// Posted to the dialog by a worker that waits for a view operation.
constexpr UINT kRunPendingCall = WM_APP + 1;

// The chooser's filter block: display text and pattern, pair by pair, each
// ended by a NUL, and the block by another.
std::wstring ExeFilter() {
  using namespace std::string_literals;
  return velkaro::Widen(velkaro::words::ExeFilesFilter()) + L"\0*.exe\0"s +
         velkaro::Widen(velkaro::words::AllFilesFilter()) + L"\0*.*\0"s;
}

// Room for a chosen path of any length the system allows.
constexpr DWORD kMaxChosenPath = 32768;

// The radio buttons of each group, in template order; a button's position is the group's value.
constexpr int kResolutionButtons[] = {IDC_RES_1280X720, IDC_RES_1366X768, IDC_RES_1920X1080};
constexpr int kEditionButtons[] = {IDC_EDITION_1, IDC_EDITION_2};

template <std::size_t N>
void DDX_Radio(HWND dialog, bool bSaveAndValidate, const int (&buttons)[N], int& value) {
  if (bSaveAndValidate) {
    value = -1;
    for (std::size_t i = 0; i < N; ++i) {
      if (IsDlgButtonChecked(dialog, buttons[i]) == BST_CHECKED) {
        value = static_cast<int>(i);
        break;
      }
    }
    return;
  }
  for (std::size_t i = 0; i < N; ++i) {
    CheckDlgButton(dialog, buttons[i], static_cast<int>(i) == value ? BST_CHECKED : BST_UNCHECKED);
  }
}

std::wstring CurrentDirectory() {
  const DWORD size = GetCurrentDirectoryW(0, nullptr);
  if (size == 0) {
    return {};
  }
  std::wstring dir(size, L'\0');
  const DWORD length = GetCurrentDirectoryW(size, dir.data());
  dir.resize(length < size ? length : 0);
  return dir;
}

}  // namespace

CVelkaro_WidescreenDlg::CVelkaro_WidescreenDlg(HINSTANCE instance)
    : m_hInstance(instance != nullptr ? instance : GetModuleHandleW(nullptr)),
      m_chooseFile(&CVelkaro_WidescreenDlg::ChooseExeFile),
      m_beep([] { MessageBeep(MB_OK); }) {
  // The run's end releases the log-off it held, on the dialog's thread.
  m_run.SetRunEndHandler([this] { CallOnUiThread([this] { AllowShutdown(); }); });
  // The standard large size; a shared icon, never destroyed.
  m_hAppIcon = static_cast<HICON>(LoadImageW(m_hInstance, MAKEINTRESOURCEW(IDI_APP_ICON), IMAGE_ICON,
                                             GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON), LR_SHARED));
}

CVelkaro_WidescreenDlg::~CVelkaro_WidescreenDlg() {
  {
    std::lock_guard lock(m_callMutex);
    m_closing = true;
  }
  m_callDone.notify_all();
  m_run.Join();
}

INT_PTR CVelkaro_WidescreenDlg::DoModal(HWND parent) {
  m_threadId = GetCurrentThreadId();
  return velkaro::win32::DialogInLanguage(m_hInstance, IDD_MAIN_DIALOG, parent, &CVelkaro_WidescreenDlg::DialogProc,
                                          reinterpret_cast<LPARAM>(this));
}

INT_PTR CALLBACK CVelkaro_WidescreenDlg::DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // Win32 hands the object over as an integer: the dialog's user data, set from WM_INITDIALOG's lParam.
  auto* dlg = reinterpret_cast<CVelkaro_WidescreenDlg*>(  // NOLINT(performance-no-int-to-ptr)
      GetWindowLongPtrW(hwnd, DWLP_USER));
  if (message == WM_INITDIALOG) {
    dlg = reinterpret_cast<CVelkaro_WidescreenDlg*>(lParam);  // NOLINT(performance-no-int-to-ptr)
    SetWindowLongPtrW(hwnd, DWLP_USER, lParam);
    dlg->m_hWnd = hwnd;
  }
  if (dlg == nullptr) {
    return FALSE;  // messages before WM_INITDIALOG (WM_SETFONT)
  }
  return dlg->OnMessage(message, wParam, lParam);
}

INT_PTR CVelkaro_WidescreenDlg::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG: return OnInitDialog();
    case WM_SYSCOMMAND: return OnSysCommand(static_cast<UINT>(wParam)) ? TRUE : FALSE;
    case WM_PAINT: return OnPaint() ? TRUE : FALSE;
    case WM_QUERYDRAGICON:
      // Returned as the message's result.
      return reinterpret_cast<INT_PTR>(m_hAppIcon);
    case WM_COMMAND:
      if (LOWORD(wParam) == IDC_GO && HIWORD(wParam) == BN_CLICKED) {
        OnBnClickedGo();
        return TRUE;
      }
      if (LOWORD(wParam) == IDCANCEL) {
        OnCancel();
        return TRUE;
      }
      return FALSE;
    case WM_CLOSE: OnCancel(); return TRUE;
    case WM_HELP: OnHelp(); return TRUE;
    case WM_QUERYENDSESSION: OnQueryEndSession(); return TRUE;
    case kRunPendingCall: RunPendingCall(lParam); return TRUE;
    case WM_DESTROY: OnDestroy(); return FALSE;
    default: return FALSE;
  }
}

BOOL CVelkaro_WidescreenDlg::OnInitDialog() {
  const HWND hwnd = m_hWnd;
  m_progress = GetDlgItem(hwnd, IDC_PROGRESS);
  m_btnGo = GetDlgItem(hwnd, IDC_GO);
  m_btnCancel = GetDlgItem(hwnd, IDCANCEL);
  UpdateData(false);

  // Decorations: the About entry at the end of the system menu, the icons.
  if (HMENU menu = GetSystemMenu(hwnd, FALSE)) {
    const std::wstring strAboutMenu = velkaro::win32::LoadResString(m_hInstance, IDS_ABOUT_MENU);
    if (!strAboutMenu.empty()) {
      AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
      AppendMenuW(menu, MF_STRING, IDM_ABOUT, strAboutMenu.c_str());
    }
  }
  SendMessageW(hwnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_hAppIcon));
  SendMessageW(hwnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_hAppIcon));

  velkaro::win32::CenterWindow(hwnd, nullptr);
  return TRUE;  // the focus goes to the first tab stop, "Go!"
}

bool CVelkaro_WidescreenDlg::OnSysCommand(UINT nID) {
  // The low four bits belong to the system.
  if ((nID & 0xFFF0) != IDM_ABOUT) {
    return false;  // moving, closing and the rest: the default processing
  }
  CAboutDlg dlgAbout(m_hInstance);
  dlgAbout.SetHelpHandler(m_help);
  dlgAbout.DoModal(m_hWnd);
  return true;
}

bool CVelkaro_WidescreenDlg::OnPaint() {
  const HWND hwnd = m_hWnd;
  if (!IsIconic(hwnd)) {
    return false;  // the dialog's own painting
  }
  PAINTSTRUCT ps{};
  HDC dc = BeginPaint(hwnd, &ps);
  SendMessageW(hwnd, WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
  const int cx = GetSystemMetrics(SM_CXICON);
  const int cy = GetSystemMetrics(SM_CYICON);
  RECT rect{};
  GetClientRect(hwnd, &rect);
  const int x = velkaro::win32::IconOrigin(rect.right - rect.left, cx);
  const int y = velkaro::win32::IconOrigin(rect.bottom - rect.top, cy);
  DrawIcon(dc, x, y, m_hAppIcon);
  EndPaint(hwnd, &ps);
  return true;
}

void CVelkaro_WidescreenDlg::UpdateData(bool bSaveAndValidate) {
  const HWND hwnd = m_hWnd;
  if (hwnd == nullptr) {
    return;
  }
  DDX_Radio(hwnd, bSaveAndValidate, kResolutionButtons, m_nResolution);
  DDX_Radio(hwnd, bSaveAndValidate, kEditionButtons, m_nEdition);
}

void CVelkaro_WidescreenDlg::OnCancel() {
  if (!IsWindowEnabled(m_btnCancel)) {
    m_beep();
    return;
  }
  EndDialog(m_hWnd, IDCANCEL);
}

void CVelkaro_WidescreenDlg::OnHelp() { velkaro::win32::RunHelpCommand(m_help, m_hWnd); }

void CVelkaro_WidescreenDlg::OnQueryEndSession() {
  // A dialog procedure answers through DWLP_MSGRESULT.
  SetWindowLongPtrW(m_hWnd, DWLP_MSGRESULT, m_blockingShutdown ? FALSE : TRUE);
}

void CVelkaro_WidescreenDlg::BlockShutdown() {
  m_blockingShutdown = true;
  const std::wstring reason = velkaro::words::PatchingReason(m_strExeName);
  // Only the reason shown to the user; where the system keeps none, the no
  // to WM_QUERYENDSESSION holds the log-off all the same.
  ShutdownBlockReasonCreate(m_hWnd, reason.c_str());
}

void CVelkaro_WidescreenDlg::AllowShutdown() {
  if (m_blockingShutdown) {
    m_blockingShutdown = false;
    ShutdownBlockReasonDestroy(m_hWnd);
  }
}

void CVelkaro_WidescreenDlg::OnDestroy() {
  {
    std::lock_guard lock(m_callMutex);
    m_closing = true;
  }
  m_callDone.notify_all();
  m_hWnd = nullptr;
}

std::optional<std::wstring> CVelkaro_WidescreenDlg::ChooseExeFile(HWND owner) {
  std::vector<wchar_t> file(kMaxChosenPath, L'\0');
  const std::wstring pBuf = CurrentDirectory();
  OPENFILENAMEW ofn{};
  ofn.lStructSize = sizeof(ofn);
  ofn.hwndOwner = owner;
  const std::wstring filter = ExeFilter();
  ofn.lpstrFilter = filter.c_str();
  ofn.nFilterIndex = 1;
  ofn.lpstrFile = file.data();
  ofn.nMaxFile = kMaxChosenPath;
  ofn.lpstrInitialDir = pBuf.empty() ? nullptr : pBuf.c_str();
  const std::wstring title = velkaro::Widen(velkaro::words::ChooserTitle());
  ofn.lpstrTitle = title.c_str();
  // The run opens the full path, so the process's current directory stays as it is.
  ofn.Flags = OFN_EXPLORER | OFN_HIDEREADONLY | OFN_NOCHANGEDIR;
  if (!GetOpenFileNameW(&ofn)) {
    return std::nullopt;
  }
  return std::wstring(file.data());
}

void CVelkaro_WidescreenDlg::OnBnClickedGo() {
  // A focused Go! loses the focus as it goes off; a run that cannot start gives it back.
  const HWND focus = GetFocus();
  const velkaro::ui::GoOutcome outcome = m_run.Go({
      .goEnabled = [this] { return IsWindowEnabled(m_btnGo) != FALSE; },
      .refuse = [this] { m_beep(); },
      .chooseFile = [this]() -> std::optional<std::filesystem::path> {
        std::optional<std::wstring> chosen = m_chooseFile(m_hWnd);
        if (!chosen || chosen->empty()) {
          return std::nullopt;
        }
        const std::filesystem::path path(*chosen);
        m_strExeName = path.filename().wstring();
        m_strExePath = path.wstring();
        return path;
      },
      .saveSelections = [this] {
        UpdateData(true);
        m_nRunResolution = m_nResolution;
        return velkaro::ui::RunSelection{m_nEdition, m_nRunResolution};
      },
  });
  if (outcome == velkaro::ui::GoOutcome::Started) {
    BlockShutdown();
  } else if (outcome == velkaro::ui::GoOutcome::StartFailed && focus != nullptr && focus != GetFocus()) {
    SendMessageW(m_hWnd, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(focus), TRUE);
  }
}

void CVelkaro_WidescreenDlg::CallOnUiThread(const std::function<void()>& op) {
  if (GetCurrentThreadId() == m_threadId.load()) {
    op();
    return;
  }
  PendingCall call{&op};
  std::unique_lock lock(m_callMutex);
  const HWND hwnd = m_hWnd.load();
  if (m_closing || hwnd == nullptr) {
    return;
  }
  // The message carries the caller's own record, so any number of callers may
  // wait at once. A message still queued when the window goes is never
  // dispatched, and WM_DESTROY releases its caller by setting m_closing.
  if (!PostMessageW(hwnd, kRunPendingCall, 0, reinterpret_cast<LPARAM>(&call))) {
    return;
  }
  m_callDone.wait(lock, [&] { return call.done || m_closing; });
}

void CVelkaro_WidescreenDlg::RunPendingCall(LPARAM param) {
  auto* call = reinterpret_cast<PendingCall*>(param);  // NOLINT(performance-no-int-to-ptr): posted by CallOnUiThread
  (*call->op)();                                       // the caller waits meanwhile, so `call` stays valid
  {
    std::lock_guard lock(m_callMutex);
    call->done = true;
  }
  m_callDone.notify_all();
}

void CVelkaro_WidescreenDlg::EnableButton(HWND button, bool enable) {
  const bool focused = GetFocus() == button;
  EnableWindow(button, enable ? TRUE : FALSE);
  if (focused && !enable) {
    // A disabled button drops the focus, and keys would then reach no control
    // at all: the checked edition takes it, where Esc still meets the refusal.
    HWND radio = GetDlgItem(m_hWnd, IDC_EDITION_1);
    for (int id : kEditionButtons) {
      if (IsDlgButtonChecked(m_hWnd, id) == BST_CHECKED) radio = GetDlgItem(m_hWnd, id);
    }
    SendMessageW(m_hWnd, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(radio), TRUE);
  }
}

void CVelkaro_WidescreenDlg::RunView::SetProgressRange(int lower, int upper) {
  m_dlg.CallOnUiThread([&] { SendMessageW(m_dlg.m_progress, PBM_SETRANGE32, static_cast<WPARAM>(lower), upper); });
}

void CVelkaro_WidescreenDlg::RunView::SetProgressPos(int pos) {
  m_dlg.CallOnUiThread([&] { SendMessageW(m_dlg.m_progress, PBM_SETPOS, static_cast<WPARAM>(pos), 0); });
}

void CVelkaro_WidescreenDlg::RunView::EnableGo(bool enable) {
  m_dlg.CallOnUiThread([&] { m_dlg.EnableButton(m_dlg.m_btnGo, enable); });
}

void CVelkaro_WidescreenDlg::RunView::EnableCancel(bool enable) {
  m_dlg.CallOnUiThread([&] { m_dlg.EnableButton(m_dlg.m_btnCancel, enable); });
}

void CVelkaro_WidescreenDlg::RunView::ShowResultMessage(std::string_view text) {
  const std::wstring message = velkaro::Widen(text);
  m_dlg.CallOnUiThread([&] { velkaro::win32::AppMessageBox(m_dlg.m_hWnd, message); });
}
