/*
 * Turns a point in time into a six-week grid of day numbers, lays out the cells and month arrows
 * inside the client rectangle, and translates mouse events into paging or a picked day. Init comes
 * first, because it sets the geometry and the first grid. Grid values carry their month: 1 to 31
 * is the displayed month, day - 40 the previous one, day + 40 the next one, and marking, painting
 * and clicking all decode that same scheme. Mouse buttons act only through the hover frame that
 * OnMouseMove leaves in m_rcHover.
 */
#include "calendar_model.h"

namespace ostrel {
namespace {

constexpr time_t kSecondsPerDay = 86400;

std::tm LocalParts(time_t t) {
    std::tm tm{};
    localtime_r(&t, &tm);
    return tm;
}

// The whole part of a value, as the layout's formulas take it.
int Whole(double value) {
    return static_cast<int>(value);
}

}  // namespace

// mktime normalises out-of-range fields, so callers may pass month 0 or 13: LocalTime(2015, 0, 1)
// is 1 December 2014. The -1 in tm_isdst lets the library decide whether daylight saving applies
// on that date.
time_t LocalTime(int year, int month, int day, int hour, int minute, int second) {
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    tm.tm_isdst = -1;
    return std::mktime(&tm);
}

CalFonts CalendarFonts(int unit) {
    const int monthWidth = Whole(1.5 * unit);
    const int yearWidth = Whole(1.1 * unit);
    // Heights double the already truncated width: unit 7 gives a month width of 10 (from 10.5) and
    // a height of 20, not 21.
    return {{unit, 2 * unit, 400},
            {unit, 2 * unit, 700},
            {monthWidth, 2 * monthWidth, 700},
            {yearWidth, 2 * yearWidth, 400}};
}

CCalendarModel::CCalendarModel() = default;

// February 2015 gives 45 * 100 + 2 = 4502. Zero means "no key" and also marks a free slot, so
// dates before 1970 (December 1969 gives -88) and after 2625, which overflow 16 bits, return 0.
uint16_t CCalendarModel::MonthKey(int year, int month) {
    const long key = (static_cast<long>(year) - 1970) * 100 + month;
    return key > 0 && key <= 0xFFFF ? static_cast<uint16_t>(key) : 0;
}

void CCalendarModel::Init(const CalRect& client, time_t now) {
    m_rcClient = client;
    CalcLayout();
    m_timeSelected = now;
    const std::tm tm = LocalParts(now);
    m_timeMonth = LocalTime(tm.tm_year + 1900, tm.tm_mon + 1, 1);
    BuildMonth(m_timeMonth);
}

int CCalendarModel::DisplayedYear() const {
    return LocalParts(m_timeMonth).tm_year + 1900;
}

int CCalendarModel::DisplayedMonth() const {
    return LocalParts(m_timeMonth).tm_mon + 1;
}

void CCalendarModel::BuildMonth(time_t month) {
    const std::tm tm = LocalParts(month);
    const int year = tm.tm_year + 1900;
    const int mon = tm.tm_mon + 1;
    // Odd hours keep a daylight-saving hour from changing the day counts.
    const time_t a = LocalTime(year, mon, 1, 4);
    const time_t c = LocalTime(year, mon - 1, 1, 2);
    const time_t b = LocalTime(year, mon + 1, 1, 6);
    // The later hour of each end leaves two spare hours, which become one or three across a clock
    // change. A March that loses an hour spans 31 days and 1 hour, and the division still yields
    // 31.
    const int prevDays = static_cast<int>((a - c) / kSecondsPerDay);
    const int days = static_cast<int>((b - a) / kSecondsPerDay);
    const int weekday = LocalParts(a).tm_wday;

    int cell = 0;
    // A month starting on Sunday gets a whole leading week, so row 0 always shows at least one day
    // of the previous month, and the leading cells never run past row 0.
    const int leading = weekday == 0 ? 7 : weekday;
    for (; cell < leading; ++cell)
        m_nCell[0][cell] = static_cast<int8_t>(prevDays - leading + 1 + cell - 40);
    for (int value = 1; cell < CALENDAR_ROWS * CALENDAR_COLUMNS; ++cell, ++value) {
        // In a 28-day month, value 29 becomes 41, the first of the next month. The largest
        // possible value is 53, well within int8_t.
        const int stored = value <= days ? value : value - days + 40;
        m_nCell[cell / CALENDAR_COLUMNS][cell % CALENDAR_COLUMNS] = static_cast<int8_t>(stored);
    }
}

void CCalendarModel::CalcLayout() {
    const int u = m_nUnit;
    const CalRect& r = m_rcClient;
    const int g = Whole(u * 0.7333333333333334);
    const int h = RowGap();
    // Centres seven cells of 2.2 units and six gaps. For unit 7 and a client 200 wide: (200 - 30 -
    // 107.8) / 2 = 31.1, so x0 is 31.
    const int x0 = r.left + Whole(0.5 * (r.Width() - 6 * g - 15.4 * u));
    const int cellWidth = Whole(x0 + 2.2 * u) - x0;

    // Rows are placed from the bottom up, so extra client height ends up above the grid, where the
    // arrows and headings go.
    int bottom = r.bottom - u - 2;
    for (int row = CALENDAR_ROWS - 1; row >= 0; --row) {
        const int top = bottom - 2 * u;
        int left = x0;
        for (int col = 0; col < CALENDAR_COLUMNS; ++col) {
            m_rcCell[row][col] = {left, top, left + cellWidth, bottom};
            left += cellWidth + g;
        }
        bottom = top - h;
    }
    const CalRect& first = m_rcCell[0][0];
    const CalRect& last = m_rcCell[CALENDAR_ROWS - 1][CALENDAR_COLUMNS - 1];
    m_rcGrid = {first.left, first.top, last.right, last.bottom};
    // The arrows reuse the first two cells of row 0, raised by one row, one gap and three units:
    // 14 + 2 + 21 = 37 for unit 7.
    const int up = 2 * u + h + 3 * u;
    auto raised = [up](CalRect rc) {
        rc.top -= up;
        rc.bottom -= up;
        return rc;
    };
    m_rcPrev = raised(m_rcCell[0][0]);
    m_rcNext = raised(m_rcCell[0][1]);
}

void CCalendarModel::ClearMarks() {
    m_wMonthKey.fill(0);
    m_dwDayMask.fill(0);
}

// Returns 0 when the date has no key or all slots hold other months; otherwise 1, even if the day
// was marked before.
int CCalendarModel::MarkDay(time_t day) {
    const std::tm tm = LocalParts(day);
    const uint16_t key = MonthKey(tm.tm_year + 1900, tm.tm_mon + 1);
    if (key == 0) return 0;
    int slot = -1;
    // Slots fill from the front and are only freed all together, so the first free one proves that
    // the month has no slot further on.
    for (int i = 0; i < CALENDAR_MARK_SLOTS && slot < 0; ++i) {
        if (m_wMonthKey[i] == key) {
            slot = i;
        } else if (m_wMonthKey[i] == 0) {
            m_wMonthKey[i] = key;
            m_dwDayMask[i] = 0;
            slot = i;
        }
    }
    if (slot < 0) return 0;
    m_dwDayMask[slot] |= 1u << (tm.tm_mday - 1);
    if (m_bFollowMarks &&
        (tm.tm_year + 1900 != DisplayedYear() || tm.tm_mon + 1 != DisplayedMonth())) {
        // Any time within the month will do here, since only its year and month are read. Nothing
        // is repainted.
        m_timeMonth = day;
        BuildMonth(m_timeMonth);
    }
    return 1;
}

// Takes a grid value, not a plain day: 47 while December is displayed asks about 7 January of the
// following year.
int CCalendarModel::IsDayMarked(int v) const {
    int year = DisplayedYear();
    int month = DisplayedMonth();
    int day = v;
    if (v > 40) {
        day = v - 40;
        if (++month > 12) month = 1, ++year;
    } else if (v < 0) {
        day = v + 40;
        if (--month < 1) month = 12, --year;
    }
    // Keeps the shift below within 0 to 30; values such as 0 or 35 count as unmarked.
    if (day < 1 || day > 31) return 0;
    const uint16_t key = MonthKey(year, month);
    // Key 0 would otherwise match an unused slot.
    if (key == 0) return 0;
    for (int i = 0; i < CALENDAR_MARK_SLOTS; ++i) {
        if (m_wMonthKey[i] == key) return static_cast<int>((m_dwDayMask[i] >> (day - 1)) & 1u);
    }
    return 0;
}

void CCalendarModel::ShowDate(time_t date) {
    const std::tm tm = LocalParts(date);
    m_timeMonth = LocalTime(tm.tm_year + 1900, tm.tm_mon + 1, 1);
    m_timeSelected = date;
    BuildMonth(m_timeMonth);
}

// v is 0 for plain paging, which keeps the selection, or the negative grid value of a clicked day:
// -15 selects the 25th. January needs no special case because LocalTime normalises month 0.
void CCalendarModel::PrevMonth(int v) {
    const int year = DisplayedYear();
    const int month = DisplayedMonth();
    m_timeMonth = LocalTime(year, month - 1, 1);
    if (v != 0) m_timeSelected = LocalTime(year, month - 1, v + 40);
    BuildMonth(m_timeMonth);
    RepaintAll();
}

void CCalendarModel::NextMonth(int v) {
    const int year = DisplayedYear();
    const int month = DisplayedMonth();
    m_timeMonth = LocalTime(year, month + 1, 1);
    if (v != 0) m_timeSelected = LocalTime(year, month + 1, v - 40);
    BuildMonth(m_timeMonth);
    RepaintAll();
}

int CCalendarModel::HitTest(int x, int y, int* row, int* column) const {
    if (!m_bInputEnabled) return HIT_NONE;
    for (int r = 0; r < CALENDAR_ROWS; ++r) {
        for (int c = 0; c < CALENDAR_COLUMNS; ++c) {
            if (!m_rcCell[r][c].Contains(x, y)) continue;
            // An unmarked cell ends the search at once; row and column are written only for
            // HIT_CELL.
            if (m_bMarkedOnly && !IsDayMarked(m_nCell[r][c])) return HIT_NONE;
            if (row) *row = r;
            if (column) *column = c;
            return HIT_CELL;
        }
    }
    if (m_rcPrev.Contains(x, y)) return HIT_PREV_MONTH;
    if (m_rcNext.Contains(x, y)) return HIT_NEXT_MONTH;
    return HIT_NONE;
}

void CCalendarModel::OnMouseMove(int x, int y) {
    if (!m_bInputEnabled || m_rcHover.Contains(x, y)) return;
    if (!m_rcHover.IsEmpty()) {
        const CalRect old = m_rcHover;
        // Cleared before the repaint, so a callback that reads the hover rectangle already finds
        // no frame.
        m_rcHover = {};
        Repaint(old);
    }
    int row = 0;
    int col = 0;
    switch (HitTest(x, y, &row, &col)) {
        case HIT_CELL:
            m_rcHover = m_rcCell[row][col].Inflated(1);
            break;
        case HIT_PREV_MONTH:
            m_rcHover = m_rcPrev.Inflated(1);
            break;
        case HIT_NEXT_MONTH:
            m_rcHover = m_rcNext.Inflated(1);
            break;
        default:
            return;
    }
    Repaint(m_rcHover);
}

bool CCalendarModel::OnLButtonDown(int x, int y) {
    if (m_rcHover.IsEmpty() || !m_rcHover.Contains(x, y)) return false;
    Repaint(m_rcHover);
    return true;
}

bool CCalendarModel::OnLButtonUp(int x, int y) {
    if (m_rcHover.IsEmpty()) return false;
    Repaint(m_rcHover);
    // Releasing outside the frame still counts as handled but triggers nothing.
    if (!m_rcHover.Contains(x, y)) return true;
    int row = 0;
    int col = 0;
    // Hit again rather than remembered, because paging may have put a different day under a frame
    // that has not moved.
    switch (HitTest(x, y, &row, &col)) {
        case HIT_PREV_MONTH:
            PrevMonth(0);
            break;
        case HIT_NEXT_MONTH:
            NextMonth(0);
            break;
        case HIT_CELL: {
            const int v = Cell(row, col);
            if (v < 0) {
                PrevMonth(v);
            } else if (v > 40) {
                NextMonth(v);
            } else {
                m_timeSelected = LocalTime(DisplayedYear(), DisplayedMonth(), v);
                Repaint(m_rcGrid);
            }
            // Comes after the month and selection are updated, so a listener reads the new date.
            // The arrows do not notify.
            NotifySelChange();
            break;
        }
        default:
            break;
    }
    return true;
}

DayLook CCalendarModel::LookOf(int row, int column) const {
    const int v = Cell(row, column);
    const bool marked = IsDayMarked(v) != 0;
    // Grey days return early: they keep the other-month colour even if selected, and a mark only
    // makes them bold.
    if (v < 0 || v > 40) return {v < 0 ? v + 40 : v - 40, m_clrOtherMonth, marked};
    DayLook look{v, column == 0 ? m_clrSunday : column == 6 ? m_clrSaturday : m_clrWeekday, marked};
    // Later assignments win: the selected colour overrides the marked one, which overrides the
    // weekday colour.
    if (marked) look.color = m_clrMarked;
    const std::tm selected = LocalParts(m_timeSelected);
    if (selected.tm_mday == v && selected.tm_mon + 1 == DisplayedMonth() &&
        selected.tm_year + 1900 == DisplayedYear()) {
        look.bold = true;
        look.color = m_clrSelected;
    }
    return look;
}

int CCalendarModel::MonthNameTop() const {
    const CalRect& row0 = m_rcCell[0][0];
    // 2 * top - bottom is the row's top less its height, the position one row higher without a
    // gap. YearTop and WeekdayLabelTop start from it too.
    return 2 * row0.top - row0.bottom - 3 * (m_nUnit + 1);
}

int CCalendarModel::YearTop() const {
    const CalRect& row0 = m_rcCell[0][0];
    return Whole(2 * row0.top - row0.bottom - 2.2 * m_nUnit - 4);
}

int CCalendarModel::WeekdayLabelTop() const {
    const CalRect& row0 = m_rcCell[0][0];
    return 2 * row0.top - row0.bottom - 3;
}

int CCalendarModel::RuleY() const {
    return m_rcCell[0][0].top - RowGap() - 1;
}

int CCalendarModel::ArrowSeparatorX() const {
    return m_rcPrev.right + (m_rcNext.left - m_rcPrev.right) / 2 + 1;
}

}  // namespace ostrel
