// The calendar control with real mouse input and its painting, checked on pixels.

#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QFontInfo>
#include <QFontMetrics>
#include <QImage>
#include <QTest>
#include <vector>

#include "draw_calendar.h"
#include "draw_calendar_accessible.h"
#include "engine_probe.h"
#include "zelvo/test/sandbox.h"

namespace zelvo::ostrel {
namespace {

// Gives each test a visible calendar on February 2015 with the 10th picked and one marked day in
// each of January, February and March. Column 0 is Sunday, so cell (2, 4) is 12 February, (0, 2)
// is 27 January and (5, 2) is 3 March.
class CalendarTest : public ::testing::Test {
  protected:
    void SetUp() override {
        m_calendar.resize(160, 150);
        m_calendar.Create(&m_model, &m_notify);
        // February 2015: 1 February is a Sunday, so row 0 holds 25-31 January and row 5
        // holds 1-7 March.
        m_model.ShowDate(LocalTime(2015, 2, 10));
        m_model.SetFollowMarks(0);
        m_model.ClearMarks();
        m_model.MarkDay(LocalTime(2015, 2, 12, 5));
        m_model.MarkDay(LocalTime(2015, 3, 3, 5));
        m_model.MarkDay(LocalTime(2015, 1, 27, 5));
        m_calendar.show();
        // A failure here is fatal, so the test body is not run against a window that never
        // appeared.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_calendar));
    }

