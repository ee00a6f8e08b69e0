// The main dialog and the About box, created from the program's own resources
// and driven by messages and keys from a second thread while the dialog runs
// modally on the test's main thread, as it does in the program.
#include <gtest/gtest.h>
#include <windows.h>
// Declared in terms of windows.h:
#include <commctrl.h>
#include <commdlg.h>
#include <dlgs.h>

#include <atomic>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "controls/control_layout.h"
#include "model/patch_table.h"
#include "patch/edit.h"
#include "win32/app_support.h"
#include "win32/resource.h"
#include "win32/velkaro_widescreen_app.h"
#include "win32/velkaro_widescreen_dlg.h"
#include "win32_test_support.h"

using namespace velkaro::test;
using velkaro::GameEdition;
using velkaro::ResolutionPreset;
using Dlg = CVelkaro_WidescreenDlg;

namespace {

// A control as its template describes it.
struct TemplateRow {
  int id;
  const wchar_t* kind;  // window class
  std::wstring text;
  RECT dlu;    // left, top, right, bottom in dialog units
  LONG type;   // the style's type bits (BS_TYPEMASK / SS_TYPEMASK)
  LONG extra;  // further style bits that must be set
  bool group;
  bool tab;
};

RECT Dlu(LONG x, LONG y, LONG w, LONG h) { return RECT{x, y, x + w, y + h}; }

// The control table's ASCII text as the window shows it.
std::wstring Widen(const char* ascii) { return std::wstring(ascii, ascii + std::strlen(ascii)); }

// A row of the control table as the resource script must give it: the
// window class and style type of its kind.
TemplateRow FromLayout(const velkaro::ui::DialogControl& control) {
  using velkaro::ui::ControlKind;
  TemplateRow row{control.id,
                  L"Button",
                  Widen(control.caption),
                  Dlu(control.rect.x, control.rect.y, control.rect.width, control.rect.height),
                  0,
                  0,
                  control.startsGroup,
                  control.tabStop};
  switch (control.kind) {
    case ControlKind::DefaultButton: row.type = BS_DEFPUSHBUTTON; break;
    case ControlKind::PushButton: row.type = BS_PUSHBUTTON; break;
    case ControlKind::RadioButton: row.type = BS_AUTORADIOBUTTON; break;
    case ControlKind::GroupBox: row.type = BS_GROUPBOX; break;
    case ControlKind::Label:
      row.kind = L"Static";
      row.type = SS_LEFT;
      break;
    case ControlKind::ProgressBar:
      row.kind = L"msctls_progress32";
      row.extra = PBS_SMOOTH | WS_BORDER;
      break;
  }
  return row;
}

std::vector<TemplateRow> MainRows() {
  std::vector<TemplateRow> rows;
  for (const velkaro::ui::DialogControl& control : velkaro::ui::kMainDialogControls) {
    rows.push_back(FromLayout(control));
  }
  return rows;
}

const std::vector<TemplateRow> kAboutRows = {
    {IDC_STATIC, L"Static", L"", Dlu(11, 17, 20, 20), SS_ICON, 0, false, false},
    {IDC_STATIC, L"Static", L"Velkaro_Widescreen Version 1.0", Dlu(40, 10, 119, 8), SS_LEFT, SS_NOPREFIX, true, false},
    {IDC_STATIC, L"Static", L"Quillmark - March 2016", Dlu(40, 25, 119, 8), SS_LEFT, 0, true, false},
    {IDOK, L"Button", L"OK", Dlu(178, 7, 50, 16), BS_DEFPUSHBUTTON, 0, true, true},
};

// Compares every child of `dialog`, in sibling order, with its template row.
void ExpectControls(HWND dialog, const std::vector<TemplateRow>& rows) {
  const std::vector<HWND> children = Children(dialog);
  ASSERT_EQ(children.size(), rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const TemplateRow& row = rows[i];
    HWND child = children[i];
    SCOPED_TRACE(testing::Message() << "control " << i + 1 << " (" << testing::PrintToString(row.text) << ")");
    EXPECT_EQ(GetDlgCtrlID(child) & 0xFFFF, row.id & 0xFFFF);
    EXPECT_EQ(_wcsicmp(ClassName(child).c_str(), row.kind), 0);
    if ((row.type & SS_TYPEMASK) != SS_ICON || _wcsicmp(row.kind, L"Static") != 0) {
      EXPECT_EQ(WindowText(child), row.text);
    } else {
      EXPECT_NE(SendMessageW(child, STM_GETICON, 0, 0), 0);
    }
    // Position and size each mapped through MapDialogRect, as the dialog
    // manager converts a template's x, y, cx and cy.
    RECT mapped{row.dlu.left, row.dlu.top, row.dlu.right - row.dlu.left, row.dlu.bottom - row.dlu.top};
    ASSERT_TRUE(MapDialogRect(dialog, &mapped));
    const RECT actual = ChildRect(child);
    EXPECT_EQ(actual.left, mapped.left);
    EXPECT_EQ(actual.top, mapped.top);
    if (row.type == SS_ICON) {
      // An icon static takes its icon's size.
      EXPECT_EQ(actual.right - actual.left, GetSystemMetrics(SM_CXICON));
      EXPECT_EQ(actual.bottom - actual.top, GetSystemMetrics(SM_CYICON));
    } else {
      EXPECT_EQ(actual.right - actual.left, mapped.right);
      EXPECT_EQ(actual.bottom - actual.top, mapped.bottom);
    }
    const LONG style = GetWindowLongW(child, GWL_STYLE);
    const LONG typeMask = _wcsicmp(row.kind, L"Static") == 0 ? SS_TYPEMASK : BS_TYPEMASK;
    if (_wcsicmp(row.kind, L"msctls_progress32") != 0) {
      EXPECT_EQ(style & typeMask, row.type);
    }
    // The progress bar takes its border over at creation (it draws its own
    // frame and drops WS_BORDER), so only the other bits are seen here.
    EXPECT_EQ(style & row.extra & ~WS_BORDER, row.extra & ~WS_BORDER);
    if ((row.extra & SS_NOPREFIX) == 0 && _wcsicmp(row.kind, L"Static") == 0) {
      EXPECT_EQ(style & SS_NOPREFIX, 0);
    }
    EXPECT_EQ((style & WS_GROUP) != 0, row.group);
    // A radio button is a tab stop exactly while it is checked: the button
    // control sets the flag with the check.
    const bool radio = row.type == BS_AUTORADIOBUTTON && _wcsicmp(row.kind, L"Button") == 0;
    const bool tab = radio ? SendMessageW(child, BM_GETCHECK, 0, 0) == BST_CHECKED : row.tab;
    EXPECT_EQ((style & WS_TABSTOP) != 0, tab);
    EXPECT_TRUE(IsWindowVisible(child));
    EXPECT_TRUE(IsWindowEnabled(child));
  }
}

// The dialog's client area is its template size; the font is the template's.
void ExpectDialogFrame(HWND dialog, const wchar_t* caption, LONG width, LONG height) {
  EXPECT_EQ(WindowText(dialog), caption);
  RECT size{0, 0, width, height};
  ASSERT_TRUE(MapDialogRect(dialog, &size));
  RECT client{};
  GetClientRect(dialog, &client);
  EXPECT_EQ(client.right, size.right);
  EXPECT_EQ(client.bottom, size.bottom);
  const LONG style = GetWindowLongW(dialog, GWL_STYLE);
  const LONG required = static_cast<LONG>(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME);
  EXPECT_EQ(style & required, required);
  EXPECT_EQ(style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_THICKFRAME), 0);
  LOGFONTW font{};
  ASSERT_NE(GetObjectW(reinterpret_cast<HFONT>(SendMessageW(dialog, WM_GETFONT, 0, 0)), sizeof(font), &font), 0);
  EXPECT_EQ(std::wstring(font.lfFaceName).rfind(L"MS Shell Dlg", 0), 0u) << font.lfFaceName;
  HDC screen = GetDC(nullptr);
  EXPECT_EQ(font.lfHeight, -MulDiv(8, GetDeviceCaps(screen, LOGPIXELSY), 72));
  ReleaseDC(nullptr, screen);
  EXPECT_LE(font.lfWeight, FW_NORMAL);
  EXPECT_FALSE(font.lfItalic);
}

