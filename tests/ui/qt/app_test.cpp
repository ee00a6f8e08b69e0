// The application object: the command line, the names, the help command and
// the guide's language, the real file chooser, and the settings it never writes.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QScrollBar>
#include <QSettings>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QStyledItemDelegate>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "discovery/game_folders.h"

#include "qt/about_dlg.h"
#include "qt/store_places.h"
#include "qt/velkaro_widescreen_app.h"
#include "qt/velkaro_widescreen_dlg.h"
#include "ui_test_support.h"
#include "velkaro_version.h"

using namespace velkaro::test;

namespace {

enum class HelpCase { Opened, OpenerFails, GuideMissing };

// Discovery's view of a made-up home: its environment, and the folders below
// `removableRoot` counted as on an SD card.
class HomePlaceOps : public velkaro::PlaceOps {
 public:
  std::map<std::string, std::string> variables;
  std::filesystem::path removableRoot;

  std::optional<std::string> Variable(const char* name) override {
    const auto found = variables.find(name);
    if (found == variables.end()) return std::nullopt;
    return found->second;
  }
  bool Removable(const std::filesystem::path& folder) override {
    const auto rel = folder.lexically_relative(removableRoot);
    return !removableRoot.empty() && !rel.empty() && *rel.begin() != "..";
  }
};

// A made-up home whose discovery waits at its first look at the environment
// until the test opens the gate (or 20 seconds have passed, so that a dialog
// that waited for discovery fails instead of hanging). Counts the calls under way.
class GatedPlaceOps : public HomePlaceOps {
 public:
  std::optional<std::string> Variable(const char* name) override {
    const Call call(*this);
    {
      std::unique_lock lock(m_mutex);
      m_entered = true;
      m_gate.wait_for(lock, std::chrono::seconds(20), [this] { return m_open; });
    }
    return HomePlaceOps::Variable(name);
  }
  std::error_code List(
      const std::filesystem::path& folder,
      const std::function<void(const std::filesystem::path&, velkaro::EntryKind)>& each) noexcept override {
    const Call call(*this);
    return HomePlaceOps::List(folder, each);
  }
  std::error_code ReadText(const std::filesystem::path& file, std::string& text) override {
    const Call call(*this);
    return HomePlaceOps::ReadText(file, text);
  }

  void Open() {
    {
      std::lock_guard lock(m_mutex);
      m_open = true;
    }
    m_gate.notify_all();
  }
  bool Entered() const {
    std::lock_guard lock(m_mutex);
    return m_entered;
  }
  bool IsOpen() const {
    std::lock_guard lock(m_mutex);
    return m_open;
  }
  int CallsUnderWay() const { return m_calls; }

 private:
  struct Call {
    explicit Call(GatedPlaceOps& ops) : ops(ops) { ++ops.m_calls; }
    ~Call() { --ops.m_calls; }
    Call(const Call&) = delete;
    Call& operator=(const Call&) = delete;
    GatedPlaceOps& ops;
  };
  mutable std::mutex m_mutex;
  std::condition_variable m_gate;
  bool m_entered = false;  // guarded by m_mutex
  bool m_open = false;     // guarded by m_mutex
  std::atomic<int> m_calls{0};
};

QString PathText(const std::filesystem::path& path) { return QFile::decodeName(QByteArray::fromStdString(path.native())); }

void Plant(const std::filesystem::path& file, const std::string& text) {
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
}

// The entries the chooser lists in its current folder, sorted.
QStringList Shown(QFileDialog* chooser) {
  QStringList shown;
  auto* model = chooser->findChild<QFileSystemModel*>();
  auto* list = chooser->findChild<QListView*>(QStringLiteral("listView"));
  if (model == nullptr || list == nullptr) return shown;
  const QModelIndex root = list->rootIndex();
  for (int row = 0; row < model->rowCount(root); ++row) shown << model->index(row, 0, root).data().toString();
  shown.sort();
  return shown;
}

using Entry = std::pair<QString, QString>;  // path, name

// The chooser's sidebar entries for folders below `root`, sorted.
QList<Entry> StoreEntries(QFileDialog* chooser, const std::filesystem::path& root) {
  QList<Entry> entries;
  auto* sidebar = chooser->findChild<QListView*>(QStringLiteral("sidebar"));
  if (sidebar == nullptr || sidebar->model() == nullptr) return entries;
  for (int row = 0; row < sidebar->model()->rowCount(); ++row) {
    const QModelIndex index = sidebar->model()->index(row, 0);
    const QUrl url = index.data(Qt::UserRole + 1).toUrl();
    if (url.toLocalFile().startsWith(PathText(root))) entries << Entry{url.toLocalFile(), index.data().toString()};
  }
  std::sort(entries.begin(), entries.end());
  return entries;
}

// The sidebar entries of a chooser that has no store places.
QList<QUrl> OwnSidebarUrls() {
  QFileDialog plain;
  plain.setOptions(QFileDialog::DontUseNativeDialog);
  return plain.sidebarUrls();
}

// A dialog that calls `destroying` as its destruction begins.
class NotingDlg : public CVelkaro_WidescreenDlg {
 public:
  std::function<void()> destroying;
  ~NotingDlg() override {
    if (destroying) destroying();
  }
};

enum class CloseCase { ClosedThenFound, ClosedThenDestroyed, DestroyedWhileShown };

}  // namespace

