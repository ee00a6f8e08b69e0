/*
 * Measures whether a widget's text fits the widget's present geometry, for the layout loop that
 * grows the dialog's units while a text is cut off. FitOfText picks the measure by widget class,
 * and the measures compare the text's size with the room that the style or the label leaves for
 * it. They change no widget, so the geometry has to be set before the call.
 */
#include "dialog_units.h"

#include <QAbstractButton>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionGroupBox>
#include <limits>

namespace velkaro::ui {

namespace {

// A button's text as drawn: without the '&' that marks its access key ("&&" is one '&').
QString ShownButtonText(const QString& text) {
  // The character after a skipped '&' is copied unexamined, so "A&&B" gives "A&B" and "&Go" gives
  // "Go". A lone '&' at the very end has nothing to mark and is kept.
  QString shown;
  shown.reserve(text.size());
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (text[i] == QLatin1Char('&') && i + 1 < text.size()) ++i;
    shown += text[i];
  }
  return shown;
}

// The margin counts across only: a text 40 pixels wide with a margin of 6 needs a room of at least
// 46.
TextFit FitOfLine(const QFontMetrics& fm, const QString& text, QRect room, int margin = 0) {
  return {fm.horizontalAdvance(text) + margin <= room.width(), fm.height() <= room.height()};
}

TextFit FitOfButton(const QAbstractButton& button) {
  QStyleOptionButton option;
  option.initFrom(&button);
  option.text = button.text();
  const QFontMetrics fm(button.font());
  const QString shown = ShownButtonText(button.text());
  QStyle* style = button.style();
  if (const auto* push = qobject_cast<const QPushButton*>(&button)) {
    // A style may reserve space for a default button's frame, so the flag must be set before the
    // contents rectangle is requested.
    if (push->isDefault()) option.features |= QStyleOptionButton::DefaultButton;
    const QRect room = style->subElementRect(QStyle::SE_PushButtonContents, &option, &button);
    return FitOfLine(fm, shown, room, style->pixelMetric(QStyle::PM_ButtonMargin, &option, &button));
  }
  const QStyle::SubElement contents = qobject_cast<const QRadioButton*>(&button) != nullptr
                                          ? QStyle::SE_RadioButtonContents
                                          : QStyle::SE_CheckBoxContents;
  return FitOfLine(fm, shown, style->subElementRect(contents, &option, &button));
}

TextFit FitOfGroupBox(const QGroupBox& box) {
  QStyleOptionGroupBox option;
  option.initFrom(&box);
  option.text = box.title();
  option.textAlignment = box.alignment();
  option.lineWidth = 1;
  option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
  const QRect label = box.style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, &box);
  const QRect frame = box.rect();
  // QRect::right() is the last column inside the rectangle, so a title ending exactly on the
  // frame's edge still fits.
  return {label.left() >= frame.left() && label.right() <= frame.right(), label.height() <= frame.height()};
}

TextFit FitOfLabel(const QLabel& label) {
  const QFontMetrics fm(label.font());
  const QRect room = label.contentsRect();
  if (label.text().isEmpty()) return {};  // the icon's
  if (!label.wordWrap()) return FitOfLine(fm, label.text(), room);
  // Wraps at the room's width with the height left practically open, so the result's height is
  // what all the lines need. A single word wider than the room makes the result wider than it,
  // which fails the test across. Halving the maximum leaves headroom for coordinate arithmetic.
  const QRect needed = fm.boundingRect(QRect(0, 0, room.width(), std::numeric_limits<int>::max() / 2),
                                       static_cast<int>(label.alignment()) | Qt::TextWordWrap, label.text());
  return {needed.width() <= room.width(), needed.height() <= room.height()};
}

}  // namespace

TextFit FitOfText(const QWidget& control) {
  if (const auto* button = qobject_cast<const QAbstractButton*>(&control)) return FitOfButton(*button);
  if (const auto* box = qobject_cast<const QGroupBox*>(&control)) return FitOfGroupBox(*box);
  if (const auto* label = qobject_cast<const QLabel*>(&control)) return FitOfLabel(*label);
  return {};
}

}  // namespace velkaro::ui
