// The DVR simulator, driven over raw loopback sockets as a DVR client would.

#include <arpa/inet.h>
#include <dvrsim_process.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zelvo/test/sandbox.h>

#include <QCryptographicHash>
#include <QProcess>
#include <QStandardPaths>
#include <optional>

#include "dvr_protocol.h"
#include "list_assembly.h"
#include "raw_client.h"

namespace zelvo::dvrsim::test {

using namespace dvr;

namespace {

using namespace std::chrono_literals;

// Extends a copy of the test's own environment, so the child process keeps the other variables.
QProcessEnvironment WithPassword(const QString& password) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DVRSIM_PASSWORD", password);
    return env;
}

// 2 days x 2 channels x 2 files make 8 files. Each has 40000 bytes, which takes three blocks:
// 16384 + 16384 + 7232. The fixed seed lets a separate --list run describe the same files that a
// running simulator serves.
const QStringList kSmallSet = {"--channels",  "2",     "--days", "2", "--files-per-channel", "2",
                               "--file-size", "40000", "--seed", "7"};

using DvrsimTest = zelvo::test::SandboxedTest;

// A client with both links to `sim`, logged in as admin.
class LoggedInClient final {
  public:
    // Waits for the login reply before any data request goes out, because the data port ignores
    // requests from a peer that is not logged in.
    LoggedInClient(const dvrsim::testing::DvrsimProcess& sim, const std::string& password)
        : control(sim.Port()), data(sim.DataPort()) {
        control.Send(BuildLogin("admin", password));
        // Any frame counts as success, since a refused login gets no reply and Next then comes
        // back empty.
        m_loggedIn = control.Next().has_value();
    }
    bool LoggedIn() const { return m_loggedIn; }

    // Lists `channel` of `day` (in one part) and starts the transfer of its file `index`;
    // the size that the file info announces, or nullopt when a step got no answer.
    std::optional<uint32_t> StartTransfer(int channel, const DvrDate& day, uint32_t index) {
        // The start request carries only an index, so the list asked for just before it decides
        // which channel and day that index belongs to.
        data.Send(BuildFileListRequest(kModeContinuous, channel, day));
        // A simulator started with --parts above 1 does not fit this helper: its list comes in
        // several parts and ends here as nullopt.
        if (data.ListParts().size() != 1) return std::nullopt;
        data.Send(BuildTransferStart(index));
        const auto frame = data.Next();
        if (!frame) return std::nullopt;
        const auto info = ReadFileInfo(frame->data(), frame->size());
        if (!info) return std::nullopt;
        return info->size;
    }

    // The login goes over this link but also opens the data link, because the server counts
    // logged-in control connections by peer address. Keep it open while the data link is in use.
    RawClient control;
    RawClient data;

