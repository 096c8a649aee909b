#pragma once
// A blocking client connection for the simulator's and the relay's tests: sends frames,
// reads whole frames back (garbage skipped, fillers counted).

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <vector>

#include "dvr_protocol.h"

namespace zelvo::dvrsim::test {

// A blocking client connection that reads whole frames, skipping garbage and fillers.
class RawClient final {
  public:
    explicit RawClient(int port) {
        m_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(static_cast<uint16_t>(port));
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        m_connected = connect(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    }
    ~RawClient() { close(m_fd); }
    bool Connected() const { return m_connected; }
    void Send(const dvr::Frame& frame) {
        ASSERT_EQ(send(m_fd, frame.data(), frame.size(), MSG_NOSIGNAL),
                  static_cast<ssize_t>(frame.size()));
    }

    // The next frame other than type 5, or nullopt when none comes within `timeout`.
    std::optional<dvr::Frame> Next(std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
        for (;;) {
            const size_t at = dvr::FindHeader(m_buffer.data(), m_buffer.size(), 1 << 20);
            if (m_buffer.size() - at >= dvr::kFrameHeaderSize &&
                m_buffer.size() - at >= dvr::FrameLength(m_buffer.data() + at)) {
                const size_t end = at + dvr::FrameLength(m_buffer.data() + at);
                dvr::Frame frame(m_buffer.begin() + static_cast<long>(at),
                                 m_buffer.begin() + static_cast<long>(end));
                m_skipped += at;
                m_buffer.erase(m_buffer.begin(), m_buffer.begin() + static_cast<long>(end));
                if (dvr::FrameType(frame.data()) == dvr::DVR_FILLER) {
                    ++m_fillers;
                    continue;
                }
                return frame;
            }
            pollfd p{m_fd, POLLIN, 0};
            if (poll(&p, 1, static_cast<int>(timeout.count())) <= 0) return std::nullopt;
            uint8_t chunk[65536];
            const ssize_t n = recv(m_fd, chunk, sizeof chunk, 0);
            if (n <= 0) {
                m_closed = true;
                return std::nullopt;
            }
            m_buffer.insert(m_buffer.end(), chunk, chunk + n);
        }
    }
    // All parts of a list reply, up to the one whose part index is the last index.
    std::vector<dvr::Frame> ListParts() {
        std::vector<dvr::Frame> parts;
        while (auto f = Next()) {
            parts.push_back(*f);
            if (dvr::FramePartIndex(f->data()) == dvr::FrameLastPart(f->data())) break;
        }
        return parts;
    }
    size_t skipped() const { return m_skipped; }
    int fillers() const { return m_fillers; }
    bool closed() const { return m_closed; }

  private:
    int m_fd = -1;
    bool m_connected = false;
    bool m_closed = false;
    std::vector<uint8_t> m_buffer;
    size_t m_skipped = 0;
    int m_fillers = 0;
};

}  // namespace zelvo::dvrsim::test
