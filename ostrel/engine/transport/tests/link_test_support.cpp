#include "link_test_support.h"

#include <arpa/inet.h>

namespace zelvo::ostrel::test {

using namespace dvr;

void LinkFixture::SetUp() {
    SandboxedTest::SetUp();
    m_listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(m_listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(listen(m_listener, 4), 0);
    socklen_t len = sizeof addr;
    getsockname(m_listener, reinterpret_cast<sockaddr*>(&addr), &len);
    m_port = ntohs(addr.sin_port);
    m_window = std::make_unique<zelvo::MessageWindow>(
        [this](uint32_t msg, zelvo::WPARAM w, zelvo::LPARAM l) -> zelvo::LRESULT {
            Posted p{msg, w, l, {}};
            if (msg == WM_DVR_FRAME) {
                const auto* frame = reinterpret_cast<const uint8_t*>(l);
                // The copy must be made before the event is set, because the reader may then go on
                // and reuse the frame's memory.
                p.frame.assign(frame, frame + FrameLength(frame));
                auto* event = reinterpret_cast<zelvo::ManualResetEvent*>(w);
                if (m_hold)
                    m_held = event;
                else
                    event->Set();
            }
            m_posted.push_back(std::move(p));
            return 0;
        });
    m_link = std::make_unique<CDvrLink>();
}

// The order matters: a held event belongs to the link, so it is released first, and the link goes
// before the window it posts to.
void LinkFixture::TearDown() {
    Release();
    m_link.reset();
    if (m_peer >= 0) close(m_peer);
    if (m_listener >= 0) close(m_listener);
    m_window.reset();
    SandboxedTest::TearDown();
}

void LinkFixture::ConnectAndStart(int capacity, CBlockSink* sink) {
    m_link->Configure(m_window.get(), capacity);
    ASSERT_EQ(m_link->Connect("127.0.0.1", m_port), 0);
    // The kernel completes the connection through the listen queue, so accepting on the same
    // thread after Connect works.
    m_peer = accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
    ASSERT_GE(m_peer, 0);
    ASSERT_TRUE(zelvo::test::WaitFor([&] { return CountOf(WM_DVR_CONNECTED) == 1; }));
    // The first message is the connect result only if m_posted was empty before the call.
    EXPECT_EQ(SocketErrorOf(m_posted.front().lParam), 0);
    EXPECT_EQ(SocketEventOf(m_posted.front().lParam), FD_CONNECT);
    ASSERT_EQ(m_link->Start(sink), 0);
}

void LinkFixture::PeerWrite(const std::vector<uint8_t>& bytes) {
    PeerWrite(bytes.data(), bytes.size());
}

void LinkFixture::PeerWrite(const uint8_t* data, size_t size) {
    while (size > 0) {
        // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a SIGPIPE
        // that would end the test process.
        const ssize_t n = send(m_peer, data, size, MSG_NOSIGNAL);
        ASSERT_GT(n, 0);
        data += n;
        size -= static_cast<size_t>(n);
    }
}

int LinkFixture::PendingInLink() const {
    int pending = 0;
    ioctl(m_link->Socket().Handle(), FIONREAD, &pending);
    return pending;
}

size_t LinkFixture::CountOf(uint32_t msg) const {
    size_t n = 0;
    for (const Posted& p : m_posted) n += p.msg == msg ? 1 : 0;
    return n;
}

std::vector<std::vector<uint8_t>> LinkFixture::Frames() const {
    std::vector<std::vector<uint8_t>> frames;
    for (const Posted& p : m_posted)
        if (p.msg == WM_DVR_FRAME) frames.push_back(p.frame);
    return frames;
}

void LinkFixture::Release() {
    m_hold = false;
    // The pointer is cleared as it is used, so a second call, such as the one in TearDown, does
    // nothing.
    if (m_held != nullptr) std::exchange(m_held, nullptr)->Set();
}

}  // namespace zelvo::ostrel::test