    QPoint CellCentre(int row, int column) const {
        // Read from the model at each call, so the point fits the layout in force at that moment.
        const CalRect& cell = m_model.CellRect(row, column);
        return {(cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2};
    }
    void Click(const QPoint& point) {
        QTest::mouseMove(&m_calendar, point);
        // A move without buttons is also sent straight to the widget, so it has handled the
        // pointer's new position before the press arrives.
        QMouseEvent move(QEvent::MouseMove, point, m_calendar.mapToGlobal(point), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&m_calendar, &move);
        QTest::mousePress(&m_calendar, Qt::LeftButton, Qt::NoModifier, point);
        QTest::mouseRelease(&m_calendar, Qt::LeftButton, Qt::NoModifier, point);
    }
    int Notifications() {
        // Delivers what is still queued before counting. The counter is then reset, so each call
        // reports only the notifications since the previous one.
        QCoreApplication::sendPostedEvents();
        const int n = m_notified;
        m_notified = 0;
        return n;
    }

    int m_notified = 0;
    // Declaration order matters: members are destroyed in reverse, so the calendar goes first,
    // while the model and the message window whose addresses it received still exist.
    zelvo::MessageWindow m_notify{[this](uint32_t msg, zelvo::WPARAM, zelvo::LPARAM) {
        if (msg == WM_CALENDAR_SELCHANGE) ++m_notified;
        return zelvo::LRESULT{0};
    }};
    CCalendarModel m_model;
    CDrawCalendar m_calendar;
};

TEST_F(CalendarTest, AnArrowChangesTheMonthWithoutNotifying) {
    Click({(m_model.NextRect().left + m_model.NextRect().right) / 2,
           (m_model.NextRect().top + m_model.NextRect().bottom) / 2});
    EXPECT_EQ(m_model.DisplayedMonth(), 3);
    EXPECT_EQ(Notifications(), 0);
    Click({(m_model.PrevRect().left + m_model.PrevRect().right) / 2,
           (m_model.PrevRect().top + m_model.PrevRect().bottom) / 2});
    // The first click back only undoes the step to March; this second one goes from February to
    // January.
    Click({(m_model.PrevRect().left + m_model.PrevRect().right) / 2,
           (m_model.PrevRect().top + m_model.PrevRect().bottom) / 2});
    EXPECT_EQ(m_model.DisplayedMonth(), 1);
    EXPECT_EQ(m_model.DisplayedYear(), 2015);
    EXPECT_EQ(Notifications(), 0);
}

TEST_F(CalendarTest, PicksNotifyOnlyForMarkedDays) {
    struct Case {
        const char* name;
        int row, column;
        int notified;
        int year, month, day;  // of the picked day after the click (0: unchanged)
        int shownMonth;
    };
    // The cases share one calendar and run in order. The pick of 3 March comes last because it
    // turns the page to March, after which the same rows and columns would stand for other dates.
    const Case cases[] = {
        {"unmarked day does nothing", 2, 3, 0, 0, 0, 0, 2},
        {"marked day of the month", 2, 4, 1, 2015, 2, 12, 2},
        {"grey day of the next month", 5, 2, 1, 2015, 3, 3, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CivilDate before = m_model.SelectedDate();
        Click(CellCentre(c.row, c.column));
        EXPECT_EQ(Notifications(), c.notified);
        // Day 0 marks a case where the click must leave the picked date alone; for 11 February
        // that is still the 10th.
        if (c.day == 0) {
            EXPECT_EQ(m_model.SelectedDate(), before);
        } else {
            EXPECT_EQ(m_model.SelectedDate(), (CivilDate{c.year, c.month, c.day}));
        }
        EXPECT_EQ(m_model.DisplayedMonth(), c.shownMonth);
    }
}

TEST_F(CalendarTest, InputOffStopsPicking) {
    m_model.EnableInput(0);
    // 12 February is marked, so with input on this click would pick it and notify.
    Click(CellCentre(2, 4));
    EXPECT_EQ(Notifications(), 0);
    EXPECT_EQ(m_model.SelectedDate().day, 10);
}

TEST_F(CalendarTest, TheKeyboardAloneMovesPagesAndPicks) {
    m_calendar.setFocus();
    // The focus may arrive only after the window system has activated the window, so the test
    // waits for it before sending keys.
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_calendar.hasFocus(); }));
    struct Case {
        const char* name;
        std::vector<Qt::Key> keys;
        CivilDate selected;
        int shownMonth;
        int notified;
    };
    // Each case goes on from the focused day the last one left. Left from the 12th focuses the
    // 11th, though the 12th stays picked; Page Down then gives 11 March, Up 4 March and Left 3
    // March. Two pages up lead to 3 January, three weeks down to the 24th and three days right to
    // the 27th.
    const Case cases[] = {
        // From 10 February: 12 February, 3 March and 27 January are marked.
        {"two days on and Enter",
         {Qt::Key_Right, Qt::Key_Right, Qt::Key_Return},
         {2015, 2, 12},
         2,
         1},
        {"an unmarked day is no pick", {Qt::Key_Left, Qt::Key_Space}, {2015, 2, 12}, 2, 0},
        {"a page on, back to the 3rd, Space",
         {Qt::Key_PageDown, Qt::Key_Up, Qt::Key_Left, Qt::Key_Space},
         {2015, 3, 3},
         3,
         1},
        {"up across into January and Enter on the keypad",
         {Qt::Key_PageUp, Qt::Key_PageUp, Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Right,
          Qt::Key_Right, Qt::Key_Right, Qt::Key_Enter},
         {2015, 1, 27},
         1,
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const Qt::Key key : c.keys) {
            // The keypad's Enter is a key code of its own and comes with the keypad modifier,
            // unlike Return.
            QTest::keyClick(&m_calendar, key,
                            key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
        }
        EXPECT_EQ(Notifications(), c.notified);
        EXPECT_EQ(m_model.SelectedDate(), c.selected);
        EXPECT_EQ(m_model.DisplayedMonth(), c.shownMonth);
    }
    // With input off the keys do nothing, and Enter goes no further either.
    m_model.EnableInput(0);
    QTest::keyClick(&m_calendar, Qt::Key_Right);
    QTest::keyClick(&m_calendar, Qt::Key_Return);
    EXPECT_EQ(Notifications(), 0);
    // Still the day picked by the last case; a working Right key would have moved the focus to the
    // 28th.
    EXPECT_EQ(m_model.FocusDate(), (CivilDate{2015, 1, 27}));
}

TEST_F(CalendarTest, AScreenReaderSeesTheCellsAndCanPick) {
    QAccessibleInterface* calendar = QAccessible::queryAccessibleInterface(&m_calendar);
    ASSERT_NE(calendar, nullptr);
    EXPECT_EQ(calendar->role(), QAccessible::Table);
    EXPECT_EQ(calendar->text(QAccessible::Description), "Feb 2015");
    // Six rows of seven cells make 42 children; the button at kNextIndex is one of the other two.
    ASSERT_EQ(calendar->childCount(), 44);

    // Day and month names come from the default locale, so it is fixed while they are compared
    // with English text and set back afterwards.
    QLocale::setDefault(QLocale::c());
    struct Case {
        int row, column;
        const char* name;  // begins with
        const char* description;
        bool disabled;
    };
    const Case cases[] = {
        {2, 4, "Thursday, 12 February 2015", "Recordings", false},
        {2, 3, "Wednesday, 11 February 2015", "No recordings", true},
        {0, 2, "Tuesday, 27 January 2015", "Recordings", false},
        {5, 2, "Tuesday, 3 March 2015", "Recordings", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QAccessibleInterface* cell =
            calendar->child(CCalendarAccessible::CellIndex(c.row, c.column));
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell->role(), QAccessible::Cell);
        EXPECT_EQ(cell->text(QAccessible::Name), c.name);
        EXPECT_EQ(cell->text(QAccessible::Description), c.description);
        EXPECT_EQ(cell->state().disabled, c.disabled);
        // indexOfChild must undo child, giving back the index the cell was fetched with.
        EXPECT_EQ(calendar->indexOfChild(cell), CCalendarAccessible::CellIndex(c.row, c.column));
        // The cell's place on the screen is the painted cell's.
        const CalRect& r = m_model.CellRect(c.row, c.column);
        // Accessible rectangles are in screen coordinates, so this holds only if the calendar maps
        // its cells by the window's position. Comparing pointers also requires the same interface
        // object for a cell on every request.
        EXPECT_EQ(calendar->childAt(cell->rect().center().x(), cell->rect().center().y()), cell);
        EXPECT_EQ(cell->rect().size(), QSize(r.Width(), r.Height()));
    }
    QLocale::setDefault(QLocale::system());

    // Its default action picks a marked day, and nothing else.
    QAccessibleInterface* twelfth = calendar->child(CCalendarAccessible::CellIndex(2, 4));
    QAccessibleInterface* eleventh = calendar->child(CCalendarAccessible::CellIndex(2, 3));
    EXPECT_FALSE(twelfth->state().selected);
    eleventh->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(Notifications(), 0);
    twelfth->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(Notifications(), 1);
    EXPECT_EQ(m_model.SelectedDate(), (CivilDate{2015, 2, 12}));
    EXPECT_TRUE(twelfth->state().selected);

    // The focused cell is the focus child; the arrows page the month.
    m_calendar.setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_calendar.hasFocus(); }));
    // No key was pressed: the pick itself moved the focused day from the 10th to the 12th.
    EXPECT_EQ(calendar->focusChild(), twelfth);
    EXPECT_TRUE(twelfth->state().focused);
    QAccessibleInterface* next = calendar->child(CCalendarAccessible::kNextIndex);
    EXPECT_EQ(next->role(), QAccessible::Button);
    EXPECT_EQ(next->text(QAccessible::Name), "Next month");
    next->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(m_model.DisplayedMonth(), 3);
    EXPECT_EQ(calendar->text(QAccessible::Description), "Mar 2015");
    EXPECT_EQ(Notifications(), 0);
}