// Centre of a window, doubled to stay in integers.
POINT Centre2(const RECT& rect) { return POINT{rect.left + rect.right, rect.top + rect.bottom}; }

// Records, in order, what the run's view does to the dialog's windows: the
// progress bar's range and positions, buttons and dialog going off and on.
class ViewRecorder {
 public:
  static ViewRecorder& Instance() {
    static ViewRecorder recorder;
    return recorder;
  }
  // Subclasses `hwnd`, naming its events `name`. Undone by Reset.
  void Watch(HWND hwnd, const std::string& name) {
    std::lock_guard lock(m_mutex);
    m_names[hwnd] = name;
    m_procs[hwnd] = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&ViewRecorder::Proc)));
  }
  void Reset() {
    std::lock_guard lock(m_mutex);
    for (auto& [hwnd, proc] : m_procs) {
      if (IsWindow(hwnd)) SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(proc));
    }
    m_procs.clear();
    m_names.clear();
    m_events.clear();
  }
  std::vector<std::string> Events() {
    std::lock_guard lock(m_mutex);
    return m_events;
  }

 private:
  static LRESULT CALLBACK Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    ViewRecorder& self = Instance();
    WNDPROC next = nullptr;
    {
      std::lock_guard lock(self.m_mutex);
      next = self.m_procs[hwnd];
      const std::string& name = self.m_names[hwnd];
      if (message == PBM_SETRANGE32) {
        self.m_events.push_back(name + " range " + std::to_string(wParam) + " " + std::to_string(lParam));
      } else if (message == PBM_SETPOS) {
        self.m_events.push_back(name + " pos " + std::to_string(wParam));
      } else if (message == WM_ENABLE) {
        self.m_events.push_back(name + (wParam ? " on" : " off"));
      }
    }
    return CallWindowProcW(next, hwnd, message, wParam, lParam);
  }

  std::mutex m_mutex;
  std::map<HWND, WNDPROC> m_procs;
  std::map<HWND, std::string> m_names;
  std::vector<std::string> m_events;
};

enum class CancelBy { EscKey, CancelButton, CloseBox, AltF4, SystemMenuClose };

const char* Name(CancelBy by) {
  switch (by) {
    case CancelBy::EscKey: return "EscKey";
    case CancelBy::CancelButton: return "CancelButton";
    case CancelBy::CloseBox: return "CloseBox";
    case CancelBy::AltF4: return "AltF4";
    case CancelBy::SystemMenuClose: return "SystemMenuClose";
  }
  return "?";
}

// Asks `dialog` to end as the user would by `by`.
void RequestCancel(HWND dialog, CancelBy by) {
  switch (by) {
    case CancelBy::EscKey: PressKeyOn(dialog, VK_ESCAPE); break;
    case CancelBy::CancelButton: PostMessageW(GetDlgItem(dialog, IDCANCEL), BM_CLICK, 0, 0); break;
    // The close box's click reaches the window as WM_CLOSE.
    case CancelBy::CloseBox: PostMessageW(dialog, WM_CLOSE, 0, 0); break;
    case CancelBy::AltF4: PressKeyOn(dialog, VK_F4, true); break;
    case CancelBy::SystemMenuClose: PostMessageW(dialog, WM_SYSCOMMAND, SC_CLOSE, 0); break;
  }
}

// Returns once the dialog's thread has handled what was posted to it, and what
// that posted in turn; fails the test if the dialog is gone meanwhile.
void Settle(HWND dialog) { EXPECT_TRUE(FlushPosted(dialog)) << "the dialog ended or stopped answering"; }

class DialogTest : public testing::Test {
 protected:
  void SetUp() override {
    m_dlg = std::make_unique<Dlg>();
    m_dlg->SetFileChooser([this](HWND owner) {
      ++m_chooserCalls;
      m_chooserOwner = owner;
      if (m_whileChoosing) m_whileChoosing(owner);
      std::lock_guard lock(m_mutex);
      return m_chosen;
    });
    m_dlg->SetThreadStarter([this](std::function<void()> proc) {
      ++m_threadStarts;
      if (m_failStart) throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
      return std::thread(std::move(proc));
    });
    m_dlg->SetBeeper([this] { ++m_beeps; });
    GetCurrentDirectoryW(MAX_PATH, m_startDir);
  }

  void TearDown() override {
    if (m_gate) m_gate->Release();
    m_dlg.reset();
    ViewRecorder::Instance().Reset();
    m_gate.reset();
    SetCurrentDirectoryW(m_startDir);
  }

  void Choose(std::optional<std::wstring> path) {
    std::lock_guard lock(m_mutex);
    m_chosen = std::move(path);
  }

  // Holds the next run at its file's open until the gate is released.
  void UseGate(velkaro::PatchOptions options = {}) {
    m_gate = std::make_unique<GateFileOps>();
    options.ops = m_gate.get();
    m_dlg->SetPatchOptions(options);
  }

  // Runs the dialog modally on this thread while `drive` acts on its window
  // from another; whatever `drive` leaves open is closed afterwards. Returns
  // DoModal's result.
  INT_PTR Run(const std::function<void(HWND)>& drive) {
    std::thread driver([&] {
      HWND dialog = WaitForWindow([&] {
        HWND hwnd = m_dlg->GetSafeHwnd();
        return hwnd != nullptr && IsWindowVisible(hwnd) ? hwnd : nullptr;
      });
      if (dialog == nullptr) {
        ADD_FAILURE() << "the dialog did not appear";
        return;
      }
      m_uiThread = GetWindowThreadProcessId(dialog, nullptr);
      // Shown is not yet ready: keys and the first button's focus come with activation.
      if (!WaitUntil([&] { return FocusOf(m_uiThread) != nullptr; })) {
        ADD_FAILURE() << "the dialog never took the focus";
      }
      drive(dialog);
      Finish(dialog);
    });
    const INT_PTR result = m_dlg->DoModal();
    driver.join();
    return result;
  }

