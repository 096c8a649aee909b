#pragma once
// Keeps a top-level window's whole frame (title bar and borders included) inside the
// available area of its screen. A window manager may decorate a window only after it is
// mapped, so the frame's size is known late: the window is fitted again whenever the
// decoration around it changes, and never because the user moved it.

#include <QRect>
#include <functional>

class QWidget;

namespace zelvo {

// The frame moved into `area`; where `mayShrink` is set and the frame is larger than the
// area, it is also cut down to the area's size. A frame still larger than the area keeps
// its top-left corner at the area's top-left, so the title bar stays reachable.
QRect FitFrameInto(const QRect& frame, const QRect& area, bool mayShrink);

// Fits `window` now and whenever its decoration changes; `decorated`, when given, runs
// first each time the decoration is found changed (a window of a fixed outer size
// adapts its client area there). A window that cannot shrink and does not fit says so
// once on standard error, naming its title and both sizes.
void KeepInsideScreen(QWidget* window, bool mayShrink, std::function<void()> decorated = {});

// KeepInsideScreen for every top-level window and dialog of the application when it is
// first shown (resizable ones may shrink), message boxes and file dialogs included.
// Windows that call KeepInsideScreen themselves keep their own settings.
void KeepEveryWindowInsideScreen();

}  // namespace zelvo
