#include "dvr_link.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <zelvo/test/sandbox.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <utility>

#include "link_test_support.h"
#include "report_file.h"

namespace zelvo::ostrel::test {

using namespace dvr;

namespace {

using namespace std::chrono_literals;
using zelvo::test::WaitFor;

// Joins the parts so that they go out in one PeerWrite and the reader can find several frames in a
// single read.
std::vector<uint8_t> Concat(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Changes only the length field at bytes 4 to 7. The vector keeps its size, so the stated and the
// real length can disagree.
Frame WithLength(Frame frame, uint32_t length) {
    StoreLe32(frame.data() + 4, length);
    return frame;
}

using DvrLinkTest = LinkFixture;

TEST_F(DvrLinkTest, TwoFramesInOneReadAreDeliveredOneAfterTheOther) {
    ConnectAndStart(kControlLinkCapacity, nullptr);
    m_hold = true;
    const Frame first = BuildLoginReply(DVR_LOGIN_REPLY_DVR, 8, 1);
    const Frame second = BuildKeepAlive();
    PeerWrite(Concat({first, second}));
    ASSERT_TRUE(WaitFor([&] { return CountOf(WM_DVR_FRAME) == 1; }));
    // The event must be unset while a frame is out, or the reader's wait for the handler would end
    // at once.
    EXPECT_FALSE(m_held->IsSet());
    // The second frame waits until the first one is released.
    EXPECT_FALSE(WaitFor([&] { return CountOf(WM_DVR_FRAME) > 1; }, 200ms));
    // Release also clears m_hold, so the handler signals the second frame by itself.
    Release();
    ASSERT_TRUE(WaitFor([&] { return CountOf(WM_DVR_FRAME) == 2; }));
    EXPECT_EQ(Frames()[0], first);
    EXPECT_EQ(Frames()[1], second);
    // wParam carries the link's own frame event, which is how the handler knows what to set when
    // it has finished with the frame.
    EXPECT_EQ(m_posted[1].wParam, reinterpret_cast<zelvo::WPARAM>(m_link->FrameEvent()));
}

TEST_F(DvrLinkTest, FrameSplitOverThreeReadsIsDeliveredOnceWhenComplete) {
    ConnectAndStart(kControlLinkCapacity, nullptr);
    const Frame frame = BuildFileListPart(0, 0, DvrDate{56, 1, 5}, std::vector<FileEntry>(4));
    // The first cut leaves out the last byte of the length field (bytes 4 to 7), so the reader has
    // to cope with a length it can't read yet. Each piece must be taken before the next is
    // written, or the pieces could merge into one read.
    const size_t cuts[] = {0, 7, 150, frame.size()};
    for (int i = 0; i < 3; ++i) {
        PeerWrite(frame.data() + cuts[i], cuts[i + 1] - cuts[i]);
        // Wait until the reader has taken the piece out of the socket.
        ASSERT_TRUE(WaitFor([&] { return PendingInLink() == 0; }));
        if (i < 2) {
            EXPECT_FALSE(WaitFor([&] { return CountOf(WM_DVR_FRAME) != 0; }, 60ms));
        }
    }
    ASSERT_TRUE(WaitFor([&] { return CountOf(WM_DVR_FRAME) == 1; }));
    EXPECT_EQ(Frames()[0], frame);
    EXPECT_FALSE(WaitFor([&] { return CountOf(WM_DVR_FRAME) > 1; }, 100ms));
}

TEST_F(DvrLinkTest, GarbageAndImpossibleLengthsAreSkipped) {
    ConnectAndStart(kControlLinkCapacity, nullptr);
    const Frame good = BuildLoginReply(DVR_LOGIN_REPLY_VADA, 4, 0x03010001);
    // Each damaged frame keeps its valid start, so the reader must reject it by its length and
    // scan on for the next one. A length of 0, one of 11 and one equal to the whole buffer
    // capacity all count as impossible.
    PeerWrite(Concat({{0x01, 0x50, 0x4A, 0x53, 0x00},  // five bytes of garbage
                      WithLength(BuildKeepAlive(), 0),
                      WithLength(BuildKeepAlive(), kControlLinkCapacity),
                      WithLength(BuildKeepAlive(), 11),
                      good}));
    ASSERT_TRUE(WaitFor([&] { return CountOf(WM_DVR_FRAME) == 1; }));
    EXPECT_EQ(Frames()[0], good);
    // Bad input is skipped; it doesn't end the connection.
    EXPECT_EQ(CountOf(WM_DVR_CLOSED), 0u);
}

TEST_F(DvrLinkTest, EndlessGarbageNeitherFillsTheBufferNorStopsTheReader) {
    ConnectAndStart(kControlLinkCapacity, nullptr);
    std::vector<uint8_t> garbage(1 << 20);
    // The index runs from 0 to 3, so the literal's terminating zero is never used.
    for (size_t i = 0; i < garbage.size(); ++i) garbage[i] = "PJS\x01"[i % 4];
    // The peer's socket blocks when the buffers between the two ends are full, so a reader that
    // stopped could also hang this call.
    PeerWrite(garbage);
    const Frame good = BuildKeepAlive();
    PeerWrite(good);
    ASSERT_TRUE(WaitFor([&] { return CountOf(WM_DVR_FRAME) == 1; }));
    EXPECT_EQ(Frames()[0], good);
    EXPECT_EQ(CountOf(WM_DVR_CLOSED), 0u);
    // Skipped bytes leave no line in the report file.
    EXPECT_TRUE(zelvo::test::ReadFile(ReportFilePath()).empty());
}

TEST_F(DvrLinkTest, DataArrivingWhileAFrameIsOutStaysInTheSocket) {
    ConnectAndStart(kControlLinkCapacity, nullptr);
    m_hold = true;
    PeerWrite(BuildKeepAlive());
    ASSERT_TRUE(WaitFor([&] { return CountOf(WM_DVR_FRAME) == 1; }));
    const Frame later = BuildBlockRequest(9);
    // Written only once the first frame is out. Sent together, both could be taken in one read and
    // nothing would be left in the socket to count.
    PeerWrite(later);
    // The condition is negated: the unread count has to stay equal to the size of the later frame
    // for the whole 200 ms.
    EXPECT_FALSE(WaitFor([&] { return PendingInLink() != static_cast<int>(later.size()); }, 200ms));
    Release();
    ASSERT_TRUE(WaitFor([&] { return CountOf(WM_DVR_FRAME) == 2; }));
    EXPECT_EQ(Frames()[1], later);
    EXPECT_EQ(PendingInLink(), 0);
}

TEST_F(DvrLinkTest, SinkTakesBlocksAndFillersAreDropped) {
    auto& sink = MakeSink<RecordingSink>();
    ConnectAndStart(kDataLinkCapacity, &sink);
    const std::vector<uint8_t> payload(kDefaultBlockSize, 0x5A);
    const Frame block = BuildDataBlock(1, payload);
    Frame filler = BuildKeepAlive();
    StoreLe16(filler.data() + 8, DVR_FILLER);
    const Frame info = BuildFileInfo(40000, DvrTime{1, 2, 3});
    PeerWrite(Concat({filler, block, info, block}));
    ASSERT_TRUE(WaitFor([&] { return CountOf(WM_DVR_FRAME) == 1; }));
    ASSERT_TRUE(WaitFor([&] { return sink.blocks.size() == 2; }));
    EXPECT_EQ(Frames()[0], info);
    EXPECT_EQ(sink.blocks[1], block);
}

TEST_F(DvrLinkTest, WithoutSinkEveryFrameIsPosted) {
    // The capacity is the same as in the sink test, so the null sink alone makes the difference:
    // filler and block now both reach the window.
    ConnectAndStart(kDataLinkCapacity, nullptr);
    Frame filler = BuildKeepAlive();
    StoreLe16(filler.data() + 8, DVR_FILLER);
    const Frame block = BuildDataBlock(1, std::vector<uint8_t>(10, 1));
    PeerWrite(Concat({filler, block}));
    ASSERT_TRUE(WaitFor([&] { return CountOf(WM_DVR_FRAME) == 2; }));
    EXPECT_EQ(Frames()[0], filler);
    EXPECT_EQ(Frames()[1], block);
}

// A sink that handles the parts of a file list on the reader thread, all but the one
// that completes the list.
class ListPartSink final : public CBlockSink {
  public:
    void WriteBlock(const uint8_t*) override {}
    bool TakeFrame(const uint8_t* frame) override {
        if (FrameType(frame) != DVR_FILE_LIST || FramePartIndex(frame) == FrameLastPart(frame))
            return false;
        taken.emplace_back(frame, frame + FrameLength(frame));
        return true;
    }
    std::vector<std::vector<uint8_t>> taken;  // on the reader thread; read after a wait
};

TEST_F(DvrLinkTest, FramesTheSinkTakesOnTheReaderThreadAreNotPosted) {
    auto& sink = MakeSink<ListPartSink>();
    ConnectAndStart(kDataLinkCapacity, &sink);
    const DvrDate day{56, 1, 5};
    std::vector<uint8_t> stream;
    std::vector<Frame> parts;
    for (uint8_t k = 0; k < 6; ++k) {
        const FileEntry entry{DvrTime{1, k, 0}, 60};
        parts.push_back(BuildFileListPart(k, 5, day, std::span(&entry, 1)));
        stream.insert(stream.end(), parts.back().begin(), parts.back().end());
    }
    const Frame info = BuildFileInfo(40000, DvrTime{1, 2, 3});
    stream.insert(stream.end(), info.begin(), info.end());
    PeerWrite(stream);
    // Six parts and a file info: the window sees the completing part and the info only,
    // in the order they came.
    ASSERT_TRUE(WaitFor([&] { return CountOf(WM_DVR_FRAME) == 2; }));
    EXPECT_FALSE(WaitFor([&] { return CountOf(WM_DVR_FRAME) > 2; }, 200ms));
    EXPECT_EQ(Frames()[0], parts[5]);
    EXPECT_EQ(Frames()[1], info);
    ASSERT_EQ(sink.taken.size(), 5u);
    for (size_t k = 0; k < 5; ++k) EXPECT_EQ(sink.taken[k], parts[k]);
}

// A sink that keeps reading its blocks where they lie after WriteBlock returned, as the
// digest's worker does, and checks at each release that none was written over before.
class HoldingSink final : public CBlockSink {
  public:
    void WriteBlock(const uint8_t* frame) override {
        held.push_back({frame, std::vector<uint8_t>(frame, frame + FrameLength(frame))});
        ++written;
    }
    uint64_t BufferMark() override { return written; }
    void ReleaseTo(uint64_t mark) override {
        ++releases;
        while (released < mark && !held.empty()) {
            const Held& h = held.front();
            if (!std::equal(h.copy.begin(), h.copy.end(), h.at)) ++overwritten;
            held.erase(held.begin());
            ++released;
        }
    }
    struct Held {
        const uint8_t* at;
        std::vector<uint8_t> copy;
    };
    // All on the reader thread, then (after StopReader) on the test's.
    std::vector<Held> held;
    uint64_t written = 0;
    uint64_t released = 0;
    int releases = 0;
    int overwritten = 0;
};

TEST_F(DvrLinkTest, BlocksStayInPlaceUntilTheSinkReleasesThem) {
    auto& sink = MakeSink<HoldingSink>();
    ConnectAndStart(kDataLinkCapacity, &sink);
    // Many buffers' worth of blocks, each with its own bytes.
    constexpr int kBlocks = 120;
    std::vector<uint8_t> stream;
    for (int b = 1; b <= kBlocks; ++b) {
        const Frame block =
            BuildDataBlock(static_cast<uint32_t>(b),
                           std::vector<uint8_t>(kDefaultBlockSize, static_cast<uint8_t>(b)));
        stream.insert(stream.end(), block.begin(), block.end());
    }
    auto writer = std::async(std::launch::async, [&] { PeerWrite(stream); });
    ASSERT_TRUE(WaitFor([&] { return writer.wait_for(0ms) == std::future_status::ready; }));
    writer.get();
    const Frame info = BuildFileInfo(40000, DvrTime{1, 2, 3});
    PeerWrite(info);  // comes after every block: once it is posted, all were written
    ASSERT_TRUE(WaitFor([&] { return CountOf(WM_DVR_FRAME) == 1; }));
    m_link->Disconnect();  // releases what is still held
    EXPECT_EQ(sink.written, static_cast<uint64_t>(kBlocks));
    EXPECT_EQ(sink.released, static_cast<uint64_t>(kBlocks));
    EXPECT_GT(sink.releases, 2);  // the reader came back to each buffer more than once
    EXPECT_EQ(sink.overwritten, 0);
}

TEST_F(DvrLinkTest, PeerCloseReportsTheCloseEvent) {
    struct Case {
        const char* name;
        std::vector<uint8_t> lastBytes;  // what the peer sends before it closes
    };
    const Frame half = BuildFileInfo(10, {});
    // Nine bytes hold the magic, the length and one byte of the type word, so the second case
    // closes in the middle of a header.
    for (const Case& c : {Case{"idle", {}}, Case{"mid-frame", {half.begin(), half.begin() + 9}}}) {
        SCOPED_TRACE(c.name);
        // ConnectAndStart waits for exactly one WM_DVR_CONNECTED, so the messages of the previous
        // round must go first.
        m_posted.clear();
        ConnectAndStart(kControlLinkCapacity, nullptr);
        if (!c.lastBytes.empty()) PeerWrite(c.lastBytes);
        // Setting m_peer to -1 keeps TearDown from closing the same number again, which might by
        // then belong to another descriptor.
        close(std::exchange(m_peer, -1));
        ASSERT_TRUE(WaitFor([&] { return CountOf(WM_DVR_CLOSED) == 1; }));
        const Posted& closed = m_posted.back();
        // The handle still matches after the peer's close: the link keeps its socket until the
        // owner calls Disconnect.
        EXPECT_EQ(closed.wParam, static_cast<zelvo::WPARAM>(m_link->Socket().Handle()));
        EXPECT_EQ(SocketEventOf(closed.lParam), FD_CLOSE);
        EXPECT_EQ(CountOf(WM_DVR_FRAME), 0u);
        m_link->Disconnect();
        EXPECT_FALSE(m_link->IsStarted());
    }
}

// A DVR that answers and closes at once: the close is reported only after the reader
// has taken the bytes that came before it, so that the owner, who disconnects on the
// close, still gets the last answer.
TEST_F(DvrLinkTest, CloseIsReportedAfterTheBytesThatPrecedeIt) {
    ConnectAndStart(kControlLinkCapacity, nullptr);
    m_hold = true;
    const Frame first = BuildLoginReply(DVR_LOGIN_REPLY_DVR, 8, 1);
    const Frame second = BuildKeepAlive();
    PeerWrite(first);
    ASSERT_TRUE(WaitFor([&] { return CountOf(WM_DVR_FRAME) == 1; }));
    PeerWrite(second);
    close(std::exchange(m_peer, -1));
    // The second frame waits in the socket while the first is out.
    EXPECT_FALSE(WaitFor([&] { return CountOf(WM_DVR_CLOSED) != 0; }, 150ms));
    // The bytes of the second frame are still unread, and they are what holds the close message
    // back.
    EXPECT_EQ(PendingInLink(), static_cast<int>(second.size()));
    Release();
    ASSERT_TRUE(WaitFor([&] { return CountOf(WM_DVR_CLOSED) == 1; }));
    // The four messages are the connect result, the two frames and the close, in that order.
    ASSERT_EQ(m_posted.size(), 4u);
    EXPECT_EQ(m_posted[1].msg, WM_DVR_FRAME);
    EXPECT_EQ(m_posted[2].msg, WM_DVR_FRAME);
    EXPECT_EQ(m_posted[2].frame, second);
    EXPECT_EQ(m_posted[3].msg, WM_DVR_CLOSED);
    EXPECT_EQ(SocketEventOf(m_posted[3].lParam), FD_CLOSE);
}

TEST_F(DvrLinkTest, RefusedConnectArrivesAsErrorWord) {
    const int port = m_port;
    close(std::exchange(m_listener, -1));
    m_link->Configure(m_window.get(), kControlLinkCapacity);
    // Zero means only that the attempt has started; the refusal arrives later, in the upper half
    // of lParam.
    ASSERT_EQ(m_link->Connect("127.0.0.1", port), 0);
    ASSERT_TRUE(WaitFor([&] { return CountOf(WM_DVR_CONNECTED) == 1; }));
    EXPECT_EQ(SocketErrorOf(m_posted[0].lParam), ECONNREFUSED);
    m_link->Disconnect();
    // The .invalid domain is reserved and doesn't resolve, so this fails within the call, with -1
    // instead of an errno value.
    EXPECT_EQ(m_link->Connect("no-such-host.invalid", port), -1);
}

TEST_F(DvrLinkTest, PortOutsideItsRangeIsAnErrorNotAnotherPort) {
    m_link->Configure(m_window.get(), kControlLinkCapacity);
    // The last value would wrap to the listener's port if cut to 16 bits: with m_port 40000 it is
    // 105536, and 105536 - 65536 = 40000.
    for (const int port : {0, -1, 65536 + m_port}) {
        SCOPED_TRACE(port);
        EXPECT_EQ(m_link->Connect("127.0.0.1", port), EINVAL);
        EXPECT_LT(m_link->Socket().Handle(), 0);  // the attempt's socket is closed again
    }
    // Nothing reached the listener that 65536 + m_port would wrap to.
    pollfd pending{m_listener, POLLIN, 0};
    EXPECT_EQ(poll(&pending, 1, 50), 0);
    EXPECT_EQ(CountOf(WM_DVR_CONNECTED), 0u);
}

// The connect result must come from the attempt itself, never from the state of the
// socket before connect() started; repeated, since the window for that mistake is short.
TEST_F(DvrLinkTest, RefusedConnectIsNeverReportedAsSuccess) {
    // A port that is bound but not listening refuses, and no other socket can take it.
    const int holder = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port in addr is still 0, so the kernel picks a free one, which getsockname then reads
    // back.
    ASSERT_EQ(bind(holder, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    socklen_t len = sizeof addr;
    getsockname(holder, reinterpret_cast<sockaddr*>(&addr), &len);
    const int port = ntohs(addr.sin_port);
    m_link->Configure(m_window.get(), kControlLinkCapacity);
    for (int attempt = 0; attempt < 100; ++attempt) {
        SCOPED_TRACE(attempt);
        // Cleared for each attempt, so that m_posted[0] below is the result of this attempt and
        // not of an earlier one.
        m_posted.clear();
        ASSERT_EQ(m_link->Connect("127.0.0.1", port), 0);
        ASSERT_TRUE(WaitFor([&] { return CountOf(WM_DVR_CONNECTED) == 1; }));
        EXPECT_EQ(SocketErrorOf(m_posted[0].lParam), ECONNREFUSED);
        m_link->Disconnect();
        // A failed EXPECT doesn't leave the loop, so this stops it after the first bad attempt.
        if (HasFailure()) break;
    }
    close(holder);
}

TEST_F(DvrLinkTest, SendWritesTheLengthAndWholeFramesOnlyWhenStarted) {
    Frame login = BuildLogin("admin", "pw");
    EXPECT_EQ(m_link->Send(login), 0);  // not started: nothing happens
    ConnectAndStart(kControlLinkCapacity, nullptr);
    // With the field zeroed, the 36 read by the peer can only come from Send.
    StoreLe32(login.data() + 4, 0);
    m_link->Send(login);
    Frame big(25000, 0x33);  // more than one send() call
    // The caller supplies the magic. The length bytes still hold 0x33 each, so the 25000 checked
    // below must also be written by Send.
    StoreLe32(big.data(), kDvrMagic);
    m_link->Send(big);
    std::vector<uint8_t> got(login.size() + big.size());
    size_t have = 0;
    // TCP keeps no frame boundaries: one recv may return part of a frame or parts of both, so the
    // loop runs until all the bytes are in.
    while (have < got.size()) {
        const ssize_t n = recv(m_peer, got.data() + have, got.size() - have, 0);
        ASSERT_GT(n, 0);
        have += static_cast<size_t>(n);
    }
    EXPECT_EQ(FrameLength(got.data()), 36u);
    EXPECT_EQ(FrameLength(got.data() + 36), 25000u);
    // login had length 0 before the call, so it can equal the received bytes only if Send wrote
    // the length into the caller's own frame.
    EXPECT_EQ(std::vector<uint8_t>(got.begin(), got.begin() + 36), login);
}

TEST_F(DvrLinkTest, LinkReconnectsAfterDisconnect) {
    ConnectAndStart(kControlLinkCapacity, nullptr);
    m_link->Disconnect();
    close(std::exchange(m_peer, -1));
    m_posted.clear();
    // The same link object is configured, connected and started again, so Disconnect must leave
    // nothing behind that would stop a second reader.
    ConnectAndStart(kControlLinkCapacity, nullptr);
    PeerWrite(BuildKeepAlive());
    ASSERT_TRUE(WaitFor([&] { return CountOf(WM_DVR_FRAME) == 1; }));
}

// The reader blocks without a time limit, on the frame event or beside the socket; a
// disconnect must still end it wherever it waits.
TEST_F(DvrLinkTest, DisconnectEndsAReaderWhereverItWaits) {
    struct Case {
        const char* name;
        bool holdFrame;  // a frame is out with its handler
        bool peerClosed;
    };
    for (const Case& c : {Case{"idle", false, false}, Case{"frame out", true, false},
                          Case{"peer closed", false, true}}) {
        SCOPED_TRACE(c.name);
        ConnectAndStart(kControlLinkCapacity, nullptr);
        m_hold = c.holdFrame;
        if (c.holdFrame) {
            // The handler keeps the first frame, so the reader waits on the frame event with a
            // second frame still to deliver.
            PeerWrite(Concat({BuildKeepAlive(), BuildKeepAlive()}));
            ASSERT_TRUE(WaitFor([&] { return CountOf(WM_DVR_FRAME) == 1; }));
        }
        // Shutting down only the sending side gives the link an end of stream while m_peer stays
        // open.
        if (c.peerClosed) shutdown(m_peer, SHUT_WR);
        // m_hold is still set here, so in the "frame out" case no handler signals the event and
        // Disconnect itself has to end the wait.
        auto done = std::async(std::launch::async, [&] { m_link->Disconnect(); });
        ASSERT_TRUE(WaitFor([&] { return done.wait_for(0ms) == std::future_status::ready; }));
        close(std::exchange(m_peer, -1));
        m_hold = false;
        m_posted.clear();
    }
}

TEST_F(DvrLinkTest, SmallRequestsAreSentWithoutDelay) {
    ConnectAndStart(kControlLinkCapacity, nullptr);
    int on = 0;
    socklen_t size = sizeof on;
    // TCP_NODELAY turns off Nagle's algorithm, which would hold back a small request while earlier
    // data is unacknowledged.
    ASSERT_EQ(getsockopt(m_link->Socket().Handle(), IPPROTO_TCP, TCP_NODELAY, &on, &size), 0);
    EXPECT_NE(on, 0);
}

using ReportFileTest = zelvo::test::SandboxedTest;

TEST_F(ReportFileTest, AppendsStampedLinesAndStartsOverAbove50000Bytes) {
    AppendReport("first.\n");
    AppendReport("second.\n");
    const std::string two = zelvo::test::ReadFile(ReportFilePath());
    ASSERT_EQ(std::count(two.begin(), two.end(), '\n'), 2);
    // "(DD-HH:MM:SS) text"
    EXPECT_EQ(two[0], '(');
    // The bracket takes position 0 and the 11 characters of DD-HH:MM:SS take 1 to 11, so the
    // closing bracket is at 12.
    EXPECT_EQ(two.substr(12, 9), ") first.\n");

    // Growing the file to exactly the limit must not start a new one, so the next line lands after
    // byte 50000.
    std::filesystem::resize_file(ReportFilePath(), kReportFileLimit);
    AppendReport("kept.\n");
    EXPECT_GT(std::filesystem::file_size(ReportFilePath()), kReportFileLimit);

    // One byte above the limit is enough: the file is removed and the next line starts a new one.
    std::filesystem::resize_file(ReportFilePath(), kReportFileLimit + 1);
    AppendReport("new.\n");
    const std::string fresh = zelvo::test::ReadFile(ReportFilePath());
    // 1 + 11 + 2 characters of stamp and brackets plus the 5 of "new.\n" make 19, so nothing of
    // the old file is left.
    EXPECT_EQ(fresh.size(), 19u);
    EXPECT_EQ(fresh.substr(13), " new.\n");
}

}  // namespace
}  // namespace zelvo::ostrel::test
