/*
 * Tests the message endpoint across a process boundary. A helper process, zelvo-test-peer, usually
 * plays the window and prints a line for what reaches it, and the tests compare those lines with
 * what the client functions return. Where the window lives in this process instead, blocking
 * client calls go through OffThread. Raw socket code writes requests with broken framing. Checks
 * that a line is missing from the peer's output come after a Sync round trip, so that earlier
 * messages would have shown up by then. The last group runs the zelvo-msg tool and checks its exit
 * codes and output.
 */
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>

#include "peer_process.h"
#include "zelvo/message_endpoint.h"
#include "zelvo/paths.h"
#include "zelvo/test/sandbox.h"

namespace zelvo {
namespace {
namespace fs = std::filesystem;
using test::NothingHappensFor;
using test::PeerProcess;
using test::WaitFor;

// WM_USER is 0x400, so these two show up in the peer's output as "msg 1025" and "msg 1026". The
// peer answers the second with wParam + lParam.
constexpr uint32_t WM_PING_TEST = WM_USER + 1;
constexpr uint32_t WM_SUM_TEST = WM_USER + 2;

// Runs a blocking client call on its own thread while this thread keeps the event loop
// going (an endpoint of this process needs it to answer).
template <typename Fn>
auto OffThread(Fn fn) {
    auto future = std::async(std::launch::async, std::move(fn));
    // The zero wait only polls the future, while WaitFor keeps the event loop turning. If WaitFor
    // gives up, the failure is recorded and get() below still blocks until the call ends.
    EXPECT_TRUE(WaitFor(
        [&] { return future.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    return future.get();
}

// The bytes of the endpoint's request header, as a raw client would write them.
struct RawHeader {
    uint32_t magic;
    uint32_t op;
    uint32_t msg;
    uint32_t payloadLength;
    uint64_t wParam;
    int64_t lParam;
};
// Four 4-byte fields and two 8-byte ones make 32 bytes, so the struct has no padding and can be
// copied to the wire as it is.
static_assert(sizeof(RawHeader) == 32);
constexpr uint32_t kMagic = 0x315A4D53;

// Writes `bytes` on a fresh connection and tells whether the endpoint answered (eight
// bytes) before closing.
bool RawExchangeAnswered(const std::string& path, const std::string& bytes) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // The extra byte copies the terminating zero. The path, zero included, must fit into sun_path,
    // which is 108 bytes on Linux.
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        ADD_FAILURE() << "cannot connect to " << path;
        return false;
    }
    (void)!::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    ::shutdown(fd, SHUT_WR);
    // Only the number of bytes counts; the answer's content is overwritten by each recv and not
    // looked at. The shutdown above ends the request, so an endpoint waiting for the rest of a cut
    // one sees the end of the stream.
    size_t got = 0;
    char answer[8];
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        // Ten seconds without an answer or a close is a failure of its own, so a hanging endpoint
        // is not mistaken for one that refused the request.
        if (::poll(&p, 1, 10000) <= 0) {
            ADD_FAILURE() << "the endpoint neither answered nor closed";
            break;
        }
        const ssize_t n = ::recv(fd, answer, sizeof answer, 0);
        // An orderly close and a reset both end the exchange; without eight bytes before it,
        // either counts as "not answered".
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    ::close(fd);
    return got >= sizeof answer;
}

// Copies the fields in the machine's own byte order, which suits a socket whose two ends are on
// the same machine.
std::string HeaderBytes(const RawHeader& h) {
    return std::string(reinterpret_cast<const char*>(&h), sizeof h);
}

class EndpointTest : public test::SandboxedTest {
  protected:
    // Starts a peer endpoint and waits until it listens.
    void StartPeer(PeerProcess& peer, const std::string& title, const std::string& windowClass,
                   const std::string& gate = "") {
        // Class and gate are passed on only when given. With a gate file, the peer's WM_COPYDATA
        // handler waits until that file exists, which lets a test hold the peer inside a handler.
        QStringList args{"endpoint", "--title", QString::fromStdString(title)};
        if (!windowClass.empty()) args << "--class" << QString::fromStdString(windowClass);
        if (!gate.empty()) args << "--gate" << QString::fromStdString(gate);
        ASSERT_TRUE(peer.Start("zelvo-test-peer", args, Sandbox().string()));
        // The peer prints "ready" once it listens; looking for its window before that could miss
        // it.
        ASSERT_EQ(peer.WaitForLine("ready"), "ready");
    }

    // A round trip that the peer answers only after everything sent before it.
    void Sync(PeerProcess& peer, const EndpointAddress& to) {
        // 1 + 1 = 2 proves that the peer handled the message, and the line below that its output
        // has arrived here. Only then does a missing line in peer.Lines() mean that a message was
        // dropped.
        ASSERT_EQ(EndpointSend(to, WM_SUM_TEST, 1, 1), 2);
        ASSERT_FALSE(peer.WaitForLine("msg 1026 1 1").empty());
    }
};

TEST_F(EndpointTest, FindsAWindowByTitleWithAndWithoutClass) {
    PeerProcess peer;
    StartPeer(peer, "Findora", "#32770");
    // Without a class, the title alone decides, although the peer has one. Titles match exactly: a
    // different case or a trailing space is another window.
    EXPECT_TRUE(FindEndpoint("Findora"));
    EXPECT_TRUE(FindEndpoint("Findora", "#32770"));
    EXPECT_FALSE(FindEndpoint("Findora", "#32771"));
    EXPECT_FALSE(FindEndpoint("findora"));
    EXPECT_FALSE(FindEndpoint("Findora "));
    EXPECT_FALSE(FindEndpoint("Other"));
}

TEST_F(EndpointTest, TitlesThatAreNotFileNamesWork) {
    // The title has slashes, "../" and non-ASCII bytes, and its 300 'x' alone exceed the 255 bytes
    // a Linux file name may have. It therefore cannot be used as a socket name unchanged.
    const std::string title = "Zelvo 2.1 Remote Backup / \xED\x95\x9C ../" + std::string(300, 'x');
    PeerProcess peer;
    StartPeer(peer, title, "");
    const auto found = FindEndpoint(title);
    ASSERT_TRUE(found);
    // The socket lies directly in the runtime folder, so neither the slash nor the "../" in the
    // title led to another place.
    EXPECT_EQ(fs::path(found->path).parent_path(), RuntimeFolder());
    EXPECT_EQ(EndpointSend(*found, WM_SUM_TEST, 2, 3), 5);
}

TEST_F(EndpointTest, PostAndSendReachTheWindow) {
    PeerProcess peer;
    StartPeer(peer, "Kronvel.Client", "#32770");
    const auto to = FindEndpoint("Kronvel.Client");
    ASSERT_TRUE(to);
    // The negative lParam checks that the sign survives the trip: the peer must print -8, not a
    // large unsigned number.
    EXPECT_TRUE(EndpointPost(*to, WM_PING_TEST, 7, -8));
    EXPECT_FALSE(peer.WaitForLine("msg 1025 7 -8").empty());
    EXPECT_EQ(EndpointSend(*to, WM_SUM_TEST, 40, 2), 42);
    EXPECT_FALSE(peer.WaitForLine("msg 1026 40 2").empty());
}

TEST_F(EndpointTest, SentPayloadArrivesAsCopyDataAndTheSenderWaitsForTheHandler) {
    const std::string gate = (Sandbox() / "gate").string();
    PeerProcess peer;
    StartPeer(peer, "Zelvo 2.1 Remote Backup", "", gate);
    const auto to = FindEndpoint("Zelvo 2.1 Remote Backup");
    ASSERT_TRUE(to);
    const std::string text = "/id:3 /product:1 /sdate:100";
    std::atomic<bool> returned{false};
    // The send blocks until the peer's handler is done, and the handler waits for the gate file.
    // It needs its own thread, or this one could not get to creating that file.
    auto result = std::async(std::launch::async, [&] {
        // The platform's hand-over sends the text with its terminating zero.
        const auto r = EndpointSend(*to, WM_COPYDATA, 0, 9, text + '\0');
        returned = true;
        return r;
    });
    // From this line on the peer is known to be inside its handler, so the check that the sender
    // has not returned tests the right moment.
    EXPECT_FALSE(peer.WaitForLine("copydata-waiting").empty());
    EXPECT_FALSE(peer.WaitForLine("copydata 0 9 28 [" + text + '\0' + "]").empty());
    // The handler is still running: the sender must not have its answer yet.
    EXPECT_TRUE(NothingHappensFor(std::chrono::milliseconds(100), [&] { return returned.load(); }));
    std::ofstream(gate) << "go";
    ASSERT_TRUE(WaitFor([&] { return returned.load(); }));
    // The peer answers a WM_COPYDATA with 1000 plus the payload's size: 27 characters of text and
    // the terminating zero make 28.
    EXPECT_EQ(result.get(), 1000 + 28);
    EXPECT_FALSE(peer.WaitForLine("copydata-done").empty());
}

TEST_F(EndpointTest, PostToABusyWindowReturnsAtOnceAndArrivesLater) {
    const std::string gate = (Sandbox() / "gate").string();
    PeerProcess peer;
    StartPeer(peer, "Findora", "#32770", gate);
    const auto to = FindEndpoint("Findora", "#32770");
    ASSERT_TRUE(to);
    // Keep the peer's thread inside a handler.
    auto busy = std::async(std::launch::async,
                           [&] { return EndpointSend(*to, WM_COPYDATA, 0, 0, "hold"); });
    ASSERT_FALSE(peer.WaitForLine("copydata-waiting").empty());

    const auto start = std::chrono::steady_clock::now();
    // The gate is still closed here, so a post that waited for the busy handler could not return
    // within the two seconds.
    EXPECT_TRUE(EndpointPost(*to, WM_PING_TEST, 2, 0));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));

