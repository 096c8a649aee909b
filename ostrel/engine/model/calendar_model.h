#pragma once
// The rules of the backup client's month calendar without painting: the 6 x 7 grid of
// a month (Sunday first), the marks of days with recordings (12 months at most), the
// layout scaled by the unit u, hit-testing, hover, picking by mouse and keyboard, and
// paging. The displayed month and the picked day are civil dates: a grid never depends
// on when a local day starts or how many seconds it has.

#include <array>
#include <cstdint>
#include <ctime>
#include <functional>
#include <string>

#include "civil_date.h"

namespace zelvo::ostrel {

inline constexpr uint32_t WM_CALENDAR_SELCHANGE = 0x400 + 135;
inline constexpr int kHitNone = 0;
inline constexpr int kHitCell = 1;
inline constexpr int HIT_PREV_MONTH = -77;
inline constexpr int HIT_NEXT_MONTH = -78;
inline constexpr int kCalendarRows = 6;
inline constexpr int kCalendarColumns = 7;
inline constexpr int kCalendarMarkSlots = 12;

inline constexpr const char* WEEKDAY_LABELS[7] = {"Su", "Mo", "Tu", "We", "Th", "Fr", "Sa"};
inline constexpr const char* MONTH_NAMES[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// A rectangle as the platform has it: right and bottom are outside.
struct CalRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    bool IsEmpty() const { return right <= left || bottom <= top; }
    bool Contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
    CalRect Inflated(int d) const { return {left - d, top - d, right + d, bottom + d}; }
    bool operator==(const CalRect&) const = default;
};

struct CalColor {
    uint8_t r = 0;
    uint8_t g = 0;
    uint8_t b = 0;
    bool operator==(const CalColor&) const = default;
};

// Font sizes in pixels for the unit u.
struct CalFont {
    int width;
    int height;
    int weight;
};
struct CalFonts {
    CalFont day, dayBold, month, year;
};
CalFonts CalendarFonts(int unit);

// How one day cell is drawn.
struct DayLook {
    int number;  // the day of month shown
    CalColor color;
    bool bold;
};

// Keys of the calendar's keyboard handling.
enum class CalKey {
    Left,      // the day before
    Right,     // the day after
    Up,        // a week before
    Down,      // a week after
    PageUp,    // the same day of the previous month (or its last day)
    PageDown,  // the same day of the next month (or its last day)
    Pick,      // Enter or Space: pick the focused day
};

class EngineProbe;

class CCalendarModel final {
  public:
    // Asks the widget to repaint `rect` at once (no erase).
    using RepaintFn = std::function<void(const CalRect& rect)>;
    // Tells the owner that the user picked a day (post WM_CALENDAR_SELCHANGE).
    using SelChangeFn = std::function<void()>;

    CCalendarModel();

    void SetRepaintCallback(RepaintFn fn) { m_onRepaint = std::move(fn); }
    void SetSelChangeCallback(SelChangeFn fn) { m_onSelChange = std::move(fn); }

    // The initialisation of a new control: lays out `client`, picks the local date of
    // `now` and displays its month.
    void Init(const CalRect& client, time_t now);

    void EnableInput(int flag) { m_bInputEnabled = flag; }
    void ClearMarks();
    // Marks a day; 1, or 0 (nothing changed) when 12 other months are marked already or
    // the day's month key does not fit 16 bits. Follows the day's month when
    // m_bFollowMarks is set. A moment stands for its local date.
    int MarkDay(const CivilDate& day);
    int MarkDay(time_t day) { return MarkDay(LocalDateOf(day)); }
    // Whether the cell value v (1..31, day-40 or day+40) is marked.
    int IsDayMarked(int v) const;
    bool IsDateMarked(const CivilDate& date) const;
    void ShowDate(const CivilDate& date);
    void ShowDate(time_t date) { ShowDate(LocalDateOf(date)); }
    void PrevMonth(int v);
    void NextMonth(int v);

    // Builds the cells of the month of `month` (its day does not count).
    void BuildMonth(const CivilDate& month);
    void CalcLayout();

    // The picked day, and the date that cell (row, column) shows.
    CivilDate SelectedDate() const { return m_dateSelected; }
    CivilDate CellDate(int row, int column) const;
    // The day that the keyboard acts on: kept inside the displayed month.
    CivilDate FocusDate() const;
    // Row and column of `date` in the grid; false when the grid does not show it.
    bool CellOf(const CivilDate& date, int* row, int* column) const;
    // A key press; returns whether the key was the calendar's (moving needs input on,
    // as the mouse does).
    bool OnKey(CalKey key);
    // Picks `date` as a click on its cell would (input on; a marked day while
    // m_bMarkedOnly is set), displays its month and notifies. False when refused.
    bool PickDate(const CivilDate& date);
    // Moves the keyboard's day to `date` and displays its month (input on).
    bool FocusOn(const CivilDate& date);