// Pixels of `image` inside `rect` within a small distance of `color` (text edges are
// smoothed, the strokes' cores keep the colour).
int CountColour(const QImage& image, const CalRect& rect, const CalColor& color) {
    int count = 0;
    // The rectangle is clipped to the image, since pixel() needs valid coordinates. Right and
    // bottom are exclusive, and an empty overlap counts 0.
    for (int y = std::max(0, rect.top); y < std::min(image.height(), rect.bottom); ++y) {
        for (int x = std::max(0, rect.left); x < std::min(image.width(), rect.right); ++x) {
            const QRgb p = image.pixel(x, y);
            // The channels are compared one by one: a red of 200 accepts 188 to 212, and green and
            // blue must fit as well.
            if (std::abs(qRed(p) - color.r) <= 12 && std::abs(qGreen(p) - color.g) <= 12 &&
                std::abs(qBlue(p) - color.b) <= 12) {
                ++count;
            }
        }
    }
    return count;
}

TEST_F(CalendarTest, PaintsTheDaysInTheirColoursOnBlack) {
    // Picks the 12th, which is also marked, so that the first case shows the selected colour
    // winning over the marked one.
    m_model.ShowDate(LocalTime(2015, 2, 12));
    // Move the hover frame away from the painted cells.
    EngineProbe::m_rcHover(m_model) = {0, 0, 0, 0};
    const QImage image = m_calendar.grab().toImage().convertToFormat(QImage::Format_RGB32);
    // The mask drops the alpha byte, which RGB32 sets to 0xFF. The bottom right corner serves as a
    // sample of the background.
    EXPECT_EQ(image.pixel(image.width() - 1, image.height() - 1) & 0xFFFFFF, 0u);

    struct Case {
        const char* name;
        int row, column;
        CalColor color;
    };
    // 27 January and 3 March are both marked, yet grey is expected: belonging to another month
    // outranks the mark.
    const Case cases[] = {
        {"selected 12 Feb", 2, 4, m_model.SelectedColor()},
        {"marked 27 Jan, grey", 0, 2, m_model.OtherMonthColor()},
        {"plain Thursday 5 Feb", 1, 4, m_model.WeekdayColor()},
        {"Sunday 15 Feb", 3, 0, m_model.SundayColor()},
        {"grey 3 Mar", 5, 2, m_model.OtherMonthColor()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Digits have thin, smoothed strokes, so a handful of exact pixels is enough to prove the
        // colour.
        EXPECT_GT(CountColour(image, m_model.CellRect(c.row, c.column), c.color), 3);
    }
    // Marked (not selected) days of the month use the marked colour.
    m_model.ShowDate(LocalTime(2015, 2, 20));
    const QImage marked = m_calendar.grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_GT(CountColour(marked, m_model.CellRect(2, 4), m_model.MarkedColor()), 3);
    EXPECT_EQ(CountColour(marked, m_model.CellRect(2, 4), m_model.SelectedColor()), 0);
    // The rule under the weekday labels spans the grid.
    const int ruleY = m_model.RuleY();
    // The strip is one pixel high, so a count equal to its width means that the line has no gap.
    const CalRect rule{m_model.CellRect(0, 0).left, ruleY, m_model.CellRect(0, 6).right, ruleY + 1};
    EXPECT_EQ(CountColour(marked, rule, m_model.WeekdayColor()), rule.Width());
}

TEST_F(CalendarTest, TheFocusedDayIsFramedWhileTheCalendarHasTheFocus) {
    // An empty hover rectangle keeps the hover frame out of the pixel row counted below.
    EngineProbe::m_rcHover(m_model) = {0, 0, 0, 0};
    const CalRect& cell = m_model.CellRect(2, 2);  // 10 February, the picked day
    // The frame's top edge: the first pixel row of the cell, above the digits.
    const CalRect top{cell.left, cell.top, cell.right, cell.top + 1};
    // Grabs the widget anew at each call, so every count reflects the focus at that moment.
    const auto framePixels = [&] {
        const QImage image = m_calendar.grab().toImage().convertToFormat(QImage::Format_RGB32);
        return CountColour(image, top, m_model.WeekdayColor());
    };
    // The window may have received the focus when it was shown, so it is taken away for the
    // unframed case.
    m_calendar.clearFocus();
    EXPECT_EQ(framePixels(), 0);
    m_calendar.setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_calendar.hasFocus(); }));
    // A dotted line colours only part of the row, hence the lower bound of a third: 7 pixels for a
    // cell 21 wide.
    EXPECT_GE(framePixels(), cell.Width() / 3);  // dotted
    QTest::keyClick(&m_calendar, Qt::Key_Right);
    EXPECT_EQ(framePixels(), 0);  // the frame moved on to the 11th
}

TEST(CalendarFontTest, FontsHaveTheAskedCellSizeAndExistingFaces) {
    struct Case {
        const char* family;
        int width, height, weight;
    };
    const Case cases[] = {{"MS Sans Serif", 7, 14, 400},
                          {"MS Sans Serif", 7, 14, 700},
                          {"Arial", 10, 20, 700},
                          {"Arial", 14, 28, 400}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.family) + " " + std::to_string(c.height));
        const QFont font = CalendarFont(c.family, c.width, c.height, c.weight);
        const QFontMetrics metrics(font);
        // The font may fall short of the asked height by up to 3 pixels but never exceed it: 14
        // allows 11 to 14, so text cannot outgrow its cell.
        EXPECT_LE(metrics.height(), c.height);
        EXPECT_GE(metrics.height(), c.height - 3);
        EXPECT_NEAR(metrics.averageCharWidth(), c.width, 2);
        // QFontInfo reports the font really in use, which can be a substitute where the named
        // family is not installed.
        EXPECT_FALSE(QFontInfo(font).family().isEmpty());
        EXPECT_EQ(QFontInfo(font).bold(), c.weight >= 700);
    }
}

}  // namespace
}  // namespace zelvo::ostrel
