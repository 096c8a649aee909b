// The day list, the channel scan and the ticks of the span, against the simulated DVR.

#include <gtest/gtest.h>

#include <algorithm>

#include "engine_fixture.h"
#include "file_key.h"
#include "lang_texts.h"
#include "report_file.h"

namespace zelvo::ostrel::test {

using namespace dvr;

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
        if (EngineProbe::m_arrFileChecked(engine)[i] == 1)
            keys.push_back(EngineProbe::m_arrFileKeys(engine)[i]);
    }
    return keys;
}

struct ScanCase {
    std::vector<int> channels;  // channels with recordings on the day
    int channelCount;           // in the login reply
    int startIndex;             // "/ch:"
    int parts;                  // list parts
    std::vector<int> expected;  // channels asked for, in order
    bool unevenParts = false;   // parts numbered 0, 2, 4, ...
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
    if (c.unevenParts)
        arguments << "--fault"
                  << "uneven-parts";
    StartDvr(arguments);
    MakeEngine("/id:3/product:DVR/sdate:20260105090000/edate:20260105093000/ch:" +
                   std::to_string(c.startIndex) + "/evid:00",
               m_dvr->Port());
    ASSERT_TRUE(ConnectAndSearch());
    EXPECT_EQ(ScannedChannels(DvrLog("SEARCH file-list")), c.expected);
    for (const int channel : c.channels) {
        EXPECT_TRUE(EngineProbe::FindChannelItem(*m_engine, channel)) << channel;
    }
    EXPECT_EQ(m_engine->FileCount(),
              static_cast<int>(2 * std::count_if(c.channels.begin(), c.channels.end(),
                                                 [&](int ch) { return ch <= c.channelCount; })));
    EXPECT_EQ(m_view.LastState(), STATE_FILES_LOADED);
    // The 09:00 file of the start channel is ticked, nothing else.
    const std::string key = "09_00_00#" + std::to_string(c.startIndex + 1) + "-0";
    EXPECT_EQ(TickedKeys(*m_engine), std::vector<std::string>{key});
    // A file's index is its place in the whole list, whatever part it came in.
    const auto& keys = EngineProbe::m_arrFileKeys(*m_engine);
    EXPECT_NE(
        std::find(keys.begin(), keys.end(), "10_00_00#" + std::to_string(c.startIndex + 1) + "-1"),
        keys.end());
}

INSTANTIATE_TEST_SUITE_P(
    Masks, ChannelScanTest,
    ::testing::Values(ScanCase{{1, 3}, 4, 0, 1, {1, 3, 1}},        // mask 0x5
                      ScanCase{{1, 2}, 4, 1, 1, {1, 2, 2}},        // tries 3, 4, 5, then final
                      ScanCase{{1, 3}, 4, 2, 3, {1, 3, 3}},        // lists in three parts
                      ScanCase{{1, 3}, 4, 2, 3, {1, 3, 3}, true},  // numbered 0, 2, 4
                      ScanCase{{2, 6}, 4, 1, 1, {2, 2}}));         // channel 6 is above the count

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
    TreeItem* channel = FindChildByText(EngineProbe::m_hChannelRoot(*m_engine), "Channel 01");
    ASSERT_NE(channel, nullptr);
    EXPECT_TRUE(CChannelTreeModel::IsTicked(channel));
    EXPECT_TRUE(channel->expanded);
    EXPECT_TRUE(CChannelTreeModel::IsTicked(EngineProbe::m_hChannelRoot(*m_engine)));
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
    TreeItem* channel = FindChildByText(EngineProbe::m_hChannelRoot(*m_engine), "Channel 01");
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
    EXPECT_TRUE(m_view.SawMessage(QuestionKind::NoRecordInMode));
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
    EXPECT_TRUE(m_view.SawMessage(QuestionKind::NoRecordedInfo));
    EXPECT_FALSE(m_view.SawMessage(QuestionKind::NoRecordInMode));
}