  // Closes every window the test left over the dialog, lets a run end, then ends the dialog.
  void Finish(HWND dialog) {
    if (m_gate) m_gate->Release();
    for (int round = 0; round < 200 && IsWindow(dialog); ++round) {
      if (HWND owned = FindOwnedWindow(dialog, nullptr)) {
        PostMessageW(owned, WM_COMMAND, IDOK, 0);
        PostMessageW(owned, WM_COMMAND, IDCANCEL, 0);
      } else if (IsWindowEnabled(GetDlgItem(dialog, IDCANCEL))) {
        PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
      }
      std::this_thread::sleep_for(50ms);
    }
    EXPECT_FALSE(IsWindow(dialog)) << "the dialog could not be closed";
  }

  // Presses Go! as a click would.
  static void ClickGo(HWND dialog) { PostMessageW(GetDlgItem(dialog, IDC_GO), BM_CLICK, 0, 0); }
  // The command Go! sends when clicked, as another program may post it whether or not the button is enabled.
  static LPARAM GoCommandFrom(HWND dialog) { return reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDC_GO)); }
  static void Check(HWND dialog, int id) { SendMessageW(GetDlgItem(dialog, id), BM_CLICK, 0, 0); }
  static bool Checked(HWND dialog, int id) {
    return SendMessageW(GetDlgItem(dialog, id), BM_GETCHECK, 0, 0) == BST_CHECKED;
  }
  static bool Enabled(HWND dialog, int id) { return IsWindowEnabled(GetDlgItem(dialog, id)) != FALSE; }

  std::unique_ptr<Dlg> m_dlg;
  std::unique_ptr<GateFileOps> m_gate;
  std::mutex m_mutex;
  std::optional<std::wstring> m_chosen;  // the chooser seam's answer
  std::function<void(HWND owner)> m_whileChoosing;  // what arrives while the chooser is open
  std::atomic<int> m_chooserCalls{0};
  std::atomic<HWND> m_chooserOwner{nullptr};
  std::atomic<int> m_threadStarts{0};
  std::atomic<int> m_beeps{0};
  std::atomic<bool> m_failStart{false};
  DWORD m_uiThread = 0;
  wchar_t m_startDir[MAX_PATH] = {};
  TempDir m_dir;
};

