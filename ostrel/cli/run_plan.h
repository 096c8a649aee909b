#pragma once
// The steps of one backup run: every local day of the span, and on each day every
// channel asked for. Each step is one command line of the backup client, so that the
// engine searches and ticks it exactly as for a run of one day and one channel.

#include <ctime>
#include <string>
#include <vector>

#include "session_params.h"

namespace ostrel::cli {

struct DayPiece {
    std::time_t start;  // the span's start, or 00:00:00 of a later day
    std::time_t end;    // the span's end, or 23:59:59 of an earlier day
};

// [start, end] cut at local midnights; empty when end < start.
std::vector<DayPiece> SplitSpanByDay(std::time_t start, std::time_t end);

// "YYYYMMDDhhmmss" of `time` in local time.
std::string StampOf(std::time_t time);

// 00:00:00 local time `days` days before the day of `now`.
std::time_t DaysBack(std::time_t now, int days);

// The command line of `values` with the span and the channel (numbered from 1) of a step.
std::string StepCommandLine(const CommandLineValues& values, const DayPiece& piece, int channel);

}  // namespace ostrel::cli