  private:
    bool m_loggedIn = false;
};

// One full session in protocol order: refused login, login, day list, file list, transfer, stop.
// The three faults disturb the byte stream but not the content, so each answer must still parse
// and the file must still match its hash.
TEST_F(DvrsimTest, AnswersAScriptedConversationWithFaults) {
    dvrsim::testing::DvrsimProcess sim(
        kSmallSet + QStringList{"--kind", "vada-narrow", "--parts", "3", "--fault", "garbage",
                                "--fault", "filler", "--fault", "split-frames"},
        WithPassword("s3cret"));
    ASSERT_TRUE(sim.IsListening()) << sim.ErrorText();
    // The expected values come from a second run with the same set options, which prints its
    // listing and exits.
    const auto listing = dvrsim::testing::ParseListing(
        dvrsim::testing::RunDvrsim(kSmallSet + QStringList{"--list"}).out);
    ASSERT_EQ(listing.size(), 8u);

    RawClient control(sim.Port());
    RawClient data(sim.DataPort());
    ASSERT_TRUE(control.Connected() && data.Connected());

    // Nothing is answered before a login, and a wrong login gets no reply.
    data.Send(BuildDayListRequest());
    control.Send(BuildLogin("admin", "wrong"));
    EXPECT_FALSE(control.Next(300ms));
    // 10 ms is enough here, because the day list request was sent before the 300 ms wait on the
    // control link.
    EXPECT_FALSE(data.Next(10ms));

    control.Send(BuildLogin("admin", "s3cret"));
    const auto reply = control.Next();
    ASSERT_TRUE(reply);
    const auto login = ReadLoginReply(reply->data(), reply->size());
    ASSERT_TRUE(login);
    EXPECT_EQ(login->type, DVR_LOGIN_REPLY_VADA);
    EXPECT_EQ(login->layout, DayListLayout::VadaNarrow);
    EXPECT_EQ(login->channelCount, 2);
    EXPECT_EQ(control.skipped(), 5u);  // the garbage between the filler and the reply
    EXPECT_EQ(control.fillers(), 1);
    control.Send(BuildKeepAlive());

    data.Send(BuildDayListRequest());
    std::vector<DayRecord> days;
    ListAssembly dayAssembly;
    const auto dayParts = data.ListParts();
    ASSERT_EQ(dayParts.size(), 3u);
    for (const Frame& f : dayParts) {
        // The layout of the day entries depends on the kind of DVR, so the one from the login
        // reply has to be passed on to read them.
        const auto part = ReadDayListPart(f.data(), f.size(), login->layout);
        ASSERT_TRUE(part);
        EXPECT_EQ(FrameType(f.data()), DVR_DAY_LIST_EX);
        std::vector<DayRecord> records;
        for (const DayEntry& e : part->entries) records.push_back(ToDayRecord(e));
        EXPECT_NE(dayAssembly.Add(days, part->partIndex, part->lastPart, records),
                  ListPartResult::Refused);
    }
    ASSERT_EQ(days.size(), 2u);
    // Both channels recorded on the first day, which sets the two lowest bits: binary 11 is 0x3.
    EXPECT_EQ(days[0].masks[kModeContinuous], 0x3u);

    // The year counts from 1970: 56 stands for 2026, so this is the 2026-01-05 of the log line
    // below.
    const DvrDate day{56, 1, 5};
    data.Send(BuildFileListRequest(kModeContinuous, 2, day));
    std::vector<FileRecord> files;
    ListAssembly fileAssembly;
    const auto fileParts = data.ListParts();
    ASSERT_EQ(fileParts.size(), 3u);  // two files over three parts: the last part is empty
    for (const Frame& f : fileParts) {
        const auto part = ReadFileListPart(f.data(), f.size());
        ASSERT_TRUE(part);
        EXPECT_NE(fileAssembly.Add(files, part->partIndex, part->lastPart, ToFileRecords(*part)),
                  ListPartResult::Refused);
    }
    ASSERT_EQ(files.size(), 2u);

    data.Send(BuildTransferStart(1));
    const auto infoFrame = data.Next();
    ASSERT_TRUE(infoFrame);
    const auto info = ReadFileInfo(infoFrame->data(), infoFrame->size());
    ASSERT_TRUE(info);
    EXPECT_EQ(info->size, 40000u);
    // The listing runs by day, then channel, then index. The first day takes entries 0 to 3:
    // channel 1 with index 0 and 1, then channel 2 with index 0 and 1. The two assertions below
    // stop the test if that order changes.
    const dvrsim::testing::ListedFile& listed = listing[3];  // 2026-01-05, channel 2, index 1
    ASSERT_EQ(listed.channel, 2);
    ASSERT_EQ(listed.index, 1);
    char start[16];
    std::snprintf(start, sizeof start, "%02d:%02d:%02d", info->start.hour, info->start.minute,
                  info->start.second);
    EXPECT_EQ(listed.start, start);

    QCryptographicHash hash(QCryptographicHash::Sha256);
    // Block numbers start at 1. The payloads are hashed in order, 16384 + 16384 + 7232 = 40000
    // bytes, so a wrong, missing or swapped block changes the result.
    for (uint32_t n = 1; n <= 3; ++n) {
        data.Send(BuildBlockRequest(n));
        const auto f = data.Next();
        ASSERT_TRUE(f);
        const auto block = ReadDataBlock(f->data(), f->size());
        ASSERT_TRUE(block);
        EXPECT_EQ(block->blockNumber, n);
        EXPECT_EQ(block->payloadLength, BlockPayloadLength(40000, kDefaultBlockSize, n));
        hash.addData(
            QByteArrayView(reinterpret_cast<const char*>(block->payload), block->payloadLength));
    }
    EXPECT_EQ(hash.result().toHex().toStdString(), listed.sha256);
    data.Send(BuildTransferStop());

    // The stop is the last request on the data link; once it is logged, the lines of the earlier
    // data requests are in the file too.
    ASSERT_TRUE(sim.WaitForLogLine("data TRANSFER stop"));
    // Each line must occur exactly once. The day list was asked for twice, but the request before
    // the login is logged as ignored and not as a search.
    for (const char* line :
         {"data ignored type=23 (not logged in)", "ctrl LOGIN user=admin refused",
          "ctrl LOGIN user=admin ok", "ctrl KEEPALIVE", "data SEARCH day-list",
          "data SEARCH file-list mode=0 channel=2 day=2026-01-05",
          "data TRANSFER start index=1 block-size=16384 size=40000", "data BLOCK_REQUEST block=3"})
        EXPECT_EQ(sim.LogLinesWith(line).size(), 1u) << line;
    // The password must not reach the log, neither from the refused login nor from the accepted
    // one.
    EXPECT_TRUE(sim.LogLinesWith("s3cret").empty());
    // Both links are still open here, so this also covers a stop with connected clients. Code 0
    // needs a normal exit after SIGTERM; a process that had to be killed would give -1.
    EXPECT_EQ(sim.Stop(), 0);
}

// One file of a simulator and the answers to a run of block requests for it.
struct BlockStep {
    // The number in the request; it differs from the answer's number only where a fault changes
    // it.
    uint32_t asked;
    uint32_t number;  // block number in the answer
    uint16_t length;  // payload length in the answer
};
struct BlockCase {
    const char* name;
    QStringList arguments;
    QString password;
    DvrDate day;  // of channel 1's file 0
    uint32_t fileSize;
    std::vector<BlockStep> steps;
    // Null when the link is expected to stay open.
    const char* droppedLine;  // after the steps the data link is closed with this log line
};

class DvrsimBlockTest : public zelvo::test::SandboxedTest,
                        public ::testing::WithParamInterface<BlockCase> {};

// Plays the steps of one case in order on a single connection. The order matters, because the
// faults strike once or after a count of blocks.
TEST_P(DvrsimBlockTest, AnswersEachBlockRequestOfTheRun) {
    const BlockCase& c = GetParam();
    dvrsim::testing::DvrsimProcess sim(c.arguments, WithPassword(c.password));
    ASSERT_TRUE(sim.IsListening()) << sim.ErrorText();
    LoggedInClient client(sim, c.password.toStdString());
    ASSERT_TRUE(client.LoggedIn());
    // Compares an optional with a number, so a transfer that did not start fails here as well.
    EXPECT_EQ(client.StartTransfer(1, c.day, 0), c.fileSize);
    for (const BlockStep& s : c.steps) {
        client.data.Send(BuildBlockRequest(s.asked));
        const auto f = client.data.Next();
        ASSERT_TRUE(f) << s.asked;
        const auto block = ReadDataBlock(f->data(), f->size());
        ASSERT_TRUE(block);
        EXPECT_EQ(block->blockNumber, s.number);
        EXPECT_EQ(block->payloadLength, s.length);
    }
    if (c.droppedLine != nullptr) {
        // An empty result alone could be a timeout; closed() tells that the simulator really ended
        // the link.
        EXPECT_FALSE(client.data.Next());
        EXPECT_TRUE(client.data.closed());
        EXPECT_TRUE(sim.WaitForLogLine(c.droppedLine));
    }
}

// In the first case block 2 comes back as 1002 and, asked again, as 2. Block 3 comes one byte
// short, 7231, and then whole: 40000 - 2 x 16384 = 7232. These are the five answers before the
// drop. In the second case 262144 x 16384 is exactly 4 GiB, so a file one byte smaller ends in a
// block of 16383. Block 131073 starts at 131072 x 16384 = 2147483648, the first offset that a
// signed 32-bit number cannot hold.
INSTANTIATE_TEST_SUITE_P(
    Runs, DvrsimBlockTest,
    ::testing::Values(
        // A wrong number and a short block once each, then the data link dropped after
        // five blocks.
        BlockCase{"BlockFaultsAndDroppedDataLink",
                  kSmallSet + QStringList{"--fault", "wrong-block-number=2", "--fault",
                                          "wrong-block-length=3", "--fault", "drop-data=5"},
                  "",
                  DvrDate{56, 1, 6},
                  40000,
                  {{1, 1, 16384}, {2, 1002, 16384}, {2, 2, 16384}, {3, 3, 7231}, {3, 3, 7232}},
                  "data dropped after 5 blocks"},
        // 4 GiB - 1, the largest size the file info can carry, made up on demand: its
        // last block (262144, of 16383 bytes) and one past 2 GiB.
        BlockCase{"LastBlockOfAFileAbove2GiB",
                  {"--days", "1", "--channels", "1", "--files-per-channel", "1", "--file-size",
                   "4294967295"},
                  "pw",
                  DvrDate{56, 1, 5},
                  0xFFFFFFFFu,
                  {{262144, 262144, 16383}, {131073, 131073, 16384}},
                  nullptr}),
    [](const ::testing::TestParamInfo<BlockCase>& info) { return std::string(info.param.name); });

// A simulator of the small set with `faults`, a client logged in to it, and the transfer
// of the first file of channel 1 on 2026-01-06 started.
struct TransferUnderWay {
    // If the simulator did not start, the login gets no answer and Started() is false; the caller
    // then prints the simulator's error text.
    explicit TransferUnderWay(const QStringList& faults)
        : sim(kSmallSet + faults, WithPassword("")), client(sim, "") {
        m_started = client.LoggedIn() && client.StartTransfer(1, DvrDate{56, 1, 6}, 0);
    }
    bool Started() const { return m_started; }

