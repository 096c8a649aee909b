#pragma once
// The steps of one backup run: every day of the span, and on each day every channel asked
// for. Each step is one command line of the backup client, so that the engine searches
// and ticks it exactly as for a run of one day and one channel. Spans are cut in the
// fields the command line and the DVR write, never through the local zone: a day that
// the zone shortens or lengthens is still one day of the DVR's clock.

#include <ctime>
#include <string>
#include <vector>

#include "session_params.h"
#include "span_stamp.h"

namespace zelvo::ostrel::cli {

struct DayPiece {
    SpanStamp start;  // the span's start, or 00:00:00 of a later day
    SpanStamp end;    // the span's end, or 23:59:59 of an earlier day
};

// [start, end] cut at midnights; empty when end lies before start.
std::vector<DayPiece> SplitSpanByDay(const SpanStamp& start, const SpanStamp& end);

// "YYYYMMDDhhmmss" of the fields.
std::string StampOf(const SpanStamp& stamp);

// 00:00:00 of the local day `days` days before the day of `now`.
SpanStamp DaysBack(std::time_t now, int days);

// The command line of `values` with the span and the channel (numbered from 1) of a step.
std::string StepCommandLine(const CommandLineValues& values, const DayPiece& piece, int channel);

// What is wrong with the span of a command line that ostrel-backup runs, naming the field
// ("/sdate:20160230093000: 30 February 2016 does not exist", an end before its start);
// "" when it names a span.
std::string SpanUsageProblem(const CommandLineValues& values);

// The line of a run that found nothing to copy in its span.
std::string NothingRecordedText(const std::string& dvrName, const SpanStamp& start,
                                const SpanStamp& end);

}  // namespace zelvo::ostrel::cli
