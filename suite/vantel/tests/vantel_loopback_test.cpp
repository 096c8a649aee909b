// libVantel on loopback: clients and servers of the library, and raw sockets where the
// bytes on the wire matter.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "vantel.h"
#include "zelvo/test/sandbox.h"

namespace {

using namespace std::chrono_literals;

// `data` is filled for received messages only; other codes leave it empty.
struct Event {
    int connection;
    int code;
    std::string data;
};

// Collects the callback's events (library thread) for the test thread to wait on.
class Recorder final {
  public:
    // Being static, it fits the plain function pointer of the init parameters; the recorder
    // travels in `context`. The message bytes are copied here, so the test thread never depends on
    // the library's buffer.
    static void Proc(void* context, int connection, int event, const void* data, uint32_t n) {
        auto* self = static_cast<Recorder*>(context);
        std::lock_guard lock(self->m_mutex);
        self->m_events.push_back(
            {connection, event,
             event == VANTEL_EVENT_RECEIVED ? std::string(static_cast<const char*>(data), n) : ""});
        self->m_cv.notify_all();
    }

    // Waits for the `nth` (1-based) event with `code` and returns it.
    std::optional<Event> WaitFor(int code, int nth = 1) {
        // Each wait scans the whole history from the start, so an event that came before the call
        // still counts and nothing is used up. Asking twice for the first event returns the same
        // one; a test that expects a repeat must ask for `nth` 2. After 10 seconds without a match
        // the result is empty.
        std::unique_lock lock(m_mutex);
        std::optional<Event> found;
        m_cv.wait_for(lock, 10s, [&] {
            int seen = 0;
            for (const auto& e : m_events) {
                if (e.code == code && ++seen == nth) {
                    // Copied while the lock is held, since a later push_back may move the stored
                    // events.
                    found = e;
                    return true;
                }
            }
            return false;
        });
        return found;
    }

    // A snapshot that does not wait. It proves something only after the test has waited for an
    // event that comes later than those counted.
    int Count(int code) {
        std::lock_guard lock(m_mutex);
        int n = 0;
        for (const auto& e : m_events) n += e.code == code;
        return n;
    }

  private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::vector<Event> m_events;
};

// Gives each test its own start and end of the library. VantelTerm in TearDown also ends objects a
// test left open, which is why some tests never end their server.
class VantelLoopback : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_EQ(VantelInit(), 0); }
    void TearDown() override { EXPECT_EQ(VantelTerm(), 0); }

    // Returns 0 when all five tries fail. On success m_port holds the port the server listens on,
    // which the tests then connect to.
    VANTEL_HANDLE StartServer(Recorder* recorder, uint32_t maxMessage = 0) {
        // A probed port may be taken by another test before we bind it: try a few.
        for (int attempt = 0; attempt < 5; ++attempt) {
            m_port = zelvo::test::FreeLoopbackPort();
            SERVER_INIT_PARAMS params{};
            params.port = static_cast<uint16_t>(m_port);
            params.maxMessageSize = maxMessage;
            params.eventProc = &Recorder::Proc;
            params.context = recorder;
            if (const VANTEL_HANDLE handle = VantelServerInit(&params)) return handle;
        }
        return 0;
    }

    // With a connection count of 1, the only valid connection number is 0.
    VANTEL_HANDLE StartClient(Recorder* recorder, uint32_t maxMessage = 104857600) {
        CLIENT_INIT_PARAMS params{};
        params.connectionCount = 1;
        params.maxMessageSize = maxMessage;
        params.eventProc = &Recorder::Proc;
        params.context = recorder;
        return VantelClientInit(&params);
    }

    int m_port = 0;
    // Members, not locals: they outlive TearDown's VantelTerm, after which no
    // callback can reach them.
    Recorder server{};
    Recorder client{};
};

