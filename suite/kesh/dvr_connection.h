#pragma once
// One TCP connection to a DVR, blocking, for the library's worker thread: connect with a
// time limit, whole frames out, whole frames in (garbage before a frame is skipped, as
// are the DVR's type-5 fillers). Every wait also watches a wake-up descriptor, so that
// the owner can interrupt it from another thread.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zelvo::kesh {

class DvrConnection final {
  public:
    enum class Status { Ok, Timeout, Closed, Woken, Failed };

    // `wakeFd` is readable when a wait should end early (an eventfd of the owner).
    explicit DvrConnection(int wakeFd) : m_wakeFd(wakeFd) {}
    ~DvrConnection() { Close(); }
    DvrConnection(const DvrConnection&) = delete;
    DvrConnection& operator=(const DvrConnection&) = delete;

    // Connects to host:port (IPv4 or IPv6) within `timeout`; on failure `error` says why.
    Status Connect(const std::string& host, int port, std::chrono::milliseconds timeout,
                   std::string* error);
    Status Send(const std::vector<uint8_t>& frame, std::chrono::milliseconds timeout);
    // The next frame; valid until the next call. Status Ok with *frame and *size set.
    Status Receive(std::chrono::milliseconds timeout, const uint8_t** frame, size_t* size);
    // Drops whatever was received and not yet handed out.
    void DiscardBuffered() { m_begin = m_end = 0; }

    // Takes over a connected, non-blocking socket (for tests of the frame reader).
    void Adopt(int fd) {
        Close();
        m_fd = fd;
    }
    void Close();
    bool IsOpen() const { return m_fd >= 0; }
    int Fd() const { return m_fd; }
    // errno of the last failure.
    int LastError() const { return m_error; }

  private:
    // Waits for `events` on the socket or for the wake-up; Ok when the socket is ready.
    Status Wait(short events, std::chrono::steady_clock::time_point deadline);

    int m_wakeFd;
    int m_fd = -1;
    int m_error = 0;
    std::vector<uint8_t> m_buffer = std::vector<uint8_t>(size_t{256} * 1024);
    size_t m_begin = 0;
    size_t m_end = 0;
};

// The largest frame accepted: a data block of 65535 bytes and its header, or a list.
inline constexpr uint32_t kFrameCapacity = 128 * 1024;

}  // namespace zelvo::kesh
