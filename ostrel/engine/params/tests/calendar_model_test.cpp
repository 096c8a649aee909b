// Month grids, marks, layout, hit-testing and picking of the calendar.

#include "calendar_model.h"

#include <gtest/gtest.h>

#include <vector>

#include "params_fixture.h"

namespace ostrel::test {
namespace {

class CalendarTest : public ::testing::Test {
  protected:
    // The zone must be in place before the first LocalTime call. The callbacks are attached last,
    // so the counters start empty whatever the setup did.
    void SetUp() override {
        m_zone.emplace("Europe/Berlin");
        cal.Init({0, 0, 200, 180}, LocalTime(2015, 2, 10, 12));
        cal.ShowDate(LocalTime(2015, 2, 10, 12));
        cal.SetSelChangeCallback([this] { ++notified; });
        cal.SetRepaintCallback([this](const CalRect& r) { repainted.push_back(r); });
    }

    std::vector<int> Row(int row) const {
        std::vector<int> values;
        for (int column = 0; column < CALENDAR_COLUMNS; ++column)
            values.push_back(cal.Cell(row, column));
        return values;
    }

    int DaysOfMonth() const {
        int n = 0;
        for (int row = 0; row < CALENDAR_ROWS; ++row)
            for (int column = 0; column < CALENDAR_COLUMNS; ++column) {
                const int v = cal.Cell(row, column);
                // Neighbouring months' days are stored below 0 or above 40, so this range test
                // counts the displayed month alone.
                n += v >= 1 && v <= 31;
            }
        return n;
    }

    // Moves over the centre of a rectangle, presses and releases there.
    void Click(const CalRect& r) {
        const int x = (r.left + r.right) / 2;
        const int y = (r.top + r.bottom) / 2;
        // The move has to come first: press and release are ignored unless a hover frame is
        // present.
        cal.OnMouseMove(x, y);
        cal.OnLButtonDown(x, y);
        cal.OnLButtonUp(x, y);
    }

