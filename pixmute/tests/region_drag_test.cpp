// The drag over the view: when it starts, where its corner goes, what its release marks.

#include "region_drag.h"

#include <gtest/gtest.h>

#include <vector>

#include "mouse_events.h"

namespace zelvo::pixmute {
namespace {

// One call of OnMouse. The coordinates are relative to the view and may be negative or beyond it,
// as when the mouse leaves during a drag.
struct MouseEvent {
    int event;
    int x, y;
    int flags = 0;
};

// A whole sequence of events with the outcome expected of its last one; what the earlier events
// return is not checked here.
struct DragCase {
    const char* name;
    std::vector<MouseEvent> events;
    MarkMode mode;
    bool marks;  // the last event ends a drag with a Mark
    // Compared only when marks is true, so the rows without a mark leave them empty.
    QPoint from, to;
    bool fill;
};

class RegionDragTest : public ::testing::TestWithParam<DragCase> {};

// Plays the events through one RegionDrag, which carries the start, the current point and the fill
// choice from call to call. Only the last step is kept, so a row has to end with the event whose
// result matters.
TEST_P(RegionDragTest, MarksTheRectangleOfTheLastPointInside) {
    const DragCase& c = GetParam();
    // Points inside run from (0, 0) to (199, 99); the row "edge is outside" relies on (200, 100)
    // being the first point past the corner.
    const QSize view(200, 100);
    RegionDrag drag;
    RegionDrag::Step last;
    for (const MouseEvent& e : c.events)
        last = drag.OnMouse(e.event, e.x, e.y, e.flags, view, c.mode);
    // Holds for rows with and without a mark: a release must leave no drag running, or the next
    // plain move would draw an outline.
    EXPECT_FALSE(drag.IsSelecting());
    if (!c.marks) {
        EXPECT_EQ(last.action, RegionDrag::Action::None);
        return;
    }
    // Stops the test here on failure, as the points and the fill flag mean something only in a
    // Mark step.
    ASSERT_EQ(last.action, RegionDrag::Action::Mark);
    EXPECT_EQ(last.from, c.from);
    EXPECT_EQ(last.to, c.to);
    EXPECT_EQ(last.fill, c.fill);
    // The points go back to (0, 0) for the next drag.
    EXPECT_EQ(drag.Start(), QPoint(0, 0));
    EXPECT_EQ(drag.Current(), QPoint(0, 0));
}

constexpr int kDown = kEventLButtonDown;
constexpr int kMove = kEventMouseMove;
constexpr int kUp = kEventLButtonUp;

// The expected end is the last move inside the view, not the release. In "leaves the view" the
// move to (150, 90) counts, while (250, 120) and the release at (260, 130) do not. A click still
// gives a Mark, with both points equal; ImageRegionFromView is what turns such a pair into an
// empty rectangle.
INSTANTIATE_TEST_SUITE_P(
    Cases, RegionDragTest,
    ::testing::Values(
        DragCase{"plain",
                 {{kDown, 10, 10}, {kMove, 50, 40}, {kUp, 50, 40}},
                 MarkMode::Blur,
                 true,
                 {10, 10},
                 {50, 40},
                 false},
        // The release point is not used; a move outside the view is not either.
        DragCase{"leaves the view",
                 {{kDown, 10, 10}, {kMove, 150, 90}, {kMove, 250, 120}, {kUp, 260, 130}},
                 MarkMode::Blur,
                 true,
                 {10, 10},
                 {150, 90},
                 false},
        DragCase{"edge is outside",
                 {{kDown, 10, 10}, {kMove, 200, 100}, {kUp, 200, 100}},
                 MarkMode::Blur,
                 true,
                 {10, 10},
                 {10, 10},
                 false},
        DragCase{"click",
                 {{kDown, 30, 30}, {kUp, 30, 30}},
                 MarkMode::Blur,
                 true,
                 {30, 30},
                 {30, 30},
                 false},
        DragCase{"press outside starts nothing",
                 {{kDown, -1, 10}, {kMove, 50, 40}, {kUp, 50, 40}},
                 MarkMode::Blur,
                 false,
                 {},
                 {},
                 false},
        DragCase{"release without a press",
                 {{kMove, 50, 40}, {kUp, 50, 40}},
                 MarkMode::Blur,
                 false,
                 {},
                 {},
                 false},
        // Shift at the press, or the fill mode, fills; Shift later changes nothing.
        DragCase{"shift",
                 {{kDown, 10, 10, kFlagShiftKey}, {kMove, 20, 20}, {kUp, 20, 20}},
                 MarkMode::Blur,
                 true,
                 {10, 10},
                 {20, 20},
                 true},
        DragCase{"fill mode",
                 {{kDown, 10, 10}, {kMove, 20, 20}, {kUp, 20, 20}},
                 MarkMode::Fill,
                 true,
                 {10, 10},
                 {20, 20},
                 true},
        DragCase{"shift after the press",
                 {{kDown, 10, 10}, {kMove, 20, 20, kFlagShiftKey}, {kUp, 20, 20, kFlagShiftKey}},
                 MarkMode::Blur,
                 true,
                 {10, 10},
                 {20, 20},
                 false},
        // A second press during a drag does not restart it.
        DragCase{"second press",
                 {{kDown, 10, 10}, {kMove, 20, 20}, {kDown, 90, 90}, {kUp, 90, 90}},
                 MarkMode::Blur,
                 true,
                 {10, 10},
                 {20, 20},
                 false}),
    [](const auto& info) {
        // GoogleTest accepts only letters, digits and underscores in the name of a parameterized
        // case, so "leaves the view" becomes "leaves_the_view". Two rows must not end up with the
        // same name after this.
        std::string name = info.param.name;
        for (char& c : name) {
            // The cast matters because std::isalnum is undefined for negative values, which a
            // plain char can hold.
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        }
        return name;
    });

// Looks at the steps in the middle of a drag, which the table above discards: a move does nothing
// before the press, and afterwards asks for an outline from the press point to the mouse.
TEST(RegionDrag, MovesInsideDrawTheOutlineFromTheStart) {
    RegionDrag drag;
    const QSize view(200, 100);
    EXPECT_EQ(drag.OnMouse(kMove, 5, 5, 0, view, MarkMode::Blur).action, RegionDrag::Action::None);
    drag.OnMouse(kDown, 10, 10, 0, view, MarkMode::Blur);
    EXPECT_TRUE(drag.IsSelecting());
    const RegionDrag::Step step = drag.OnMouse(kMove, 60, 30, 0, view, MarkMode::Blur);
    EXPECT_EQ(step.action, RegionDrag::Action::Outline);
    EXPECT_EQ(step.from, QPoint(10, 10));
    EXPECT_EQ(step.to, QPoint(60, 30));
    // x = 260 is past the view's width of 200, so no outline is asked for and the current point
    // stays at (60, 30), ready for the release.
    EXPECT_EQ(drag.OnMouse(kMove, 260, 30, 0, view, MarkMode::Blur).action,
              RegionDrag::Action::None);
    EXPECT_EQ(drag.Current(), QPoint(60, 30));
}

}  // namespace
}  // namespace zelvo::pixmute
