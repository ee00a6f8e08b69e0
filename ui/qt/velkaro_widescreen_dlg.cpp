#include "qt/velkaro_widescreen_dlg.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QGuiApplication>
#include <QKeySequence>
#include <QLabel>
#include <QMetaObject>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QShortcut>
#include <QTimer>
#include <chrono>
#include <filesystem>
#include <string_view>

#include "app_icon.h"
#include "app_message_box.h"
#include "controls/dialog_texts.h"
#include "dialog_units.h"
#include "qt/about_dlg.h"
#include "shown_text.h"
#include "words/catalog.h"
#include "words/dialog_words.h"

namespace {

constexpr auto kHelpAnchor = "main-dialog";

// Saves a radio group into `value` or loads it from `value`.
void DDX_Radio(bool bSaveAndValidate, QButtonGroup* group, int& value) {
  if (bSaveAndValidate) {
    value = group->checkedId();
    return;
  }
  // An exclusive group refuses to uncheck its checked button.
  group->setExclusive(false);
  for (QAbstractButton* button : group->buttons()) {
    button->setChecked(group->id(button) == value);
  }
  group->setExclusive(true);
}

}  // namespace

CVelkaro_WidescreenDlg::CVelkaro_WidescreenDlg(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint),
      m_hAppIcon(velkaro::ui::AppIcon()),
      m_chooseFile([this](QWidget* owner) {
        m_placeSearch.Start(*m_placeOps);
        return ChooseExeFile(owner, m_placeSearch);
      }),
      m_beep([] { QApplication::beep(); }),
      m_uiThread(std::this_thread::get_id()) {
  setWindowTitle(QString::fromLatin1(velkaro::ui::kMainDialogCaption));  // the product's name

  // Table order, which is also the stacking and focus order.
  m_resolutionGroup = new QButtonGroup(this);
  m_editionGroup = new QButtonGroup(this);
  QWidget* lastTabStop = nullptr;
  for (const velkaro::ui::DialogControl& control : velkaro::ui::kMainDialogControls) {
    QWidget* widget = createControl(control);
    if (control.tabStop) {
      widget->setFocusPolicy(Qt::StrongFocus);
      if (lastTabStop != nullptr) {
        setTabOrder(lastTabStop, widget);
      }
      lastTabStop = widget;
    }
  }
  m_btnGo = qobject_cast<QPushButton*>(GetDlgItem(IDC_GO));
  m_btnCancel = qobject_cast<QPushButton*>(GetDlgItem(IDCANCEL));
  layoutControls();

  connect(m_btnGo, &QPushButton::clicked, this, &CVelkaro_WidescreenDlg::OnBnClickedGo);
  connect(m_btnCancel, &QPushButton::clicked, this, &CVelkaro_WidescreenDlg::reject);
  auto* help = new QShortcut(QKeySequence(Qt::Key_F1), this);
  connect(help, &QShortcut::activated, this, &CVelkaro_WidescreenDlg::OnHelp);
}

CVelkaro_WidescreenDlg::~CVelkaro_WidescreenDlg() {
  std::unique_lock lock(m_callMutex);
  m_closing = true;  // from now on no view call is handed over
  // A caller in flight is blocked on an event that this thread will not
  // process any more; dropping the event releases it without running the call.
  // A caller may post just after a sweep, so sweep until none is in flight.
  while (m_callsInFlight > 0) {
    lock.unlock();
    QCoreApplication::removePostedEvents(this, QEvent::MetaCall);
    lock.lock();
    m_callsDone.wait_for(lock, std::chrono::milliseconds(1), [this] { return m_callsInFlight == 0; });
  }
  lock.unlock();
  m_run.Join();
}

QWidget* CVelkaro_WidescreenDlg::createControl(const velkaro::ui::DialogControl& control) {
  using velkaro::ui::ControlKind;
  const QString caption = velkaro::ui::ToQString(velkaro::words::Tr(control.caption));
  QWidget* widget = nullptr;
  switch (control.kind) {
    case ControlKind::DefaultButton:
    case ControlKind::PushButton: {
      auto* button = new QPushButton(caption, this);
      button->setDefault(control.kind == ControlKind::DefaultButton);
      widget = button;
      break;
    }
    case ControlKind::RadioButton: widget = createRadioButton(caption, control.radioGroup); break;
    case ControlKind::Label: {
      auto* label = new QLabel(caption, this);
      label->setWordWrap(true);
      label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
      widget = label;
      break;
    }
    case ControlKind::ProgressBar: widget = createProgress(); break;
    case ControlKind::GroupBox: {
      auto* box = new QGroupBox(caption, this);
      // Only a frame: it lies beneath the buttons it frames and takes no clicks.
      box->setAttribute(Qt::WA_TransparentForMouseEvents);
      box->setFocusPolicy(Qt::NoFocus);
      box->lower();
      widget = box;
      break;
    }
  }
  addControl(widget, control.id, QRect(control.rect.x, control.rect.y, control.rect.width, control.rect.height));
  return widget;
}

