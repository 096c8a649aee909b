#include "hostile_peer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <vector>

namespace zelvo::kronvel::testing {
namespace {

constexpr int kPollMs = 50;

// Waits up to kPollMs for `fd` to become readable; false when it did not.
bool Readable(int fd) {
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, kPollMs) > 0;
}

void WriteAll(int fd, const void* data, size_t size) {
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::send(fd, bytes, size, MSG_NOSIGNAL);
        if (n <= 0) return;
        bytes += n;
        size -= static_cast<size_t>(n);
    }
}

}  // namespace

HostilePeer::HostilePeer(Mode mode) : m_mode(mode) {
    m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;  // the kernel picks a free port
    socklen_t length = sizeof addr;
    if (m_listen < 0 || ::bind(m_listen, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(m_listen, 8) != 0 ||
        ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&addr), &length) != 0) {
        if (m_listen >= 0) ::close(m_listen);
        m_listen = -1;
        return;
    }
    m_port = ntohs(addr.sin_port);
    m_thread = std::thread([this] { Serve(); });
}

HostilePeer::~HostilePeer() {
    m_stop = true;
    if (m_thread.joinable()) m_thread.join();
    if (m_listen >= 0) ::close(m_listen);
}

void HostilePeer::Serve() {
    std::vector<std::thread> handlers;
    while (!m_stop) {
        if (!Readable(m_listen)) continue;
        const int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        ++m_connections;
        handlers.emplace_back([this, fd] {
            Handle(fd);
            ::close(fd);
        });
    }
    for (std::thread& handler : handlers) handler.join();
}

void HostilePeer::Handle(int fd) {
    if (m_mode == Mode::CloseAtOnce) return;
    // The request: a 4-byte length and 48 bytes.
    char request[52];
    size_t have = 0;
    while (!m_stop && have < sizeof request) {
        if (!Readable(fd)) continue;
        const ssize_t n = ::recv(fd, request + have, sizeof request - have, 0);
        if (n <= 0) return;
        have += static_cast<size_t>(n);
    }
    switch (m_mode) {
        case Mode::Garbage: {
            const char text[] = "HTTP/1.0 400 Bad Request\r\nContent-Length: 0\r\n\r\n";
            WriteAll(fd, text, sizeof text - 1);
            break;
        }
        case Mode::HugeLength: {
            const unsigned char frame[] = {0xFF, 0xFF, 0xFF, 0xFF, 'Q', 'U', 'T', 'S'};
            WriteAll(fd, frame, sizeof frame);
            break;
        }
        case Mode::EmptyMessages: {
            // Bursts until the client closes: each is many messages in one read.
            const std::vector<char> burst(size_t{4} * kEmptyBurst, 0);
            while (!m_stop) {
                const ssize_t n = ::send(fd, burst.data(), burst.size(), MSG_NOSIGNAL);
                if (n <= 0) return;
                m_emptySent += n / 4;
                char sink[64];
                if (Readable(fd) && ::recv(fd, sink, sizeof sink, 0) <= 0) return;
            }
            return;
        }
        case Mode::CloseOnRequest:
            return;
        case Mode::Mute:
        case Mode::CloseAtOnce:
            break;
    }
    // Stay connected, reading, until the client closes or the test ends.
    char sink[256];
    while (!m_stop) {
        if (Readable(fd) && ::recv(fd, sink, sizeof sink, 0) <= 0) return;
    }
}

}  // namespace zelvo::kronvel::testing
