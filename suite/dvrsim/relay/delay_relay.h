#pragma once
// A relay between a DVR client and a DVR (dvrsim) that plays a far link on loopback: it
// listens on a control port L and a data port L+2, connects each accepted connection to
// the DVR's port P or P+2, and forwards the bytes of each direction after a fixed delay
// and at a limited rate, as a link of that latency and bandwidth would deliver them. On
// request it drops every Nth block request that the client sends on the data link, as a
// lossy or overloaded DVR would leave it unanswered.
//
// Bytes of one direction are delivered in order: each chunk that is read leaves the link
// once its predecessors have, after its own transmission time (size / rate), and arrives
// `delay` later. Each direction holds at most kMaxQueuedBytes: a sender that gets ahead
// of the link is held back by TCP, as on a real one.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zelvo::dvrsim::relay {

struct RelayOptions {
    std::string bind = "127.0.0.1";      // where the relay listens
    int listenPort = 0;                  // control port L (data L+2); 0: a free pair
    std::string target = "127.0.0.1";    // the DVR
    int targetPort = 6800;               // its control port P (data P+2)
    std::chrono::microseconds delay{0};  // added to each direction
    double bytesPerSecond = 0;           // each direction; 0: not limited
    int dropBlockRequestEvery = 0;       // every Nth DVR_BLOCK_REQUEST on the data link; 0: none
};

class DelayRelay final {
  public:
    static constexpr std::size_t kMaxQueuedBytes = 8u << 20;

    explicit DelayRelay(RelayOptions options);
    ~DelayRelay();
    DelayRelay(const DelayRelay&) = delete;
    DelayRelay& operator=(const DelayRelay&) = delete;

    // Binds both ports and starts accepting; false with `error` set when a port cannot be
    // bound (with listenPort 0 several free pairs are tried first).
    bool Start(std::string* error);
    // Closes every connection and ends every thread; also done by the destructor.
    void Stop();

    int Port() const { return m_port; }  // control port L; data port L+2
    // Block requests dropped so far.
    uint64_t DroppedRequests() const { return m_dropped.load(); }
    // Connections accepted so far (control and data).
    int Connections() const { return m_connections.load(); }

  private:
    class Direction;
    struct Connection;

    bool Bind(int port, std::string* error);
    void AcceptLoop(int listener, bool data);
    void Serve(int client, bool data);

    RelayOptions m_options;
    int m_port = 0;
    int m_listeners[2] = {-1, -1};
    int m_wakeFd = -1;  // eventfd: the accept loops end
    std::atomic<bool> m_bStopping{false};
    std::atomic<uint64_t> m_dropped{0};
    std::atomic<int> m_connections{0};
    std::vector<std::thread> m_acceptors;
    std::mutex m_mutex;  // m_live
    std::vector<std::unique_ptr<Connection>> m_live;
};

// A rate in bytes per second: a number with an optional suffix K, M or G (powers of
// 1000 bytes) or Kbit, Mbit or Gbit (bits): "12.5M" and "100Mbit" are the same rate.
// False for anything else, or for a rate that is not positive.
bool ParseRate(const std::string& text, double* bytesPerSecond);

}  // namespace zelvo::dvrsim::relay