QRadioButton* CVelkaro_WidescreenDlg::createRadioButton(const QString& text, velkaro::ui::RadioGroup radioGroup) {
  auto* button = new QRadioButton(text, this);
  // Reached by clicking, never by Tab.
  button->setFocusPolicy(Qt::ClickFocus);
  // The button's place in its group is the value it gives the group.
  QButtonGroup* group = radioGroup == velkaro::ui::RadioGroup::Edition ? m_editionGroup : m_resolutionGroup;
  group->addButton(button, static_cast<int>(group->buttons().size()));
  return button;
}

QProgressBar* CVelkaro_WidescreenDlg::createProgress() {
  m_progress = new QProgressBar(this);
  m_progress->setRange(0, 100);
  m_progress->setValue(0);
  m_progress->setTextVisible(false);
  m_progressRepaint = new QTimer(this);
  m_progressRepaint->setSingleShot(true);
  m_progressRepaint->setInterval(16);
  connect(m_progressRepaint, &QTimer::timeout, m_progress, [this] { m_progress->setUpdatesEnabled(true); });
  return m_progress;
}

void CVelkaro_WidescreenDlg::addControl(QWidget* widget, int id, QRect dlu) {
  widget->setProperty("controlId", id);
  m_controls.push_back({widget, id, dlu});
}

void CVelkaro_WidescreenDlg::layoutControls() {
  velkaro::ui::LayOutInDialogUnits(this, m_controls,
                                   {velkaro::ui::kMainDialogRect.width, velkaro::ui::kMainDialogRect.height});
}

void CVelkaro_WidescreenDlg::changeEvent(QEvent* event) {
  if (event->type() == QEvent::FontChange) {
    layoutControls();
  }
  QDialog::changeEvent(event);
}

QWidget* CVelkaro_WidescreenDlg::GetDlgItem(int id) const {
  for (const Control& control : m_controls) {
    if (control.id == id) {
      return control.widget;
    }
  }
  return nullptr;
}

void CVelkaro_WidescreenDlg::DoDataExchange(bool bSaveAndValidate) {
  DDX_Radio(bSaveAndValidate, m_resolutionGroup, m_nResolution);
  DDX_Radio(bSaveAndValidate, m_editionGroup, m_nEdition);
}

void CVelkaro_WidescreenDlg::UpdateData(bool bSaveAndValidate) { DoDataExchange(bSaveAndValidate); }

void CVelkaro_WidescreenDlg::setVisible(bool visible) {
  const bool first = visible && !m_initialised;
  if (first) {
    m_initialised = true;
    OnInitDialog();
  }
  QDialog::setVisible(visible);
  if (first) {
    CenterOnPrimaryScreen();  // again, now that the window frame is known
  }
}

void CVelkaro_WidescreenDlg::CenterOnPrimaryScreen() {
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    QRect frame = frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    move(frame.topLeft());
  }
}

void CVelkaro_WidescreenDlg::OnInitDialog() {
  UpdateData(false);

  // Decorations. The window system has no system menu to extend, so the About
  // entry is the dialog's context menu.
  setWindowIcon(m_hAppIcon);
  auto* about = new QAction(velkaro::ui::ToQString(velkaro::words::Tr(velkaro::ui::kAboutMenuEntry)), this);
  connect(about, &QAction::triggered, this, &CVelkaro_WidescreenDlg::OnAbout);
  addAction(about);
  setContextMenuPolicy(Qt::ActionsContextMenu);

  CenterOnPrimaryScreen();
  m_btnGo->setFocus();

  // Looked for now, on a worker, so that they are in by the time Go! opens the chooser.
  if (m_ownChooser) m_placeSearch.Start(*m_placeOps);
}

void CVelkaro_WidescreenDlg::reject() {
  if (!m_btnCancel->isEnabled()) {
    m_beep();
    return;
  }
  QDialog::reject();
}

