// The main dialog: edition and resolution, the Go! command that starts a patch
// run on a worker thread, and the run's view (progress bar, buttons, result).
//
// Built from the template IDD_MAIN_DIALOG and run modally on the thread that
// calls DoModal (the dialog's thread); only its run view may be called from
// others. Reports nothing of its own: a cancelled chooser, a refused Go! or a
// worker that cannot start leaves the dialog as it was. While a run is going
// it asks Windows to hold a log-off or shutdown, naming the file.
#pragma once

#include <windows.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "common/patch_run.h"
#include "common/run_control.h"
#include "win32/help_command.h"

class CVelkaro_WidescreenDlg {
 public:
  // Asks the user for the game's executable: the chosen file's full path, or
  // nothing when the user cancelled.
  using FileChooser = std::function<std::optional<std::wstring>(HWND owner)>;
  using ThreadStarter = velkaro::ui::RunControl::ThreadStarter;
  // The warning sound of a refused command.
  using Beeper = std::function<void()>;

  // The dialog's resources come from `instance` (null: the program file).
  explicit CVelkaro_WidescreenDlg(HINSTANCE instance = nullptr);
  // Waits for a run that is still going; its remaining view calls are then
  // skipped. Must not be called from within one of the view operations.
  ~CVelkaro_WidescreenDlg();
  CVelkaro_WidescreenDlg(const CVelkaro_WidescreenDlg&) = delete;
  CVelkaro_WidescreenDlg& operator=(const CVelkaro_WidescreenDlg&) = delete;

  // Creates the dialog owned by `parent`, runs it until its cancel command and
  // returns IDCANCEL (-1 when the dialog could not be created). Once only.
  INT_PTR DoModal(HWND parent = nullptr);

  // The dialog's window while it exists, else null. Any thread.
  HWND GetSafeHwnd() const noexcept { return m_hWnd.load(); }
  // The dialog's thread, once DoModal has been called.
  DWORD GetThreadId() const noexcept { return m_threadId.load(); }

  // Exchanges the two radio groups with m_nResolution and m_nEdition: saving
  // stores the checked button's position in its group (-1 if none is
  // checked); loading checks the button at the member's position and unchecks
  // the others (all of them for a position outside the group). Dialog's thread.
  void UpdateData(bool bSaveAndValidate = true);

  // The run's view (see common/run_control.h for why it is a member).
  // Callable from any thread: each operation is carried out on the dialog's
  // thread and returns once it has been; once the window is gone, it returns
  // without being carried out.
  velkaro::PatchRunView& View() { return m_runView; }

  // The chooser that Go! opens by default: the system's open-file dialog,
  // "Open Velkaro EXE File", in the process's current directory, which it
  // leaves unchanged.
  static std::optional<std::wstring> ChooseExeFile(HWND owner);

  // Seams: the file chooser, the worker's start, the engine's options, the
  // beep, and the help command (set by the application object; without it,
  // F1 says that help failed).
  void SetFileChooser(FileChooser chooser) { m_chooseFile = std::move(chooser); }
  void SetThreadStarter(ThreadStarter starter) { m_run.SetThreadStarter(std::move(starter)); }
  void SetPatchOptions(const velkaro::PatchOptions& options) { m_run.SetPatchOptions(options); }
  void SetBeeper(Beeper beep) { m_beep = std::move(beep); }
  void SetHelpHandler(velkaro::win32::HelpHandler help) { m_help = std::move(help); }

  // Set by the last confirmed Go! on the dialog's thread: the chosen file's
  // name (without folder) and its full path, which the run opens.
  std::wstring m_strExeName;
  std::wstring m_strExePath;
  int m_nResolution = 0;     // ResolutionPreset of the checked resolution button
  int m_nRunResolution = 0;  // the run's preset: m_nResolution when Go! was confirmed
  HICON m_hAppIcon = nullptr;
  int m_nEdition = 0;  // GameEdition of the checked edition button

 private:
  static INT_PTR CALLBACK DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  INT_PTR OnMessage(UINT message, WPARAM wParam, LPARAM lParam);

  BOOL OnInitDialog();
  // True when the command was the About entry's.
  bool OnSysCommand(UINT nID);
  bool OnPaint();
  void OnBnClickedGo();
  // The cancel command (Cancel, Esc, the close box, Alt+F4): refused with a
  // beep while Cancel is disabled, so the dialog outlives every run.
  void OnCancel();
  void OnHelp();
  // WM_QUERYENDSESSION: no while a run is going, else yes.
  void OnQueryEndSession();
  void OnDestroy();
  // Enables or disables a button on the dialog's thread; a disabled button's
  // focus passes to the checked edition button.
  void EnableButton(HWND button, bool enable);
  // From a run's start to its end: the reason Windows shows for holding a
  // log-off, "Patching <file name>", and the no to WM_QUERYENDSESSION.
  void BlockShutdown();
  void AllowShutdown();

  // The dialog's view operations, as the run is given them.
  class RunView : public velkaro::PatchRunView {
   public:
    explicit RunView(CVelkaro_WidescreenDlg& dlg) : m_dlg(dlg) {}
    void SetProgressRange(int lower, int upper) override;
    void SetProgressPos(int pos) override;
    void EnableGo(bool enable) override;
    void EnableCancel(bool enable) override;
    void ShowResultMessage(std::string_view text) override;

   private:
    CVelkaro_WidescreenDlg& m_dlg;
  };

  // Carries `op` out on the dialog's thread and waits until it has run; does
  // nothing once the dialog's window is gone. Any number of threads may call.
  void CallOnUiThread(const std::function<void()>& op);
  // One waiting view operation; `done` is guarded by m_callMutex.
  struct PendingCall {
    const std::function<void()>* op;
    bool done = false;
  };
  void RunPendingCall(LPARAM param);

  HINSTANCE m_hInstance;
  std::atomic<HWND> m_hWnd{nullptr};
  std::atomic<DWORD> m_threadId{0};
  HWND m_progress = nullptr;
  HWND m_btnGo = nullptr;
  HWND m_btnCancel = nullptr;

  FileChooser m_chooseFile;
  Beeper m_beep;
  velkaro::win32::HelpHandler m_help;
  bool m_blockingShutdown = false;  // dialog's thread only

  // Hand-over of view operations from workers to the dialog's thread: a
  // posted message per operation, completion under m_callMutex.
  std::mutex m_callMutex;
  std::condition_variable m_callDone;
  bool m_closing = false;  // guarded by m_callMutex

  RunView m_runView{*this};
  velkaro::ui::RunControl m_run{m_runView};  // last: destroyed first, once it has waited for its run
};
