// Dialog units: positions and sizes given relative to the dialog font, so a
// layout keeps its proportions at any font size and screen scale.
#pragma once

#include <QFont>
#include <QFontMetricsF>
#include <QRect>
#include <QSizeF>
#include <QStringLiteral>
#include <QWidget>
#include <QtGlobal>

namespace velkaro::ui {

// The font's base units: its average character width, taken as the mean
// advance of the 52 Latin letters (the measure dialog templates are drawn
// for), and its character height.
inline QSizeF DialogBaseUnits(const QFont& font) {
  const QFontMetricsF fm(font);
  const qreal letters = fm.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
  return {letters / 52.0, fm.height()};
}

// Converts a rectangle in dialog units to pixels for `font`: x and widths in
// quarters of the average character width, y and heights in eighths of the
// character height, each rounded to the nearest pixel.
inline QRect MapDialogRect(const QRect& dlu, const QFont& font) {
  const QSizeF base = DialogBaseUnits(font);
  return QRect(qRound(dlu.x() * base.width() / 4.0), qRound(dlu.y() * base.height() / 8.0),
               qRound(dlu.width() * base.width() / 4.0), qRound(dlu.height() * base.height() / 8.0));
}

// Places each control (anything with `widget` and `dlu`) and fixes the
// dialog's size, all given in dialog units of the dialog's font.
template <typename Controls>
void LayOutInDialogUnits(QWidget* dialog, const Controls& controls, QSize dluSize) {
  const QFont dialogFont = dialog->font();
  for (const auto& control : controls) {
    control.widget->setGeometry(MapDialogRect(control.dlu, dialogFont));
  }
  dialog->setFixedSize(MapDialogRect({QPoint(0, 0), dluSize}, dialogFont).size());
}

}  // namespace velkaro::ui
