// The command line, the show rules, the address forms and the schedule.

#include "window_rules.h"

#include <gtest/gtest.h>

#include <climits>

#include "schedule.h"
#include "server_address.h"
#include "zelvo/window_message.h"

namespace zelvo::kronvel {
namespace {

TEST(CommandLine, ShowKeyIsTakenFromPairs) {
    const struct {
        const char* line;
        const char* show;
    } cases[] = {
        {"/show=true", "true"},
        {"show true", "true"},
        {"/show=TRUE", "TRUE"},    // kept as written, case counts later
        {"/flag /show=true", ""},  // flag=show, then "true" has no value
        {"/show", ""},             // a key alone ends the scan
        {"", ""},
        {"/Show=true", ""},              // keys match with case
        {"/show=1 /show=true", "true"},  // a later pair wins
        {"/other=x //show==true", "true"},
    };
    // The line is streamed into the failure text, since a table-driven failure would otherwise not
    // tell which case broke.
    for (const auto& c : cases) EXPECT_EQ(ShowArgument(c.line), c.show) << c.line;
}

TEST(ShowRules, HideAtStartUnlessAskedToShow) {
    EXPECT_TRUE(HideAtStart("", 0));
    // Only the exact lower-case word asks for showing; any nonzero second argument, negative ones
    // included, also prevents hiding.
    EXPECT_TRUE(HideAtStart("TRUE", 0));
    EXPECT_FALSE(HideAtStart("true", 0));
    EXPECT_FALSE(HideAtStart("", 1));
    EXPECT_FALSE(HideAtStart("", -1));
}

// Commands 0 to 11 each have an action. 12 is the first value past them, and UINTPTR_MAX would
// expose a narrowing of the command to a smaller type.
TEST(ShowRules, ShowCommands) {
    const std::pair<uintptr_t, ShowAction> cases[] = {
        {0, ShowAction::Hide},     {1, ShowAction::Normal},           {2, ShowAction::Minimize},
        {3, ShowAction::Maximize}, {4, ShowAction::Normal},           {5, ShowAction::Normal},
        {6, ShowAction::Minimize}, {7, ShowAction::Minimize},         {8, ShowAction::Normal},
        {9, ShowAction::Normal},   {10, ShowAction::Normal},          {11, ShowAction::Minimize},
        {12, ShowAction::Ignore},  {UINTPTR_MAX, ShowAction::Ignore},
    };
    for (const auto& [command, action] : cases) {
        EXPECT_EQ(ShowActionFor(command), action) << command;
    }
}

TEST(ServerAddressForms, HostAndPort) {
    const struct {
        const char* text;
        const char* host;
        int port;
    } cases[] = {
        {"10.0.0.5", "10.0.0.5", 12300},
        {"10.0.0.5:8000", "10.0.0.5", 8000},
        {"10.0.0.5:", "10.0.0.5", 12300},  // a trailing ':' keeps the default
        {"10.0.0.5:abc", "10.0.0.5", 0},   // a port without digits gives 0
        {"10.0.0.5:80x", "10.0.0.5", 80},
        {"10.0.0.5:8000:9000", "10.0.0.5", 8000},
        {":8000", "8000", 12300},  // leading ':' are skipped
        {"::time.local:123", "time.local", 123},
        {"time.local::5", "time.local", 0},  // the port text ends at the next ':'
        {"", "", 12300},
        {":::", "", 12300},
    };
    for (const auto& c : cases) {
        const ServerAddress address = ParseServerAddress(c.text);
        EXPECT_EQ(address.host, c.host) << c.text;
        EXPECT_EQ(address.port, c.port) << c.text;
    }
}

// Periods are milliseconds in an int. 596 hours is 2,145,600,000, just below INT_MAX
// (2,147,483,647); 597 would be 2,149,200,000, so the plan switches to an hourly timer and counts
// 597 ticks per run. Zero and negative hours arm nothing.
TEST(Schedule, PlansFitTheTimersRange) {
    const struct {
        int32_t hours;
        bool armed;
        int periodMs;
        int64_t ticks;
    } cases[] = {
        {0, false, 0, 0},
        {-5, false, 0, 0},
        {1, true, 3'600'000, 1},
        {24, true, 86'400'000, 1},
        {596, true, 2'145'600'000, 1},
        {597, true, 3'600'000, 597},
        {INT32_MAX, true, 3'600'000, INT32_MAX},
    };
    for (const auto& c : cases) {
        const SchedulePlan plan = PlanSchedule(c.hours);
        EXPECT_EQ(plan.armed, c.armed) << c.hours;
        EXPECT_EQ(plan.periodMs, c.periodMs) << c.hours;
        EXPECT_EQ(plan.ticksPerRun, c.ticks) << c.hours;
    }
}

TEST(Schedule, LongSchedulesRunEveryNthTickAndStopCleanly) {
    // The window only holds the timer; ticks are delivered by calling OnTick by hand, so no real
    // hours pass.
    zelvo::MessageWindow window(
        [](uint32_t, zelvo::WPARAM, zelvo::LPARAM) -> zelvo::LRESULT { return 0; });
    ScheduleTimer timer(window);
    // 600 hours doesn't fit one period, so the timer ticks hourly and OnTick returns true on each
    // 600th call: 1200 ticks give 2 runs.
    timer.Start(600);
    EXPECT_TRUE(window.HasTimer(SYNC_TIMER_ID));
    int runs = 0;
    for (int tick = 0; tick < 1200; ++tick) runs += timer.OnTick();
    EXPECT_EQ(runs, 2);
    // Starting with zero hours has to remove the timer that is already armed, not just skip arming
    // a new one, and later ticks must not count as runs.
    timer.Start(0);
    EXPECT_FALSE(window.HasTimer(SYNC_TIMER_ID));
    EXPECT_FALSE(timer.OnTick());
    // 2 hours is 7,200,000 ms and fits one period, so the first tick is already a run; no count
    // left from the 600-hour schedule may delay it.
    timer.Start(2);
    EXPECT_TRUE(timer.OnTick());  // a short schedule runs on every tick
    timer.Stop();
    EXPECT_FALSE(window.HasTimer(SYNC_TIMER_ID));
}

}  // namespace
}  // namespace zelvo::kronvel
