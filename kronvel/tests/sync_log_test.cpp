// The limit on repeated log lines, and the line that says why the networking library
// cannot serve.

#include "sync_log.h"

#include <gtest/gtest.h>

#include "networking_check.h"
#include "recording_log.h"

namespace zelvo::kronvel {
namespace {

using std::chrono::seconds;
using Time = ThrottledLog::SteadyClock::time_point;

TEST(ThrottledLog, RepeatsAreHeldBackAndCountedOncePerMinute) {
    testing::RecordingLog out;
    Time now{};
    // The log reads the time through this reference, so the test moves it by changing `now` and
    // never waits.
    ThrottledLog log(out, [&now] { return now; });
    for (int i = 0; i < 10; ++i) log.Write(6, "message ignored");
    // Other lines, and the same text at another level, pass on their own.
    log.Write(2, "message ignored");
    log.Write(6, "something else");
    // Of the ten writes three pass and seven are held back. The fourth entry is the other text,
    // which has its own count.
    EXPECT_EQ(out.At(6), (std::vector<std::string>{"message ignored", "message ignored",
                                                   "message ignored", "something else"}));
    EXPECT_EQ(out.At(2), std::vector<std::string>{"message ignored"});

    // Within the minute still held back; after it, the next one carries the count.
    now += seconds(59);
    // At 59 seconds this is the eighth line held back. The next write comes at 61 seconds, past
    // the minute, and reports those 8.
    log.Write(6, "message ignored");
    now += seconds(2);
    out.Clear();
    log.Write(6, "message ignored");
    EXPECT_EQ(out.At(6), std::vector<std::string>{HeldBackText("message ignored", 8)});
    EXPECT_NE(out.All().find("[8 more like this not logged]"), std::string::npos) << out.All();
}

TEST(ThrottledLog, WhatIsHeldBackIsFlushedAndAtTheEnd) {
    // Declared outside the block because the throttled log writes to it once more when it is
    // destroyed.
    testing::RecordingLog out;
    Time now{};
    {
        ThrottledLog log(out, [&now] { return now; });
        for (int i = 0; i < ThrottledLog::kBurst + 4; ++i) log.Write(6, "flood");
        out.Clear();
        log.Flush();
        EXPECT_EQ(out.At(6), std::vector<std::string>{HeldBackText("flood", 4)});
        log.Flush();  // nothing twice
        EXPECT_EQ(out.Lines().size(), 1u);
        // No time has passed, so the flush has not opened a new burst: all of these are held back,
        // and the destructor reports them.
        for (int i = 0; i < ThrottledLog::kBurst; ++i) log.Write(6, "flood");  // 3 over
        out.Clear();
    }
    EXPECT_EQ(out.At(6), std::vector<std::string>{HeldBackText("flood", ThrottledLog::kBurst)});
}

TEST(NetworkingProblem, NamesTheLibraryTheReasonOrTheMissingEntries) {
    vantel::binding::VantelApi complete;
    // The entries have different function types, so one empty function is cast to each. They only
    // serve as non-null pointers; calling one through the wrong type would be undefined.
    const auto any = [](auto& entry) {
        entry = reinterpret_cast<std::remove_reference_t<decltype(entry)>>(+[] {});
    };
    any(complete.VantelInit);
    any(complete.VantelTerm);
    any(complete.VantelClientInit);
    any(complete.VantelClientTerm);
    any(complete.VantelConnectionStatus);
    any(complete.VantelClientConnectW);
    any(complete.VantelSend);
    any(complete.VantelDisconnect);
    // The server entries were not filled in, and still no problem is reported: only what the
    // client calls counts.
    EXPECT_EQ(NetworkingProblem(true, "", complete), "");

    vantel::binding::VantelApi partial = complete;
    partial.VantelSend = nullptr;
    partial.VantelDisconnect = nullptr;
    EXPECT_EQ(NetworkingProblem(true, "", partial),
              "libVantel.so lacks VantelSend, VantelDisconnect, which the client calls");

    const std::string missing =
        NetworkingProblem(false, "libVantel.so: cannot open shared object file", {});
    EXPECT_NE(missing.find("libVantel.so cannot be loaded (libVantel.so: cannot open shared"),
              std::string::npos)
        << missing;
    // An empty load error must still give a readable line.
    EXPECT_NE(NetworkingProblem(false, "", {}).find("no reason given"), std::string::npos);
}

}  // namespace
}  // namespace zelvo::kronvel
