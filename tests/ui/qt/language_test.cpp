// The dialogs as a user of one language sees them, the program started under
// that user's locale: their texts and the toolkit's own words in the language
// (the glossary's terms), and every text whole, with no two controls on top of
// each other, in the font the locale really gets, at the dialog font and a
// larger one; right to left, the layout mirrored. One run per language:
//   language_test <tag> <the font family the locale gets, or -> [Qt Test options]
#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionGroupBox>
#include <QTemporaryDir>
#include <QtTest>
#include <cstdio>
#include <limits>
#include <memory>
#include <string>

#include "controls/control_layout.h"
#include "qt/about_dlg.h"
#include "qt/velkaro_widescreen_dlg.h"
#include "ui_test_support.h"
#include "words/catalog.h"

using namespace velkaro::test;
using velkaro::Language;

namespace {

enum class Which { MainDialog, AboutBox };

// A button's or menu entry's text as drawn: without the '&' of its access key.
QString WithoutAccessKey(QString text) { return text.remove(QRegularExpression(QStringLiteral("&(?!&)"))); }

std::unique_ptr<QDialog> MakeDialog(Which which) {
  if (which == Which::AboutBox) return std::make_unique<CAboutDlg>();
  return std::make_unique<CVelkaro_WidescreenDlg>();
}

// Why `control` does not show its whole text, or empty when it does: the text
// as the style draws it (its font's metrics) must lie within the room the
// style gives it, a wrapped label's every line included.
QString CutOff(QWidget* control) {
  const QFontMetrics fm(control->font());
  QStyle* style = control->style();
  QRect room;
  QRect needed;
  QString text;
  if (auto* button = qobject_cast<QAbstractButton*>(control)) {
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = text = button->text();
    const bool push = qobject_cast<QPushButton*>(button) != nullptr;
    room =
        style->subElementRect(push ? QStyle::SE_PushButtonContents : QStyle::SE_RadioButtonContents, &option, button);
    const int align = (push ? Qt::AlignCenter : Qt::AlignLeft | Qt::AlignVCenter) | Qt::TextShowMnemonic;
    needed = style->itemTextRect(fm, room, align, true, text);
  } else if (auto* box = qobject_cast<QGroupBox*>(control)) {
    QStyleOptionGroupBox option;
    option.initFrom(box);
    option.text = text = box->title();
    option.textAlignment = box->alignment();
    option.lineWidth = 1;
    option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
    const QRect label = style->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, box);
    room = box->rect();
    needed = label.united(QRect(label.topLeft(), QSize(fm.horizontalAdvance(text), fm.height())));
  } else if (auto* label = qobject_cast<QLabel*>(control)) {
    text = label->text();
    if (text.isEmpty()) return {};
    room = label->contentsRect();
    if (label->wordWrap()) {
      const int align = int(label->alignment() & Qt::AlignHorizontal_Mask) | Qt::AlignTop | Qt::TextWordWrap;
      needed =
          fm.boundingRect(QRect(room.topLeft(), QSize(room.width(), std::numeric_limits<int>::max() / 2)), align, text);
    } else {
      needed = QRect(room.topLeft(), QSize(fm.horizontalAdvance(text), fm.height()));
    }
  } else {
    return {};
  }
  if (room.contains(needed)) return {};
  return QStringLiteral("\"%1\" needs %2 x %3 at (%4, %5), has %6 x %7 at (%8, %9)")
      .arg(text)
      .arg(needed.width())
      .arg(needed.height())
      .arg(needed.x())
      .arg(needed.y())
      .arg(room.width())
      .arg(room.height())
      .arg(room.x())
      .arg(room.y());
}

// A group box's title in the dialog's coordinates.
QRect TitleRect(QGroupBox* box) {
  QStyleOptionGroupBox option;
  option.initFrom(box);
  option.text = box->title();
  option.textAlignment = box->alignment();
  option.lineWidth = 1;
  option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
  return box->style()
      ->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, box)
      .translated(box->pos());
}

