// The application object: starts the program, runs the main dialog and ends
// the program with it; owns the names shown to the user and the help command.
#pragma once

#include <QApplication>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>

#include "qt/help_command.h"
#include "system/user_language.h"

class QTranslator;
class QWidget;

class CVelkaro_WidescreenApp : public QApplication {
  Q_OBJECT

 public:
  // Opens a URL in the desktop's viewer; false when it could not.
  using HelpOpener = std::function<bool(const QUrl& url)>;

  // Of the command line only the program path (argv[0]) is used, to start the
  // toolkit; every argument is ignored, toolkit options included. Names the
  // application after the program file (without folder and extension) and
  // directs every user settings file to a place where none can be created,
  // so the program leaves no settings behind. Speaks the user's language
  // (velkaro::UserLanguage), through UseLanguage.
  CVelkaro_WidescreenApp(int argc, char** argv);
  ~CVelkaro_WidescreenApp() override;

  // Runs the main dialog modally and returns the exit status once it has ended.
  int InitInstance();

  // The help command: opens GuideFile() at `anchor`, the section of the
  // dialog that has the focus; when the guide is missing or cannot be shown,
  // says so in a box owned by `dialog` (velkaro::ui::ShowHelpFailed).
  void OnHelp(QWidget* dialog, const QString& anchor);
  // OnHelp as the dialogs' help seam; valid while this object lives.
  velkaro::ui::HelpHandler HelpCommand() {
    return [this](QWidget* dialog, const QString& anchor) { OnHelp(dialog, anchor); };
  }

  // The running application object, or null when the application is not one.
  static CVelkaro_WidescreenApp* Instance();

  // The English user guide: beside the program in a build tree, in the
  // program's data folder once installed. Its translations lie beside it.
  QString HelpFile() const { return m_strHelpFile; }
  void SetHelpFile(const QString& path) { m_strHelpFile = path; }
  // From here on the dialogs, the toolkit's own boxes and choosers, and the
  // guide speak `language`: the dialogs' and the words' catalogs, the toolkit's
  // translations (none for English and the pseudo-languages, or when they are
  // missing: its English then), and the layout direction, right to left for a
  // mirrored language. Widgets made before keep the texts they were given.
  // Before other threads use the words layer (velkaro::words::UseLanguage).
  void UseLanguage(velkaro::Language language);

  // The language the guide is opened in: the user's (velkaro::UserLanguage), read at start.
  velkaro::Language HelpLanguage() const { return m_language; }
  void SetHelpLanguage(velkaro::Language language) { m_language = language; }
  // The guide F1 opens: HelpFile()'s translation into HelpLanguage() when
  // that file is there, HelpFile() otherwise.
  QString GuideFile() const;
  // Replaces the desktop's URL opener (tests).
  void SetHelpOpener(HelpOpener opener) { m_helpOpener = std::move(opener); }

 private:
  QString m_strHelpFile;
  velkaro::Language m_language = velkaro::Language::kEnglish;
  HelpOpener m_helpOpener;
  std::unique_ptr<QTranslator> m_toolkitWords;  // installed while set
};

// The organisation name that locates the program's settings. Nothing is ever
// stored under it.
inline constexpr const char* kSettingsOrganization = "Local AppWizard-Generated Applications";