Q_DECLARE_METATYPE(HelpCase)
Q_DECLARE_METATYPE(CloseCase)

class AppTest : public QObject {
  Q_OBJECT

 private:
  CVelkaro_WidescreenApp* App() { return CVelkaro_WidescreenApp::Instance(); }

 private slots:
  // The extra "-reverse" that main() hands the application object is ignored:
  // the toolkit sees the program path alone.
  void commandLineIgnored() {
    QCOMPARE(QCoreApplication::arguments().size(), 1);
    QCOMPARE(QGuiApplication::layoutDirection(), Qt::LeftToRight);
  }

  // The application name comes from the program file (here the test's own),
  // the organisation name is the fixed settings location, the version the build's.
  void names() {
    QVERIFY(App() != nullptr);
    QCOMPARE(QCoreApplication::applicationName(), QStringLiteral("app_test"));
    QCOMPARE(QCoreApplication::applicationName(),
             QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName());
    QCOMPARE(QCoreApplication::organizationName(), QStringLiteral("Local AppWizard-Generated Applications"));
    QCOMPARE(QCoreApplication::applicationVersion(), QStringLiteral("1.0.0.1"));
    QCOMPARE(QStringLiteral(VELKARO_VERSION), QStringLiteral("1.0.0.1"));
    const QList<QSize> sizes = QGuiApplication::windowIcon().availableSizes();
    for (int size : {16, 32, 48}) QVERIFY(sizes.contains(QSize(size, size)));
  }

  // InitInstance runs the main dialog modally, with the application's help
  // command on F1; its cancel command ends the run and leaves no window behind.
  void initInstanceRunsTheDialog() {
    App()->SetHelpFile(QStringLiteral(VELKARO_USER_GUIDE));
    App()->SetHelpLanguage(velkaro::Language::kEnglish);
    QList<QUrl> opened;
    App()->SetHelpOpener([&](const QUrl& url) {
      opened << url;
      return true;
    });
    QString title;
    ModalWatch watch([&](QWidget* modal) {
      auto* dlg = qobject_cast<CVelkaro_WidescreenDlg*>(modal);
      if (dlg == nullptr || !dlg->isVisible()) return false;
      if (!dlg->isActiveWindow()) {
        dlg->activateWindow();  // F1 is the active window's shortcut
        return false;
      }
      title = dlg->windowTitle();
      QTest::keyClick(dlg, Qt::Key_F1);
      QTest::keyClick(dlg, Qt::Key_Escape);
      return true;
    });
    QCOMPARE(App()->InitInstance(), 0);
    QVERIFY(watch.Done());
    QCOMPARE(title, QStringLiteral("Velkaro Widescreen"));
    QCOMPARE(opened.size(), 1);
    QCOMPARE(opened.front().fragment(), QStringLiteral("main-dialog"));
    App()->SetHelpOpener({});
    for (QWidget* widget : QApplication::topLevelWidgets()) QVERIFY(!widget->isVisible());
  }