TEST_F(SearchTest, WithoutStartDateTheCalendarIsUsableAfterLogin) {
    StartDvr({});
    MakeEngine("/id:3/product:DVR/sdate:00000000000000/edate:00000000000000/ch:0/evid:00",
               m_dvr->Port());
    m_engine->OpenSession(m_engine->Params().Address(), m_engine->Params().Port(),
                          m_engine->Params().Channel());
    // The day list completes; without a start day there is nothing to scan yet.
    ASSERT_TRUE(zelvo::test::WaitFor([&] { return m_view.m_searches == 1; }));
    EXPECT_EQ(EngineProbe::m_listDays(*m_engine).size(), 3u);
    EXPECT_EQ(m_engine->Calendar().InputEnabled(), 1);
    EXPECT_TRUE(std::any_of(m_view.m_states.begin(), m_view.m_states.end(),
                            [](const ControlStates& s) { return s.calendarWindow == Usable::On; }));
    EXPECT_TRUE(DvrLog("SEARCH file-list").empty());

    // A picked day scans that day.
    m_engine->ModelsForWidgets().calendar->ShowDate(EngineProbe::m_listDays(*m_engine)[1].day);
    m_engine->Window()->Post(WM_CALENDAR_SELCHANGE, 0, 0);
    ASSERT_TRUE(zelvo::test::WaitFor([&] { return m_view.m_searches == 2; }));
    EXPECT_EQ(DvrLog("day=2026-01-06").size(), 5u);  // four channels and the final one
    EXPECT_GT(m_engine->FileCount(), 0);
    EXPECT_TRUE(TickedKeys(*m_engine).empty());
}

