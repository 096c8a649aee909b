// A DVR that lies, a disk that is full: every run ends by itself within a bound, says
// why in the report file, leaves no AVI file that is not whole, and keeps its memory.

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "engine_fixture.h"
#include "engine_probe.h"
#include "lang_texts.h"
#include "report_file.h"
#include "target_file.h"
#include "zelvo/message_box_codes.h"

namespace zelvo::ostrel::test {

using namespace dvr;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using zelvo::test::NothingHappensFor;
using zelvo::test::ReadFile;
using zelvo::test::WaitFor;

constexpr char kSpanBoth[] =
    "/id:3/product:DVR/sdate:20260105090000/edate:20260105091000/ch:0/evid:00";

using zelvo::test::ResidentBytes;

// A disk that takes `g_diskRoom` more bytes, then refuses with ENOSPC.
std::atomic<int64_t> g_diskRoom{0};
long FullDiskWrite(int fd, const void* data, std::size_t size, int64_t offset) {
    const int64_t room = g_diskRoom.load();
    if (room <= 0) {
        errno = ENOSPC;
        return -1;
    }
    const auto n = static_cast<std::size_t>(std::min<int64_t>(room, static_cast<int64_t>(size)));
    const long written = ::pwrite(fd, data, n, offset);
    if (written > 0) g_diskRoom -= written;
    return written;
}

class HostileDvrTest : public EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        std::error_code ec;
        fs::remove(ReportFilePath(), ec);
    }
    void TearDown() override {
        SetBlockWriterForTests(nullptr);
        EngineTest::TearDown();
    }

    // One channel with files at 09:00:00 and 09:10:00 of `size` bytes each.
    void StartWithTwoFiles(size_t size, const QStringList& faults) {
        m_first = {"2026-01-05", 1, 0x01, "09_00_00", 600, size};
        m_second = {"2026-01-05", 1, 0x01, "09_10_00", 600, size};
        QStringList arguments = ServeRecordings({m_first, m_second});
        for (const QString& fault : faults) arguments << "--fault" << fault;
        StartDvr(arguments);
        MakeEngine(kSpanBoth, m_dvr->Port());
    }
    fs::path Target(const Recording& r) const {
        return BackupFolder() / ("2026_01_05-" + r.start + "-01.avi");
    }
    std::string Report() const { return ReadFile(ReportFilePath()); }
    int CanceledFiles() const {
        int n = 0;
        for (const FileEnded& ended : m_view.m_ended) n += ended.outcome == FileOutcome::Canceled;
        return n;
    }

    Recording m_first{};
    Recording m_second{};
};

struct TransferFaultCase {
    const char* name;
    QStringList faults;
    size_t fileSize;
    const char* reportLine;  // what the report file says about the file
};

class TransferFaultTest : public HostileDvrTest,
                          public ::testing::WithParamInterface<TransferFaultCase> {};

// Each file is given up after a bounded number of requests, and the job goes on with
// the next one: both rows end Canceled, no AVI file is made.
TEST_P(TransferFaultTest, FileIsGivenUpAndTheJobGoesOn) {
    const TransferFaultCase c = GetParam();
    StartWithTwoFiles(c.fileSize, c.faults);
    ASSERT_TRUE(ConnectAndSearch());
    const auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE(TransferAll(30s)) << Report();
    const auto took = std::chrono::steady_clock::now() - started;
    EXPECT_LT(took, 25s);
    EXPECT_EQ(m_view.LastState(), STATE_TRANSFER_ENDED);
    EXPECT_EQ(CanceledFiles(), 2);
    EXPECT_EQ(DvrLog("TRANSFER start").size(), 2u);
    EXPECT_NE(Report().find(c.reportLine), std::string::npos) << Report();
    for (const Recording& r : {m_first, m_second}) {
        EXPECT_FALSE(fs::exists(Target(r)));
        // What was whole stays for a later resume.
        const fs::path tmp = Target(r).string() + ".tmp";
        if (fs::exists(tmp)) {
            EXPECT_EQ(fs::file_size(tmp) % kDefaultBlockSize, 0u);
        }
    }
    // Nothing more is asked once the job has ended. A request sent just before the end
    // may reach the simulator's log a moment later, so the count starts after a pause.
    NothingHappensFor(300ms);
    const size_t requests = DvrLog("BLOCK_REQUEST").size();
    EXPECT_TRUE(
        NothingHappensFor(300ms, [&] { return DvrLog("BLOCK_REQUEST").size() != requests; }));
    EXPECT_EQ(DvrLog("BLOCK_REQUEST").size(), requests);
    std::printf("[ figure ] %s: %lld ms from the first block request to the end of the job\n",
                c.name,
                static_cast<long long>(
                    std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));
}

