#pragma once
// A service that is not a DVR, on loopback ports P and P+2, as an SSH server would be
// met on a DVR's address: on P every connection gets a banner and is closed; P+2 takes
// connections and says nothing.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <random>
#include <thread>
#include <vector>

namespace zelvo::ostrel::test {

class BannerPeer final {
  public:
    BannerPeer() {
        // Below the ephemeral range, where no outgoing connection holds a port; a port
        // taken by another test is tried again.
        std::mt19937 random(std::random_device{}());
        for (int attempt = 0; attempt < 50 && m_port == 0; ++attempt) {
            const int port = 20000 + static_cast<int>(random() % 12000);
            const int control = Listen(port);
            const int data = control >= 0 ? Listen(port + 2) : -1;
            if (control >= 0 && data >= 0) {
                m_control = control;
                m_data = data;
                m_port = port;
            } else {
                if (control >= 0) ::close(control);
            }
        }
        if (m_port != 0) m_thread = std::thread([this] { Serve(); });
    }
    ~BannerPeer() {
        m_stop = true;
        if (m_thread.joinable()) m_thread.join();
        for (const int fd : m_held) ::close(fd);
        if (m_control >= 0) ::close(m_control);
        if (m_data >= 0) ::close(m_data);
    }
    BannerPeer(const BannerPeer&) = delete;
    BannerPeer& operator=(const BannerPeer&) = delete;

    // The control port P; 0 when no pair of ports could be had.
    int Port() const { return m_port; }

  private:
    static int Listen(int port) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) return -1;
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<uint16_t>(port));
        if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(fd, 16) != 0) {
            ::close(fd);
            return -1;
        }
        return fd;
    }

    void Serve() {
        static constexpr char kBanner[] = "SSH-2.0-OpenSSH_9.2p1 Debian-2+deb12u3\r\n";
        while (!m_stop) {
            pollfd fds[2] = {{m_control, POLLIN, 0}, {m_data, POLLIN, 0}};
            if (::poll(fds, 2, 50) <= 0) continue;
            if (fds[0].revents & POLLIN) {
                const int peer = ::accept(m_control, nullptr, nullptr);
                if (peer >= 0) {
                    [[maybe_unused]] const ssize_t sent =
                        ::send(peer, kBanner, sizeof kBanner - 1, MSG_NOSIGNAL);
                    ::close(peer);
                }
            }
            if (fds[1].revents & POLLIN) {
                const int peer = ::accept(m_data, nullptr, nullptr);
                if (peer >= 0) m_held.push_back(peer);
            }
        }
    }

    int m_port = 0;
    int m_control = -1;
    int m_data = -1;
    std::vector<int> m_held;  // the data connections, open until the end
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

}  // namespace zelvo::ostrel::test
