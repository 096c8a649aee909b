// Civil dates: leap years and month ends, day counts and weekdays against the C
// library's own UTC calendar, day and month steps across their ends, and years far
// outside the span that std::chrono::year can hold.

#include "civil_date.h"

#include <gtest/gtest.h>

#include <ctime>
#include <string>

namespace zelvo::ostrel {
namespace {

// Century years are leap years only if 400 divides them: 2000 and 2400 are, 1900 and 2100 are not.
// The rule runs on unchanged through year 0 and negative years, so 0 and -4 are leap years and
// -100 is not.
TEST(CivilDateTest, LeapYearsAndMonthEnds) {
    const struct {
        int year;
        bool leap;
    } years[] = {{1900, false}, {2000, true},   {2023, false}, {2024, true},   {2100, false},
                 {2400, true},  {1600, true},   {0, true},     {-4, true},     {-100, false},
                 {1, false},    {32767, false}, {40000, true}, {-40001, false}};
    for (const auto& c : years) {
        EXPECT_EQ(IsLeapYear(c.year), c.leap) << c.year;
        EXPECT_EQ(DaysInMonth(c.year, 2), c.leap ? 29 : 28) << c.year;
        // 29 February is valid in exactly the leap years, so the three functions have to agree for
        // each row.
        EXPECT_EQ(IsValidDate(c.year, 2, 29), c.leap) << c.year;
    }
    const int lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    for (int month = 1; month <= 12; ++month) {
        EXPECT_EQ(DaysInMonth(2023, month), lengths[month - 1]) << month;
        EXPECT_TRUE(IsValidDate(2023, month, lengths[month - 1])) << month;
        EXPECT_FALSE(IsValidDate(2023, month, lengths[month - 1] + 1)) << month;
    }
    const struct {
        int year, month, day;
    } invalid[] = {{2023, 0, 1},  {2023, 13, 1}, {2023, -1, 1}, {2023, 1, 0},
                   {2023, 1, -3}, {2023, 4, 31}, {2023, 1, 256}};
    for (const auto& c : invalid) {
        EXPECT_FALSE(IsValidDate(c.year, c.month, c.day))
            << c.year << "-" << c.month << "-" << c.day;
    }
    // Months outside 1 to 12 have length 0 instead of causing an error.
    EXPECT_EQ(DaysInMonth(2023, 0), 0);
    EXPECT_EQ(DaysInMonth(2023, 13), 0);
}

// timegm and gmtime_r are the C library's own proleptic calendar: every day of six
// centuries around the epoch must get the same count, date and weekday.
TEST(CivilDateTest, EveryDayOfSixCenturiesAgreesWithTheCLibrary) {
    const int64_t first = DaysFromCivil({1800, 1, 1});
    const int64_t last = DaysFromCivil({2400, 12, 31});
    // 601 * 365 + 146 = 219511. A wrong count at either end would otherwise shift or shorten the
    // range that the loop covers.
    ASSERT_EQ(last - first + 1, 219511);  // 601 years, 146 of them leap
    for (int64_t days = first; days <= last; ++days) {
        // Midnight UTC of the day; days before 1970 are negative, and so are their times.
        const std::time_t when = static_cast<std::time_t>(days) * 86400;
        std::tm tm{};
        ASSERT_NE(gmtime_r(&when, &tm), nullptr);
        // tm counts years from 1900 and months from 0.
        const CivilDate expected{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday};
        const CivilDate date = CivilFromDays(days);
        // Checks both directions, days to date and back, so an error in one conversion can't be
        // hidden by the same error in the other.
        ASSERT_EQ(date, expected) << days;
        ASSERT_EQ(DaysFromCivil(date), days) << DateText(date, '-');
        ASSERT_EQ(WeekdayOf(date), tm.tm_wday) << DateText(date, '-');
    }
}

// Fixed values that need no C library. From 1970 to 2000 there are 30 * 365 + 7 = 10957 days; that
// is 2 more than whole weeks, and Thursday (4) plus 2 gives Saturday (6). Negative counts must
// still give a weekday from 0 to 6: day -1 is Wednesday (3).
TEST(CivilDateTest, KnownDaysAndWeekdays) {
    const struct {
        CivilDate date;
        int64_t days;
        int weekday;  // 0 = Sunday
    } cases[] = {
        {{1970, 1, 1}, 0, 4},      {{1969, 12, 31}, -1, 3},        {{2000, 1, 1}, 10957, 6},
        {{2000, 2, 29}, 11016, 2}, {{2000, 3, 1}, 11017, 3},       {{1900, 1, 1}, -25567, 1},
        {{1900, 3, 1}, -25508, 4}, {{2026, 1, 5}, 20458, 1},       {{0, 3, 1}, -719468, 3},
        {{2038, 1, 19}, 24855, 2}, {{-32768, 1, 1}, -12687794, 4}, {{32768, 1, 1}, 11248738, 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DaysFromCivil(c.date), c.days) << DateText(c.date, '-');
        EXPECT_EQ(CivilFromDays(c.days), c.date) << c.days;
        EXPECT_EQ(WeekdayOf(c.date), c.weekday) << DateText(c.date, '-');
    }
}

TEST(CivilDateTest, YearsBeyondChronosRangeKeepTheFourHundredYearCycle) {
    // The values ±32767 are the last that std::chrono::year can hold, and ±32768 lie just beyond,
    // so a year narrowed on the way would show here.
    for (const int year : {-1000000, -32768, -32767, 32767, 32768, 1000000}) {
        for (const CivilDate date :
             {CivilDate{year, 1, 1}, CivilDate{year, 2, 28}, CivilDate{year, 12, 31}}) {
            const CivilDate later{date.year + 400, date.month, date.day};
            // 400 years have 400 * 365 + 97 = 146097 days, wherever they begin.
            EXPECT_EQ(DaysFromCivil(later) - DaysFromCivil(date), 146097) << year;
            EXPECT_EQ(CivilFromDays(DaysFromCivil(date)), date) << year;
            EXPECT_EQ(AddDays(date, 1), CivilFromDays(DaysFromCivil(date) + 1)) << year;
        }
        // The year must also change correctly at the limit itself, from 32767 to 32768 and from
        // -32768 to -32767.
        EXPECT_EQ(AddDays({year, 12, 31}, 1), (CivilDate{year + 1, 1, 1})) << year;
    }
}

// AddDays counts days over any number of month ends, while FirstOfMonth counts months and drops
// the day.
TEST(CivilDateTest, StepsAcrossMonthAndYearEnds) {
    const struct {
        CivilDate from;
        int64_t days;
        CivilDate to;
    } steps[] = {
        {{2000, 2, 28}, 1, {2000, 2, 29}}, {{1900, 2, 28}, 1, {1900, 3, 1}},
        {{2024, 3, 1}, -1, {2024, 2, 29}}, {{2023, 3, 1}, -1, {2023, 2, 28}},
        {{2023, 12, 31}, 1, {2024, 1, 1}}, {{2024, 1, 1}, -1, {2023, 12, 31}},
        {{2015, 2, 10}, 7, {2015, 2, 17}}, {{2015, 2, 24}, 7, {2015, 3, 3}},
        {{2000, 1, 1}, 366, {2001, 1, 1}}, {{1970, 1, 1}, -719468, {0, 3, 1}},
        {{2023, 1, 31}, 0, {2023, 1, 31}},
    };
    for (const auto& s : steps) {
        EXPECT_EQ(AddDays(s.from, s.days), s.to) << DateText(s.from, '-') << " + " << s.days;
    }
    // Days and months outside their ranges count on, as a calendar page would.
    EXPECT_EQ(CivilFromDays(DaysFromCivil({2023, 2, 29})), (CivilDate{2023, 3, 1}));
    // Day 0 is the day before the 1st, here the last day of the previous year.
    EXPECT_EQ(CivilFromDays(DaysFromCivil({2023, 1, 0})), (CivilDate{2022, 12, 31}));
    EXPECT_EQ(CivilFromDays(DaysFromCivil({2023, 13, 1})), (CivilDate{2024, 1, 1}));
    EXPECT_EQ(CivilFromDays(DaysFromCivil({2023, 0, 1})), (CivilDate{2022, 12, 1}));
    // Month 26 is two years and two months on, February 2025; month 0 above is the December
    // before.
    EXPECT_EQ(CivilFromDays(DaysFromCivil({2023, 26, 1})), (CivilDate{2025, 2, 1}));

    const struct {
        CivilDate from;
        int months;
        CivilDate to;
    } months[] = {
        {{2015, 1, 31}, -1, {2014, 12, 1}}, {{2015, 12, 5}, 1, {2016, 1, 1}},
        {{2015, 3, 5}, 25, {2017, 4, 1}},   {{2015, 3, 5}, -13, {2014, 2, 1}},
        {{2015, 3, 5}, 0, {2015, 3, 1}},    {{0, 1, 1}, -1, {-1, 12, 1}},
    };
    // The result is always the 1st, so 31 January back by one month needs no clamping. A step of
    // 25 months from March 2015 is two years and one month, April 2017; -13 leads to February
    // 2014.
    for (const auto& m : months) {
        EXPECT_EQ(FirstOfMonth(m.from, m.months), m.to) << DateText(m.from, '-') << " " << m.months;
    }
}

TEST(CivilDateTest, DateTextPadsEveryField) {
    // Month and day are filled to two digits and the year to four, so 987 becomes 0987.
    EXPECT_EQ(DateText({2026, 1, 5}, '_'), "2026_01_05");
    EXPECT_EQ(DateText({987, 12, 31}, '-'), "0987-12-31");
}

}  // namespace
}  // namespace zelvo::ostrel
