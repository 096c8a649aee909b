// The client's decisions without its window, against time servers that misbehave on
// loopback: every synchronisation ends in one outcome with its cause in one log line,
// and failures are tried again only when a schedule is set. The clock is a fake one.

#include "sync_service.h"

#include <gtest/gtest.h>

#include <map>

#include "hostile_peer.h"
#include "sync_fixture.h"
#include "window_messages.h"
#include "zelvo/scribo_library.h"
#include "zelvo/test/sandbox.h"

namespace zelvo::kronvel {
namespace {

using namespace std::chrono_literals;
using testing::HostilePeer;
using zelvo::test::WaitFor;

class FakeForm final : public ClientForm {
  public:
    std::string FieldText(int id) const override {
        const auto it = fields.find(id);
        return it == fields.end() ? "" : it->second;
    }
    void SetFieldText(int id, const std::string& text) override { fields[id] = text; }
    void SetStatusText(const std::string& text) override { status = text; }
    void SetWaitCursor(bool) override {}

    std::map<int, std::string> fields;
    std::string status;
};

// The service with its form, log, window and a clock that stands still.
using Client = testing::Wired<SyncService, FakeForm>;

class ServiceTest : public testing::SyncFixture {};

TEST_F(ServiceTest, AMisbehavingServerEndsInOneFailureWithItsCauseAndARetry) {
    const struct {
        HostilePeer::Mode mode;
        const char* name;
        bool shortBound;  // only a mute server needs the bound to end it
        const char* cause;
    } cases[] = {
        {HostilePeer::Mode::Mute, "mute", true, "no answer from 127.0.0.1:"},
        {HostilePeer::Mode::CloseAtOnce, "closes at once", false, "closed before an answer came"},
        {HostilePeer::Mode::CloseOnRequest, "closes on the request", false,
         "closed before an answer came"},
        {HostilePeer::Mode::Garbage, "garbage", false, "closed before an answer came"},
        {HostilePeer::Mode::HugeLength, "huge length", false, "closed before an answer came"},
        {HostilePeer::Mode::EmptyMessages, "empty messages", false,
         "answer shorter than 48 bytes: 0 bytes"},
    };
    for (const auto& c : cases) {
        HostilePeer peer(c.mode);
        ASSERT_TRUE(peer.Listening());
        WriteFile("Kronvel.ini", "[CLIENT]\nTIMER=1\nSERVER=" + peer.Address() + "\n");
        Client client(Api());
        // Bounds that a loaded machine never reaches, except where the test needs one.
        client.subject->Sync().SetBounds(60s, c.shortBound ? 300ms : 60s);
        ASSERT_TRUE(client.subject->Start()) << c.name;
        ASSERT_TRUE(WaitFor([&] { return !client.view.status.empty(); }, 30s)) << c.name;
        EXPECT_EQ(client.view.status, kTextSyncFailed) << c.name;
        EXPECT_FALSE(client.subject->Sync().Pending()) << c.name;
        EXPECT_EQ(client.clock.SetCount(), 0) << c.name;

        const std::vector<std::string> failures = client.log.At(zelvo::kLogFailure);
        ASSERT_EQ(failures.size(), 1u) << c.name << "\n" << client.log.All();
        EXPECT_EQ(failures[0].rfind(std::string(kTextSyncFailed) + " (", 0), 0u) << failures[0];
        EXPECT_NE(failures[0].find(c.cause), std::string::npos) << c.name << ": " << failures[0];
        // A flood of messages is a handful of lines, not one per message.
        EXPECT_LE(client.log.Lines().size(), size_t{1 + ThrottledLog::kBurst}) << client.log.All();
        if (c.mode == HostilePeer::Mode::EmptyMessages) {
            EXPECT_GE(peer.EmptySent(), HostilePeer::kEmptyBurst);
        }

        EXPECT_TRUE(client.subject->RetryArmed()) << c.name;
        EXPECT_EQ(client.subject->Retries().Failures(), 1) << c.name;
        // The client closes its end.
        EXPECT_TRUE(WaitFor([&] {
            int state = -1;
            Api().VantelConnectionStatus(client.subject->Sync().m_hClient, 0, &state);
            return state == VANTEL_STATE_CLOSED;
        })) << c.name;
    }
}

TEST_F(ServiceTest, FailuresAreTriedAgainOnlyWithASchedule) {
    const struct {
        const char* timer;
        bool retry;
    } cases[] = {{"1", true}, {"24", true}, {"0", false}, {"-5", false}};
    for (const auto& c : cases) {
        HostilePeer peer(HostilePeer::Mode::CloseOnRequest);
        WriteFile("Kronvel.ini",
                  std::string("[CLIENT]\nTIMER=") + c.timer + "\nSERVER=" + peer.Address() + "\n");
        Client client(Api());
        ASSERT_TRUE(client.subject->Start());
        ASSERT_TRUE(WaitFor([&] { return client.view.status == kTextSyncFailed; })) << c.timer;
        EXPECT_EQ(client.subject->RetryArmed(), c.retry) << c.timer;
        EXPECT_EQ(client.subject->Retries().Failures(), c.retry ? 1 : 0) << c.timer;
        EXPECT_EQ(client.subject->Schedule().Armed(), c.retry) << c.timer;
    }
}

TEST_F(ServiceTest, TurningTheScheduleOffDropsTheRetryThatWasDue) {
    HostilePeer peer(HostilePeer::Mode::CloseOnRequest);
    WriteFile("Kronvel.ini", "[CLIENT]\nTIMER=1\nSERVER=" + peer.Address() + "\n");
    Client client(Api());
    ASSERT_TRUE(client.subject->Start());
    ASSERT_TRUE(WaitFor([&] { return client.subject->RetryArmed(); }));
    ASSERT_EQ(peer.Connections(), 1);

    client.view.fields[IDC_HOURS] = "0";
    client.subject->Apply();
    EXPECT_FALSE(client.subject->Schedule().Armed());
    client.view.status.clear();
    client.window.Send(zelvo::WM_TIMER, kRetryTimerId, 0);
    EXPECT_FALSE(client.subject->RetryArmed());
    EXPECT_FALSE(client.subject->Sync().Pending());  // no synchronisation was started
    EXPECT_EQ(peer.Connections(), 1);
    // Update still synchronises, and its failure is not tried again.
    client.subject->Synchronize();
    EXPECT_TRUE(WaitFor([&] { return client.view.status == kTextSyncFailed; }));
    EXPECT_EQ(peer.Connections(), 2);
    EXPECT_FALSE(client.subject->RetryArmed());
}

TEST_F(ServiceTest, ARefusedRangeInTheFileIsShownAndLogged) {
    WriteFile("Kronvel.ini", "[CLIENT]\nMIN=30\nMAX=20\n");
    Client client(Api());
    ASSERT_TRUE(client.subject->Start());
    EXPECT_EQ(client.view.status, "Kronvel.ini refused: MIN 30 > MAX 20");
    const auto failures = client.log.At(zelvo::kLogFailure);
    ASSERT_EQ(failures.size(), 1u) << client.log.All();
    EXPECT_EQ(failures[0], "Kronvel.ini refused: MIN 30 > MAX 20 (the range stays 3 to 3600 s)");
}

}  // namespace
}  // namespace zelvo::kronvel