// A plain TCP connection to 127.0.0.1:port.
class RawSocket final {
  public:
    // The constructor cannot use ASSERT, which returns from its function, so the outcome is kept
    // for Connected() and the caller has to check it.
    explicit RawSocket(int port) {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(static_cast<uint16_t>(port));
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        m_connected = ::connect(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    }
    ~RawSocket() { ::close(m_fd); }
    bool Connected() const { return m_connected; }
    void Write(const std::string& bytes) {
        // MSG_NOSIGNAL turns a write to a closed connection into an error return; without it
        // SIGPIPE could end the whole test program. A failed ASSERT here leaves only Write, not
        // the calling test.
        ASSERT_EQ(::send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL),
                  static_cast<ssize_t>(bytes.size()));
    }
    // True when the peer closed the connection within the timeout.
    bool ClosedByPeer() {
        // The socket becomes readable on data as well as on a close, so recv decides: 0 is an
        // orderly close, a negative result an error such as a reset, and 1 means the peer sent a
        // byte instead.
        pollfd p{m_fd, POLLIN, 0};
        if (::poll(&p, 1, 10000) <= 0) return false;
        char c;
        return ::recv(m_fd, &c, 1, 0) <= 0;
    }

  private:
    int m_fd = -1;
    bool m_connected = false;
};

// Builds the frame by hand instead of through the library, so the wire format is checked
// independently. A body of 300 bytes (0x12C) gets the header 2C 01 00 00.
std::string Frame(const std::string& body) {
    const auto n = static_cast<uint32_t>(body.size());
    std::string out = {static_cast<char>(n), static_cast<char>(n >> 8), static_cast<char>(n >> 16),
                       static_cast<char>(n >> 24)};
    return out + body;
}

TEST_F(VantelLoopback, ClientAndServerExchangeMessagesAndSeeTheClose) {
    const VANTEL_HANDLE s = StartServer(&server);
    ASSERT_NE(s, 0u);
    const VANTEL_HANDLE c = StartClient(&client);
    ASSERT_NE(c, 0u);

    int state = -1;
    ASSERT_EQ(VantelConnectionStatus(c, 0, &state), 0);
    // A slot starts as VANTEL_STATE_UNUSED and has not been closed yet, so the check accepts any
    // state up to CLOSED.
    EXPECT_LE(state, VANTEL_STATE_CLOSED);
    // Returning 0 means only that the attempt was taken on. Its outcome arrives as an event, so
    // both sides are awaited before any state is read.
    ASSERT_EQ(VantelClientConnectA(c, 0, "127.0.0.1", m_port), 0);
    ASSERT_TRUE(client.WaitFor(VANTEL_EVENT_CONNECTED));
    const auto accepted = server.WaitFor(VANTEL_EVENT_CONNECTED);
    ASSERT_TRUE(accepted);
    ASSERT_EQ(VantelConnectionStatus(c, 0, &state), 0);
    EXPECT_EQ(state, VANTEL_STATE_CONNECTED);
    // A second connect on a busy connection is refused.
    EXPECT_NE(VantelClientConnectA(c, 0, "127.0.0.1", m_port), 0);
    // The refused second connect must not disturb the first: still exactly one active connection.
    EXPECT_EQ(VantelActiveSessionCount(c), 1);

    // Two buffers gathered travel as one message; the server's reply comes back.
    const char part1[] = "QUTS", part2[] = "-body";
    const void* buffers[2] = {part1, part2};
    // Lengths 4 and 5 leave out the terminating zeros of both arrays, so one 9-byte message is
    // expected.
    const uint32_t lengths[2] = {4, 5};
    ASSERT_EQ(VantelSend(c, 0, buffers, lengths, 2, 1, 0, 0), 0);
    const auto request = server.WaitFor(VANTEL_EVENT_RECEIVED);
    ASSERT_TRUE(request);
    EXPECT_EQ(request->data, "QUTS-body");
    EXPECT_TRUE(client.WaitFor(VANTEL_EVENT_SENT));

    const std::string reply = "answer";
    const void* replyBuffers[1] = {reply.data()};
    const uint32_t replyLengths[1] = {static_cast<uint32_t>(reply.size())};
    // The server numbers its sessions itself, so the reply goes to the number its CONNECTED event
    // carried, not to the client's connection 0.
    ASSERT_EQ(VantelSend(s, accepted->connection, replyBuffers, replyLengths, 1, 1, 0, 0), 0);
    const auto answer = client.WaitFor(VANTEL_EVENT_RECEIVED);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->data, "answer");
    EXPECT_EQ(answer->connection, 0);

    char name[64] = {};
    int port = 0;
    ASSERT_EQ(VantelGetPeerNameA(c, 0, name, sizeof name, &port), 0);
    EXPECT_STREQ(name, "127.0.0.1");
    // Seen from the client the peer is the server, hence the listening port.
    EXPECT_EQ(port, m_port);
    wchar_t wide[64] = {};
    // The size is passed as 64 elements; sizeof wide would be 256 where wchar_t has 4 bytes.
    ASSERT_EQ(VantelGetPeerNameW(c, 0, wide, 64, &port), 0);
    EXPECT_EQ(std::wstring(wide), L"127.0.0.1");

    ASSERT_EQ(VantelDisconnect(c, 0), 0);
    EXPECT_TRUE(client.WaitFor(VANTEL_EVENT_DISCONNECTED));
    // Each side learns of the close on its own. Waiting for the server's event here keeps the
    // session count below from being read too early.
    EXPECT_TRUE(server.WaitFor(VANTEL_EVENT_DISCONNECTED));
    ASSERT_EQ(VantelConnectionStatus(c, 0, &state), 0);
    EXPECT_EQ(state, VANTEL_STATE_CLOSED);
    EXPECT_EQ(VantelActiveSessionCount(s), 0);

    // The connection can be made again.
    ASSERT_EQ(VantelClientConnectW(c, 0, L"127.0.0.1", m_port), 0);
    // The first CONNECTED event is still in the recorder, so only the second one proves the new
    // connection.
    EXPECT_TRUE(client.WaitFor(VANTEL_EVENT_CONNECTED, 2));
    EXPECT_EQ(VantelClientTerm(c), 0);
    EXPECT_EQ(VantelServerTerm(s), 0);
}

