/*
 * Forwards TCP bytes between a client and a DVR with added latency, a bandwidth limit and optional
 * loss of block requests. Start binds a pair of ports and runs one accept thread per port; each
 * accepted client gets its own connection to the DVR and two Direction objects, one per way.
 * Inside a Direction the reader thread stamps chunks with a due time and queues them, and the
 * writer thread sends each when it is due. The two share the queue under one mutex and one
 * condition variable. Shutdown depends on order: wake the blocked threads, join them, and close
 * the descriptors last.
 */
#include "delay_relay.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <random>

#include "dvr_protocol.h"
#include "zelvo/tcp_listener.h"

namespace zelvo::dvrsim::relay {
namespace {

using Clock = std::chrono::steady_clock;

// One read becomes one chunk with one due time, so this also sets how finely the rate is played:
// at 12,500,000 bytes per second a full chunk of 16384 bytes takes about 1.3 ms.
constexpr std::size_t kReadChunk = std::size_t{16} * 1024;
// Frames the client sends are small; anything longer is not taken for a frame.
constexpr uint32_t kLongestRequest = 4096;

void NoDelay(int fd) {
    const int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

int BoundPort(int fd) {
    sockaddr_in addr{};
    socklen_t length = sizeof addr;
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &length);
    return ntohs(addr.sin_port);
}

// Takes a numeric IPv4 address, since inet_pton looks up no names. The connect blocks. On success
// the caller owns the returned descriptor; on failure nothing stays open.
int ConnectTo(const std::string& address, int port) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    if (inet_pton(AF_INET, address.c_str(), &addr.sin_addr) != 1) return -1;
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        close(fd);
        return -1;
    }
    NoDelay(fd);
    return fd;
}

