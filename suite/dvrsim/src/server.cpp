/*
 * Plays a DVR over TCP, with a control port for the login and a data port for searches and file
 * transfers. Run accepts connections and gives each a thread in Serve, where FrameLoop cuts the
 * byte stream into frames and passes them to the port's handler. Answers leave through WriteFrame,
 * which adds the framing faults, and Send, which writes at once or through a DelayedSender. Data
 * requests count only while a control connection from the same address is logged in, a table
 * shared under m_mutex. Listen comes before Run, and a client searches files, starts a transfer,
 * then asks for blocks.
 */
#include "server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>

#include "zelvo/tcp_listener.h"

namespace zelvo::dvrsim {
namespace {

// Size of each connection's receive buffer and the limit given to FindHeader. A frame is handled
// only once it lies in the buffer whole.
constexpr size_t kReceiveCapacity = 65536;
constexpr dvr::DvrTime kNoTime{255, 255, 255};  // the faults' time that is none
// Bytes the latency fault holds back at most per connection: beyond it a writer waits, as
// it would on a full link.
constexpr size_t kDelayedBytesLimit = 8u << 20;

// Keeps text chosen by the client from breaking the log's lines or fields: a space, a line break
// or a byte outside ASCII becomes '?'.
std::string Printable(const std::string& text) {
    std::string out;
    for (const char ch : text) out += (ch >= 0x21 && ch <= 0x7E) ? ch : '?';
    return out;
}

bool SameSecret(const std::string& a, const std::string& b) {
    // Compares every byte so that the time taken does not tell how much matched.
    unsigned diff = a.size() == b.size() ? 0u : 1u;
    // Runs to the longer length and takes missing bytes as 0. The difference in size is already in
    // `diff`, so a text with a zero byte added does not match.
    for (size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
        const unsigned x = i < a.size() ? static_cast<unsigned char>(a[i]) : 0u;
        const unsigned y = i < b.size() ? static_cast<unsigned char>(b[i]) : 0u;
        diff |= x ^ y;
    }
    return diff == 0;
}

// send may take only part of the data, so this goes on until all is out. MSG_NOSIGNAL turns a
// vanished peer into an error return; without it SIGPIPE could end the process.
bool SendAll(int fd, const uint8_t* data, size_t size) {
    while (size > 0) {
        const ssize_t n = send(fd, data, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Spreads `total` entries over parts of at most `perPartLimit`, at least `minimumParts`
// and at most `maximumParts`.
struct PartPlan {
    int parts;
    size_t perPart;
};
// 100 entries at 40 per part need 3 parts, filled evenly with 34, 34 and 32. No entries still make
// one empty part, so that the client gets an answer. When maximumParts cuts the count, the entries
// beyond parts * perPart are not sent.
PartPlan PlanParts(size_t total, size_t perPartLimit, int minimumParts, size_t maximumParts) {
    const size_t needed = (total + perPartLimit - 1) / perPartLimit;
    const int parts = static_cast<int>(
        std::clamp<size_t>(std::max<size_t>(needed, minimumParts), 1, maximumParts));
    const size_t perPart = std::min(perPartLimit, (total + parts - 1) / parts);
    return {parts, perPart};
}

}  // namespace

void RequestLog::Line(const std::string& text) {
    // The connection threads share the log; the lock keeps a line and its line break together, and
    // the flush shows it to a reader at once.
    const std::lock_guard lock(m_mutex);
    std::fputs(text.c_str(), m_out);
    std::fputc('\n', m_out);
    std::fflush(m_out);
}

// With the latency fault, what a connection writes waits here until its time and goes out
// in order from a thread of its own, so that the answers to requests that follow each
// other closely are on their way together, as on a link with a long round trip.
class Server::DelayedSender {
  public:
    DelayedSender(int fd, std::chrono::milliseconds delay, const std::atomic<bool>& stopping)
        : m_fd(fd), m_delay(delay), m_stopping(stopping), m_thread([this] { Run(); }) {}
    // Waits until Run has sent what is queued, each item at its time, or has given up after a
    // failed send or a stop. It has to happen before the descriptor is closed.
    ~DelayedSender() {
        {
            const std::lock_guard lock(m_mutex);
            m_closed = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }
    // False once a send has failed (the peer went away).
    bool Send(const uint8_t* data, size_t size) {
        std::unique_lock lock(m_mutex);
        // The limit is tested before the new bytes are added, so the queue may exceed it by one
        // write. A failed send also ends the wait.
        m_wake.wait(lock, [&] { return m_failed || m_bytes < kDelayedBytesLimit; });
        if (m_failed) return false;
        // The bytes are copied because callers reuse their buffers. True therefore means queued,
        // not sent; a failure shows only at a later call.
        m_queue.push_back({Clock::now() + m_delay, std::vector<uint8_t>(data, data + size)});
        m_bytes += size;
        m_wake.notify_all();
        return true;
    }

  private:
    using Clock = std::chrono::steady_clock;
    struct Item {
        Clock::time_point due;
        std::vector<uint8_t> bytes;
    };
    void Run() {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [&] { return !m_queue.empty() || m_closed; });
            if (m_queue.empty() || m_failed) return;  // closed, and all is out
            // The delay is the same for all items, so the front one is due first. Two frames
            // queued 1 ms apart also leave about 1 ms apart.
            const Clock::time_point due = m_queue.front().due;
            // What is queued still goes out at its time after the close, unless the server
            // stops.
            if (m_wake.wait_until(lock, due, [&] { return m_stopping.load(); })) return;
            Item item = std::move(m_queue.front());
            m_queue.pop_front();
            // Sending can block, and without the unlock the connection's thread could not queue
            // more meanwhile.
            lock.unlock();
            const bool sent = SendAll(m_fd, item.bytes.data(), item.bytes.size());
            lock.lock();
            // Taken off only after the send, so that bytes being written still count against the
            // limit.
            m_bytes -= item.bytes.size();
            if (!sent) m_failed = true;
            m_wake.notify_all();
        }
    }

    // Borrowed: Server::Run closes it after this object is gone.
    const int m_fd;
    const std::chrono::milliseconds m_delay;
    const std::atomic<bool>& m_stopping;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Item> m_queue;
    size_t m_bytes = 0;
    bool m_closed = false;
    bool m_failed = false;
    // Declared last, because Run starts at once and uses the members above, which must be
    // constructed by then.
    std::thread m_thread;
};

struct Server::Connection {
    // Set before the thread starts and closed by Run only after joining it.
    int fd = -1;
    std::string peer;
    bool control = false;
    // Touched by the connection's own thread alone; what other connections see is the counter in
    // m_loggedIn.
    bool loggedIn = false;
    // Set as the last step of Serve; tells Run that the thread can be joined without a long wait.
    std::atomic<bool> done{false};
    std::unique_ptr<DelayedSender> delayed;  // with the latency fault
};

Server::Server(const Options& options, const RecordingSet& recordings, RequestLog& log)
    : m_options(options), m_recordings(recordings), m_log(log) {}

// Closes the listening sockets only; accepted connections are closed by Run.
Server::~Server() {
    if (m_controlFd >= 0) close(m_controlFd);
    if (m_dataFd >= 0) close(m_dataFd);
}

// The data port lies two above the control port: 6800 goes with 6802. With the closeControl fault,
// only the data port is opened. If the second socket fails, the first is left to the destructor.
bool Server::Listen(std::string* error) {
    if (!m_options.faults.closeControl) {
        m_controlFd = zelvo::ListenTcp4(m_options.bind, m_options.port, 16, error);
        if (m_controlFd < 0) return false;
    }
    m_dataFd = zelvo::ListenTcp4(m_options.bind, m_options.port + 2, 16, error);
    return m_dataFd >= 0;
}

// Waits on the stop descriptor instead of sleeping, so a stop ends the pause early. True means the
// full time passed; on false the callers end their connection.
bool Server::PauseMs(int ms) {
    pollfd p{m_stopFd, POLLIN, 0};
    return poll(&p, 1, ms) == 0;
}

// Holds while at least one control connection from this address is logged in. find is used so that
// asking about an unknown address adds no entry.
bool Server::LoggedIn(const std::string& peer) {
    const std::lock_guard lock(m_mutex);
    const auto it = m_loggedIn.find(peer);
    return it != m_loggedIn.end() && it->second > 0;
}

void Server::Run(int stopFd) {
    // Set before the first thread starts, since the connection threads poll it too.
    m_stopFd = stopFd;
    for (;;) {
        // poll ignores an entry whose descriptor is negative.
        pollfd fds[3] = {{stopFd, POLLIN, 0}, {m_controlFd, POLLIN, 0}, {m_dataFd, POLLIN, 0}};
        if (poll(fds, 3, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        // Any event counts, including a hang-up. The descriptor is not read, so it stays ready and
        // wakes the polls in the connection threads as well.
        if (fds[0].revents != 0) break;
        for (int i = 1; i < 3; ++i) {
            if ((fds[i].revents & POLLIN) == 0) continue;
            sockaddr_in peer{};
            socklen_t len = sizeof peer;
            const int fd =
                accept4(fds[i].fd, reinterpret_cast<sockaddr*>(&peer), &len, SOCK_CLOEXEC);
            if (fd < 0) continue;
            const int on = 1;
            // Small frames and the pieces of a split frame go out at once instead of waiting to be
            // merged.
            setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
            char text[INET_ADDRSTRLEN] = {};
            inet_ntop(AF_INET, &peer.sin_addr, text, sizeof text);

            auto connection = std::make_unique<Connection>();
            connection->fd = fd;
            // The address without the port, because the control and data connections of one client
            // differ in their port.
            connection->peer = text;
            connection->control = i == 1;
            // Refers to the object on the heap, so it stays valid when the unique_ptr moves into
            // the vector and when the vector grows.
            Connection& c = *connection;
            const std::lock_guard lock(m_mutex);
            // Forget connections that have ended.
            for (size_t k = 0; k < m_connections.size();) {
                if (m_connections[k]->done.load()) {
                    // Joining with the lock held cannot deadlock: a thread sets `done` after its
                    // last use of m_mutex.
                    m_threads[k].join();
                    close(m_connections[k]->fd);
                    // The two vectors run in parallel, so entry k leaves both. The next entry then
                    // sits at k, which is why k does not advance.
                    m_connections.erase(m_connections.begin() + static_cast<long>(k));
                    m_threads.erase(m_threads.begin() + static_cast<long>(k));
                } else {
                    ++k;
                }
            }
            m_connections.push_back(std::move(connection));
            m_threads.emplace_back([this, &c] { Serve(c); });
        }
    }
    // Set before the shutdowns below, so that a thread they wake finds it and leaves its loop.
    m_stopping = true;
    // Joined without the lock: an ending connection takes it to leave the logged-in table.
    std::vector<std::unique_ptr<Connection>> connections;
    std::vector<std::thread> threads;
    {
        const std::lock_guard lock(m_mutex);
        connections.swap(m_connections);
        threads.swap(m_threads);
    }
    // Wakes threads blocked in recv or send. Closing has to wait for the joins, or the number
    // could be reused for something else while a thread still uses it.
    for (const auto& c : connections) shutdown(c->fd, SHUT_RDWR);
    for (auto& t : threads) t.join();
    for (const auto& c : connections) close(c->fd);
}

void Server::Serve(Connection& c) {
    m_log.Line(std::string(c.control ? "ctrl" : "data") + " connect " + c.peer);
    if (m_options.faults.latencyMs > 0) {
        c.delayed = std::make_unique<DelayedSender>(
            c.fd, std::chrono::milliseconds(m_options.faults.latencyMs), m_stopping);
    }
    if (c.control)
        ServeControl(c);
    else
        ServeData(c);
    c.delayed.reset();  // what is on its way goes out first
    m_log.Line(std::string(c.control ? "ctrl" : "data") + " closed");
    // The peer sees the end now, while the descriptor itself stays reserved until Run has joined
    // this thread.
    shutdown(c.fd, SHUT_RDWR);
    // Must stay last: from here on Run may join the thread and destroy the connection.
    c.done = true;
}

// TCP keeps no frame borders, so a frame may arrive in pieces or together with others. `handle`
// gets each complete frame and returns false to end the connection. The loop also ends on a stop,
// a receive error or the peer's close.
template <typename Handler>
void Server::FrameLoop(Connection& c, Handler handle) {
    std::vector<uint8_t> buffer(kReceiveCapacity);
    size_t filled = 0;
    while (!m_stopping.load()) {
        pollfd fds[2] = {{c.fd, POLLIN, 0}, {m_stopFd, POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (fds[1].revents != 0) return;
        const ssize_t got = recv(c.fd, buffer.data() + filled, buffer.size() - filled, 0);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return;
        filled += static_cast<size_t>(got);
        size_t start = 0;
        for (;;) {
            // Bytes in front of the next header are skipped: after 3 stray bytes, a frame of 16
            // starts at 3 and the next search at 19.
            start += dvr::FindHeader(buffer.data() + start, filled - start, kReceiveCapacity);
            const size_t remaining = filled - start;
            // The length is part of the header, so it can be read only once the header is there
            // whole. An incomplete frame waits for the next recv.
            if (remaining < dvr::kFrameHeaderSize ||
                remaining < dvr::FrameLength(buffer.data() + start))
                break;
            const uint32_t length = dvr::FrameLength(buffer.data() + start);
            if (!handle(buffer.data() + start, static_cast<size_t>(length))) return;
            start += length;
        }
        // Moves the unfinished rest to the front to make room. A frame pointer given to `handle`
        // is therefore good only during that call.
        std::memmove(buffer.data(), buffer.data() + start, filled - start);
        filled -= start;
    }
}

bool Server::Send(Connection& c, const uint8_t* data, size_t size) {
    return c.delayed ? c.delayed->Send(data, size) : SendAll(c.fd, data, size);
}

// Each fault adds its bytes in front of the frame, and false from any step means that the
// connection is to end.
bool Server::WriteFrame(Connection& c, const uint8_t* data, size_t size) {
    const Faults& f = m_options.faults;
    if (f.filler) {
        // A frame of a header's fields alone: magic at byte 0, its own length of 16 at 4 and the
        // type at 8, the rest zero.
        uint8_t filler[16] = {};
        dvr::StoreLe32(filler, dvr::kDvrMagic);
        dvr::StoreLe32(filler + 4, sizeof filler);
        dvr::StoreLe16(filler + 8, dvr::DVR_FILLER);
        if (!Send(c, filler, sizeof filler)) return false;
    }
    if (f.garbage > 0) {
        std::vector<uint8_t> garbage(static_cast<size_t>(f.garbage));
        for (size_t i = 0; i < garbage.size(); ++i) {
            // A fixed pattern (11, 48, 85 and so on, wrapping at 256), so that each run sends the
            // same bytes.
            const auto b = static_cast<uint8_t>(i * 37 + 11);
            garbage[i] = b == 'P' ? 'Q' : b;  // never the start of a header
        }
        if (!Send(c, garbage.data(), garbage.size())) return false;
    }
    if (!f.splitFrames || size < 3) return Send(c, data, size);
    // A frame of 100 bytes goes out as 5, 45 and 50. The cut at 5 falls inside the length field at
    // bytes 4 to 7, so a reader must cope with half a length.
    const size_t cuts[4] = {0, std::min<size_t>(5, size / 3), size / 2, size};
    for (int i = 0; i < 3; ++i) {
        // The pause makes it likely that the pieces reach the peer in separate reads.
        if (i > 0 && !PauseMs(2)) return false;
        if (!Send(c, data + cuts[i], cuts[i + 1] - cuts[i])) return false;
    }
    return true;
}

bool Server::SendList(Connection& c, bool dayList, const std::vector<dvr::DayEntry>* days,
                      const std::vector<dvr::FileEntry>* files, const dvr::DvrDate& day) {
    // `dayList` chooses which of the two pointers is used; the other may be null.
    const size_t total = dayList ? days->size() : files->size();
    const size_t limit = dayList ? dvr::kDayListEntries : dvr::kFileListEntries;
    const bool uneven = m_options.faults.unevenParts;
    // Numbered 0, 2, 4, ...: one byte holds the numbers of 128 parts.
    const PartPlan plan = PlanParts(total, limit, m_options.parts, uneven ? 128 : 255);
    const uint16_t dayType =
        m_options.kind == DvrKind::Dvr ? dvr::DVR_DAY_LIST : dvr::DVR_DAY_LIST_EX;
    const auto numberOf = [uneven](int k) { return static_cast<uint8_t>(uneven ? 2 * k : k); };
    // Every part carries the number of the last one. With uneven numbers, 128 parts end at 2 * 127
    // = 254, which still fits the byte.
    const uint8_t last = numberOf(plan.parts - 1);
    for (int k = 0; k < plan.parts; ++k) {
        // 5 entries in 4 parts give perPart 2 and the ranges 0-2, 2-4, 4-5 and 5-5. The min keeps
        // `from` within the list, and the last part goes out empty.
        const size_t from = std::min(total, k * plan.perPart);
        const size_t to = std::min(total, from + plan.perPart);
        const dvr::Frame frame =
            dayList ? dvr::BuildDayListPart(m_options.Layout(), dayType, numberOf(k), last,
                                            std::span(days->data() + from, to - from))
                    : dvr::BuildFileListPart(numberOf(k), last, day,
                                             std::span(files->data() + from, to - from));
        if (!WriteFrame(c, frame.data(), frame.size())) return false;
    }
    return true;
}

// A malformed or refused login gets no reply, only a log line, and the connection stays open for
// another try.
void Server::ServeControl(Connection& c) {
    FrameLoop(c, [&](const uint8_t* frame, size_t size) {
        const uint16_t type = dvr::FrameType(frame);
        if (type == dvr::DVR_LOGIN) {
            const auto login = dvr::ReadLogin(frame, size);
            if (!login) {
                m_log.Line("ctrl malformed type=1");
                return true;
            }
            // Both sides cut the texts to their fields, so compare what can travel.
            const std::string user = m_options.user.substr(0, dvr::kLoginUserField - 1);
            const std::string password = m_options.password.substr(0, dvr::kLoginPasswordField - 1);
            const bool ok = SameSecret(login->user, user) && SameSecret(login->password, password);
            m_log.Line("ctrl LOGIN user=" + Printable(login->user) + (ok ? " ok" : " refused"));
            if (!ok) return true;
            // Comes before the login is counted, so data requests that arrive during the delay are
            // still ignored.
            if (m_options.faults.loginDelayMs > 0 && !PauseMs(m_options.faults.loginDelayMs))
                return false;
            // Counted once per connection, however often the client logs in, to match the single
            // decrement at the end. This comes before the reply, so a client that sends data
            // requests right after it is already known.
            if (!c.loggedIn) {
                const std::lock_guard lock(m_mutex);
                ++m_loggedIn[c.peer];
                c.loggedIn = true;
            }
            const dvr::Frame reply = dvr::BuildLoginReply(m_options.LoginReplyType(),
                                                          static_cast<uint16_t>(m_options.channels),
                                                          m_options.LoginVersion());
            return WriteFrame(c, reply.data(), reply.size());
        }
        if (type == dvr::DVR_KEEPALIVE)
            m_log.Line("ctrl KEEPALIVE");
        else
            m_log.Line("ctrl ignored type=" + std::to_string(type));
        return true;
    });
    // Reached however the loop ended. An entry that drops to 0 stays in the table and counts as
    // logged out.
    if (c.loggedIn) {
        const std::lock_guard lock(m_mutex);
        --m_loggedIn[c.peer];
    }
}

// What one data connection remembers between requests.
struct Server::DataSession {
    // Points into m_recordings. File indexes in transfers refer to this list, so the search has to
    // come on the same connection.
    std::vector<const Recording*> list;  // the file list asked for last
    // Null while no transfer runs; block requests then get no answer.
    std::unique_ptr<RecordingReader> reader;
    uint16_t blockSize = dvr::kDefaultBlockSize;
    // Can be larger than reader->Size() with the shortFile fault.
    uint64_t announcedSize = 0;  // the size the file info gave
    // Runs on over several files of the connection; a new transfer does not reset it.
    uint32_t blocksSent = 0;
    std::vector<uint8_t> block;
};

void Server::ServeData(Connection& c) {
    using Handler = bool (Server::*)(Connection&, DataSession&, const uint8_t*, size_t);
    // Built once and only read afterwards, so the connection threads share it without a lock.
    static const std::map<uint16_t, Handler> handlers = {
        {dvr::DVR_SEARCH, &Server::OnSearch},
        {dvr::DVR_TRANSFER, &Server::OnTransfer},
        {dvr::DVR_BLOCK_REQUEST, &Server::OnBlockRequest},
    };
    DataSession session;
    FrameLoop(c, [&](const uint8_t* frame, size_t size) {
        const uint16_t type = dvr::FrameType(frame);
        // Checked for each frame, not just the first: when the last control connection of the
        // address ends, open data connections stop being served but stay open.
        if (!LoggedIn(c.peer)) {
            m_log.Line("data ignored type=" + std::to_string(type) + " (not logged in)");
            return true;
        }
        const auto handler = handlers.find(type);
        if (handler == handlers.end()) {
            m_log.Line("data ignored type=" + std::to_string(type));
            return true;
        }
        return (this->*handler->second)(c, session, frame, size);
    });
}

bool Server::OnSearch(Connection& c, DataSession& session, const uint8_t* frame, size_t size) {
    const auto search = dvr::ReadSearch(frame, size);
    if (!search) {
        m_log.Line("data malformed type=23");
        return true;
    }
    if (search->sub == dvr::kSearchSubDayList) {
        m_log.Line("data SEARCH day-list");
        const auto days = m_recordings.DayEntries(m_options.ModeLimit());
        if (m_options.faults.endlessDayList) return SendEndlessList(c, true, days, {}, {});
        return SendList(c, true, &days, nullptr, {});
    }
    // 0x04 is mode 2. No bit or several bits give -1, which leads to an empty list rather than to
    // no answer.
    const int mode = std::has_single_bit(search->modeBit) ? std::countr_zero(search->modeBit) : -1;
    m_log.Line("data SEARCH file-list mode=" + std::to_string(mode) +
               " channel=" + std::to_string(search->channel) + " day=" + FormatDate(search->day));
    // Replaces the earlier list, so indexes from a previous search no longer apply.
    session.list = mode < 0 ? std::vector<const Recording*>{}
                            : m_recordings.FileList(search->modeBit, search->channel, search->day);
    const Faults& f = m_options.faults;
    std::vector<dvr::FileEntry> entries;
    for (const Recording* r : session.list)
        entries.push_back(dvr::FileEntry{r->start, r->duration});
    // The fault counts from 1: a value of 2 changes entries[1]. Only the copy that is sent
    // changes, not session.list.
    if (f.badFileTime != 0 && f.badFileTime <= entries.size())
        entries[f.badFileTime - 1].start = kNoTime;
    dvr::DvrDate day = search->day;
    if (f.badListDay) day.month = 13;
    if (f.endlessFileList) return SendEndlessList(c, false, {}, entries, day);
    return SendList(c, false, nullptr, &entries, day);
}

bool Server::OnTransfer(Connection& c, DataSession& session, const uint8_t* frame, size_t size) {
    const auto transfer = dvr::ReadTransfer(frame, size);
    if (!transfer) {
        m_log.Line("data malformed type=25");
        return true;
    }
    // Both a stop and a new start end the running transfer.
    session.reader.reset();
    if (transfer->sub == dvr::kTransferSubStop) {
        m_log.Line("data TRANSFER stop");
        return true;
    }
    session.blockSize = transfer->blockSize != 0 ? transfer->blockSize : dvr::kDefaultBlockSize;
    dvr::DvrTime start;
    uint64_t fileSize = 0;
    // An index outside the list, or a file that cannot be opened, leaves no reader; the client
    // still gets a file info, with size 0.
    if (transfer->fileIndex < session.list.size()) {
        session.reader = std::make_unique<RecordingReader>(*session.list[transfer->fileIndex]);
        if (session.reader->IsOpen()) {
            fileSize = session.reader->Size();
            start = session.list[transfer->fileIndex]->start;
            const Faults& f = m_options.faults;
            if (f.badInfoTime || f.badFileTime == transfer->fileIndex + 1) start = kNoTime;
        } else {
            session.reader.reset();
        }
    }
    m_log.Line("data TRANSFER start index=" + std::to_string(transfer->fileIndex) + " block-size=" +
               std::to_string(session.blockSize) + " size=" + std::to_string(fileSize));
    // A file that ends before the size announced: the DVR claims more than it holds.
    if (fileSize != 0)
        fileSize = std::min<uint64_t>(fileSize + m_options.faults.shortFile, UINT32_MAX);
    // OnBlockRequest works out block lengths from this size. It is held to 32 bits because the
    // file info has no more, and a size of 0 is not raised by the fault.
    session.announcedSize = fileSize;
    const dvr::Frame info = dvr::BuildFileInfo(static_cast<uint32_t>(fileSize), start);
    if (!WriteFrame(c, info.data(), info.size())) return false;
    return !m_options.faults.repeatFileInfo || WriteFrame(c, info.data(), info.size());
}

bool Server::OnBlockRequest(Connection& c, DataSession& session, const uint8_t* frame,
                            size_t size) {
    const auto number = dvr::ReadBlockRequest(frame, size);
    if (!number) {
        m_log.Line("data malformed type=26");
        return true;
    }
    m_log.Line("data BLOCK_REQUEST block=" + std::to_string(*number));
    if (!session.reader) return true;
    const Faults& f = m_options.faults;
    uint32_t length = dvr::BlockPayloadLength(session.announcedSize, session.blockSize, *number);
    // The announced file has nothing under this number, so no answer is sent.
    if (length == 0) return true;
    // What the file really holds of the block; nothing at all past its end.
    const uint64_t offset = dvr::BlockOffset(*number, session.blockSize);
    // With 200,000 real and 203,000 announced bytes in blocks of 3000, the block at offset 198,000
    // is cut to 2000 bytes, and the one at 201,000 gets no answer.
    if (offset >= session.reader->Size()) return true;
    length = static_cast<uint32_t>(std::min<uint64_t>(length, session.reader->Size() - offset));
    // The exchange makes this happen once per server, not per connection. It stands after the
    // comparison so that other blocks do not use it up.
    if (f.lateBlock == *number && !m_lateDone.exchange(true)) {
        // The requests that come meanwhile wait in the socket and are answered after it.
        m_log.Line("data late block=" + std::to_string(*number) + " by " +
                   std::to_string(f.lateBlockMs) + " ms");
        if (!PauseMs(static_cast<int>(f.lateBlockMs))) return false;
    }
    // Only the number in the header is changed; the payload stays that of the block asked for.
    uint32_t sentNumber = *number;
    if (f.wrongBlockNumbers ||
        (f.wrongBlockNumber == *number && !m_wrongNumberDone.exchange(true))) {
        sentNumber += 1000;
    }
    const bool shorten =
        f.shortBlocks || (f.wrongBlockLength == *number && !m_wrongLengthDone.exchange(true));
    // The payload is read behind the space for the header, which is filled in last because the
    // faults below can still change the length.
    session.block.resize(dvr::kDataBlockHeaderSize + length);
    if (!session.reader->Read(offset, session.block.data() + dvr::kDataBlockHeaderSize, length)) {
        m_log.Line("data unreadable block=" + std::to_string(*number));
        return true;
    }
    // A block of one byte stays whole, so this fault does not produce an empty block; emptyBlocks
    // is there for that.
    if (shorten && length > 1) --length;
    if (f.emptyBlocks) length = 0;
    const auto header = dvr::BuildDataBlockHeader(sentNumber, static_cast<uint16_t>(length));
    std::memcpy(session.block.data(), header.data(), header.size());
    // Sends by `length`, not by the size of the buffer, which still holds the bytes a fault cut
    // off.
    if (!WriteFrame(c, session.block.data(), dvr::kDataBlockHeaderSize + length)) return false;
    ++session.blocksSent;
    // Happens once per server, so a client that connects again can finish its download.
    if (f.dropDataAfter != 0 && session.blocksSent >= f.dropDataAfter &&
        !m_dropDone.exchange(true)) {
        m_log.Line("data dropped after " + std::to_string(session.blocksSent) + " blocks");
        return false;
    }
    return true;
}

bool Server::SendEndlessList(Connection& c, bool dayList, const std::vector<dvr::DayEntry>& days,
                             const std::vector<dvr::FileEntry>& files, const dvr::DvrDate& day) {
    // Parts 0, 1, ... 254 of a list whose last part is 255, then part 0 again, until the
    // client goes away: the last part never comes.
    m_log.Line(std::string("data endless ") + (dayList ? "day" : "file") + " list");
    const uint16_t dayType =
        m_options.kind == DvrKind::Dvr ? dvr::DVR_DAY_LIST : dvr::DVR_DAY_LIST_EX;
    // Ends only by a stop or by a failed write once the client is gone.
    for (uint32_t k = 0; !m_stopping.load(); ++k) {
        // Runs from 0 to 254 and starts over, so 255, given as the last part, is not reached.
        const auto index = static_cast<uint8_t>(k % 255);
        // Each part repeats the same first entries, at most as many as one part holds.
        const dvr::Frame frame =
            dayList
                ? dvr::BuildDayListPart(
                      m_options.Layout(), dayType, index, 255,
                      std::span(days.data(), std::min<size_t>(days.size(), dvr::kDayListEntries)))
                : dvr::BuildFileListPart(
                      index, 255, day,
                      std::span(files.data(),
                                std::min<size_t>(files.size(), dvr::kFileListEntries)));
        if (!WriteFrame(c, frame.data(), frame.size())) return false;
        // A breath now and then, so that the flood does not starve the machine's tests.
        if (index == 254 && !PauseMs(1)) return false;
    }
    // False in any case, so that FrameLoop ends the connection.
    return false;
}

}  // namespace zelvo::dvrsim
