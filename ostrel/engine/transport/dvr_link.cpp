#include "dvr_link.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "report_file.h"
#include "socket_notifier.h"

namespace zelvo::ostrel {

using namespace dvr;

namespace {

constexpr int kSendRetryMs = 10;
// The buffer is compacted only when less than this is free behind the bytes it holds:
// the blocks before stay in place meanwhile (a sink may still read them) and a
// compaction, which must wait for the sink, comes once per several blocks.
constexpr size_t kCompactBelow = size_t{64} * 1024;

bool ResolveIPv4(const std::string& address, in_addr* out) {
    if (inet_pton(AF_INET, address.c_str(), out) == 1) return true;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(address.c_str(), nullptr, &hints, &found) != 0 || found == nullptr)
        return false;
    *out = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr;
    freeaddrinfo(found);
    return true;
}

}  // namespace

// --- TRWSocket ------------------------------------------------------------------------

TRWSocket::TRWSocket() : m_hFrameEvent(std::make_unique<zelvo::ManualResetEvent>(true)) {}

TRWSocket::~TRWSocket() {
    StopReader();
    Close();
    if (m_wakeFd >= 0) close(m_wakeFd);
}

int TRWSocket::Open(zelvo::MessageWindow* notifyWnd) {
    if (m_hSocket.load() >= 0) return 0;
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return errno;
    // Requests are small and wait for their answer: without this, a request that follows
    // an unanswered one (the stop frame of a file) waits for the peer's delayed ACK.
    const int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    m_hSocket = fd;
    m_hNotifyWnd = notifyWnd;
    {
        const std::lock_guard lock(m_csGreeting);
        m_nGreeting = 0;
    }
    m_nReadError = 0;
    // The buffer is kept across Close so that a frame message still queued for the
    // notify window never points to freed memory; it is remade only for a new capacity.
    if (!m_pBuffer || m_nBufferSize != m_nCapacity) {
        m_nBufferSize = std::max(m_nCapacity, static_cast<int>(kFrameHeaderSize) + 1);
        m_pBuffer = std::make_unique<uint8_t[]>(static_cast<size_t>(m_nBufferSize));
        m_pSpare = std::make_unique<uint8_t[]>(static_cast<size_t>(m_nBufferSize));
    }
    return 0;
}

int TRWSocket::Connect(const std::string& address, int port) {
    const int fd = m_hSocket.load();
    if (fd < 0) return EBADF;
    // A port outside 1-65535 (from the settings file) must not wrap to another port.
    if (port < 1 || port > 65535) return EINVAL;
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(static_cast<uint16_t>(port));
    if (!ResolveIPv4(address, &peer.sin_addr)) return -1;
    // The watch starts only once connect() is under way: a TCP socket that is not yet
    // connecting reports itself writable and hung up, which would read as a finished
    // connect without error.
    int result = 0;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) != 0) result = errno;
    m_bConnected = result == 0 ? 1 : 0;
    if (result != 0 && result != EINPROGRESS) return result;
    if (const int watch = SocketNotifier::Instance().WatchConnect(fd, m_hNotifyWnd); watch != 0)
        return watch;
    return result;
}

void TRWSocket::Close() {
    const int fd = m_hSocket.load();
    if (fd >= 0) {
        SocketNotifier::Instance().Unwatch(fd);
        shutdown(fd, SHUT_WR);
        if (m_pBuffer) {
            // Bounded, so that a peer that keeps sending cannot hold the close up.
            for (int i = 0; i < 64; ++i)
                if (recv(fd, m_pBuffer.get(), static_cast<size_t>(m_nBufferSize), MSG_DONTWAIT) <=
                    0)
                    break;
        }
        close(fd);
    }
    m_hSocket = -1;
    m_bConnected = 0;
}

int TRWSocket::SelectClose(bool on) {
    const int fd = m_hSocket.load();
    if (!on) {
        if (fd >= 0) SocketNotifier::Instance().Unwatch(fd);
        return 0;
    }
    m_bConnected = 1;
    if (fd < 0) return EBADF;
    return SocketNotifier::Instance().WatchClose(fd, m_hNotifyWnd);
}

int TRWSocket::Send(const uint8_t* data, int length) {
    const int fd = m_hSocket.load();
    if (fd < 0) return -1;
    while (m_bRun.load() && length > 0 && m_bConnected.load()) {
        // Never blocking, also once the reader made the socket blocking for its recv().
        const ssize_t sent = ::send(fd, data, static_cast<size_t>(std::min(length, kMaxSendChunk)),
                                    MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent > 0) {
            data += sent;
            length -= static_cast<int>(sent);
            continue;
        }
        if (sent < 0 && errno == EINTR) continue;
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd p{fd, POLLOUT, 0};
            poll(&p, 1, kSendRetryMs);
            continue;
        }
        Report("Send Socket Error Occurred : %d.\n", sent < 0 ? errno : 0);
        return -1;
    }
    return 1;
}

