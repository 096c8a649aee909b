// dvrsim-relay's far link, in front of the simulator: the delay of each direction, the
// rate, the block requests it drops, and bytes that arrive whole and in order. Times are
// checked from below only: a loaded machine may add to them, never take away.

#include <dvrsim_process.h>
#include <gtest/gtest.h>
#include <zelvo/test/sandbox.h>

#include <QCryptographicHash>
#include <QProcess>
#include <chrono>
#include <string>

#include "delay_relay.h"
#include "dvr_protocol.h"
#include "raw_client.h"

namespace zelvo::dvrsim::test {

using namespace dvr;

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The same word goes to the simulator through DVRSIM_PASSWORD and into the login that Open()
// sends.
constexpr char kPassword[] = "relay-pw";
// The tests' numbers hang on this size: 200000 bytes at 1 MB/s take 0.2 s, and the drop test asks
// for blocks 1 to 9, so the file must have at least nine.
constexpr uint32_t kFileSize = 200000;  // 13 blocks

// Gives each test its own simulator process with a single file. A test puts a relay in front with
// StartRelay() and then brings a client as far as the block requests with Open().
class RelayTest : public zelvo::test::SandboxedTest {
  protected:
    // The base class sets up first, so the environment copied below already has whatever it
    // changed. The options here must stay the same as in ListedSha256(), which describes the same
    // file.
    void SetUp() override {
        SandboxedTest::SetUp();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DVRSIM_PASSWORD", kPassword);
        m_sim = std::make_unique<zelvo::dvrsim::testing::DvrsimProcess>(
            QStringList{"--channels", "1", "--days", "1", "--files-per-channel", "1", "--file-size",
                        QString::number(kFileSize)},
            env);
        // A fatal failure in SetUp() keeps the test body from running, so no test goes on without
        // a simulator.
        ASSERT_TRUE(m_sim->IsListening()) << m_sim->ErrorText();
    }
    std::unique_ptr<zelvo::dvrsim::relay::DelayRelay> StartRelay(
        zelvo::dvrsim::relay::RelayOptions options) {
        // Overwrites any target the caller set: the relays of these tests lead to the fixture's
        // simulator.
        options.targetPort = m_sim->Port();
        auto relay = std::make_unique<zelvo::dvrsim::relay::DelayRelay>(options);
        std::string error;
        // EXPECT and not ASSERT, because ASSERT returns without a value and this method must
        // return the relay.
        EXPECT_TRUE(relay->Start(&error)) << error;
        return relay;
    }
    // Logs in through `port` and has the file's transfer started on the data link; the
    // seconds the login's round trip took.
    double Open(int port, std::unique_ptr<RawClient>* control, std::unique_ptr<RawClient>* data) {
        *control = std::make_unique<RawClient>(port);
        *data = std::make_unique<RawClient>(port + 2);
        // The data link is two ports above the control link, so the relay has to serve both ports
        // of the pair.
        EXPECT_TRUE((*control)->Connected() && (*data)->Connected());
        // The clock starts once both links are connected, so the measured time holds only the
        // login's way out and the reply's way back.
        const auto sent = Clock::now();
        (*control)->Send(BuildLogin("admin", kPassword));
        const auto reply = (*control)->Next();
        const double roundTrip = std::chrono::duration<double>(Clock::now() - sent).count();
        // The time is taken before the reply is checked. Next() gives nullopt after 5 s without a
        // frame, so the reply is tested before it is read.
        EXPECT_TRUE(reply && ReadLoginReply(reply->data(), reply->size()));
        (*data)->Send(BuildFileListRequest(kModeContinuous, 1, DvrDate{56, 1, 5}));
        // Reads the list to its last part. A part left unread would be taken for the file info
        // that is expected next on this link.
        EXPECT_FALSE((*data)->ListParts().empty());
        (*data)->Send(BuildTransferStart(0));
        const auto info = (*data)->Next();
        // With the file info consumed, the next frames on the data link are the answers to the
        // caller's block requests.
        EXPECT_TRUE(info && ReadFileInfo(info->data(), info->size()));
        return roundTrip;
    }
    // The file's bytes as the simulator lists their SHA-256.
    std::string ListedSha256() const {
        // A second run of the program with the options of SetUp() only lists its files. The
        // comparison relies on both runs making the same bytes from the same options.
        const auto run = zelvo::dvrsim::testing::RunDvrsim(
            {"--channels", "1", "--days", "1", "--files-per-channel", "1", "--file-size",
             QString::number(kFileSize), "--list"});
        const auto listing = zelvo::dvrsim::testing::ParseListing(run.out);
        // An empty string never equals a SHA-256 in hex, so a failed listing fails the comparison
        // instead of reading a missing entry.
        return listing.empty() ? std::string() : listing.front().sha256;
    }

