#include "qt/velkaro_widescreen_app.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QSettings>
#include <QTranslator>
#include <filesystem>

#include "app_icon.h"
#include "qt/velkaro_widescreen_dlg.h"
#include "velkaro_version.h"
#include "words/catalog.h"

namespace {

constexpr auto kHelpFileName = "user-guide.html";

// The toolkit keeps references to the argument count and vector it is given,
// so they live as long as the process. They hold the program path only.
int g_argc = 1;
char g_fallbackName[] = "Velkaro_Widescreen";
char* g_argv[] = {g_fallbackName, nullptr};

int& ToolkitArgs(int argc, char** argv) {
  if (argc > 0 && argv != nullptr && argv[0] != nullptr) {
    g_argv[0] = argv[0];
  }
  return g_argc;
}

// Below a file, where no folder and so no file can be created.
constexpr auto kNoSettingsPath = "/dev/null/no-settings";

QString FindHelpFile() {
  const QDir programDir(QCoreApplication::applicationDirPath());
  QString beside = programDir.filePath(QString::fromLatin1(kHelpFileName));
  if (QFileInfo::exists(beside)) {
    return beside;
  }
  // The installed layout: the data folder, relative to the program's folder.
  return QDir::cleanPath(
      programDir.filePath(QStringLiteral(VELKARO_HELP_DIR_FROM_BINDIR "/") + QString::fromLatin1(kHelpFileName)));
}

}  // namespace

CVelkaro_WidescreenApp::CVelkaro_WidescreenApp(int argc, char** argv)
    : QApplication(ToolkitArgs(argc, argv), g_argv),
      m_helpOpener([](const QUrl& url) { return QDesktopServices::openUrl(url); }) {
  setOrganizationName(QString::fromLatin1(kSettingsOrganization));
  setApplicationName(QFileInfo(applicationFilePath()).completeBaseName());
  setApplicationVersion(QStringLiteral(VELKARO_VERSION));
  setWindowIcon(velkaro::ui::AppIcon());
  setDesktopFileName(QStringLiteral(VELKARO_APP_ID));

  // The program keeps no settings, and neither may the toolkit on its behalf
  // (the file chooser saves its state when it closes): user settings of every
  // format go where nothing can be written.
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QString::fromLatin1(kNoSettingsPath));
  QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, QString::fromLatin1(kNoSettingsPath));

  m_strHelpFile = FindHelpFile();
  UseLanguage(velkaro::UserLanguage());
}

CVelkaro_WidescreenApp::~CVelkaro_WidescreenApp() = default;

void CVelkaro_WidescreenApp::UseLanguage(velkaro::Language language) {
  m_language = language;
  velkaro::words::UseLanguage(language, {&velkaro::words::DialogsDomain()});
  if (m_toolkitWords) {
    removeTranslator(m_toolkitWords.get());
    m_toolkitWords.reset();
  }
  if (language != velkaro::Language::kEnglish && language != velkaro::Language::kPseudo &&
      language != velkaro::Language::kPseudoMirrored) {
    // The toolkit names its catalogs the gettext way: qtbase_de, qtbase_pt_BR.
    const QString name =
        QString::fromLatin1(velkaro::LanguageTag(language)).replace(QLatin1Char('-'), QLatin1Char('_'));
    auto translator = std::make_unique<QTranslator>();
    if (translator->load(QStringLiteral("qtbase_") + name, QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
      installTranslator(translator.get());
      m_toolkitWords = std::move(translator);
    }
  }
  setLayoutDirection(velkaro::IsRightToLeft(language) ? Qt::RightToLeft : Qt::LeftToRight);
}

CVelkaro_WidescreenApp* CVelkaro_WidescreenApp::Instance() {
  return qobject_cast<CVelkaro_WidescreenApp*>(QCoreApplication::instance());
}

int CVelkaro_WidescreenApp::InitInstance() {
  CVelkaro_WidescreenDlg dlg;
  dlg.SetHelpHandler(HelpCommand());
  dlg.exec();
  return 0;
}

QString CVelkaro_WidescreenApp::GuideFile() const {
  if (m_strHelpFile.isEmpty()) return m_strHelpFile;
  const std::filesystem::path english(QFile::encodeName(m_strHelpFile).toStdString());
  const QString translated =
      QFile::decodeName(QByteArray::fromStdString(velkaro::TranslatedFile(english, m_language).native()));
  return QFileInfo(translated).isFile() ? translated : m_strHelpFile;
}

void CVelkaro_WidescreenApp::OnHelp(QWidget* dialog, const QString& anchor) {
  bool shown = false;
  const QString guide = GuideFile();
  if (QFileInfo(guide).isFile() && m_helpOpener) {
    QUrl url = QUrl::fromLocalFile(guide);
    url.setFragment(anchor);
    shown = m_helpOpener(url);
  }
  if (!shown) {
    velkaro::ui::ShowHelpFailed(dialog);
  }
}
