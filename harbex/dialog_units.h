#pragma once
// Dialog templates give positions in dialog units: a quarter of the font's average
// character width across, an eighth of its height down.

#include <QFont>
#include <QRect>

class QWidget;

namespace harbex {

// The pixel rectangle of a template rectangle (x, y, width, height in dialog units)
// for `font`.
QRect DialogUnitsToPixels(const QFont& font, int x, int y, int width, int height);

// Places `widget` at a template rectangle, in the font of its parent dialog.
void PlaceControl(QWidget* widget, const QFont& dialogFont, int x, int y, int width, int height);

}  // namespace harbex
