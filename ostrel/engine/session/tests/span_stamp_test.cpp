// The fields of a span: what names no moment, how fields beyond their range carry over,
// and how a moment the zone skips is written.

#include "span_stamp.h"

#include <gtest/gtest.h>

#include "params_fixture.h"
#include "session_params.h"

namespace zelvo::ostrel::test {
namespace {

TEST(SpanStamp, NamesTheFieldThatDoesNotExist) {
    const std::pair<const char*, const char*> cases[] = {
        {"20160313020000", ""},  // skipped in New York, but a moment of the calendar
        {"20160229235959", ""},
        {"20260105240000", "hour 24 does not exist (hours run 00-23)"},
        {"20260105096000", "minute 60 does not exist (minutes run 00-59)"},
        {"20260105090060", "second 60 does not exist (seconds run 00-59)"},
        {"20261305090000", "month 13 does not exist (months run 01-12)"},
        {"20260005090000", "month 00 does not exist (months run 01-12)"},
        {"20260230090000", "30 February 2026 does not exist"},
        {"20150229090000", "29 February 2015 does not exist"},
        {"20260431090000", "31 April 2026 does not exist"},
        {"20260132090000", "day 32 does not exist (days run 01-31)"},
        {"20260100090000", "day 00 does not exist (days run 01-31)"},
        {"202601050900590", "second 590 does not exist (seconds run 00-59)"},  // "the rest"
    };
    for (const auto& [text, problem] : cases) {
        EXPECT_EQ(SpanStampProblem(ReadSpanStamp(text)), problem) << text;
    }
}

// Fields beyond their range carry over as the system's local-time conversion carries them
// (the window takes such a command line as it always has); only the zone's jumps differ.
TEST(SpanStamp, CarriesOverAsTheSystemDoesWithoutTheZonesJumps) {
    const zelvo::test::ScopedTimeZone utc("UTC");
    for (const char* text :
         {"20260105090000", "20260105250000", "20261305090000", "20260230090000", "20260100090000",
          "20260105096100", "20261231235960", "20260005000000"}) {
        const SpanStamp stamp = ReadSpanStamp(text);
        EXPECT_EQ(SpanSeconds(stamp), CivilSecondsOf(LocalTimeFromStamp(text))) << text;
    }
    const SpanStamp round{2016, 3, 13, 2, 30, 0};
    EXPECT_EQ(SpanStampAt(SpanSeconds(round)), round);
    EXPECT_EQ(SpanStampText(SpanStampAt(SpanSeconds(ReadSpanStamp("20260105250000")))),
              "20260106010000");
    EXPECT_EQ(SpanDateAt(SpanSeconds({1969, 12, 31, 23, 0, 0})), (CivilDate{1969, 12, 31}));
}

TEST(SpanStamp, IsoTextHasTheOffsetWhereTheZoneHasTheTime) {
    const zelvo::test::ScopedTimeZone zone("America/New_York");
    EXPECT_EQ(SpanStampIso({2016, 3, 13, 1, 30, 0}), "2016-03-13T01:30:00-05:00");
    EXPECT_EQ(SpanStampIso({2016, 3, 13, 2, 30, 0}), "2016-03-13T02:30:00");
    EXPECT_EQ(SpanStampIso({2016, 3, 13, 3, 30, 0}), "2016-03-13T03:30:00-04:00");
    EXPECT_EQ(SpanStampDisplay({2016, 3, 13, 2, 0, 0}), "2016-03-13 02:00:00");
}

}  // namespace
}  // namespace zelvo::ostrel::test
