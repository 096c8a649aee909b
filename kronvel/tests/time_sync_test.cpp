// Synchronisations through the real libVantel: against kronvel-timeserver, against an
// in-process server with crafted answers, and the connection rules with a fake library.

#include "time_sync.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <thread>

#include "clock_packet.h"
#include "sync_fixture.h"
#include "timeserver_process.h"
#include "window_messages.h"
#include "zelvo/scribo_library.h"
#include "zelvo/test/sandbox.h"

namespace zelvo::kronvel {
namespace {

// The peer of these tests speaks the clock protocol.
using namespace zelvo::clock;

using namespace std::chrono_literals;
using zelvo::test::NothingHappensFor;
using zelvo::test::WaitFor;

// Runs synchronisations through TimeSync and checks the status text, the last outcome and how
// often the clock was set. Engine joins a FakeClock, a FakeView and a message window to one
// TimeSync, and SyncTest sets up the library and the accepted range. A test puts an address in the
// view, calls StartClient and then Synchronize, and waits, since answers come back later through
// the library's event callback and the window. The other end is a TimeServerProcess, a
// ScriptedServer in this process, or FakeLibrary, which makes no connection at all.
constexpr int64_t kSecond = kFileTimePerSecond;

// Holds what the engine shows. The status starts empty, and tests wait for a text in it as the
// sign that a synchronisation has ended, so a second one judged that way needs a new view.
class FakeView final : public SyncView {
  public:
    void SaveSettings() override { ++saves; }
    std::string AddressText() const override { return address; }
    void SetStatusText(const std::string& text) override { status = text; }
    void SetWaitCursor(bool on) override {
        waitCursor = on;
        ++cursorChanges;
    }

    std::string address;
    std::string status;
    int saves = 0;
    bool waitCursor = false;
    int cursorChanges = 0;
};

// The engine with its window, view, log and a clock that stands still at the real time.
using Engine = testing::Wired<TimeSync, FakeView>;

class SyncTest : public testing::SyncFixture {};

TEST_F(SyncTest, AgainstTheTimeServerTheClockMovesByTheServersOffset) {
    const struct {
        const char* offset;
        bool applied;
        const char* status;
    } cases[] = {{"10", true, kTextSyncSuccess},
                 {"-30.25", true, kTextSyncSuccess},
                 // Within MIN: nothing to do, which is no failure.
                 {"2.5", false, kTextInStep},
                 {"7200", false, kTextSyncFailed}};
    for (const auto& c : cases) {
        testing::TimeServerProcess server(c.offset);
        ASSERT_TRUE(server.Started());
        Engine engine(Api());
        const int64_t before = engine.clock.Now();
        engine.view.address = server.Address();
        ASSERT_TRUE(engine.subject->StartClient());
        engine.subject->Synchronize();
        ASSERT_TRUE(WaitFor([&] { return !engine.view.status.empty(); })) << c.offset;
        EXPECT_EQ(engine.view.status, c.status) << c.offset;
        EXPECT_EQ(engine.clock.SetCount(), c.applied ? 1 : 0) << c.offset;
        if (c.applied) {
            const double moved = static_cast<double>(engine.clock.Now() - before) / kSecond;
            EXPECT_NEAR(moved, std::stod(c.offset), 0.5) << c.offset;
        }
        EXPECT_EQ(engine.view.saves, 1);
        EXPECT_FALSE(engine.view.waitCursor);
        // The connection is closed once the answer is handled.
        EXPECT_TRUE(WaitFor([&] {
            int state = -1;
            Api().VantelConnectionStatus(engine.subject->m_hClient, 0, &state);
            return state == VANTEL_STATE_CLOSED;
        }));
    }
}

TEST_F(SyncTest, RefusedConnectionIsReported) {
    Engine engine(Api());
    engine.view.address = "127.0.0.1:" + std::to_string(zelvo::test::FreeLoopbackPort());
    ASSERT_TRUE(engine.subject->StartClient());
    engine.subject->Synchronize();
    ASSERT_TRUE(WaitFor([&] { return !engine.view.status.empty(); }));
    EXPECT_EQ(engine.view.status, kTextConnectFailed);
    EXPECT_EQ(engine.clock.SetCount(), 0);
}

// A server in this process whose answers a test writes; it counts connections.
class ScriptedServer final {
  public:
    using Reply = std::function<std::vector<std::string>(const std::string& request)>;

