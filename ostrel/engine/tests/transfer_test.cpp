// Transfers against the simulated DVR: blocks, resume, stop, cancel and lost links.

#include <gtest/gtest.h>

#include <QEvent>
#include <QObject>
#include <algorithm>
#include <filesystem>
#include <thread>

#include "dvr_folder.h"
#include "engine_fixture.h"
#include "lang_texts.h"
#include "report_file.h"
#include "zelvo/message_box_codes.h"
#include "zelvo/profile.h"

namespace zelvo::ostrel::test {
namespace {

namespace fs = std::filesystem;
using zelvo::test::NothingHappensFor;
using zelvo::test::ReadFile;
using zelvo::test::WaitFor;

// Ends a minute after the first file starts and well before 09:10:00, so of the two files of the
// fixture only the first is ticked.
constexpr char kSpan0900[] =
    "/id:3/product:DVR/sdate:20260105090000/edate:20260105090100/ch:0/evid:00";
// Ends exactly when the second file starts. The end of the span is inclusive, so both files are
// ticked and the job has two.
constexpr char kSpanBoth[] =
    "/id:3/product:DVR/sdate:20260105090000/edate:20260105091000/ch:0/evid:00";

class TransferTest : public EngineTest {
  protected:
    // One channel with files at 09:00:00 and 09:10:00 of `size` bytes each.
    void StartWithTwoFiles(size_t size, const QStringList& more = {}) {
        // The first recording lasts 600 seconds and so ends just where the second one starts; the
        // two do not overlap.
        m_first = {"2026-01-05", 1, 0x01, "09_00_00", 600, size};
        m_second = {"2026-01-05", 1, 0x01, "09_10_00", 600, size};
        m_dvrArguments = ServeRecordings({m_first, m_second}) + more;
        StartDvr(m_dvrArguments);
    }
    fs::path FirstTarget() const { return BackupFolder() / "2026_01_05-09_00_00-01.avi"; }
    fs::path SecondTarget() const { return BackupFolder() / "2026_01_05-09_10_00-01.avi"; }