INSTANTIATE_TEST_SUITE_P(
    Faults, TransferFaultTest,
    ::testing::Values(
        TransferFaultCase{"short block for ever", {"short-blocks"}, 40000, "wrong length"},
        TransferFaultCase{"zero-length block", {"empty-blocks"}, 40000, "Empty blocks"},
        TransferFaultCase{
            "wrong block number for ever", {"wrong-block-numbers"}, 40000, "wrong number"},
        // 40000 announced as 40100: the last block comes 100 bytes short.
        TransferFaultCase{
            "short file, short last block", {"short-file=100"}, 40000, "wrong length"},
        // 32768 announced as 49152: block 3 never comes.
        TransferFaultCase{
            "short file, silent DVR", {"short-file=16384"}, 32768, "No block from the DVR"}),
    [](const auto& info) {
        std::string name = info.param.name;
        for (char& ch : name) ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
        return name;
    });

struct SlowPeerCase {
    const char* name;
    int ftSpeed;
    QStringList faults;
    int block2Requests;  // at least; 0: not counted
    friend void PrintTo(const SlowPeerCase& c, std::ostream* os) { *os << c.name; }
};

class SlowPeerTest : public HostileDvrTest, public ::testing::WithParamInterface<SlowPeerCase> {};

// A block that comes late is asked for again at the pacer's repeats, and a DVR that answers
// every request then sends it again as stale copies; on a link with a long round trip that
// happens to every block. The copies change nothing: each file completes byte for byte.
TEST_P(SlowPeerTest, StaleCopiesOfALateBlockChangeNothing) {
    const SlowPeerCase c = GetParam();
    StartWithTwoFiles(40000, c.faults);
    m_engine->Params().SetFtSpeed(static_cast<uint16_t>(c.ftSpeed));
    m_engine->Params().SetBlockTimeout(
        30);  // well above the lateness: only the copies are tested here
    ASSERT_TRUE(ConnectAndSearch());
    ASSERT_TRUE(TransferAll(90s)) << Report();
    EXPECT_EQ(m_view.LastState(), STATE_QUEUE_EMPTY) << Report();
    EXPECT_EQ(CanceledFiles(), 0) << Report();
    EXPECT_EQ(ReadFile(Target(m_first)), RecordingBytes(m_first));
    EXPECT_EQ(ReadFile(Target(m_second)), RecordingBytes(m_second));
    EXPECT_EQ(Report().find("wrong number"), std::string::npos) << Report();
    // The copies did come: block 2 was asked for again while it was late.
    const size_t asked = DvrLog("BLOCK_REQUEST block=2").size();
    EXPECT_GE(asked, static_cast<size_t>(c.block2Requests));
    std::printf("[ figure ] %s: block 2 asked for %zu times\n", c.name, asked);
}