    // Outlives the relays, which are locals of the test bodies and are gone before the fixture is
    // destroyed.
    std::unique_ptr<zelvo::dvrsim::testing::DvrsimProcess> m_sim;
};

// Gives 64 lowercase hex digits, the form that the listing's value is compared in.
std::string Sha256(const std::vector<uint8_t>& bytes) {
    return QCryptographicHash::hash(
               QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())),
               QCryptographicHash::Sha256)
        .toHex()
        .toStdString();
}

TEST_F(RelayTest, DelaysEachDirectionAndLimitsTheRateWithBytesWholeAndInOrder) {
    struct Case {
        const char* name;
        int delayMs;
        double rate;          // bytes per second, 0: not limited
        double minRoundTrip;  // seconds of the login's round trip at least
        double minTransfer;   // seconds of the 13 blocks asked for at once, at least
    };
    // With 25 ms each way a request and its answer need 50 ms. The 13 requests leave together and
    // share that delay, so the bound is 0.050 s and not 13 times as much. At 1 MB/s the 200000
    // bytes need 0.2 s, and 0.19 leaves a little room.
    for (const Case& c : {Case{"plain", 0, 0, 0, 0}, Case{"25 ms each way", 25, 0, 0.050, 0.050},
                          Case{"1 MB/s", 0, 1e6, 0, 0.19}}) {
        SCOPED_TRACE(c.name);
        zelvo::dvrsim::relay::RelayOptions options;
        options.delay = std::chrono::milliseconds(c.delayMs);
        options.bytesPerSecond = c.rate;
        // A new relay for each case, so its connection count starts afresh while the simulator
        // stays the same. It is declared before the clients, which therefore close first.
        const auto relay = StartRelay(options);
        std::unique_ptr<RawClient> control, data;
        EXPECT_GE(Open(relay->Port(), &control, &data), c.minRoundTrip);
        // Every block asked for at once: a window of the whole file.
        const uint32_t blocks = BlockCount(kFileSize, kDefaultBlockSize);
        const auto start = Clock::now();
        // Nothing is read until all requests are out, so the answers queue up behind each other
        // and the rate limit acts on the whole file.
        for (uint32_t b = 1; b <= blocks; ++b) data->Send(BuildBlockRequest(b));
        std::vector<uint8_t> content;
        for (uint32_t b = 1; b <= blocks; ++b) {
            const auto frame = data->Next();
            // Ends the whole test, later cases included, since without this block neither the
            // order nor the hash can be checked.
            ASSERT_TRUE(frame);
            const auto block = ReadDataBlock(frame->data(), frame->size());
            ASSERT_TRUE(block);
            ASSERT_EQ(block->blockNumber, b);  // in order
            // Takes payloadLength bytes and not a full block, as the last block may be shorter.
            content.insert(content.end(), block->payload, block->payload + block->payloadLength);
        }
        EXPECT_GE(std::chrono::duration<double>(Clock::now() - start).count(), c.minTransfer);
        EXPECT_EQ(Sha256(content), ListedSha256());
        // One control and one data connection, both made by Open().
        EXPECT_EQ(relay->Connections(), 2);
    }
}

