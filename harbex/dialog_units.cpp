/*
 * Scales dialog-template rectangles to pixels from the metrics of a given font, and applies the
 * result as a widget's geometry.
 */
#include "dialog_units.h"

#include <QFontMetrics>
#include <QWidget>

namespace harbex {

QRect DialogUnitsToPixels(const QFont& font, int x, int y, int width, int height) {
    const QFontMetrics metrics(font);
    // The platform's base units: the average width of the 52 Latin letters, the height.
    const int baseX = (metrics.horizontalAdvance(
                           QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) +
                       26) /
                      52;
    const int baseY = metrics.height();
    // Adding half the divisor rounds to the nearest pixel: with baseX 6, 7 units give (42 + 2) / 4
    // = 11, where plain division would give 10.
    const auto across = [baseX](int units) { return (units * baseX + 2) / 4; };
    const auto down = [baseY](int units) { return (units * baseY + 4) / 8; };
    return QRect(across(x), down(y), across(width), down(height));
}

void PlaceControl(QWidget* widget, const QFont& dialogFont, int x, int y, int width, int height) {
    widget->setGeometry(DialogUnitsToPixels(dialogFont, x, y, width, height));
}

}  // namespace harbex
