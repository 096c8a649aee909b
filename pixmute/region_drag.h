#pragma once
// The rectangle dragged over the image view, from the view's mouse events: a press
// inside the view starts it, moves inside the view carry its corner along, and the
// release ends it at the last corner inside the view (the release point itself is not
// used). What a finished drag does is decided here too: blur, or fill with black when
// the fill mode is on or Shift was held at the press.

#include <QPoint>
#include <QSize>

namespace zelvo::pixmute {

// What a drag does to its rectangle; blur is the default.
enum class MarkMode { Blur, Fill };

class RegionDrag final {
  public:
    enum class Action {
        None,     // nothing to do for this event
        Outline,  // draw the outline from `from` to `to`
        Mark,     // the drag ended: mark the rectangle from `from` to `to`
    };
    struct Step {
        Action action = Action::None;
        QPoint from;
        QPoint to;
        bool fill = false;  // for Mark: fill with black instead of blurring
    };

    // One mouse event (highgui numbers and flags) at (x, y) in view coordinates. `view`
    // is the size of the view, whose inside is 0 <= x < width and 0 <= y < height.
    Step OnMouse(int event, int x, int y, int flags, QSize view, MarkMode mode);

    bool IsSelecting() const { return m_bSelecting; }
    QPoint Start() const { return m_ptStart; }
    QPoint Current() const { return m_ptCurrent; }

  private:
    QPoint m_ptStart{0, 0};
    QPoint m_ptCurrent{0, 0};
    bool m_bSelecting = false;
    bool m_bFill = false;  // the drag under way fills
};

}  // namespace zelvo::pixmute