    ScriptedServer(const vantel::binding::VantelApi& api, Reply reply)
        : m_api(api), m_reply(std::move(reply)) {
        for (int attempt = 0; attempt < 5 && !m_handle; ++attempt) {
            m_port = zelvo::test::FreeLoopbackPort();
            SERVER_INIT_PARAMS params{};
            params.port = static_cast<uint16_t>(m_port);
            params.eventProc = &ScriptedServer::Proc;
            params.context = this;
            m_handle = api.VantelServerInit(&params);
        }
    }
    ~ScriptedServer() {
        if (m_handle) m_api.VantelServerTerm(m_handle);
    }
    std::string Address() const { return "127.0.0.1:" + std::to_string(m_port); }
    int Connections() const { return m_connections; }

  private:
    static void Proc(void* context, int connection, int event, const void* data, uint32_t n) {
        auto* self = static_cast<ScriptedServer*>(context);
        // Counted before the check for a reply, so a server made with a null function still counts
        // its connections.
        if (event == VANTEL_EVENT_CONNECTED) ++self->m_connections;
        if (event != VANTEL_EVENT_RECEIVED || !self->m_reply) return;
        for (const std::string& answer :
             self->m_reply(std::string(static_cast<const char*>(data), n))) {
            const void* buffers[1] = {answer.data()};
            const uint32_t lengths[1] = {static_cast<uint32_t>(answer.size())};
            self->m_api.VantelSend(self->m_handle, connection, buffers, lengths, 1, 1, 0, 0);
        }
    }