// Why two of the dialog's controls are on top of each other, or empty when
// none are: a group box frames whole controls below its title and no part of
// any other, and no two other controls share a pixel.
QString Overlap(const QList<QWidget*>& controls) {
  const auto name = [](QWidget* w) {
    if (auto* b = qobject_cast<QAbstractButton*>(w)) return b->text();
    if (auto* l = qobject_cast<QLabel*>(w)) return l->text().isEmpty() ? QStringLiteral("icon") : l->text();
    if (auto* g = qobject_cast<QGroupBox*>(w)) return g->title();
    return QString::fromLatin1(w->metaObject()->className());
  };
  for (QWidget* a : controls) {
    for (QWidget* b : controls) {
      if (a == b) continue;
      auto* box = qobject_cast<QGroupBox*>(a);
      if (box == nullptr) {
        if (qobject_cast<QGroupBox*>(b) == nullptr && a->geometry().intersects(b->geometry())) {
          return name(a) + QStringLiteral(" and ") + name(b);
        }
        continue;
      }
      QRect inside = box->geometry();
      inside.setTop(TitleRect(box).bottom() + 1);
      const bool framed = inside.contains(b->geometry());
      if (!framed && box->geometry().intersects(b->geometry())) return name(b) + QStringLiteral(" crosses ") + name(a);
      if (TitleRect(box).intersects(b->geometry())) return name(b) + QStringLiteral(" covers the title ") + name(a);
    }
  }
  return {};
}

}  // namespace

Q_DECLARE_METATYPE(Which)

class LanguageTest : public QObject {
  Q_OBJECT

 public:
  LanguageTest(Language language, QString fontFamily) : m_language(language), m_fontFamily(std::move(fontFamily)) {}

 private:
  Language m_language;
  QString m_fontFamily;  // empty when any will do
  QHash<QString, QString> m_terms;

  bool Pseudo() const { return m_language == Language::kPseudo || m_language == Language::kPseudoMirrored; }
  // What the dialogs say for the English `english` in the language.
  QString Said(const char* english) const {
    if (Pseudo()) {
      return QString::fromStdString(velkaro::words::PseudoText(english, velkaro::IsRightToLeft(m_language)));
    }
    return m_terms.value(QString::fromUtf8(english));
  }
  // What the toolkit says for its own English `english`: the glossary's term,
  // but in a pseudo-language, for which the toolkit has no words of its own.
  QString ToolkitSaid(const char* english) const { return Pseudo() ? QString::fromUtf8(english) : Said(english); }

 private slots:
  void initTestCase() {
    m_terms = GlossaryTerms(QStringLiteral(VELKARO_GLOSSARY), m_language);
    QVERIFY(Pseudo() || m_terms.contains(QStringLiteral("Go!")));
  }

  // The locale chose the language, its direction, and the font.
  void startsInTheUsersLanguage() {
    QCOMPARE(velkaro::words::CurrentLanguage(), m_language);
    QCOMPARE(CVelkaro_WidescreenApp::Instance()->HelpLanguage(), m_language);
    QCOMPARE(QApplication::layoutDirection(), velkaro::IsRightToLeft(m_language) ? Qt::RightToLeft : Qt::LeftToRight);
    CVelkaro_WidescreenDlg dlg;
    if (!m_fontFamily.isEmpty()) {
      // The family by the name the locale gives it ("VL ゴシック" in Japanese).
      QVERIFY2(QFontDatabase::hasFamily(m_fontFamily), qPrintable(m_fontFamily));
      QCOMPARE(QFontInfo(dlg.font()).family(), QFontInfo(QFont(m_fontFamily)).family());
    }
  }