// The template gives the dialog and every control, in order, as the control
// table does.
TEST_F(DialogTest, EveryControlLiesWhereTheControlTablePutsIt) {
  Run([&](HWND dialog) {
    ExpectDialogFrame(dialog, Widen(velkaro::ui::kMainDialogCaption).c_str(), velkaro::ui::kMainDialogRect.width,
                      velkaro::ui::kMainDialogRect.height);
    EXPECT_EQ(GetWindowLongW(dialog, GWL_STYLE) & WS_VISIBLE, WS_VISIBLE);
    EXPECT_EQ(GetWindowLongW(dialog, GWL_EXSTYLE) & WS_EX_APPWINDOW, WS_EX_APPWINDOW);
    ExpectControls(dialog, MainRows());
    // Centred in the primary monitor's work area.
    RECT work{};
    RECT window{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    GetWindowRect(dialog, &window);
    EXPECT_NEAR(Centre2(window).x, Centre2(work).x, 2);
    EXPECT_NEAR(Centre2(window).y, Centre2(work).y, 2);
  });
}

TEST_F(DialogTest, StartsWithTheFirstEditionAndSizeCheckedAndGoFocused) {
  Run([&](HWND dialog) {
    EXPECT_TRUE(Checked(dialog, IDC_RES_1280X720));
    EXPECT_TRUE(Checked(dialog, IDC_EDITION_1));
    for (int id : {IDC_RES_1366X768, IDC_RES_1920X1080, IDC_EDITION_2}) EXPECT_FALSE(Checked(dialog, id)) << id;
    EXPECT_EQ(SendMessageW(GetDlgItem(dialog, IDC_PROGRESS), PBM_GETPOS, 0, 0), 0);
    EXPECT_TRUE(Enabled(dialog, IDC_GO));
    EXPECT_TRUE(Enabled(dialog, IDCANCEL));
    EXPECT_TRUE(WaitUntil([&] { return FocusOf(m_uiThread) == GetDlgItem(dialog, IDC_GO); }));
    EXPECT_EQ(SendMessageW(dialog, DM_GETDEFID, 0, 0), MAKELRESULT(IDC_GO, DC_HASDEFID));
    EXPECT_TRUE(m_dlg->m_strExeName.empty());
  });
}

TEST_F(DialogTest, EnterOnARadioButtonPressesGo) {
  Run([&](HWND dialog) {
    HWND radio = GetDlgItem(dialog, IDC_RES_1366X768);
    SendMessageW(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(radio), TRUE);
    ASSERT_EQ(FocusOf(m_uiThread), radio);
    PressKeyOn(dialog, VK_RETURN);
    EXPECT_TRUE(WaitUntil([&] { return m_chooserCalls == 1; }));
    EXPECT_EQ(m_chooserOwner.load(), dialog);
    // The chooser was cancelled: nothing else happened.
    EXPECT_EQ(m_threadStarts, 0);
  });
}

TEST_F(DialogTest, CancelledChooserLeavesEverythingAsItWas) {
  Run([&](HWND dialog) {
    Check(dialog, IDC_RES_1920X1080);
    Check(dialog, IDC_EDITION_2);
    ClickGo(dialog);
    ASSERT_TRUE(WaitUntil([&] { return m_chooserCalls == 1; }));
    Settle(dialog);
    EXPECT_EQ(m_threadStarts, 0);
    EXPECT_TRUE(Enabled(dialog, IDC_GO));
    EXPECT_TRUE(Enabled(dialog, IDCANCEL));
    EXPECT_TRUE(m_dlg->m_strExeName.empty());
    EXPECT_EQ(m_dlg->m_nResolution, 0);  // not saved from the buttons
    EXPECT_EQ(m_dlg->m_nEdition, 0);
    EXPECT_TRUE(Checked(dialog, IDC_RES_1920X1080));
  });
}

TEST_F(DialogTest, WorkerThatCannotStartLeavesTheDialogAsItWas) {
  const auto file = m_dir.Path() / L"game.exe";
  const Bytes original = GameFile(BuildStretch(GameEdition::Edition1, kOriginalSize), 4096);
  WriteBytes(file, original);
  Choose(file.wstring());
  m_failStart = true;
  Run([&](HWND dialog) {
    ClickGo(dialog);
    ASSERT_TRUE(WaitUntil([&] { return m_threadStarts == 1; }));
    Settle(dialog);
    EXPECT_TRUE(Enabled(dialog, IDC_GO));
    EXPECT_TRUE(Enabled(dialog, IDCANCEL));
    EXPECT_TRUE(WaitUntil([&] { return FocusOf(m_uiThread) == GetDlgItem(dialog, IDC_GO); }))
        << "the focus is on " << GetDlgCtrlID(FocusOf(m_uiThread));
    EXPECT_EQ(FindOwnedWindow(dialog, nullptr), nullptr) << "no message";
    // The user can try again.
    m_failStart = false;
    ClickGo(dialog);
    const SeenBox box = CloseMessageBox(dialog);
    EXPECT_EQ(box.text, L"Patched Successfully!");
  });
  EXPECT_EQ(ReadBytes(file), GameFile(BuildReplacement(GameEdition::Edition1, ResolutionPreset::Res1280x720), 4096));
}

// One whole run per row: the chosen file's name, the selections at Go!, and a
// selection changed while the run is held, which must not reach it.
struct RunCase {
  const char* name;
  std::wstring fileName;  // may hold folders below the scratch folder
  int editionId;
  int resolutionId;
  int changedDuringRun;  // a resolution button clicked while the run is held, or 0
  GameEdition edition;
  ResolutionPreset preset;
  bool hasSignature;
};

void PrintTo(const RunCase& c, std::ostream* os) { *os << c.name; }

class WholeRunTest : public DialogTest, public testing::WithParamInterface<RunCase> {};

TEST_P(WholeRunTest, PatchesTheChosenFileAndReportsThroughTheDialog) {
  const RunCase& c = GetParam();
  const auto file = m_dir.Path() / c.fileName;
  std::filesystem::create_directories(file.parent_path());
  const Bytes original =
      c.hasSignature ? GameFile(BuildStretch(c.edition, kOriginalSize), 64 * 1024, 40000) : Bytes(64 * 1024, 0x90);
  WriteBytes(file, original);
  Choose(file.wstring());
  // Small blocks and no pause between positions: many progress steps.
  velkaro::PatchOptions options;
  options.blockSize = 4096;
  options.progressInterval = std::chrono::steady_clock::duration::zero();
  UseGate(options);
  ASSERT_TRUE(SetCurrentDirectoryW(m_dir.Path().c_str()));

  SeenBox box;
  bool dialogDisabledUnderBox = false;
  Run([&](HWND dialog) {
    ViewRecorder& recorder = ViewRecorder::Instance();
    recorder.Watch(GetDlgItem(dialog, IDC_PROGRESS), "progress");
    recorder.Watch(GetDlgItem(dialog, IDC_GO), "go");
    recorder.Watch(GetDlgItem(dialog, IDCANCEL), "cancel");
    recorder.Watch(dialog, "dialog");
    Check(dialog, c.editionId);
    Check(dialog, c.resolutionId);
    ClickGo(dialog);
    ASSERT_TRUE(m_gate->WaitEntered());
    // Held at the open: both buttons off, the bar reset to its range.
    EXPECT_FALSE(Enabled(dialog, IDC_GO));
    EXPECT_FALSE(Enabled(dialog, IDCANCEL));
    PBRANGE range{};
    SendMessageW(GetDlgItem(dialog, IDC_PROGRESS), PBM_GETRANGE, FALSE, reinterpret_cast<LPARAM>(&range));
    EXPECT_EQ(range.iLow, 0);
    EXPECT_EQ(range.iHigh, 255);
    EXPECT_EQ(m_dlg->m_strExeName, file.filename().wstring());
    EXPECT_EQ(m_dlg->m_strExePath, file.wstring());
    if (c.changedDuringRun != 0) Check(dialog, c.changedDuringRun);
    m_gate->Release();

    HWND boxWindow = WaitForWindow([&] { return FindOwnedWindow(dialog, nullptr); });
    ASSERT_NE(boxWindow, nullptr);
    dialogDisabledUnderBox = !IsWindowEnabled(dialog);
    EXPECT_EQ(SendMessageW(GetDlgItem(dialog, IDC_PROGRESS), PBM_GETPOS, 0, 0), 255);
    EXPECT_FALSE(Enabled(dialog, IDCANCEL));
    box = CloseMessageBox(dialog);
    EXPECT_TRUE(WaitUntil([&] { return Enabled(dialog, IDCANCEL); }));
    EXPECT_FALSE(Enabled(dialog, IDC_GO));
  });

  EXPECT_EQ(m_threadStarts, 1);
  EXPECT_EQ(box.caption, velkaro::win32::ProgramName());
  EXPECT_EQ(box.text, c.hasSignature ? L"Patched Successfully!" : L"Not Patched!");
  EXPECT_EQ(box.icon, LoadIconW(nullptr, IDI_EXCLAMATION));
  EXPECT_EQ(box.buttons, std::vector<std::wstring>{L"OK"});
  EXPECT_NE(box.owner, nullptr);
  EXPECT_TRUE(dialogDisabledUnderBox);
  EXPECT_EQ(ReadBytes(file),
            c.hasSignature ? GameFile(BuildReplacement(c.edition, c.preset), 64 * 1024, 40000) : original);
  // The current directory played no part and is unchanged.
  EXPECT_TRUE(std::filesystem::equivalent(std::filesystem::current_path(), m_dir.Path()));

  // The view calls in order: Go! turns both buttons off before the worker
  // starts, then the run's range, strictly rising positions ending at 255,
  // the result box over the disabled dialog, and Cancel back on.
  const std::vector<std::string> events = ViewRecorder::Instance().Events();
  ASSERT_GE(events.size(), 8u);
  EXPECT_EQ(events[0], "go off");
  EXPECT_EQ(events[1], "cancel off");
  EXPECT_EQ(events[2], "progress range 0 255");
  EXPECT_EQ(events[3], "progress pos 0");
  int last = 0;
  std::size_t i = 4;
  for (; i < events.size() && events[i].rfind("progress pos ", 0) == 0; ++i) {
    const int pos = std::stoi(events[i].substr(13));
    EXPECT_GT(pos, last) << events[i];
    last = pos;
  }
  EXPECT_EQ(last, 255);
  EXPECT_GE(i, 6u) << "too few progress steps to show the scan";
  const std::vector<std::string> tail(events.begin() + static_cast<std::ptrdiff_t>(i), events.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"dialog off", "dialog on", "cancel on"}));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WholeRunTest,
    testing::Values(
        RunCase{"FirstEditionDefaultSize", L"game.exe", IDC_EDITION_1, IDC_RES_1280X720, 0, GameEdition::Edition1,
                ResolutionPreset::Res1280x720, true},
        RunCase{"SecondEditionWidest", L"Velkaro2.EXE", IDC_EDITION_2, IDC_RES_1920X1080, 0, GameEdition::Edition2,
                ResolutionPreset::Res1920x1080, true},
        RunCase{"SizeChangedDuringRunIsIgnored", L"game.exe", IDC_EDITION_1, IDC_RES_1366X768, IDC_RES_1280X720,
                GameEdition::Edition1, ResolutionPreset::Res1366x768, true},
        RunCase{"NonAsciiNameInAnotherFolder", L"Spiele \u00c4\u00df\u00f8/\u30b2\u30fc\u30e0 \u0394.exe",
                IDC_EDITION_2, IDC_RES_1366X768, 0, GameEdition::Edition2, ResolutionPreset::Res1366x768, true},
        RunCase{"PathBeyondTheClassicLimit",
                std::wstring(120, L'a') + L"/" + std::wstring(120, L'b') + L"/" + std::wstring(60, L'c') + L".exe",
                IDC_EDITION_1, IDC_RES_1920X1080, 0, GameEdition::Edition1, ResolutionPreset::Res1920x1080, true},
        RunCase{"NoSignature", L"other.exe", IDC_EDITION_1, IDC_RES_1280X720, 0, GameEdition::Edition1,
                ResolutionPreset::Res1280x720, false}),
    [](const testing::TestParamInfo<RunCase>& info) { return std::string(info.param.name); });

