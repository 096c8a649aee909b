#pragma once
// Dates of the proleptic Gregorian calendar as year, month and day, with day arithmetic
// that never goes through a time zone. The calendar and the search work on these: a
// local midnight may not exist (or exist twice), and a local day need not be 86400
// seconds long, but every date has its place in the civil calendar.

#include <compare>
#include <cstdint>
#include <ctime>
#include <string>

namespace zelvo::ostrel {

struct CivilDate {
    int year = 1970;
    int month = 1;  // 1..12
    int day = 1;    // 1..DaysInMonth
    auto operator<=>(const CivilDate&) const = default;
};

bool IsLeapYear(int year);
int DaysInMonth(int year, int month);
// Days since 1970-01-01 (negative before it). A month outside 1..12 or a day outside its
// month counts on, as a calendar page would: 2023-02-29 is 2023-03-01, month 13 is the
// next January.
int64_t DaysFromCivil(const CivilDate& date);
CivilDate CivilFromDays(int64_t days);
// 0 = Sunday .. 6 = Saturday.
int WeekdayOf(const CivilDate& date);
CivilDate AddDays(const CivilDate& date, int64_t days);
// The first day of the month `months` after (or before) the month of `date`.
CivilDate FirstOfMonth(const CivilDate& date, int months = 0);
// Whether year/month/day name a real date.
bool IsValidDate(int year, int month, int day);

// The local date of a moment (the system's zone rules).
CivilDate LocalDateOf(std::time_t when);
// A moment of a local date and time as a count of seconds on a clock that never jumps:
// the date's days times 86400 plus the time of day. Orders local times as a wall clock
// shows them, whatever the zone did that day.
int64_t CivilSeconds(const CivilDate& date, int hour, int minute, int second);
// CivilSeconds of the local date and time of a moment.
int64_t CivilSecondsOf(std::time_t when);

// "YYYY<sep>MM<sep>DD", as strftime's "%Y_%m_%d" writes it with '_'.
std::string DateText(const CivilDate& date, char separator);

}  // namespace zelvo::ostrel
