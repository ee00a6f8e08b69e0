// The About box: the icon, the program's name and version, and the credit.
#pragma once

#include <QDialog>
#include <QRect>
#include <vector>

#include "qt/help_command.h"

class CAboutDlg : public QDialog {
  Q_OBJECT

 public:
  explicit CAboutDlg(QWidget* parent = nullptr);

  // The help command of F1 in the box; without one, F1 says that help failed.
  void SetHelpHandler(velkaro::ui::HelpHandler help) { m_help = std::move(help); }

 private slots:
  void OnHelp();

 private:
  void createIcon(QRect dlu);
  void createStatic(const QString& text, QRect dlu);
  void createOkButton(QRect dlu);
  void layoutControls();
  void changeEvent(QEvent* event) override;

  struct Control {
    QWidget* widget;
    QRect dlu;
  };
  std::vector<Control> m_controls;
  velkaro::ui::HelpHandler m_help;
};