TEST_F(RelayTest, DropsEveryNthBlockRequestOfTheDataLinkOnly) {
    zelvo::dvrsim::relay::RelayOptions options;
    // Counts block requests only: of the requests for blocks 1 to 9 the third, sixth and ninth are
    // lost.
    options.dropBlockRequestEvery = 3;
    const auto relay = StartRelay(options);
    std::unique_ptr<RawClient> control, data;
    Open(relay->Port(), &control, &data);
    // Filled with the numbers found in the answers, not those asked for, so a late or wrong answer
    // shows up in the comparison.
    std::vector<uint32_t> answered;
    for (uint32_t b = 1; b <= 9; ++b) {
        // One request at a time, so that a missing answer belongs to a known block.
        data->Send(BuildBlockRequest(b));
        // A dropped request gets no answer; the others do, at once.
        if (const auto frame = data->Next(b % 3 == 0 ? 300ms : 5000ms)) {
            answered.push_back(ReadDataBlock(frame->data(), frame->size())->blockNumber);
        }
    }
    EXPECT_EQ(answered, (std::vector<uint32_t>{1, 2, 4, 5, 7, 8}));
    EXPECT_EQ(relay->DroppedRequests(), 3u);
    // 9 sent less 3 dropped. The simulator's own log shows that the requests were held back, not
    // the answers.
    EXPECT_EQ(m_sim->LogLinesWith("BLOCK_REQUEST").size(), 6u);
    // The control link and the other requests of the data link pass untouched.
    control->Send(BuildKeepAlive());
    // The keep-alive is looked for in the simulator's log, so the test needs no answer to it.
    EXPECT_TRUE(m_sim->WaitForLogLine("KEEPALIVE"));
    // The one list request is the one that Open() sent on the data link.
    EXPECT_EQ(m_sim->LogLinesWith("file-list").size(), 1u);
}

TEST_F(RelayTest, TheProgramServesUntilTermAndRefusesABadCommandLine) {
    const QString program =
        QString::fromStdString((zelvo::test::BinDir() / "dvrsim-relay").string());
    struct Case {
        QStringList arguments;
        int exitCode;
    };
    // In order: help, no arguments at all, port 0, a rate with an unknown unit, an option without
    // its value, an unknown option and a stray word.
    for (const Case& c : {Case{{"--help"}, 0}, Case{{}, 2}, Case{{"--target-port", "0"}, 2},
                          Case{{"--target-port", "7000", "--rate", "5X"}, 2},
                          Case{{"--target-port", "7000", "--delay"}, 2},
                          Case{{"--target-port", "7000", "--bogus", "1"}, 2},
                          Case{{"--target-port", "7000", "stray"}, 2}}) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        QProcess run;
        run.start(program, c.arguments);
        // Also catches a bad command line that is accepted: the relay would then go on serving and
        // not finish within the 10 s.
        ASSERT_TRUE(run.waitForFinished(10000));
        EXPECT_EQ(run.exitCode(), c.exitCode) << run.readAllStandardError().toStdString();
    }
    QProcess relay;
    relay.start(program, {"--target-port", QString::number(m_sim->Port()), "--delay", "5"});
    // The port is not chosen here, so the test has to wait for the line that tells it.
    ASSERT_TRUE(relay.waitForReadyRead(10000));
    const QString line = QString::fromUtf8(relay.readLine()).trimmed();
    ASSERT_TRUE(line.startsWith("dvrsim-relay listening on 127.0.0.1:")) << line.toStdString();
    std::unique_ptr<RawClient> control, data;
    Open(line.section(':', -1).toInt(), &control, &data);
    // Sends SIGTERM while both links are still open, so the exit must not depend on the clients
    // leaving first.
    relay.terminate();
    ASSERT_TRUE(relay.waitForFinished(10000));
    EXPECT_EQ(relay.exitCode(), 0);
}

TEST(RelayRateTest, ReadsBytesAndBitsPerSecond) {
    struct Case {
        const char* text;
        bool ok;
        double rate;
    };
    // Units are decimal, and "bit" units are divided by 8: 100Mbit is 100e6 / 8 = 12.5e6 bytes per
    // second, 1Gbit is 125e6. "0" is refused as text, although a rate of 0 in the options stands
    // for no limit.
    for (const Case& c :
         {Case{"1000", true, 1000}, Case{"12.5M", true, 12.5e6}, Case{"100Mbit", true, 12.5e6},
          Case{"2K", true, 2000}, Case{"1Gbit", true, 125e6}, Case{"0", false, 0},
          Case{"-5", false, 0}, Case{"5X", false, 0}, Case{"", false, 0}, Case{"M", false, 0}}) {
        SCOPED_TRACE(c.text);
        double rate = 0;
        EXPECT_EQ(zelvo::dvrsim::relay::ParseRate(c.text, &rate), c.ok);
        // After a refusal only the return value is checked, not what is left in the rate.
        if (c.ok) {
            EXPECT_DOUBLE_EQ(rate, c.rate);
        }
    }
}

}  // namespace
}  // namespace zelvo::dvrsim::test
