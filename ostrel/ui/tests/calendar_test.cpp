// The calendar control with real mouse input and its painting, checked on pixels.

#include <gtest/gtest.h>

#include <QFontInfo>
#include <QFontMetrics>
#include <QImage>
#include <QTest>
#include <vector>

#include "draw_calendar.h"
#include "engine_probe.h"
#include "zelvo/test/sandbox.h"

namespace ostrel {
namespace {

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
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_calendar));
    }

    QPoint CellCentre(int row, int column) const {
        const CalRect& cell = m_model.CellRect(row, column);
        return {(cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2};
    }
    void Click(const QPoint& point) {
        QTest::mouseMove(&m_calendar, point);
        QMouseEvent move(QEvent::MouseMove, point, m_calendar.mapToGlobal(point), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&m_calendar, &move);
        QTest::mousePress(&m_calendar, Qt::LeftButton, Qt::NoModifier, point);
        QTest::mouseRelease(&m_calendar, Qt::LeftButton, Qt::NoModifier, point);
    }
    int Notifications() {
        QCoreApplication::sendPostedEvents();
        const int n = m_notified;
        m_notified = 0;
        return n;
    }
    static int Year(time_t t) { return LocalParts(t).tm_year + 1900; }
    static int Month(time_t t) { return LocalParts(t).tm_mon + 1; }
    static int Day(time_t t) { return LocalParts(t).tm_mday; }
    static std::tm LocalParts(time_t t) {
        std::tm tm{};
        localtime_r(&t, &tm);
        return tm;
    }

    int m_notified = 0;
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
    const Case cases[] = {
        {"unmarked day does nothing", 2, 3, 0, 0, 0, 0, 2},
        {"marked day of the month", 2, 4, 1, 2015, 2, 12, 2},
        {"grey day of the next month", 5, 2, 1, 2015, 3, 3, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const time_t before = m_model.TimeSelected();
        Click(CellCentre(c.row, c.column));
        EXPECT_EQ(Notifications(), c.notified);
        if (c.day == 0) {
            EXPECT_EQ(m_model.TimeSelected(), before);
        } else {
            EXPECT_EQ(Year(m_model.TimeSelected()), c.year);
            EXPECT_EQ(Month(m_model.TimeSelected()), c.month);
            EXPECT_EQ(Day(m_model.TimeSelected()), c.day);
        }
        EXPECT_EQ(m_model.DisplayedMonth(), c.shownMonth);
    }
}

TEST_F(CalendarTest, InputOffStopsPicking) {
    m_model.EnableInput(0);
    Click(CellCentre(2, 4));
    EXPECT_EQ(Notifications(), 0);
    EXPECT_EQ(Day(m_model.TimeSelected()), 10);
}

// Pixels of `image` inside `rect` within a small distance of `color` (text edges are
// smoothed, the strokes' cores keep the colour).
int CountColour(const QImage& image, const CalRect& rect, const CalColor& color) {
    int count = 0;
    for (int y = std::max(0, rect.top); y < std::min(image.height(), rect.bottom); ++y) {
        for (int x = std::max(0, rect.left); x < std::min(image.width(), rect.right); ++x) {
            const QRgb p = image.pixel(x, y);
            if (std::abs(qRed(p) - color.r) <= 12 && std::abs(qGreen(p) - color.g) <= 12 &&
                std::abs(qBlue(p) - color.b) <= 12) {
                ++count;
            }
        }
    }
    return count;
}

TEST_F(CalendarTest, PaintsTheDaysInTheirColoursOnBlack) {
    m_model.ShowDate(LocalTime(2015, 2, 12));
    // Move the hover frame away from the painted cells.
    EngineProbe::m_rcHover(m_model) = {0, 0, 0, 0};
    const QImage image = m_calendar.grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(image.pixel(image.width() - 1, image.height() - 1) & 0xFFFFFF, 0u);

    struct Case {
        const char* name;
        int row, column;
        CalColor color;
    };
    const Case cases[] = {
        {"selected 12 Feb", 2, 4, m_model.SelectedColor()},
        {"marked 27 Jan, grey", 0, 2, m_model.OtherMonthColor()},
        {"plain Thursday 5 Feb", 1, 4, m_model.WeekdayColor()},
        {"Sunday 15 Feb", 3, 0, m_model.SundayColor()},
        {"grey 3 Mar", 5, 2, m_model.OtherMonthColor()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_GT(CountColour(image, m_model.CellRect(c.row, c.column), c.color), 3);
    }
    // Marked (not selected) days of the month use the marked colour.
    m_model.ShowDate(LocalTime(2015, 2, 20));
    const QImage marked = m_calendar.grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_GT(CountColour(marked, m_model.CellRect(2, 4), m_model.MarkedColor()), 3);
    EXPECT_EQ(CountColour(marked, m_model.CellRect(2, 4), m_model.SelectedColor()), 0);
    // The rule under the weekday labels spans the grid.
    const int ruleY = m_model.RuleY();
    const CalRect rule{m_model.CellRect(0, 0).left, ruleY, m_model.CellRect(0, 6).right, ruleY + 1};
    EXPECT_EQ(CountColour(marked, rule, m_model.WeekdayColor()), rule.Width());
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
        EXPECT_LE(metrics.height(), c.height);
        EXPECT_GE(metrics.height(), c.height - 3);
        EXPECT_NEAR(metrics.averageCharWidth(), c.width, 2);
        EXPECT_FALSE(QFontInfo(font).family().isEmpty());
        EXPECT_EQ(QFontInfo(font).bold(), c.weight >= 700);
    }
}

}  // namespace
}  // namespace ostrel
