#pragma once
// A time server that misbehaves, on a loopback port of its own: it speaks raw TCP, so it
// can send what libVantel's own server never would (bytes that are no message, a length
// far beyond any limit, a stream of empty messages).

#include <atomic>
#include <string>
#include <thread>

namespace zelvo::kronvel::testing {

class HostilePeer final {
  public:
    enum class Mode {
        Mute,            // accepts, reads, never answers
        CloseAtOnce,     // accepts and closes before the request comes
        CloseOnRequest,  // reads the request, then closes
        Garbage,         // answers the request with text that is no message
        HugeLength,      // answers with a message that announces 4 GiB
        EmptyMessages,   // answers with a burst of zero-length messages, and goes on
    };
    // Number of zero-length messages in each burst of EmptyMessages.
    static constexpr int kEmptyBurst = 1000;

    explicit HostilePeer(Mode mode);
    // Stops serving and closes every connection.
    ~HostilePeer();
    HostilePeer(const HostilePeer&) = delete;
    HostilePeer& operator=(const HostilePeer&) = delete;

    bool Listening() const { return m_listen >= 0; }
    std::string Address() const { return "127.0.0.1:" + std::to_string(m_port); }
    int Connections() const { return m_connections; }
    // Empty messages written so far (EmptyMessages).
    long long EmptySent() const { return m_emptySent; }

  private:
    void Serve();
    void Handle(int fd);

    const Mode m_mode;
    int m_listen = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_connections{0};
    std::atomic<long long> m_emptySent{0};
    std::thread m_thread;
};

}  // namespace zelvo::kronvel::testing