    std::ofstream(gate) << "go";
    EXPECT_FALSE(peer.WaitForLine("msg 1025 2 0").empty());
    // "hold" has four bytes, so the held send ends with 1004 once the gate file exists.
    EXPECT_EQ(busy.get(), 1000 + 4);
}

TEST_F(EndpointTest, CopyDataNeverCarriesAPeersPointer) {
    PeerProcess peer;
    StartPeer(peer, "Ostrel", "");
    const auto to = FindEndpoint("Ostrel");
    ASSERT_TRUE(to);
    // Without a payload the handler still gets a valid, empty COPYDATASTRUCT whose
    // dwData is the given lParam, never the lParam as a pointer.
    EXPECT_EQ(EndpointSend(*to, WM_COPYDATA, 0, 0x1234), 1000);
    // 4660 is 0x1234 in decimal: the lParam arrives as the number in dwData, with length 0 and
    // empty data.
    EXPECT_FALSE(peer.WaitForLine("copydata 0 4660 0 []").empty());
    // A posted WM_COPYDATA would outlive its data: it is refused.
    EXPECT_FALSE(EndpointPost(*to, WM_COPYDATA, 0, 0x1234));
    Sync(peer, *to);
    EXPECT_EQ(peer.Process().state(), QProcess::Running);
}

TEST_F(EndpointTest, PayloadAtTheLimitIsDeliveredAndAboveItIsRefused) {
    PeerProcess peer;
    StartPeer(peer, "Ostrel", "");
    const auto to = FindEndpoint("Ostrel");
    ASSERT_TRUE(to);
    // One byte over the limit gives no result at all, while exactly the limit is delivered below.
    EXPECT_FALSE(EndpointSend(*to, WM_COPYDATA, 0, 0, std::string(kMaxEndpointPayload + 1, 'a')));
    EXPECT_EQ(OffThread([&] {
                  return EndpointSend(*to, WM_COPYDATA, 0, 0,
                                      std::string(kMaxEndpointPayload, 'b'));
              }),
              1000 + static_cast<LRESULT>(kMaxEndpointPayload));
    // The printed size is the full one, but the peer shows only 80 bytes of the data, so the
    // expected line holds 80 'b'.
    EXPECT_FALSE(peer.WaitForLine("copydata 0 0 " + std::to_string(kMaxEndpointPayload) + " [" +
                                  std::string(80, 'b') + "]")
                     .empty());
    Sync(peer, *to);
    for (const std::string& line : peer.Lines()) {
        // rfind with position 0 tests only the start of the line, so this looks for a delivery
        // with the oversized length whatever data follows.
        EXPECT_NE(line.rfind("copydata 0 0 " + std::to_string(kMaxEndpointPayload + 1), 0), 0u);
    }
}

TEST_F(EndpointTest, MalformedRequestsAreDroppedAndTheirConnectionClosed) {
    PeerProcess peer;
    StartPeer(peer, "Findora", "#32770");
    const auto to = FindEndpoint("Findora", "#32770");
    ASSERT_TRUE(to);
    // Message 0x777 is printed as 1911. The broken headers below carry 0x778 instead, so one that
    // slipped through would show up as "msg 1912" and not be confused with this request.
    const RawHeader good{kMagic, 2, 0x777, 0, 1, 2};
    // A well-formed raw request is answered, so the failures below are the framing's.
    EXPECT_TRUE(RawExchangeAnswered(to->path, HeaderBytes(good)));
    EXPECT_FALSE(peer.WaitForLine("msg 1911 1 2").empty());

    // Each case breaks one part of the framing. Lengths are also announced without being sent: the
    // truncated payload promises 100 bytes and delivers 5, and the truncated header stops after 20
    // of its 32 bytes.
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"wrong magic", HeaderBytes({0x12345678, 2, 0x778, 0, 1, 2})},
        {"unknown op", HeaderBytes({kMagic, 99, 0x778, 0, 1, 2})},
        {"op zero", HeaderBytes({kMagic, 0, 0x778, 0, 1, 2})},
        {"oversized payload announced",
         HeaderBytes({kMagic, 2, 0x778, kMaxEndpointPayload + 1, 1, 2}) + std::string(64, 'x')},
        {"huge payload announced", HeaderBytes({kMagic, 2, 0x778, 0xFFFFFFFFu, 1, 2})},
        {"truncated header", HeaderBytes(good).substr(0, 20)},
        {"truncated payload", HeaderBytes({kMagic, 2, 0x778, 100, 1, 2}) + "short"},
        {"nothing at all", ""},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(RawExchangeAnswered(to->path, c.bytes)) << c.name;
    }
    Sync(peer, *to);
    for (const std::string& line : peer.Lines()) {
        EXPECT_EQ(line.find("msg 1912"), std::string::npos) << line;
    }
    // Refusing a request must not cost the window: after all the cases the same peer process still
    // runs and has just answered Sync.
    EXPECT_EQ(peer.Process().state(), QProcess::Running);
}

