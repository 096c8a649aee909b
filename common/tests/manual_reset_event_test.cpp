/*
 * Checks an event that, once set, releases its waiters and stays set until Reset(), through waits
 * that time out and waits ended by another thread.
 */
#include "zelvo/manual_reset_event.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace zelvo {
namespace {
using namespace std::chrono_literals;

TEST(ManualResetEvent, StaysSetAndWakesEveryWaiterUntilReset) {
    ManualResetEvent event;
    EXPECT_FALSE(event.IsSet());
    EXPECT_FALSE(event.Wait(1ms));
    std::atomic<int> woken{0};
    std::vector<std::thread> waiters;
    waiters.reserve(4);
    for (int i = 0; i < 4; ++i) {
        waiters.emplace_back([&] {
            event.Wait();
            ++woken;
        });
    }
    // Some threads may not have reached Wait() yet; they still return, because the event stays
    // set.
    event.Set();
    for (auto& t : waiters) t.join();
    EXPECT_EQ(woken, 4);
    EXPECT_TRUE(event.IsSet());
    EXPECT_TRUE(event.Wait(0ms));  // stays signalled
    event.Reset();
    EXPECT_FALSE(event.IsSet());
    EXPECT_FALSE(event.Wait(1ms));
    EXPECT_TRUE(ManualResetEvent(true).Wait(0ms));
}

TEST(ManualResetEvent, TimedWaitReturnsWhenSetFromAnotherThread) {
    ManualResetEvent event;
    std::thread setter([&] {
        std::this_thread::sleep_for(5ms);
        event.Set();
    });
    // Ten seconds is only a ceiling: the wait ends once Set() has run, however early that is.
    EXPECT_TRUE(event.Wait(10s));
    setter.join();
}

}  // namespace
}  // namespace zelvo
