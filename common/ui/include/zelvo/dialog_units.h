#pragma once
// Dialog templates give positions and sizes in dialog units: a quarter of the dialog
// font's average character width across, an eighth of its height down. Converting
// through the font keeps every window's proportions for any font and screen scaling.

#include <QFont>
#include <QRect>
#include <QSize>

class QWidget;

namespace zelvo {

// The font's base units: the average width of the 52 Latin letters rounded to the
// nearest pixel, and the font's height.
struct DialogBaseUnits {
    int x = 0;
    int y = 0;
};
DialogBaseUnits DialogBaseUnitsOf(const QFont& font);

// Pixels of a rectangle in dialog units: x = du * base.x / 4, y = du * base.y / 8,
// multiplied in 64 bits and truncated toward zero.
QRect DialogUnitsToPixels(const QRect& units, DialogBaseUnits base);
QRect DialogUnitsToPixels(const QRect& units, const QFont& font);
QSize DialogUnitsToPixels(QSize units, const QFont& font);

// Places `widget` at a template rectangle given in units of `dialogFont`.
void PlaceControl(QWidget* widget, const QFont& dialogFont, int x, int y, int width, int height);

// Widens a control whose text needs more room than its template gave it (fonts differ
// from the template's): first to the right up to `maxRight`, then to the left down to
// `minLeft`, both in the parent's pixels. A control wide enough keeps its place.
void GrowToText(QWidget* widget, int minLeft, int maxRight);

}  // namespace zelvo
