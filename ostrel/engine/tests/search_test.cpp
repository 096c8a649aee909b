// The day list, the channel scan and the ticks of the span, against the simulated DVR.

#include <gtest/gtest.h>

#include <algorithm>

#include "engine_fixture.h"
#include "lang_texts.h"

namespace ostrel::test {
namespace {

// The channels of the file-list requests, in the order the DVR got them.
std::vector<int> ScannedChannels(const std::vector<std::string>& lines) {
    std::vector<int> channels;
    for (const std::string& line : lines) {
        const auto at = line.find("channel=");
        if (at != std::string::npos) channels.push_back(std::atoi(line.c_str() + at + 8));
    }
    return channels;
}

std::vector<std::string> TickedKeys(const COstrelEngine& engine) {
    std::vector<std::string> keys;
    for (size_t i = 0; i < EngineProbe::m_arrFileKeys(engine).size(); ++i) {
        if (engine.FileChecked()[i] == 1) keys.push_back(EngineProbe::m_arrFileKeys(engine)[i]);
    }
    return keys;
}

struct ScanCase {
    std::vector<int> channels;  // channels with recordings on the day
    int channelCount;           // in the login reply
    int startIndex;             // "/ch:"
    int parts;                  // list parts
    std::vector<int> expected;  // channels asked for, in order
};

class ChannelScanTest : public EngineTest, public ::testing::WithParamInterface<ScanCase> {};

TEST_P(ChannelScanTest, AsksEachPresentChannelThenTheStartChannel) {
    const ScanCase c = GetParam();
    std::vector<Recording> recordings;
    for (const int channel : c.channels) {
        recordings.push_back({"2026-01-05", channel, 0x01, "09_00_00", 600, 1000});
        recordings.push_back({"2026-01-05", channel, 0x01, "10_00_00", 600, 1000});
    }
    QStringList arguments = ServeRecordings(recordings);
    arguments << "--channels" << QString::number(c.channelCount) << "--parts"
              << QString::number(c.parts);
    StartDvr(arguments);
    MakeEngine("/id:3/product:DVR/sdate:20260105090000/edate:20260105093000/ch:" +
                   std::to_string(c.startIndex) + "/evid:00",
               m_dvr->Port());
    ASSERT_TRUE(ConnectAndSearch());
    EXPECT_EQ(ScannedChannels(DvrLog("SEARCH file-list")), c.expected);
    for (const int channel : c.channels) {
        EXPECT_TRUE(m_engine->FindChannelItem(channel)) << channel;
    }
    EXPECT_EQ(m_engine->FileCount(),
              static_cast<int>(2 * std::count_if(c.channels.begin(), c.channels.end(),
                                                 [&](int ch) { return ch <= c.channelCount; })));
    EXPECT_EQ(m_view.LastState(), STATE_FILES_LOADED);
    // The 09:00 file of the start channel is ticked, nothing else.
    const std::string key = "09_00_00#" + std::to_string(c.startIndex + 1) + "-0";
    EXPECT_EQ(TickedKeys(*m_engine), std::vector<std::string>{key});
}

INSTANTIATE_TEST_SUITE_P(
    Masks, ChannelScanTest,
    ::testing::Values(ScanCase{{1, 3}, 4, 0, 1, {1, 3, 1}},  // mask 0x5
                      ScanCase{{1, 2}, 4, 1, 1, {1, 2, 2}},  // tries 3, 4, 5, then final
                      ScanCase{{1, 3}, 4, 2, 3, {1, 3, 3}},  // lists in three parts
                      ScanCase{{2, 6}, 4, 1, 1, {2, 2}}));   // channel 6 is above the count

class SearchTest : public EngineTest {};

TEST_F(SearchTest, SpanStartInsideAFileMovesBackToThatFile) {
    StartDvr(ServeRecordings({{"2026-01-05", 1, 0x01, "09_00_00", 600, 1000},
                              {"2026-01-05", 1, 0x01, "09_10_00", 600, 1000},
                              {"2026-01-05", 1, 0x01, "09_20_00", 600, 1000},
                              {"2026-01-05", 1, 0x01, "09_30_00", 600, 1000}}));
    MakeEngine("/id:3/product:DVR/sdate:20260105091500/edate:20260105092500/ch:0/evid:00",
               m_dvr->Port());
    ASSERT_TRUE(ConnectAndSearch());
    EXPECT_EQ(TickedKeys(*m_engine), (std::vector<std::string>{"09_10_00#1-1", "09_20_00#1-2"}));
    EXPECT_EQ(EngineProbe::m_arrFileKeys(*m_engine).size(), 4u);
    TreeItem* channel = FindChildByText(m_engine->ChannelRoot(), "Channel 01");
    ASSERT_NE(channel, nullptr);
    EXPECT_TRUE(CChannelTreeModel::IsTicked(channel));
    EXPECT_TRUE(channel->expanded);
    EXPECT_TRUE(CChannelTreeModel::IsTicked(m_engine->ChannelRoot()));
}

TEST_F(SearchTest, FilesAtTheSameStartDifferOnlyInTheirIndex) {
    StartDvr(ServeRecordings({{"2026-01-05", 1, 0x01, "09_00_00", 600, 1000},
                              {"2026-01-05", 1, 0x01, "09_00_00", 300, 1000}}));
    MakeEngine("/id:3/product:DVR/sdate:20260105090000/edate:20260105090100/ch:0/evid:00",
               m_dvr->Port());
    ASSERT_TRUE(ConnectAndSearch());
    EXPECT_EQ(EngineProbe::m_arrFileKeys(*m_engine),
              (std::vector<std::string>{"09_00_00#1-0", "09_00_00#1-1"}));
    EXPECT_EQ(TickedKeys(*m_engine), EngineProbe::m_arrFileKeys(*m_engine));
    TreeItem* channel = FindChildByText(m_engine->ChannelRoot(), "Channel 01");
    ASSERT_NE(channel, nullptr);
    ASSERT_EQ(channel->children.size(), 2u);
    // Both items show the same time; their data tells them apart.
    EXPECT_NE(channel->children[0]->data, channel->children[1]->data);
}

TEST_F(SearchTest, DayWithoutTheModeShowsMessage116AndEndsTheSearch) {
    StartDvr(ServeRecordings({{"2026-01-05", 1, 0x01, "09_00_00", 600, 1000}}));
    MakeEngine("/id:3/product:DVR/sdate:20260105090000/edate:20260105100000/ch:0/evid:02",
               m_dvr->Port());
    ASSERT_TRUE(ConnectAndSearch());
    EXPECT_TRUE(m_view.SawMessage(MSG_NO_RECORD_IN_MODE.key));
    EXPECT_TRUE(DvrLog("SEARCH file-list").empty());
    EXPECT_EQ(m_engine->FileCount(), 0);
    EXPECT_FALSE(m_view.m_busy);
    EXPECT_EQ(m_engine->Calendar().InputEnabled(), 1);
}

TEST_F(SearchTest, EmptyDayListSaysThereIsNoRecordedInfo) {
    std::filesystem::create_directories(Sandbox() / "empty");
    StartDvr({"--recordings", QString::fromStdString((Sandbox() / "empty").string())});
    MakeEngine("/id:3/product:DVR/sdate:20260105090000/edate:20260105100000/ch:0/evid:00",
               m_dvr->Port());
    ASSERT_TRUE(ConnectAndSearch());
    EXPECT_TRUE(m_view.SawText(NO_RECORDED_INFO_TEXT));
    EXPECT_FALSE(m_view.SawMessage(MSG_NO_RECORD_IN_MODE.key));
}

TEST_F(SearchTest, WithoutStartDateTheCalendarIsUsableAfterLogin) {
    StartDvr({});
    MakeEngine("/id:3/product:DVR/sdate:00000000000000/edate:00000000000000/ch:0/evid:00",
               m_dvr->Port());
    m_engine->OpenSession(m_engine->Address(), m_engine->Port(), m_engine->Channel());
    // The day list completes; without a start day there is nothing to scan yet.
    ASSERT_TRUE(zelvo::test::WaitFor([&] { return m_view.m_searches == 1; }));
    EXPECT_EQ(EngineProbe::m_listDays(*m_engine).size(), 3u);
    EXPECT_EQ(m_engine->Calendar().InputEnabled(), 1);
    EXPECT_TRUE(std::any_of(m_view.m_states.begin(), m_view.m_states.end(),
                            [](const ControlStates& s) { return s.calendarWindow == Usable::On; }));
    EXPECT_TRUE(DvrLog("SEARCH file-list").empty());

    // A picked day scans that day.
    EngineProbe::m_timeSelected(m_engine->Calendar()) = EngineProbe::m_listDays(*m_engine)[1].day;
    m_engine->Window()->Post(WM_CALENDAR_SELCHANGE, 0, 0);
    ASSERT_TRUE(zelvo::test::WaitFor([&] { return m_view.m_searches == 2; }));
    EXPECT_EQ(DvrLog("day=2026-01-06").size(), 5u);  // four channels and the final one
    EXPECT_GT(m_engine->FileCount(), 0);
    EXPECT_TRUE(TickedKeys(*m_engine).empty());
}

TEST_F(SearchTest, ModeChangeWhileNotConnectedDoesNothing) {
    MakeEngine("/id:3/product:DVR/sdate:20260105090000/edate:20260105100000/ch:0/evid:00",
               zelvo::test::FreeLoopbackPort());
    m_engine->OnSearchModeChanged(2);
    EXPECT_EQ(m_engine->SearchMode(), 0);
    EXPECT_FALSE(m_view.SawState(STATE_CONNECTED));
}

}  // namespace
}  // namespace ostrel::test