void PrintTo(CancelBy by, std::ostream* os) { *os << Name(by); }

class CancelTest : public DialogTest, public testing::WithParamInterface<CancelBy> {};

// Refused with a beep while a run holds Cancel disabled; afterwards the same
// request ends the dialog with IDCANCEL.
TEST_P(CancelTest, IsRefusedDuringARunAndEndsTheDialogAfterIt) {
  const auto file = m_dir.Path() / L"game.exe";
  WriteBytes(file, GameFile(BuildStretch(GameEdition::Edition1, kOriginalSize), 4096));
  Choose(file.wstring());
  UseGate();
  const INT_PTR result = Run([&](HWND dialog) {
    ClickGo(dialog);
    ASSERT_TRUE(m_gate->WaitEntered());
    // The disabled Go! gave its focus to a control that still takes keys.
    HWND focus = FocusOf(m_uiThread);
    EXPECT_NE(focus, nullptr);
    EXPECT_TRUE(focus == nullptr || IsWindowEnabled(focus));
    RequestCancel(dialog, GetParam());
    ASSERT_TRUE(WaitUntil([&] { return m_beeps == 1; }));
    Settle(dialog);
    EXPECT_TRUE(IsWindow(dialog));
    m_gate->Release();
    CloseMessageBox(dialog);
    ASSERT_TRUE(WaitUntil([&] { return Enabled(dialog, IDCANCEL); }));
    RequestCancel(dialog, GetParam());
    EXPECT_TRUE(WaitUntil([&] { return !IsWindow(dialog); }));
  });
  EXPECT_EQ(result, IDCANCEL);
  EXPECT_EQ(m_beeps, 1);
}

INSTANTIATE_TEST_SUITE_P(Routes, CancelTest,
                         testing::Values(CancelBy::EscKey, CancelBy::CancelButton, CancelBy::CloseBox, CancelBy::AltF4,
                                         CancelBy::SystemMenuClose),
                         [](const testing::TestParamInfo<CancelBy>& info) { return std::string(Name(info.param)); });

// A Go! command that reaches the dialog while a run is going (posted by
// another program, which needs no enabled button) or while an earlier Go!'s
// chooser is open is refused with a beep, as the cancel command is: no second
// chooser, no second run; the run ends with its result box and the dialog
// still answers.
enum class GoArrives { DuringTheRun, WhileChoosing };

const char* Name(GoArrives when) { return when == GoArrives::DuringTheRun ? "DuringTheRun" : "WhileChoosing"; }
void PrintTo(GoArrives when, std::ostream* os) { *os << Name(when); }

class SecondGoTest : public DialogTest, public testing::WithParamInterface<GoArrives> {};

TEST_P(SecondGoTest, IsRefusedWithABeep) {
  const auto file = m_dir.Path() / L"game.exe";
  WriteBytes(file, GameFile(BuildStretch(GameEdition::Edition1, kOriginalSize), 4096));
  Choose(file.wstring());
  UseGate();
  if (GetParam() == GoArrives::WhileChoosing) {
    m_whileChoosing = [](HWND owner) {
      SendMessageW(owner, WM_COMMAND, MAKEWPARAM(IDC_GO, BN_CLICKED), GoCommandFrom(owner));
    };
  }
  const INT_PTR result = Run([&](HWND dialog) {
    ClickGo(dialog);
    ASSERT_TRUE(m_gate->WaitEntered());
    if (GetParam() == GoArrives::DuringTheRun) {
      PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDC_GO, BN_CLICKED), GoCommandFrom(dialog));
    }
    ASSERT_TRUE(WaitUntil([&] { return m_beeps == 1; }));
    Settle(dialog);
    EXPECT_EQ(m_chooserCalls, 1);
    EXPECT_EQ(m_threadStarts, 1);
    m_gate->Release();
    EXPECT_EQ(CloseMessageBox(dialog).text, L"Patched Successfully!");
    ASSERT_TRUE(WaitUntil([&] { return Enabled(dialog, IDCANCEL); }));
    PressKeyOn(dialog, VK_ESCAPE);
    EXPECT_TRUE(WaitUntil([&] { return !IsWindow(dialog); }));
  });
  EXPECT_EQ(result, IDCANCEL);
  EXPECT_EQ(m_beeps, 1);
  EXPECT_EQ(m_chooserCalls, 1);
  EXPECT_EQ(m_threadStarts, 1);
  EXPECT_EQ(ReadBytes(file), GameFile(BuildReplacement(GameEdition::Edition1, ResolutionPreset::Res1280x720), 4096));
}

INSTANTIATE_TEST_SUITE_P(When, SecondGoTest, testing::Values(GoArrives::DuringTheRun, GoArrives::WhileChoosing),
                         [](const testing::TestParamInfo<GoArrives>& info) { return std::string(Name(info.param)); });

// The system's ShutdownBlockReasonQuery, or null where it has none (Wine 8 exports none).
using ReasonQuery = BOOL(WINAPI*)(HWND window, LPWSTR reason, DWORD* length);
ReasonQuery FindReasonQuery() {
  const FARPROC found = GetProcAddress(GetModuleHandleW(L"user32.dll"), "ShutdownBlockReasonQuery");
  // Through the one function type that converts to any other without a warning.
  return reinterpret_cast<ReasonQuery>(reinterpret_cast<void (*)()>(found));
}

