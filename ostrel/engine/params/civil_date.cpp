/*
 * Converts between calendar dates and a count of days since 1970-01-01. AddDays goes through that
 * count and back, so month ends and leap days need no special case there, while FirstOfMonth works
 * on a count of months instead. The system's time zone enters only in LocalDateOf and
 * CivilSecondsOf.
 */
#include "civil_date.h"

#include <cstdio>

namespace ostrel {

bool IsLeapYear(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int DaysInMonth(int year, int month) {
    static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Must come before the table is indexed; 0 days means that no day of such a month is valid.
    if (month < 1 || month > 12) return 0;
    return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

bool IsValidDate(int year, int month, int day) {
    return month >= 1 && month <= 12 && day >= 1 && day <= DaysInMonth(year, month);
}

// The day counts follow the well-known era algorithm: 400-year eras of 146097 days,
// with the year starting in March so that the leap day ends it.
int64_t DaysFromCivil(const CivilDate& date) {
    // January and February belong to the year before. For 1970-01-01, y is 1969, era 4, yearOfEra
    // 369 and dayOfYear 306, so dayOfEra is 135080, and 584388 + 135080 - 719468 gives 0.
    const int64_t y = static_cast<int64_t>(date.year) - (date.month <= 2 ? 1 : 0);
    // Division truncates toward zero, so negative years are shifted first to round down: y = -1
    // gives era -1 and yearOfEra 399.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yearOfEra = y - era * 400;
    const int64_t monthFromMarch = (date.month + 9) % 12;
    const int64_t dayOfYear = (153 * monthFromMarch + 2) / 5 + date.day - 1;
    const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

CivilDate CivilFromDays(int64_t days) {
    const int64_t z = days + 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t dayOfEra = z - era * 146097;
    // Takes the leap days out before dividing by 365. On the era's last day, 146096 - 100 + 4 - 1
    // = 145999 gives year 399; without the last term it would be 400.
    const int64_t yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const int64_t monthFromMarch = (5 * dayOfYear + 2) / 153;
    const int day = static_cast<int>(dayOfYear - (153 * monthFromMarch + 2) / 5 + 1);
    const int month =
        static_cast<int>(monthFromMarch < 10 ? monthFromMarch + 3 : monthFromMarch - 9);
    const int year = static_cast<int>(yearOfEra + era * 400 + (month <= 2 ? 1 : 0));
    return {year, month, day};
}

int WeekdayOf(const CivilDate& date) {
    // 1970-01-01 was a Thursday.
    const int64_t w = (DaysFromCivil(date) + 4) % 7;
    // The remainder is negative for early dates: 1969-12-27 is day -5, which gives -1 and then 6,
    // Saturday.
    return static_cast<int>(w < 0 ? w + 7 : w);
}

CivilDate AddDays(const CivilDate& date, int64_t days) {
    return CivilFromDays(DaysFromCivil(date) + days);
}

CivilDate FirstOfMonth(const CivilDate& date, int months) {
    // Months are counted from 0, so year changes fall out of the division: January 1970 with -1
    // gives 23639, which is year 1969 and remainder 11, December.
    const int64_t index = static_cast<int64_t>(date.year) * 12 + (date.month - 1) + months;
    const int64_t year = index >= 0 ? index / 12 : (index - 11) / 12;
    return {static_cast<int>(year), static_cast<int>(index - year * 12) + 1, 1};
}

CivilDate LocalDateOf(std::time_t when) {
    std::tm tm{};
    // A moment that cannot be converted gives the default date, 1970-01-01.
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
    // Three ints of up to 11 characters, two separators and the terminator need 36 bytes at most.
    char text[48];
    std::snprintf(text, sizeof text, "%04d%c%02d%c%02d", date.year, separator, date.month,
                  separator, date.day);
    return text;
}

}  // namespace ostrel
