/*
 * Turns mouse events into steps for the caller to carry out, keeping the corners and the fill
 * choice between calls.
 */
#include "region_drag.h"

#include "mouse_events.h"

namespace zelvo::pixmute {
namespace {

bool IsInside(int x, int y, QSize view) {
    return x >= 0 && x < view.width() && y >= 0 && y < view.height();
}

}  // namespace

RegionDrag::Step RegionDrag::OnMouse(int event, int x, int y, int flags, QSize view,
                                     MarkMode mode) {
    Step step;
    switch (event) {
        case kEventLButtonDown:
            if (IsInside(x, y, view) && !m_bSelecting) {
                m_bSelecting = true;
                // Fixed at the press: letting go of Shift or switching the mode during the drag
                // changes nothing.
                m_bFill = mode == MarkMode::Fill || (flags & kFlagShiftKey) != 0;
                m_ptStart = m_ptCurrent = QPoint(x, y);
            }
            break;
        case kEventMouseMove:
            if (m_bSelecting && IsInside(x, y, view)) {
                m_ptCurrent = QPoint(x, y);
                step = {Action::Outline, m_ptStart, m_ptCurrent, m_bFill};
            }
            break;
        case kEventLButtonUp:
            // The position is not checked, so a release outside the view still ends the drag.
            if (m_bSelecting) {
                m_bSelecting = false;
                // The step copies the corners before they are reset below.
                step = {Action::Mark, m_ptStart, m_ptCurrent, m_bFill};
                m_ptStart = m_ptCurrent = QPoint(0, 0);
            }
            break;
        default:
            break;
    }
    return step;
}

}  // namespace zelvo::pixmute
