#include "peer.h"

#include <climits>

namespace zelvo::vantel {

Peer::Peer(asio::io_context& io, VantelEventProc proc, void* context, uint32_t maxMessage)
    : m_io(io), m_maxMessage(maxMessage), m_proc(proc), m_context(context) {}

// The lock is held for the whole callback, so the events of one object do not overlap across
// threads and Terminate can wait for a running one.
void Peer::Emit(int connection, int event, const void* data, uint32_t length) {
    std::lock_guard lock(m_callbackMutex);
    if (m_terminated || !m_proc) return;
    m_proc(m_context, connection, event, data, length);
}

// Posted, so that the event comes from the I/O thread like the others; -1 stands for no particular
// connection.
void Peer::Announce() {
    asio::post(m_io, [self = shared_from_this()] { self->Emit(-1, VANTEL_EVENT_INITIALISED); });
}

void Peer::Terminate() {
    {
        // Waits for a callback running on the I/O thread; recursive for one that ends
        // its own object from inside the callback.
        std::lock_guard lock(m_callbackMutex);
        m_terminated = true;
    }
    // The captured self keeps the object alive until CloseAll has run, even if the caller drops
    // its reference now.
    asio::post(m_io, [self = shared_from_this()] { self->CloseAll(); });
}

// The link points back weakly, since m_links already owns it and a strong pointer would form a
// cycle. Size limit and no-delay are read here, so a later SetOption affects only links made
// afterwards.
std::shared_ptr<Link> Peer::MakeLink(asio::ip::tcp::socket socket, int id) {
    return std::make_shared<Link>(std::move(socket), id, m_maxMessage.load(), m_noDelay.load(),
                                  std::weak_ptr<LinkOwner>(shared_from_this()));
}

// True means the frame was queued, not that it was written. If the link closes before the posted
// Write runs, the frame is dropped and no sent event follows.
bool Peer::Send(int connection, std::vector<uint8_t> frame) {
    std::shared_ptr<Link> link;
    {
        std::lock_guard lock(m_mutex);
        const auto it = m_links.find(connection);
        if (it == m_links.end()) return false;
        link = it->second;
    }
    asio::post(m_io, [link, frame = std::move(frame)]() mutable { link->Write(std::move(frame)); });
    return true;
}

// The ids are copied first because Disconnect takes m_mutex itself. An id that closes in between
// is harmless: its result is ignored.
void Peer::DisconnectAll() {
    std::vector<int> ids;
    {
        std::lock_guard lock(m_mutex);
        for (const auto& entry : m_links) ids.push_back(entry.first);
    }
    for (int id : ids) Disconnect(id);
}

// Counts registered links: a connect in progress is not included, while a link being closed still
// is until OnLinkClosed removes it.
int Peer::ActiveCount() {
    std::lock_guard lock(m_mutex);
    return static_cast<int>(m_links.size());
}

bool Peer::PeerName(int connection, std::string* address, int* port) {
    std::lock_guard lock(m_mutex);
    const auto it = m_links.find(connection);
    if (it == m_links.end()) return false;
    *address = it->second->PeerAddress();
    if (port) *port = it->second->PeerPort();
    return true;
}

bool Peer::SetOption(int option, int64_t value) {
    switch (option) {
        case VANTEL_OPTION_MAX_MESSAGE:
            // Zero is refused here, unlike in the init parameters, where it selects the 100 MiB
            // default.
            if (value < 1 || value > UINT32_MAX) return false;
            m_maxMessage = static_cast<uint32_t>(value);
            return true;
        case VANTEL_OPTION_NO_DELAY:
            m_noDelay = value != 0;
            return true;
        case VANTEL_OPTION_CONNECT_TIMEOUT_MS:
            if (value < 1) return false;
            // Read when an attempt begins, so one already running keeps its old timeout.
            m_connectTimeoutMs = value;
            return true;
        default:
            return false;
    }
}

void Peer::OnLinkMessage(int id, const uint8_t* data, uint32_t length) {
    Emit(id, VANTEL_EVENT_RECEIVED, data, length);
}

void Peer::OnLinkSent(int id) {
    Emit(id, VANTEL_EVENT_SENT);
}

// ---- client

struct Client::Attempt {
    // Resolver, socket and timer of one connect. The handlers capture it by shared_ptr, so it
    // outlives the slot's reference for as long as an operation is pending.
    explicit Attempt(asio::io_context& io) : resolver(io), socket(io), timer(io) {}
    // Pending operations complete with an error rather than vanish, so their handlers still run
    // and reach Finish, which decides whether the result still matters.
    void Cancel() {
        std::error_code ec;
        resolver.cancel();
        socket.close(ec);
        timer.cancel();
    }
    asio::ip::tcp::resolver resolver;
    asio::ip::tcp::socket socket;
    asio::steady_timer timer;
};

// The slots are sized once: connectionCount 4 allows connections 0 to 3. A size limit of 0 becomes
// 104857600 bytes.
Client::Client(asio::io_context& io, const CLIENT_INIT_PARAMS& params)
    : Peer(io, params.eventProc, params.context,
           params.maxMessageSize ? params.maxMessageSize : 100u * 1024 * 1024),
      m_slots(params.connectionCount) {}

// True means only that an attempt was started; its outcome arrives as a connected or
// connect-failed event.
bool Client::Connect(int connection, const std::string& host, int port) {
    std::shared_ptr<Attempt> attempt;
    uint64_t generation = 0;
    {
        std::lock_guard lock(m_mutex);
        if (connection < 0 || static_cast<size_t>(connection) >= m_slots.size()) return false;
        Slot& slot = m_slots[connection];
        // Relies on the order of the state codes: unused (0) and closed (1) may connect;
        // connecting, connected and closing (2 to 4) may not.
        if (slot.state >= VANTEL_STATE_CONNECTING) return false;
        slot.state = VANTEL_STATE_CONNECTING;
        // The number marks this attempt. If it gets 1 and a Disconnect raises the slot to 2, a
        // late Finish carrying 1 is recognised as stale.
        generation = ++slot.generation;
        attempt = std::make_shared<Attempt>(m_io);
        slot.attempt = attempt;
    }
    asio::post(m_io, [self = Self(), connection, generation, attempt, host, port] {
        self->Begin(connection, generation, attempt, host, port);
    });
    return true;
}

void Client::Begin(int connection, uint64_t generation, const std::shared_ptr<Attempt>& attempt,
                   const std::string& host, int port) {
    // A bad host or port is reported as a connect-failed event, since Connect has already returned
    // true.
    if (host.empty() || port < 0 || port > 65535) {
        return Finish(connection, generation, asio::error::invalid_argument, nullptr);
    }
    // One timer covers the name lookup and the connect to all resolved addresses together.
    // Cancelling it passes an error to the handler, which then leaves the attempt alone.
    attempt->timer.expires_after(std::chrono::milliseconds(m_connectTimeoutMs.load()));
    attempt->timer.async_wait([attempt](std::error_code ec) {
        if (!ec) attempt->Cancel();
    });
    attempt->resolver.async_resolve(
        host, std::to_string(port), asio::ip::tcp::resolver::numeric_service,
        [self = Self(), connection, generation, attempt](
            std::error_code ec, const asio::ip::tcp::resolver::results_type& results) {
            if (ec) return self->Finish(connection, generation, ec, nullptr);
            // Tries the resolved addresses in turn until one accepts.
            asio::async_connect(attempt->socket, results,
                                [self, connection, generation, attempt](
                                    std::error_code ec, const asio::ip::tcp::endpoint&) {
                                    attempt->timer.cancel();
                                    self->Finish(connection, generation, ec, &attempt->socket);
                                });
        });
}

void Client::Finish(int connection, uint64_t generation, std::error_code ec,
                    asio::ip::tcp::socket* socket) {
    std::shared_ptr<Link> link;
    {
        std::lock_guard lock(m_mutex);
        Slot& slot = m_slots[connection];
        if (slot.generation != generation || slot.state != VANTEL_STATE_CONNECTING) {
            // Cancelled by VantelDisconnect or the object's end: drop it quietly.
            if (socket) {
                std::error_code ignored;
                socket->close(ignored);
            }
            return;
        }
        // Only the slot's reference goes. socket points into the attempt, which the calling
        // handler still holds.
        slot.attempt.reset();
        if (ec || !socket) {
            slot.state = VANTEL_STATE_CLOSED;
        } else {
            link = MakeLink(std::move(*socket), connection);
            // Registered before the connected event, so the callback can already send on this
            // connection.
            m_links[connection] = link;
            slot.state = VANTEL_STATE_CONNECTED;
        }
    }
    if (!link) return Emit(connection, VANTEL_EVENT_CONNECT_FAILED);
    Emit(connection, VANTEL_EVENT_CONNECTED);
    // Reading starts after the connected event, so no message can be reported ahead of it.
    link->Start();
}

bool Client::Disconnect(int connection) {
    std::lock_guard lock(m_mutex);
    if (connection < 0 || static_cast<size_t>(connection) >= m_slots.size()) return false;
    Slot& slot = m_slots[connection];
    if (slot.state == VANTEL_STATE_CONNECTED) {
        // The slot stays closing until OnLinkClosed runs on the I/O thread; Connect refuses it
        // until then.
        slot.state = VANTEL_STATE_CLOSING;
        if (const auto it = m_links.find(connection); it != m_links.end()) {
            asio::post(m_io, [link = it->second] { link->Close(); });
        }
    } else if (slot.state == VANTEL_STATE_CONNECTING) {
        slot.state = VANTEL_STATE_CLOSING;
        // Raising the generation makes the cancelled attempt's Finish drop its result, so the user
        // gets one disconnected event and no connect-failed event.
        const uint64_t generation = ++slot.generation;
        asio::post(m_io, [self = Self(), connection, generation, attempt = slot.attempt] {
            if (attempt) attempt->Cancel();
            {
                std::lock_guard lock(self->m_mutex);
                Slot& slot = self->m_slots[connection];
                // CloseAll may have run in between; it raises the generation too, and then this
                // handler has nothing left to do.
                if (slot.generation != generation || slot.state != VANTEL_STATE_CLOSING) return;
                slot.state = VANTEL_STATE_CLOSED;
                slot.attempt.reset();
            }
            self->Emit(connection, VANTEL_EVENT_DISCONNECTED);
        });
    }
    // A slot that is unused, closed or already closing also gives true, without a new event.
    return true;
}

bool Client::Status(int connection, int* state) {
    std::lock_guard lock(m_mutex);
    if (connection < 0 || static_cast<size_t>(connection) >= m_slots.size()) return false;
    *state = m_slots[connection].state;
    return true;
}

void Client::OnLinkClosed(int id, const Link* link) {
    {
        std::lock_guard lock(m_mutex);
        const auto it = m_links.find(id);
        // The entry must be this very link: after CloseAll has emptied the map, or if the number
        // belongs to another link, nothing is changed or reported.
        if (it == m_links.end() || it->second.get() != link) return;
        m_links.erase(it);
        m_slots[id].state = VANTEL_STATE_CLOSED;
    }
    Emit(id, VANTEL_EVENT_DISCONNECTED);
}

void Client::CloseAll() {
    std::map<int, std::shared_ptr<Link>> links;
    std::vector<std::shared_ptr<Attempt>> attempts;
    {
        std::lock_guard lock(m_mutex);
        // Everything is taken out under the lock but closed after it, because Link::Close calls
        // OnLinkClosed, which locks m_mutex itself.
        links.swap(m_links);
        for (Slot& slot : m_slots) {
            if (slot.attempt) attempts.push_back(std::move(slot.attempt));
            slot.state = VANTEL_STATE_CLOSED;
            ++slot.generation;
        }
    }
    for (auto& attempt : attempts) attempt->Cancel();
    for (auto& entry : links) entry.second->Close();
}

// ---- server

Server::Server(asio::io_context& io, const SERVER_INIT_PARAMS& params)
    : Peer(io, params.eventProc, params.context,
           params.maxMessageSize ? params.maxMessageSize : 100u * 1024 * 1024),
      m_acceptor(io),
      m_maxSessions(params.maxSessions ? params.maxSessions : 1024) {}

// Binds on the calling thread, so a failure is the return value and not an event. Only numeric
// addresses parse; a host name gives false. Each step is skipped once an earlier one has failed.
bool Server::Listen(const std::string& address, uint16_t port) {
    std::error_code ec;
    const auto ip = asio::ip::make_address(address.empty() ? "127.0.0.1" : address, ec);
    if (ec) return false;
    const asio::ip::tcp::endpoint endpoint(ip, port);
    m_acceptor.open(endpoint.protocol(), ec);
    // Lets a restarted server bind its port while connections of the previous run linger in
    // TIME_WAIT.
    if (!ec) m_acceptor.set_option(asio::ip::tcp::acceptor::reuse_address(true), ec);
    if (!ec) m_acceptor.bind(endpoint, ec);
    if (!ec) m_acceptor.listen(asio::socket_base::max_listen_connections, ec);
    if (ec) {
        std::error_code ignored;
        m_acceptor.close(ignored);
        return false;
    }
    asio::post(m_io, [self = Self()] { self->AcceptNext(); });
    return true;
}

// Call with m_mutex held, as it reads m_links. With m_nextId at 5 and sessions 5 and 6 open it
// returns 7 and leaves 8. After INT_MAX it starts again at 0, so ids are never negative.
int Server::NextSessionId() {
    while (m_links.count(m_nextId)) m_nextId = m_nextId == INT_MAX ? 0 : m_nextId + 1;
    const int id = m_nextId;
    m_nextId = m_nextId == INT_MAX ? 0 : m_nextId + 1;
    return id;
}

void Server::AcceptNext() {
    m_acceptor.async_accept([self = Self()](std::error_code ec, asio::ip::tcp::socket socket) {
        // Closing the acceptor ends the accept chain. The is_open test catches an accept that
        // succeeded just before the close but whose handler runs after it.
        if (ec == asio::error::operation_aborted || !self->m_acceptor.is_open()) return;
        if (ec) {
            // Out of descriptors or memory: try again shortly instead of spinning.
            auto pause =
                std::make_shared<asio::steady_timer>(self->m_io, std::chrono::milliseconds(100));
            // The handler captures pause to keep the timer alive; destroying it would cancel the
            // wait.
            pause->async_wait([self, pause](std::error_code) {
                if (self->m_acceptor.is_open()) self->AcceptNext();
            });
            return;
        }
        std::shared_ptr<Link> link;
        int id = -1;
        {
            std::lock_guard lock(self->m_mutex);
            if (self->m_links.size() < self->m_maxSessions) {
                id = self->NextSessionId();
                link = self->MakeLink(std::move(socket), id);
                self->m_links[id] = link;
            } else {
                // Over the session limit: the connection is refused at once.
                std::error_code ignored;
                socket.close(ignored);
            }
        }
        if (link) {
            self->Emit(id, VANTEL_EVENT_CONNECTED);
            // As in the client, reading begins only once the connected event has been delivered.
            link->Start();
        }
        // Accepting goes on after a refused connection too, so the server recovers as soon as a
        // session ends.
        self->AcceptNext();
    });
}

// The session stays in m_links until the close has run, so a second call before that also returns
// true; Link::Close ignores the repeat.
bool Server::Disconnect(int connection) {
    std::lock_guard lock(m_mutex);
    const auto it = m_links.find(connection);
    if (it == m_links.end()) return false;
    asio::post(m_io, [link = it->second] { link->Close(); });
    return true;
}

bool Server::Status(int connection, int* state) {
    // An id that was never handed out reads as closed, the same as a finished session.
    std::lock_guard lock(m_mutex);
    *state = m_links.count(connection) ? VANTEL_STATE_CONNECTED : VANTEL_STATE_CLOSED;
    return true;
}

void Server::OnLinkClosed(int id, const Link* link) {
    {
        std::lock_guard lock(m_mutex);
        const auto it = m_links.find(id);
        if (it == m_links.end() || it->second.get() != link) return;
        m_links.erase(it);
    }
    Emit(id, VANTEL_EVENT_DISCONNECTED);
}

void Server::CloseAll() {
    std::error_code ignored;
    // Closed before the links are taken, so a pending accept handler stops and adds no session
    // after the swap.
    m_acceptor.close(ignored);
    std::map<int, std::shared_ptr<Link>> links;
    {
        std::lock_guard lock(m_mutex);
        links.swap(m_links);
    }
    // m_links is empty by now, so OnLinkClosed finds no entry and reports nothing for these links.
    for (auto& entry : links) entry.second->Close();
}

}  // namespace zelvo::vantel