// Late by more than four repeats of the pacer at each pace (139 intervals each), and a
// round trip of 0.7 s, several repeats at 0 and 1 ms.
INSTANTIATE_TEST_SUITE_P(
    Peers, SlowPeerTest,
    ::testing::Values(SlowPeerCase{"late block at FT Speed 0", 0, {"late-block=2:1500"}, 5},
                      SlowPeerCase{"late block at FT Speed 1", 1, {"late-block=2:1500"}, 5},
                      SlowPeerCase{"late block at FT Speed 10", 10, {"late-block=2:6000"}, 5},
                      SlowPeerCase{"slow link at FT Speed 0", 0, {"latency=700"}, 0},
                      SlowPeerCase{"slow link at FT Speed 1", 1, {"latency=700"}, 0}),
    [](const auto& info) {
        std::string name = info.param.name;
        for (char& ch : name) ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
        return name;
    });

struct NoTimeCase {
    const char* name;
    const char* fault;
    const char* reportLine;  // names the DVR's value
    bool secondSaved;        // the file at 09:10 is copied; the one at 09:00 never is
    size_t transfers;        // TRANSFER start requests
    friend void PrintTo(const NoTimeCase& c, std::ostream* os) { *os << c.name; }
};

class NoTimeTest : public HostileDvrTest, public ::testing::WithParamInterface<NoTimeCase> {};

