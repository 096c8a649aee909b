#include "view_geometry.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace zelvo::pixmute {
namespace {

// a * b / c in 64 bits: image sides times screen sides overflow 32 bits for big images.
int MulDiv(int a, int b, int c) {
    // The cast applies to a before the multiplication, which is what makes the product 64 bits
    // wide. c must not be zero; FitIntoView rejects such sides first.
    return static_cast<int>(static_cast<int64_t>(a) * b / c);
}

QSize AtLeastOnePixel(int w, int h) {
    return QSize(std::max(w, 1), std::max(h, 1));
}

}  // namespace

QSize FitImageToScreen(int w, int h, int sw, int sh) {
    if (w <= 0 || h <= 0) return QSize(1, 1);
    // Tested before the subtraction, which would otherwise leave a width limit of one pixel and
    // shrink the image to it.
    if (sw == 0) return QSize(w, h);
    // The same fit as into the view, into the screen less the frame (at least one pixel).
    return FitIntoView(w, h, std::max(sw - kFrameExtraWidth, 1),
                       std::max(sh - kFrameExtraHeight, 1));
}

int LayoutWidth(QSize view) {
    return std::max(view.width(), kMinLayoutWidth);
}

QRect MainWindowRect(QSize view) {
    return QRect(0, 0, LayoutWidth(view) + kFrameExtraWidth, view.height() + kFrameExtraHeight);
}

ControlLayout LayoutForView(QSize view) {
    const int width = LayoutWidth(view);
    const int vh = view.height();
    const int buttonY = vh + 38;
    const QSize button(kButtonWidth, kButtonHeight);
    ControlLayout layout;
    layout.group = QRect(10, 5, width + 12, vh + 25);
    layout.host = QRect(15, 22, view.width(), vh);
    layout.reset = QRect(QPoint(10, buttonY), button);
    layout.print = QRect(QPoint(kPrintButtonX, buttonY), button);
    layout.save = QRect(QPoint(width - kSaveButtonFromRight, buttonY), button);
    layout.close =
        QRect(QPoint(width - kSaveButtonFromRight + kButtonWidth + kButtonGap, buttonY), button);
    return layout;
}

QSize FitIntoView(int w, int h, int aw, int ah) {
    if (w <= 0 || h <= 0 || aw <= 0 || ah <= 0) return QSize(1, 1);
    int dw = w;
    int dh = h;
    if (w > aw) {
        dw = aw;
        dh = MulDiv(h, aw, w);
    }
    // Looks at the height already reduced by the width step. The new width is computed from the
    // original w and h, so the first step's rounding is not carried along.
    if (dh > ah) {
        dh = ah;
        dw = MulDiv(w, ah, h);
    }
    return AtLeastOnePixel(dw, dh);
}

double ViewScale(int w, int dw) {
    // A scale of 0 maps both corners of a drag to the origin, which ImageRegionFromView reports as
    // empty.
    return dw > 0 ? static_cast<double>(w) / static_cast<double>(dw) : 0.0;
}

QRect ImageRegionFromView(QPoint a, QPoint b, double scale, QSize image) {
    // Clamped before the conversion: a wild scale must not overflow the int.
    const auto map = [scale](int v) {
        return static_cast<int>(std::clamp(std::trunc(v * scale), -1e9, 1e9));
    };
    const int x1 = map(a.x());
    const int y1 = map(a.y());
    const int x2 = map(b.x());
    const int y2 = map(b.y());
    const int left = std::clamp(std::min(x1, x2), 0, image.width());
    const int right = std::clamp(std::max(x1, x2), 0, image.width());
    const int top = std::clamp(std::min(y1, y2), 0, image.height());
    const int bottom = std::clamp(std::max(y1, y2), 0, image.height());
    // Both edges were clamped to the image first, so a drag lying wholly outside collapses onto
    // one border and ends here too.
    if (right <= left || bottom <= top) return QRect();
    return QRect(left, top, right - left, bottom - top);
}

}  // namespace zelvo::pixmute