  // F1 in either dialog opens the guide at that dialog's section; when the
  // guide is missing or cannot be shown, "Failed to launch help." is said in
  // the standard box over that dialog.
  void help_data() {
    QTest::addColumn<bool>("inAbout");
    QTest::addColumn<HelpCase>("helpCase");
    QTest::newRow("main dialog") << false << HelpCase::Opened;
    QTest::newRow("main dialog, viewer fails") << false << HelpCase::OpenerFails;
    QTest::newRow("main dialog, no guide") << false << HelpCase::GuideMissing;
    QTest::newRow("About box") << true << HelpCase::Opened;
    QTest::newRow("About box, viewer fails") << true << HelpCase::OpenerFails;
    QTest::newRow("About box, no guide") << true << HelpCase::GuideMissing;
  }
  void help() {
    QFETCH(bool, inAbout);
    QFETCH(HelpCase, helpCase);
    QTemporaryDir dir;
    App()->SetHelpFile(helpCase == HelpCase::GuideMissing ? dir.filePath(QStringLiteral("user-guide.html"))
                                                          : QStringLiteral(VELKARO_USER_GUIDE));
    App()->SetHelpLanguage(velkaro::Language::kEnglish);
    QList<QUrl> opened;
    App()->SetHelpOpener([&](const QUrl& url) {
      opened << url;
      return helpCase != HelpCase::OpenerFails;
    });

    CVelkaro_WidescreenDlg dlg;
    dlg.SetHelpHandler(App()->HelpCommand());
    dlg.show();
    QVERIFY(QTest::qWaitForWindowActive(&dlg));
    SeenBox box;
    ModalWatch boxWatch(CloseMessageBox(&box));
    QWidget* helpFrom = &dlg;
    if (inAbout) {
      QPointer<QWidget> about;
      ModalWatch aboutWatch([&](QWidget* modal) {
        if (qobject_cast<CAboutDlg*>(modal) == nullptr) return false;
        if (!modal->isActiveWindow()) {
          modal->activateWindow();
          return false;
        }
        about = modal;
        // From outside this handler, so the watches can serve a box F1 opens.
        QTimer::singleShot(0, modal, [modal] {
          QTest::keyClick(modal, Qt::Key_F1);
          qobject_cast<QDialog*>(modal)->reject();
        });
        return true;
      });
      dlg.actions().value(0)->trigger();
      QVERIFY(aboutWatch.Done());
      helpFrom = about;
    } else {
      QTest::keyClick(&dlg, Qt::Key_F1);
    }

    if (helpCase == HelpCase::GuideMissing) {
      QVERIFY(opened.isEmpty());
    } else {
      QCOMPARE(opened.size(), 1);
      QVERIFY(opened.front().isLocalFile());
      QCOMPARE(opened.front().toLocalFile(), QStringLiteral(VELKARO_USER_GUIDE));
      QCOMPARE(opened.front().fragment(), inAbout ? QStringLiteral("about-box") : QStringLiteral("main-dialog"));
    }
    if (helpCase == HelpCase::Opened) {
      QVERIFY(!box.seen);
    } else {
      QVERIFY(box.seen);
      QCOMPARE(box.text, QStringLiteral("Failed to launch help."));
      QCOMPARE(box.caption, QCoreApplication::applicationName());
      QCOMPARE(box.icon, QMessageBox::Warning);
      QCOMPARE(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
      QCOMPARE(box.parent.data(), helpFrom);
    }
    QVERIFY(dlg.isVisible());
  }

  // F1 opens the guide in the user's language when it is there: the
  // translation beside the English guide, the English one for a language we
  // lack or whose file is missing. The user's language is read at start.
  void helpLanguage_data() {
    QTest::addColumn<QStringList>("preferred");  // the user's languages, most preferred first
    QTest::addColumn<QStringList>("present");    // the guides there besides the English one
    QTest::addColumn<QString>("opened");
    const QStringList all = {QStringLiteral("de"), QStringLiteral("pt-BR"), QStringLiteral("zh-CN")};
    QTest::newRow("German") << QStringList{QStringLiteral("de_DE.UTF-8")} << all
                            << QStringLiteral("user-guide.de.html");
    QTest::newRow("Portuguese of Portugal reads Brazilian")
        << QStringList{QStringLiteral("pt_PT")} << all << QStringLiteral("user-guide.pt-BR.html");
    QTest::newRow("Chinese of Singapore") << QStringList{QStringLiteral("zh_SG.UTF-8")} << all
                                          << QStringLiteral("user-guide.zh-CN.html");
    QTest::newRow("a language we lack") << QStringList{QStringLiteral("sv_SE.UTF-8")} << all
                                        << QStringLiteral("user-guide.html");
    QTest::newRow("traditional Chinese") << QStringList{QStringLiteral("zh_TW")} << all
                                         << QStringLiteral("user-guide.html");
    QTest::newRow("translation missing") << QStringList{QStringLiteral("de_AT")}
                                         << QStringList{QStringLiteral("pt-BR")} << QStringLiteral("user-guide.html");
  }
  void helpLanguage() {
    QFETCH(QStringList, preferred);
    QFETCH(QStringList, present);
    QFETCH(QString, opened);
    QTemporaryDir dir;
    WriteBytes(QFile::encodeName(dir.filePath(QStringLiteral("user-guide.html"))).toStdString(), {'<', 'p', '>'});
    for (const QString& tag : present) {
      WriteBytes(QFile::encodeName(dir.filePath(QStringLiteral("user-guide.%1.html").arg(tag))).toStdString(),
                 {'<', 'p', '>'});
    }
    std::vector<std::string> languages;
    for (const QString& name : preferred) languages.push_back(name.toStdString());
    App()->SetHelpFile(dir.filePath(QStringLiteral("user-guide.html")));
    App()->SetHelpLanguage(velkaro::ChooseLanguage(languages));
    QList<QUrl> urls;
    App()->SetHelpOpener([&](const QUrl& url) {
      urls << url;
      return true;
    });

    CVelkaro_WidescreenDlg dlg;
    dlg.SetHelpHandler(App()->HelpCommand());
    dlg.show();
    QVERIFY(QTest::qWaitForWindowActive(&dlg));
    QTest::keyClick(&dlg, Qt::Key_F1);

    QCOMPARE(urls.size(), 1);
    QCOMPARE(urls.front().toLocalFile(), dir.filePath(opened));
    QCOMPARE(urls.front().fragment(), QStringLiteral("main-dialog"));
    App()->SetHelpOpener({});
    App()->SetHelpLanguage(velkaro::Language::kEnglish);
  }

  // Every guide, English and each translation, is in its language, has the
  // sections that F1 opens, and quotes the labels of the glossary's column
  // for its language wherever the English guide quotes the English label.
  void guideSections() {
    QFile glossaryFile(QStringLiteral(VELKARO_GLOSSARY));
    QVERIFY(glossaryFile.open(QIODevice::ReadOnly));
    // Its table: a row per label, English first, then a column per language.
    QList<QStringList> rows;
    for (const QString& line : QString::fromUtf8(glossaryFile.readAll()).split(QLatin1Char('\n'))) {
      if (!line.startsWith(QLatin1String("| ")) || line.startsWith(QLatin1String("| English |"))) continue;
      QStringList cells = line.split(QLatin1Char('|'));
      cells = cells.mid(1, cells.size() - 2);
      for (QString& cell : cells) cell = cell.trimmed();
      rows << cells;
    }
    QVERIFY(rows.size() >= 10);
    const QString english = QStringLiteral(VELKARO_USER_GUIDE);
    QFile englishFile(english);
    QVERIFY(englishFile.open(QIODevice::ReadOnly));
    const QString englishHtml = QString::fromUtf8(englishFile.readAll());

    const auto all = velkaro::AllLanguages();
    for (std::size_t column = 0; column < all.size(); ++column) {
      const velkaro::Language language = all[column];
      const std::string tag(velkaro::LanguageTag(language));
      const QString path = QFile::decodeName(QByteArray::fromStdString(
          velkaro::TranslatedFile(QFile::encodeName(english).toStdString(), language).native()));
      QFile guide(path);
      QVERIFY2(guide.open(QIODevice::ReadOnly), qPrintable(path));
      const QString html = QString::fromUtf8(guide.readAll());
      QVERIFY2(html.contains(QStringLiteral("<html lang=\"%1\">").arg(QString::fromStdString(tag))), tag.c_str());
      for (const char* id : {"id=\"main-dialog\"", "id=\"about-box\"", "id=\"settings\""}) {
        QVERIFY2(html.contains(QLatin1String(id)), (tag + ": " + id).c_str());
      }
      for (const QStringList& row : rows) {
        QCOMPARE(row.size(), static_cast<qsizetype>(all.size()));
        if (!englishHtml.contains(row[0])) continue;
        QVERIFY2(html.contains(row[column]), qPrintable(QStringLiteral("%1: %2").arg(path, row[column])));
      }
    }
  }

  // Go! with the real chooser: its title, folder, filters, no read-only box,
  // *.exe in any case; cancelled it changes nothing, confirmed in another
  // folder it patches that file without touching the current directory.
  void realChooser_data() {
    QTest::addColumn<bool>("confirm");
    QTest::newRow("cancelled") << false;
    QTest::newRow("file in another folder") << true;
  }
  void realChooser() {
    QFETCH(bool, confirm);
    QTemporaryDir start;
    QTemporaryDir other;
    for (const char* name : {"GAME.EXE", "game.exe", "Setup.Exe", "readme.txt"}) {
      WriteBytes(QFile::encodeName(start.filePath(QLatin1String(name))).toStdString(),
                 GameFile(AsInCode(GameEdition::Edition1, kOriginalSize)));
    }
    QVERIFY(QDir(start.path()).mkdir(QStringLiteral("subdir")));
    const QString target = other.filePath(QStringLiteral("GAME.EXE"));
    WriteBytes(QFile::encodeName(target).toStdString(), GameFile(AsInCode(GameEdition::Edition1, kOriginalSize)));
    const QString previousDir = QDir::currentPath();
    QVERIFY(QDir::setCurrent(start.path()));

    struct {
      QString title;
      QString directory;
      QStringList filters;
      QString selectedFilter;
      QStringList shown;
      bool checkBox = true;
    } seen;
    QElapsedTimer waited;
    bool recorded = false;
    // Records the chooser once, then answers it on every tick until it has
    // closed. The name is typed into the file name field, as a user would:
    // selectFile() leaves that field alone once it has the focus.
    ModalWatch chooserWatch([&](QWidget* modal) {
      auto* chooser = qobject_cast<QFileDialog*>(modal);
      if (chooser == nullptr) return false;
      if (!recorded) {
        auto* model = chooser->findChild<QFileSystemModel*>();
        auto* list = chooser->findChild<QListView*>(QStringLiteral("listView"));
        if (!waited.isValid()) waited.start();
        if (model == nullptr || list == nullptr) return false;
        const QModelIndex root = list->rootIndex();
        if (model->rowCount(root) < 4 && waited.elapsed() < 10000) return false;  // still listing
        seen.title = chooser->windowTitle();
        seen.directory = chooser->directory().absolutePath();
        if (auto* combo = chooser->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"))) {
          for (int i = 0; i < combo->count(); ++i) seen.filters << combo->itemText(i);
          seen.selectedFilter = combo->currentText();
        }
        for (int row = 0; row < model->rowCount(root); ++row) seen.shown << model->index(row, 0, root).data().toString();
        seen.shown.sort();
        seen.checkBox = !chooser->findChildren<QCheckBox*>().isEmpty();
        recorded = true;
      }
      if (confirm) {
        auto* name = chooser->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (name == nullptr) return false;
        name->setText(target);
        QMetaObject::invokeMethod(chooser, &QDialog::accept, Qt::QueuedConnection);  // as the Open button does
      } else {
        chooser->reject();
      }
      return false;
    });
    SeenBox box;
    ModalWatch boxWatch(CloseMessageBox(&box));

    auto dlg = std::make_unique<CVelkaro_WidescreenDlg>();
    dlg->show();
    QVERIFY(QTest::qWaitForWindowExposed(dlg.get()));
    QTest::mouseClick(dlg->m_btnGo, Qt::LeftButton);
    if (confirm) QTRY_VERIFY_WITH_TIMEOUT(box.seen && dlg->m_btnCancel->isEnabled(), 20000);
    const QString dirAfter = QDir::currentPath();
    QDir::setCurrent(previousDir);

    QVERIFY(recorded);
    QCOMPARE(seen.title, QStringLiteral("Open Velkaro EXE File"));
    QCOMPARE(seen.directory, QDir(start.path()).absolutePath());
    QCOMPARE(seen.filters, (QStringList{QStringLiteral("EXE Files *.exe"), QStringLiteral("All Files *.*")}));
    QCOMPARE(seen.selectedFilter, QStringLiteral("EXE Files *.exe"));
    QCOMPARE(seen.shown, (QStringList{QStringLiteral("GAME.EXE"), QStringLiteral("Setup.Exe"),
                                      QStringLiteral("game.exe"), QStringLiteral("subdir")}));
    QVERIFY(!seen.checkBox);
    QCOMPARE(QDir(dirAfter).canonicalPath(), QDir(start.path()).canonicalPath());
    QCOMPARE(ReadBytes(QFile::encodeName(start.filePath(QStringLiteral("GAME.EXE"))).toStdString()),
             GameFile(AsInCode(GameEdition::Edition1, kOriginalSize)));
    if (confirm) {
      QCOMPARE(box.text, QStringLiteral("Patched Successfully!"));
      QCOMPARE(dlg->m_strExeName, QStringLiteral("GAME.EXE"));
      QCOMPARE(ReadBytes(QFile::encodeName(target).toStdString()),
               GameFile(AsInCode(GameEdition::Edition1, {1280, 720})));
    } else {
      QVERIFY(!box.seen);
      QVERIFY(dlg->m_strExeName.isEmpty());
      QVERIFY(dlg->m_btnGo->isEnabled());
      QVERIFY(dlg->m_btnCancel->isEnabled());
      QCOMPARE(ReadBytes(QFile::encodeName(target).toStdString()),
               GameFile(AsInCode(GameEdition::Edition1, kOriginalSize)));
    }
  }

  // Go! with store folders in a made-up home: the chooser's sidebar keeps its
  // own entries and adds exactly the store folders that exist, each named for
  // its kind; clicking one inside a hidden folder lists its hidden entries,
  // and they are hidden again once the chooser is back outside.
  void storePlaces() {
    QTemporaryDir dir;
    const std::filesystem::path root = QFile::encodeName(QDir(dir.path()).canonicalPath()).toStdString();
    const std::filesystem::path home = root / "home";
    const std::filesystem::path steam = home / ".local/share/Steam";
    const std::filesystem::path card = root / "run/media/deck/SteamLibrary";
    Plant(steam / "steamapps/common/Velkaro/Velkaro.exe", "");
    std::filesystem::create_directories(steam / "steamapps/common/.staging");
    std::filesystem::create_directories(card / "steamapps/common");
    // A second library on the card, and one on a drive that is not there.
    Plant(steam / "steamapps/libraryfolders.vdf", "\"libraryfolders\"\n{\n\t\"1\" { \"path\" \"" + card.string() +
                                                      "\" }\n\t\"2\" { \"path\" \"" +
                                                      (root / "drive_e/SteamLibrary").string() + "\" }\n}\n");
    Plant(home / ".wine/drive_c/GOG Games/Velkaro/Velkaro.exe", "");
    std::filesystem::create_directories(home / ".wine/drive_c/.cache");
    Plant(home / "Games/Heroic/Velkaro/Velkaro.exe", "");
    std::filesystem::create_directories(home / "Games/Heroic/.trash");
    Plant(home / ".config/heroic/gog_store/installed.json",
          "{\"installed\": [{\"appName\": \"1\", \"install_path\": \"" + (home / "Games/Heroic/Velkaro").string() +
              "\"}]}");
    // Neither Lutris nor Bottles is installed; the Flatpak Steam is empty.
    std::filesystem::create_directories(home / ".var/app/com.valvesoftware.Steam");
    HomePlaceOps ops;
    ops.variables["HOME"] = home.string();
    ops.removableRoot = root / "run/media";

    using Entry = std::pair<QString, QString>;  // path, name
    QList<Entry> expectedPlaces{
        {PathText(card / "steamapps/common"), QStringLiteral("Steam library (SD card)")},
        {PathText(home / ".wine/drive_c"), QStringLiteral("Wine drive C")},
        {PathText(home / "Games/Heroic"), QStringLiteral("Heroic games")},
        {PathText(steam / "steamapps/common"), QStringLiteral("Steam library")},
    };
    std::sort(expectedPlaces.begin(), expectedPlaces.end());
    // Sidebar entries clicked in turn, and what the chooser lists in each.
    struct Visit {
      QString name;
      QString folder;
      QStringList shown;
    };
    const QList<Visit> visits{
        {QStringLiteral("Steam library"), PathText(steam / "steamapps/common"),
         {QStringLiteral(".staging"), QStringLiteral("Velkaro")}},
        {QStringLiteral("Heroic games"), PathText(home / "Games/Heroic"), {QStringLiteral("Velkaro")}},
        {QStringLiteral("Wine drive C"), PathText(home / ".wine/drive_c"),
         {QStringLiteral(".cache"), QStringLiteral("GOG Games")}},
        {QStringLiteral("Steam library (SD card)"), PathText(card / "steamapps/common"), {}},
    };

    QFileDialog plain;
    plain.setOptions(QFileDialog::DontUseNativeDialog);
    const QList<QUrl> ownUrls = plain.sidebarUrls();

    const QString previousDir = QDir::currentPath();
    QVERIFY(QDir::setCurrent(PathText(root)));
    QList<QUrl> urls;
    QList<Entry> places;
    QList<Visit> seen;
    int visit = -1;  // the visit under way; -1 before the first
    QElapsedTimer waited;
    ModalWatch chooserWatch([&](QWidget* modal) {
      auto* chooser = qobject_cast<QFileDialog*>(modal);
      if (chooser == nullptr) return false;
      auto* sidebar = chooser->findChild<QListView*>(QStringLiteral("sidebar"));
      if (sidebar == nullptr || sidebar->model() == nullptr) return false;
      if (!waited.isValid()) waited.start();
      const bool timedOut = waited.elapsed() > 10000;
      if (visit < 0) {
        urls = chooser->sidebarUrls();
        places.clear();
        for (int row = 0; row < sidebar->model()->rowCount(); ++row) {
          const QModelIndex index = sidebar->model()->index(row, 0);
          const QUrl url = index.data(Qt::UserRole + 1).toUrl();
          if (url.toLocalFile().startsWith(PathText(root))) places << Entry{url.toLocalFile(), index.data().toString()};
        }
        std::sort(places.begin(), places.end());
        if (places != expectedPlaces && !timedOut) return false;  // names still settling
      } else {
        const Visit& want = visits[visit];
        const bool arrived = chooser->directory().absolutePath() == want.folder;
        if ((!arrived || Shown(chooser) != want.shown) && !timedOut) return false;  // still listing
        seen << Visit{want.name, chooser->directory().absolutePath(), Shown(chooser)};
      }
      ++visit;
      waited.invalidate();
      if (visit == visits.size()) {
        chooser->reject();
        return true;
      }
      for (int row = 0; row < sidebar->model()->rowCount(); ++row) {
        const QModelIndex index = sidebar->model()->index(row, 0);
        if (index.data().toString() != visits[visit].name) continue;
        sidebar->scrollTo(index);
        QTest::mouseClick(sidebar->viewport(), Qt::LeftButton, {}, sidebar->visualRect(index).center());
        return false;
      }
      chooser->reject();  // no entry to click
      return true;
    });

    auto dlg = std::make_unique<CVelkaro_WidescreenDlg>();
    dlg->SetPlaceOps(ops);
    dlg->show();
    QVERIFY(QTest::qWaitForWindowExposed(dlg.get()));
    QTest::mouseClick(dlg->m_btnGo, Qt::LeftButton);
    QDir::setCurrent(previousDir);

    QVERIFY(chooserWatch.Done());
    QCOMPARE(urls.mid(0, ownUrls.size()), ownUrls);
    QCOMPARE(urls.size(), ownUrls.size() + expectedPlaces.size());
    QCOMPARE(places, expectedPlaces);
    QCOMPARE(seen.size(), visits.size());
    for (qsizetype i = 0; i < visits.size(); ++i) {
      QCOMPARE(seen[i].folder, visits[i].folder);
      QCOMPARE(seen[i].shown, visits[i].shown);
    }
    QVERIFY(dlg->m_strExeName.isEmpty());
  }

  // Discovery on a slow disk holds up neither the dialog nor its chooser: the
  // chooser opens while discovery waits, with its own sidebar entries; the
  // store places join the open chooser once discovery is through, and a second
  // Go! has them from the start.
  void chooserOpensWhileDiscoveryWaits() {
    QTemporaryDir dir;
    const std::filesystem::path root = QFile::encodeName(QDir(dir.path()).canonicalPath()).toStdString();
    const std::filesystem::path steam = root / "home/.local/share/Steam";
    Plant(steam / "steamapps/common/Velkaro/Velkaro.exe", "");
    GatedPlaceOps ops;
    ops.variables["HOME"] = (root / "home").string();
    const QList<Entry> expected{{PathText(steam / "steamapps/common"), QStringLiteral("Steam library")}};
    const QList<QUrl> ownUrls = OwnSidebarUrls();

    auto dlg = std::make_unique<CVelkaro_WidescreenDlg>();
    dlg->SetPlaceOps(ops);
    dlg->show();
    QVERIFY(QTest::qWaitForWindowExposed(dlg.get()));
    QTRY_VERIFY(ops.Entered());  // looking from the first show on

    bool gateClosedAtOpen = false;
    QList<QUrl> urlsAtOpen;
    QList<Entry> arrived;
    QElapsedTimer waited;
    ModalWatch first([&](QWidget* modal) {
      auto* chooser = qobject_cast<QFileDialog*>(modal);
      if (chooser == nullptr) return false;
      if (!waited.isValid()) {
        waited.start();
        gateClosedAtOpen = !ops.IsOpen();
        urlsAtOpen = chooser->sidebarUrls();
        ops.Open();
      }
      arrived = StoreEntries(chooser, root);
      if (arrived != expected && waited.elapsed() < 10000) return false;  // still looking
      chooser->reject();
      return true;
    });
    QTest::mouseClick(dlg->m_btnGo, Qt::LeftButton);
    QVERIFY(first.Done());
    QVERIFY(gateClosedAtOpen);
    QCOMPARE(urlsAtOpen, ownUrls);
    QCOMPARE(arrived, expected);
    QVERIFY(dlg->PlaceSearch().Done());

    QList<Entry> atOpen;
    ModalWatch second([&](QWidget* modal) {
      auto* chooser = qobject_cast<QFileDialog*>(modal);
      if (chooser == nullptr) return false;
      atOpen = StoreEntries(chooser, root);
      chooser->reject();
      return true;
    });
    QTest::mouseClick(dlg->m_btnGo, Qt::LeftButton);
    QVERIFY(second.Done());
    QCOMPARE(atOpen, expected);
    QVERIFY(dlg->m_strExeName.isEmpty());
  }

  // Closing the dialog never waits for discovery, and whenever discovery ends
  // (before the dialog goes, or while it is being destroyed) its places reach
  // nothing that is gone: destruction waits for the worker, which is done with
  // the place operations by then.
  void closingWhileDiscoveryWaits_data() {
    QTest::addColumn<CloseCase>("when");
    QTest::newRow("closed, then discovery ends") << CloseCase::ClosedThenFound;
    QTest::newRow("closed, then destroyed") << CloseCase::ClosedThenDestroyed;
    QTest::newRow("destroyed while shown") << CloseCase::DestroyedWhileShown;
  }
  void closingWhileDiscoveryWaits() {
    QFETCH(CloseCase, when);
    QTemporaryDir dir;
    const std::filesystem::path root = QFile::encodeName(QDir(dir.path()).canonicalPath()).toStdString();
    Plant(root / "home/.local/share/Steam/steamapps/common/Velkaro/Velkaro.exe", "");
    auto ops = std::make_unique<GatedPlaceOps>();
    ops->variables["HOME"] = (root / "home").string();

    std::atomic<bool> destroying{false};
    auto dlg = std::make_unique<NotingDlg>();
    dlg->destroying = [&] {
      destroying = true;
      destroying.notify_all();
    };
    // Opens the gate at once when discovery is to end first, else a while
    // after destruction has begun: a destructor that did not wait for
    // discovery would be back before the gate opens.
    std::thread opener([&] {
      if (when != CloseCase::ClosedThenFound) {
        destroying.wait(false);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
      ops->Open();
    });
    // However the test ends, the opener is let go and joined before the dialog goes.
    auto letGo = [&](std::thread* thread) {
      destroying = true;
      destroying.notify_all();
      thread->join();
    };
    std::unique_ptr<std::thread, decltype(letGo)> joined(&opener, letGo);
    dlg->SetPlaceOps(*ops);
    dlg->show();
    QVERIFY(QTest::qWaitForWindowExposed(dlg.get()));
    if (when != CloseCase::DestroyedWhileShown) {
      QTRY_VERIFY(ops->Entered());
      QTest::keyClick(dlg.get(), Qt::Key_Escape);
      QVERIFY(!dlg->isVisible());
    }
    if (when == CloseCase::ClosedThenFound) {
      QTRY_VERIFY(dlg->PlaceSearch().Done());
      QCOMPARE(dlg->PlaceSearch().Places().size(), std::size_t{1});
    } else {
      QVERIFY(!dlg->PlaceSearch().Done());
    }
    dlg.reset();
    QVERIFY(ops->IsOpen());
    QCOMPARE(ops->CallsUnderWay(), 0);
    joined.reset();
    QCoreApplication::sendPostedEvents();  // nothing is left for the dialog or its search
    ops.reset();
  }

  // Discovery that runs out of memory costs the chooser its store places, never
  // the program: the chooser opens with its own sidebar entries only.
  void chooserOpensWhenDiscoveryRunsOutOfMemory() {
    class ExhaustedPlaceOps : public velkaro::PlaceOps {
     public:
      std::optional<std::string> Variable(const char*) override { throw std::bad_alloc(); }
    };
    ExhaustedPlaceOps ops;
    QFileDialog plain;
    plain.setOptions(QFileDialog::DontUseNativeDialog);
    const QList<QUrl> ownUrls = plain.sidebarUrls();
    QList<QUrl> urls;
    bool opened = false;
    ModalWatch chooserWatch([&](QWidget* modal) {
      auto* chooser = qobject_cast<QFileDialog*>(modal);
      if (chooser == nullptr) return false;
      opened = true;
      urls = chooser->sidebarUrls();
      chooser->reject();
      return true;
    });
    auto dlg = std::make_unique<CVelkaro_WidescreenDlg>();
    dlg->SetPlaceOps(ops);
    dlg->show();
    QVERIFY(QTest::qWaitForWindowExposed(dlg.get()));
    QTRY_VERIFY(dlg->PlaceSearch().Done());
    QVERIFY(dlg->PlaceSearch().Places().empty());
    QTest::mouseClick(dlg->m_btnGo, Qt::LeftButton);
    QVERIFY(chooserWatch.Done());
    QVERIFY(opened);
    QCOMPARE(urls, ownUrls);
    QVERIFY(dlg->m_strExeName.isEmpty());
    QVERIFY(dlg->m_btnGo->isEnabled());
  }

  // The chooser at its default size with a store place of every kind in its
  // sidebar: every entry's name shows whole (by the font's metrics it fits
  // the room that the sidebar's style gives its text, so it is not elided)
  // and no horizontal scroll bar shows. The picture is saved beside the test.
  void sidebarShowsNamesWhole_data() {
    QTest::addColumn<bool>("late");
    QTest::newRow("places in before the chooser shows") << false;
    QTest::newRow("places in while it shows") << true;
  }
  void sidebarShowsNamesWhole() {
    QFETCH(bool, late);
    QTemporaryDir dir;
    const std::filesystem::path root = QFile::encodeName(QDir(dir.path()).canonicalPath()).toStdString();
    const std::pair<velkaro::GameSource, bool> kinds[] = {
        {velkaro::GameSource::Steam, false},  {velkaro::GameSource::Steam, true},
        {velkaro::GameSource::Heroic, false}, {velkaro::GameSource::Lutris, false},
        {velkaro::GameSource::Wine, false},   {velkaro::GameSource::Minigalaxy, false},
        {velkaro::GameSource::Itch, false},   {velkaro::GameSource::Amazon, false},
    };
    std::vector<velkaro::StorePlace> places;
    QStringList names;
    for (const auto& [store, removable] : kinds) {
      const std::filesystem::path folder =
          root / QFile::encodeName(StorePlaceName(store, removable)).toStdString();
      std::filesystem::create_directories(folder);
      places.push_back({folder, store, removable});
      names << StorePlaceName(store, removable);
    }
    names.sort();

    QFileDialog chooser(nullptr, QStringLiteral("Open Velkaro EXE File"), PathText(root));
    chooser.setOptions(QFileDialog::DontUseNativeDialog | QFileDialog::HideNameFilterDetails);
    // Its own entries short, as a home named "deck" has them, so that they leave the sidebar narrow.
    chooser.setSidebarUrls({QUrl::fromLocalFile(QStringLiteral("/"))});
    if (!late) AddStorePlaces(chooser, places);
    chooser.show();
    QVERIFY(QTest::qWaitForWindowExposed(&chooser));
    if (late) AddStorePlaces(chooser, places);
    auto* sidebar = chooser.findChild<QListView*>(QStringLiteral("sidebar"));
    QVERIFY(sidebar != nullptr);
    auto shownNames = [&] {
      QStringList shown;
      for (const Entry& entry : StoreEntries(&chooser, root)) shown << entry.second;
      shown.sort();
      return shown;
    };
    QTRY_COMPARE(shownNames(), names);
    QTest::qWait(100);  // the sidebar lays out its entries after the names change

    const QString picture =
        QDir(QCoreApplication::applicationDirPath())
            .filePath(late ? QStringLiteral("chooser-sidebar-late.png") : QStringLiteral("chooser-sidebar.png"));
    QVERIFY(chooser.grab().save(picture));

    // The room for the text in an entry, as the sidebar's style paints it.
    class Delegate : public QStyledItemDelegate {
     public:
      using QStyledItemDelegate::initStyleOption;
    } delegate;
    QStyle* style = sidebar->style();
    const int textMargin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, sidebar) + 1;
    const int iconSide = style->pixelMetric(QStyle::PM_SmallIconSize, nullptr, sidebar);
    QAbstractItemModel* model = sidebar->model();
    for (int row = 0; row < model->rowCount(); ++row) {
      const QModelIndex index = model->index(row, 0);
      QStyleOptionViewItem option;
      option.initFrom(sidebar);
      option.font = sidebar->font();
      option.fontMetrics = QFontMetrics(option.font);
      option.decorationSize = sidebar->iconSize().isValid() ? sidebar->iconSize() : QSize(iconSide, iconSide);
      option.rect = sidebar->visualRect(index);
      delegate.initStyleOption(&option, index);
      const QRect text = style->subElementRect(QStyle::SE_ItemViewItemText, &option, sidebar);
      const int room = text.width() - 2 * textMargin;
      const int width = option.fontMetrics.horizontalAdvance(option.text);
      QVERIFY2(width <= room,
               qPrintable(QStringLiteral("\"%1\" needs %2 pixels, has %3").arg(option.text).arg(width).arg(room)));
      QVERIFY2(option.rect.right() < sidebar->viewport()->width(), qPrintable(option.text));
    }
    QVERIFY(!sidebar->horizontalScrollBar()->isVisible());
  }

  // Last: after dialogs, the chooser, the About box and help have come and
  // gone, the temporary home holds no settings file, nor any other file
  // outside the cache; nothing user-scoped can be written.
  void noSettingsWritten() {
    const QString home = QString::fromStdString(IsolatedHome().string());
    const QString cache = QDir(home).filePath(QStringLiteral(".cache"));
    QStringList written;
    QDirIterator it(home, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
      const QString path = it.next();
      if (!path.startsWith(cache)) written << path;
    }
    QVERIFY2(written.isEmpty(), qPrintable(written.join(QLatin1Char(' '))));

    QSettings settings;
    settings.setValue(QStringLiteral("probe"), 1);
    settings.sync();
    QVERIFY(!settings.fileName().startsWith(home));
    QCOMPARE(settings.status(), QSettings::AccessError);
  }
};

VELKARO_UI_TEST_MAIN(AppTest)
#include "app_test.moc"