// A date or time from the DVR that is none: the entry or file is refused with a report
// line naming the DVR's value, no file is named from it, and the rest goes on.
TEST_P(NoTimeTest, NoFileIsNamedFromIt) {
    const NoTimeCase c = GetParam();
    StartWithTwoFiles(20000, {c.fault});
    ASSERT_TRUE(ConnectAndSearch());
    ASSERT_TRUE(TransferAll());
    EXPECT_NE(Report().find(c.reportLine), std::string::npos) << Report();
    EXPECT_EQ(DvrLog("TRANSFER start").size(), c.transfers);
    EXPECT_FALSE(fs::exists(Target(m_first)));
    if (c.secondSaved) {
        // The file after the refused one keeps its own index: its own bytes come.
        EXPECT_EQ(ReadFile(Target(m_second)), RecordingBytes(m_second));
    } else {
        EXPECT_FALSE(fs::exists(Target(m_second)));
    }
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(BackupFolder(), ec)) {
        EXPECT_EQ(entry.path().filename().string().find("255"), std::string::npos) << entry.path();
    }
    for (const FileEnded& ended : m_view.m_ended) {
        EXPECT_EQ(ended.targetPath.find("255"), std::string::npos) << ended.targetPath;
        EXPECT_EQ(ended.fileName.find("255"), std::string::npos) << ended.fileName;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Values, NoTimeTest,
    ::testing::Values(
        NoTimeCase{"listed_at_255_255_255", "bad-file-time=0",
                   "file 0 of channel 1 on 2026-01-05 has no start time (255:255:255)", true, 1},
        NoTimeCase{"announced_at_255_255_255", "bad-info-time",
                   "File info without a start time (255:255:255)", false, 2},
        NoTimeCase{"listed_on_month_13", "bad-list-day",
                   "file list part 0 for 2026-01-05 names no day (2026-13-05)", false, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// A disk that fills up: the file stops at once, no block is asked again, the ".tmp" file
// keeps its last whole block, the job stops with the path and the system's error text.
// After space is freed, a resume completes the file byte for byte.
TEST_F(HostileDvrTest, FullDiskStopsTheJobAndAResumeCompletesTheFile) {
    StartWithTwoFiles(100000, {});
    g_diskRoom = 40000;  // two whole blocks, then a torn third
    SetBlockWriterForTests(&FullDiskWrite);
    m_engine->Params().SetFtSpeed(1);
    ASSERT_TRUE(ConnectAndSearch());
    const auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE(TransferAll(10s));
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
    EXPECT_EQ(m_view.LastState(), STATE_TRANSFER_ENDED);

    const fs::path tmp = Target(m_first).string() + ".tmp";
    EXPECT_FALSE(fs::exists(Target(m_first)));
    ASSERT_TRUE(fs::exists(tmp));
    EXPECT_EQ(fs::file_size(tmp), 2u * kDefaultBlockSize);
    // Block 3 was asked once, never again; the second file was never started.
    const auto third = DvrLog("BLOCK_REQUEST block=3");
    EXPECT_EQ(third.size(), 1u);
    EXPECT_EQ(DvrLog("TRANSFER start").size(), 1u);
    EXPECT_EQ(CanceledFiles(), 2);
    // The list shows both rows canceled, the waiting one too, before the job's end
    // empties it.
    ASSERT_GE(m_view.m_lists.size(), 2u);
    const auto& shown = m_view.m_lists[m_view.m_lists.size() - 2];
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].state, FTP_CANCELED);
    EXPECT_EQ(shown[1].state, FTP_CANCELED);
    EXPECT_NE(
        Report().find("FTP:Write Error Occurred: " + tmp.string() + ": No space left on device."),
        std::string::npos)
        << Report();
    bool told = false;
    for (const Question& m : m_view.m_messages) {
        told = told || (m.kind == QuestionKind::WriteFailed && m.path == tmp.string() &&
                        m.cause.kind == EndKind::WriteFailed && m.cause.error == ENOSPC);
    }
    EXPECT_TRUE(told);
    // Every file of the job ended with the disk's cause, and so did the job.
    for (const FileEnded& ended : m_view.m_ended) {
        EXPECT_EQ(ended.cause.kind, EndKind::WriteFailed);
        EXPECT_EQ(ended.cause.path, tmp.string());
    }
    const auto jobs = m_view.EventsOf<JobEnded>();
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].cause.kind, EndKind::WriteFailed);
    EXPECT_EQ(jobs[0].canceled, 2);

    // Space freed: the same files again, resuming the partial one.
    const size_t firstRun = DvrLog("BLOCK_REQUEST").size();
    SetBlockWriterForTests(nullptr);
    m_view.m_states.clear();
    m_view.Answer(QuestionKind::ResumePartial, Answer::Yes);
    MakeEngine(kSpanBoth, m_dvr->Port());
    ASSERT_TRUE(ConnectAndSearch());
    ASSERT_TRUE(TransferAll());
    EXPECT_EQ(m_view.LastState(), STATE_QUEUE_EMPTY);
    EXPECT_EQ(ReadFile(Target(m_first)), RecordingBytes(m_first));
    EXPECT_EQ(ReadFile(Target(m_second)), RecordingBytes(m_second));
    EXPECT_FALSE(fs::exists(tmp));
    // The resume asks for block 3 first, not for what the ".tmp" file held.
    const auto secondRun = DvrLog("BLOCK_REQUEST");
    ASSERT_GT(secondRun.size(), firstRun);
    EXPECT_TRUE(secondRun[firstRun].ends_with("block=3")) << secondRun[firstRun];
}

struct ListFaultCase {
    const char* name;
    const char* fault;
    const char* reportLine;
};

class ListFaultTest : public HostileDvrTest, public ::testing::WithParamInterface<ListFaultCase> {};

