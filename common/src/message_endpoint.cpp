#include "zelvo/message_endpoint.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QVariant>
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
    if (IsAlive(path)) return false;
    QLocalServer::removeServer(QString::fromStdString(path));
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(QString::fromStdString(path))) {
        delete m_server;
        m_server = nullptr;
        return false;
    }
    connect(m_server, &QLocalServer::newConnection, this, &MessageEndpoint::OnNewConnection);
    return true;
}

void MessageEndpoint::Close() {
    if (m_server) {
        m_server->close();
        delete m_server;
        m_server = nullptr;
    }
}

void MessageEndpoint::OnNewConnection() {
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        if (!SamePeerUser(socket->socketDescriptor())) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { OnReadyRead(socket); });
    }
}

void MessageEndpoint::OnReadyRead(QLocalSocket* socket) {
    // One request per connection; a handler may run a nested event loop (a question
    // box), during which this socket must not be read again.
    if (socket->property("zelvoBusy").toBool()) return;
    if (socket->bytesAvailable() < static_cast<qint64>(sizeof(wire::Header))) return;
    wire::Header header{};
    socket->peek(reinterpret_cast<char*>(&header), sizeof header);
    const bool knownOp = header.op >= wire::kPost && header.op <= wire::kPing;
    // WM_COPYDATA carries a pointer: it is only ever built here from a sent payload,
    // never taken from a peer's lParam or posted, where it would outlive its data.
    const bool copyDataPost = header.op == wire::kPost && header.msg == WM_COPYDATA;
    const bool refused =
        (header.op == wire::kPost || header.op == wire::kSend) && m_accept && !m_accept(header.msg);
    if (header.magic != wire::kMagic || !knownOp || header.payloadLength > kMaxEndpointPayload ||
        copyDataPost || refused) {
        socket->abort();
        socket->deleteLater();
        return;
    }
    const qint64 total = static_cast<qint64>(sizeof header) + header.payloadLength;
    if (socket->bytesAvailable() < total) return;
    socket->read(reinterpret_cast<char*>(&header), sizeof header);
    const QByteArray payload = socket->read(header.payloadLength);

    socket->setProperty("zelvoBusy", true);
    QPointer<QLocalSocket> guard(socket);
    int64_t result = 0;
    switch (header.op) {
        case wire::kPost:
            m_window->Post(header.msg, header.wParam, header.lParam);
            break;
        case wire::kSend:
            if (payload.isEmpty() && header.msg != WM_COPYDATA) {
                result = m_window->Send(header.msg, header.wParam, header.lParam);
            } else {
                // The handler sees the bytes with a terminating zero after them, as a
                // text payload would carry, without it being counted.
                QByteArray copy = payload;
                copy.append('\0');
                const COPYDATASTRUCT data{static_cast<uintptr_t>(header.lParam),
                                          static_cast<uint32_t>(payload.size()), copy.constData()};
                result = m_window->Send(header.msg, header.wParam, reinterpret_cast<LPARAM>(&data));
            }
            break;
        case wire::kFront:
            if (m_front) m_front();
            break;
        default:
            break;
    }
    if (!guard) return;
    socket->write(reinterpret_cast<const char*>(&result), sizeof result);
    socket->flush();
    socket->disconnectFromServer();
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

}  // namespace zelvo