// Even an empty host or a port outside 0 to 65535 is accepted by the call itself and fails through
// the event, so callers have a single path for failed connects.
TEST_F(VantelLoopback, FailedConnectsReportEventOne) {
    const VANTEL_HANDLE c = StartClient(&client);
    ASSERT_NE(c, 0u);
    // Probed as free and then left without a listener, so the connect is refused.
    const int closedPort = zelvo::test::FreeLoopbackPort();
    const struct {
        const char* host;
        int port;
    } cases[] = {{"127.0.0.1", closedPort}, {"", 12300}, {"127.0.0.1", 70000}, {"127.0.0.1", -1}};
    int failures = 0;
    for (const auto& c2 : cases) {
        ASSERT_EQ(VantelClientConnectA(c, 0, c2.host, c2.port), 0) << c2.host << ":" << c2.port;
        // Failures add up in the recorder, so case 1 waits for the first event, case 2 for the
        // second, and so on. Waiting for the first every time would pass on an old event.
        EXPECT_TRUE(client.WaitFor(VANTEL_EVENT_CONNECT_FAILED, ++failures))
            << c2.host << ":" << c2.port;
        int state = -1;
        VantelConnectionStatus(c, 0, &state);
        // Read right after the event, this requires the state to be closed by the time the failure
        // is reported. It also leaves the slot free for the next case.
        EXPECT_EQ(state, VANTEL_STATE_CLOSED);
    }
    EXPECT_EQ(client.Count(VANTEL_EVENT_CONNECTED), 0);
    VantelClientTerm(c);
}

