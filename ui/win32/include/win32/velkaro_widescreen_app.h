// The application object: starts the program, runs the main dialog and ends
// the program with it; serves the help command of both dialogs.
//
// One instance per process, created and used on the main thread. Reports
// failures only to the user (velkaro::win32::ShowHelpFailed); start-up reports nothing.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

#include "system/user_language.h"
#include "win32/help_command.h"

class CVelkaro_WidescreenApp {
 public:
  // Opens `file` in the user's viewer for it, owned by `owner`; false when it could not.
  using HelpOpener = std::function<bool(HWND owner, const std::wstring& file)>;

  // `instance` holds the program's resources (null: the program file). The
  // command line is never read. The help file is the English user guide
  // beside the program file, under the name the packages give it; the
  // language is the user's (velkaro::UserLanguage), which the dialogs and
  // the words layer speak from here on (velkaro::words::UseLanguage).
  explicit CVelkaro_WidescreenApp(HINSTANCE instance = nullptr);
  ~CVelkaro_WidescreenApp();
  CVelkaro_WidescreenApp(const CVelkaro_WidescreenApp&) = delete;
  CVelkaro_WidescreenApp& operator=(const CVelkaro_WidescreenApp&) = delete;

  // Registers the common controls, runs the main dialog modally and returns
  // the process's exit status (always 0) once it has ended.
  int InitInstance();

  // The help command from `dialog` (the dialog where F1 was pressed): opens
  // GuideFile(); when it is missing or cannot be shown, says so in a box
  // owned by `dialog`.
  void OnHelp(HWND dialog);
  // OnHelp as the dialogs' help seam; valid while this object lives.
  velkaro::win32::HelpHandler HelpCommand() {
    return [this](HWND dialog) { OnHelp(dialog); };
  }

  const std::wstring& HelpFile() const noexcept { return m_strHelpFile; }
  void SetHelpFile(std::wstring path) { m_strHelpFile = std::move(path); }
  velkaro::Language HelpLanguage() const noexcept { return m_language; }
  void SetHelpLanguage(velkaro::Language language) noexcept { m_language = language; }
  // The guide F1 opens: HelpFile()'s translation into HelpLanguage() when
  // that file is there, HelpFile() otherwise.
  std::wstring GuideFile() const;
  // Replaces the shell's document opener (tests).
  void SetHelpOpener(HelpOpener opener) { m_helpOpener = std::move(opener); }

  // The system's opener: ShellExecuteW's "open" verb.
  static bool ShellOpen(HWND owner, const std::wstring& file);

 private:
  HINSTANCE m_hInstance;
  std::wstring m_strHelpFile;
  velkaro::Language m_language;
  HelpOpener m_helpOpener;
};