TEST_F(EndpointTest, PeersOfAnotherUserAreNotServed) {
    // Only root can change to another user id, so elsewhere the test is skipped rather than
    // passed.
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    PeerProcess peer;
    StartPeer(peer, "Findora", "#32770");
    const auto to = FindEndpoint("Findora", "#32770");
    ASSERT_TRUE(to);
    // Open the way to the socket for everyone, so that only the peer check stands
    // between another user and the window.
    for (fs::path p = to->path; p != Sandbox().parent_path(); p = p.parent_path()) {
        ::chmod(p.c_str(), 0777);
    }
    // Built before the fork, so the child does not have to allocate memory for it; 0x779 would be
    // printed as 1913.
    const std::string request = HeaderBytes({kMagic, 2, 0x779, 0, 1, 2});
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The group goes first, because after giving up root's user id the process may no longer
        // change it. The child leaves by _exit throughout, so it does not run the test program's
        // exit handlers a second time.
        if (::syscall(SYS_setgid, 65534) != 0 || ::syscall(SYS_setuid, 65534) != 0) ::_exit(3);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::memcpy(addr.sun_path, to->path.c_str(), to->path.size() + 1);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) ::_exit(4);
        (void)!::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
        char answer[8];
        pollfd p{fd, POLLIN, 0};
        // Exit code 0 stands for no full answer, whether the endpoint closed the connection or
        // stayed silent for ten seconds; 1 means that the other user was served.
        const bool answered = ::poll(&p, 1, 10000) > 0 && ::recv(fd, answer, 8, 0) == 8;
        ::_exit(answered ? 1 : 0);
    }
    int status = 0;
    // WNOHANG makes this a poll, so WaitFor can limit the wait instead of blocking in waitpid.
    ASSERT_TRUE(WaitFor([&] { return ::waitpid(child, &status, WNOHANG) == child; }));
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: answered, 3: setuid, 4: connect failed";
    // Puts owner-only modes back before the endpoint is used again; an opened-up runtime folder is
    // itself a reason for refusal, as NothingIsFoundWhenTheRuntimeFolderIsUnsafe shows.
    for (fs::path p = to->path; p != Sandbox().parent_path(); p = p.parent_path()) {
        ::chmod(p.c_str(), 0700);
    }
    Sync(peer, *to);
    for (const std::string& line : peer.Lines()) {
        EXPECT_EQ(line.find("msg 1913"), std::string::npos) << line;
    }
}