// While a run is going the dialog asks Windows to hold a log-off: a no to
// WM_QUERYENDSESSION, with the reason "Patching <file name>" where the system
// keeps reasons; once the run has ended, a yes again.
TEST_F(DialogTest, LogOffWaitsWhileARunIsGoing) {
  const auto file = m_dir.Path() / L"Velkaro.exe";
  WriteBytes(file, GameFile(BuildStretch(GameEdition::Edition1, kOriginalSize), 4096));
  Choose(file.wstring());
  UseGate();
  Run([&](HWND dialog) {
    auto mayEnd = [&] { return SendMessageW(dialog, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF); };
    EXPECT_EQ(mayEnd(), TRUE);
    ClickGo(dialog);
    ASSERT_TRUE(m_gate->WaitEntered());
    EXPECT_EQ(mayEnd(), FALSE);
    const ReasonQuery queryReason = FindReasonQuery();
    wchar_t reason[256] = {};
    DWORD length = 256;
    if (queryReason != nullptr) {
      EXPECT_TRUE(queryReason(dialog, reason, &length));
      EXPECT_STREQ(reason, L"Patching Velkaro.exe");
    } else {
      RecordProperty("shutdown_block_reason", "not checked: this system has no ShutdownBlockReasonQuery");
    }

    m_gate->Release();
    EXPECT_EQ(mayEnd(), FALSE) << "the result box belongs to the run";
    EXPECT_EQ(CloseMessageBox(dialog).text, L"Patched Successfully!");
    EXPECT_TRUE(WaitUntil([&] { return mayEnd() == TRUE; }));
    if (queryReason != nullptr) {
      length = 256;
      EXPECT_FALSE(queryReason(dialog, reason, &length));
    }
  });
}