// A listener on loopback whose accept queue is full: further connects to it stay
// in the making (the kernel drops their handshake) until they are ended.
class FullListener final {
  public:
    // Port 0 in the zeroed address lets the kernel choose, and getsockname reads the choice back
    // into `addr`. The filler can connect only after that, once the socket listens and the port is
    // known.
    FullListener() {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof addr;
        m_ready = ::bind(m_fd, reinterpret_cast<sockaddr*>(&addr), size) == 0 &&
                  ::listen(m_fd, 0) == 0 &&
                  ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&addr), &size) == 0;
        m_port = ntohs(addr.sin_port);
        if (m_ready) {
            m_filler = std::make_unique<RawSocket>(m_port);
            m_ready = m_filler->Connected();
        }
    }
    ~FullListener() { ::close(m_fd); }
    bool Ready() const { return m_ready; }
    int Port() const { return m_port; }

  private:
    int m_fd = -1;
    int m_port = 0;
    bool m_ready = false;
    // Kept for the listener's whole life: nobody accepts this connection, so it goes on occupying
    // the queue.
    std::unique_ptr<RawSocket> m_filler;
};

// Covers both ways out of CONNECTING without a connection: a Disconnect reports DISCONNECTED, a
// timeout reports CONNECT_FAILED.
TEST_F(VantelLoopback, AConnectInTheMakingCanBeEndedOrTimesOut) {
    FullListener listener;
    ASSERT_TRUE(listener.Ready());
    const VANTEL_HANDLE c = StartClient(&client);
    ASSERT_NE(c, 0u);
    const auto stateOf = [&] {
        int state = -1;
        VantelConnectionStatus(c, 0, &state);
        return state;
    };

    // Ended while being made: closed, reported as a close, and free for a new connect.
    ASSERT_EQ(VantelClientConnectA(c, 0, "127.0.0.1", listener.Port()), 0);
    // The handshake cannot complete against the full queue, so the state is stable here and the
    // check does not race with the I/O thread.
    EXPECT_EQ(stateOf(), VANTEL_STATE_CONNECTING);
    ASSERT_EQ(VantelDisconnect(c, 0), 0);
    ASSERT_TRUE(client.WaitFor(VANTEL_EVENT_DISCONNECTED));
    EXPECT_EQ(stateOf(), VANTEL_STATE_CLOSED);

    // Left alone, it fails when the connect timeout passes.
    ASSERT_EQ(VantelSetOption(c, VANTEL_OPTION_CONNECT_TIMEOUT_MS, 200), 0);
    ASSERT_EQ(VantelClientConnectA(c, 0, "127.0.0.1", listener.Port()), 0);
    ASSERT_TRUE(client.WaitFor(VANTEL_EVENT_CONNECT_FAILED));
    EXPECT_EQ(stateOf(), VANTEL_STATE_CLOSED);
    EXPECT_EQ(client.Count(VANTEL_EVENT_CONNECTED), 0);
    // The single close belongs to the first attempt; the timed-out one must not add another.
    EXPECT_EQ(client.Count(VANTEL_EVENT_DISCONNECTED), 1);
    VantelClientTerm(c);
}

TEST_F(VantelLoopback, ServerReassemblesSplitAndMergedFrames) {
    ASSERT_NE(StartServer(&server), 0u);
    RawSocket raw(m_port);
    ASSERT_TRUE(raw.Connected());
    // Nothing has been written yet, so the server reports the connection on accept alone, without
    // waiting for a first message.
    ASSERT_TRUE(server.WaitFor(VANTEL_EVENT_CONNECTED));
    // Two frames in one write, then a third one byte per write.
    raw.Write(Frame("first") + Frame(""));
    const std::string third = Frame(std::string(300, 't'));
    // Sends 304 bytes, 4 of header and 300 of body, one per write. TCP may merge some on the way,
    // so the exact cuts are left to the FrameReader tests.
    for (char byte : third) raw.Write(std::string(1, byte));
    ASSERT_TRUE(server.WaitFor(VANTEL_EVENT_RECEIVED, 3));
    // Once the third message is there the first two are as well, so these waits return at once and
    // their results can be dereferenced.
    EXPECT_EQ(server.WaitFor(VANTEL_EVENT_RECEIVED, 1)->data, "first");
    EXPECT_EQ(server.WaitFor(VANTEL_EVENT_RECEIVED, 2)->data, "");
    EXPECT_EQ(server.WaitFor(VANTEL_EVENT_RECEIVED, 3)->data, std::string(300, 't'));
}