    // kHitCell with row and column, HIT_PREV_MONTH, HIT_NEXT_MONTH or kHitNone.
    int HitTest(int x, int y, int* row = nullptr, int* column = nullptr) const;

    void OnMouseMove(int x, int y);
    // Returns whether the mouse is to be captured.
    bool OnLButtonDown(int x, int y);
    // Returns whether a capture is to be released.
    bool OnLButtonUp(int x, int y);

    // Painting data.
    DayLook LookOf(int row, int column) const;
    int DisplayedYear() const { return m_dateMonth.year; }
    int DisplayedMonth() const { return m_dateMonth.month; }  // 1..12
    // Tops of the header texts and the rule's y, from the formulas of the layout.
    int MonthNameTop() const;
    int YearTop() const;
    int WeekdayLabelTop() const;
    int RuleY() const;
    int ArrowSeparatorX() const;
    int RowGap() const { return (2 * m_nUnit) / 5; }

    // Month key (year - 1970) * 100 + month; 0 when it does not fit 16 bits.
    static uint16_t MonthKey(int year, int month);

    // Settings of the owner.
    int Unit() const { return m_nUnit; }
    void SetUnit(int unit) { m_nUnit = unit; }
    int MarkedOnly() const { return m_bMarkedOnly; }
    void SetMarkedOnly(int flag) { m_bMarkedOnly = flag; }
    void SetFollowMarks(int flag) { m_bFollowMarks = flag; }
    int InputEnabled() const { return m_bInputEnabled; }

    // The layout. SetClientRect takes the control's new size; CalcLayout follows it.
    void SetClientRect(const CalRect& client) { m_rcClient = client; }
    const CalRect& PrevRect() const { return m_rcPrev; }
    const CalRect& NextRect() const { return m_rcNext; }
    const CalRect& GridRect() const { return m_rcGrid; }
    const CalRect& HoverRect() const { return m_rcHover; }
    const CalRect& CellRect(int row, int column) const { return m_rcCell[row][column]; }
    // The cell value (1..31, day-40 or day+40) of the grid. The cells are signed bytes
    // and negative values are meant: the value is widened as a signed number.
    int Cell(int row, int column) const { return static_cast<int>(m_nCell[row][column]); }

    // The colours of the painting.
    CalColor WeekdayColor() const { return m_clrWeekday; }
    CalColor OtherMonthColor() const { return m_clrOtherMonth; }
    CalColor MarkedColor() const { return m_clrMarked; }
    CalColor SelectedColor() const { return m_clrSelected; }
    CalColor SaturdayColor() const { return m_clrSaturday; }
    CalColor SundayColor() const { return m_clrSunday; }
    CalColor BackColor() const { return m_clrBack; }

  private:
    friend class EngineProbe;

    std::array<uint16_t, kCalendarMarkSlots> m_wMonthKey{};
    std::array<uint32_t, kCalendarMarkSlots> m_dwDayMask{};
    int m_bMarkedOnly = 1;
    int m_bFollowMarks = 1;
    int m_nUnit = 7;
    CalColor m_clrWeekday{210, 210, 210};
    CalColor m_clrOtherMonth{128, 128, 128};
    CalColor m_clrMarked{117, 214, 184};
    CalColor m_clrSelected{255, 217, 60};
    CalColor m_clrSaturday{210, 210, 210};
    CalColor m_clrSunday{133, 133, 176};
    CalColor m_clrBack{0, 0, 0};
    int m_bInputEnabled = 1;
    CalRect m_rcPrev;
    CalRect m_rcNext;
    CalRect m_rcGrid;
    CalRect m_rcHover{0, 0, 1, 1};
    CalRect m_rcClient;
    int8_t m_nCell[kCalendarRows][kCalendarColumns] = {};
    CalRect m_rcCell[kCalendarRows][kCalendarColumns];

    void Repaint(const CalRect& rect) const {
        if (m_onRepaint) m_onRepaint(rect);
    }
    void RepaintAll() const { Repaint(m_rcClient); }
    void NotifySelChange() const {
        if (m_onSelChange) m_onSelChange();
    }
    void Display(const CivilDate& month);
    void Pick(const CivilDate& date);

    CivilDate m_dateMonth;     // the first of the displayed month
    CivilDate m_dateSelected;  // the picked day; it may lie outside the displayed month
    CivilDate m_dateFocus;     // the keyboard's day

    RepaintFn m_onRepaint;
    SelChangeFn m_onSelChange;
};

// Local time of day `day` of `month` (1-12, may run over) of `year` at h:m:s,
// daylight saving decided by the system.
time_t LocalTime(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);

}  // namespace zelvo::ostrel
