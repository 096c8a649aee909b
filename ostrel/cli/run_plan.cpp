/*
 * Cuts a span of DVR clock time into day pieces and writes each piece with a channel as a client
 * command line. The cutting is done on plain seconds counted from the stamp's fields, so a piece
 * boundary is simple arithmetic. SpanUsageProblem checks the text of both ends before it reads
 * them as stamps.
 */
#include "run_plan.h"

#include <algorithm>
#include <cctype>

namespace zelvo::ostrel::cli {
namespace {

constexpr int64_t kDaySeconds = 86400;

bool AllDigits(const std::string& text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return std::isdigit(static_cast<unsigned char>(c));
    });
}

}  // namespace

std::vector<DayPiece> SplitSpanByDay(const SpanStamp& start, const SpanStamp& end) {
    std::vector<DayPiece> pieces;
    const int64_t from = SpanSeconds(start);
    const int64_t to = SpanSeconds(end);
    // From 28 February 2016 22:00:00 to 1 March 01:00:00 this gives three pieces: 22:00:00 to
    // 23:59:59, the whole 29th, and 00:00:00 to 01:00:00. Both ends are inclusive, so equal ends
    // still give one piece.
    for (int64_t at = from; at <= to;) {
        const int64_t dayEnd = (DaysFromCivil(SpanDateAt(at)) + 1) * kDaySeconds - 1;
        pieces.push_back({SpanStampAt(at), SpanStampAt(std::min(to, dayEnd))});
        at = dayEnd + 1;
    }
    return pieces;
}

std::string StampOf(const SpanStamp& stamp) {
    return SpanStampText(stamp);
}

SpanStamp DaysBack(std::time_t now, int days) {
    const SpanStamp today = LocalSpanStamp(now);
    const CivilDate day = AddDays({today.year, today.month, today.day}, -days);
    return {day.year, day.month, day.day, 0, 0, 0};
}

// Channels count from 1 here and from 0 in "/ch:", so channel 3 is written as "/ch:2".
std::string StepCommandLine(const CommandLineValues& values, const DayPiece& piece, int channel) {
    return "/id:" + values.id + "/product:" + values.product + "/sdate:" + StampOf(piece.start) +
           "/edate:" + StampOf(piece.end) + "/ch:" + std::to_string(channel - 1) +
           "/evid:" + values.evid;
}

std::string SpanUsageProblem(const CommandLineValues& values) {
    const struct {
        const char* key;
        const std::string& value;
    } ends[] = {{"/sdate:", values.sdate}, {"/edate:", values.edate}};
    for (const auto& [key, value] : ends) {
        std::string problem = value.size() < 14 || !AllDigits(value)
                                  ? "not a date and time (YYYYMMDDhhmmss)"
                                  : SpanStampProblem(ReadSpanStamp(value));
        if (!problem.empty()) return std::string(key).append(value).append(": ").append(problem);
    }
    // Both stamps have passed the loop by now, so comparing their seconds is meaningful; equal
    // ends are accepted.
    if (SpanSeconds(ReadSpanStamp(values.edate)) < SpanSeconds(ReadSpanStamp(values.sdate))) {
        return "/edate:" + values.edate + " lies before /sdate:" + values.sdate;
    }
    return {};
}

std::string NothingRecordedText(const std::string& dvrName, const SpanStamp& start,
                                const SpanStamp& end) {
    return "nothing recorded on " + dvrName + " between " + SpanStampDisplay(start) + " and " +
           SpanStampDisplay(end);
}

}  // namespace zelvo::ostrel::cli
