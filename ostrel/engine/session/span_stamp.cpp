#include "span_stamp.h"

#include <cstdio>

#include "zelvo/numbers.h"

namespace zelvo::ostrel {
namespace {

constexpr int64_t kDaySeconds = 86400;

int FieldOf(std::string_view text, size_t pos, size_t count) {
    if (pos >= text.size()) return 0;
    return zelvo::ParseLeadingInt32(text.substr(pos, count));
}

const char* MonthName(int month) {
    static constexpr const char* kNames[12] = {"January",   "February", "March",    "April",
                                               "May",       "June",     "July",     "August",
                                               "September", "October",  "November", "December"};
    return kNames[month - 1];
}

int64_t FloorDiv(int64_t a, int64_t b) {
    return a / b - (a % b != 0 && (a < 0) != (b < 0) ? 1 : 0);
}

}  // namespace

SpanStamp ReadSpanStamp(std::string_view text) {
    return {FieldOf(text, 0, 4), FieldOf(text, 4, 2),  FieldOf(text, 6, 2),
            FieldOf(text, 8, 2), FieldOf(text, 10, 2), FieldOf(text, 12, std::string_view::npos)};
}

std::string SpanStampProblem(const SpanStamp& s) {
    const auto field = [](const char* name, int value, const char* range) {
        char text[96];
        std::snprintf(text, sizeof text, "%s %02d does not exist (%ss run %s)", name, value, name,
                      range);
        return std::string(text);
    };
    if (s.month < 1 || s.month > 12) return field("month", s.month, "01-12");
    if (s.day < 1 || s.day > DaysInMonth(s.year, s.month)) {
        if (s.day < 1 || s.day > 31) return field("day", s.day, "01-31");
        char text[96];
        std::snprintf(text, sizeof text, "%d %s %04d does not exist", s.day, MonthName(s.month),
                      s.year);
        return text;
    }
    if (s.hour < 0 || s.hour > 23) return field("hour", s.hour, "00-23");
    if (s.minute < 0 || s.minute > 59) return field("minute", s.minute, "00-59");
    if (s.second < 0 || s.second > 59) return field("second", s.second, "00-59");
    return {};
}

int64_t SpanSeconds(const SpanStamp& s) {
    const int64_t months = int64_t{s.year} * 12 + (s.month - 1);
    const int64_t year = FloorDiv(months, 12);
    const CivilDate first{static_cast<int>(year), static_cast<int>(months - year * 12) + 1, 1};
    const int64_t days = DaysFromCivil(first) + (s.day - 1);
    return days * kDaySeconds + int64_t{s.hour} * 3600 + int64_t{s.minute} * 60 + s.second;
}

CivilDate SpanDateAt(int64_t seconds) {
    return CivilFromDays(FloorDiv(seconds, kDaySeconds));
}

SpanStamp SpanStampAt(int64_t seconds) {
    const CivilDate date = SpanDateAt(seconds);
    const int64_t inDay = seconds - FloorDiv(seconds, kDaySeconds) * kDaySeconds;
    return {date.year,
            date.month,
            date.day,
            static_cast<int>(inDay / 3600),
            static_cast<int>(inDay / 60 % 60),
            static_cast<int>(inDay % 60)};
}

SpanStamp LocalSpanStamp(std::time_t when) {
    std::tm tm{};
    if (localtime_r(&when, &tm) == nullptr) return {};
    return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

std::string SpanStampText(const SpanStamp& s) {
    char text[64];
    std::snprintf(text, sizeof text, "%04d%02d%02d%02d%02d%02d", s.year, s.month, s.day, s.hour,
                  s.minute, s.second);
    return text;
}

std::string SpanStampDisplay(const SpanStamp& s) {
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", s.year, s.month, s.day,
                  s.hour, s.minute, s.second);
    return text;
}

std::string SpanStampIso(const SpanStamp& s) {
    char text[80];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", s.year, s.month, s.day,
                  s.hour, s.minute, s.second);
    std::tm tm{};
    tm.tm_year = s.year - 1900;
    tm.tm_mon = s.month - 1;
    tm.tm_mday = s.day;
    tm.tm_hour = s.hour;
    tm.tm_min = s.minute;
    tm.tm_sec = s.second;
    tm.tm_isdst = -1;
    const std::time_t when = std::mktime(&tm);
    if (when == static_cast<std::time_t>(-1) || LocalSpanStamp(when) != s) return text;
    const long offset = tm.tm_gmtoff / 60;  // minutes east of UTC, within a day
    const int magnitude = static_cast<int>((offset < 0 ? -offset : offset) % (24L * 60));
    char zone[16];
    std::snprintf(zone, sizeof zone, "%c%02d:%02d", offset < 0 ? '-' : '+', magnitude / 60,
                  magnitude % 60);
    return std::string(text) + zone;
}

}  // namespace zelvo::ostrel
