#pragma once
// The arithmetic of the image window: fitting the image to the screen and to the view,
// placing the controls around it and mapping a rectangle dragged on the view back onto
// the full-size image. Plain functions, so
// the dialog stays thin and the numbers can be checked directly.

#include <QPoint>
#include <QRect>
#include <QSize>

namespace zelvo::pixmute {

// Room the window frame and the controls need around the view, in pixels.
inline constexpr int kFrameExtraWidth = 37;
inline constexpr int kFrameExtraHeight = 100;

// The view size for a w x h image on an sw x sh screen: the image is fitted into
// (sw - 37) x (sh - 100) keeping its proportions with integer division, first by
// width, then by height. An unknown screen (sw == 0) keeps the image size. The result
// is never smaller than 1 x 1, so an extreme aspect ratio cannot give an empty view.
QSize FitImageToScreen(int w, int h, int sw, int sh);

// The four buttons below the view, each 85 x 23: "초기화" and "인쇄" from the left edge
// (x = 10 and 100), "저장" and "종료" from the right (x = width - 153 and width - 63).
inline constexpr int kButtonWidth = 85;
inline constexpr int kButtonHeight = 23;
inline constexpr int kButtonGap = 5;
inline constexpr int kPrintButtonX = 100;
inline constexpr int kSaveButtonFromRight = 153;

// The narrowest layout in which the right pair of buttons stays clear of the left pair,
// the same gap apart as within each pair. An image narrower than this keeps its own
// size; the layout and the window grow to this width around it.
inline constexpr int kMinLayoutWidth =
    kPrintButtonX + kButtonWidth + kButtonGap + kSaveButtonFromRight;  // 343

// The width the controls are laid out for: the view's, at least kMinLayoutWidth.
int LayoutWidth(QSize view);

// The main window for a view of that size: at the screen's top-left corner,
// (LayoutWidth + 37) x (vh + 100).
QRect MainWindowRect(QSize view);

// Positions of the controls in the dialog's client area once an image is shown: the
// host label keeps the view's size, the group box and the buttons follow LayoutWidth.
struct ControlLayout {
    QRect group;  // 1005
    QRect host;   // 1004
    QRect reset;  // 1001
    QRect print;  // 1003
    QRect save;   // 1006
    QRect close;  // 1
};
ControlLayout LayoutForView(QSize view);

// The size an image of w x h is shown at in a view of aw x ah: scaled down by width,
// then by height (integer division); a smaller image keeps its own size. Never
// smaller than 1 x 1.
QSize FitIntoView(int w, int h, int aw, int ah);

// Image pixels per view pixel for an image w wide shown dw wide.
double ViewScale(int w, int dw);

// The image rectangle for a rectangle with corners a and b in view coordinates: each
// coordinate multiplied by `scale` and truncated toward zero, the corners ordered, and
// the result kept inside the image. Empty when the drag had no width or height.
QRect ImageRegionFromView(QPoint a, QPoint b, double scale, QSize image);

}  // namespace zelvo::pixmute
