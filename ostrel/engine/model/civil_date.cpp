#include "civil_date.h"

#include <chrono>
#include <cstdio>

namespace zelvo::ostrel {

namespace {
namespace chrono = std::chrono;

// std::chrono::year holds the years -32767..32767 only. The Gregorian calendar repeats
// every 400 years, which are exactly 146097 days, so a year outside that range is moved
// by whole cycles into [2000, 2400) before chrono sees it, and the cycles are added back
// afterwards.
constexpr int64_t kCycleYears = 400;
constexpr int64_t kCycleDays = 146097;

int64_t FloorDiv(int64_t value, int64_t divisor) {
    const int64_t quotient = value / divisor;
    return quotient - (value % divisor != 0 && (value < 0) != (divisor < 0) ? 1 : 0);
}

struct CycleYear {
    chrono::year year;
    int64_t cycles = 0;
};

CycleYear InCycle(int64_t year) {
    if (year >= int{chrono::year::min()} && year <= int{chrono::year::max()}) {
        return {chrono::year{static_cast<int>(year)}, 0};
    }
    const int64_t cycles = FloorDiv(year - 2000, kCycleYears);
    return {chrono::year{static_cast<int>(year - cycles * kCycleYears)}, cycles};
}

chrono::month Month(int month) {
    return chrono::month{static_cast<unsigned>(month)};
}

}  // namespace

bool IsLeapYear(int year) {
    return InCycle(year).year.is_leap();
}

int DaysInMonth(int year, int month) {
    if (month < 1 || month > 12) return 0;
    return static_cast<int>(unsigned{(InCycle(year).year / Month(month) / chrono::last).day()});
}

bool IsValidDate(int year, int month, int day) {
    return month >= 1 && month <= 12 && day >= 1 && day <= DaysInMonth(year, month);
}

// A month outside 1..12 counts on from January of the year, a day past the month's end
// (or before its 1st) on into the next (or previous) month.
int64_t DaysFromCivil(const CivilDate& date) {
    const int64_t monthIndex = int64_t{date.month} - 1;
    const int64_t yearsOfMonths = FloorDiv(monthIndex, 12);
    const CycleYear year = InCycle(date.year + yearsOfMonths);
    const chrono::sys_days first{year.year /
                                 Month(static_cast<int>(monthIndex - yearsOfMonths * 12) + 1) / 1};
    return first.time_since_epoch().count() + (date.day - 1) + year.cycles * kCycleDays;
}

CivilDate CivilFromDays(int64_t days) {
    // Whole cycles off, so that chrono sees a day of 1970..2369.
    const int64_t cycles = FloorDiv(days, kCycleDays);
    const chrono::year_month_day date{chrono::sys_days{chrono::days{days - cycles * kCycleDays}}};
    return {static_cast<int>(int{date.year()} + cycles * kCycleYears),
            static_cast<int>(unsigned{date.month()}), static_cast<int>(unsigned{date.day()})};
}

int WeekdayOf(const CivilDate& date) {
    const chrono::weekday weekday{chrono::sys_days{chrono::days{DaysFromCivil(date)}}};
    return static_cast<int>(weekday.c_encoding());
}

CivilDate AddDays(const CivilDate& date, int64_t days) {
    return CivilFromDays(DaysFromCivil(date) + days);
}

CivilDate FirstOfMonth(const CivilDate& date, int months) {
    const int64_t index = static_cast<int64_t>(date.year) * 12 + (date.month - 1) + months;
    const int64_t year = FloorDiv(index, 12);
    return {static_cast<int>(year), static_cast<int>(index - year * 12) + 1, 1};
}

CivilDate LocalDateOf(std::time_t when) {
    std::tm tm{};
    if (localtime_r(&when, &tm) == nullptr) return {};
    return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday};
}

int64_t CivilSeconds(const CivilDate& date, int hour, int minute, int second) {
    return DaysFromCivil(date) * 86400 + int64_t{hour} * 3600 + int64_t{minute} * 60 + second;
}

int64_t CivilSecondsOf(std::time_t when) {
    std::tm tm{};
    if (localtime_r(&when, &tm) == nullptr) return 0;
    return CivilSeconds({tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday}, tm.tm_hour, tm.tm_min,
                        tm.tm_sec);
}

std::string DateText(const CivilDate& date, char separator) {
    char text[48];
    std::snprintf(text, sizeof text, "%04d%c%02d%c%02d", date.year, separator, date.month,
                  separator, date.day);
    return text;
}

}  // namespace zelvo::ostrel
