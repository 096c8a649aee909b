/*
 * Keeps the state of a month calendar and turns mouse and key input into picks, focus moves and
 * paging; drawing is left to a repaint callback. Display() fills the cell values and CalcLayout()
 * the rectangles, and hit-testing and painting data read both. A cell value is the day itself in
 * the displayed month, the day minus 40 in the month before and the day plus 40 in the month
 * after. After a change of size or unit, CalcLayout() has to run again before mouse positions
 * match the cells.
 */
#include "calendar_model.h"

#include <algorithm>

namespace zelvo::ostrel {
namespace {

// The whole part of a value, as the layout's formulas take it.
int Whole(double value) {
    return static_cast<int>(value);
}

}  // namespace

time_t LocalTime(int year, int month, int day, int hour, int minute, int second) {
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    tm.tm_isdst = -1;
    // mktime carries fields that run over, so month 13 of 2023 becomes January 2024. It returns -1
    // for a time it cannot represent.
    return std::mktime(&tm);
}

CalFonts CalendarFonts(int unit) {
    // The width is cut to a whole number before it is doubled: unit 7 gives a month font of 10 x
    // 20, not 10 x 21, and a year font of 7 x 14.
    const int monthWidth = Whole(1.5 * unit);
    const int yearWidth = Whole(1.1 * unit);
    return {{unit, 2 * unit, 400},
            {unit, 2 * unit, 700},
            {monthWidth, 2 * monthWidth, 700},
            {yearWidth, 2 * yearWidth, 400}};
}

CCalendarModel::CCalendarModel() = default;

uint16_t CCalendarModel::MonthKey(int year, int month) {
    // May 2024 gives 54 * 100 + 5 = 5405. The last month that fits is December 2625 (65512);
    // anything before January 1970 comes out negative and yields 0, the value that also means a
    // free mark slot.
    const long key = (static_cast<long>(year) - 1970) * 100 + month;
    return key > 0 && key <= 0xFFFF ? static_cast<uint16_t>(key) : 0;
}

void CCalendarModel::Init(const CalRect& client, time_t now) {
    m_rcClient = client;
    CalcLayout();
    m_dateSelected = LocalDateOf(now);
    m_dateFocus = m_dateSelected;
    Display(m_dateSelected);
}

// Changes the month and its cells but asks for no repaint; the paging, picking and focus methods
// do that themselves afterwards.
void CCalendarModel::Display(const CivilDate& month) {
    m_dateMonth = FirstOfMonth(month);
    BuildMonth(m_dateMonth);
}

void CCalendarModel::BuildMonth(const CivilDate& month) {
    // Day counts and the weekday come from the civil calendar, not from the seconds
    // between local midnights: a zone may skip a day or start one at 01:00.
    const CivilDate first = FirstOfMonth(month);
    const CivilDate previous = FirstOfMonth(month, -1);
    const int prevDays = DaysInMonth(previous.year, previous.month);
    const int days = DaysInMonth(first.year, first.month);
    const int weekday = WeekdayOf(first);

    int cell = 0;
    // A month that starts on a Sunday gets a full row of the previous month, so 1 to 7 leading
    // cells always exist and all lie in row 0. At most 7 + 31 = 38 of the 42 cells are used before
    // the next month begins.
    const int leading = weekday == 0 ? 7 : weekday;
    // With 31 days in the previous month and 3 leading cells, the first shows the 29th and holds
    // -11. The values stay within -18..-9, so they are always negative.
    for (; cell < leading; ++cell)
        m_nCell[0][cell] = static_cast<int8_t>(prevDays - leading + 1 + cell - 40);
    for (int value = 1; cell < kCalendarRows * kCalendarColumns; ++cell, ++value) {
        // In a 30-day month the value 31 becomes 41, the 1st of the next month. The highest
        // possible is 53, which still fits a signed byte.
        const int stored = value <= days ? value : value - days + 40;
        m_nCell[cell / kCalendarColumns][cell % kCalendarColumns] = static_cast<int8_t>(stored);
    }
}

void CCalendarModel::CalcLayout() {
    const int u = m_nUnit;
    const CalRect& r = m_rcClient;
    const int g = Whole(u * 0.7333333333333334);
    const int h = RowGap();
    // Seven cells of 2.2 u make the 15.4 u; with the six gaps taken off too, half of what remains
    // is the left margin that centres the grid.
    const int x0 = r.left + Whole(0.5 * (r.Width() - 6 * g - 15.4 * u));
    const int cellWidth = Whole(x0 + 2.2 * u) - x0;

    // Rows are placed from the bottom up, each 2 u high and h apart, so the header gets whatever
    // height is left above them.
    int bottom = r.bottom - u - 2;
    for (int row = kCalendarRows - 1; row >= 0; --row) {
        const int top = bottom - 2 * u;
        int left = x0;
        for (int col = 0; col < kCalendarColumns; ++col) {
            m_rcCell[row][col] = {left, top, left + cellWidth, bottom};
            left += cellWidth + g;
        }
        bottom = top - h;
    }
    const CalRect& first = m_rcCell[0][0];
    const CalRect& last = m_rcCell[kCalendarRows - 1][kCalendarColumns - 1];
    m_rcGrid = {first.left, first.top, last.right, last.bottom};
    // The month arrows take the size and columns of the first two cells of row 0, moved up into
    // the header: by 14 + 2 + 21 = 37 pixels at unit 7.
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

int CCalendarModel::MarkDay(const CivilDate& day) {
    const uint16_t key = MonthKey(day.year, day.month);
    if (key == 0 || day.day < 1 || day.day > 31) return 0;
    int slot = -1;
    // Slots are taken from the front and freed only all together, so the first free one proves
    // that the month has no slot yet.
    for (int i = 0; i < kCalendarMarkSlots && slot < 0; ++i) {
        if (m_wMonthKey[i] == key) {
            slot = i;
        } else if (m_wMonthKey[i] == 0) {
            m_wMonthKey[i] = key;
            m_dwDayMask[i] = 0;
            slot = i;
        }
    }
    if (slot < 0) return 0;
    // Bit 0 stands for the 1st and bit 30 for the 31st; marking a day twice changes nothing.
    m_dwDayMask[slot] |= 1u << (day.day - 1);
    // Only the displayed month follows the mark. The picked day and the keyboard's day stay, and
    // no repaint is requested.
    if (m_bFollowMarks && (day.year != DisplayedYear() || day.month != DisplayedMonth())) {
        Display(day);
    }
    return 1;
}

bool CCalendarModel::IsDateMarked(const CivilDate& date) const {
    const uint16_t key = MonthKey(date.year, date.month);
    if (key == 0 || date.day < 1 || date.day > 31) return false;
    for (int i = 0; i < kCalendarMarkSlots; ++i) {
        if (m_wMonthKey[i] == key) return ((m_dwDayMask[i] >> (date.day - 1)) & 1u) != 0;
    }
    return false;
}

// Undoes the cell offset relative to the displayed month: 45 is the 5th of the next month, -11 the
// 29th of the previous one.
int CCalendarModel::IsDayMarked(int v) const {
    int months = 0;
    int day = v;
    if (v > 40) {
        day = v - 40;
        months = 1;
    } else if (v < 0) {
        day = v + 40;
        months = -1;
    }
    CivilDate date = FirstOfMonth(m_dateMonth, months);
    date.day = day;
    return IsDateMarked(date) ? 1 : 0;
}

CivilDate CCalendarModel::CellDate(int row, int column) const {
    const int v = Cell(row, column);
    CivilDate date = FirstOfMonth(m_dateMonth, v < 0 ? -1 : v > 40 ? 1 : 0);
    date.day = v < 0 ? v + 40 : v > 40 ? v - 40 : v;
    return date;
}

bool CCalendarModel::CellOf(const CivilDate& date, int* row, int* column) const {
    for (int r = 0; r < kCalendarRows; ++r) {
        for (int c = 0; c < kCalendarColumns; ++c) {
            // Each cell shows a different date, so the first match is the only one. Without a
            // match the output values are left untouched.
            if (CellDate(r, c) != date) continue;
            if (row) *row = r;
            if (column) *column = c;
            return true;
        }
    }
    return false;
}

void CCalendarModel::ShowDate(const CivilDate& date) {
    m_dateSelected = date;
    m_dateFocus = date;
    Display(date);
}

void CCalendarModel::PrevMonth(int v) {
    const CivilDate month = FirstOfMonth(m_dateMonth, -1);
    // A v of 0 only pages and keeps the picked day; otherwise v is the value of a leading cell,
    // and -11 picks the 29th.
    if (v != 0) Pick({month.year, month.month, v + 40});
    Display(month);
    RepaintAll();
}

void CCalendarModel::NextMonth(int v) {
    const CivilDate month = FirstOfMonth(m_dateMonth, 1);
    // Here v is the value of a trailing cell: 41 picks the 1st.
    if (v != 0) Pick({month.year, month.month, v - 40});
    Display(month);
    RepaintAll();
}

void CCalendarModel::Pick(const CivilDate& date) {
    m_dateSelected = date;
    m_dateFocus = date;
}

CivilDate CCalendarModel::FocusDate() const {
    if (m_dateFocus.year == DisplayedYear() && m_dateFocus.month == DisplayedMonth()) {
        return m_dateFocus;
    }
    // The month changed by the mouse or by the marks: start from the picked day when it
    // is shown, else from the 1st.
    if (m_dateSelected.year == DisplayedYear() && m_dateSelected.month == DisplayedMonth()) {
        return m_dateSelected;
    }
    return m_dateMonth;
}

bool CCalendarModel::PickDate(const CivilDate& date) {
    if (!m_bInputEnabled || !IsValidDate(date.year, date.month, date.day)) return false;
    if (m_bMarkedOnly && !IsDateMarked(date)) return false;
    Pick(date);
    if (date.year != DisplayedYear() || date.month != DisplayedMonth()) Display(date);
    RepaintAll();
    // The owner is told last, when the picked day and the displayed month are already up to date.
    NotifySelChange();
    return true;
}

bool CCalendarModel::FocusOn(const CivilDate& date) {
    // Moving never leaves the range of month keys that marks can have.
    if (!m_bInputEnabled || MonthKey(date.year, date.month) == 0) return false;
    // Only the keyboard's day moves; the picked day stays and the owner is not notified.
    m_dateFocus = date;
    if (date.year != DisplayedYear() || date.month != DisplayedMonth()) Display(date);
    RepaintAll();
    return true;
}

bool CCalendarModel::OnKey(CalKey key) {
    if (!m_bInputEnabled) return false;
    const CivilDate focus = FocusDate();
    switch (key) {
        case CalKey::Left:
            FocusOn(AddDays(focus, -1));
            break;
        case CalKey::Right:
            FocusOn(AddDays(focus, 1));
            break;
        case CalKey::Up:
            FocusOn(AddDays(focus, -7));
            break;
        case CalKey::Down:
            FocusOn(AddDays(focus, 7));
            break;
        case CalKey::PageUp:
        case CalKey::PageDown: {
            CivilDate next = FirstOfMonth(focus, key == CalKey::PageUp ? -1 : 1);
            // The day is cut to the length of the new month: PageDown on 31 January 2024 leads to
            // 29 February.
            next.day = std::min(focus.day, DaysInMonth(next.year, next.month));
            FocusOn(next);
            break;
        }
        case CalKey::Pick:
            PickDate(focus);  // an unmarked day is no pick, as with the mouse
            break;
    }
    // The key counts as handled even when the move or the pick was refused.
    return true;
}

int CCalendarModel::HitTest(int x, int y, int* row, int* column) const {
    if (!m_bInputEnabled) return kHitNone;
    for (int r = 0; r < kCalendarRows; ++r) {
        for (int c = 0; c < kCalendarColumns; ++c) {
            if (!m_rcCell[r][c].Contains(x, y)) continue;
            // While only marked days may be picked, an unmarked one is no hit. It therefore gets
            // no hover rectangle either, and the button handlers act only on that.
            if (m_bMarkedOnly && !IsDayMarked(m_nCell[r][c])) return kHitNone;
            if (row) *row = r;
            if (column) *column = c;
            return kHitCell;
        }
    }
    if (m_rcPrev.Contains(x, y)) return HIT_PREV_MONTH;
    if (m_rcNext.Contains(x, y)) return HIT_NEXT_MONTH;
    return kHitNone;
}

void CCalendarModel::OnMouseMove(int x, int y) {
    if (!m_bInputEnabled || m_rcHover.Contains(x, y)) return;
    if (!m_rcHover.IsEmpty()) {
        // The hover is cleared before the old area is repainted, so that a painter reading
        // HoverRect() during the callback no longer finds it there.
        const CalRect old = m_rcHover;
        m_rcHover = {};
        Repaint(old);
    }
    int row = 0;
    int col = 0;
    switch (HitTest(x, y, &row, &col)) {
        case kHitCell:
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
    // A press counts only on the item that OnMouseMove() has made the hover.
    if (m_rcHover.IsEmpty() || !m_rcHover.Contains(x, y)) return false;
    Repaint(m_rcHover);
    return true;
}

bool CCalendarModel::OnLButtonUp(int x, int y) {
    if (m_rcHover.IsEmpty()) return false;
    Repaint(m_rcHover);
    // Letting go outside the hover cancels the click, but the result is still true so that the
    // capture is released.
    if (!m_rcHover.Contains(x, y)) return true;
    int row = 0;
    int col = 0;
    switch (HitTest(x, y, &row, &col)) {
        case HIT_PREV_MONTH:
            PrevMonth(0);
            break;
        case HIT_NEXT_MONTH:
            NextMonth(0);
            break;
        case kHitCell: {
            const int v = Cell(row, col);
            if (v < 0) {
                PrevMonth(v);
            } else if (v > 40) {
                NextMonth(v);
            } else {
                // The month stays the same, so repainting the grid is enough; the paging methods
                // repaint the whole client area.
                Pick({DisplayedYear(), DisplayedMonth(), v});
                Repaint(m_rcGrid);
            }
            // Clicks on the arrows do not get here: they change the month without picking a day.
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
    // Days of the neighbouring months keep their own colour even when marked or picked; a mark
    // only makes them bold.
    if (v < 0 || v > 40) return {v < 0 ? v + 40 : v - 40, m_clrOtherMonth, marked};
    DayLook look{v, column == 0 ? m_clrSunday : column == 6 ? m_clrSaturday : m_clrWeekday, marked};
    if (marked) look.color = m_clrMarked;
    // Tested last, so the picked day's colour wins over the mark's, which has replaced the
    // weekday's.
    if (m_dateSelected == CivilDate{DisplayedYear(), DisplayedMonth(), v}) {
        look.bold = true;
        look.color = m_clrSelected;
    }
    return look;
}

int CCalendarModel::MonthNameTop() const {
    const CalRect& row0 = m_rcCell[0][0];
    // Twice the top minus the bottom is the top of row 0 less one row height. At unit 7 the name
    // starts 14 + 24 = 38 pixels above row 0.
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
    // The middle of the gap between the arrows, one pixel to the right: a gap of 5 gives 3 past
    // the left arrow's edge.
    return m_rcPrev.right + (m_rcNext.left - m_rcPrev.right) / 2 + 1;
}

}  // namespace zelvo::ostrel
