#pragma once
// The objects behind the library's handles: a client with a fixed number of
// connections, or a listening server with numbered sessions. Callers on any thread
// change them only by posting work to the I/O thread; their states are read under a
// lock. Callbacks run on the I/O thread and never after Terminate has returned.

#include <asio.hpp>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "link.h"
#include "vantel.h"

namespace zelvo::vantel {

class Peer : public LinkOwner, public std::enable_shared_from_this<Peer> {
  public:
    Peer(asio::io_context& io, VantelEventProc proc, void* context, uint32_t maxMessage);
    ~Peer() override = default;

    // No callback runs once this returns (also when called from inside a callback).
    void Terminate();
    // Queues one framed message; false for an unknown or closed connection.
    bool Send(int connection, std::vector<uint8_t> frame);
    virtual bool Disconnect(int connection) = 0;
    void DisconnectAll();
    int ActiveCount();
    virtual bool Status(int connection, int* state) = 0;
    bool PeerName(int connection, std::string* address, int* port);
    bool SetOption(int option, int64_t value);
    uint32_t MaxMessage() const { return m_maxMessage.load(); }
    // Queues the "initialised" event (connection -1).
    void Announce();

    void OnLinkMessage(int id, const uint8_t* data, uint32_t length) override;
    void OnLinkSent(int id) override;

  protected:
    void Emit(int connection, int event, const void* data = nullptr, uint32_t length = 0);
    // Ends every connection without events; runs on the I/O thread after Terminate.
    virtual void CloseAll() = 0;
    std::shared_ptr<Link> MakeLink(asio::ip::tcp::socket socket, int id);

    asio::io_context& m_io;
    std::mutex m_mutex;  // guards m_links and the subclasses' states
    std::map<int, std::shared_ptr<Link>> m_links;
    std::atomic<uint32_t> m_maxMessage;
    std::atomic<bool> m_noDelay{true};
    std::atomic<int64_t> m_connectTimeoutMs{10000};

  private:
    const VantelEventProc m_proc;
    void* const m_context;
    std::recursive_mutex m_callbackMutex;
    bool m_terminated = false;
};

class Client final : public Peer {
  public:
    Client(asio::io_context& io, const CLIENT_INIT_PARAMS& params);

    bool Connect(int connection, const std::string& host, int port);
    bool Disconnect(int connection) override;
    bool Status(int connection, int* state) override;
    void OnLinkClosed(int id, const Link* link) override;

  private:
    struct Attempt;
    struct Slot {
        int state = VANTEL_STATE_UNUSED;
        uint64_t generation = 0;
        std::shared_ptr<Attempt> attempt;
    };
    std::shared_ptr<Client> Self() { return std::static_pointer_cast<Client>(shared_from_this()); }
    void Begin(int connection, uint64_t generation, const std::shared_ptr<Attempt>& attempt,
               const std::string& host, int port);
    void Finish(int connection, uint64_t generation, std::error_code ec,
                asio::ip::tcp::socket* socket);
    void CloseAll() override;

    std::vector<Slot> m_slots;
};

class Server final : public Peer {
  public:
    Server(asio::io_context& io, const SERVER_INIT_PARAMS& params);

    // Binds and listens; false when the address cannot be used.
    bool Listen(const std::string& address, uint16_t port);
    bool Disconnect(int connection) override;
    bool Status(int connection, int* state) override;
    void OnLinkClosed(int id, const Link* link) override;

  private:
    void AcceptNext();
    std::shared_ptr<Server> Self() { return std::static_pointer_cast<Server>(shared_from_this()); }
    int NextSessionId();  // caller holds m_mutex
    void CloseAll() override;

    asio::ip::tcp::acceptor m_acceptor;
    const uint32_t m_maxSessions;
    int m_nextId = 0;
};

}  // namespace zelvo::vantel