bool TRWSocket::StartReader(CBlockSink* sink) {
    if (m_hThread.joinable()) StopReader();
    if (!m_pBuffer) return false;
    if (m_wakeFd < 0) m_wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    uint64_t drained = 0;
    while (m_wakeFd >= 0 && read(m_wakeFd, &drained, sizeof drained) > 0) {
    }
    // The reader waits in recv() itself rather than in a poll() before each one: a block
    // then costs one system call. A stop wakes it by shutting the receiving side.
    if (const int fd = m_hSocket.load(); fd >= 0) {
        const int flags = fcntl(fd, F_GETFL);
        if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    }
    m_hFrameEvent->Set();
    m_pSink = sink;
    m_bRun = 1;
    try {
        m_hThread = std::thread([this] { ReadLoop(); });
    } catch (const std::system_error&) {
        m_bRun = 0;
        m_pSink = nullptr;
        return false;
    }
    return true;
}

void TRWSocket::StopReader() {
    CBlockSink* const sink = m_pSink.exchange(nullptr);
    m_bRun = 0;
    if (m_wakeFd >= 0) {
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = write(m_wakeFd, &one, sizeof one);
    }
    if (m_hThread.joinable()) {
        // Wakes a reader that waits for a frame to be released; it sees the stop and
        // ends. A frame still out with its handler is released by StartReader anyway.
        m_hFrameEvent->Set();
        // Wakes a reader blocked in recv(), which then returns 0. Only the receiving side:
        // bytes still to be sent (the stop frame of a file) go out.
        if (const int fd = m_hSocket.load(); fd >= 0) shutdown(fd, SHUT_RD);
        m_hThread.join();
    }
    // The buffers may be reused (a new reader) or freed (the socket's end) from now on.
    if (sink != nullptr) sink->ReleaseTo(sink->BufferMark());
}

bool TRWSocket::PeerSpokeOtherwise() const {
    uint8_t first[4] = {};
    size_t count = 0;
    {
        const std::lock_guard lock(m_csGreeting);
        count = m_nGreeting;
        std::memcpy(first, m_greeting, count);
    }
    const int fd = m_hSocket.load();
    if (count < sizeof first && fd >= 0) {
        // The peer may have spoken and closed before the reader got to its bytes: they
        // follow the ones it has read.
        const ssize_t got = recv(fd, first + count, sizeof first - count, MSG_PEEK | MSG_DONTWAIT);
        if (got > 0) count += static_cast<size_t>(got);
    }
    if (count == 0) return false;
    uint8_t magic[4];
    StoreLe32(magic, kDvrMagic);
    return std::memcmp(first, magic, count) != 0;
}

void TRWSocket::Report(const char* format, int value) {
    // The reader thread and a sender (user-interface or pacing thread) share m_szLog.
    static std::mutex mutex;
    const std::lock_guard lock(mutex);
    std::snprintf(m_szLog, sizeof m_szLog, format, value);
    AppendReport(m_szLog);
}

bool TRWSocket::WaitFrameReleased() const {
    // StopReader signals the event too, so this wait needs no time limit.
    m_hFrameEvent->Wait();
    return m_bRun.load() != 0;
}

void TRWSocket::WaitForStop() const {
    pollfd wake{m_wakeFd, POLLIN, 0};
    while (m_bRun.load() && poll(&wake, 1, -1) < 0 && errno == EINTR) {
    }
}

TRWSocket::ReadStep TRWSocket::ReceiveMore(int fd, ReadState& state) {
    if (state.filled >= state.capacity) {
        AppendReport("TRWSocket Buffer is Full.\n");
        return ReadStep::Fail;
    }
    const ssize_t got = recv(fd, state.buffer + state.filled, state.capacity - state.filled, 0);
    if (got == 0) {
        // Our own stop, or the peer has closed, which the notifier reports to the owner;
        // the owner's Disconnect then stops this thread.
        WaitForStop();
        return ReadStep::Stop;
    }
    if (got < 0) {
        if (errno == EINTR) return ReadStep::Go;
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            // Only if the socket could not be made blocking: wait for bytes here.
            pollfd p{fd, POLLIN, 0};
            poll(&p, 1, 50);
            return ReadStep::Go;
        }
        m_nReadError = errno;
        Report("Read Socket Error Occurred : %d.\n", errno);
        return ReadStep::Fail;
    }
    {
        const std::lock_guard lock(m_csGreeting);
        const size_t take = std::min(sizeof m_greeting - m_nGreeting, static_cast<size_t>(got));
        std::memcpy(m_greeting + m_nGreeting, state.buffer + state.filled, take);
        m_nGreeting += take;
    }
    const bool drained = static_cast<size_t>(got) < state.capacity - state.filled;
    state.filled += static_cast<size_t>(got);
    if (CBlockSink* sink = m_pSink.load()) sink->Received(drained);
    return m_bRun.load() ? ReadStep::Go : ReadStep::Stop;
}