TEST_F(EndpointTest, BringToFrontReachesTheWindow) {
    PeerProcess peer;
    StartPeer(peer, "Harbex", "");
    const auto to = FindEndpoint("Harbex");
    ASSERT_TRUE(to);
    EXPECT_TRUE(EndpointBringToFront(*to));
    EXPECT_FALSE(peer.WaitForLine("front").empty());
}

TEST_F(EndpointTest, StaleSocketOfADeadProcessIsNotFoundAndCanBeTakenOver) {
    std::string stalePath;
    {
        PeerProcess peer;
        StartPeer(peer, "Pixmute", "#32770");
        const auto to = FindEndpoint("Pixmute");
        ASSERT_TRUE(to);
        stalePath = to->path;
        // kill() sends SIGKILL, which leaves the peer no chance to remove its socket file.
        peer.Process().kill();
        ASSERT_TRUE(peer.WaitForExit());
    }
    ASSERT_TRUE(fs::exists(stalePath)) << "the killed peer should leave its socket file";
    // The file still exists, so finding a window must depend on a live listener and not on the
    // file alone.
    EXPECT_FALSE(FindEndpoint("Pixmute"));
    EXPECT_FALSE(FindEndpoint("Pixmute", "#32770"));

    MessageWindow window([](uint32_t msg, WPARAM w, LPARAM) -> LRESULT {
        return msg == WM_SUM_TEST ? static_cast<LRESULT>(w) + 100 : 0;
    });
    MessageEndpoint endpoint(&window);
    ASSERT_TRUE(endpoint.Listen("#32770", "Pixmute"));
    const auto found = FindEndpoint("Pixmute");
    ASSERT_TRUE(found);
    // The new window answers 5 + 100 = 105, where the peer's sum would have been 5, so the answer
    // comes from the window that took the name over. OffThread is needed because that window is
    // served by this thread's event loop.
    EXPECT_EQ(OffThread([&] { return EndpointSend(*found, WM_SUM_TEST, 5, 0); }), 105);
}

