#include "zelvo/message_endpoint.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QPointer>
#include <QSocketNotifier>
#include <chrono>
#include <cstring>
#include <filesystem>

#include "endpoint_wire.h"
#include "zelvo/paths.h"

namespace zelvo {
namespace fs = std::filesystem;

namespace wire {
namespace {

std::string Hash64(const std::string& text) {
    uint64_t h = 1469598103934665603ull;  // FNV-1a
    for (unsigned char c : text) {
        h ^= c;
        h *= 1099511628211ull;
    }
    char buf[17];
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(h));
    return buf;
}

}  // namespace

std::string EndpointFilePrefix(const std::string& title) {
    return "w-" + Hash64(title) + "-";
}

std::string EndpointFileName(const std::string& windowClass, const std::string& title) {
    return EndpointFilePrefix(title) + Hash64(windowClass);
}

}  // namespace wire

namespace {

bool SamePeerUser(qintptr fd) {
    ucred cred{};
    socklen_t length = sizeof cred;
    if (getsockopt(static_cast<int>(fd), SOL_SOCKET, SO_PEERCRED, &cred, &length) != 0) {
        return false;
    }
    return cred.uid == getuid();
}

// Client side: one blocking exchange on a fresh connection.
class Connection final {
  public:
    explicit Connection(const std::string& path) {
        sockaddr_un addr{};
        if (path.size() >= sizeof addr.sun_path) return;
        addr.sun_family = AF_UNIX;
        std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
        m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (m_fd >= 0 && ::connect(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    ~Connection() {
        if (m_fd >= 0) ::close(m_fd);
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    bool IsOpen() const { return m_fd >= 0; }

    // With `queuedIsEnough`, a request that was written whole but not yet answered
    // when the time runs out counts as delivered: it waits in the socket until the
    // window's thread takes it, as a posted message waits in a queue. A refusal (the
    // endpoint closes unanswered) is still seen as a failure.
    std::optional<LRESULT> Exchange(const wire::Header& header, const std::string& payload,
                                    int timeoutMs, bool queuedIsEnough = false) {
        if (m_fd < 0) return std::nullopt;
        std::string request(reinterpret_cast<const char*>(&header), sizeof header);
        request += payload;
        if (!WriteAll(request)) return std::nullopt;
        int64_t result = 0;
        switch (ReadAll(reinterpret_cast<char*>(&result), sizeof result, timeoutMs)) {
            case ReadResult::Done:
                return static_cast<LRESULT>(result);
            case ReadResult::TimedOut:
                if (queuedIsEnough) return LRESULT{0};
                return std::nullopt;
            case ReadResult::Failed:
                return std::nullopt;
        }
        return std::nullopt;
    }

  private:
    bool WriteAll(const std::string& bytes) {
        size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::send(m_fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            done += static_cast<size_t>(n);
        }
        return true;
    }

    enum class ReadResult { Done, TimedOut, Failed };

    ReadResult ReadAll(char* out, size_t size, int timeoutMs) {
        using Clock = std::chrono::steady_clock;
        const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
        size_t done = 0;
        while (done < size) {
            int wait = -1;
            if (timeoutMs >= 0) {
                const auto left =
                    std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
                if (left.count() <= 0) return ReadResult::TimedOut;
                wait = static_cast<int>(left.count());
            }
            pollfd p{m_fd, POLLIN, 0};
            const int ready = ::poll(&p, 1, wait);
            if (ready < 0 && errno == EINTR) continue;
            if (ready == 0) return ReadResult::TimedOut;
            if (ready < 0) return ReadResult::Failed;
            const ssize_t n = ::recv(m_fd, out + done, size - done, 0);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return ReadResult::Failed;
            done += static_cast<size_t>(n);
        }
        return ReadResult::Done;
    }

    int m_fd = -1;
};

std::optional<LRESULT> Request(const EndpointAddress& to, wire::Op op, uint32_t msg, WPARAM wParam,
                               LPARAM lParam, const std::string& payload, int timeoutMs,
                               bool queuedIsEnough = false) {
    if (payload.size() > kMaxEndpointPayload) return std::nullopt;
    Connection connection(to.path);
    const wire::Header header{wire::kMagic,
                              op,
                              msg,
                              static_cast<uint32_t>(payload.size()),
                              static_cast<uint64_t>(wParam),
                              static_cast<int64_t>(lParam)};
    return connection.Exchange(header, payload, timeoutMs, queuedIsEnough);
}

// A socket file whose process has died refuses connections; a live endpoint accepts
// them even while its window is busy, so a busy window is still found (and its name
// is not taken over).
bool IsAlive(const std::string& path) {
    return Connection(path).IsOpen();
}

}  // namespace

// One accepted connection: the bytes of its request as they arrive.
struct MessageEndpoint::Peer {
    std::unique_ptr<QSocketNotifier> notifier;
    std::string bytes;
    bool closed = false;  // the peer has shut its side
    bool busy = false;    // its request is being handled (maybe in a nested event loop)
    uint64_t serial = 0;  // tells this peer from a later one that gets the same fd
};

MessageEndpoint::MessageEndpoint(MessageWindow* window, QObject* parent)
    : QObject(parent), m_window(window) {}

MessageEndpoint::~MessageEndpoint() {
    Close();
}

bool MessageEndpoint::Listen(const std::string& windowClass, const std::string& title) {
    Close();
    const fs::path folder = RuntimeFolder();
    if (folder.empty()) return false;
    const std::string path = (folder / wire::EndpointFileName(windowClass, title)).string();
    sockaddr_un addr{};
    if (path.size() >= sizeof addr.sun_path) return false;
    if (IsAlive(path)) return false;
    ::unlink(path.c_str());  // the file of an endpoint whose process died

    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::chmod(path.c_str(), 0600) != 0 || ::listen(fd, 16) != 0) {
        ::close(fd);
        return false;
    }
    m_listenFd = fd;
    m_path = path;
    m_listenNotifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(m_listenNotifier, &QSocketNotifier::activated, this, &MessageEndpoint::OnNewConnection);
    return true;
}

void MessageEndpoint::Close() {
    while (!m_peers.empty()) Drop(m_peers.begin()->first);
    if (m_listenFd >= 0) {
        delete m_listenNotifier;
        m_listenNotifier = nullptr;
        ::close(m_listenFd);
        ::unlink(m_path.c_str());
        m_listenFd = -1;
        m_path.clear();
    }
}

void MessageEndpoint::Drop(int fd) {
    const auto it = m_peers.find(fd);
    if (it == m_peers.end()) return;
    it->second->notifier->setEnabled(false);
    m_peers.erase(it);
    ::close(fd);
}

void MessageEndpoint::OnNewConnection() {
    for (;;) {
        const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) return;  // EAGAIN: nothing more waiting
        if (!SamePeerUser(fd)) {
            ::close(fd);
            continue;
        }
        auto peer = std::make_unique<Peer>();
        peer->serial = ++m_serial;
        peer->notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
        connect(peer->notifier.get(), &QSocketNotifier::activated, this,
                [this, fd] { OnReadable(fd); });
        m_peers[fd] = std::move(peer);
    }
}

void MessageEndpoint::OnReadable(int fd) {
    const auto it = m_peers.find(fd);
    if (it == m_peers.end()) return;
    Peer& peer = *it->second;
    // One request per connection, and never more than its largest size.
    constexpr size_t kMaxRequest = sizeof(wire::Header) + kMaxEndpointPayload;
    char buffer[16384];
    for (;;) {
        const size_t room = kMaxRequest - std::min(kMaxRequest, peer.bytes.size());
        const ssize_t n = ::recv(fd, buffer, std::min(room, sizeof buffer), 0);
        if (n > 0) {
            peer.bytes.append(buffer, static_cast<size_t>(n));
            if (peer.bytes.size() >= kMaxRequest) break;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        // The peer is gone (0) or the socket failed; EAGAIN only means nothing more now.
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) peer.closed = true;
        break;
    }
    if (!Serve(fd)) Drop(fd);
}

bool MessageEndpoint::Serve(int fd) {
    Peer* peer = m_peers.at(fd).get();
    if (peer->busy) return true;
    if (peer->bytes.size() < sizeof(wire::Header)) return !peer->closed;
    wire::Header header{};
    std::memcpy(&header, peer->bytes.data(), sizeof header);
    const bool knownOp = header.op >= wire::kPost && header.op <= wire::kPing;
    // WM_COPYDATA carries a pointer: it is only ever built here from a sent payload,
    // never taken from a peer's lParam or posted, where it would outlive its data.
    const bool copyDataPost = header.op == wire::kPost && header.msg == WM_COPYDATA;
    const bool refused =
        (header.op == wire::kPost || header.op == wire::kSend) && m_accept && !m_accept(header.msg);
    if (header.magic != wire::kMagic || !knownOp || header.payloadLength > kMaxEndpointPayload ||
        copyDataPost || refused) {
        return false;
    }
    const size_t total = sizeof header + header.payloadLength;
    if (peer->bytes.size() < total) return !peer->closed;
    // The handler sees the payload with a terminating zero after it, as a text payload
    // would carry, without it being counted.
    std::string payload = peer->bytes.substr(sizeof header, header.payloadLength);
    payload.push_back('\0');

    peer->busy = true;
    peer->notifier->setEnabled(false);
    const uint64_t serial = peer->serial;
    QPointer<MessageEndpoint> self(this);
    int64_t result = 0;
    switch (header.op) {
        case wire::kPost:
            m_window->Post(header.msg, header.wParam, header.lParam);
            break;
        case wire::kSend:
            if (header.payloadLength == 0 && header.msg != WM_COPYDATA) {
                result = m_window->Send(header.msg, header.wParam, header.lParam);
            } else {
                const COPYDATASTRUCT data{static_cast<uintptr_t>(header.lParam),
                                          header.payloadLength, payload.data()};
                result = m_window->Send(header.msg, header.wParam, reinterpret_cast<LPARAM>(&data));
            }
            break;
        case wire::kFront:
            if (m_front) m_front();
            break;
        default:
            break;
    }
    // The handler may have run a nested event loop in which the endpoint was closed.
    if (!self) return true;
    const auto it = m_peers.find(fd);
    if (it == m_peers.end() || it->second->serial != serial) return true;
    // Eight bytes always fit an empty socket buffer; a peer that left gets nothing.
    (void)!::send(fd, &result, sizeof result, MSG_NOSIGNAL | MSG_DONTWAIT);
    return false;
}

std::optional<EndpointAddress> FindEndpoint(const std::string& title,
                                            const std::string& windowClass) {
    const fs::path folder = RuntimeFolder();
    if (folder.empty()) return std::nullopt;
    if (!windowClass.empty()) {
        const std::string path = (folder / wire::EndpointFileName(windowClass, title)).string();
        if (IsAlive(path)) return EndpointAddress{path};
        return std::nullopt;
    }
    const std::string prefix = wire::EndpointFilePrefix(title);
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.rfind(prefix, 0) == 0 && IsAlive(it->path().string())) {
            return EndpointAddress{it->path().string()};
        }
    }
    return std::nullopt;
}

bool EndpointPost(const EndpointAddress& to, uint32_t msg, WPARAM wParam, LPARAM lParam) {
    // A post never waits long for a busy window: the caller's thread is usually a UI
    // thread, and the message is safely queued once written.
    return Request(to, wire::kPost, msg, wParam, lParam, "", 250, true).has_value();
}

std::optional<LRESULT> EndpointSend(const EndpointAddress& to, uint32_t msg, WPARAM wParam,
                                    LPARAM lParam, const std::string& payload, int timeoutMs) {
    return Request(to, wire::kSend, msg, wParam, lParam, payload, timeoutMs);
}

bool EndpointBringToFront(const EndpointAddress& to) {
    return Request(to, wire::kFront, 0, 0, 0, "", 250, true).has_value();
}

bool EndpointPing(const EndpointAddress& to, int timeoutMs) {
    return Request(to, wire::kPing, 0, 0, 0, "", timeoutMs).has_value();
}

}  // namespace zelvo