TEST_F(VantelLoopback, MessageAboveTheLimitClosesTheConnection) {
    ASSERT_NE(StartServer(&server, 48), 0u);
    RawSocket raw(m_port);
    ASSERT_TRUE(raw.Connected());
    raw.Write(Frame(std::string(48, 'a')));  // at the limit: delivered
    raw.Write(Frame(std::string(49, 'b')));  // above: the connection goes
    EXPECT_TRUE(raw.ClosedByPeer());
    EXPECT_TRUE(server.WaitFor(VANTEL_EVENT_DISCONNECTED));
    // The close has been awaited, so the count is final: the 48-byte message arrived and the
    // 49-byte one did not.
    EXPECT_EQ(server.Count(VANTEL_EVENT_RECEIVED), 1);

    // Sending above the limit is refused before anything goes out.
    const VANTEL_HANDLE c = StartClient(&client, 16);
    ASSERT_EQ(VantelClientConnectA(c, 0, "127.0.0.1", m_port), 0);
    ASSERT_TRUE(client.WaitFor(VANTEL_EVENT_CONNECTED));
    const std::string big(17, 'x');
    const void* buffers[1] = {big.data()};
    const uint32_t lengths[1] = {17};
    EXPECT_NE(VantelSend(c, 0, buffers, lengths, 1, 1, 0, 0), 0);
    // The limit can be raised afterwards, and lowered again.
    ASSERT_EQ(VantelSetOption(c, VANTEL_OPTION_MAX_MESSAGE, 17), 0);
    EXPECT_EQ(VantelSend(c, 0, buffers, lengths, 1, 1, 0, 0), 0);
    ASSERT_EQ(VantelSetOption(c, VANTEL_OPTION_MAX_MESSAGE, 16), 0);
    EXPECT_NE(VantelSend(c, 0, buffers, lengths, 1, 1, 0, 0), 0);
    VantelClientTerm(c);
}

// Goes from handles nobody was given, through parameters that create nothing, to a valid client
// used wrongly. 12345 serves as the unknown handle.
TEST_F(VantelLoopback, UnknownHandlesAndBadArgumentsAreRefused) {
    int state = 0;
    char name[8];
    const void* buffers[1] = {"x"};
    const uint32_t lengths[1] = {1};
    EXPECT_NE(VantelConnectionStatus(12345, 0, &state), 0);
    EXPECT_NE(VantelClientConnectA(12345, 0, "127.0.0.1", 1), 0);
    EXPECT_NE(VantelSend(12345, 0, buffers, lengths, 1, 1, 0, 0), 0);
    EXPECT_NE(VantelDisconnect(12345, 0), 0);
    EXPECT_NE(VantelGetPeerNameA(12345, 0, name, sizeof name, nullptr), 0);
    // The session count is itself the return value and 0 is a valid count, so an unknown handle
    // has to show as a negative number.
    EXPECT_LT(VantelActiveSessionCount(12345), 0);
    EXPECT_NE(VantelClientTerm(12345), 0);

    CLIENT_INIT_PARAMS none{};
    EXPECT_EQ(VantelClientInit(&none), 0u);  // no connections
    EXPECT_EQ(VantelClientInit(nullptr), 0u);
    const VANTEL_HANDLE c = StartClient(&client);
    EXPECT_NE(VantelConnectionStatus(c, 1, &state), 0);            // only connection 0 exists
    EXPECT_NE(VantelSend(c, 0, buffers, lengths, 1, 1, 0, 0), 0);  // not connected
    EXPECT_NE(VantelServerTerm(c), 0);                             // a client is not a server
    EXPECT_NE(VantelSetOption(c, VANTEL_OPTION_MAX_MESSAGE, 0), 0);
    EXPECT_NE(VantelSetOption(c, VANTEL_OPTION_CONNECT_TIMEOUT_MS, 0), 0);
    EXPECT_NE(VantelSetOption(c, 99, 1), 0);
    // Zero is refused for the size limit and the timeout above, but here it is a proper value that
    // switches the option off.
    EXPECT_EQ(VantelSetOption(c, VANTEL_OPTION_NO_DELAY, 0), 0);
    EXPECT_EQ(VantelClientTerm(c), 0);
    // The first VantelClientTerm made the handle unknown, so a second one fails like any other
    // unknown handle.
    EXPECT_NE(VantelClientTerm(c), 0);  // already ended

    SERVER_INIT_PARAMS bad{};
    bad.bindAddress = "not-an-address";
    EXPECT_EQ(VantelServerInit(&bad), 0u);
}