// Parts without end: the list is refused with a report line, the search ends at once,
// once, with the refusal as its cause, and memory stays bounded however long the DVR
// goes on.
TEST_P(ListFaultTest, EndlessListIsRefusedWithBoundedMemory) {
    const ListFaultCase c = GetParam();
    StartWithTwoFiles(40000, {c.fault});
    const auto started = std::chrono::steady_clock::now();
    m_engine->OpenSession(m_engine->Params().Address(), m_engine->Params().Port(),
                          m_engine->Params().Channel());
    ASSERT_TRUE(WaitFor([&] { return Report().find(c.reportLine) != std::string::npos; }, 20s))
        << Report();
    const auto took = std::chrono::steady_clock::now() - started;
    // The DVR keeps sending; the engine keeps reading and dropping.
    NothingHappensFor(1500ms, [&] { return m_view.EventsOf<SearchEnded>().size() > 1; });
    const auto searches = m_view.EventsOf<SearchEnded>();
    ASSERT_EQ(searches.size(), 1u);
    EXPECT_EQ(searches[0].cause.kind, EndKind::ListRefused);
    EXPECT_EQ(searches[0].cause.port, m_dvr->DataPort());
    EXPECT_NE(searches[0].cause.detail.find("starts again and again"), std::string::npos)
        << searches[0].cause.detail;
    EXPECT_LT(EngineProbe::m_listFiles(*m_engine).size(), 256u * kFileListEntries);
    EXPECT_LT(EngineProbe::m_listDays(*m_engine).size(), 256u * kDayListEntries);
    EXPECT_LT(ResidentBytes(), int64_t{100} << 20);
    std::printf(
        "[ figure ] %s: refused %lld ms after connecting, RSS %lld KB\n", c.name,
        static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()),
        static_cast<long long>(ResidentBytes() >> 10));
}

INSTANTIATE_TEST_SUITE_P(
    Faults, ListFaultTest,
    ::testing::Values(ListFaultCase{"endless_day_list", "endless-day-list", "day list refused"},
                      ListFaultCase{"endless_file_list", "endless-file-list", "file list refused"}),
    [](const auto& info) { return std::string(info.param.name); });

// Two file infos for one request: the second is not taken for a new file, so it neither
// asks to resume the ".tmp" file just opened nor leaves it behind empty.
TEST_F(HostileDvrTest, RepeatedFileInfoLeavesNoEmptyPartialFile) {
    StartWithTwoFiles(40000, {"repeat-file-info"});
    ASSERT_TRUE(ConnectAndSearch());
    ASSERT_TRUE(TransferAll());
    EXPECT_EQ(m_view.LastState(), STATE_QUEUE_EMPTY);
    EXPECT_FALSE(m_view.SawMessage(QuestionKind::ResumePartial));
    EXPECT_EQ(ReadFile(Target(m_first)), RecordingBytes(m_first));
    EXPECT_EQ(ReadFile(Target(m_second)), RecordingBytes(m_second));
    EXPECT_FALSE(fs::exists(Target(m_first).string() + ".tmp"));
    EXPECT_FALSE(fs::exists(Target(m_second).string() + ".tmp"));
}

// A stop question answered Cancel: the paused request goes out at once, not 139 pacing
// intervals later.
TEST_F(HostileDvrTest, PacerResumesWithinTwoIntervalsAfterCancel) {
    StartWithTwoFiles(400000, {});
    m_engine->Params().SetFtSpeed(200);
    ASSERT_TRUE(ConnectAndSearch());
    m_engine->OnTransfer();
    ASSERT_TRUE(WaitFor([&] { return m_view.m_progress >= 2; }));
    // Held longer than two intervals, so that the request falls due while the box is open.
    m_view.m_whileOpen[QuestionKind::KeepPartialOnStop] = [] {
        std::this_thread::sleep_for(std::chrono::milliseconds(700));
    };
    m_view.Answer(QuestionKind::KeepPartialOnStop, Answer::Cancel);
    m_engine->OnStop();
    const int64_t at = m_view.m_progress;
    const auto answered = std::chrono::steady_clock::now();
    ASSERT_TRUE(WaitFor([&] { return m_view.m_progress > at; }, 10s));
    const auto waited = std::chrono::steady_clock::now() - answered;
    // Two intervals are 400 ms; the old pace was up to 139 intervals, 27.8 s.
    EXPECT_LT(waited, 2s);
    std::printf("[ figure ] next block %lld ms after Cancel at FT Speed 200\n",
                static_cast<long long>(
                    std::chrono::duration_cast<std::chrono::milliseconds>(waited).count()));
}

}  // namespace
}  // namespace zelvo::ostrel::test