bool WriteAll(int fd, const uint8_t* data, std::size_t size) {
    while (size > 0) {
        // send may take fewer bytes than offered, hence the loop. MSG_NOSIGNAL turns a closed peer
        // into an error return instead of a SIGPIPE that would end the process.
        const ssize_t n = send(fd, data, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

// One direction of a connection: a reader thread takes what the source sends and
// stamps it with the time it will arrive; a writer thread hands it to the destination
// then.
class DelayRelay::Direction final {
  public:
    Direction(int from, int to, const RelayOptions& options, bool dropRequests,
              std::atomic<uint64_t>* dropped)
        : m_from(from),
          m_to(to),
          m_delay(options.delay),
          m_rate(options.bytesPerSecond),
          m_dropEvery(dropRequests ? options.dropBlockRequestEvery : 0),
          m_dropped(dropped) {
        // The threads start in the body, when all members they use are already initialised.
        m_reader = std::thread([this] {
            ReadLoop();
            ++m_nEnded;
        });
        m_writer = std::thread([this] {
            WriteLoop();
            ++m_nEnded;
        });
    }
    ~Direction() { Join(); }
    Direction(const Direction&) = delete;
    Direction& operator=(const Direction&) = delete;

    // The flag is set under the mutex so that a thread between testing its condition and going to
    // sleep cannot miss the wake-up. This does not interrupt a blocked recv or send; the sockets
    // have to be shut down for that.
    void Stop() {
        {
            std::lock_guard lock(m_mutex);
            m_bStop = true;
        }
        m_changed.notify_all();
    }
    void Join() {
        if (m_reader.joinable()) m_reader.join();
        if (m_writer.joinable()) m_writer.join();
    }
    // Both threads have ended (the direction is closed).
    bool Ended() const { return m_nEnded.load() == 2; }

  private:
    struct Chunk {
        Clock::time_point due;
        std::vector<uint8_t> bytes;
        bool end = false;  // the source has closed: shut the destination's sending side
    };

    void ReadLoop() {
        std::vector<uint8_t> buffer(kReadChunk);
        for (;;) {
            const ssize_t n = recv(m_from, buffer.data(), buffer.size(), 0);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            std::vector<uint8_t> bytes(buffer.begin(), buffer.begin() + n);
            if (m_dropEvery > 0) bytes = Filter(bytes);
            if (!Queue(std::move(bytes), false)) return;
        }
        // The end of the stream travels through the queue like data, so the destination sees the
        // close after all bytes queued before it, and just as late. A recv error is passed on in
        // the same way.
        Queue({}, true);
    }

    // Cuts the client's bytes into frames and leaves out every Nth block request. Bytes
    // that do not make a frame pass as they are.
    std::vector<uint8_t> Filter(const std::vector<uint8_t>& bytes) {
        m_pending.insert(m_pending.end(), bytes.begin(), bytes.end());
        std::vector<uint8_t> out;
        std::size_t at = 0;
        while (m_pending.size() - at >= dvr::kFrameHeaderSize) {
            const uint8_t* p = m_pending.data() + at;
            if (!dvr::IsHeaderCandidate(p, kLongestRequest)) {
                // Not the start of a frame: one byte passes and the search goes on at the next, so
                // the scan finds its way back to a frame boundary.
                out.push_back(*p);
                ++at;
                continue;
            }
            const uint32_t length = dvr::FrameLength(p);
            // The rest of this frame has not been read yet. Its bytes stay in m_pending, and the
            // next call looks at them again from the header.
            if (m_pending.size() - at < length) break;
            bool drop = false;
            // The counter moves for block requests alone, because the type is tested first. With
            // m_dropEvery 3, requests 3, 6 and 9 are left out.
            if (dvr::FrameType(p) == dvr::DVR_BLOCK_REQUEST &&
                ++m_nRequests % static_cast<uint64_t>(m_dropEvery) == 0) {
                drop = true;
                ++*m_dropped;
            }
            if (!drop) out.insert(out.end(), p, p + length);
            at += length;
        }
        m_pending.erase(m_pending.begin(), m_pending.begin() + static_cast<std::ptrdiff_t>(at));
        return out;
    }

    bool Queue(std::vector<uint8_t> bytes, bool end) {
        // Taken before the wait for room, so time spent blocked on a full queue is not added to
        // the arrival time.
        const Clock::time_point now = Clock::now();
        std::unique_lock lock(m_mutex);
        // While the reader waits here it does not call recv, so the socket buffers fill and TCP
        // slows the sender.
        m_changed.wait(lock, [&] { return m_bStop || m_nQueued < kMaxQueuedBytes; });
        if (m_bStop) return false;
        // The link sends one chunk after the other at its rate; each arrives `delay`
        // after its last byte left.
        Clock::time_point leaves = std::max(now, m_linkFree);
        // Example at 1,000,000 bytes per second and 50 ms delay: two chunks of 10,000 bytes read
        // at 0 ms leave at 10 and 20 ms and are due at 60 and 70 ms. After an idle spell the link
        // counts from now, not from its last use.
        if (m_rate > 0) {
            leaves += std::chrono::duration_cast<Clock::duration>(
                std::chrono::duration<double>(static_cast<double>(bytes.size()) / m_rate));
        }
        m_linkFree = leaves;
        m_nQueued += bytes.size();
        // m_linkFree never goes back and the delay is fixed, so due times never decrease and the
        // front of the queue is the earliest.
        m_queue.push_back({leaves + m_delay, std::move(bytes), end});
        m_changed.notify_all();
        return true;
    }

    void WriteLoop() {
        // Precise wake-ups: the default timer slack would add to every delay.
        prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_changed.wait(lock, [&] { return m_bStop || !m_queue.empty(); });
            if (m_bStop) return;
            const Clock::time_point due = m_queue.front().due;
            if (Clock::now() < due) {
                // Newly queued chunks also notify, but they cannot be due before the front one, so
                // only a stop ends this wait early.
                m_changed.wait_until(lock, due, [&] { return m_bStop; });
                continue;
            }
            Chunk chunk = std::move(m_queue.front());
            m_queue.pop_front();
            m_nQueued -= chunk.bytes.size();
            m_changed.notify_all();
            // The send may block for long. Without the lock held, the reader can go on queueing
            // and Stop can set its flag.
            lock.unlock();
            bool ok = true;
            if (chunk.end) {
                // Closes just the sending half, so the opposite direction can still deliver what
                // remains.
                shutdown(m_to, SHUT_WR);
            } else {
                ok = WriteAll(m_to, chunk.bytes.data(), chunk.bytes.size());
            }
            lock.lock();
            if (chunk.end) return;
            if (!ok) {
                // The destination is gone: the source learns it as its own peer would,
                // and the reader stops queueing for a writer that has left.
                m_bStop = true;
                m_changed.notify_all();
                shutdown(m_from, SHUT_RDWR);
                return;
            }
        }
    }

    const int m_from;
    const int m_to;
    const std::chrono::microseconds m_delay;
    const double m_rate;
    const int m_dropEvery;
    std::atomic<uint64_t>* m_dropped;
    std::vector<uint8_t> m_pending;  // reader's own: bytes of a frame not complete yet
    uint64_t m_nRequests = 0;        // reader's own
    // Guards m_queue, m_nQueued, m_linkFree and m_bStop.
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Chunk> m_queue;
    std::size_t m_nQueued = 0;
    Clock::time_point m_linkFree{};
    bool m_bStop = false;
    // Counts finished threads, up to 2. Atomic because accept threads read it through Ended
    // without taking m_mutex.
    std::atomic<int> m_nEnded{0};
    std::thread m_reader;
    std::thread m_writer;
};

struct DelayRelay::Connection {
    int client = -1;
    int server = -1;
    std::unique_ptr<Direction> up;    // client -> DVR
    std::unique_ptr<Direction> down;  // DVR -> client
    bool Ended() const { return up->Ended() && down->Ended(); }
    // The order matters. Shutting down the sockets frees threads blocked in recv or send, Stop
    // frees those waiting on the condition, and reset joins them. Closing comes last, since a
    // closed number could be reused by another socket while a thread still used it.
    ~Connection() {
        for (const int fd : {client, server}) {
            if (fd >= 0) shutdown(fd, SHUT_RDWR);
        }
        if (up) up->Stop();
        if (down) down->Stop();
        up.reset();
        down.reset();
        for (const int fd : {client, server}) {
            if (fd >= 0) close(fd);
        }
    }
};

DelayRelay::DelayRelay(RelayOptions options) : m_options(std::move(options)) {}

DelayRelay::~DelayRelay() {
    Stop();
}

// Binds both ports or neither: if the data port fails, the control listener is closed again, so
// Start can simply try another pair. A control port of 65533 is the highest that leaves room for
// its data port.
bool DelayRelay::Bind(int port, std::string* error) {
    m_listeners[0] = zelvo::ListenTcp4(m_options.bind, port, 64, error);
    if (m_listeners[0] < 0) return false;
    const int bound = BoundPort(m_listeners[0]);
    if (bound + 2 > 65535) {
        *error = "no data port above " + std::to_string(bound);
    } else {
        m_listeners[1] = zelvo::ListenTcp4(m_options.bind, bound + 2, 64, error);
    }
    if (m_listeners[1] < 0) {
        close(m_listeners[0]);
        m_listeners[0] = -1;
        return false;
    }
    m_port = bound;
    return true;
}

bool DelayRelay::Start(std::string* error) {
    if (m_options.listenPort != 0) {
        if (!Bind(m_options.listenPort, error)) return false;
    } else {
        // Below the ephemeral range, which outgoing connections may hold at any moment.
        std::mt19937 random(static_cast<unsigned>(Clock::now().time_since_epoch().count()));
        bool bound = false;
        for (int attempt = 0; attempt < 50 && !bound; ++attempt) {
            // Tries control ports 20000 to 31999. If all 50 attempts fail, `error` keeps the
            // message of the last one.
            bound = Bind(static_cast<int>(20000 + random() % 12000), error);
        }
        if (!bound) return false;
    }
    m_wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    m_acceptors.emplace_back([this] { AcceptLoop(m_listeners[0], false); });
    m_acceptors.emplace_back([this] { AcceptLoop(m_listeners[1], true); });
    return true;
}

void DelayRelay::AcceptLoop(int listener, bool data) {
    for (;;) {
        pollfd fds[2] = {{listener, POLLIN, 0}, {m_wakeFd, POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        // The eventfd is never read, so it stays readable and one write ends both accept loops.
        if (m_bStopping || (fds[1].revents & POLLIN) != 0) return;
        const int client = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) continue;
        NoDelay(client);
        Serve(client, data);
    }
}

void DelayRelay::Serve(int client, bool data) {
    const int server = ConnectTo(m_options.target, m_options.targetPort + (data ? 2 : 0));
    if (server < 0) {
        close(client);  // the client sees the DVR refuse, as without the relay
        return;
    }
    ++m_connections;
    auto connection = std::make_unique<Connection>();
    connection->client = client;
    connection->server = server;
    // Requests are dropped in this direction alone, and only for clients of the data port; the
    // other Direction objects get false and skip Filter.
    connection->up = std::make_unique<Direction>(client, server, m_options, data, &m_dropped);
    connection->down = std::make_unique<Direction>(server, client, m_options, false, &m_dropped);
    // Both accept threads reach this list. Erasing ended connections under the lock is quick, as
    // their threads have finished and the joins do not wait.
    std::lock_guard lock(m_mutex);
    // Connections that both sides have closed give their sockets back.
    std::erase_if(m_live, [](const std::unique_ptr<Connection>& c) { return c->Ended(); });
    m_live.push_back(std::move(connection));
}

void DelayRelay::Stop() {
    // Only the first call does the work, so the destructor may follow an explicit Stop.
    if (m_bStopping.exchange(true)) return;
    if (m_wakeFd >= 0) {
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = write(m_wakeFd, &one, sizeof one);
    }
    // The accept threads are joined before m_live is cleared; otherwise Serve could add a
    // connection after the clearing.
    for (std::thread& t : m_acceptors) {
        if (t.joinable()) t.join();
    }
    {
        std::lock_guard lock(m_mutex);
        m_live.clear();
    }
    for (int& fd : m_listeners) {
        if (fd >= 0) close(fd);
        fd = -1;
    }
    if (m_wakeFd >= 0) close(m_wakeFd);
    m_wakeFd = -1;
}

// The text after the number must match a suffix exactly, including case: "100Mbit" gives 100 *
// 125,000 = 12,500,000, while "100mbit" and "100 M" fail. "0" fails too. On failure the output is
// left untouched.
bool ParseRate(const std::string& text, double* bytesPerSecond) {
    char* end = nullptr;
    // strtod sets errno on a range error but does not clear it on success, so an old value would
    // look like a failure.
    errno = 0;
    const double number = std::strtod(text.c_str(), &end);
    if (end == text.c_str() || errno != 0 || !std::isfinite(number) || number <= 0) return false;
    const std::string suffix(end);
    static const struct {
        const char* name;
        double factor;
    } kSuffixes[] = {{"", 1},           {"K", 1e3},        {"M", 1e6},       {"G", 1e9},
                     {"Kbit", 1e3 / 8}, {"Mbit", 1e6 / 8}, {"Gbit", 1e9 / 8}};
    for (const auto& s : kSuffixes) {
        if (suffix == s.name) {
            *bytesPerSecond = number * s.factor;
            return true;
        }
    }
    return false;
}

}  // namespace zelvo::dvrsim::relay