    Recording m_first{};
    Recording m_second{};
    QStringList m_dvrArguments;
};

TEST_F(TransferTest, FileOf40000BytesTakesThreeBlocks) {
    StartWithTwoFiles(40000);
    MakeEngine(kSpan0900, m_dvr->Port());
    ASSERT_TRUE(ConnectAndSearch());
    ASSERT_TRUE(TransferAll());
    EXPECT_EQ(m_view.LastState(), STATE_QUEUE_EMPTY);
    EXPECT_EQ(RequestedBlocks(DvrLog("BLOCK_REQUEST")), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(ReadFile(FirstTarget()), RecordingBytes(m_first));
    EXPECT_FALSE(fs::exists(FirstTarget().string() + ".tmp"));
    ASSERT_EQ(m_view.m_ended.size(), 1u);
    EXPECT_EQ(m_view.m_ended[0].outcome, FileOutcome::Completed);
    EXPECT_EQ(m_view.m_ended[0].targetPath, FirstTarget().string());
    EXPECT_EQ(m_dvr->LogLinesWith("TRANSFER stop").size(), 1u);
    // The job's ticks are gone.
    EXPECT_FALSE(CChannelTreeModel::IsTicked(EngineProbe::m_hChannelRoot(*m_engine)));
}

// Counts the window messages that reach a window.
class MessageCounter final : public QObject {
  public:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == zelvo::WindowMessageEventType()) ++count;
        return false;
    }
    int count = 0;
};

// Each file start asks for the channel's file list again; its parts are gathered on the
// reader thread, so the window thread handles a few messages per file, however many
// parts the list has.
TEST_F(TransferTest, TheFileListOfAFileStartReachesTheWindowOnceNotPartByPart) {
    constexpr int kParts = 24;
    StartWithTwoFiles(3000, {"--parts", QString::number(kParts)});
    MakeEngine(kSpanBoth, m_dvr->Port());
    ASSERT_TRUE(ConnectAndSearch());
    MessageCounter counter;
    m_engine->Window()->installEventFilter(&counter);
    ASSERT_TRUE(TransferAll());
    m_engine->Window()->removeEventFilter(&counter);
    EXPECT_EQ(m_view.LastState(), STATE_QUEUE_EMPTY);
    EXPECT_EQ(ReadFile(FirstTarget()), RecordingBytes(m_first));
    EXPECT_EQ(ReadFile(SecondTarget()), RecordingBytes(m_second));
    // The search's two (the channel, then the start channel once more), one per file.
    EXPECT_EQ(m_dvr->LogLinesWith("file-list").size(), 4u);
    // Per file: the list, the file info, the block; a part each would be 24 more.
    EXPECT_LE(counter.count, 2 * 6) << "window messages of the job";
    // The list of the last file start is the channel's whole list.
    EXPECT_EQ(EngineProbe::m_listFiles(*m_engine).size(), 2u);
}

struct ResumeCase {
    size_t held;     // bytes of the ".tmp" file before the run
    Answer answer;   // to the question whether to resume the kept ".tmp"
    int firstBlock;  // first block asked for; 0 = none
    bool completed;
};

class ResumeTest : public TransferTest, public ::testing::WithParamInterface<ResumeCase> {};

TEST_P(ResumeTest, PartialFileIsResumedRestartedOrLeft) {
    const ResumeCase c = GetParam();
    StartWithTwoFiles(100000);
    MakeEngine(kSpan0900, m_dvr->Port());
    const std::string content = RecordingBytes(m_first);
    // A torn tail beyond the whole blocks is garbage that must not survive.
    std::string held = content.substr(0, c.held);
    held.resize(c.held, '\x55');  // longer than the file: left over from a bigger one
    if (c.held % 16384 != 0) held.replace(held.size() - 100, 100, std::string(100, '\x7f'));
    fs::create_directories(BackupFolder());
    WriteFile(fs::relative(FirstTarget(), Sandbox()).string() + ".tmp", held);
    m_view.Answer(QuestionKind::ResumePartial, c.answer);

    ASSERT_TRUE(ConnectAndSearch());
    ASSERT_TRUE(TransferAll());
    EXPECT_TRUE(m_view.SawMessage(QuestionKind::ResumePartial));
    const auto blocks = RequestedBlocks(DvrLog("BLOCK_REQUEST"));
    if (c.firstBlock == 0) {
        EXPECT_TRUE(blocks.empty());
    } else {
        ASSERT_FALSE(blocks.empty());
        EXPECT_EQ(blocks.front(), c.firstBlock);
    }
    if (c.completed) {
        EXPECT_EQ(ReadFile(FirstTarget()), content);
        EXPECT_EQ(m_view.LastState(), STATE_QUEUE_EMPTY);
    } else {
        EXPECT_FALSE(fs::exists(FirstTarget()));
        EXPECT_EQ(ReadFile(FirstTarget().string() + ".tmp"), held);
        EXPECT_EQ(m_view.LastState(), STATE_TRANSFER_ENDED);
        ASSERT_EQ(m_view.m_ended.size(), 1u);
        EXPECT_EQ(m_view.m_ended[0].outcome, FileOutcome::Canceled);
    }
}

INSTANTIATE_TEST_SUITE_P(Answers, ResumeTest,
                         ::testing::Values(ResumeCase{32768, Answer::Yes, 3, true},
                                           ResumeCase{32768, Answer::No, 1, true},
                                           ResumeCase{20000, Answer::Yes, 2, true},
                                           ResumeCase{100000, Answer::Yes, 7, true},
                                           ResumeCase{131072, Answer::Yes, 7, true},
                                           ResumeCase{32768, Answer::Cancel, 0, false}));

TEST_F(TransferTest, RestartLeavesAPartialFileThatAnotherRunWrites) {
    StartWithTwoFiles(40000);
    MakeEngine(kSpan0900, m_dvr->Port());
    fs::create_directories(BackupFolder());
    const std::string tmp = FirstTarget().string() + ".tmp";
    const std::string held = RecordingBytes(m_first).substr(0, 16384);
    WriteFile(fs::relative(tmp, Sandbox()), held);
    CTmpFile otherRun;  // holds the file the way a running transfer does
    ASSERT_TRUE(otherRun.Open(tmp, 16384));
    m_view.Answer(QuestionKind::ResumePartial, Answer::No);

    ASSERT_TRUE(ConnectAndSearch());
    ASSERT_TRUE(TransferAll());
    ASSERT_EQ(m_view.m_ended.size(), 1u);
    EXPECT_EQ(m_view.m_ended[0].outcome, FileOutcome::Canceled);
    EXPECT_TRUE(RequestedBlocks(DvrLog("BLOCK_REQUEST")).empty());
    // The other run's file is still the one at the path, untouched, and still its own.
    const std::string more(16384, 'm');
    EXPECT_TRUE(otherRun.Append(reinterpret_cast<const uint8_t*>(more.data()), more.size()));
    EXPECT_TRUE(otherRun.CommitTo(FirstTarget().string()));
    EXPECT_EQ(ReadFile(FirstTarget()), held + more);
}

TEST_F(TransferTest, ExistingAviIsCompletedWithoutBlocks) {
    StartWithTwoFiles(20000);
    MakeEngine(kSpanBoth, m_dvr->Port());
    fs::create_directories(BackupFolder());
    // Of the announced size: taken as this recording saved before (its bytes are not read).
    const std::string earlier(20000, 'e');
    WriteFile(fs::relative(FirstTarget(), Sandbox()), earlier);
    ASSERT_TRUE(ConnectAndSearch());
    ASSERT_TRUE(TransferAll());
    EXPECT_EQ(ReadFile(FirstTarget()), earlier);
    EXPECT_EQ(ReadFile(SecondTarget()), RecordingBytes(m_second));
    EXPECT_EQ(RequestedBlocks(DvrLog("BLOCK_REQUEST")), (std::vector<int>{1, 2}));
    ASSERT_EQ(m_view.m_ended.size(), 2u);
    EXPECT_EQ(m_view.m_ended[0].outcome, FileOutcome::Existed);
    // While the second file runs, the list shows the first one completed.
    const bool shown = std::any_of(m_view.m_lists.begin(), m_view.m_lists.end(), [](const auto& l) {
        return l.size() == 2 && l[0].state == FTP_COMPLETED && l[1].state == FTP_TRANSMITTING;
    });
    EXPECT_TRUE(shown);
}

struct StopCase {
    Answer answer;  // to the stop question: keep the partial file?
    bool tmpKept;
    bool goesOn;
};

class StopTest : public TransferTest, public ::testing::WithParamInterface<StopCase> {};

TEST_P(StopTest, StopAsksWhatToDoWithThePartialFile) {
    const StopCase c = GetParam();
    StartWithTwoFiles(400000);
    MakeEngine(kSpan0900, m_dvr->Port());
    m_engine->Params().SetFtSpeed(5);
    ASSERT_TRUE(ConnectAndSearch());
    m_engine->OnTransfer();
    ASSERT_TRUE(WaitFor([&] { return m_view.m_progress >= 3; }));
    m_view.Answer(QuestionKind::KeepPartialOnStop, c.answer);
    m_engine->OnStop();
    const fs::path tmp = FirstTarget().string() + ".tmp";
    if (c.goesOn) {
        EXPECT_EQ(m_engine->UiState(), STATE_TRANSFERRING);
        ASSERT_TRUE(WaitFor([&] { return fs::exists(FirstTarget()); }, std::chrono::seconds(20)));
        EXPECT_EQ(ReadFile(FirstTarget()), RecordingBytes(m_first));
        return;
    }
    EXPECT_EQ(m_view.LastState(), STATE_TRANSFER_ENDED);
    EXPECT_TRUE(m_view.m_lists.back().empty());
    EXPECT_EQ(fs::exists(tmp), c.tmpKept);
    if (c.tmpKept) {
        EXPECT_EQ(fs::file_size(tmp) % 16384, 0u);
    }
    EXPECT_TRUE(m_dvr->WaitForLogLine("TRANSFER stop"));
    // Nothing is asked for once the file is stopped.
    const size_t requests = DvrLog("BLOCK_REQUEST").size();
    EXPECT_TRUE(NothingHappensFor(std::chrono::milliseconds(200),
                                  [&] { return DvrLog("BLOCK_REQUEST").size() != requests; }));
    EXPECT_EQ(DvrLog("BLOCK_REQUEST").size(), requests);
}

INSTANTIATE_TEST_SUITE_P(Answers, StopTest,
                         ::testing::Values(StopCase{Answer::Yes, true, false},
                                           StopCase{Answer::No, false, false},
                                           StopCase{Answer::Cancel, false, true}));

struct LastBlockCase {
    Answer answer;  // to the stop question: keep the partial file?
    bool firstSaved;
    size_t started;  // TRANSFER start requests in all
};

class LastBlockDuringStopTest : public TransferTest,
                                public ::testing::WithParamInterface<LastBlockCase> {};

// The last block of a file lands while the stop question is open: the answer is about
// that file, and the job goes on only when the user keeps it going.
TEST_P(LastBlockDuringStopTest, AnswerDecidesAboutTheFileItWasAsked) {
    const LastBlockCase c = GetParam();
    StartWithTwoFiles(1000);  // one block each
    MakeEngine(kSpanBoth, m_dvr->Port());
    m_engine->Params().SetFtSpeed(50);
    ASSERT_TRUE(ConnectAndSearch());
    const fs::path tmp = FirstTarget().string() + ".tmp";
    m_engine->OnTransfer();
    ASSERT_TRUE(WaitFor([&] { return fs::exists(tmp); }));
    // Without running the message loop: the block is written, its WM_BLOCK_DONE waits.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    std::error_code ec;
    while (fs::file_size(tmp, ec) != 1000 && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_EQ(fs::file_size(tmp), 1000u);
    m_view.m_whileOpen[QuestionKind::KeepPartialOnStop] = [] {
        for (int i = 0; i < 5; ++i) zelvo::PumpOneMessage();
    };
    m_view.Answer(QuestionKind::KeepPartialOnStop, c.answer);
    m_engine->OnStop();
    m_view.m_whileOpen.clear();
    if (c.firstSaved) {
        ASSERT_TRUE(WaitFor([&] { return m_view.SawState(STATE_QUEUE_EMPTY); }));
        EXPECT_EQ(ReadFile(SecondTarget()), RecordingBytes(m_second));
    } else {
        // The stopped file and the one that never started both end with the stop.
        EXPECT_EQ(m_view.LastState(), STATE_TRANSFER_ENDED);
        ASSERT_EQ(m_view.m_ended.size(), 2u);
        for (const FileEnded& ended : m_view.m_ended) {
            EXPECT_EQ(ended.outcome, FileOutcome::Canceled);
            EXPECT_EQ(ended.cause.kind, EndKind::StoppedByUser);
        }
        EXPECT_EQ(m_view.m_ended[0].targetPath, FirstTarget().string());
        EXPECT_EQ(m_view.m_ended[1].fileName, SecondTarget().filename().string());
    }
    EXPECT_EQ(fs::exists(FirstTarget()), c.firstSaved);
    EXPECT_EQ(DvrLog("TRANSFER start").size(), c.started);
}

INSTANTIATE_TEST_SUITE_P(Answers, LastBlockDuringStopTest,
                         ::testing::Values(LastBlockCase{Answer::Yes, false, 1},
                                           LastBlockCase{Answer::No, false, 1},
                                           LastBlockCase{Answer::Cancel, true, 2}));

TEST_F(TransferTest, ExistingAviOfAnotherSizeIsCanceledAndKept) {
    struct Case {
        const char* name;
        std::string existing;  // content of the first target before the transfer
    };
    const Case cases[] = {
        {"cut short", std::string(1000, 'c')},
        {"longer", std::string(20001, 'l')},
        {"empty", std::string()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartWithTwoFiles(20000);
        MakeEngine(kSpanBoth, m_dvr->Port());
        fs::remove_all(BackupFolder());
        fs::create_directories(BackupFolder());
        WriteFile(fs::relative(FirstTarget(), Sandbox()), c.existing);
        m_view = RecordingView{};
        ASSERT_TRUE(ConnectAndSearch());
        ASSERT_TRUE(TransferAll());
        // Never overwritten, never taken for a copy; the next file still comes.
        EXPECT_EQ(ReadFile(FirstTarget()), c.existing);
        EXPECT_FALSE(fs::exists(FirstTarget().string() + ".tmp"));
        EXPECT_EQ(ReadFile(SecondTarget()), RecordingBytes(m_second));
        ASSERT_EQ(m_view.m_ended.size(), 2u);
        EXPECT_EQ(m_view.m_ended[0].outcome, FileOutcome::Canceled);
        EXPECT_EQ(m_view.m_ended[1].outcome, FileOutcome::Completed);
        EXPECT_TRUE(
            std::any_of(m_view.m_messages.begin(), m_view.m_messages.end(), [&](const Question& m) {
                return m.kind == QuestionKind::DifferentFileExists &&
                       m.path == FirstTarget().string();
            }));
        EXPECT_EQ(m_view.m_ended[0].cause.kind, EndKind::NameTaken);
        EXPECT_NE(ReadFile(ReportFilePath()).find("FTP:Different File Exists."), std::string::npos);
        const bool canceledShown =
            std::any_of(m_view.m_lists.begin(), m_view.m_lists.end(),
                        [](const auto& l) { return l.size() == 2 && l[0].state == FTP_CANCELED; });
        EXPECT_TRUE(canceledShown);
        m_engine.reset();
        m_dvr.reset();
    }
}

TEST_F(TransferTest, CancelOfAWaitingRowLeavesTheRunningFile) {
    StartWithTwoFiles(300000);
    MakeEngine(kSpanBoth, m_dvr->Port());
    m_engine->Params().SetFtSpeed(3);
    ASSERT_TRUE(ConnectAndSearch());
    m_engine->OnTransfer();
    ASSERT_TRUE(WaitFor([&] { return m_view.m_progress >= 2; }));
    EXPECT_EQ(EngineProbe::m_nJobTotal(*m_engine), 2);
    m_view.m_selected = {1};
    m_engine->Window()->Post(WM_CANCEL_SELECTED, 0, 0);
    ASSERT_TRUE(WaitFor([&] { return EngineProbe::m_nJobTotal(*m_engine) == 1; }));
    ASSERT_FALSE(m_view.m_lists.empty());
    ASSERT_EQ(m_view.m_lists.back().size(), 2u);
    EXPECT_EQ(m_view.m_lists.back()[0].state, FTP_TRANSMITTING);
    EXPECT_EQ(m_view.m_lists.back()[1].state, FTP_CANCELED);
    EXPECT_FALSE(m_view.SawMessage(QuestionKind::KeepPartialOnStop));
    ASSERT_TRUE(
        WaitFor([&] { return m_view.SawState(STATE_QUEUE_EMPTY); }, std::chrono::seconds(20)));
    EXPECT_EQ(ReadFile(FirstTarget()), RecordingBytes(m_first));
    EXPECT_FALSE(fs::exists(SecondTarget()));
    EXPECT_EQ(DvrLog("TRANSFER start").size(), 1u);
}

TEST_F(TransferTest, FileGoneFromTheDvrIsCanceledNotWaitedFor) {
    StartWithTwoFiles(20000);
    MakeEngine(kSpanBoth, m_dvr->Port());
    ASSERT_TRUE(ConnectAndSearch());
    fs::remove(Sandbox() / "recordings" / "2026-01-05" / "01-01" / "09_10_00-600.avi");
    ASSERT_TRUE(TransferAll());
    EXPECT_EQ(ReadFile(FirstTarget()), RecordingBytes(m_first));
    ASSERT_EQ(m_view.m_ended.size(), 2u);
    EXPECT_EQ(m_view.m_ended[1].outcome, FileOutcome::Canceled);
    EXPECT_EQ(m_view.m_ended[1].cause.kind, EndKind::NoSuchFile);
    EXPECT_EQ(m_view.LastState(), STATE_TRANSFER_ENDED);
    EXPECT_FALSE(fs::exists(SecondTarget()));
}

TEST_F(TransferTest, TransferWithNothingTickedSaysSo) {
    StartWithTwoFiles(1000);
    MakeEngine(kSpan0900, m_dvr->Port());
    ASSERT_TRUE(ConnectAndSearch());
    m_engine->ModelsForWidgets().channelTree->CheckAll(0);
    ASSERT_TRUE(TransferAll());
    EXPECT_TRUE(m_view.SawMessage(QuestionKind::NoSelection));
    EXPECT_EQ(m_view.LastState(), STATE_FILES_LOADED);
    EXPECT_TRUE(DvrLog("TRANSFER start").empty());
}

TEST_F(TransferTest, WrongBlocksChangeNothing) {
    for (const char* fault : {"wrong-block-number=2", "wrong-block-length=2"}) {
        SCOPED_TRACE(fault);
        m_view = RecordingView();
        m_engine.reset();
        // The finished file of the round before would be taken as already saved, and no block
        // would be asked for in this round.
        fs::remove_all(Sandbox() / "backup");
        StartWithTwoFiles(40000, {"--fault", fault});
        MakeEngine(kSpan0900, m_dvr->Port());
        ASSERT_TRUE(ConnectAndSearch());
        ASSERT_TRUE(TransferAll());
        EXPECT_EQ(ReadFile(FirstTarget()), RecordingBytes(m_first));
        // Block 2 had to be asked for again.
        const auto blocks = RequestedBlocks(DvrLog("BLOCK_REQUEST"));
        // The first answer for block 2 was rejected, so the log must show at least two requests
        // for it. Later timed repeats may add more, hence the lower bound.
        EXPECT_GE(std::count(blocks.begin(), blocks.end(), 2), 2);
        EXPECT_EQ(blocks.back(), 3);
    }
    // Looked up once after both rounds, so it proves the entry for the two faults together and not
    // for each of them.
    EXPECT_NE(ReadFile(ReportFilePath()).find("FTP:Recv Packet Error Occurred."),
              std::string::npos);
}

// Unpaced, the reader thread asks for the next block itself; the pacing thread must then
// not ask for it too, and must still ask again for a block that never came right.
TEST_F(TransferTest, EachBlockIsAskedForOnceAtEveryPace) {
    struct Case {
        int ftSpeed;
        const char* fault;
        std::vector<int> requests;
    };
    for (const Case& c : {Case{0, nullptr, {1, 2, 3}}, Case{1, nullptr, {1, 2, 3}},
                          Case{0, "wrong-block-number=2", {1, 2, 2, 3}}}) {
        SCOPED_TRACE(testing::Message()
                     << "FT Speed " << c.ftSpeed << " " << (c.fault ? c.fault : ""));
        m_view = RecordingView();
        m_engine.reset();
        fs::remove_all(Sandbox() / "backup");
        StartWithTwoFiles(40000, c.fault ? QStringList{"--fault", c.fault} : QStringList{});
        MakeEngine(kSpan0900, m_dvr->Port());
        ASSERT_TRUE(zelvo::ProfileWriteString(Sandbox() / "app/config/RemoteBackup.ini", "OPTION",
                                              "FT Speed", std::to_string(c.ftSpeed)));
        m_engine->Params().LoadOptions();
        ASSERT_TRUE(ConnectAndSearch());
        ASSERT_TRUE(TransferAll());
        EXPECT_EQ(ReadFile(FirstTarget()), RecordingBytes(m_first));
        // A request sent twice may reach the log after the file's end.
        NothingHappensFor(std::chrono::milliseconds(300));
        const std::vector<int> requested = RequestedBlocks(DvrLog("BLOCK_REQUEST"));
        // On a loaded machine a block that comes late is asked for again by the pacer's
        // timed repeat (every 139 ticks): a few such repeats are allowed, a storm of
        // requests for one block is not.
        EXPECT_LE(requested.size(), c.requests.size() + 8) << testing::PrintToString(requested);
        std::vector<int> once = requested;
        once.erase(std::unique(once.begin(), once.end()), once.end());
        std::vector<int> expected = c.requests;
        expected.erase(std::unique(expected.begin(), expected.end()), expected.end());
        EXPECT_EQ(once, expected);
        for (const int block : c.requests) {
            EXPECT_GE(std::count(requested.begin(), requested.end(), block),
                      std::count(c.requests.begin(), c.requests.end(), block));
        }
    }
}

// The list is shown whole once per job; each file start then tells only the rows that
// changed, and the rows told add up to what a full refresh would show.
TEST_F(TransferTest, ListIsShownOnceAndThenToldOnlyTheRowsThatChanged) {
    constexpr int kFiles = 5;
    StartDvr(
        {"--channels", "1", "--files-per-channel", QString::number(kFiles), "--file-size", "3000"});
    MakeEngine("/id:3/product:DVR/sdate:20260105000000/edate:20260105235959/ch:0/evid:00",
               m_dvr->Port());
    ASSERT_TRUE(ConnectAndSearch());
    ASSERT_TRUE(TransferAll());
    ASSERT_EQ(m_view.LastState(), STATE_QUEUE_EMPTY);
    std::vector<std::vector<TransferListRow>> jobs;
    for (const auto& list : m_view.m_lists) {
        if (!list.empty()) jobs.push_back(list);
    }
    ASSERT_EQ(jobs.size(), 1u);
    std::vector<int> states;
    for (const TransferListRow& item : jobs[0]) states.push_back(item.state);
    // The last file ends the job without a refresh of its row.
    std::vector<int> expected(kFiles - 1, FTP_COMPLETED);
    expected.push_back(FTP_TRANSMITTING);
    EXPECT_EQ(states, expected);
    EXPECT_EQ(m_view.m_badUpdates, 0);
    // Per file start at most the row that ended and the row that starts.
    EXPECT_LE(m_view.m_itemUpdates, 2 * kFiles);
}

TEST_F(TransferTest, DroppedLinkThenANewRunResumesByteExact) {
    const QStringList made = {"--file-size", "300000", "--files-per-channel", "1"};
    StartDvr(made + QStringList{"--fault", "drop-data=6"});
    const std::string day =
        "/id:3/product:DVR/sdate:20260105000000/edate:20260105235959/ch:0/evid:00";
    MakeEngine(day, m_dvr->Port());
    ASSERT_TRUE(ConnectAndSearch());
    ASSERT_TRUE(TransferAll());
    EXPECT_EQ(m_view.LastState(), STATE_IDLE);
    EXPECT_TRUE(m_view.SawMessage(QuestionKind::NetworkDisconnected));
    std::vector<fs::path> partial;
    for (const auto& entry : fs::directory_iterator(BackupFolder())) {
        if (entry.path().filename() != DVR_FOLDER_MARKER) partial.push_back(entry.path());
    }
    ASSERT_EQ(partial.size(), 1u);
    EXPECT_EQ(partial[0].extension(), ".tmp");
    EXPECT_EQ(fs::file_size(partial[0]) % 16384, 0u);

    // A new run of the same job (the fault hits only the first data connection).
    m_engine.reset();
    m_view = RecordingView();
    m_view.Answer(QuestionKind::ResumePartial, Answer::Yes);
    MakeEngine(day, m_dvr->Port());
    ASSERT_TRUE(ConnectAndSearch());
    ASSERT_TRUE(TransferAll());
    EXPECT_EQ(m_view.LastState(), STATE_QUEUE_EMPTY);
    const fs::path target = partial[0].parent_path() / partial[0].stem();
    const std::string dumped = DumpedFile(made, "2026-01-05", 1, 0);
    ASSERT_EQ(dumped.size(), 300000u);
    EXPECT_EQ(ReadFile(target), dumped);
    const auto blocks = RequestedBlocks(DvrLog("BLOCK_REQUEST"));
    EXPECT_EQ(std::count(blocks.begin(), blocks.end(), 1), 1);  // not started over
}

TEST_F(TransferTest, DvrNameCannotLeaveTheBackupFolder) {
    StartWithTwoFiles(1000);
    MakeEngine(kSpan0900, m_dvr->Port());
    ASSERT_TRUE(ConnectAndSearch());
    EngineProbe::m_strServerName(m_engine->Params()) = "../../escape";
    ASSERT_TRUE(TransferAll());
    EXPECT_TRUE(fs::exists(Sandbox() / "backup" / ".._.._escape" / "2026_01_05-09_00_00-01.avi"));
    EXPECT_FALSE(fs::exists(Sandbox() / "escape"));
    EXPECT_FALSE(fs::exists(Sandbox().parent_path() / "escape"));
}

// The DVR's folder is marked with its record: an unmarked folder is adopted, a folder that
// another record holds gets nothing (not even an "existed" for a file of the same name),
// and the job stops there with the reason.
TEST_F(TransferTest, AFolderOfAnotherRecordGetsNothing) {
    StartWithTwoFiles(20000);
    MakeEngine(kSpanBoth, m_dvr->Port());
    fs::create_directories(BackupFolder());
    const std::string earlier(20000, 'e');  // of the announced size
    WriteFile(fs::relative(FirstTarget(), Sandbox()), earlier);
    const fs::path marker = BackupFolder() / DVR_FOLDER_MARKER;
    WriteFile(fs::relative(marker, Sandbox()), "record=9\n");
    ASSERT_TRUE(ConnectAndSearch());
    ASSERT_TRUE(TransferAll());
    EXPECT_EQ(m_view.LastState(), STATE_TRANSFER_ENDED);
    EXPECT_EQ(ReadFile(FirstTarget()), earlier);
    EXPECT_FALSE(fs::exists(SecondTarget()));
    EXPECT_FALSE(fs::exists(SecondTarget().string() + ".tmp"));
    EXPECT_TRUE(DvrLog("BLOCK_REQUEST").empty());
    ASSERT_EQ(m_view.m_ended.size(), 2u);
    for (const FileEnded& ended : m_view.m_ended) {
        EXPECT_EQ(ended.outcome, FileOutcome::Canceled);
        EXPECT_EQ(ended.cause.kind, EndKind::FolderOfAnotherRecord);
    }
    // The list showed the waiting file canceled before the job's end emptied it.
    const bool canceledShown =
        std::any_of(m_view.m_lists.begin(), m_view.m_lists.end(), [](const auto& l) {
            return l.size() == 2 && l[0].state == FTP_CANCELED && l[1].state == FTP_CANCELED;
        });
    EXPECT_TRUE(canceledShown);
    ASSERT_FALSE(m_view.m_messages.empty());
    EXPECT_EQ(m_view.m_messages.back().kind, QuestionKind::FolderOfAnotherRecord);
    EXPECT_EQ(m_view.m_messages.back().path, BackupFolder().string());
    const std::string& told = m_view.m_messages.back().cause.detail;
    EXPECT_NE(told.find("holds the backups of DVR record 9"), std::string::npos) << told;
    EXPECT_NE(told.find("(record 3)"), std::string::npos) << told;
    EXPECT_EQ(ReadFile(marker), "record=9\n");

    // Without a marker the folder is the record's own from its first file on.
    m_engine.reset();
    m_view = RecordingView{};
    fs::remove(marker);
    fs::remove(FirstTarget());
    MakeEngine(kSpanBoth, m_dvr->Port());
    ASSERT_TRUE(ConnectAndSearch());
    ASSERT_TRUE(TransferAll());
    EXPECT_EQ(m_view.LastState(), STATE_QUEUE_EMPTY);
    EXPECT_EQ(ReadFile(FirstTarget()), RecordingBytes(m_first));
    EXPECT_EQ(ReadFile(SecondTarget()), RecordingBytes(m_second));
    EXPECT_EQ(ReadFile(marker), "record=3\n");
}

TEST_F(TransferTest, ProgressOfLargeFilesIsNotCutTo16Bits) {
    MakeEngine(kSpan0900, zelvo::test::FreeLoopbackPort());
    EngineProbe::m_nFileSize(*m_engine) = int64_t{3} << 30;  // 3 GiB: 196608 blocks
    EngineProbe::m_nJobTotal(*m_engine) = 1;
    EngineProbe::ShowProgress(*m_engine, 150000, false);
    const Progress& shown = m_view.m_lastProgress;
    EXPECT_EQ(shown.range, 196608);
    EXPECT_EQ(shown.position, 150000);
    EXPECT_EQ(shown.fileBytes, int64_t{149999} * 16384);  // the blocks before the next one
    EXPECT_EQ(shown.fileSize, int64_t{3} << 30);
    EXPECT_EQ(shown.jobFiles, 1);
    EXPECT_FALSE(shown.reset);
}

}  // namespace
}  // namespace zelvo::ostrel::test