  // The main dialog's and the About box's texts and the menu entry's: the
  // glossary's terms, the names and sizes as they are.
  void dialogsSpeakTheLanguage() {
    CVelkaro_WidescreenDlg dlg;
    dlg.show();
    QVERIFY(QTest::qWaitForWindowActive(&dlg));
    QCOMPARE(dlg.windowTitle(), QStringLiteral("Velkaro Widescreen"));
    QCOMPARE(dlg.m_btnGo->text(), Said("Go!"));
    QCOMPARE(dlg.m_btnCancel->text(), Said("Cancel"));
    QStringList titles;
    for (QGroupBox* box : dlg.findChildren<QGroupBox*>()) titles << box->title();
    titles.sort();
    QStringList expectedTitles{Said("Select version"), Said("Select resolution")};
    expectedTitles.sort();
    QCOMPARE(titles, expectedTitles);
    // Names and sizes stay as they are; right to left they read left to right
    // still, from a left-to-right mark.
    const QString ltrMark = velkaro::IsRightToLeft(m_language) ? QString(QChar(0x200E)) : QString();
    for (const velkaro::ui::DialogControl& row : velkaro::ui::kMainDialogControls) {
      if (row.kind != velkaro::ui::ControlKind::RadioButton) continue;
      QCOMPARE(qobject_cast<QRadioButton*>(dlg.GetDlgItem(row.id))->text(), ltrMark + QString::fromLatin1(row.caption));
    }
    const QString hint = dlg.findChild<QLabel*>()->text();
    const QString englishHint = QStringLiteral("In game display resolution options use 640 x 480 to play");
    QVERIFY(m_language == Language::kEnglish ? hint == englishHint : hint != englishHint && !hint.isEmpty());
    QCOMPARE(dlg.actions().size(), 1);
    QCOMPARE(WithoutAccessKey(dlg.actions().front()->text()), WithoutAccessKey(Said("About Velkaro_Widescreen...")));

    {
      CAboutDlg about(&dlg);
      QCOMPARE(about.windowTitle(), Said("About Velkaro_Widescreen"));
      QCOMPARE(about.findChild<QPushButton*>()->text(), Said("OK"));
      QStringList lines;
      for (QLabel* label : about.findChildren<QLabel*>()) {
        if (!label->text().isEmpty()) lines << label->text();
      }
      QCOMPARE(lines.size(), 2);
      if (m_language == Language::kEnglish) {
        QCOMPARE(lines, (QStringList{QStringLiteral("Velkaro_Widescreen Version 1.0"),
                                     QStringLiteral("Quillmark - March 2016")}));
      }
      QVERIFY2(lines[0].startsWith(Pseudo() ? QString() : QStringLiteral("Velkaro_Widescreen")), qPrintable(lines[0]));
      QVERIFY2(lines[0].contains(QStringLiteral("1.0")), qPrintable(lines[0]));
      QVERIFY2(lines[1].contains(QStringLiteral("2016")), qPrintable(lines[1]));
    }
  }

  // Go! through the real chooser, driven by keys and clicks: the chooser's
  // title and the result box's text (the words layer's), the chooser's
  // Cancel (the toolkit's own translation), and the patched file.
  void goSpeaksTheLanguage() {
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("GAME.EXE"));
    WriteBytes(QFile::encodeName(target).toStdString(), GameFile(AsInCode(GameEdition::Edition1, kOriginalSize)));
    CVelkaro_WidescreenDlg dlg;
    dlg.show();
    QVERIFY(QTest::qWaitForWindowActive(&dlg));

    struct {
      bool seen = false;
      QString title;
      QString cancel;
    } chooser;
    ModalWatch chooserWatch([&](QWidget* modal) {
      auto* dialog = qobject_cast<QFileDialog*>(modal);
      auto* name = dialog != nullptr ? dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")) : nullptr;
      auto* buttons = dialog != nullptr ? dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox")) : nullptr;
      if (name == nullptr || buttons == nullptr || !dialog->isVisible()) return false;
      chooser.seen = true;
      chooser.title = dialog->windowTitle();
      if (QPushButton* cancel = buttons->button(QDialogButtonBox::Cancel)) chooser.cancel = cancel->text();
      // The name goes into the name field whole (typed, its completer would
      // hold the keys), then the Open button confirms it.
      name->setText(target);
      QPushButton* open = buttons->button(QDialogButtonBox::Open);
      if (open == nullptr || !open->isEnabled()) return false;
      QTest::mouseClick(open, Qt::LeftButton);
      return true;
    });
    SeenBox box;
    ModalWatch boxWatch(CloseMessageBox(&box));
    QTest::keyClick(&dlg, Qt::Key_Return);  // Go! has the focus and is the default
    QTRY_VERIFY_WITH_TIMEOUT(box.seen && dlg.m_btnCancel->isEnabled(), 20000);