TEST_F(EndpointTest, ALiveNameCannotBeTakenTwice) {
    MessageWindow window([](uint32_t, WPARAM, LPARAM) -> LRESULT { return 0; });
    MessageEndpoint endpoint(&window);
    ASSERT_TRUE(endpoint.Listen("#32770", "Findora"));
    PeerProcess peer;
    // Started directly rather than through StartPeer, which would insist on "ready" while this
    // peer has to report that it cannot listen.
    ASSERT_TRUE(peer.Start("zelvo-test-peer",
                           {"endpoint", "--title", "Findora", "--class", "#32770"},
                           Sandbox().string()));
    EXPECT_EQ(peer.WaitForLine("listen-failed"), "listen-failed");
    // The same title under another class is another window.
    PeerProcess other;
    StartPeer(other, "Findora", "Other");
}

TEST_F(EndpointTest, ClosedEndpointIsNoLongerFound) {
    MessageWindow window([](uint32_t, WPARAM, LPARAM) -> LRESULT { return 0; });
    MessageEndpoint endpoint(&window);
    ASSERT_TRUE(endpoint.Listen("", "Harbex"));
    EXPECT_TRUE(FindEndpoint("Harbex"));
    endpoint.Close();
    EXPECT_FALSE(FindEndpoint("Harbex"));
}

TEST_F(EndpointTest, FilterLimitsWhatOtherProgramsMayDeliver) {
    std::vector<uint32_t> delivered;
    MessageWindow window([&](uint32_t msg, WPARAM, LPARAM) -> LRESULT {
        delivered.push_back(msg);
        return 1;
    });
    MessageEndpoint endpoint(&window);
    // Set before Listen, so that no message can come in while the filter is still missing.
    endpoint.SetMessageFilter([](uint32_t msg) { return msg == WM_PING_TEST; });
    ASSERT_TRUE(endpoint.Listen("#32770", "Kronvel.Client"));
    const auto to = FindEndpoint("Kronvel.Client");
    ASSERT_TRUE(to);
    EXPECT_FALSE(OffThread([&] { return EndpointSend(*to, WM_SUM_TEST, 0, 0); }));
    // A post reports the refusal too, so the filter is applied before the post returns and not
    // just when the message would be handled.
    EXPECT_FALSE(OffThread([&] { return EndpointPost(*to, WM_CLOSE, 0, 0); }));
    EXPECT_EQ(OffThread([&] { return EndpointSend(*to, WM_PING_TEST, 0, 0); }), 1);
    EXPECT_TRUE(OffThread([&] { return EndpointPost(*to, WM_PING_TEST, 0, 0); }));
    // A post may return before its message is handled, so the second delivery has to be waited
    // for. The list then holds exactly the permitted send and post.
    ASSERT_TRUE(WaitFor([&] { return delivered.size() == 2; }));
    EXPECT_EQ(delivered, (std::vector<uint32_t>{WM_PING_TEST, WM_PING_TEST}));
}