    // Must be declared before the client: members are built in this order, so the simulator is
    // listening when the client connects, and it is destroyed after the client.
    dvrsim::testing::DvrsimProcess sim;
    LoggedInClient client;

  private:
    bool m_started = false;
};

// The slow DVR and the slow link: a late block and its copies, answers that are on their
// way together, and lists numbered unevenly.
TEST_F(DvrsimTest, LateBlockLatencyAndUnevenParts) {
    using Clock = std::chrono::steady_clock;
    {
        // The fault value is block:milliseconds, so the first answer for block 2 is held back by
        // 400 ms.
        TransferUnderWay late({"--fault", "late-block=2:400"});
        ASSERT_TRUE(late.Started()) << late.sim.ErrorText();
        RawClient& data = late.client.data;
        const auto asked = Clock::now();
        // All three requests go out without reading an answer, so two of them are waiting while
        // the first is held back.
        for (int i = 0; i < 3; ++i) data.Send(BuildBlockRequest(2));
        // Block 2 once late, then once for each request that waited.
        for (int i = 0; i < 3; ++i) {
            const auto f = data.Next();
            ASSERT_TRUE(f) << i;
            EXPECT_EQ(ReadDataBlock(f->data(), f->size())->blockNumber, 2u);
        }
        EXPECT_GE(Clock::now() - asked, 400ms);
        EXPECT_TRUE(late.sim.WaitForLogLine("data late block=2 by 400 ms"));
        // Only the first answer is late.
        data.Send(BuildBlockRequest(2));
        // The wait is shorter than the 400 ms delay, so a second late answer would fail here.
        EXPECT_TRUE(data.Next(300ms));
    }
    {
        TransferUnderWay slow({"--fault", "latency=400"});
        ASSERT_TRUE(slow.Started()) << slow.sim.ErrorText();
        RawClient& data = slow.client.data;
        const auto asked = Clock::now();
        // n % 3 + 1 gives 2, 3, 1, 2, 3, 1, 2, 3, which stays within the three blocks of the file.
        // Sending all eight before reading puts their answers on the way together.
        for (uint32_t n = 1; n <= 8; ++n) data.Send(BuildBlockRequest(n % 3 + 1));
        for (int i = 0; i < 8; ++i) ASSERT_TRUE(data.Next()) << i;
        // Each answer takes the round trip; the eight together take it about once, not
        // eight times (3.2 s).
        const auto took = Clock::now() - asked;
        EXPECT_GE(took, 400ms);
        // The limit lies well above one delay of 400 ms, to allow for a slow machine, and still
        // below the 3.2 s of eight delays in a row.
        EXPECT_LT(took, 2500ms);
    }
    dvrsim::testing::DvrsimProcess sim(
        kSmallSet + QStringList{"--parts", "3", "--fault", "uneven-parts"}, WithPassword(""));
    ASSERT_TRUE(sim.IsListening()) << sim.ErrorText();
    LoggedInClient client(sim, "");
    ASSERT_TRUE(client.LoggedIn());
    client.data.Send(BuildDayListRequest());
    std::vector<std::pair<int, int>> numbers;
    for (const Frame& part : client.data.ListParts())
        numbers.emplace_back(FramePartIndex(part.data()), FrameLastPart(part.data()));
    // Evenly numbered, three parts would be 0, 1, 2 with last part 2. With the fault the numbers
    // skip to 0, 2, 4 and the last part is 4, so a client cannot take the last index for a count
    // of parts.
    EXPECT_EQ(numbers, (std::vector<std::pair<int, int>>{{0, 4}, {2, 4}, {4, 4}}));
}

TEST_F(DvrsimTest, ClosedControlPortAndDelayedLogin) {
    {
        dvrsim::testing::DvrsimProcess sim(kSmallSet + QStringList{"--fault", "close-control"});
        ASSERT_TRUE(sim.IsListening()) << sim.ErrorText();
        // Only the control port is closed; the data port of the same simulator must still accept,
        // as the next line checks.
        EXPECT_FALSE(RawClient(sim.Port()).Connected());
        EXPECT_TRUE(RawClient(sim.DataPort()).Connected());
    }
    dvrsim::testing::DvrsimProcess sim(
        kSmallSet + QStringList{"--fault", "login-delay=400", "--kind", "dvr"}, WithPassword("x"));
    ASSERT_TRUE(sim.IsListening()) << sim.ErrorText();
    RawClient control(sim.Port());
    control.Send(BuildLogin("admin", "x"));
    // 150 ms is well inside the 400 ms delay, so a reply here would mean that the delay was not
    // applied. The next call waits longer and gets it.
    EXPECT_FALSE(control.Next(150ms));
    const auto reply = control.Next();
    ASSERT_TRUE(reply);
    EXPECT_EQ(FrameType(reply->data()), DVR_LOGIN_REPLY_DVR);
}

// The command line: every documented option in both forms, and what a user sees when one
// is wrong.
TEST_F(DvrsimTest, CommandLineTakesBothFormsAndExplainsMistakes) {
    // One row for each command line. Exit code 2 marks a usage mistake, 0 a run that did its work.
    // Port 70000 is beyond the limit of 65533, which leaves room for the data port at P+2. The
    // rows with several --fault options only show that these values are accepted, since --list
    // prints the files without serving them.
    const struct {
        QStringList arguments;
        int exitCode;
        const char* out;  // part of standard output
        const char* err;  // part of standard error; its line count is 2 for a mistake
    } cases[] = {
        {{"--help"}, 0, "--fault NAME[=N]", ""},
        {{"--version"}, 0, "dvrsim ", ""},
        {{"--days=1", "--channels", "1", "--files-per-channel=1", "--list"},
         0,
         "2026-01-05 1 ",
         ""},
        {{"--days", "1", "--channels=1", "--fault=short-file=100", "--fault", "garbage", "--list"},
         0,
         "2026-01-05 1 ",
         ""},
        {{"--port=70000"}, 2, "", "--port needs a number from 1 to 65533"},
        {{"--no-such-option"}, 2, "", "no-such-option"},
        {{"--port"}, 2, "", "Missing value after '--port'."},
        {{"--list=yes"}, 2, "", "Unexpected value after '--list'."},
        // --help answers even where a value is wrong; a mistake in the words is not one.
        {{"--port=70000", "-h"}, 0, "--fault NAME[=N]", ""},
        {{"--help", "--what"}, 2, "", "Unknown option 'what'."},
        {{"--fault", "short-file"}, 2, "", "unknown --fault: short-file"},
        {{"--fault", "short-blocks=3"}, 2, "", "unknown --fault: short-blocks=3"},
        {{"--fault", "late-block=2"}, 2, "", "unknown --fault: late-block=2"},
        {{"--fault", "late-block=0:100"}, 2, "", "unknown --fault: late-block=0:100"},
        {{"--fault=late-block=2:100", "--fault=latency=5", "--fault=uneven-parts",
          "--fault=bad-file-time=0", "--fault=bad-info-time", "--fault=bad-list-day", "--days=1",
          "--channels=1", "--list"},
         0,
         "2026-01-05 1 ",
         ""},
        {{"--dump", "2026-01-05", "1"}, 2, "", "--dump needs DATE CHANNEL INDEX"},
        {{"--list", "stray"}, 2, "", "unexpected argument: stray"},
    };
    for (const auto& c : cases) {
        const auto run = dvrsim::testing::RunDvrsim(c.arguments);
        const std::string what = c.arguments.join(' ').toStdString();
        EXPECT_EQ(run.exitCode, c.exitCode) << what;
        // An empty string is found in any text, so a row with an empty out or err claims nothing
        // about that stream here.
        EXPECT_NE(run.out.toStdString().find(c.out), std::string::npos) << what;
        EXPECT_NE(run.err.toStdString().find(c.err), std::string::npos) << what;
        if (c.exitCode == 2) {
            // The two lines are the message and the hint to try --help. Standard output stays
            // empty, so a script that reads it never takes an error for data.
            EXPECT_EQ(run.err.count('\n'), 2) << what << ": " << run.err.toStdString();
            EXPECT_TRUE(run.err.contains("Try 'dvrsim --help'")) << what;
            EXPECT_TRUE(run.out.isEmpty()) << what;
        }
    }
}

// The listing and the dump come from separate runs, so equal hashes also show that the generated
// content is the same from run to run.
TEST_F(DvrsimTest, DumpedFilesMatchTheListingAndAreValidAvi) {
    const QStringList set = {"--days", "1",           "--channels", "1", "--files-per-channel",
                             "1",      "--file-size", "300K"};
    const auto listing =
        dvrsim::testing::ParseListing(dvrsim::testing::RunDvrsim(set + QStringList{"--list"}).out);
    ASSERT_EQ(listing.size(), 1u);
    // The suffix K counts in 1024 bytes: 300K is 307200.
    EXPECT_EQ(listing[0].size, 300u * 1024);
    const auto dump =
        dvrsim::testing::RunDvrsim(set + QStringList{"--dump", "2026-01-05", "1", "0"});
    ASSERT_EQ(dump.exitCode, 0);
    ASSERT_EQ(dump.out.size(), 300 * 1024);
    EXPECT_EQ(QCryptographicHash::hash(dump.out, QCryptographicHash::Sha256).toHex().toStdString(),
              listing[0].sha256);
    // The set has a single channel, so asking for channel 2 must fail.
    EXPECT_NE(
        dvrsim::testing::RunDvrsim(set + QStringList{"--dump", "2026-01-05", "2", "0"}).exitCode,
        0);
    EXPECT_EQ(dvrsim::testing::RunDvrsim({"--fault", "no-such-fault"}).exitCode, 2);

    const QString ffprobe = QStandardPaths::findExecutable("ffprobe");
    // The skip leaves the test at once, so the checks that need no outside program have to stand
    // above it.
    if (ffprobe.isEmpty()) GTEST_SKIP() << "ffprobe is not installed";
    const auto path = WriteFile("dump.avi", dump.out.toStdString());
    QProcess probe;
    // With -count_frames ffprobe reads the whole stream and counts its frames, and with -v error
    // it prints nothing but errors. Empty standard error therefore means that it had no complaint
    // about the file.
    probe.start(ffprobe, {"-v", "error", "-count_frames", "-show_entries", "stream=nb_read_frames",
                          "-of", "csv=p=0", QString::fromStdString(path.string())});
    ASSERT_TRUE(probe.waitForFinished(30000));
    EXPECT_EQ(probe.exitCode(), 0);
    EXPECT_EQ(probe.readAllStandardError(), QByteArray());
    // csv=p=0 prints the bare number. Text that is not a single number converts to 0 and fails the
    // comparison too.
    EXPECT_GT(probe.readAllStandardOutput().trimmed().toInt(), 100);
}

TEST_F(DvrsimTest, ServesAFolderOfRecordings) {
    // The path carries the facts: day, then channel and mode mask (02-05), then start time and
    // duration in seconds. The later recording is written first, so the order checked below cannot
    // come from the order of creation.
    WriteFile("rec/2026-02-03/02-05/10_00_00-60.avi", std::string(20000, 'a'));
    WriteFile("rec/2026-02-03/02-05/09_30_00-90.avi", std::string(100, 'b'));
    // This file and the next two must be left out: a name that is no recording, a channel out of
    // range and a folder that is no day. Only two entries may remain.
    WriteFile("rec/2026-02-03/02-05/notes.txt", "not a recording");
    WriteFile("rec/2026-02-03/33/10_00_00-60.avi", "channel out of range");
    WriteFile("rec/not-a-day/01/10_00_00-60.avi", "ignored");
    const QStringList folder = {"--recordings",
                                QString::fromStdString((Sandbox() / "rec").string())};
    const auto listing = dvrsim::testing::ParseListing(
        dvrsim::testing::RunDvrsim(folder + QStringList{"--list"}).out);
    ASSERT_EQ(listing.size(), 2u);
    // In start order, with the folder's mode mask.
    EXPECT_EQ(listing[0].start, "09:30:00");
    EXPECT_EQ(listing[0].duration, 90u);
    EXPECT_EQ(listing[0].modeMask, 0x05u);
    EXPECT_EQ(listing[1].index, 1);
    EXPECT_EQ(listing[1].size, 20000u);
    // The hash is that of the bytes written above, so the recording must be taken over unchanged,
    // although it is not a real AVI file.
    EXPECT_EQ(listing[1].sha256,
              QCryptographicHash::hash(QByteArray(20000, 'a'), QCryptographicHash::Sha256)
                  .toHex()
                  .toStdString());

    // A recording that cannot be read (here a dangling link) is skipped; it does not make
    // the whole folder unreadable.
    WriteFile("broken/2026-02-03/01/09_00_00-60.avi", "x");
    const auto broken = Sandbox() / "broken/2026-02-03/01";
    // The link is made while its neighbour exists and points to a name that is never created.
    // Removing the neighbour leaves the dangling link as the only entry of the folder.
    std::filesystem::create_symlink(broken / "gone.avi", broken / "10_00_00-60.avi");
    std::filesystem::remove(broken / "09_00_00-60.avi");
    const auto brokenRun = dvrsim::testing::RunDvrsim(
        {"--recordings", QString::fromStdString((Sandbox() / "broken").string()), "--list"});
    // A folder without a readable recording still counts as a successful run with an empty
    // listing.
    EXPECT_EQ(brokenRun.exitCode, 0);
    EXPECT_TRUE(dvrsim::testing::ParseListing(brokenRun.out).empty());

    dvrsim::testing::DvrsimProcess sim(folder, WithPassword("pw"));
    ASSERT_TRUE(sim.IsListening()) << sim.ErrorText();
    LoggedInClient client(sim, "pw");
    ASSERT_TRUE(client.LoggedIn());
    RawClient& data = client.data;
    // Mode 1 (Motion) is not in the mask 0x05: no files.
    data.Send(BuildFileListRequest(kModeMotion, 2, DvrDate{56, 2, 3}));
    auto parts = data.ListParts();
    // An empty list is still answered with one part, so a client is not left waiting.
    ASSERT_EQ(parts.size(), 1u);
    EXPECT_TRUE(ReadFileListPart(parts[0].data(), parts[0].size())->entries.empty());
    // Mask 0x05 has bits 0 and 2 set. Sensor mode is covered by it, so the same channel and day
    // now give both files.
    data.Send(BuildFileListRequest(kModeSensor, 2, DvrDate{56, 2, 3}));
    parts = data.ListParts();
    ASSERT_EQ(parts.size(), 1u);
    EXPECT_EQ(ReadFileListPart(parts[0].data(), parts[0].size())->entries.size(), 2u);
    // Index 1 is the 10:00:00 recording of 20000 bytes, as in the listing.
    data.Send(BuildTransferStart(1));
    const auto info = data.Next();
    ASSERT_TRUE(info);
    EXPECT_EQ(ReadFileInfo(info->data(), info->size())->size, 20000u);
    data.Send(BuildBlockRequest(2));
    const auto block = data.Next();
    ASSERT_TRUE(block);
    // The second block is the last one and holds the rest, 20000 - 16384 = 3616 bytes.
    EXPECT_EQ(ReadDataBlock(block->data(), block->size())->payloadLength, 20000 - 16384);
    // An index beyond the list answers with size 0: no file.
    data.Send(BuildTransferStart(2));
    const auto none = data.Next();
    ASSERT_TRUE(none);
    // Reads the four size bytes straight from the frame, little-endian from byte 12.
    EXPECT_EQ(LoadLe32(none->data() + 12), 0u);
}

}  // namespace
}  // namespace zelvo::dvrsim::test
