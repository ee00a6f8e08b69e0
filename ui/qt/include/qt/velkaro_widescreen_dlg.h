// The main dialog: edition and resolution, the Go! command that starts a patch
// run on a worker thread, and the run's view (progress bar, buttons, result).
//
// Runs on the thread that created it (the dialog's thread); only its run view
// may be called from others. Reports nothing of its own: a cancelled chooser, a
// refused Go! or a worker that cannot start leaves the dialog as it was.
#pragma once

#include <QDialog>
#include <QIcon>
#include <QRect>
#include <QString>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>
#include <vector>

#include "common/patch_run.h"
#include "common/run_control.h"
#include "controls/control_ids.h"
#include "controls/control_layout.h"
#include "discovery/game_folders.h"
#include "qt/help_command.h"
#include "qt/store_places.h"

class QButtonGroup;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QTimer;

class CVelkaro_WidescreenDlg : public QDialog {
  Q_OBJECT

 public:
  // Asks the user for the game's executable: the chosen file's absolute path,
  // or nothing when the user cancelled.
  using FileChooser = std::function<std::optional<QString>(QWidget* owner)>;
  using ThreadStarter = velkaro::ui::RunControl::ThreadStarter;
  // The warning sound of a refused command.
  using Beeper = std::function<void()>;

  explicit CVelkaro_WidescreenDlg(QWidget* parent = nullptr);
  // Waits for a run that is still going: a view call it is waiting in returns
  // without being carried out, and its later view calls are skipped. Must not
  // be called from within one of the view operations.
  ~CVelkaro_WidescreenDlg() override;

  // The control with the identifier `id` (controls/control_ids.h; for IDC_STATIC the
  // first of them), null when there is none.
  QWidget* GetDlgItem(int id) const;

  // Exchanges the two radio groups with m_nResolution and m_nEdition: saving
  // stores the checked button's position in its group (-1 if none is
  // checked); loading checks the button at the member's position and unchecks
  // the others (all of them for a position outside the group).
  void UpdateData(bool bSaveAndValidate = true);

  // The run's view (see common/run_control.h for why it is a member).
  // Callable from any thread, by any number of threads at once: each operation
  // is carried out on the dialog's thread and returns once it has been. Once
  // the destructor has begun, an operation returns without being carried out.
  velkaro::PatchRunView& View() { return m_runView; }

  // The chooser that Go! opens by default: "Open Velkaro EXE File", in the
  // process's current directory, filtered to *.exe in any letter case, with
  // the store folders that `places` finds in its sidebar. It opens at once:
  // places still being looked for are added when they come.
  static std::optional<QString> ChooseExeFile(QWidget* owner, StorePlaceSearch& places);

  // Seams: the file chooser, where the default chooser discovers store
  // folders (must outlive the dialog; set before the dialog is first shown,
  // when the default chooser starts looking), the worker's start, the engine's
  // options, the beep, and the help command (set by the application object;
  // without it, F1 says that help failed).
  void SetFileChooser(FileChooser chooser) {
    m_chooseFile = std::move(chooser);
    m_ownChooser = false;
  }
  void SetPlaceOps(velkaro::PlaceOps& places) { m_placeOps = &places; }
  // The default chooser's look for store places.
  const StorePlaceSearch& PlaceSearch() const { return m_placeSearch; }
  void SetThreadStarter(ThreadStarter starter) { m_run.SetThreadStarter(std::move(starter)); }
  void SetPatchOptions(const velkaro::PatchOptions& options) { m_run.SetPatchOptions(options); }
  void SetBeeper(Beeper beep) { m_beep = std::move(beep); }
  void SetHelpHandler(velkaro::ui::HelpHandler help) { m_help = std::move(help); }

  // Set by the last confirmed Go!: the chosen file's name (shown to the user),
  // and its absolute path. The run works on its own copy of the path.
  QString m_strExeName;
  QString m_strExePath;
  QProgressBar* m_progress = nullptr;
  int m_nResolution = 0;     // ResolutionPreset of the checked resolution button
  int m_nRunResolution = 0;  // m_nResolution when Go! was confirmed; the run has its own copy
  QIcon m_hAppIcon;
  QPushButton* m_btnGo = nullptr;
  QPushButton* m_btnCancel = nullptr;
  int m_nEdition = 0;  // GameEdition of the checked edition button

 public slots:
  // The cancel command (Cancel, Esc, the close box): refused with a beep while
  // Cancel is disabled, so the dialog outlives every run.
  void reject() override;

 protected:
  void setVisible(bool visible) override;
  void changeEvent(QEvent* event) override;

  void DoDataExchange(bool bSaveAndValidate);
  // Before the first show: loads the radio groups, sets the decorations,
  // centres the dialog on the primary screen and gives "Go!" the focus.
  void OnInitDialog();

 private slots:
  void OnBnClickedGo();
  void OnAbout();
  void OnHelp();

 private:
  struct Control {
    QWidget* widget;
    int id;
    QRect dlu;
  };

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

  // Creates the widget of a row of the control table and places it by its dialog units.
  QWidget* createControl(const velkaro::ui::DialogControl& control);
  QRadioButton* createRadioButton(const QString& text, velkaro::ui::RadioGroup radioGroup);
  QProgressBar* createProgress();
  void addControl(QWidget* widget, int id, QRect dlu);
  void layoutControls();
  // Centres the window, frame included, in the primary screen's work area.
  void CenterOnPrimaryScreen();

  // Carries `op` out on the dialog's thread and waits until it has run; false
  // when it was not carried out (the dialog is closing, or the call could not
  // be handed over).
  bool CallOnUiThread(const std::function<void()>& op);

  QTimer* m_progressRepaint = nullptr;  // while active, m_progress waits to repaint
  std::vector<Control> m_controls;
  QButtonGroup* m_resolutionGroup = nullptr;
  QButtonGroup* m_editionGroup = nullptr;
  bool m_initialised = false;

  velkaro::PlaceOps* m_placeOps = &velkaro::SystemPlaceOps();
  // The default chooser's store places, looked for from the first show on.
  StorePlaceSearch m_placeSearch;
  bool m_ownChooser = true;  // m_chooseFile is the default chooser
  FileChooser m_chooseFile;
  Beeper m_beep;
  velkaro::ui::HelpHandler m_help;
  RunView m_runView{*this};
  velkaro::ui::RunControl m_run{m_runView};  // after the view it runs through

  // View calls from other threads: how many are between their start and
  // their return, and whether the destructor has begun.
  const std::thread::id m_uiThread;
  std::mutex m_callMutex;
  std::condition_variable m_callsDone;  // m_callsInFlight went down
  int m_callsInFlight = 0;              // guarded by m_callMutex
  bool m_closing = false;               // guarded by m_callMutex
};