void TRWSocket::DeliverFrame(const uint8_t* frame) {
    const uint16_t type = FrameType(frame);
    CBlockSink* const sink = m_pSink.load();
    if (sink != nullptr && type == DVR_FILLER) return;
    if (sink != nullptr && type == DVR_DATA_BLOCK) {
        sink->WriteBlock(frame);
        return;
    }
    if (sink != nullptr && sink->TakeFrame(frame)) return;
    m_hFrameEvent->Reset();
    if (m_hNotifyWnd != nullptr) {
        m_hNotifyWnd->Post(WM_DVR_FRAME, reinterpret_cast<zelvo::WPARAM>(m_hFrameEvent.get()),
                           reinterpret_cast<zelvo::LPARAM>(frame));
    } else {
        m_hFrameEvent->Set();
    }
}

TRWSocket::ReadStep TRWSocket::DeliverFrames(ReadState& state) {
    for (;;) {
        // The next frame is examined only once the handler has released the last one.
        if (!WaitFrameReleased()) return ReadStep::Stop;
        state.start += FindHeader(state.buffer + state.start, state.filled - state.start,
                                  static_cast<uint32_t>(state.capacity));
        m_pScan = state.buffer + state.start;
        const size_t remaining = state.filled - state.start;
        if (remaining < kFrameHeaderSize || remaining < FrameLength(m_pScan)) return ReadStep::Go;
        const uint32_t length = FrameLength(m_pScan);
        DeliverFrame(m_pScan);
        state.start += length;
    }
}

TRWSocket::ReadStep TRWSocket::Compact(ReadState& state) {
    if (state.start == 0) return ReadStep::Go;
    if (state.start > state.filled) return ReadStep::Fail;
    // A small buffer (the control link's) is compacted once a quarter of it is left.
    const size_t roomy = std::min(kCompactBelow, state.capacity / 4);
    if (state.capacity - state.filled >= roomy) return ReadStep::Go;
    uint8_t* const next = state.buffer == m_pBuffer.get() ? m_pSpare.get() : m_pBuffer.get();
    CBlockSink* const sink = m_pSink.load();
    uint64_t mark = 0;
    if (sink != nullptr) {
        // The sink is done with the other buffer's frames by now, as a rule: it had a
        // whole buffer's worth of time for them.
        sink->ReleaseTo(state.otherMark);
        mark = sink->BufferMark();
    }
    std::memcpy(next, state.buffer + state.start, state.filled - state.start);
    state.buffer = next;
    state.otherMark = mark;
    state.filled -= state.start;
    state.start = 0;
    return ReadStep::Go;
}

void TRWSocket::ReadLoop() {
    ReadState state{m_pBuffer.get(), static_cast<size_t>(m_nBufferSize), 0, 0};
    const int fd = m_hSocket.load();
    ReadStep step = ReadStep::Go;
    while (step == ReadStep::Go && m_bRun.load()) {
        if (!WaitFrameReleased()) return;
        step = ReceiveMore(fd, state);
        if (step == ReadStep::Go) step = DeliverFrames(state);
        if (step == ReadStep::Go) step = Compact(state);
    }
    if (step == ReadStep::Fail && m_bRun.load()) {
        if (m_hNotifyWnd != nullptr) m_hNotifyWnd->Post(WM_DVR_CLOSED, 0, 0);
        AppendReport("Read Socket Error Occurred. Thread Terminated.\n");
    }
}

// --- CDvrLink -------------------------------------------------------------------------

CDvrLink::CDvrLink() = default;

CDvrLink::~CDvrLink() {
    Disconnect();
}

void CDvrLink::Configure(zelvo::MessageWindow* notifyWnd, int capacity) {
    m_hNotifyWnd = notifyWnd;
    m_bStarted = 0;
    m_socket.SetCapacity(capacity);
}

int CDvrLink::Connect(const std::string& address, int port) {
    if (m_bStarted.load()) return 0;
    if (const int opened = m_socket.Open(m_hNotifyWnd); opened != 0) return opened;
    const int result = m_socket.Connect(address, port);
    if (result == 0 || result == EINPROGRESS || result == EWOULDBLOCK) return 0;
    m_socket.Close();
    return result;
}

int CDvrLink::Start(CBlockSink* sink) {
    m_bStarted = 1;
    if (const int selected = m_socket.SelectClose(true); selected != 0) return selected;
    m_socket.StartReader(sink);
    return 0;
}

int CDvrLink::Send(uint8_t* frame, int length) {
    if (frame == nullptr || length <= 0 || !m_bStarted.load()) return 0;
    StoreLe32(frame + 4, static_cast<uint32_t>(length));
    const std::lock_guard lock(m_csSend);
    m_socket.Send(frame, length);
    return 0;
}

void CDvrLink::Disconnect() {
    m_socket.SelectClose(false);
    m_socket.StopReader();
    {
        // A sender on another thread leaves its loop once the reader has stopped; closing
        // under the send lock keeps it from writing to a reused descriptor.
        const std::lock_guard lock(m_csSend);
        m_socket.Close();
    }
    m_bStarted = 0;
}

}  // namespace zelvo::ostrel
