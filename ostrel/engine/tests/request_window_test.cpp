// More than one block request in flight, through a relay that plays a far link on
// loopback: the output is the DVR's file byte for byte at any window, a lost request or a
// wrong block turns the file back to one block at a time from the first missing one, and
// no request ever names a block past the file's last.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <set>

#include "delay_relay.h"
#include "engine_fixture.h"

namespace zelvo::ostrel::test {
namespace {

namespace fs = std::filesystem;
using zelvo::test::ReadFile;

constexpr char kSpan0900[] =
    "/id:3/product:DVR/sdate:20260105090000/edate:20260105090100/ch:0/evid:00";
// 37 blocks: more than the receive buffer holds, fewer than a window of 64.
constexpr size_t kFileSize = 36 * 16384 + 5000;
constexpr int kBlocks = 37;

struct WindowCase {
    int window;
    int ftSpeed;
    int dropEvery;      // every Nth block request lost on the way; 0: none
    const char* fault;  // of dvrsim, or ""
};

class RequestWindowTest : public EngineTest, public ::testing::WithParamInterface<WindowCase> {
  protected:
    void Run(const WindowCase& c) {
        m_file = {"2026-01-05", 1, 0x01, "09_00_00", 600, kFileSize};
        QStringList arguments = ServeRecordings({m_file});
        if (*c.fault != '\0') arguments << "--fault" << c.fault;
        StartDvr(arguments);
        zelvo::dvrsim::relay::RelayOptions options;
        options.targetPort = m_dvr->Port();
        options.delay = std::chrono::milliseconds(2);
        options.dropBlockRequestEvery = c.dropEvery;
        m_relay = std::make_unique<zelvo::dvrsim::relay::DelayRelay>(options);
        std::string error;
        ASSERT_TRUE(m_relay->Start(&error)) << error;
        MakeEngine(kSpan0900, m_relay->Port());
        m_engine->Params().SetRequestWindow(c.window);
        m_engine->Params().SetFtSpeed(static_cast<uint16_t>(c.ftSpeed));
        ASSERT_TRUE(ConnectAndSearch());
        ASSERT_TRUE(TransferAll(std::chrono::seconds(60)));
    }
    void TearDown() override {
        m_engine.reset();
        m_relay.reset();
        EngineTest::TearDown();
    }
    fs::path Target() const { return BackupFolder() / "2026_01_05-09_00_00-01.avi"; }

    Recording m_file{};
    std::unique_ptr<zelvo::dvrsim::relay::DelayRelay> m_relay;
};

TEST_P(RequestWindowTest, CopiesTheFileWholeAndNeverAsksPastItsEnd) {
    const WindowCase c = GetParam();
    Run(c);
    ASSERT_EQ(m_view.m_ended.size(), 1u);
    EXPECT_EQ(m_view.m_ended[0].outcome, FileOutcome::Completed);
    EXPECT_EQ(ReadFile(Target()), RecordingBytes(m_file));
    const std::vector<int> asked = RequestedBlocks(DvrLog("BLOCK_REQUEST"));
    ASSERT_FALSE(asked.empty());
    EXPECT_GE(*std::min_element(asked.begin(), asked.end()), 1);
    EXPECT_LE(*std::max_element(asked.begin(), asked.end()), kBlocks);
    const std::set<int> distinct(asked.begin(), asked.end());
    EXPECT_EQ(distinct.size(), static_cast<size_t>(kBlocks));
    if (c.window == 1) {
        // One block in flight: the DVR never sees a request below one it has seen.
        EXPECT_TRUE(std::is_sorted(asked.begin(), asked.end()));
    }
    if (c.dropEvery > 0) {
        EXPECT_GT(m_relay->DroppedRequests(), 0u);
        // The lost request is asked again only once the blocks after it came, and from
        // then on one after the other up to the end (go-back-N at one block).
        const int lost = c.dropEvery;
        const auto again = std::find(asked.begin() + lost, asked.end(), lost);
        ASSERT_NE(again, asked.end());
        EXPECT_GT(*std::max_element(asked.begin(), again), lost);
        EXPECT_TRUE(std::is_sorted(again, asked.end()));
    }
}

INSTANTIATE_TEST_SUITE_P(Windows, RequestWindowTest,
                         ::testing::Values(WindowCase{1, 0, 0, ""}, WindowCase{8, 0, 0, ""},
                                           WindowCase{32, 0, 0, ""}, WindowCase{32, 1, 0, ""},
                                           // A peer that loses every 10th request, and stale blocks
                                           // after the fallback that must not land in the file.
                                           WindowCase{8, 0, 10, ""}, WindowCase{32, 1, 10, ""},
                                           // Blocks that are not the one asked for, once each.
                                           WindowCase{16, 0, 0, "wrong-block-number=5"},
                                           WindowCase{16, 0, 0, "wrong-block-length=5"}),
                         [](const auto& info) {
                             const WindowCase& c = info.param;
                             std::string name = "Window" + std::to_string(c.window) + "Speed" +
                                                std::to_string(c.ftSpeed);
                             if (c.dropEvery > 0) name += "Drop" + std::to_string(c.dropEvery);
                             if (*c.fault != '\0') {
                                 name += std::string(c.fault).find("number") != std::string::npos
                                             ? "WrongNumber"
                                             : "WrongLength";
                             }
                             return name;
                         });

}  // namespace
}  // namespace zelvo::ostrel::test
