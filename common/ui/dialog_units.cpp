#include "zelvo/dialog_units.h"

#include <QFontMetrics>
#include <QWidget>
#include <algorithm>
#include <cstdint>

namespace zelvo {
namespace {

// A whole template (or a wild value from a caller) times a large font must not
// overflow an int on the way.
int Scale(int units, int base, int divisor) {
    return static_cast<int>(static_cast<int64_t>(units) * base / divisor);
}

}  // namespace

DialogBaseUnits DialogBaseUnitsOf(const QFont& font) {
    const QFontMetrics metrics(font);
    static const QString letters =
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    // Twice the average, plus one, halved: the average of the 52 letters to the nearest pixel.
    return {(metrics.horizontalAdvance(letters) / 26 + 1) / 2, metrics.height()};
}

QRect DialogUnitsToPixels(const QRect& units, DialogBaseUnits base) {
    return QRect(Scale(units.x(), base.x, 4), Scale(units.y(), base.y, 8),
                 Scale(units.width(), base.x, 4), Scale(units.height(), base.y, 8));
}

QRect DialogUnitsToPixels(const QRect& units, const QFont& font) {
    return DialogUnitsToPixels(units, DialogBaseUnitsOf(font));
}

QSize DialogUnitsToPixels(QSize units, const QFont& font) {
    return DialogUnitsToPixels(QRect(QPoint(0, 0), units), font).size();
}

void PlaceControl(QWidget* widget, const QFont& dialogFont, int x, int y, int width, int height) {
    widget->setGeometry(DialogUnitsToPixels(QRect(x, y, width, height), dialogFont));
}

void GrowToText(QWidget* widget, int minLeft, int maxRight) {
    QRect at = widget->geometry();
    const int needed = widget->sizeHint().width();
    if (needed <= at.width()) return;
    at.setRight(std::max(at.right(), std::min(maxRight, at.left() + needed - 1)));
    if (at.width() < needed) at.setLeft(std::max(minLeft, at.right() - needed + 1));
    widget->setGeometry(at);
}

}  // namespace zelvo