    const vantel::binding::VantelApi& m_api;
    Reply m_reply;
    // Atomic because Proc, called from the library, can read it while the constructor is still
    // storing it.
    std::atomic<VANTEL_HANDLE> m_handle{0};
    int m_port = 0;
    std::atomic<int> m_connections{0};
};

// The request with T2 = T3 = T1 + 10 s, then changed by `edit`.
std::string TenSecondsAhead(const std::string& request,
                            const std::function<void(std::string&)>& edit = nullptr) {
    std::string answer = request;
    CLOCK_PACKET fields{};
    if (ReadClockPacket(reinterpret_cast<const uint8_t*>(request.data()), request.size(),
                        &fields) != PacketError::None) {
        return answer;
    }
    ClockBytes bytes{};
    // ReadClockPacket has accepted the length by now, so a whole packet can be copied; an
    // unreadable request was sent back unchanged.
    std::memcpy(bytes.data(), request.data(), bytes.size());
    // With our clock standing still the answer arrives at T4 = T1, so the offset is ((T2 - T1) +
    // (T3 - T4)) / 2 = (10 + 10) / 2 = 10 s and the round trip is 0.
    StampServerTimes(&bytes, fields.t1 + 10 * kSecond, fields.t1 + 10 * kSecond);
    answer.assign(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (edit) edit(answer);
    return answer;
}

TEST_F(SyncTest, OnlyAWellFormedAnswerToOurRequestMovesTheClock) {
    const struct {
        const char* name;
        ScriptedServer::Reply reply;
        bool refuse;
        bool success;
    } cases[] = {
        {"answer 10 s ahead", [](const std::string& r) { return std::vector{TenSecondsAhead(r)}; },
         false, true},
        {"the same answer twice sets the clock once",
         [](const std::string& r) {
             return std::vector{TenSecondsAhead(r), TenSecondsAhead(r)};
         },
         false, true},
        {"another request's T1",
         [](const std::string& r) {
             return std::vector{TenSecondsAhead(r, [](std::string& a) { a[8] ^= 1; })};
         },
         false, false},
        {"start marker differs",
         [](const std::string& r) {
             return std::vector{TenSecondsAhead(r, [](std::string& a) { a[0] = 'X'; })};
         },
         false, false},
        {"end marker differs",
         [](const std::string& r) {
             return std::vector{TenSecondsAhead(r, [](std::string& a) { a[43] = 'X'; })};
         },
         false, false},
        {"47 bytes",
         [](const std::string& r) {
             return std::vector{TenSecondsAhead(r, [](std::string& a) { a.resize(47); })};
         },
         false, false},
        {"the system refuses the time",
         [](const std::string& r) { return std::vector{TenSecondsAhead(r)}; }, true, false},
    };
    for (const auto& c : cases) {
        ScriptedServer server(Api(), c.reply);
        Engine engine(Api());
        // An answer to another request is no answer: that one ends by the bound.
        const bool otherRequest = std::string(c.name) == "another request's T1";
        engine.subject->SetBounds(60s, otherRequest ? 300ms : 60s);
        engine.clock.RefuseSetting(c.refuse);
        const int64_t before = engine.clock.Now();
        engine.view.address = server.Address();
        ASSERT_TRUE(engine.subject->StartClient());
        engine.subject->Synchronize();
        ASSERT_TRUE(WaitFor([&] { return !engine.view.status.empty(); })) << c.name;
        // Let a second answer, if any, arrive and be judged.
        NothingHappensFor(100ms);
        EXPECT_EQ(engine.view.status, c.success ? kTextSyncSuccess : kTextSyncFailed) << c.name;
        EXPECT_EQ(engine.clock.SetCount(), c.success ? 1 : 0) << c.name;
        EXPECT_EQ(engine.clock.Now() - before, c.success ? 10 * kSecond : 0) << c.name;
    }
}

// An answer that takes too long to come, or one far larger than the 48 bytes asked for,
// moves nothing: the first is refused for its round trip, the second by the connection
// before it is held whole.
TEST_F(SyncTest, SlowOrOversizedAnswersAreRefused) {
    const struct {
        const char* name;
        int64_t roundTrip;  // time that passes on our clock before the answer comes
        size_t size;        // of the answer
        bool success;
    } cases[] = {
        {"2.9 s round trip", 29 * kSecond / 10, 48, true},
        {"3.1 s round trip", 31 * kSecond / 10, 48, false},
        {"51 s round trip", 51 * kSecond, 48, false},
        {"100 KiB answer", 0, size_t{100} * 1024, false},
    };
    for (const auto& c : cases) {
        std::atomic<FakeClock*> clock{nullptr};
        ScriptedServer server(Api(), [&](const std::string& request) {
            if (clock.load()) clock.load()->Advance(c.roundTrip);
            std::string answer = TenSecondsAhead(request);
            answer.resize(std::max(answer.size(), c.size), 'x');
            return std::vector{answer};
        });
        Engine engine(Api());
        clock = &engine.clock;
        engine.view.address = server.Address();
        ASSERT_TRUE(engine.subject->StartClient());
        engine.subject->Synchronize();
        if (c.size > kClockPacketSize) {
            // The connection is closed before the answer is held: no answer is judged,
            // nothing is set, and the close is the synchronisation's failure.
            EXPECT_TRUE(WaitFor([&] {
                int state = -1;
                Api().VantelConnectionStatus(engine.subject->m_hClient, 0, &state);
                return server.Connections() == 1 && state == VANTEL_STATE_CLOSED;
            })) << c.name;
            ASSERT_TRUE(WaitFor([&] { return !engine.view.status.empty(); })) << c.name;
            EXPECT_EQ(engine.view.status, kTextSyncFailed) << c.name;
            ASSERT_TRUE(engine.subject->LastOutcome().has_value()) << c.name;
            EXPECT_FALSE(engine.subject->LastOutcome()->answered) << c.name;
            EXPECT_NE(engine.subject->LastOutcome()->detail.find("closed before an answer came"),
                      std::string::npos)
                << engine.subject->LastOutcome()->detail;
        } else {
            ASSERT_TRUE(WaitFor([&] { return !engine.view.status.empty(); })) << c.name;
            EXPECT_EQ(engine.view.status, c.success ? kTextSyncSuccess : kTextSyncFailed) << c.name;
            ASSERT_TRUE(engine.subject->LastOutcome().has_value());
            EXPECT_EQ(engine.subject->LastOutcome()->roundTrip, c.roundTrip) << c.name;
            EXPECT_EQ(engine.subject->LastOutcome()->tooSlow, !c.success) << c.name;
        }
        EXPECT_EQ(engine.clock.SetCount(), c.success ? 1 : 0) << c.name;
    }
}

// An answer refused for its round trip is a failure even when its stamps would put the
// clock in step: they cannot be trusted.
TEST_F(SyncTest, ASlowAnswerIsNeverInStep) {
    std::atomic<FakeClock*> clock{nullptr};
    ScriptedServer server(Api(), [&](const std::string& request) {
        if (clock.load()) clock.load()->Advance(31 * kSecond / 10);
        return std::vector{TenSecondsAhead(request, [](std::string& answer) {
            CLOCK_PACKET fields{};
            ReadClockPacket(reinterpret_cast<const uint8_t*>(answer.data()), answer.size(),
                            &fields);
            ClockBytes bytes{};
            std::memcpy(bytes.data(), answer.data(), bytes.size());
            // Half the round trip each way: an offset of zero.
            StampServerTimes(&bytes, fields.t1 + 155 * kSecond / 100,
                             fields.t1 + 155 * kSecond / 100);
            answer.assign(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        })};
    });
    Engine engine(Api());
    clock = &engine.clock;
    engine.view.address = server.Address();
    ASSERT_TRUE(engine.subject->StartClient());
    engine.subject->Synchronize();
    ASSERT_TRUE(WaitFor([&] { return !engine.view.status.empty(); }));
    ASSERT_TRUE(engine.subject->LastOutcome().has_value());
    EXPECT_EQ(engine.subject->LastOutcome()->decision.verdict, AnswerVerdict::InStep);
    EXPECT_TRUE(engine.subject->LastOutcome()->tooSlow);
    EXPECT_EQ(engine.view.status, kTextSyncFailed);
    EXPECT_EQ(engine.clock.SetCount(), 0);
}

TEST_F(SyncTest, AnOpenConnectionIsClosedBeforeTheNextConnect) {
    ScriptedServer silent(Api(), nullptr);
    Engine engine(Api());
    int pauses = 0;
    engine.subject->SetPause([&](std::chrono::milliseconds ms) {
        EXPECT_EQ(ms, 1000ms);
        ++pauses;
        std::this_thread::sleep_for(20ms);
    });
    engine.view.address = silent.Address();
    // The bound on the answer is far off: this test is about the second Update.
    engine.subject->SetBounds(60s, 60s);
    ASSERT_TRUE(engine.subject->StartClient());
    engine.subject->Synchronize();
    ASSERT_TRUE(WaitFor([&] { return silent.Connections() == 1; }));
    ASSERT_TRUE(WaitFor([&] {
        int state = -1;
        Api().VantelConnectionStatus(engine.subject->m_hClient, 0, &state);
        return state == VANTEL_STATE_CONNECTED;
    }));
    engine.subject->Synchronize();
    EXPECT_GE(pauses, 1);
    EXPECT_TRUE(WaitFor([&] { return silent.Connections() == 2; }));
    // The first one was given up for the second, which still waits: nothing reported.
    EXPECT_TRUE(engine.view.status.empty());
    EXPECT_TRUE(engine.subject->Pending());
}

// A stand-in library that counts calls and reports a fixed connection state.
struct FakeLibrary {
    static inline std::atomic<int> state{VANTEL_STATE_CLOSED};
    static inline std::atomic<int> disconnects{0};
    static inline std::atomic<int> connects{0};

    static vantel::binding::VantelApi Api() {
        state = VANTEL_STATE_CLOSED;
        disconnects = 0;
        connects = 0;
        vantel::binding::VantelApi api;
        api.VantelClientInit = [](const CLIENT_INIT_PARAMS*) -> VANTEL_HANDLE { return 7; };
        api.VantelConnectionStatus = [](VANTEL_HANDLE, int, int* s) {
            *s = state;
            return 0;
        };
        api.VantelDisconnect = [](VANTEL_HANDLE, int) {
            ++disconnects;
            return 0;
        };
        api.VantelClientConnectW = [](VANTEL_HANDLE, int, const wchar_t*, int) {
            ++connects;
            return 0;
        };
        return api;
    }
};

TEST_F(SyncTest, ABusyConnectionIsGivenUpAfterSixtyAttempts) {
    const vantel::binding::VantelApi api = FakeLibrary::Api();
    Engine engine(api);
    int pauses = 0;
    engine.subject->SetPause([&](std::chrono::milliseconds) { ++pauses; });
    engine.view.address = "10.0.0.5";
    ASSERT_TRUE(engine.subject->StartClient());
    FakeLibrary::state = VANTEL_STATE_CONNECTED;
    engine.subject->Synchronize();
    EXPECT_EQ(FakeLibrary::disconnects, 60);
    EXPECT_EQ(pauses, 60);
    EXPECT_EQ(FakeLibrary::connects, 0);
    EXPECT_FALSE(engine.view.waitCursor);
    // Given up, but not in silence: a clock kept unattended must not stop unnoticed.
    EXPECT_TRUE(WaitFor([&] { return engine.view.status == kTextSyncFailed; }));
    EXPECT_NE(engine.log.All().find("still busy after 60 attempts"), std::string::npos)
        << engine.log.All();

    FakeLibrary::state = VANTEL_STATE_CLOSED;
    engine.subject->Synchronize();
    EXPECT_EQ(FakeLibrary::connects, 1);
}

TEST_F(SyncTest, NoConnectionWithoutAHostOrWithoutAClient) {
    const vantel::binding::VantelApi api = FakeLibrary::Api();
    Engine engine(api);
    // Before StartClient there is no client handle: nothing is called.
    engine.view.address = "10.0.0.5";
    engine.subject->Synchronize();
    EXPECT_EQ(FakeLibrary::connects, 0);
    EXPECT_EQ(engine.view.saves, 1);  // the fields are still stored

    ASSERT_TRUE(engine.subject->StartClient());
    for (const char* address : {"", ":", ":::"}) {
        engine.view.address = address;
        engine.subject->Synchronize();
        EXPECT_EQ(FakeLibrary::connects, 0) << address;
        EXPECT_FALSE(engine.view.waitCursor);
    }
}

TEST_F(SyncTest, EventsBeforeTheClientIsReadyOrForOtherConnectionsAreDropped) {
    const vantel::binding::VantelApi api = FakeLibrary::Api();
    Engine engine(api);
    const ClockBytes junk{};
    TimeSync::ClientEventProc(engine.subject.get(), 0, VANTEL_EVENT_CONNECT_FAILED, nullptr, 0);
    ASSERT_TRUE(engine.subject->StartClient());
    TimeSync::ClientEventProc(engine.subject.get(), 1, VANTEL_EVENT_CONNECT_FAILED, nullptr, 0);
    TimeSync::ClientEventProc(engine.subject.get(), 0, -1, nullptr, 0);
    TimeSync::ClientEventProc(engine.subject.get(), 0, 6, junk.data(), 48);
    EXPECT_TRUE(NothingHappensFor(50ms, [&] {
        return !engine.view.status.empty() || engine.subject->LastOutcome().has_value();
    }));
    EXPECT_TRUE(engine.view.status.empty());
    EXPECT_FALSE(engine.subject->LastOutcome().has_value());

    TimeSync::ClientEventProc(engine.subject.get(), 0, VANTEL_EVENT_CONNECT_FAILED, nullptr, 0);
    EXPECT_TRUE(WaitFor([&] { return engine.view.status == kTextConnectFailed; }));
    // A message when no synchronisation waits for one is not used, and reports nothing.
    TimeSync::ClientEventProc(engine.subject.get(), 0, VANTEL_EVENT_RECEIVED, junk.data(), 48);
    EXPECT_TRUE(NothingHappensFor(50ms, [&] { return engine.subject->LastOutcome().has_value(); }));
    EXPECT_FALSE(engine.subject->LastOutcome().has_value());
    EXPECT_EQ(engine.view.status, kTextConnectFailed);
    EXPECT_EQ(engine.clock.SetCount(), 0);
}

// Each synchronisation that ends says so in one line, with what was found: the round
// trip of a slow answer is its one reason, not followed by a second judgement.
TEST_F(SyncTest, EachOutcomeIsOneLogLine) {
    const struct {
        const char* name;
        int64_t ahead;      // the server's stamps, after T1
        int64_t roundTrip;  // time that passes on our clock before the answer comes
        bool refuse;
        int level;
        const char* line;
        const char* absent;
    } cases[] = {
        {"applied", 10 * kSecond, 0, false, zelvo::kLogNotice,
         "Synchronization success. (offset 100000000 x 100 ns, round trip 0 ms)", nullptr},
        {"in step", kSecond, 0, false, zelvo::kLogNotice,
         "Clock already in step. (offset 10000000 x 100 ns)", nullptr},
        {"slow", 10 * kSecond, 31 * kSecond / 10, false, zelvo::kLogFailure,
         "Synchronization failed. (round trip of 3100 ms is longer than 3000 ms, so its offset",
         "refused by the system"},
        {"refused by the system", 10 * kSecond, 0, true, zelvo::kLogFailure,
         "Synchronization failed. (correction of offset 100000000 x 100 ns refused by the "
         "system: Operation not permitted (errno 1))",
         nullptr},
        {"out of range", 7200 * kSecond, 0, false, zelvo::kLogFailure,
         "Synchronization failed. (correction outside the configured range: 7200 s, range 3 to "
         "3600 s)",
         nullptr},
    };
    for (const auto& c : cases) {
        std::atomic<FakeClock*> clock{nullptr};
        ScriptedServer server(Api(), [&](const std::string& request) {
            if (clock.load()) clock.load()->Advance(c.roundTrip);
            CLOCK_PACKET fields{};
            ReadClockPacket(reinterpret_cast<const uint8_t*>(request.data()), request.size(),
                            &fields);
            ClockBytes bytes{};
            std::memcpy(bytes.data(), request.data(), bytes.size());
            // Both stamps half a round trip after T1, plus the offset.
            const uint64_t at = fields.t1 + c.ahead + c.roundTrip / 2;
            StampServerTimes(&bytes, at, at);
            return std::vector{std::string(reinterpret_cast<const char*>(bytes.data()), 48)};
        });
        Engine engine(Api());
        clock = &engine.clock;
        engine.clock.RefuseSetting(c.refuse);
        engine.view.address = server.Address();
        ASSERT_TRUE(engine.subject->StartClient());
        engine.subject->Synchronize();
        ASSERT_TRUE(WaitFor([&] { return !engine.view.status.empty(); })) << c.name;
        NothingHappensFor(100ms);  // anything logged late is counted too
        const auto lines = engine.log.Lines();
        ASSERT_EQ(lines.size(), 1u) << c.name << "\n" << engine.log.All();
        EXPECT_EQ(lines[0].first, c.level) << c.name;
        EXPECT_EQ(lines[0].second.rfind(c.line, 0), 0u) << c.name << ": " << lines[0].second;
        if (c.absent) {
            EXPECT_EQ(lines[0].second.find(c.absent), std::string::npos) << lines[0].second;
        }
    }
}

}  // namespace
}  // namespace zelvo::kronvel