TEST(VantelLifetime, ACallbackCannotEndTheLibraryFromItsOwnThread) {
    // Ending the library joins its thread, which a callback runs on: refused there, in
    // every run of the library, not only the first.
    struct Probe {
        std::mutex mutex;
        std::condition_variable cv;
        // Empty until the callback has run, which keeps "not called yet" apart from a result of 0.
        std::optional<int> termResult;
    };
    // Each run starts a new I/O thread, so the refusal has to recognise the current thread, not
    // one remembered from the first run.
    for (int run = 0; run < 2; ++run) {
        Probe probe;
        ASSERT_EQ(VantelInit(), 0);
        CLIENT_INIT_PARAMS params{};
        params.connectionCount = 1;
        params.context = &probe;
        // Without captures the lambda converts to the plain callback pointer, so the probe has to
        // come in through `context`.
        params.eventProc = [](void* context, int, int event, const void*, uint32_t) {
            // This event comes without any connect, so the callback gets onto the I/O thread with
            // no server or network traffic.
            if (event != VANTEL_EVENT_INITIALISED) return;
            auto* p = static_cast<Probe*>(context);
            // Called before the probe's mutex is taken, so the test thread is not blocked while
            // the library decides.
            const int result = VantelTerm();
            std::lock_guard lock(p->mutex);
            p->termResult = result;
            p->cv.notify_all();
        };
        const VANTEL_HANDLE c = VantelClientInit(&params);
        ASSERT_NE(c, 0u);
        {
            std::unique_lock lock(probe.mutex);
            // The predicate also covers a callback that finished before the wait began.
            ASSERT_TRUE(probe.cv.wait_for(lock, 10s, [&] { return probe.termResult.has_value(); }));
            EXPECT_NE(*probe.termResult, 0) << run;
        }
        int state = -1;
        EXPECT_EQ(VantelConnectionStatus(c, 0, &state), 0) << run;  // still running
        // The refused call must not have lowered the user count. It is still 1, so this Term from
        // the test thread is the last one and really stops the library.
        EXPECT_EQ(VantelTerm(), 0) << run;
        EXPECT_NE(VantelConnectionStatus(c, 0, &state), 0) << run;
    }
}

// A plain TEST rather than the fixture, because the library must not be running when it begins.
TEST(VantelLifetime, EntriesBeforeInitFailAndTermWithoutInitIsHarmless) {
    EXPECT_NE(VantelTerm(), 0);
    CLIENT_INIT_PARAMS params{};
    params.connectionCount = 1;
    EXPECT_EQ(VantelClientInit(&params), 0u);
    // Counted: the inner Term leaves the library running for the outer user.
    ASSERT_EQ(VantelInit(), 0);
    // Two Inits make the count 2. The first Term lowers it to 1 and the client can still be
    // created; the second reaches 0 and stops the thread.
    ASSERT_EQ(VantelInit(), 0);
    EXPECT_EQ(VantelTerm(), 0);
    // These parameters have no event callback, and a client must still be created.
    const VANTEL_HANDLE c = VantelClientInit(&params);
    EXPECT_NE(c, 0u);
    // The last Term ends objects still open.
    EXPECT_EQ(VantelTerm(), 0);
    int state = 0;
    // The client was not ended by hand, so its handle must have gone with the last Term.
    EXPECT_NE(VantelConnectionStatus(c, 0, &state), 0);
}

}  // namespace