// The day of the trees after a mode change: a picked day stays picked, the span ticks
// files on its own day only, and TRANSFER saves exactly what the tree shows ticked.
TEST_F(SearchTest, ModeChangeSearchesTheDayOfTheTreesOnce) {
    // 5 January: channel 1 in both modes. 7 January: channel 1 continuous only, channel 2
    // in both modes.
    const std::vector<Recording> recordings = {
        {"2026-01-05", 1, 0x03, "09_00_00", 600, 20000},
        {"2026-01-05", 1, 0x03, "09_20_00", 600, 21000},
        {"2026-01-07", 1, 0x01, "10_00_00", 600, 22000},
        {"2026-01-07", 2, 0x03, "11_00_00", 600, 23000},
        {"2026-01-07", 2, 0x03, "11_30_00", 600, 24000},
    };
    struct Case {
        const char* name;
        int pickDay;                      // 0: no pick, the trees show the start day
        bool whilePickScans;              // the mode changes while the pick's scan runs
        std::string day;                  // the day searched after the change
        std::vector<std::string> keys;    // file keys of the tree after the change
        std::vector<std::string> ticked;  // of them, ticked by the span
    };
    const Case cases[] = {
        {"picked day", 7, false, "2026-01-07", {"11_00_00#2-0", "11_30_00#2-1"}, {}},
        {"while the pick's scan runs", 7, true, "2026-01-07", {"11_00_00#2-0", "11_30_00#2-1"}, {}},
        {"start day", 0, false, "2026-01-05", {"09_00_00#1-0", "09_20_00#1-1"}, {"09_00_00#1-0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QStringList arguments = ServeRecordings(recordings);
        StartDvr(arguments);
        MakeEngine("/id:3/product:DVR/sdate:20260105090000/edate:20260105091000/ch:0/evid:00",
                   m_dvr->Port());
        m_view = RecordingView{};
        ASSERT_TRUE(ConnectAndSearch());
        size_t asked = DvrLog("SEARCH file-list").size();
        if (c.pickDay != 0) {
            m_engine->ModelsForWidgets().calendar->ShowDate(CivilDate{2026, 1, c.pickDay});
            // Handled at once: the scan of the picked day has asked its first list only.
            m_engine->Window()->Send(WM_CALENDAR_SELCHANGE, 0, 0);
            if (!c.whilePickScans) {
                ASSERT_TRUE(zelvo::test::WaitFor([&] { return m_view.m_searches == 2; }));
                asked = DvrLog("SEARCH file-list").size();
            }
        }
        m_engine->OnSearchModeChanged(kModeMotion);
        const int searches = c.pickDay != 0 && !c.whilePickScans ? 3 : 2;
        ASSERT_TRUE(zelvo::test::WaitFor([&] {
            return m_view.m_searches == searches && m_view.LastState() == STATE_FILES_LOADED;
        }));
        EXPECT_EQ(EngineProbe::m_arrFileKeys(*m_engine), c.keys);
        EXPECT_EQ(TickedKeys(*m_engine), c.ticked);
        // Only that day is asked for from then on; the scan that fills the trees (its
        // channel and the start channel once more) in the new mode.
        const std::vector<std::string> lists = DvrLog("SEARCH file-list");
        ASSERT_GE(lists.size(), asked + 2);
        for (size_t i = asked; i < lists.size(); ++i)
            EXPECT_NE(lists[i].find("day=" + c.day), std::string::npos) << lists[i];
        for (size_t i = lists.size() - 2; i < lists.size(); ++i)
            EXPECT_NE(lists[i].find("mode=1 "), std::string::npos) << lists[i];
        EXPECT_EQ(m_engine->Calendar().SelectedDate().day, c.pickDay ? c.pickDay : 5);

        m_engine->ModelsForWidgets().channelTree->CheckAll(1);
        ASSERT_TRUE(TransferAll());
        ASSERT_EQ(m_view.m_ended.size(), c.keys.size());
        std::string dayPart = c.day;
        std::replace(dayPart.begin(), dayPart.end(), '-', '_');
        for (const std::string& key : c.keys) {
            const std::optional<FileKey> file = FileKey::Parse(key);
            ASSERT_TRUE(file) << key;
            char name[64];
            std::snprintf(name, sizeof name, "%s-%s-%02d.avi", dayPart.c_str(),
                          FileTimeText(file->start).c_str(), file->channel);
            const std::string dumped = DumpedFile(arguments, c.day, file->channel, file->index);
            ASSERT_FALSE(dumped.empty()) << key;
            EXPECT_EQ(zelvo::test::ReadFile(BackupFolder() / name), dumped) << name;
        }
        m_engine.reset();
        m_dvr.reset();
        std::filesystem::remove_all(BackupFolder());
    }
}

// A scan whose file list is refused ends there: the next pick searches at once instead of
// waiting for a scan that will not finish.
TEST_F(SearchTest, APickAfterARefusedFileListSearchesAtOnce) {
    StartDvr(ServeRecordings({{"2026-01-05", 1, 0x01, "09_00_00", 600, 1000},
                              {"2026-01-06", 1, 0x01, "09_00_00", 600, 1000}}) +
             QStringList{"--fault", "endless-file-list"});
    MakeEngine("/id:3/product:DVR/sdate:20260105090000/edate:20260105100000/ch:0/evid:00",
               m_dvr->Port());
    m_engine->OpenSession(m_engine->Params().Address(), m_engine->Params().Port(),
                          m_engine->Params().Channel());
    ASSERT_TRUE(zelvo::test::WaitFor(
        [&] {
            return zelvo::test::ReadFile(ReportFilePath()).find("file list refused") !=
                   std::string::npos;
        },
        std::chrono::seconds(20)));
    // The DVR goes on sending that list and reads no more requests, so what counts is
    // that the engine started the new scan rather than queue it behind the refused one.
    m_engine->ModelsForWidgets().calendar->ShowDate(CivilDate{2026, 1, 6});
    m_engine->Window()->Send(WM_CALENDAR_SELCHANGE, 0, 0);
    EXPECT_EQ(EngineProbe::m_dateSearchDay(*m_engine), (CivilDate{2026, 1, 6}));
    EXPECT_FALSE(EngineProbe::m_bRescanWanted(*m_engine));
    EXPECT_TRUE(EngineProbe::m_bScanRunning(*m_engine));
}

// Local times that the zone skips or repeats keep the DVR's fields in labels, ticks and
// file names: no recording takes another one's name.
TEST_F(SearchTest, SkippedAndRepeatedLocalTimesKeepTheirNames) {
    struct Case {
        const char* zone;
        std::string day;                  // YYYY-MM-DD
        std::string span;                 // sdate/edate of the command line
        std::vector<std::string> starts;  // HH_MM_SS, in DVR order
        size_t firstTicked;               // the span ticks the files from this one on
    };
    const Case cases[] = {
        {"America/New_York",
         "2016-03-13",
         "sdate:20160313010000/edate:20160313040000",
         {"02_30_00", "03_30_00"},
         0},  // 02:00-03:00 skipped
        {"America/New_York",
         "2016-03-13",
         "sdate:20160313020000/edate:20160313030000",
         {"02_10_00", "02_40_00"},
         0},  // a span that starts in the skipped hour
        {"America/New_York",
         "2016-11-06",
         "sdate:20161106010000/edate:20161106020000",
         {"01_10_00", "01_40_00"},
         0},  // 01:00-02:00 twice
        {"America/Sao_Paulo",
         "2018-11-04",
         "sdate:20181104010000/edate:20181104020000",
         {"00_30_00", "01_30_00"},
         1},  // the day began at 01:00
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.zone) + " " + c.day);
        zelvo::test::ScopedTimeZone zone(c.zone);
        std::vector<Recording> recordings;
        for (size_t i = 0; i < c.starts.size(); ++i)
            recordings.push_back({c.day, 1, 0x01, c.starts[i], 60, 17000 + i});
        StartDvr(ServeRecordings(recordings));
        MakeEngine("/id:3/product:DVR/" + c.span + "/ch:0/evid:00", m_dvr->Port());
        m_view = RecordingView{};
        ASSERT_TRUE(ConnectAndSearch());
        std::vector<std::string> keys;
        for (size_t i = 0; i < c.starts.size(); ++i)
            keys.push_back(c.starts[i] + "#1-" + std::to_string(i));
        EXPECT_EQ(EngineProbe::m_arrFileKeys(*m_engine), keys);
        EXPECT_EQ(
            TickedKeys(*m_engine),
            std::vector<std::string>(keys.begin() + static_cast<long>(c.firstTicked), keys.end()));
        m_engine->ModelsForWidgets().channelTree->CheckAll(1);
        ASSERT_TRUE(TransferAll());
        std::string dayPart = c.day;
        std::replace(dayPart.begin(), dayPart.end(), '-', '_');
        for (size_t i = 0; i < c.starts.size(); ++i) {
            const auto path = BackupFolder() / (dayPart + "-" + c.starts[i] + "-01.avi");
            EXPECT_EQ(zelvo::test::ReadFile(path), RecordingBytes(recordings[i])) << path;
        }
        for (const auto& ended : m_view.m_ended) EXPECT_EQ(ended.outcome, FileOutcome::Completed);
        m_engine.reset();
        m_dvr.reset();
        std::filesystem::remove_all(Sandbox() / "recordings");
    }
}

TEST_F(SearchTest, ModeChangeWhileNotConnectedDoesNothing) {
    MakeEngine("/id:3/product:DVR/sdate:20260105090000/edate:20260105100000/ch:0/evid:00",
               zelvo::test::FreeLoopbackPort());
    m_engine->OnSearchModeChanged(2);
    EXPECT_EQ(m_engine->Params().SearchMode(), 0);
    EXPECT_FALSE(m_view.SawState(STATE_CONNECTED));
}

}  // namespace
}  // namespace zelvo::ostrel::test
