#pragma once
// A moment of a span as the command line writes it and the DVR's clock keeps it: a civil
// date and a time of day. Spans and recordings are compared in these fields, never
// through the local zone, so a time that the zone skips (02:30 on the night the clocks go
// forward) or has twice still means the DVR's 02:30.

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

#include "civil_date.h"

namespace zelvo::ostrel {

struct SpanStamp {
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
    bool operator==(const SpanStamp&) const = default;
};

// The fields of "YYYYMMDDhhmmss" (year = characters 0-3, month 4-5, day 6-7, hour 8-9,
// minute 10-11, second = the rest), each by its leading digits, as they stand.
SpanStamp ReadSpanStamp(std::string_view text);

// "" when the fields name a moment of the calendar; else what is wrong, naming the
// field: "hour 24 does not exist (hours run 00-23)", "30 February 2016 does not exist".
std::string SpanStampProblem(const SpanStamp& stamp);

// The fields as seconds on a clock that never jumps (CivilSeconds). A field beyond its
// range carries into the next one, as the system's local-time conversion does: hour 25
// is 01:00 of the next day, month 13 is January of the next year.
int64_t SpanSeconds(const SpanStamp& stamp);
// The fields of such a count of seconds; the day it falls on.
SpanStamp SpanStampAt(int64_t seconds);
CivilDate SpanDateAt(int64_t seconds);
// The local date and time of a moment.
SpanStamp LocalSpanStamp(std::time_t when);

// "YYYYMMDDhhmmss", as the command line writes it.
std::string SpanStampText(const SpanStamp& stamp);
// "YYYY-MM-DD hh:mm:ss", for people.
std::string SpanStampDisplay(const SpanStamp& stamp);
// ISO 8601 local time, with the zone's offset where the zone has that time
// ("2016-03-13T01:30:00-05:00") and without one where it skips it ("2016-03-13T02:30:00").
std::string SpanStampIso(const SpanStamp& stamp);

}  // namespace zelvo::ostrel