    QVERIFY(chooser.seen);
    QCOMPARE(ReadBytes(QFile::encodeName(target).toStdString()),
             GameFile(AsInCode(GameEdition::Edition1, {1280, 720})));
    QCOMPARE(WithoutAccessKey(chooser.cancel), ToolkitSaid("Cancel"));
    QCOMPARE(chooser.title, Said("Open Velkaro EXE File"));
    QCOMPARE(box.text, Said("Patched Successfully!"));
  }

  // Every control shows its whole text and none lies on another, in the
  // dialog font and a larger one; right to left the places are those of left
  // to right, mirrored.
  void nothingCutOff_data() {
    QTest::addColumn<Which>("which");
    QTest::addColumn<double>("scale");
    QTest::newRow("main dialog, dialog font") << Which::MainDialog << 1.0;
    QTest::newRow("main dialog, font a quarter larger") << Which::MainDialog << 1.25;
    QTest::newRow("About box, dialog font") << Which::AboutBox << 1.0;
    QTest::newRow("About box, font a quarter larger") << Which::AboutBox << 1.25;
  }
  void nothingCutOff() {
    QFETCH(Which, which);
    QFETCH(double, scale);
    const QFont dialogFont = QApplication::font();
    QFont font = dialogFont;
    font.setPointSizeF(font.pointSizeF() * scale);
    QApplication::setFont(font);
    const auto restore = qScopeGuard([&] { QApplication::setFont(dialogFont); });

    std::unique_ptr<QDialog> dlg = MakeDialog(which);
    dlg->show();
    QVERIFY(QTest::qWaitForWindowExposed(dlg.get()));
    const QList<QWidget*> controls = dlg->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    QVERIFY(controls.size() >= 4);
    for (QWidget* control : controls) {
      const QString cut = CutOff(control);
      QVERIFY2(cut.isEmpty(), qPrintable(cut));
      QVERIFY(dlg->rect().contains(control->geometry()));
    }
    const QString overlap = Overlap(controls);
    QVERIFY2(overlap.isEmpty(), qPrintable(overlap));

    // The same dialog left to right, for the mirror's other side.
    std::unique_ptr<QDialog> ltr = MakeDialog(which);
    ltr->setLayoutDirection(Qt::LeftToRight);
    const QList<QWidget*> ltrControls = ltr->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    QCOMPARE(ltrControls.size(), controls.size());
    QCOMPARE(ltr->size(), dlg->size());
    const bool mirrored = velkaro::IsRightToLeft(m_language);
    QCOMPARE(dlg->layoutDirection(), mirrored ? Qt::RightToLeft : Qt::LeftToRight);
    for (qsizetype i = 0; i < controls.size(); ++i) {
      QRect expected = ltrControls[i]->geometry();
      if (mirrored) expected.moveLeft(dlg->width() - expected.x() - expected.width());
      QCOMPARE(controls[i]->geometry(), expected);
    }
  }
};

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: language_test <tag> <font family or -> [Qt Test options]\n");
    return 2;
  }
  Language language = Language::kEnglish;
  bool known = false;
  for (Language candidate :
       {Language::kEnglish, Language::kGerman, Language::kFrench, Language::kSpanish, Language::kItalian,
        Language::kPolish, Language::kBrazilianPortuguese, Language::kRussian, Language::kJapanese,
        Language::kSimplifiedChinese, Language::kPseudo, Language::kPseudoMirrored}) {
    if (velkaro::LanguageTag(candidate) == argv[1]) {
      language = candidate;
      known = true;
    }
  }
  if (!known) {
    std::fprintf(stderr, "language_test: no language tagged %s\n", argv[1]);
    return 2;
  }
  const QString family = std::string(argv[2]) == "-" ? QString() : QString::fromUtf8(argv[2]);
  velkaro::test::MakeIsolatedHome();
  CVelkaro_WidescreenApp app(1, argv);  // the language as the user's locale gives it
  LanguageTest tc(language, family);
  argv[2] = argv[0];
  return QTest::qExec(&tc, argc - 2, argv + 2);
}

#include "language_test.moc"
