#pragma once
// Dialog units to pixels: the dialog templates give sizes in units of the dialog font
// (a quarter of its average character width, an eighth of its height), so the windows
// keep their proportions for any font and any screen scaling.

#include <QFont>
#include <QSize>

namespace ostrel {

// The font's base units: average width of the 52 Latin letters and the font height.
struct DialogBaseUnits {
    int x = 0;
    int y = 0;
};
DialogBaseUnits BaseUnitsOf(const QFont& font);

// Pixels of a size in dialog units (rounded like the platform: multiply, then divide).
QSize DialogUnitsToPixels(const QFont& font, int dluX, int dluY);

}  // namespace ostrel