// The process's current directory is where the real chooser starts; a name
// typed into it, relative to that folder, is the file the run opens; the
// current directory stays as it was.
TEST_F(DialogTest, RealChooserStartsInTheCurrentDirectoryAndKeepsIt) {
  const auto folder = m_dir.Path() / L"chosen folder";
  std::filesystem::create_directories(folder);
  const auto file = folder / L"game.exe";
  WriteBytes(file, GameFile(BuildStretch(GameEdition::Edition1, kOriginalSize), 4096));
  ASSERT_TRUE(SetCurrentDirectoryW(m_dir.Path().c_str()));
  m_dlg->SetFileChooser(&Dlg::ChooseExeFile);

  std::wstring folderShown;
  std::vector<std::wstring> filters;
  LRESULT filterIndex = -1;
  bool readOnlyBoxShown = true;
  Run([&](HWND dialog) {
    ClickGo(dialog);
    HWND chooser = WaitForWindow([&] { return FindOwnedWindow(dialog, L"Open Velkaro EXE File"); });
    ASSERT_NE(chooser, nullptr);
    EXPECT_FALSE(IsWindowEnabled(dialog));
    wchar_t path[MAX_PATH] = {};
    SendMessageW(chooser, CDM_GETFOLDERPATH, MAX_PATH, reinterpret_cast<LPARAM>(path));
    folderShown = path;
    HWND filterBox = GetDlgItem(chooser, cmb1);
    const LRESULT count = SendMessageW(filterBox, CB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
      wchar_t item[256] = {};
      SendMessageW(filterBox, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(item));
      filters.emplace_back(item);
    }
    filterIndex = SendMessageW(filterBox, CB_GETCURSEL, 0, 0);
    HWND readOnly = GetDlgItem(chooser, chx1);
    readOnlyBoxShown = readOnly != nullptr && IsWindowVisible(readOnly);

    // Type the name and confirm, until the chooser closes.
    EXPECT_TRUE(WaitUntil([&] {
      if (!IsWindow(chooser)) return true;
      HWND name = GetDlgItem(chooser, cmb13);
      if (name == nullptr) name = GetDlgItem(chooser, edt1);
      SetWindowTextW(name, L"chosen folder\\game.exe");
      PostMessageW(chooser, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
      std::this_thread::sleep_for(200ms);
      return !IsWindow(chooser);
    }));
    EXPECT_EQ(CloseMessageBox(dialog).text, L"Patched Successfully!");
  });
  EXPECT_TRUE(std::filesystem::equivalent(folderShown, m_dir.Path())) << folderShown;
  EXPECT_EQ(filters, (std::vector<std::wstring>{L"EXE Files *.exe", L"All Files *.*"}));
  EXPECT_EQ(filterIndex, 0);
  EXPECT_FALSE(readOnlyBoxShown);
  EXPECT_TRUE(std::filesystem::equivalent(m_dlg->m_strExePath, file));
  EXPECT_EQ(m_dlg->m_strExeName, L"game.exe");
  EXPECT_TRUE(std::filesystem::equivalent(std::filesystem::current_path(), m_dir.Path()));
  EXPECT_EQ(ReadBytes(file), GameFile(BuildReplacement(GameEdition::Edition1, ResolutionPreset::Res1280x720), 4096));
}

enum class AboutCloseBy { OkButton, EscKey, CloseBox };

struct AboutCase {
  const char* name;
  WPARAM command;  // the system command sent: IDM_ABOUT with some of the low four bits
  AboutCloseBy closeBy;
};

void PrintTo(const AboutCase& c, std::ostream* os) { *os << c.name; }

class AboutTest : public DialogTest, public testing::WithParamInterface<AboutCase> {};

TEST_P(AboutTest, SystemMenuEntryOpensTheAboutBoxModally) {
  const AboutCase& c = GetParam();
  Run([&](HWND dialog) {
    Check(dialog, IDC_RES_1366X768);
    HMENU menu = GetSystemMenu(dialog, FALSE);
    ASSERT_NE(menu, nullptr);
    const int count = GetMenuItemCount(menu);
    ASSERT_GE(count, 2);
    EXPECT_EQ(GetMenuState(menu, static_cast<UINT>(count - 2), MF_BYPOSITION) & MF_SEPARATOR, MF_SEPARATOR);
    EXPECT_EQ(GetMenuItemID(menu, count - 1), static_cast<UINT>(IDM_ABOUT));
    wchar_t text[128] = {};
    GetMenuStringW(menu, static_cast<UINT>(count - 1), text, 128, MF_BYPOSITION);
    EXPECT_STREQ(text, L"&About Velkaro_Widescreen...");

    PostMessageW(dialog, WM_SYSCOMMAND, c.command, 0);
    HWND about = WaitForWindow([&] { return FindOwnedWindow(dialog, L"About Velkaro_Widescreen"); });
    ASSERT_NE(about, nullptr);
    EXPECT_FALSE(IsWindowEnabled(dialog));
    ExpectDialogFrame(about, L"About Velkaro_Widescreen", 235, 55);
    ExpectControls(about, kAboutRows);
    // The focus follows the window's appearance.
    EXPECT_TRUE(WaitUntil([&] { return FocusOf(m_uiThread) == GetDlgItem(about, IDOK); }));
    // Centred over the main dialog.
    RECT aboutRect{};
    RECT dialogRect{};
    GetWindowRect(about, &aboutRect);
    GetWindowRect(dialog, &dialogRect);
    EXPECT_NEAR(Centre2(aboutRect).x, Centre2(dialogRect).x, 2);
    EXPECT_NEAR(Centre2(aboutRect).y, Centre2(dialogRect).y, 2);

    switch (c.closeBy) {
      case AboutCloseBy::OkButton: PostMessageW(GetDlgItem(about, IDOK), BM_CLICK, 0, 0); break;
      case AboutCloseBy::EscKey: PressKeyOn(about, VK_ESCAPE); break;
      case AboutCloseBy::CloseBox: PostMessageW(about, WM_CLOSE, 0, 0); break;
    }
    EXPECT_TRUE(WaitUntil([&] { return !IsWindow(about); }));
    EXPECT_TRUE(WaitUntil([&] { return IsWindowEnabled(dialog) != FALSE; }));
    EXPECT_TRUE(Checked(dialog, IDC_RES_1366X768));
    EXPECT_TRUE(Enabled(dialog, IDC_GO));
  });
}

INSTANTIATE_TEST_SUITE_P(Cases, AboutTest,
                         testing::Values(AboutCase{"ClosedByOk", IDM_ABOUT, AboutCloseBy::OkButton},
                                         AboutCase{"LowBitsSetClosedByEsc", IDM_ABOUT | 0x3, AboutCloseBy::EscKey},
                                         AboutCase{"AllLowBitsClosedByCloseBox", IDM_ABOUT | 0xF,
                                                   AboutCloseBy::CloseBox}),
                         [](const testing::TestParamInfo<AboutCase>& info) { return std::string(info.param.name); });

TEST_F(DialogTest, WindowCarriesTheProgramIconBigSmallAndForDragging) {
  ASSERT_NE(m_dlg->m_hAppIcon, nullptr);
  Run([&](HWND dialog) {
    const auto icon = reinterpret_cast<LRESULT>(m_dlg->m_hAppIcon);
    EXPECT_EQ(SendMessageW(dialog, WM_GETICON, ICON_BIG, 0), icon);
    EXPECT_EQ(SendMessageW(dialog, WM_GETICON, ICON_SMALL, 0), icon);
    EXPECT_EQ(SendMessageW(dialog, WM_QUERYDRAGICON, 0, 0), icon);
  });
  ICONINFO info{};
  ASSERT_TRUE(GetIconInfo(m_dlg->m_hAppIcon, &info));
  BITMAP bitmap{};
  GetObjectW(info.hbmColor != nullptr ? info.hbmColor : info.hbmMask, sizeof(bitmap), &bitmap);
  EXPECT_EQ(bitmap.bmWidth, GetSystemMetrics(SM_CXICON));
  if (info.hbmColor != nullptr) DeleteObject(info.hbmColor);
  DeleteObject(info.hbmMask);
}

TEST(IconOrigin, CentresWithDivisionTruncatedTowardZero) {
  struct Case {
    int client;
    int expected;
  };
  for (const Case& c : {Case{36, 2}, Case{37, 3}, Case{29, -1}, Case{30, 0}, Case{32, 0}, Case{0, -15}}) {
    EXPECT_EQ(velkaro::win32::IconOrigin(c.client, 32), c.expected) << c.client;
  }
}

// F1 in either dialog opens the guide, owned by that dialog; when the guide is
// missing or cannot be shown, that dialog owns the box that says so.
enum class GuideState { Opens, Missing, OpenerFails };

struct HelpCase {
  const char* name;
  bool inAbout;
  GuideState guide;
};

void PrintTo(const HelpCase& c, std::ostream* os) { *os << c.name; }

class HelpTest : public DialogTest, public testing::WithParamInterface<HelpCase> {};

TEST_P(HelpTest, F1ServesTheUserGuide) {
  const HelpCase& c = GetParam();
  CVelkaro_WidescreenApp app;
  m_dlg->SetHelpHandler(app.HelpCommand());
  const auto guide = m_dir.Path() / L"user-guide.html";
  if (c.guide != GuideState::Missing) WriteBytes(guide, Bytes{'<', 'p', '>'});
  app.SetHelpFile(guide.wstring());
  app.SetHelpLanguage(velkaro::Language::kEnglish);
  std::atomic<int> opened{0};
  std::atomic<HWND> openedOwner{nullptr};
  std::wstring openedFile;
  app.SetHelpOpener([&](HWND owner, const std::wstring& path) {
    ++opened;
    openedOwner = owner;
    openedFile = path;
    return c.guide == GuideState::Opens;
  });

  SeenBox box;
  HWND helpDialog = nullptr;
  Run([&](HWND dialog) {
    helpDialog = dialog;
    if (c.inAbout) {
      PostMessageW(dialog, WM_SYSCOMMAND, IDM_ABOUT, 0);
      helpDialog = WaitForWindow([&] { return FindOwnedWindow(dialog, L"About Velkaro_Widescreen"); });
      ASSERT_NE(helpDialog, nullptr);
    }
    ASSERT_TRUE(TypeKey(helpDialog, VK_F1)) << "the dialog never took the keyboard";
    if (c.guide == GuideState::Opens) {
      EXPECT_TRUE(WaitUntil([&] { return opened == 1; }));
      Settle(dialog);
      EXPECT_EQ(FindOwnedWindow(helpDialog, nullptr), nullptr);
    } else {
      box = CloseMessageBox(helpDialog);
    }
  });
  if (c.guide == GuideState::Opens) {
    EXPECT_EQ(openedOwner.load(), helpDialog);
    EXPECT_EQ(openedFile, guide.wstring());
  } else {
    EXPECT_EQ(opened, c.guide == GuideState::OpenerFails ? 1 : 0);
    EXPECT_EQ(box.text, L"Failed to launch help.");
    EXPECT_EQ(box.caption, velkaro::win32::ProgramName());
    EXPECT_EQ(box.owner, helpDialog);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, HelpTest,
                         testing::Values(HelpCase{"MainDialogOpensGuide", false, GuideState::Opens},
                                         HelpCase{"AboutBoxOpensGuide", true, GuideState::Opens},
                                         HelpCase{"MainDialogGuideMissing", false, GuideState::Missing},
                                         HelpCase{"AboutBoxOpenerFails", true, GuideState::OpenerFails}),
                         [](const testing::TestParamInfo<HelpCase>& info) { return std::string(info.param.name); });

// F1 opens the guide in the user's language when it is there beside the
// English one, and the English guide for a language we lack or whose
// translation is missing.
struct LanguageCase {
  const char* name;
  std::vector<std::string> preferred;  // the user's UI languages, most preferred first
  std::vector<const wchar_t*> present;  // the translations there, by file name
  const wchar_t* opened;
};

void PrintTo(const LanguageCase& c, std::ostream* os) { *os << c.name; }

class HelpLanguageTest : public DialogTest, public testing::WithParamInterface<LanguageCase> {};

TEST_P(HelpLanguageTest, F1OpensTheGuideInTheUsersLanguage) {
  const LanguageCase& c = GetParam();
  CVelkaro_WidescreenApp app;
  m_dlg->SetHelpHandler(app.HelpCommand());
  const auto english = m_dir.Path() / L"Velkaro_Widescreen-user-guide.html";
  WriteBytes(english, Bytes{'<', 'p', '>'});
  for (const wchar_t* name : c.present) WriteBytes(m_dir.Path() / name, Bytes{'<', 'p', '>'});
  app.SetHelpFile(english.wstring());
  app.SetHelpLanguage(velkaro::ChooseLanguage(c.preferred));
  std::atomic<int> opened{0};
  std::wstring openedFile;
  app.SetHelpOpener([&](HWND, const std::wstring& path) {
    openedFile = path;
    ++opened;
    return true;
  });

  Run([&](HWND dialog) {
    ASSERT_TRUE(TypeKey(dialog, VK_F1)) << "the dialog never took the keyboard";
    EXPECT_TRUE(WaitUntil([&] { return opened == 1; }));
  });
  EXPECT_EQ(openedFile, (m_dir.Path() / c.opened).wstring());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HelpLanguageTest,
    testing::Values(
        LanguageCase{"German",
                     {"de-DE", "en-US"},
                     {L"Velkaro_Widescreen-user-guide.de.html", L"Velkaro_Widescreen-user-guide.ja.html"},
                     L"Velkaro_Widescreen-user-guide.de.html"},
        LanguageCase{"SimplifiedChineseByScript",
                     {"zh-Hans-CN"},
                     {L"Velkaro_Widescreen-user-guide.zh-CN.html"},
                     L"Velkaro_Widescreen-user-guide.zh-CN.html"},
        LanguageCase{"LanguageWeLack",
                     {"sv-SE"},
                     {L"Velkaro_Widescreen-user-guide.de.html"},
                     L"Velkaro_Widescreen-user-guide.html"},
        LanguageCase{"TraditionalChinese",
                     {"zh-Hant-TW"},
                     {L"Velkaro_Widescreen-user-guide.zh-CN.html"},
                     L"Velkaro_Widescreen-user-guide.html"},
        LanguageCase{"TranslationMissing",
                     {"ja-JP"},
                     {L"Velkaro_Widescreen-user-guide.de.html"},
                     L"Velkaro_Widescreen-user-guide.html"}),
    [](const testing::TestParamInfo<LanguageCase>& info) { return std::string(info.param.name); });

// Without a help command from an application object, F1 in either dialog says
// that help failed, in a box owned by that dialog. The help request is sent as
// the system sends it for F1, not typed: typed keys go to whichever window of
// the display is in front, which may be another test's.
TEST_F(DialogTest, F1WithoutAHelpCommandSaysHelpFailed) {
  // Returns once the box it opens has been closed.
  auto askHelp = [](HWND window) {
    return std::thread([window] {
      HELPINFO request{sizeof(HELPINFO), HELPINFO_WINDOW, 0, window, 0, {0, 0}};
      SendMessageW(window, WM_HELP, 0, reinterpret_cast<LPARAM>(&request));
    });
  };
  Run([&](HWND dialog) {
    std::thread asking = askHelp(dialog);
    SeenBox box = CloseMessageBox(dialog);
    asking.join();
    EXPECT_EQ(box.text, L"Failed to launch help.");
    EXPECT_EQ(box.owner, dialog);

    PostMessageW(dialog, WM_SYSCOMMAND, IDM_ABOUT, 0);
    HWND about = WaitForWindow([&] { return FindOwnedWindow(dialog, L"About Velkaro_Widescreen"); });
    ASSERT_NE(about, nullptr);
    asking = askHelp(about);
    box = CloseMessageBox(about);
    asking.join();
    EXPECT_EQ(box.text, L"Failed to launch help.");
    EXPECT_EQ(box.owner, about);
  });
}

// The guide the application object opens lies beside the program under the
// program's own name, which no game's folder holds.
TEST(App, HelpFileIsTheGuideBesideTheProgramUnderItsOwnName) {
  const CVelkaro_WidescreenApp app;
  EXPECT_EQ(std::filesystem::path(app.HelpFile()),
            velkaro::win32::ProgramFile().parent_path() / L"Velkaro_Widescreen-user-guide.html");
}

// View operations from several threads at once: each returns only once the
// dialog's thread has carried it out.
TEST_F(DialogTest, ViewCallsFromSeveralThreadsEachReturnOnceCarriedOut) {
  Run([&](HWND dialog) {
    HWND progress = GetDlgItem(dialog, IDC_PROGRESS);
    m_dlg->View().SetProgressRange(0, 1000);
    std::atomic<int> wrong{0};
    std::vector<std::thread> callers;
    for (int t = 0; t < 4; ++t) {
      callers.emplace_back([&, t] {
        for (int i = 0; i < 50; ++i) {
          m_dlg->View().SetProgressPos(t * 100 + i);
          if (t == 0) {
            const bool enable = i % 2 == 1;
            m_dlg->View().EnableCancel(enable);
            if ((IsWindowEnabled(GetDlgItem(dialog, IDCANCEL)) != FALSE) != enable) ++wrong;
          }
        }
      });
    }
    for (std::thread& caller : callers) caller.join();
    EXPECT_EQ(wrong, 0);
    EXPECT_TRUE(Enabled(dialog, IDCANCEL));
    PBRANGE range{};
    SendMessageW(progress, PBM_GETRANGE, FALSE, reinterpret_cast<LPARAM>(&range));
    EXPECT_EQ(range.iHigh, 1000);
  });
}

// The window ends while the run is still held: the run's remaining view calls
// are skipped and destroying the dialog object waits for the worker without
// deadlock.
TEST_F(DialogTest, DialogGoneDuringARunNeitherDeadlocksNorTouchesTheWindow) {
  const auto file = m_dir.Path() / L"game.exe";
  WriteBytes(file, GameFile(BuildStretch(GameEdition::Edition1, kOriginalSize), 4096));
  Choose(file.wstring());
  UseGate();
  std::thread driver([&] {
    HWND dialog = WaitForWindow([&] { return m_dlg->GetSafeHwnd(); });
    ASSERT_NE(dialog, nullptr);
    ClickGo(dialog);
    ASSERT_TRUE(m_gate->WaitEntered());
    // A quit request ends the modal loop and destroys the window.
    PostMessageW(dialog, WM_QUIT, 0, 0);
  });
  m_dlg->DoModal();
  driver.join();
  EXPECT_EQ(m_dlg->GetSafeHwnd(), nullptr);
  MSG quit{};
  PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE);
  m_gate->Release();
  m_dlg.reset();  // joins the worker
  EXPECT_EQ(ReadBytes(file), GameFile(BuildReplacement(GameEdition::Edition1, ResolutionPreset::Res1280x720), 4096));
}

}  // namespace

int main(int argc, char** argv) { return velkaro::test::RunDialogTests(argc, argv); }
