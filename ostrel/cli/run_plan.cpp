/*
 * Cuts a time span into local calendar days and builds the command line for one day and channel.
 * Day arithmetic goes through localtime_r and mktime, so it follows the process's time zone and
 * its clock changes.
 */
#include "run_plan.h"

#include <algorithm>

namespace ostrel::cli {
namespace {

std::time_t StartOfNextDay(std::time_t time) {
    std::tm local{};
    localtime_r(&time, &local);
    // Day 32 of a 31-day month is allowed: mktime carries it into the next month.
    local.tm_mday += 1;
    local.tm_hour = 0;
    local.tm_min = 0;
    local.tm_sec = 0;
    local.tm_isdst = -1;  // the zone decides: a day of a clock change is 23 or 25 hours
    return std::mktime(&local);
}

}  // namespace

std::vector<DayPiece> SplitSpanByDay(std::time_t start, std::time_t end) {
    std::vector<DayPiece> pieces;
    std::time_t from = start;
    while (from <= end) {
        const std::time_t next = StartOfNextDay(from);
        if (next <= from) break;  // a time the calendar cannot go past
        // Both ends are inclusive, so a piece stops one second before the next begins.
        pieces.push_back({from, std::min(end, next - 1)});
        from = next;
    }
    return pieces;
}

std::string StampOf(std::time_t time) {
    std::tm local{};
    localtime_r(&time, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d%H%M%S", &local);
    return text;
}

std::time_t DaysBack(std::time_t now, int days) {
    std::tm local{};
    localtime_r(&now, &local);
    local.tm_mday -= days;
    local.tm_hour = 0;
    local.tm_min = 0;
    local.tm_sec = 0;
    local.tm_isdst = -1;
    return std::mktime(&local);
}

std::string StepCommandLine(const CommandLineValues& values, const DayPiece& piece, int channel) {
    // Channels count from 1 here and from 0 in "/ch:": channel 3 gives "/ch:2".
    return "/id:" + values.id + "/product:" + values.product + "/sdate:" + StampOf(piece.start) +
           "/edate:" + StampOf(piece.end) + "/ch:" + std::to_string(channel - 1) +
           "/evid:" + values.evid;
}

}  // namespace ostrel::cli