    std::optional<ScopedTimeZone> m_zone;
    CCalendarModel cal;
    int notified = 0;
    std::vector<CalRect> repainted;
};

// The 28 days fill rows 1 to 4 exactly, which leaves a full week of each neighbouring month around
// them.
TEST_F(CalendarTest, February2015StartsOnASunday) {
    EXPECT_EQ(Row(0), (std::vector<int>{-15, -14, -13, -12, -11, -10, -9}));  // 25-31 Jan
    EXPECT_EQ(Row(1), (std::vector<int>{1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(Row(4), (std::vector<int>{22, 23, 24, 25, 26, 27, 28}));
    EXPECT_EQ(Row(5), (std::vector<int>{41, 42, 43, 44, 45, 46, 47}));  // 1-7 Mar
}

// Six leading days put the 1st in the last column, and the 30th and 31st spill into row 5 before
// September begins at 41.
TEST_F(CalendarTest, ThirtyOneDayMonthStartingOnSaturday) {
    cal.ShowDate(LocalTime(2015, 8, 1));
    EXPECT_EQ(Row(0), (std::vector<int>{-14, -13, -12, -11, -10, -9, 1}));  // 26-31 Jul
    EXPECT_EQ(Row(5), (std::vector<int>{30, 31, 41, 42, 43, 44, 45}));
}

class CalendarZones : public CalendarTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(CalendarZones, DaylightSavingMonthsKeepTheirDays) {
    // Replaces the fixture's Berlin zone for this test; each ShowDate below rebuilds the grid
    // under the new zone.
    ScopedTimeZone zone(GetParam());
    for (int year : {2015, 2021, 2024}) {
        // March, October and November contain the clock changes of the two zones that have them,
        // April serves as a plain month, and 0 for February means that the length depends on the
        // year.
        for (const auto& [month, days] : {std::pair{3, 31}, {10, 31}, {11, 30}, {4, 30}, {2, 0}}) {
            cal.ShowDate(LocalTime(year, month, 15, 12));
            // Division by four is enough for the listed years: 2024 gives 29, the others 28.
            const int expected = days ? days : (year % 4 == 0 ? 29 : 28);
            EXPECT_EQ(DaysOfMonth(), expected) << GetParam() << " " << year << "-" << month;
            EXPECT_EQ(cal.DisplayedMonth(), month);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Zones, CalendarZones,
                         ::testing::Values("Europe/Berlin", "America/New_York", "UTC"));

TEST_F(CalendarTest, LayoutForUnitSeven) {
    const CalRect& c00 = cal.CellRect(0, 0);
    const CalRect& c01 = cal.CellRect(0, 1);
    const CalRect& c10 = cal.CellRect(1, 0);
    const CalRect& c56 = cal.CellRect(5, 6);
    EXPECT_EQ(c00.Width(), 15);
    EXPECT_EQ(c01.left - c00.right, 5);
    EXPECT_EQ(c00.Height(), 14);
    EXPECT_EQ(c10.top - c00.bottom, 2);
    // One unit plus 2 pixels remain below the last row: 7 + 2.
    EXPECT_EQ(180 - c56.bottom, 9);
    EXPECT_EQ(c00.left, 31);  // centred: (200 - 30 - 107.8) / 2
    EXPECT_EQ(cal.GridRect(), (CalRect{c00.left, c00.top, c56.right, c56.bottom}));
    EXPECT_EQ(cal.PrevRect(), (CalRect{c00.left, c00.top - 37, c00.right, c00.bottom - 37}));
    EXPECT_EQ(cal.NextRect().left, c01.left);
    EXPECT_EQ(cal.RuleY(), c00.top - 3);
    // Integer division makes half of the gap 2, so the separator is 3 pixels right of the first
    // arrow.
    EXPECT_EQ(cal.ArrowSeparatorX(), c00.right + 5 / 2 + 1);

    const CalFonts fonts = CalendarFonts(7);
    EXPECT_EQ(fonts.day.width, 7);
    EXPECT_EQ(fonts.day.height, 14);
    EXPECT_EQ(fonts.dayBold.weight, 700);
    EXPECT_EQ(fonts.month.width, 10);
    EXPECT_EQ(fonts.month.height, 20);
    EXPECT_EQ(fonts.year.width, 7);
    EXPECT_EQ(fonts.year.height, 14);
}

TEST_F(CalendarTest, ThirteenthMonthIsRefused) {
    // With following off, the displayed month stays put while the year is being marked.
    cal.SetFollowMarks(0);
    for (int month = 1; month <= 12; ++month) EXPECT_EQ(cal.MarkDay(LocalTime(2015, month, 3)), 1);
    // The twelve months of 2015 occupy every slot, so a new month finds none.
    EXPECT_EQ(cal.MarkDay(LocalTime(2016, 1, 3)), 0);
    EXPECT_EQ(cal.MarkDay(LocalTime(2015, 6, 30)), 1);  // a known month still takes days
    // Months were marked in order, so June has slot 5. Day n is bit n - 1: the 3rd sets bit 2 and
    // the 30th bit 29.
    EXPECT_EQ(EngineProbe::m_dwDayMask(cal)[5], (1u << 2) | (1u << 29));
    cal.ClearMarks();
    EXPECT_EQ(cal.MarkDay(LocalTime(2016, 1, 3)), 1);
    // Refused for its key, not for lack of room, as slots are free again after ClearMarks.
    EXPECT_EQ(cal.MarkDay(LocalTime(1969, 12, 31, 12)), 0);  // no month key before 1970
}

TEST_F(CalendarTest, MarkDayFollowsTheMonthOnlyWhenAsked) {
    cal.SetFollowMarks(0);
    cal.MarkDay(LocalTime(2015, 5, 10));
    EXPECT_EQ(cal.DisplayedMonth(), 2);
    cal.SetFollowMarks(1);
    // May already has a slot from the call above; following depends on the displayed month, not on
    // whether the slot is new.
    cal.MarkDay(LocalTime(2015, 5, 11));
    EXPECT_EQ(cal.DisplayedMonth(), 5);
    EXPECT_EQ(cal.DisplayedYear(), 2015);
    EXPECT_TRUE(repainted.empty());  // marking never repaints
}

TEST_F(CalendarTest, MarkedDayOfThePreviousMonthIsGreyBoldAndPickable) {
    cal.SetFollowMarks(0);
    cal.MarkDay(LocalTime(2015, 1, 27));
    // Row 0 starts with 25 January, so column 2 holds the 27th, stored as -13.
    const DayLook look = cal.LookOf(0, 2);  // 27 January in row 0
    EXPECT_EQ(look.number, 27);
    EXPECT_EQ(look.color, cal.OtherMonthColor());
    EXPECT_TRUE(look.bold);
    EXPECT_FALSE(cal.LookOf(0, 3).bold);

    // The mark makes this cell pickable although marked-only is still on.
    Click(cal.CellRect(0, 2));
    EXPECT_EQ(notified, 1);
    EXPECT_EQ(cal.DisplayedMonth(), 1);
    EXPECT_EQ(cal.TimeSelected(), LocalTime(2015, 1, 27));
}

TEST_F(CalendarTest, UnmarkedDaysAndDisabledInputCannotBePicked) {
    // No day has been marked yet, so the default marked-only mode rejects every cell.
    EXPECT_EQ(cal.HitTest(cal.CellRect(2, 3).left + 1, cal.CellRect(2, 3).top + 1), HIT_NONE);
    Click(cal.CellRect(2, 3));
    EXPECT_EQ(notified, 0);

    cal.SetMarkedOnly(0);
    int row = -1;
    int col = -1;
    // The left and top edges belong to the cell, whereas the right edge tested below does not.
    EXPECT_EQ(cal.HitTest(cal.CellRect(2, 3).left, cal.CellRect(2, 3).top, &row, &col), HIT_CELL);
    EXPECT_EQ(row, 2);
    EXPECT_EQ(col, 3);
    EXPECT_EQ(cal.HitTest(cal.CellRect(2, 3).right, cal.CellRect(2, 3).top), HIT_NONE);  // gap
    cal.EnableInput(0);
    EXPECT_EQ(cal.HitTest(cal.CellRect(2, 3).left, cal.CellRect(2, 3).top), HIT_NONE);
    // Disabling input blocks the arrows as well, which marked-only mode leaves alone.
    EXPECT_EQ(cal.HitTest(cal.PrevRect().left, cal.PrevRect().top), HIT_NONE);
}

TEST_F(CalendarTest, ArrowsPageWithoutNotifying) {
    EXPECT_EQ(cal.HitTest(cal.PrevRect().left, cal.PrevRect().top), HIT_PREV_MONTH);
    Click(cal.PrevRect());
    EXPECT_EQ(cal.DisplayedMonth(), 1);
    EXPECT_EQ(notified, 0);
    // The pointer has not left the arrow's frame, so the move returns early and the release still
    // pages again.
    Click(cal.PrevRect());
    EXPECT_EQ(cal.DisplayedMonth(), 12);
    EXPECT_EQ(cal.DisplayedYear(), 2014);
    Click(cal.NextRect());
    Click(cal.NextRect());
    Click(cal.NextRect());
    EXPECT_EQ(cal.DisplayedMonth(), 3);
    EXPECT_EQ(notified, 0);
    EXPECT_EQ(cal.TimeSelected(), LocalTime(2015, 2, 10, 12));  // paging keeps the pick
}

TEST_F(CalendarTest, GreyDayOfTheNextMonthDisplaysAndPicksIt) {
    cal.SetMarkedOnly(0);
    // The cell holds 41, which NextMonth turns into day 1 at midnight.
    Click(cal.CellRect(5, 0));  // 1 March
    EXPECT_EQ(notified, 1);
    EXPECT_EQ(cal.DisplayedMonth(), 3);
    EXPECT_EQ(cal.TimeSelected(), LocalTime(2015, 3, 1));
}

TEST_F(CalendarTest, PickingADayOfTheMonthRepaintsTheGrid) {
    cal.SetMarkedOnly(0);
    Click(cal.CellRect(3, 4));  // 19 February
    EXPECT_EQ(notified, 1);
    EXPECT_EQ(cal.TimeSelected(), LocalTime(2015, 2, 19));
    // The move and the press each repaint once, the release twice. The assertion guards the index
    // size() - 2 below.
    ASSERT_GE(repainted.size(), 2u);
    EXPECT_EQ(repainted[repainted.size() - 2], cal.HoverRect());  // the frame stays
    EXPECT_EQ(repainted.back(), cal.GridRect());
}

TEST_F(CalendarTest, HoverFrameFollowsTheMouse) {
    cal.SetMarkedOnly(0);
    const CalRect cell = cal.CellRect(2, 2);
    cal.OnMouseMove(cell.left + 2, cell.top + 2);
    EXPECT_EQ(cal.HoverRect(), cell.Inflated(1));
    const size_t repaints = repainted.size();
    // Compared by count, because the early return must skip even a repaint of the same frame.
    cal.OnMouseMove(cell.left + 3, cell.top + 3);  // still inside: nothing
    EXPECT_EQ(repainted.size(), repaints);
    cal.OnMouseMove(1, 1);  // nowhere: the frame goes
    EXPECT_TRUE(cal.HoverRect().IsEmpty());
    // Repainting takes the old frame, one pixel larger than the cell on each side, so that its
    // border is erased too.
    EXPECT_EQ(repainted.back(), cell.Inflated(1));
    EXPECT_FALSE(cal.OnLButtonDown(1, 1));
}

TEST_F(CalendarTest, SelectedDayIsHighlightedOnlyInItsMonth) {
    // The selection was made at noon, yet matches because only day, month and year are compared.
    const DayLook picked = cal.LookOf(2, 2);  // 10 February
    EXPECT_EQ(picked.number, 10);
    EXPECT_EQ(picked.color, cal.SelectedColor());
    EXPECT_TRUE(picked.bold);
    EXPECT_EQ(cal.LookOf(2, 0).color, cal.SundayColor());
    EXPECT_EQ(cal.LookOf(2, 6).color, cal.SaturdayColor());
    EXPECT_EQ(cal.LookOf(2, 3).color, cal.WeekdayColor());

    // March 2015 also starts on a Sunday, so cell (2, 2) shows 10 again. Only the month comparison
    // keeps it from being highlighted.
    cal.NextMonth(0);
    for (int r = 0; r < CALENDAR_ROWS; ++r)
        for (int c = 0; c < CALENDAR_COLUMNS; ++c)
            EXPECT_NE(cal.LookOf(r, c).color, cal.SelectedColor()) << r << "," << c;
}

}  // namespace
}  // namespace ostrel::test
