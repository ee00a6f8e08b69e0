// The main dialog and the About box, driven through their real widgets.
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>
#include <array>
#include <atomic>
#include <memory>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "controls/control_layout.h"
#include "patch/edit.h"
#include "qt/about_dlg.h"
#include "qt/velkaro_widescreen_dlg.h"
#include "ui_test_support.h"

using namespace velkaro::test;
using Dlg = CVelkaro_WidescreenDlg;

Q_DECLARE_METATYPE(velkaro::test::Bytes)

namespace {

enum class CancelBy { EscKey, CloseBox, CancelButton };
enum class AboutCloseBy { OkButton, EscKey, CloseBox };

QByteArray ToQt(const Bytes& bytes) {
  return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
}

// Sends the close request that the window manager sends for the close box and Alt+F4.
void CloseWindow(QWidget* window) {
  QCloseEvent event;
  QApplication::sendEvent(window->windowHandle(), &event);
}

// The dialog, telling the test when its destruction begins (before the
// dialog's own destructor runs).
class NotingDlg : public Dlg {
 public:
  explicit NotingDlg(std::atomic<bool>* destroying) : m_destroying(destroying) {}
  ~NotingDlg() override {
    m_destroying->store(true);
    m_destroying->notify_all();
  }
  NotingDlg(const NotingDlg&) = delete;
  NotingDlg& operator=(const NotingDlg&) = delete;

 private:
  std::atomic<bool>* m_destroying;
};

// The system's file operations, counting the files a run examines; told to,
// they hold the run after it has closed a file until the test lets it go on.
class WatchedFileOps : public velkaro::FileOps {
 public:
  int Fstat(int fd, struct stat* st) noexcept override {
    ++fstats;
    return FileOps::Fstat(fd, st);
  }
  int Close(int fd) noexcept override {
    const int result = FileOps::Close(fd);
    closed = true;
    mayGoOn.wait(false);
    return result;
  }
  void LetGoOn() {
    mayGoOn = true;
    mayGoOn.notify_all();
  }
  std::atomic<int> fstats{0};
  std::atomic<bool> closed{false};
  std::atomic<bool> mayGoOn{true};
};

// The dialog's text of a control: button, radio, label or group box.
QString ControlText(QWidget* widget) {
  if (auto* button = qobject_cast<QAbstractButton*>(widget)) return button->text();
  if (auto* label = qobject_cast<QLabel*>(widget)) return label->text();
  if (auto* box = qobject_cast<QGroupBox*>(widget)) return box->title();
  return QString();
}

// The widget class that shows a control of `kind`.
const char* WidgetClass(velkaro::ui::ControlKind kind) {
  switch (kind) {
    case velkaro::ui::ControlKind::DefaultButton:
    case velkaro::ui::ControlKind::PushButton: return "QPushButton";
    case velkaro::ui::ControlKind::RadioButton: return "QRadioButton";
    case velkaro::ui::ControlKind::Label: return "QLabel";
    case velkaro::ui::ControlKind::ProgressBar: return "QProgressBar";
    case velkaro::ui::ControlKind::GroupBox: return "QGroupBox";
  }
  return "?";
}

QRect ToQRect(const velkaro::ui::DialogRect& r) { return QRect(r.x, r.y, r.width, r.height); }

}  // namespace

Q_DECLARE_METATYPE(CancelBy)
Q_DECLARE_METATYPE(AboutCloseBy)

class DialogTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<Dlg> m_dlg;
  std::unique_ptr<QTemporaryDir> m_dir;
  std::optional<QString> m_chosen;  // the chooser's answer
  std::function<void()> m_whileChoosing;  // what arrives while the chooser is open
  int m_chooserCalls = 0;
  int m_threadStarts = 0;
  int m_beeps = 0;
  std::unique_ptr<GateFileOps> m_gate;
  std::thread m_helper;                   // a test's own thread, joined after the dialog is gone
  std::atomic<bool> m_destroying{false};  // a NotingDlg's destruction has begun
  std::atomic<bool> m_mayStart{false};    // a held worker may begin
  std::unique_ptr<WatchedFileOps> m_confirmedOps;
  std::unique_ptr<WatchedFileOps> m_laterOps;

  QRadioButton* Radio(int id) const { return qobject_cast<QRadioButton*>(m_dlg->GetDlgItem(id)); }
  std::filesystem::path Path(const QString& name) const {
    return std::filesystem::path(QFile::encodeName(m_dir->filePath(name)).toStdString());
  }
  // Makes `dlg` the dialog under test, with the test's chooser and thread starter, shown.
  void Adopt(std::unique_ptr<Dlg> dlg) {
    m_dlg = std::move(dlg);
    m_dlg->SetFileChooser([this](QWidget* owner) {
      ++m_chooserCalls;
      Q_UNUSED(owner);
      if (m_whileChoosing) m_whileChoosing();
      return m_chosen;
    });
    m_dlg->SetBeeper([this] { ++m_beeps; });
    m_dlg->SetThreadStarter([this](std::function<void()> proc) {
      ++m_threadStarts;
      return std::thread(std::move(proc));
    });
    m_dlg->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_dlg.get()));
  }
  // Holds the next run at its file's open until the gate is released.
  void UseGate() {
    m_gate = std::make_unique<GateFileOps>();
    velkaro::PatchOptions options;
    options.ops = m_gate.get();
    m_dlg->SetPatchOptions(options);
  }
  // Waits for the run's result box, records and closes it, then for Cancel to come back.
  void FinishRun(SeenBox* seen) {
    ModalWatch watch(CloseMessageBox(seen));
    QTRY_VERIFY_WITH_TIMEOUT(seen->seen, 20000);
    QTRY_VERIFY(m_dlg->m_btnCancel->isEnabled());
  }
  // Clicks a radio button on its indicator, as a user would.
  void Check(int id) {
    QRadioButton* radio = Radio(id);
    QTest::mouseClick(radio, Qt::LeftButton, {}, QPoint(4, radio->height() / 2));
  }

 private slots:
  void init() {
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_chosen.reset();
    m_whileChoosing = nullptr;
    m_chooserCalls = 0;
    m_threadStarts = 0;
    m_beeps = 0;
    m_destroying = false;
    m_mayStart = false;
    Adopt(std::make_unique<Dlg>());
  }

  void cleanup() {
    if (m_gate) m_gate->Release();
    m_mayStart = true;
    m_mayStart.notify_all();
    if (m_confirmedOps) m_confirmedOps->LetGoOn();
    m_dlg.reset();
    if (m_helper.joinable()) m_helper.join();
    m_gate.reset();
    m_confirmedOps.reset();
    m_laterOps.reset();
    m_dir.reset();
  }

  // Every control of the control table, of its kind, with its caption, tab
  // stop and place, converted from dialog units with the dialog font's base
  // units, at two font sizes; no other widget; nothing hides a control from clicks.
  void layout_data() {
    QTest::addColumn<double>("scale");
    QTest::newRow("dialog font") << 1.0;
    QTest::newRow("font twice as large") << 2.0;
  }
  void layout() {
    QFETCH(double, scale);
    const QSize before = m_dlg->size();
    if (scale != 1.0) {
      QFont font = m_dlg->font();
      font.setPointSizeF(font.pointSizeF() * scale);
      m_dlg->setFont(font);
    }
    const QFontMetricsF fm(m_dlg->font());
    const double cx = fm.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) / 52;
    const double cy = fm.height();
    auto toPixels = [&](QRect r) {
      return QRect(qRound(r.x() * cx / 4), qRound(r.y() * cy / 8), qRound(r.width() * cx / 4),
                   qRound(r.height() * cy / 8));
    };
    const QList<QWidget*> controls = m_dlg->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    QCOMPARE(controls.size(), qsizetype(std::size(velkaro::ui::kMainDialogControls)));
    for (const velkaro::ui::DialogControl& row : velkaro::ui::kMainDialogControls) {
      const char* kind = WidgetClass(row.kind);
      QWidget* found = nullptr;
      for (QWidget* control : controls) {
        if (control->inherits(kind) && ControlText(control) == QLatin1String(row.caption)) found = control;
      }
      QVERIFY2(found != nullptr,
               qPrintable(QStringLiteral("%1 \"%2\"").arg(QLatin1String(kind), QLatin1String(row.caption))));
      if (row.id != IDC_STATIC) QCOMPARE(m_dlg->GetDlgItem(row.id), found);
      QCOMPARE(found->property("controlId").toInt(), row.id);
      QCOMPARE(found->geometry(), toPixels(ToQRect(row.rect)));
      QCOMPARE(bool(found->focusPolicy() & Qt::TabFocus), row.tabStop);
      if (auto* button = qobject_cast<QPushButton*>(found)) {
        QCOMPARE(button->isDefault(), row.kind == velkaro::ui::ControlKind::DefaultButton);
      }
      if (row.kind != velkaro::ui::ControlKind::GroupBox && row.kind != velkaro::ui::ControlKind::Label) {
        QCOMPARE(m_dlg->childAt(found->geometry().center()), found);
      }
    }
    // Tab visits the tab stops in table order.
    QList<QWidget*> expectedStops;
    for (const velkaro::ui::DialogControl& row : velkaro::ui::kMainDialogControls) {
      if (row.tabStop) expectedStops << m_dlg->GetDlgItem(row.id);
    }
    QList<QWidget*> stops{expectedStops.front()};
    for (QWidget* w = expectedStops.front()->nextInFocusChain(); w != expectedStops.front() && w != nullptr;
         w = w->nextInFocusChain()) {
      if (w->parentWidget() == m_dlg.get() && (w->focusPolicy() & Qt::TabFocus)) stops << w;
    }
    QCOMPARE(stops, expectedStops);
    QCOMPARE(m_dlg->size(), toPixels(ToQRect(velkaro::ui::kMainDialogRect)).size());
    QCOMPARE(m_dlg->minimumSize(), m_dlg->maximumSize());
    if (scale != 1.0) QVERIFY(m_dlg->width() > before.width() * 1.5);
  }

  void initialState() {
    QCOMPARE(m_dlg->windowTitle(), QStringLiteral("Velkaro Widescreen"));
    for (int id : {IDC_RES_1280X720, IDC_EDITION_1}) QVERIFY(Radio(id)->isChecked());
    for (int id : {IDC_RES_1366X768, IDC_RES_1920X1080, IDC_EDITION_2}) QVERIFY(!Radio(id)->isChecked());
    QCOMPARE(m_dlg->m_progress->value(), m_dlg->m_progress->minimum());
    QVERIFY(m_dlg->m_btnGo->isEnabled());
    QVERIFY(m_dlg->m_btnCancel->isEnabled());
    QVERIFY(m_dlg->m_btnGo->isDefault());
    QVERIFY(!m_dlg->m_btnCancel->isDefault());
    QVERIFY(m_dlg->m_strExeName.isEmpty());
    QCOMPARE(m_dlg->m_nResolution, 0);
    QCOMPARE(m_dlg->m_nEdition, 0);

    QVERIFY(QTest::qWaitForWindowActive(m_dlg.get()));
    QCOMPARE(QApplication::focusWidget(), m_dlg->m_btnGo);

    const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
    QVERIFY(qAbs(m_dlg->frameGeometry().center().x() - work.center().x()) <= 1);
    QVERIFY(qAbs(m_dlg->frameGeometry().center().y() - work.center().y()) <= 1);

    // Fixed size, no minimise or maximise box, a top-level window of its own.
    const Qt::WindowFlags flags = m_dlg->windowFlags();
    QVERIFY(!(flags & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
    QVERIFY(flags & Qt::WindowCloseButtonHint);
    QCOMPARE(m_dlg->parentWidget(), nullptr);
    QCOMPARE(m_dlg->minimumSize(), m_dlg->maximumSize());

    const QList<QSize> sizes = m_dlg->windowIcon().availableSizes();
    for (int size : {16, 32, 48}) QVERIFY2(sizes.contains(QSize(size, size)), qPrintable(QString::number(size)));
  }

  // Each radio button gives its group its position: 1000-1002 give 0-2,
  // 1005-1006 give 0-1; the other group keeps its value.
  void radioValues_data() {
    QTest::addColumn<int>("id");
    QTest::addColumn<bool>("resolution");
    QTest::addColumn<int>("value");
    QTest::newRow("1000 1280 x 720") << int(IDC_RES_1280X720) << true << 0;
    QTest::newRow("1001 1366 x 768") << int(IDC_RES_1366X768) << true << 1;
    QTest::newRow("1002 1920 x 1080") << int(IDC_RES_1920X1080) << true << 2;
    QTest::newRow("1005 Velkaro 1") << int(IDC_EDITION_1) << false << 0;
    QTest::newRow("1006 Velkaro 2") << int(IDC_EDITION_2) << false << 1;
  }
  void radioValues() {
    QFETCH(int, id);
    QFETCH(bool, resolution);
    QFETCH(int, value);
    // Start from the other end of both groups, so that every row changes something.
    Check(IDC_RES_1920X1080);
    Check(IDC_EDITION_2);
    if (id == IDC_RES_1920X1080) Check(IDC_RES_1280X720);
    if (id == IDC_EDITION_2) Check(IDC_EDITION_1);
    m_dlg->UpdateData(true);
    const int otherBefore = resolution ? m_dlg->m_nEdition : m_dlg->m_nResolution;

    Check(id);
    QVERIFY(Radio(id)->isChecked());
    m_dlg->UpdateData(true);
    QCOMPARE(resolution ? m_dlg->m_nResolution : m_dlg->m_nEdition, value);
    QCOMPARE(resolution ? m_dlg->m_nEdition : m_dlg->m_nResolution, otherBefore);

    // And back: loading the value checks the same button alone.
    Check(resolution ? (id == IDC_RES_1280X720 ? IDC_RES_1366X768 : IDC_RES_1280X720)
                     : (id == IDC_EDITION_1 ? IDC_EDITION_2 : IDC_EDITION_1));
    m_dlg->UpdateData(false);
    QVERIFY(Radio(id)->isChecked());
  }

  // Loading a value outside a group's positions unchecks the group; saving it gives -1.
  void radioOutOfRange() {
    m_dlg->m_nResolution = 3;
    m_dlg->m_nEdition = -1;
    m_dlg->UpdateData(false);
    for (int id : {IDC_RES_1280X720, IDC_RES_1366X768, IDC_RES_1920X1080, IDC_EDITION_1,
                   IDC_EDITION_2}) {
      QVERIFY(!Radio(id)->isChecked());
    }
    m_dlg->UpdateData(true);
    QCOMPARE(m_dlg->m_nResolution, -1);
    QCOMPARE(m_dlg->m_nEdition, -1);
    // With nothing checked Go! starts no run and leaves the buttons usable.
    m_chosen = m_dir->filePath(QStringLiteral("GAME.EXE"));
    QTest::mouseClick(m_dlg->m_btnGo, Qt::LeftButton);
    QCOMPARE(m_threadStarts, 0);
    QVERIFY(m_dlg->m_btnGo->isEnabled());
    QVERIFY(m_dlg->m_btnCancel->isEnabled());
  }

  // Only the two push buttons take the focus with Tab, Go! first.
  void tabOrder() {
    for (QWidget* widget : m_dlg->findChildren<QWidget*>()) {
      const bool tabStop = widget->focusPolicy() & Qt::TabFocus;
      QCOMPARE(tabStop, widget == m_dlg->m_btnGo || widget == m_dlg->m_btnCancel);
    }
    QVERIFY(QTest::qWaitForWindowActive(m_dlg.get()));
    QCOMPARE(QApplication::focusWidget(), m_dlg->m_btnGo);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), m_dlg->m_btnCancel);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), m_dlg->m_btnGo);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    QCOMPARE(QApplication::focusWidget(), m_dlg->m_btnCancel);
  }

  // Enter presses the default button "Go!" unless a push button has the
  // focus; with "Go!" disabled it does nothing.
  void enterKey_data() {
    QTest::addColumn<int>("focus");
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("goEnabled");
    QTest::addColumn<int>("chooserCalls");
    QTest::addColumn<bool>("ended");
    QTest::newRow("Return on 1366 x 768") << int(IDC_RES_1366X768) << int(Qt::Key_Return) << true << 1 << false;
    QTest::newRow("Enter on Velkaro 2") << int(IDC_EDITION_2) << int(Qt::Key_Enter) << true << 1 << false;
    QTest::newRow("Return on Go!") << int(IDC_GO) << int(Qt::Key_Return) << true << 1 << false;
    QTest::newRow("Return on Cancel") << int(IDCANCEL) << int(Qt::Key_Return) << true << 0 << true;
    QTest::newRow("Return on a radio, Go! disabled")
        << int(IDC_RES_1280X720) << int(Qt::Key_Return) << false << 0 << false;
    QTest::newRow("Enter on a radio, Go! disabled")
        << int(IDC_EDITION_1) << int(Qt::Key_Enter) << false << 0 << false;
  }
  void enterKey() {
    QFETCH(int, focus);
    QFETCH(int, key);
    QFETCH(bool, goEnabled);
    QFETCH(int, chooserCalls);
    QFETCH(bool, ended);
    QVERIFY(QTest::qWaitForWindowActive(m_dlg.get()));
    m_dlg->View().EnableGo(goEnabled);
    QWidget* target = m_dlg->GetDlgItem(focus);
    target->setFocus();
    QCOMPARE(QApplication::focusWidget(), target);
    QSignalSpy finished(m_dlg.get(), &QDialog::finished);
    QTest::keyClick(target, Qt::Key(key));
    QCOMPARE(m_chooserCalls, chooserCalls);
    QCOMPARE(finished.size(), ended ? 1 : 0);
    QCOMPARE(m_dlg->isVisible(), !ended);
  }

  // The cancel command ends the dialog; while "Cancel" is disabled it is refused.
  void cancelCommand_data() {
    QTest::addColumn<CancelBy>("by");
    QTest::addColumn<bool>("cancelEnabled");
    QTest::addColumn<int>("beeps");
    QTest::newRow("Esc") << CancelBy::EscKey << true << 0;
    QTest::newRow("close box") << CancelBy::CloseBox << true << 0;
    QTest::newRow("Cancel button") << CancelBy::CancelButton << true << 0;
    QTest::newRow("Esc, Cancel disabled") << CancelBy::EscKey << false << 1;
    QTest::newRow("close box, Cancel disabled") << CancelBy::CloseBox << false << 1;
    // A disabled button takes no click: there is no command to refuse.
    QTest::newRow("Cancel button, Cancel disabled") << CancelBy::CancelButton << false << 0;
  }
  void cancelCommand() {
    QFETCH(CancelBy, by);
    QFETCH(bool, cancelEnabled);
    QFETCH(int, beeps);
    m_dlg->View().EnableCancel(cancelEnabled);
    QSignalSpy finished(m_dlg.get(), &QDialog::finished);
    switch (by) {
      case CancelBy::EscKey: QTest::keyClick(m_dlg.get(), Qt::Key_Escape); break;
      case CancelBy::CloseBox: CloseWindow(m_dlg.get()); break;
      case CancelBy::CancelButton: QTest::mouseClick(m_dlg->m_btnCancel, Qt::LeftButton); break;
    }
    if (cancelEnabled) {
      QCOMPARE(finished.size(), 1);
      QCOMPARE(finished.at(0).at(0).toInt(), int(QDialog::Rejected));
      QVERIFY(!m_dlg->isVisible());
    } else {
      QCOMPARE(finished.size(), 0);
      QVERIFY(m_dlg->isVisible());
    }
    QCOMPARE(m_beeps, beeps);
  }

  // A cancelled chooser changes nothing: no name, no saved selections, no run.
  void cancelledChooser() {
    Check(IDC_RES_1366X768);
    Check(IDC_EDITION_2);
    QTest::mouseClick(m_dlg->m_btnGo, Qt::LeftButton);
    QCOMPARE(m_chooserCalls, 1);
    QCOMPARE(m_threadStarts, 0);
    QVERIFY(m_dlg->m_strExeName.isEmpty());
    QCOMPARE(m_dlg->m_nResolution, 0);
    QCOMPARE(m_dlg->m_nEdition, 0);
    QVERIFY(m_dlg->m_btnGo->isEnabled());
    QVERIFY(m_dlg->m_btnCancel->isEnabled());
    QCOMPARE(m_dlg->m_progress->value(), 0);
  }

  // Go! end to end with the chooser's answer: the edition's run, the preset's
  // bytes, the result box, and the buttons afterwards.
  void goRunsPatch_data() {
    QTest::addColumn<int>("edition");
    QTest::addColumn<int>("resolution");
    QTest::addColumn<bool>("create");
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QByteArray>("after");
    const QString patched = QStringLiteral("Patched Successfully!");
    const QString notPatched = QStringLiteral("Not Patched!");
    const Bytes file1 = GameFile(AsInCode(GameEdition::Edition1, kOriginalSize));
    const Bytes file2 = GameFile(AsInCode(GameEdition::Edition2, kOriginalSize));
    QTest::newRow("Velkaro 1, 1280 x 720") << int(IDC_EDITION_1) << int(IDC_RES_1280X720) << true << ToQt(file1)
                                           << patched << ToQt(GameFile(AsInCode(GameEdition::Edition1, {1280, 720})));
    QTest::newRow("Velkaro 1, 1366 x 768") << int(IDC_EDITION_1) << int(IDC_RES_1366X768) << true << ToQt(file1)
                                           << patched << ToQt(GameFile(AsInCode(GameEdition::Edition1, {1366, 768})));
    QTest::newRow("Velkaro 2, 1920 x 1080") << int(IDC_EDITION_2) << int(IDC_RES_1920X1080) << true << ToQt(file2)
                                            << patched << ToQt(GameFile(AsInCode(GameEdition::Edition2, {1920, 1080})));
    QTest::newRow("Velkaro 2 on a Velkaro 1 file")
        << int(IDC_EDITION_2) << int(IDC_RES_1280X720) << true << ToQt(file1) << notPatched << ToQt(file1);
    QTest::newRow("no signature") << int(IDC_EDITION_1) << int(IDC_RES_1280X720) << true
                                  << ToQt(Bytes(1000, 0x90)) << notPatched << ToQt(Bytes(1000, 0x90));
    QTest::newRow("a typed name of no file")
        << int(IDC_EDITION_1) << int(IDC_RES_1280X720) << false << QByteArray() << notPatched << QByteArray();
  }
  void goRunsPatch() {
    QFETCH(int, edition);
    QFETCH(int, resolution);
    QFETCH(bool, create);
    QFETCH(QByteArray, before);
    QFETCH(QString, message);
    QFETCH(QByteArray, after);
    const auto file = Path(QStringLiteral("GAME.EXE"));
    if (create) WriteBytes(file, Bytes(before.begin(), before.end()));
    Check(resolution);
    Check(edition);
    m_chosen = m_dir->filePath(QStringLiteral("GAME.EXE"));

    QTest::mouseClick(m_dlg->m_btnGo, Qt::LeftButton);
    SeenBox box;
    FinishRun(&box);
    if (QTest::currentTestFailed()) return;

    QCOMPARE(m_chooserCalls, 1);
    QCOMPARE(m_threadStarts, 1);
    QCOMPARE(box.text, message);
    QCOMPARE(box.caption, QCoreApplication::applicationName());
    QCOMPARE(box.caption, QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName());
    QCOMPARE(box.icon, QMessageBox::Warning);
    QCOMPARE(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QCOMPARE(box.buttonCount, 1);
    QCOMPARE(box.parent.data(), static_cast<QWidget*>(m_dlg.get()));
    QVERIFY(box.modal);

    QVERIFY(!m_dlg->m_btnGo->isEnabled());
    QVERIFY(m_dlg->m_btnCancel->isEnabled());
    QCOMPARE(m_dlg->m_progress->maximum(), 255);
    QCOMPARE(m_dlg->m_progress->value(), 255);
    QCOMPARE(m_dlg->m_strExeName, QStringLiteral("GAME.EXE"));
    QCOMPARE(m_dlg->m_nRunResolution, resolution - IDC_RES_1280X720);
    QCOMPARE(m_dlg->m_nEdition, edition - IDC_EDITION_1);
    if (create) {
      QCOMPARE(ToQt(ReadBytes(file)), after);
    } else {
      QVERIFY(!std::filesystem::exists(file));
    }
  }

  // The run opens the chosen file by its full path, whatever the current
  // directory holds, and leaves the current directory alone; long names are whole.
  void runOpensChosenPath() {
    QTemporaryDir elsewhere;
    const QString name = QStringLiteral("Velkaro 2 ") + QString(90, QLatin1Char('x')) + QStringLiteral(".EXE");
    const QString chosen = m_dir->filePath(name);
    const auto decoy = std::filesystem::path(QFile::encodeName(elsewhere.filePath(name)).toStdString());
    WriteBytes(Path(name), GameFile(AsInCode(GameEdition::Edition1, kOriginalSize)));
    WriteBytes(decoy, GameFile(AsInCode(GameEdition::Edition1, kOriginalSize)));
    const QString startDir = QDir::currentPath();
    QVERIFY(QDir::setCurrent(elsewhere.path()));
    m_chosen = chosen;

    QTest::mouseClick(m_dlg->m_btnGo, Qt::LeftButton);
    SeenBox box;
    FinishRun(&box);
    const QString runDir = QDir::currentPath();
    QDir::setCurrent(startDir);
    if (QTest::currentTestFailed()) return;

    QCOMPARE(box.text, QStringLiteral("Patched Successfully!"));
    QCOMPARE(runDir, QDir(elsewhere.path()).canonicalPath());
    QCOMPARE(m_dlg->m_strExeName, name);
    QCOMPARE(m_dlg->m_strExePath, chosen);
    QCOMPARE(ReadBytes(Path(name)), GameFile(AsInCode(GameEdition::Edition1, {1280, 720})));
    QCOMPARE(ReadBytes(decoy), GameFile(AsInCode(GameEdition::Edition1, kOriginalSize)));
  }

  // The run writes the resolution saved at Go!, whatever is checked later.
  void runKeepsItsResolution() {
    UseGate();
    WriteBytes(Path(QStringLiteral("GAME.EXE")), GameFile(AsInCode(GameEdition::Edition1, kOriginalSize)));
    m_chosen = m_dir->filePath(QStringLiteral("GAME.EXE"));
    Check(IDC_RES_1920X1080);
    QTest::mouseClick(m_dlg->m_btnGo, Qt::LeftButton);
    QTRY_VERIFY(m_gate->Entered());

    Check(IDC_RES_1366X768);
    m_dlg->UpdateData(true);
    QCOMPARE(m_dlg->m_nResolution, 1);
    m_gate->Release();
    SeenBox box;
    FinishRun(&box);
    if (QTest::currentTestFailed()) return;
    QCOMPARE(box.text, QStringLiteral("Patched Successfully!"));
    QCOMPARE(m_dlg->m_nRunResolution, 2);
    QCOMPARE(ReadBytes(Path(QStringLiteral("GAME.EXE"))), GameFile(AsInCode(GameEdition::Edition1, {1920, 1080})));
  }

  // The run works on what was confirmed at Go!: the dialog's path, preset and
  // options changed after that, before the worker even begins, reach no run.
  void runKeepsItsInputs() {
    WriteBytes(Path(QStringLiteral("GAME.EXE")), GameFile(AsInCode(GameEdition::Edition1, kOriginalSize)));
    WriteBytes(Path(QStringLiteral("OTHER.EXE")), GameFile(AsInCode(GameEdition::Edition1, kOriginalSize)));
    m_confirmedOps = std::make_unique<WatchedFileOps>();
    m_laterOps = std::make_unique<WatchedFileOps>();
    velkaro::PatchOptions options;
    options.ops = m_confirmedOps.get();
    m_dlg->SetPatchOptions(options);
    m_dlg->SetThreadStarter([this](std::function<void()> proc) {
      ++m_threadStarts;
      return std::thread([this, proc = std::move(proc)] {
        m_mayStart.wait(false);
        proc();
      });
    });
    Check(IDC_RES_1920X1080);
    m_chosen = m_dir->filePath(QStringLiteral("GAME.EXE"));
    QTest::mouseClick(m_dlg->m_btnGo, Qt::LeftButton);

    m_dlg->m_strExePath = m_dir->filePath(QStringLiteral("OTHER.EXE"));
    m_dlg->m_nRunResolution = 0;
    options.ops = m_laterOps.get();
    m_dlg->SetPatchOptions(options);
    m_mayStart = true;
    m_mayStart.notify_all();

    SeenBox box;
    FinishRun(&box);
    if (QTest::currentTestFailed()) return;
    QCOMPARE(m_threadStarts, 1);
    QCOMPARE(box.text, QStringLiteral("Patched Successfully!"));
    QCOMPARE(ReadBytes(Path(QStringLiteral("GAME.EXE"))), GameFile(AsInCode(GameEdition::Edition1, {1920, 1080})));
    QCOMPARE(ReadBytes(Path(QStringLiteral("OTHER.EXE"))), GameFile(AsInCode(GameEdition::Edition1, kOriginalSize)));
    QVERIFY(m_confirmedOps->fstats > 0);
    QCOMPARE(m_laterOps->fstats.load(), 0);
  }

  // Go! disables both buttons itself as it starts the run, so neither a second
  // press nor Enter starts another; nothing enables "Go!" again.
  void oneRunAtMost() {
    UseGate();
    WriteBytes(Path(QStringLiteral("GAME.EXE")), GameFile(AsInCode(GameEdition::Edition1, kOriginalSize)));
    m_chosen = m_dir->filePath(QStringLiteral("GAME.EXE"));
    QVERIFY(QTest::qWaitForWindowActive(m_dlg.get()));
    QTest::mouseClick(m_dlg->m_btnGo, Qt::LeftButton);
    // No event has been processed since: the dialog did this itself.
    QVERIFY(!m_dlg->m_btnGo->isEnabled());
    QVERIFY(!m_dlg->m_btnCancel->isEnabled());

    QTest::mouseClick(m_dlg->m_btnGo, Qt::LeftButton);
    Radio(IDC_RES_1366X768)->setFocus();
    QTest::keyClick(Radio(IDC_RES_1366X768), Qt::Key_Return);
    QTRY_VERIFY(m_gate->Entered());
    QCOMPARE(m_chooserCalls, 1);
    QCOMPARE(m_threadStarts, 1);

    m_gate->Release();
    SeenBox box;
    FinishRun(&box);
    if (QTest::currentTestFailed()) return;
    QVERIFY(!m_dlg->m_btnGo->isEnabled());
    Radio(IDC_RES_1366X768)->setFocus();
    QTest::keyClick(Radio(IDC_RES_1366X768), Qt::Key_Return);
    QTest::mouseClick(m_dlg->m_btnGo, Qt::LeftButton);
    QCOMPARE(m_chooserCalls, 1);
    QCOMPARE(m_threadStarts, 1);
  }

  // A Go! command that reaches the dialog while a run is going (sent by
  // another program, which needs no enabled button) or while an earlier Go!'s
  // chooser is open is refused with a beep, as the cancel command is: no
  // second chooser, no second run; the run ends with its result box and the
  // dialog still answers.
  void goRefusedDuringRun_data() {
    QTest::addColumn<bool>("whileChoosing");
    QTest::newRow("while the run is held") << false;
    QTest::newRow("while the chooser is open") << true;
  }
  void goRefusedDuringRun() {
    QFETCH(bool, whileChoosing);
    UseGate();
    WriteBytes(Path(QStringLiteral("GAME.EXE")), GameFile(AsInCode(GameEdition::Edition1, kOriginalSize)));
    m_chosen = m_dir->filePath(QStringLiteral("GAME.EXE"));
    auto sendGo = [this] { emit m_dlg->m_btnGo->clicked(); };
    if (whileChoosing) m_whileChoosing = sendGo;
    QSignalSpy finished(m_dlg.get(), &QDialog::finished);
    QTest::mouseClick(m_dlg->m_btnGo, Qt::LeftButton);
    QTRY_VERIFY(m_gate->Entered());
    if (!whileChoosing) sendGo();
    QCOMPARE(m_beeps, 1);
    QCOMPARE(m_chooserCalls, 1);
    QCOMPARE(m_threadStarts, 1);

    m_gate->Release();
    SeenBox box;
    FinishRun(&box);
    if (QTest::currentTestFailed()) return;
    QCOMPARE(box.text, QStringLiteral("Patched Successfully!"));
    QCOMPARE(ReadBytes(Path(QStringLiteral("GAME.EXE"))), GameFile(AsInCode(GameEdition::Edition1, {1280, 720})));
    QCOMPARE(m_chooserCalls, 1);
    QCOMPARE(m_threadStarts, 1);
    QTest::keyClick(m_dlg.get(), Qt::Key_Escape);
    QCOMPARE(finished.size(), 1);
  }

  // During a run Esc and the close box leave the dialog open; once the result
  // has been read, Esc ends it.
  void cancelRefusedDuringRun() {
    UseGate();
    WriteBytes(Path(QStringLiteral("GAME.EXE")), GameFile(AsInCode(GameEdition::Edition2, kOriginalSize)));
    m_chosen = m_dir->filePath(QStringLiteral("GAME.EXE"));
    Check(IDC_EDITION_2);
    QSignalSpy finished(m_dlg.get(), &QDialog::finished);
    QTest::mouseClick(m_dlg->m_btnGo, Qt::LeftButton);
    QTRY_VERIFY(m_gate->Entered());
    QTest::keyClick(m_dlg.get(), Qt::Key_Escape);
    CloseWindow(m_dlg.get());
    QTest::mouseClick(m_dlg->m_btnCancel, Qt::LeftButton);
    QVERIFY(m_dlg->isVisible());
    QCOMPARE(finished.size(), 0);
    QCOMPARE(m_beeps, 2);  // the disabled Cancel button takes no click

    m_gate->Release();
    SeenBox box;
    FinishRun(&box);
    if (QTest::currentTestFailed()) return;
    QCOMPARE(box.text, QStringLiteral("Patched Successfully!"));
    QCOMPARE(finished.size(), 0);
    QTest::keyClick(m_dlg.get(), Qt::Key_Escape);
    QCOMPARE(finished.size(), 1);
    QVERIFY(!m_dlg->isVisible());
  }

  // A worker that cannot start: both buttons come back, nothing is shown or
  // written, and the next Go! can run.
  void threadStartFails() {
    WriteBytes(Path(QStringLiteral("GAME.EXE")), GameFile(AsInCode(GameEdition::Edition1, kOriginalSize)));
    m_chosen = m_dir->filePath(QStringLiteral("GAME.EXE"));
    m_dlg->SetThreadStarter([this](std::function<void()>) -> std::thread {
      ++m_threadStarts;
      throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    });
    bool modalSeen = false;
    {
      ModalWatch watch([&](QWidget* modal) {
        modalSeen = true;
        modal->close();
        return true;
      });
      QTest::mouseClick(m_dlg->m_btnGo, Qt::LeftButton);
      // No thread exists: whatever the failed start could still show has been
      // posted by now and comes up while the queue is emptied.
      QCoreApplication::sendPostedEvents();
      QCoreApplication::processEvents();
    }
    QCOMPARE(m_threadStarts, 1);
    QVERIFY(!modalSeen);
    QVERIFY(m_dlg->m_btnGo->isEnabled());
    QVERIFY(m_dlg->m_btnCancel->isEnabled());
    QCOMPARE(ReadBytes(Path(QStringLiteral("GAME.EXE"))), GameFile(AsInCode(GameEdition::Edition1, kOriginalSize)));

    m_dlg->SetThreadStarter([](std::function<void()> proc) { return std::thread(std::move(proc)); });
    QTest::mouseClick(m_dlg->m_btnGo, Qt::LeftButton);
    SeenBox box;
    FinishRun(&box);
    if (QTest::currentTestFailed()) return;
    QCOMPARE(box.text, QStringLiteral("Patched Successfully!"));
  }

  // From another thread each view operation is carried out on the dialog's
  // thread and returns only once it has been: what the caller finds as a call
  // returns is that call's effect.
  void viewOperationsWait() {
    struct Seen {
      int maximum = 0;
      int value = 0;
      bool goEnabled = false;
      bool cancelEnabled = false;
    };
    std::array<Seen, 4> seen{};
    auto look = [&] {
      return Seen{m_dlg->m_progress->maximum(), m_dlg->m_progress->value(), m_dlg->m_btnGo->isEnabled(),
                  m_dlg->m_btnCancel->isEnabled()};
    };
    std::atomic<bool> done{false};
    m_helper = std::thread([&] {
      m_dlg->View().SetProgressRange(0, 255);
      seen[0] = look();
      m_dlg->View().SetProgressPos(42);
      seen[1] = look();
      m_dlg->View().EnableGo(false);
      seen[2] = look();
      m_dlg->View().EnableCancel(false);
      seen[3] = look();
      done = true;
    });
    QTRY_VERIFY(done);
    m_helper.join();
    const std::array<Seen, 4> expected{
        {{255, 0, true, true}, {255, 42, true, true}, {255, 42, false, true}, {255, 42, false, false}}};
    for (std::size_t i = 0; i < expected.size(); ++i) {
      QCOMPARE(seen[i].maximum, expected[i].maximum);
      QCOMPARE(seen[i].value, expected[i].value);
      QCOMPARE(seen[i].goEnabled, expected[i].goEnabled);
      QCOMPARE(seen[i].cancelEnabled, expected[i].cancelEnabled);
    }

    // The result box: shown on the dialog's thread while events flow, owned by
    // the dialog; the caller returns only after the box has been closed.
    std::atomic<bool> boxClosed{false};
    std::atomic<bool> closedBeforeReturn{false};
    std::atomic<bool> returned{false};
    m_helper = std::thread([&] {
      m_dlg->View().ShowResultMessage(velkaro::kNotPatchedMessage);
      closedBeforeReturn = boxClosed.load();
      returned = true;
    });
    QString text;
    QWidget* parent = nullptr;
    ModalWatch watch([&](QWidget* modal) {
      auto* box = qobject_cast<QMessageBox*>(modal);
      if (box == nullptr) return false;
      text = box->text();
      parent = box->parentWidget();
      boxClosed = true;
      box->button(QMessageBox::Ok)->click();
      return true;
    });
    QTRY_VERIFY(returned);
    m_helper.join();
    QVERIFY(watch.Done());
    QCOMPARE(text, QStringLiteral("Not Patched!"));
    QCOMPARE(parent, static_cast<QWidget*>(m_dlg.get()));
    QVERIFY(closedBeforeReturn);
  }

  // Any number of threads may call the view at once: every call is carried
  // out exactly once, on the dialog's thread, before it returns.
  void viewCallsFromManyThreads() {
    constexpr int kThreads = 2;
    constexpr int kCallsEach = 20000;
    constexpr int kCalls = kThreads * kCallsEach;
    // Each call sets a position no other call sets, so each one carried out
    // changes the value once.
    m_dlg->View().SetProgressRange(0, kCalls);
    std::vector<std::atomic<int>> carriedOut(kCalls + 1);
    std::atomic<int> offThread{0};
    const QThread* uiThread = QThread::currentThread();
    connect(
        m_dlg->m_progress, &QProgressBar::valueChanged, this,
        [&](int value) {
          if (QThread::currentThread() != uiThread) ++offThread;
          ++carriedOut.at(static_cast<std::size_t>(value));
        },
        Qt::DirectConnection);

    QEventLoop loop;
    std::atomic<int> finished{0};
    std::atomic<int> returnedEarly{0};
    std::atomic<bool> quitPosted{true};
    std::vector<std::thread> callers;
    for (int t = 0; t < kThreads; ++t) {
      callers.emplace_back([&, t] {
        for (int i = 0; i < kCallsEach; ++i) {
          const int value = 1 + i * kThreads + t;
          m_dlg->View().SetProgressPos(value);
          if (carriedOut[static_cast<std::size_t>(value)] != 1) ++returnedEarly;
        }
        if (++finished == kThreads && !QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection)) {
          quitPosted = false;
        }
      });
    }
    loop.exec();
    for (std::thread& caller : callers) caller.join();
    disconnect(m_dlg->m_progress, nullptr, this, nullptr);

    QVERIFY(quitPosted);
    int notOnce = 0;
    for (int value = 1; value <= kCalls; ++value) {
      if (carriedOut[static_cast<std::size_t>(value)] != 1) ++notOnce;
    }
    QCOMPARE(notOnce, 0);
    QCOMPARE(carriedOut[0].load(), 0);
    QCOMPARE(returnedEarly.load(), 0);
    QCOMPARE(offThread.load(), 0);
  }

  // Destroying the dialog while its worker waits in a view call releases the
  // call without carrying it out; the run then finishes without its view and
  // the destructor waits for it.
  void destroyDuringViewCall() {
    m_confirmedOps = std::make_unique<WatchedFileOps>();
    m_confirmedOps->mayGoOn = false;
    velkaro::PatchOptions options;
    options.ops = m_confirmedOps.get();
    m_dlg->SetPatchOptions(options);
    WriteBytes(Path(QStringLiteral("GAME.EXE")), GameFile(AsInCode(GameEdition::Edition1, kOriginalSize)));
    m_chosen = m_dir->filePath(QStringLiteral("GAME.EXE"));
    QTest::mouseClick(m_dlg->m_btnGo, Qt::LeftButton);
    QTRY_VERIFY(m_confirmedOps->closed);
    // The run's next act is a view call, which this thread, handling no event
    // from here on, cannot carry out.
    m_confirmedOps->LetGoOn();
    m_dlg.reset();
    QCOMPARE(ReadBytes(Path(QStringLiteral("GAME.EXE"))), GameFile(AsInCode(GameEdition::Edition1, {1280, 720})));
  }

  // Destroying the dialog while its run is in the engine waits for the run,
  // which finishes without its view instead of deadlocking.
  void destroyWaitsForRun() {
    Adopt(std::make_unique<NotingDlg>(&m_destroying));
    if (QTest::currentTestFailed()) return;
    UseGate();
    WriteBytes(Path(QStringLiteral("GAME.EXE")), GameFile(AsInCode(GameEdition::Edition1, kOriginalSize)));
    m_chosen = m_dir->filePath(QStringLiteral("GAME.EXE"));
    QTest::mouseClick(m_dlg->m_btnGo, Qt::LeftButton);
    QTRY_VERIFY(m_gate->Entered());
    // The run goes on once the destruction has begun.
    m_helper = std::thread([this] {
      m_destroying.wait(false);
      m_gate->Release();
    });
    m_dlg.reset();
    m_helper.join();
    QCOMPARE(ReadBytes(Path(QStringLiteral("GAME.EXE"))), GameFile(AsInCode(GameEdition::Edition1, {1280, 720})));
  }

  // Right-click offers "&About Velkaro_Widescreen...", which opens the About
  // box modally; each way of closing it returns to the unchanged dialog.
  void aboutBox_data() {
    QTest::addColumn<AboutCloseBy>("by");
    QTest::newRow("OK") << AboutCloseBy::OkButton;
    QTest::newRow("Esc") << AboutCloseBy::EscKey;
    QTest::newRow("close box") << AboutCloseBy::CloseBox;
  }
  void aboutBox() {
    QFETCH(AboutCloseBy, by);
    struct Seen {
      QStringList menu;
      QString title;
      QStringList labels;
      bool iconShown = false;
      QString okText;
      bool okDefault = false;
      QWidget* parent = nullptr;
      bool modal = false;
      bool fixed = false;
      bool closed = false;
    } seen;
    QSignalSpy finished(m_dlg.get(), &QDialog::finished);
    ModalWatch watch([&](QWidget* modal) {
      if (auto* menu = qobject_cast<QMenu*>(modal)) {
        if (seen.menu.isEmpty()) {
          for (QAction* action : menu->actions()) seen.menu << action->text();
          menu->setActiveAction(menu->actions().value(0));
          // Chosen from outside this handler, which the About box's own loop must re-enter.
          QTimer::singleShot(0, menu, [menu] { QTest::keyClick(menu, Qt::Key_Return); });
        }
        return false;
      }
      auto* about = qobject_cast<CAboutDlg*>(modal);
      if (about == nullptr || !about->isVisible()) return false;
      seen.title = about->windowTitle();
      for (QLabel* label : about->findChildren<QLabel*>()) {
        if (!label->text().isEmpty()) seen.labels << label->text();
        if (!label->pixmap().isNull()) seen.iconShown = true;
      }
      const QList<QPushButton*> buttons = about->findChildren<QPushButton*>();
      if (buttons.size() == 1) {
        seen.okText = buttons.front()->text();
        seen.okDefault = buttons.front()->isDefault();
      }
      seen.parent = about->parentWidget();
      seen.modal = about->isModal();
      seen.fixed = about->minimumSize() == about->maximumSize();
      switch (by) {
        case AboutCloseBy::OkButton: buttons.front()->click(); break;
        case AboutCloseBy::EscKey: QTest::keyClick(about, Qt::Key_Escape); break;
        case AboutCloseBy::CloseBox: CloseWindow(about); break;
      }
      seen.closed = !about->isVisible();
      return true;
    });
    // Right-click on a radio button reaches the dialog's menu.
    QRadioButton* radio = Radio(IDC_EDITION_2);
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(2, 2), radio->mapToGlobal(QPoint(2, 2)));
    QApplication::sendEvent(radio, &event);
    QTRY_VERIFY(watch.Done());

    QCOMPARE(seen.menu, QStringList{QStringLiteral("&About Velkaro_Widescreen...")});
    QCOMPARE(seen.title, QStringLiteral("About Velkaro_Widescreen"));
    QVERIFY(seen.labels.contains(QStringLiteral("Velkaro_Widescreen Version 1.0")));
    QVERIFY(seen.labels.contains(QStringLiteral("Quillmark - March 2016")));
    QVERIFY(seen.iconShown);
    QCOMPARE(seen.okText, QStringLiteral("OK"));
    QVERIFY(seen.okDefault);
    QCOMPARE(seen.parent, static_cast<QWidget*>(m_dlg.get()));
    QVERIFY(seen.modal);
    QVERIFY(seen.fixed);
    QVERIFY(seen.closed);
    QTRY_VERIFY(QApplication::activeModalWidget() == nullptr);
    QVERIFY(m_dlg->isVisible());
    QCOMPARE(finished.size(), 0);
    QVERIFY(m_dlg->m_btnGo->isEnabled());
    QVERIFY(Radio(IDC_RES_1280X720)->isChecked());
  }

  // A dialog that no application object has given its help command says, on
  // F1, that help failed, in the program's box over the dialog.
  void helpWithoutHandler() {
    QVERIFY(QTest::qWaitForWindowActive(m_dlg.get()));
    SeenBox box;
    ModalWatch watch(CloseMessageBox(&box));
    QTest::keyClick(m_dlg.get(), Qt::Key_F1);
    QTRY_VERIFY(box.seen);
    QCOMPARE(box.text, QStringLiteral("Failed to launch help."));
    QCOMPARE(box.parent.data(), static_cast<QWidget*>(m_dlg.get()));
  }
};

VELKARO_UI_TEST_MAIN(DialogTest)
#include "dialog_test.moc"
