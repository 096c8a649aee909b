// Month grids, marks, layout, hit-testing and picking of the calendar.

#include "calendar_model.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine_probe.h"
#include "model_fixture.h"

namespace zelvo::ostrel::test {
namespace {

// Starts each test from one known state: Berlin time, a calendar of 200 by 180 showing 10 February
// 2015, no marks, and both counters of callbacks empty. Tests that need another zone put their own
// ScopedTimeZone on top of this one.
class CalendarTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Comes first, because the LocalTime calls below depend on the zone in force.
        m_zone.emplace("Europe/Berlin");
        cal.Init({0, 0, 200, 180}, LocalTime(2015, 2, 10, 12));
        cal.ShowDate(LocalTime(2015, 2, 10, 12));
        // The callbacks go in after Init and ShowDate, so nothing that setup itself causes ends up
        // in notified or repainted.
        cal.SetSelChangeCallback([this] { ++notified; });
        cal.SetRepaintCallback([this](const CalRect& r) { repainted.push_back(r); });
    }

    // Cell values carry the month with the day: 1 to 31 is the displayed month, day - 40 the
    // previous one and day + 40 the next. So 25 January reads -15 and 1 March reads 41 when
    // February is shown.
    std::vector<int> Row(int row) const {
        std::vector<int> values;
        values.reserve(kCalendarColumns);
        for (int column = 0; column < kCalendarColumns; ++column)
            values.push_back(cal.Cell(row, column));
        return values;
    }

    int DaysOfMonth() const {
        int n = 0;
        for (int row = 0; row < kCalendarRows; ++row)
            for (int column = 0; column < kCalendarColumns; ++column) {
                const int v = cal.Cell(row, column);
                // Days of the neighbouring months can't be counted by mistake: the previous month
                // gives at most 31 - 40 = -9 and the next at least 1 + 40 = 41.
                n += v >= 1 && v <= 31;
            }
        return n;
    }

    // Moves over the centre of a rectangle, presses and releases there.
    void Click(const CalRect& r) {
        // The move has to come before the press, as with a real mouse, and it also sets the hover
        // frame. Tests that look at the repaints after a click must expect that frame's repaint
        // too.
        const int x = (r.left + r.right) / 2;
        const int y = (r.top + r.bottom) / 2;
        cal.OnMouseMove(x, y);
        cal.OnLButtonDown(x, y);
        cal.OnLButtonUp(x, y);
    }

    // Optional, so that the zone can be set in SetUp. It is declared before cal and therefore
    // destroyed after it.
    std::optional<ScopedTimeZone> m_zone;
    CCalendarModel cal;
    int notified = 0;
    std::vector<CalRect> repainted;
};