TEST_F(EndpointTest, NothingIsFoundWhenTheRuntimeFolderIsUnsafe) {
    PeerProcess peer;
    StartPeer(peer, "Findora", "");
    // Found while the folder's mode is still right, so the failure below can only come from the
    // changed mode.
    ASSERT_TRUE(FindEndpoint("Findora"));
    const fs::path folder = RuntimeFolder();
    // Gives the group read and search permission, mode 0750. Even without write permission for
    // others, this is enough to refuse both lookup and Listen, although the peer is still running.
    fs::permissions(folder, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec,
                    fs::perm_options::replace);
    EXPECT_FALSE(FindEndpoint("Findora"));
    MessageWindow window([](uint32_t, WPARAM, LPARAM) -> LRESULT { return 0; });
    MessageEndpoint endpoint(&window);
    EXPECT_FALSE(endpoint.Listen("", "Other"));
    fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace);
}

// --- zelvo-msg --------------------------------------------------------------------

class ZelvoMsgTest : public EndpointTest {
  protected:
    // Runs the tool to its end and returns its exit code, or -1 if it crashed. The captured lines
    // get their line breaks back, so an answer of 42 is compared as "42\n".
    int Run(const QStringList& args, std::string* out = nullptr) {
        PeerProcess tool;
        EXPECT_TRUE(tool.Start("zelvo-msg", args, Sandbox().string()));
        EXPECT_TRUE(tool.WaitForExit());
        if (out) {
            *out = "";
            for (const std::string& line : tool.Lines()) *out += line + "\n";
        }
        return tool.Process().exitStatus() == QProcess::NormalExit ? tool.Process().exitCode() : -1;
    }
};

TEST_F(ZelvoMsgTest, HelpAndUsageErrors) {
    std::string out;
    EXPECT_EQ(Run({"--help"}, &out), 0);
    EXPECT_NE(out.find("Usage: zelvo-msg"), std::string::npos);
    // Usage errors exit with 2: no arguments, an unknown command, a missing message number, a
    // missing title and a malformed number. No window named "x" exists here, yet "12z" gives 2 and
    // not 1, so the arguments are checked before the window is looked up.
    EXPECT_EQ(Run({}), 2);
    EXPECT_EQ(Run({"shout", "--title", "x", "1"}), 2);
    EXPECT_EQ(Run({"post", "--title", "x"}), 2);
    EXPECT_EQ(Run({"post", "1"}), 2);
    EXPECT_EQ(Run({"send", "--title", "x", "12z"}), 2);
}

TEST_F(ZelvoMsgTest, FindPostAndSend) {
    // Exit code 1 means that no such window exists, which is why these two calls come before the
    // peer is started.
    EXPECT_EQ(Run({"find", "--title", "Findora"}), 1);
    EXPECT_EQ(Run({"post", "--title", "Findora", "1025"}), 1);
    PeerProcess peer;
    StartPeer(peer, "Findora", "#32770");
    EXPECT_EQ(Run({"find", "--title", "Findora"}), 0);
    EXPECT_EQ(Run({"find", "--title", "Findora", "--class", "#32770"}), 0);
    EXPECT_EQ(Run({"find", "--title", "Findora", "--class", "Edit"}), 1);
    // 0x401 is 1025, so message numbers are accepted in hexadecimal as well as in decimal, and -3
    // is taken as a parameter, not as an option.
    EXPECT_EQ(Run({"post", "--title", "Findora", "0x401", "2", "-3"}), 0);
    EXPECT_FALSE(peer.WaitForLine("msg 1025 2 -3").empty());
    std::string out;
    EXPECT_EQ(Run({"send", "--title", "Findora", "1026", "40", "2"}, &out), 0);
    EXPECT_EQ(out, "42\n");
    // 74 is WM_COPYDATA and 5 its dwData. "hello" has five bytes and is sent without a terminating
    // zero, hence the answer 1000 + 5.
    EXPECT_EQ(Run({"send", "--title", "Findora", "--data", "hello", "74", "0", "5"}, &out), 0);
    EXPECT_EQ(out, "1005\n");
    EXPECT_FALSE(peer.WaitForLine("copydata 0 5 5 [hello]").empty());
}

}  // namespace
}  // namespace zelvo
