#include "dialog_units.h"

#include <QFontMetrics>

namespace ostrel {

DialogBaseUnits BaseUnitsOf(const QFont& font) {
    const QFontMetrics metrics(font);
    static const QString letters =
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    const int width = metrics.horizontalAdvance(letters);
    // Half a unit added before the division rounds the average to the nearest pixel.
    return {(width / 26 + 1) / 2, metrics.height()};
}

QSize DialogUnitsToPixels(const QFont& font, int dluX, int dluY) {
    const DialogBaseUnits base = BaseUnitsOf(font);
    return {dluX * base.x / 4, dluY * base.y / 8};
}

}  // namespace ostrel