// A month whose 1st is a Sunday still gets a full row of the previous month above it, so the 42
// cells split into 7 + 28 + 7.
TEST_F(CalendarTest, February2015StartsOnASunday) {
    EXPECT_EQ(Row(0), (std::vector<int>{-15, -14, -13, -12, -11, -10, -9}));  // 25-31 Jan
    EXPECT_EQ(Row(1), (std::vector<int>{1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(Row(4), (std::vector<int>{22, 23, 24, 25, 26, 27, 28}));
    EXPECT_EQ(Row(5), (std::vector<int>{41, 42, 43, 44, 45, 46, 47}));  // 1-7 Mar
}

// The opposite case to a Sunday start: six leading days and 31 days of August fill 37 cells, which
// leaves five for September, 41 to 45.
TEST_F(CalendarTest, ThirtyOneDayMonthStartingOnSaturday) {
    cal.ShowDate(LocalTime(2015, 8, 1));
    EXPECT_EQ(Row(0), (std::vector<int>{-14, -13, -12, -11, -10, -9, 1}));  // 26-31 Jul
    EXPECT_EQ(Row(5), (std::vector<int>{30, 31, 41, 42, 43, 44, 45}));
}

// Takes the fixture's calendar and adds a zone name as the parameter; the zone is applied inside
// the test body, over the Berlin zone from SetUp.
class CalendarZones : public CalendarTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(CalendarZones, DaylightSavingMonthsKeepTheirDays) {
    ScopedTimeZone zone(GetParam());
    for (int year : {2015, 2021, 2024}) {
        // March, October and November hold the clock changes of Berlin or New York, with days of
        // 23 or 25 hours. Steps of 86400 seconds through local time could repeat or lose a date
        // there. The 0 for February means that its length depends on the year.
        for (const auto& [month, days] : {std::pair{3, 31}, {10, 31}, {11, 30}, {4, 30}, {2, 0}}) {
            cal.ShowDate(LocalTime(year, month, 15, 12));
            // Divisibility by 4 is enough for the three years used; this is not a general leap
            // year rule.
            const int expected = days ? days : (year % 4 == 0 ? 29 : 28);
            EXPECT_EQ(DaysOfMonth(), expected) << GetParam() << " " << year << "-" << month;
            EXPECT_EQ(cal.DisplayedMonth(), month);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Zones, CalendarZones,
                         ::testing::Values("Europe/Berlin", "America/New_York", "UTC"));

// The grid of a month as UTC has it, where every day is 86400 seconds and midnight always
// exists: the month's length and the weekday of its 1st from timegm/gmtime.
struct ReferenceMonth {
    int days;
    int prevDays;
    int firstWeekday;
};
// Works out the month from three UTC midnights: the 1st of the month, of the one after and of the
// one before. For February 2015 the differences are 28 and 31 days, and the weekday is 0, Sunday.
ReferenceMonth ReferenceOf(int year, int month) {
    auto utc = [](int y, int m) {
        std::tm tm{};
        // m runs from 0 to 13, since the callers pass month - 1 and month + 1. Division truncates
        // toward zero, so for m = 0 the term (0 - 1) / 12 is 0 and the extra 1 has to be taken off
        // to reach the previous year. For m = 13 the term 12 / 12 adds a year.
        tm.tm_year = y - 1900 + (m - 1) / 12 - (m < 1 ? 1 : 0);
        // Adding 12 before the second remainder keeps the result in 0 to 11: m = 0 gives -1, then
        // 11, which is December.
        tm.tm_mon = ((m - 1) % 12 + 12) % 12;
        tm.tm_mday = 1;
        return timegm(&tm);
    };
    const time_t first = utc(year, month);
    std::tm parts{};
    gmtime_r(&first, &parts);
    return {static_cast<int>((utc(year, month + 1) - first) / 86400),
            static_cast<int>((first - utc(year, month - 1)) / 86400), parts.tm_wday};
}

// The 42 dates that the grid shows, as (year, month, day) of the reference.
std::vector<CivilDate> ReferenceCells(int year, int month) {
    const ReferenceMonth ref = ReferenceOf(year, month);
    // A Sunday start counts as 7 leading days, not 0, so at least one day of the previous month is
    // shown in every grid.
    const int leading = ref.firstWeekday == 0 ? 7 : ref.firstWeekday;
    const CivilDate prev = month == 1 ? CivilDate{year - 1, 12, 1} : CivilDate{year, month - 1, 1};
    const CivilDate next = month == 12 ? CivilDate{year + 1, 1, 1} : CivilDate{year, month + 1, 1};
    std::vector<CivilDate> cells;
    cells.reserve(42);
    // The leading days end on the last day of the previous month. For August 2015, with 6 leading
    // days and 31 in July, they run from 31 - 6 + 1 = 26 to 31.
    for (int i = 0; i < leading; ++i)
        cells.push_back({prev.year, prev.month, ref.prevDays - leading + 1 + i});
    for (int d = 1; d <= ref.days; ++d) cells.push_back({year, month, d});
    // At most 7 + 31 = 38 cells are taken by now, so the next month always supplies at least four.
    for (int d = 1; cells.size() < 42; ++d) cells.push_back({next.year, next.month, d});
    return cells;
}

// Reads row by row, the order in which ReferenceCells builds its list, so that the two vectors can
// be compared directly.
std::vector<CivilDate> ShownCells(const CCalendarModel& cal) {
    std::vector<CivilDate> cells;
    for (int r = 0; r < kCalendarRows; ++r)
        for (int c = 0; c < kCalendarColumns; ++c) cells.push_back(cal.CellDate(r, c));
    return cells;
}

// Zones whose history skips midnights, starts days at 01:00 or drops a whole day.
constexpr const char* kOddZones[] = {"Australia/Lord_Howe",
                                     "Pacific/Apia",
                                     "America/Asuncion",
                                     "America/Sao_Paulo",
                                     "America/New_York",
                                     "Asia/Seoul",
                                     "UTC"};

// ShowDate is called once per zone and NextMonth does the rest, so an error in one step would
// carry into the following months. That is why the checks are ASSERTs: the first wrong month ends
// the test and is the one reported.
TEST_F(CalendarTest, PagingShowsEveryMonthFrom1970To2037InEveryZone) {
    for (const char* zoneName : kOddZones) {
        ScopedTimeZone zone(zoneName);
        cal.ShowDate(CivilDate{1970, 1, 1});
        // 68 years make 816 pages for each zone; index 13, for example, is February 1971.
        for (int index = 0; index < (2037 - 1970 + 1) * 12; ++index) {
            const int year = 1970 + index / 12;
            const int month = index % 12 + 1;
            ASSERT_EQ(cal.DisplayedYear(), year) << zoneName;
            ASSERT_EQ(cal.DisplayedMonth(), month) << zoneName << " " << year;
            ASSERT_EQ(ShownCells(cal), ReferenceCells(year, month))
                << zoneName << " " << year << "-" << month;
            cal.NextMonth(0);
        }
    }
}

// Takes every day of each month in turn, marks it, finds its cell and clicks it. The days come
// from the UTC reference, so 30 December 2011 is expected to work in Pacific/Apia as well,
// although that zone never had it.
TEST_F(CalendarTest, OddMonthsOfOddZonesMarkAndPickTheirOwnDates) {
    struct Case {
        const char* zone;
        int year, month;
    };
    const Case cases[] = {
        {"Australia/Lord_Howe", 1981, 3},  // the 1st began at 00:30
        {"Australia/Lord_Howe", 1981, 10},
        {"Pacific/Apia", 2011, 12},  // 30 December was skipped
        {"America/Asuncion", 1972, 10},
        {"America/Sao_Paulo", 2018, 11},  // daylight saving began at midnight on the 4th
        {"America/Sao_Paulo", 2016, 10},
    };
    // With only marked days pickable, a click that lands on a neighbouring cell picks nothing.
    // Following is off so that MarkDay leaves the displayed month to ShowDate.
    cal.SetMarkedOnly(1);
    cal.SetFollowMarks(0);
    int picks = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.zone) + " " + std::to_string(c.year) + "-" +
                     std::to_string(c.month));
        ScopedTimeZone zone(c.zone);
        const int days = ReferenceOf(c.year, c.month).days;
        for (int day = 1; day <= days; ++day) {
            // One mark at a time, so that the loop over the grid can demand exactly one marked
            // cell.
            cal.ClearMarks();
            ASSERT_EQ(cal.MarkDay(CivilDate{c.year, c.month, day}), 1);
            // Shows a different day of the same month, the 2nd for day 1 and otherwise the 1st.
            // The selected date can then equal the marked one only if the click really picked it.
            cal.ShowDate(CivilDate{c.year, c.month, day == 1 ? 2 : 1});
            int row = -1;
            int col = -1;
            ASSERT_TRUE(cal.CellOf({c.year, c.month, day}, &row, &col)) << day;
            // The mark is on that cell alone, and the cell picks that date.
            for (int r = 0; r < kCalendarRows; ++r)
                for (int k = 0; k < kCalendarColumns; ++k)
                    ASSERT_EQ(cal.IsDayMarked(cal.Cell(r, k)) != 0, r == row && k == col);
            EXPECT_EQ(cal.LookOf(row, col).number, day);
            Click(cal.CellRect(row, col));
            EXPECT_EQ(cal.SelectedDate(), (CivilDate{c.year, c.month, day}));
            ++picks;
        }
    }
    // Each click must have notified once, neither more nor less.
    EXPECT_EQ(notified, picks);
}

// Each case starts again from the same date and marks, plays its keys and compares focus, month,
// pick and notifications. Up twice goes 14 days back from 10 February to 27 January; Down three
// times goes 21 days on to 3 March.
TEST_F(CalendarTest, KeysMoveTheFocusPageTheMonthAndPick) {
    // From 10 February 2015 (displayed), with 12 February and 3 March marked.
    struct Case {
        const char* name;
        std::vector<CalKey> keys;
        CivilDate focus;
        int shownMonth;
        CivilDate selected;
        int notified;
    };
    const CivilDate start{2015, 2, 10};
    const Case cases[] = {
        {"right twice", {CalKey::Right, CalKey::Right}, {2015, 2, 12}, 2, start, 0},
        {"right twice and pick",
         {CalKey::Right, CalKey::Right, CalKey::Pick},
         {2015, 2, 12},
         2,
         {2015, 2, 12},
         1},
        {"an unmarked day is not picked", {CalKey::Left, CalKey::Pick}, {2015, 2, 9}, 2, start, 0},
        {"up across the month", {CalKey::Up, CalKey::Up}, {2015, 1, 27}, 1, start, 0},
        {"down into March and pick",
         {CalKey::Down, CalKey::Down, CalKey::Down, CalKey::Pick},
         {2015, 3, 3},
         3,
         {2015, 3, 3},
         1},
        {"page down keeps the day", {CalKey::PageDown}, {2015, 3, 10}, 3, start, 0},
        {"page up twice", {CalKey::PageUp, CalKey::PageUp}, {2014, 12, 10}, 12, start, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Puts displayed month, focus and selection back to the start, as the previous case may
        // have left the calendar in another month.
        cal.ShowDate(start);
        cal.SetFollowMarks(0);
        cal.ClearMarks();
        cal.MarkDay(CivilDate{2015, 2, 12});
        cal.MarkDay(CivilDate{2015, 3, 3});
        notified = 0;
        // A key counts as handled even if it changes nothing, as Pick on an unmarked day does.
        for (const CalKey key : c.keys) EXPECT_TRUE(cal.OnKey(key));
        EXPECT_EQ(cal.FocusDate(), c.focus);
        EXPECT_EQ(cal.DisplayedMonth(), c.shownMonth);
        EXPECT_EQ(cal.SelectedDate(), c.selected);
        EXPECT_EQ(notified, c.notified);
    }
}

// The clamped day replaces the wanted one: 31 January becomes 29 February in the leap year 2016,
// and the next page gives 29 March, not 31 March.
TEST_F(CalendarTest, PagingClampsTheDayAndInputOffStopsTheKeys) {
    cal.ShowDate(CivilDate{2016, 1, 31});
    cal.OnKey(CalKey::PageDown);
    EXPECT_EQ(cal.FocusDate(), (CivilDate{2016, 2, 29}));
    cal.OnKey(CalKey::PageDown);
    EXPECT_EQ(cal.FocusDate(), (CivilDate{2016, 3, 29}));
    // After the mouse pages, the keys start in the month shown.
    cal.NextMonth(0);
    // The focus was on 29 March while April is shown, so Right counts from 1 April and arrives at
    // the 2nd.
    cal.OnKey(CalKey::Right);
    EXPECT_EQ(cal.FocusDate(), (CivilDate{2016, 4, 2}));

    // Lets unmarked days be picked, so that the refusal of Pick below can only come from the input
    // being off.
    cal.SetMarkedOnly(0);
    cal.EnableInput(0);
    EXPECT_FALSE(cal.OnKey(CalKey::Right));
    EXPECT_FALSE(cal.OnKey(CalKey::Pick));
    EXPECT_EQ(cal.FocusDate(), (CivilDate{2016, 4, 2}));
    EXPECT_EQ(notified, 0);
}

TEST_F(CalendarTest, LayoutForUnitSeven) {
    // The references point at the rectangles laid out by Init for 200 by 180; the expected numbers
    // hold for that size alone.
    const CalRect& c00 = cal.CellRect(0, 0);
    const CalRect& c01 = cal.CellRect(0, 1);
    const CalRect& c10 = cal.CellRect(1, 0);
    const CalRect& c56 = cal.CellRect(5, 6);
    EXPECT_EQ(c00.Width(), 15);
    EXPECT_EQ(c01.left - c00.right, 5);
    EXPECT_EQ(c00.Height(), 14);
    EXPECT_EQ(c10.top - c00.bottom, 2);
    EXPECT_EQ(180 - c56.bottom, 9);
    EXPECT_EQ(c00.left, 31);  // centred: (200 - 30 - 107.8) / 2
    EXPECT_EQ(cal.GridRect(), (CalRect{c00.left, c00.top, c56.right, c56.bottom}));
    // The arrows sit over the first two columns, 37 above row 0, and have the size of a cell.
    EXPECT_EQ(cal.PrevRect(), (CalRect{c00.left, c00.top - 37, c00.right, c00.bottom - 37}));
    EXPECT_EQ(cal.NextRect().left, c01.left);
    EXPECT_EQ(cal.RuleY(), c00.top - 3);
    // 5 / 2 is 2 in integers, so the line stands 3 to the right of column 0: 31 + 15 + 3 = 49,
    // inside the gap from 46 to 51.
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

// Marks are kept for at most twelve different months. A further month is refused with 0 until
// ClearMarks makes room, while months already held go on taking days.
TEST_F(CalendarTest, ThirteenthMonthIsRefused) {
    cal.SetFollowMarks(0);
    for (int month = 1; month <= 12; ++month) EXPECT_EQ(cal.MarkDay(LocalTime(2015, month, 3)), 1);
    EXPECT_EQ(cal.MarkDay(LocalTime(2016, 1, 3)), 0);
    EXPECT_EQ(cal.MarkDay(LocalTime(2015, 6, 30)), 1);  // a known month still takes days
    // Bit day - 1 stands for a day, so the 3rd and the 30th set bits 2 and 29. June was the sixth
    // month marked and has entry 5.
    EXPECT_EQ(EngineProbe::m_dwDayMask(cal)[5], (1u << 2) | (1u << 29));
    cal.ClearMarks();
    EXPECT_EQ(cal.MarkDay(LocalTime(2016, 1, 3)), 1);
    // Only one month is held at this point, so the refusal comes from the date and not from a lack
    // of room.
    EXPECT_EQ(cal.MarkDay(LocalTime(1969, 12, 31, 12)), 0);  // no month key before 1970
}

// Both marks fall in May while February is shown, so only the following setting can account for
// the change of month.
TEST_F(CalendarTest, MarkDayFollowsTheMonthOnlyWhenAsked) {
    cal.SetFollowMarks(0);
    cal.MarkDay(LocalTime(2015, 5, 10));
    EXPECT_EQ(cal.DisplayedMonth(), 2);
    cal.SetFollowMarks(1);
    cal.MarkDay(LocalTime(2015, 5, 11));
    EXPECT_EQ(cal.DisplayedMonth(), 5);
    EXPECT_EQ(cal.DisplayedYear(), 2015);
    EXPECT_TRUE(repainted.empty());  // marking never repaints
}

TEST_F(CalendarTest, MarkedDayOfThePreviousMonthIsGreyBoldAndPickable) {
    cal.SetFollowMarks(0);
    cal.MarkDay(LocalTime(2015, 1, 27));
    // Row 0 starts with 25 January, which puts the 27th in column 2.
    const DayLook look = cal.LookOf(0, 2);  // 27 January in row 0
    EXPECT_EQ(look.number, 27);
    EXPECT_EQ(look.color, cal.OtherMonthColor());
    EXPECT_TRUE(look.bold);
    EXPECT_FALSE(cal.LookOf(0, 3).bold);

    // Picking a day of a neighbouring month also turns the page to that month.
    Click(cal.CellRect(0, 2));
    EXPECT_EQ(notified, 1);
    EXPECT_EQ(cal.DisplayedMonth(), 1);
    EXPECT_EQ(cal.SelectedDate(), (CivilDate{2015, 1, 27}));
}

TEST_F(CalendarTest, UnmarkedDaysAndDisabledInputCannotBePicked) {
    // The fixture has made no marks and only marked days can be hit, so even a point well inside a
    // cell gives nothing.
    EXPECT_EQ(cal.HitTest(cal.CellRect(2, 3).left + 1, cal.CellRect(2, 3).top + 1), kHitNone);
    Click(cal.CellRect(2, 3));
    EXPECT_EQ(notified, 0);

    cal.SetMarkedOnly(0);
    int row = -1;
    int col = -1;
    // The left and top edges belong to the cell; the right edge does not.
    EXPECT_EQ(cal.HitTest(cal.CellRect(2, 3).left, cal.CellRect(2, 3).top, &row, &col), kHitCell);
    EXPECT_EQ(row, 2);
    EXPECT_EQ(col, 3);
    EXPECT_EQ(cal.HitTest(cal.CellRect(2, 3).right, cal.CellRect(2, 3).top), kHitNone);  // gap
    // Switching input off covers the arrows too, not just the day cells.
    cal.EnableInput(0);
    EXPECT_EQ(cal.HitTest(cal.CellRect(2, 3).left, cal.CellRect(2, 3).top), kHitNone);
    EXPECT_EQ(cal.HitTest(cal.PrevRect().left, cal.PrevRect().top), kHitNone);
}

TEST_F(CalendarTest, ArrowsPageWithoutNotifying) {
    // The arrows respond although no day is marked: the marked-only rule applies to cells.
    EXPECT_EQ(cal.HitTest(cal.PrevRect().left, cal.PrevRect().top), HIT_PREV_MONTH);
    Click(cal.PrevRect());
    EXPECT_EQ(cal.DisplayedMonth(), 1);
    EXPECT_EQ(notified, 0);
    Click(cal.PrevRect());
    EXPECT_EQ(cal.DisplayedMonth(), 12);
    EXPECT_EQ(cal.DisplayedYear(), 2014);
    // Three steps on from December 2014 lead to March 2015, across the year end in the other
    // direction.
    Click(cal.NextRect());
    Click(cal.NextRect());
    Click(cal.NextRect());
    EXPECT_EQ(cal.DisplayedMonth(), 3);
    EXPECT_EQ(notified, 0);
    EXPECT_EQ(cal.SelectedDate(), (CivilDate{2015, 2, 10}));  // paging keeps the pick
}

TEST_F(CalendarTest, GreyDayOfTheNextMonthDisplaysAndPicksIt) {
    cal.SetMarkedOnly(0);
    Click(cal.CellRect(5, 0));  // 1 March
    EXPECT_EQ(notified, 1);
    EXPECT_EQ(cal.DisplayedMonth(), 3);
    EXPECT_EQ(cal.SelectedDate(), (CivilDate{2015, 3, 1}));
}

// Two repaints close the click: first the hover frame around the cell, then the whole grid for the
// new selection.
TEST_F(CalendarTest, PickingADayOfTheMonthRepaintsTheGrid) {
    cal.SetMarkedOnly(0);
    Click(cal.CellRect(3, 4));  // 19 February
    EXPECT_EQ(notified, 1);
    EXPECT_EQ(cal.SelectedDate(), (CivilDate{2015, 2, 19}));
    // Guards the index below, since size() - 2 would wrap around with fewer than two entries.
    ASSERT_GE(repainted.size(), 2u);
    EXPECT_EQ(repainted[repainted.size() - 2], cal.HoverRect());  // the frame stays
    EXPECT_EQ(repainted.back(), cal.GridRect());
}

TEST_F(CalendarTest, HoverFrameFollowsTheMouse) {
    cal.SetMarkedOnly(0);
    // A copy, so the expected frame does not depend on what the calendar does with its own
    // rectangle later.
    const CalRect cell = cal.CellRect(2, 2);
    cal.OnMouseMove(cell.left + 2, cell.top + 2);
    EXPECT_EQ(cal.HoverRect(), cell.Inflated(1));
    const size_t repaints = repainted.size();
    cal.OnMouseMove(cell.left + 3, cell.top + 3);  // still inside: nothing
    EXPECT_EQ(repainted.size(), repaints);
    cal.OnMouseMove(1, 1);  // nowhere: the frame goes
    EXPECT_TRUE(cal.HoverRect().IsEmpty());
    EXPECT_EQ(repainted.back(), cell.Inflated(1));
    // Nothing lies under the point, so the press is reported as not handled.
    EXPECT_FALSE(cal.OnLButtonDown(1, 1));
}

TEST_F(CalendarTest, SelectedDayIsHighlightedOnlyInItsMonth) {
    // Row 2 runs from the 8th to the 14th. The 10th is bold through being selected, as no day is
    // marked here.
    const DayLook picked = cal.LookOf(2, 2);  // 10 February
    EXPECT_EQ(picked.number, 10);
    EXPECT_EQ(picked.color, cal.SelectedColor());
    EXPECT_TRUE(picked.bold);
    EXPECT_EQ(cal.LookOf(2, 0).color, cal.SundayColor());
    EXPECT_EQ(cal.LookOf(2, 6).color, cal.SaturdayColor());
    EXPECT_EQ(cal.LookOf(2, 3).color, cal.WeekdayColor());

    // In March 2015 the 10th falls on the same cell, row 2 and column 2, as 10 February did. A
    // comparison of the day number alone would wrongly highlight it.
    cal.NextMonth(0);
    for (int r = 0; r < kCalendarRows; ++r)
        for (int c = 0; c < kCalendarColumns; ++c)
            EXPECT_NE(cal.LookOf(r, c).color, cal.SelectedColor()) << r << "," << c;
}

}  // namespace
}  // namespace zelvo::ostrel::test
