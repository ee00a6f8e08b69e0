// Dialog units: positions and sizes given relative to the dialog font, so a
// layout keeps its proportions at any font size and screen scale, grown where
// a language's texts or a font's shapes need more room than the units give.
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

// Converts a rectangle in dialog units to pixels for the base units `base`:
// x and widths in quarters of its width, y and heights in eighths of its
// height, each rounded to the nearest pixel.
inline QRect MapDialogRect(const QRect& dlu, QSizeF base) {
  return QRect(qRound(dlu.x() * base.width() / 4.0), qRound(dlu.y() * base.height() / 8.0),
               qRound(dlu.width() * base.width() / 4.0), qRound(dlu.height() * base.height() / 8.0));
}

// The same for the base units of `font`.
inline QRect MapDialogRect(const QRect& dlu, const QFont& font) { return MapDialogRect(dlu, DialogBaseUnits(font)); }

// Whether a control shows its whole text where it is now: across (each line,
// each word of a wrapped text), and down (a wrapped text's every line, a
// line's full height). A push button keeps its margin beside the text, a
// radio button its indicator, a group box its title within its frame; a
// widget without text fits. UI thread only.
struct TextFit {
  bool across = true;
  bool down = true;
};
TextFit FitOfText(const QWidget& control);

// Places each control (anything with `widget` and `dlu`) and fixes the
// dialog's size, all given in dialog units of the dialog's font; right to
// left, each control's place is mirrored. Where a text would be cut off the
// units grow, across or down as the text needs, by steps of a 32nd, for the
// whole dialog alike, so the layout keeps its proportions: the first units at
// which every text is whole (the font's own units when they already are), at
// most three times the font's. UI thread only.
template <typename Controls>
void LayOutInDialogUnits(QWidget* dialog, const Controls& controls, QSize dluSize) {
  const QSizeF base = DialogBaseUnits(dialog->font());
  constexpr int kSteps = 32;              // of the units, each step
  constexpr int kMostSteps = 2 * kSteps;  // grown by at most twice the units
  QSizeF units = base;
  for (int across = 0, down = 0;;) {
    const QSize size = MapDialogRect({QPoint(0, 0), dluSize}, units).size();
    const bool mirrored = dialog->layoutDirection() == Qt::RightToLeft;
    TextFit fit;
    for (const auto& control : controls) {
      QRect place = MapDialogRect(control.dlu, units);
      if (mirrored) place.moveLeft(size.width() - place.x() - place.width());
      control.widget->setGeometry(place);
      const TextFit own = FitOfText(*control.widget);
      fit.across = fit.across && own.across;
      fit.down = fit.down && own.down;
    }
    dialog->setFixedSize(size);
    const bool growAcross = !fit.across && across < kMostSteps;
    const bool growDown = !fit.down && down < kMostSteps;
    if (!growAcross && !growDown) return;
    if (growAcross) units.setWidth(base.width() * (kSteps + ++across) / kSteps);
    if (growDown) units.setHeight(base.height() * (kSteps + ++down) / kSteps);
  }
}

}  // namespace velkaro::ui
