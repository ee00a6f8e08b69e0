#include "qt/about_dlg.h"

#include <QEvent>
#include <QKeySequence>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <string>

#include "app_icon.h"
#include "controls/dialog_texts.h"
#include "dialog_units.h"
#include "shown_text.h"
#include "velkaro_version.h"
#include "words/catalog.h"

namespace {

constexpr auto kHelpAnchor = "about-box";

// Size of the box in dialog units.
constexpr int kDialogWidth = 235;
constexpr int kDialogHeight = 55;

// The label that holds the icon scales it to its own size.
class IconLabel : public QLabel {
 public:
  using QLabel::QLabel;

 protected:
  void resizeEvent(QResizeEvent* event) override {
    setPixmap(velkaro::ui::AppIcon().pixmap(size()));
    QLabel::resizeEvent(event);
  }
};

}  // namespace

CAboutDlg::CAboutDlg(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint) {
  using velkaro::ui::ToQString;
  using velkaro::words::Tr;
  setWindowTitle(ToQString(Tr(velkaro::ui::kAboutCaption)));
  setWindowIcon(velkaro::ui::AppIcon());

  createIcon({11, 17, 20, 20});
  const std::string version = std::to_string(VELKARO_VERSION_MAJOR) + "." + std::to_string(VELKARO_VERSION_MINOR);
  createStatic(ToQString(velkaro::words::Fill(Tr(velkaro::ui::kAboutVersion), {{"version", version}})),
               {40, 10, 119, 8});
  createStatic(ToQString(Tr(velkaro::ui::kAboutCopyright)), {40, 25, 119, 8});
  createOkButton({178, 7, 50, 16});
  layoutControls();

  auto* help = new QShortcut(QKeySequence(Qt::Key_F1), this);
  connect(help, &QShortcut::activated, this, &CAboutDlg::OnHelp);
}

void CAboutDlg::createIcon(QRect dlu) {
  auto* icon = new IconLabel(this);
  icon->setObjectName(QStringLiteral("appIcon"));
  m_controls.push_back({icon, dlu});
}

void CAboutDlg::createStatic(const QString& text, QRect dlu) {
  auto* label = new QLabel(text, this);
  label->setTextFormat(Qt::PlainText);
  m_controls.push_back({label, dlu});
}

void CAboutDlg::createOkButton(QRect dlu) {
  auto* ok = new QPushButton(velkaro::ui::ToQString(velkaro::words::Tr(velkaro::ui::kAboutOk)), this);
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, &CAboutDlg::accept);
  m_controls.push_back({ok, dlu});
}

void CAboutDlg::layoutControls() { velkaro::ui::LayOutInDialogUnits(this, m_controls, {kDialogWidth, kDialogHeight}); }

void CAboutDlg::changeEvent(QEvent* event) {
  if (event->type() == QEvent::FontChange) {
    layoutControls();
  }
  QDialog::changeEvent(event);
}

void CAboutDlg::OnHelp() { velkaro::ui::RunHelpCommand(m_help, this, QString::fromLatin1(kHelpAnchor)); }
