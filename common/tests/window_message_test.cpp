/*
 * Checks how a MessageWindow delivers posted messages, sent messages and timer ticks to its
 * handler. Each test creates a window on the test's own thread, which thereby owns it, and hands
 * it a Recorder, a lambda or a handler object. Posted messages and calls sent from another thread
 * wait until the owner runs its loop through PumpOneMessage or WaitFor, and the tests use this to
 * fix the order of events. A Send on the owner thread skips the queue.
 */
#include "zelvo/window_message.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "zelvo/test/sandbox.h"

namespace zelvo {
namespace {
using test::NothingHappensFor;
using test::WaitFor;

// Lies above WM_USER, the range left to applications, so it cannot be mistaken for WM_TIMER or
// WM_CLOSE. WM_TEST + 1 is used as a second message.
constexpr uint32_t WM_TEST = WM_USER + 7;

// Records every message with the thread that handled it.
struct Recorder {
    struct Entry {
        uint32_t msg;
        WPARAM wParam;
        LPARAM lParam;
        QThread* thread;
    };
    // Guards entries while messages may still arrive. Tests read entries directly only at points
    // where no handler is running.
    std::mutex mutex;
    std::vector<Entry> entries;

    // The returned function keeps a pointer to this Recorder, so the Recorder must be declared
    // before the window and outlive it. `result` is what a Send to that window returns.
    MessageWindow::Handler Handler(LRESULT result = 0) {
        return [this, result](uint32_t msg, WPARAM w, LPARAM l) {
            std::lock_guard lock(mutex);
            entries.push_back({msg, w, l, QThread::currentThread()});
            return result;
        };
    }
    size_t Count() {
        std::lock_guard lock(mutex);
        return entries.size();
    }
    size_t CountOf(uint32_t msg, WPARAM w) {
        std::lock_guard lock(mutex);
        size_t n = 0;
        // The comparison adds 1 for a match and 0 otherwise.
        for (const Entry& e : entries) n += e.msg == msg && e.wParam == w;
        return n;
    }
};

TEST(WindowMessage, PostsFromOtherThreadsArriveOnTheOwnerThreadInOrder) {
    Recorder recorder;
    MessageWindow window(recorder.Handler());
    constexpr WPARAM kCount = 2000;
    std::thread poster([&] {
        for (WPARAM i = 0; i < kCount; ++i) {
            // The two parameters mirror each other: message 5 carries 5 and -5, which also shows
            // that a negative LPARAM arrives unchanged.
            window.Post(WM_TEST, i, -static_cast<LPARAM>(i));
        }
    });
    // Joined before the loop first runs, so the whole batch of 2000 has been posted by then and
    // has to come out in posting order.
    poster.join();
    // ASSERT, because the loop below indexes entries up to kCount.
    ASSERT_TRUE(WaitFor([&] { return recorder.Count() == kCount; }));
    for (WPARAM i = 0; i < kCount; ++i) {
        const auto& e = recorder.entries[i];
        ASSERT_EQ(e.wParam, i);
        EXPECT_EQ(e.msg, WM_TEST);
        EXPECT_EQ(e.lParam, -static_cast<LPARAM>(i));
        EXPECT_EQ(e.thread, QThread::currentThread());
    }
}

TEST(WindowMessage, PostIsNotHandledBeforeTheLoopRuns) {
    Recorder recorder;
    MessageWindow window(recorder.Handler());
    window.Post(WM_TEST, 1);
    EXPECT_EQ(recorder.Count(), 0u);
    PumpOneMessage();
    EXPECT_EQ(recorder.Count(), 1u);
}

TEST(WindowMessage, PumpInsideAHandlerDeliversMessagesPostedMeanwhile) {
    // A wait loop inside a posted message's handler must see messages posted from
    // another thread while it waits, as the login wait does.
    bool arrived = false;
    bool waited = false;
    // The handler needs the window that is still being constructed, so it goes through this
    // pointer, which is set before the first message is posted.
    MessageWindow* self = nullptr;
    MessageWindow window([&](uint32_t msg, WPARAM, LPARAM) -> LRESULT {
        if (msg == WM_TEST + 1) {
            arrived = true;
        } else if (msg == WM_TEST) {
            // The join makes sure the second message is already posted when the inner loop starts;
            // the handler is then still busy with the first one.
            std::thread poster([&] { self->Post(WM_TEST + 1); });
            poster.join();
            // Without a limit a lost message would hang the test inside the handler. With it
            // `waited` is still set, and the check on `arrived` reports the failure.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            while (!arrived && std::chrono::steady_clock::now() < deadline) PumpOneMessage();
            waited = true;
        }
        return 0;
    });
    self = &window;
    window.Post(WM_TEST);
    ASSERT_TRUE(WaitFor([&] { return waited; }));
    EXPECT_TRUE(arrived);
}

TEST(WindowMessage, SendOnTheOwnerThreadRunsAtOnce) {
    Recorder recorder;
    MessageWindow window(recorder.Handler(1234));
    window.Post(WM_TEST, 1);  // queued before, handled after
    // Returns the handler's own result. The count of 1 afterwards shows that the sent message was
    // handled while the earlier post was still queued.
    EXPECT_EQ(window.Send(WM_TEST, 2, 3), 1234);
    ASSERT_EQ(recorder.Count(), 1u);
    EXPECT_EQ(recorder.entries[0].wParam, 2u);
    EXPECT_EQ(recorder.entries[0].lParam, 3);
    PumpOneMessage();
    EXPECT_EQ(recorder.Count(), 2u);
}

// Returns a value computed from the message, so the test can tell that the parameters reached the
// object and its answer came back: 21 gives 42, and a message other than WM_TEST gives -1.
class Doubler final : public MessageHandler {
  public:
    LRESULT OnWindowMessage(uint32_t msg, WPARAM wParam, LPARAM) override {
        return msg == WM_TEST ? static_cast<LRESULT>(wParam * 2) : -1;
    }
};

TEST(WindowMessage, HandlerObjectGetsTheMessages) {
    Doubler doubler;
    MessageWindow window(&doubler);
    EXPECT_EQ(window.Send(WM_TEST, 21), 42);
    EXPECT_EQ(window.Send(WM_CLOSE), -1);
}

TEST(WindowMessage, SendFromAnotherThreadWaitsForTheOwner) {
    Recorder recorder;
    MessageWindow window(recorder.Handler(77));
    // Atomic because the sender sets it while the test reads it. `result` needs no such care: it
    // is read only after the join.
    std::atomic<bool> returned{false};
    LRESULT result = 0;
    std::thread sender([&] {
        result = window.Send(WM_TEST, 5, 6);
        returned = true;
    });
    // The owner has not run its loop: the sender must still be waiting.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(returned);
    EXPECT_EQ(recorder.Count(), 0u);
    // WaitFor runs the owner's loop, which handles the waiting call and thereby releases the
    // sender.
    ASSERT_TRUE(WaitFor([&] { return returned.load(); }));
    sender.join();
    EXPECT_EQ(result, 77);
    ASSERT_EQ(recorder.Count(), 1u);
    EXPECT_EQ(recorder.entries[0].thread, QThread::currentThread());
    EXPECT_EQ(recorder.entries[0].wParam, 5u);
}

TEST(WindowMessage, SendToAWindowDestroyedBeforeHandlingReturnsZero) {
    Recorder recorder;
    auto window = std::make_unique<MessageWindow>(recorder.Handler(5));
    std::atomic<bool> sending{false};
    std::atomic<bool> returned{false};
    // Starts at -1, and the handler would answer 5, so the 0 expected at the end can only come
    // from the released Send.
    LRESULT result = -1;
    std::thread sender([&] {
        sending = true;
        result = window->Send(WM_TEST);
        returned = true;
    });
    while (!sending) std::this_thread::yield();
    // Let the send reach the queue, then destroy the window without running the loop:
    // the sender must be released rather than wait forever.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    window.reset();
    ASSERT_TRUE(WaitFor([&] { return returned.load(); }));
    sender.join();
    EXPECT_EQ(result, 0);
    EXPECT_EQ(recorder.Count(), 0u);
}

TEST(WindowMessage, QueuedMessagesDieWithTheirWindow) {
    Recorder recorder;
    auto window = std::make_unique<MessageWindow>(recorder.Handler());
    window->Post(WM_TEST, 1);
    window->Post(WM_TEST, 2);
    // The recorder outlives the window, so a message delivered after this point would show up in
    // the count.
    window.reset();
    PumpOneMessage();
    EXPECT_EQ(recorder.Count(), 0u);
}

TEST(WindowMessage, TimersDeliverTheirIdsUntilKilled) {
    Recorder recorder;
    MessageWindow window(recorder.Handler());
    window.SetTimer(7, 5);
    window.SetTimer(9, 5);
    EXPECT_TRUE(window.HasTimer(7));
    ASSERT_TRUE(WaitFor(
        [&] { return recorder.CountOf(WM_TIMER, 7) >= 3 && recorder.CountOf(WM_TIMER, 9) >= 3; }));
    window.KillTimer(7);
    EXPECT_FALSE(window.HasTimer(7));
    // Read right after the kill with no loop run in between, so a later tick of timer 7 would
    // raise the count above this value.
    const size_t sevens = recorder.CountOf(WM_TIMER, 7);
    const size_t nines = recorder.CountOf(WM_TIMER, 9);
    // Timer 9 serves as the clock: with equal intervals, three more of its ticks leave timer 7
    // time for about as many, had it survived.
    ASSERT_TRUE(WaitFor([&] { return recorder.CountOf(WM_TIMER, 9) >= nines + 3; }));
    EXPECT_EQ(recorder.CountOf(WM_TIMER, 7), sevens);
    window.KillTimer(9);
    window.KillTimer(12345);  // unknown ids are ignored
    for (const auto& e : recorder.entries) EXPECT_EQ(e.lParam, 0);
}

TEST(WindowMessage, TimerKilledInsideItsOwnHandlerStops) {
    int ticks = 0;
    MessageWindow* self = nullptr;
    MessageWindow window([&](uint32_t msg, WPARAM w, LPARAM) -> LRESULT {
        if (msg == WM_TIMER && w == 3) {
            ++ticks;
            // Timer 3 removes itself and starts timer 4 within the same call, so the set of timers
            // changes while one of them is being delivered. Timer 4 then removes itself and posts
            // a message the handler ignores.
            self->KillTimer(3);
            self->SetTimer(4, 1);
        } else if (msg == WM_TIMER && w == 4) {
            self->KillTimer(4);
            self->Post(WM_TEST);
        }
        return 0;
    });
    self = &window;
    window.SetTimer(3, 1);
    // Cannot become true too early: timer 4 is set in the same handler call that kills timer 3, so
    // the test never sees a moment between the two.
    ASSERT_TRUE(WaitFor([&] { return !window.HasTimer(3) && !window.HasTimer(4); }));
    // A timer still running after its kill would fire again within a few of its 1 ms ticks.
    EXPECT_TRUE(NothingHappensFor(std::chrono::milliseconds(50), [&] { return ticks > 1; }));
}

TEST(WindowMessage, SetTimerAgainRestartsWithTheSameId) {
    Recorder recorder;
    MessageWindow window(recorder.Handler());
    window.SetTimer(1, 60000);
    // The first interval of 60 s is far longer than WaitFor's ten seconds, so two ticks can arrive
    // in time only if this call replaced it.
    window.SetTimer(1, 5);
    ASSERT_TRUE(WaitFor([&] { return recorder.CountOf(WM_TIMER, 1) >= 2; }));
    window.KillTimer(1);
}

}  // namespace
}  // namespace zelvo
