// The About box: the icon, the program's name and version, and the credit.
#pragma once

#include <QDialog>
#include <QRect>
#include <vector>

class CAboutDlg : public QDialog {
  Q_OBJECT

 public:
  explicit CAboutDlg(QWidget* parent = nullptr);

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
};