std::optional<QString> CVelkaro_WidescreenDlg::ChooseExeFile(QWidget* owner, StorePlaceSearch& places) {
  using velkaro::ui::ToQString;
  QFileDialog dlg(owner, ToQString(velkaro::words::ChooserTitle()), QDir::currentPath());
  // The toolkit's own chooser: the same on every desktop. The filter names are
  // shown without the pattern lists in parentheses; "*.exe" matches any case.
  dlg.setOptions(QFileDialog::DontUseNativeDialog | QFileDialog::HideNameFilterDetails);
  dlg.setAcceptMode(QFileDialog::AcceptOpen);
  dlg.setFileMode(QFileDialog::AnyFile);
  const QStringList filters{ToQString(velkaro::words::ExeFilesFilter()) + QStringLiteral(" (*.exe)"),
                            ToQString(velkaro::words::AllFilesFilter()) + QStringLiteral(" (*)")};
  dlg.setNameFilters(filters);
  dlg.selectNameFilter(filters.front());
  if (places.Done()) {
    AddStorePlaces(dlg, places.Places());
  } else {
    QObject::connect(&places, &StorePlaceSearch::Found, &dlg,
                     [&dlg, &places] { AddStorePlaces(dlg, places.Places()); });
  }
  ShowHiddenInsideHiddenFolders(dlg);
  if (dlg.exec() != QDialog::Accepted) {
    return std::nullopt;
  }
  const QStringList files = dlg.selectedFiles();
  if (files.isEmpty()) {
    return std::nullopt;
  }
  return files.front();
}

void CVelkaro_WidescreenDlg::OnBnClickedGo() {
  m_run.Go({
      .goEnabled = [this] { return m_btnGo->isEnabled(); },
      .refuse = [this] { m_beep(); },
      .chooseFile = [this]() -> std::optional<std::filesystem::path> {
        const std::optional<QString> chosen = m_chooseFile(this);
        if (!chosen) {
          return std::nullopt;
        }
        // The run opens the full path: the process's current directory is
        // never changed and plays no part.
        const QFileInfo info(*chosen);
        m_strExeName = info.fileName();
        m_strExePath = info.absoluteFilePath();
        return std::filesystem::path(QFile::encodeName(m_strExePath).toStdString());
      },
      .saveSelections =
          [this] {
            UpdateData(true);
            m_nRunResolution = m_nResolution;
            return velkaro::ui::RunSelection{m_nEdition, m_nRunResolution};
          },
  });
}

void CVelkaro_WidescreenDlg::OnAbout() {
  CAboutDlg dlgAbout(this);
  dlgAbout.SetHelpHandler(m_help);
  dlgAbout.exec();
}

void CVelkaro_WidescreenDlg::OnHelp() { velkaro::ui::RunHelpCommand(m_help, this, QString::fromLatin1(kHelpAnchor)); }

bool CVelkaro_WidescreenDlg::CallOnUiThread(const std::function<void()>& op) {
  if (std::this_thread::get_id() == m_uiThread) {
    op();
    return true;
  }
  // Both ends also meet on m_callMutex, which orders what the caller wrote
  // before the call, and the call's effects before the caller's return, for
  // tools that cannot see the toolkit's own wait.
  bool ran = false;
  {
    std::lock_guard lock(m_callMutex);
    if (m_closing) {
      return false;
    }
    ++m_callsInFlight;
  }
  const bool handedOver = QMetaObject::invokeMethod(
      this,
      [this, &op, &ran] {
        {
          std::lock_guard lock(m_callMutex);
          if (m_closing) {
            return;
          }
        }
        op();
        std::lock_guard lock(m_callMutex);
        ran = true;
      },
      Qt::BlockingQueuedConnection);
  // Returns once the call has run or its event has been dropped; a call that
  // could not be posted did not wait at all.
  std::lock_guard lock(m_callMutex);
  --m_callsInFlight;
  m_callsDone.notify_all();  // under the lock: the destructor may be waiting to free it
  return handedOver && ran;
}

void CVelkaro_WidescreenDlg::RunView::SetProgressRange(int lower, int upper) {
  m_dlg.CallOnUiThread([&] { m_dlg.m_progress->setRange(lower, upper); });
}

void CVelkaro_WidescreenDlg::RunView::SetProgressPos(int pos) {
  m_dlg.CallOnUiThread([&] {
    // QProgressBar::setValue() repaints on the spot, and painting costs more
    // than scanning a block: the bar is held back and repainted once a frame.
    if (!m_dlg.m_progressRepaint->isActive()) {
      m_dlg.m_progress->setUpdatesEnabled(false);
      m_dlg.m_progressRepaint->start();
    }
    m_dlg.m_progress->setValue(pos);
  });
}

void CVelkaro_WidescreenDlg::RunView::EnableGo(bool enable) {
  m_dlg.CallOnUiThread([&] { m_dlg.m_btnGo->setEnabled(enable); });
}

void CVelkaro_WidescreenDlg::RunView::EnableCancel(bool enable) {
  m_dlg.CallOnUiThread([&] { m_dlg.m_btnCancel->setEnabled(enable); });
}

void CVelkaro_WidescreenDlg::RunView::ShowResultMessage(std::string_view text) {
  const QString message = velkaro::ui::ToQString(text);
  m_dlg.CallOnUiThread([&] { velkaro::ui::AppMessageBox(&m_dlg, message); });
}
