/*
 * Carries DVR frames over a non-blocking TCP socket, with a deadline on each call. Connect(),
 * Send() and Receive() try the socket first and go to Wait() when it is not ready; Wait() also
 * watches a second descriptor that can break off the wait. Received bytes gather in one buffer,
 * where m_begin and m_end bound the part not yet handed out. Connect() must succeed before the
 * other two do anything but return Closed.
 */
#include "dvr_connection.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "dvr_protocol.h"

namespace zelvo::kesh {
namespace {

using Clock = std::chrono::steady_clock;

// A passed deadline gives 0, which makes poll() look once and return; a negative value would make
// it wait without end.
int RemainingMs(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return left.count() < 0 ? 0 : static_cast<int>(left.count());
}

}  // namespace

// Waits for the socket, the wake descriptor or the deadline. After a signal the loop works out the
// remaining time anew, so interruptions do not lengthen the wait.
DvrConnection::Status DvrConnection::Wait(short events, Clock::time_point deadline) {
    for (;;) {
        pollfd fds[2] = {{m_fd, events, 0}, {m_wakeFd, POLLIN, 0}};
        // Without a wake descriptor only the first entry is passed.
        const int n = ::poll(fds, m_wakeFd >= 0 ? 2 : 1, RemainingMs(deadline));
        if (n < 0) {
            if (errno == EINTR) continue;
            m_error = errno;
            return Status::Failed;
        }
        if (n == 0) return Status::Timeout;
        // Checked before the socket, so a wake-up wins when both are ready. The descriptor is not
        // read here and stays readable for later waits.
        if (m_wakeFd >= 0 && (fds[1].revents & POLLIN)) return Status::Woken;
        return Status::Ok;  // readiness or an error condition, told by the next call
    }
}

DvrConnection::Status DvrConnection::Connect(const std::string& host, int port,
                                             std::chrono::milliseconds timeout,
                                             std::string* error) {
    Close();
    // One deadline for all addresses of the host, not one for each. The name lookup uses up part
    // of it but is not cut off by it.
    const auto deadline = Clock::now() + timeout;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    if (const int rc = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &found); rc != 0) {
        *error = "cannot resolve " + host + ": " + ::gai_strerror(rc);
        return Status::Failed;
    }
    Status status = Status::Failed;
    *error = "cannot connect to " + host + ":" + service;
    for (addrinfo* ai = found; ai; ai = ai->ai_next) {
        m_fd = ::socket(ai->ai_family, ai->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK,
                        ai->ai_protocol);
        if (m_fd < 0) continue;
        // EINPROGRESS is the normal answer of a non-blocking connect: the attempt goes on and
        // Wait() tells when it is decided.
        if (::connect(m_fd, ai->ai_addr, ai->ai_addrlen) != 0 && errno != EINPROGRESS) {
            m_error = errno;
            Close();
            continue;
        }
        status = Wait(POLLOUT, deadline);
        if (status == Status::Ok) {
            // The socket turns writable after a refused connection too; only SO_ERROR tells
            // whether it succeeded.
            int soError = 0;
            socklen_t length = sizeof soError;
            ::getsockopt(m_fd, SOL_SOCKET, SO_ERROR, &soError, &length);
            // Leaves the loop with m_fd open; every other way out of an attempt closes it.
            if (soError == 0) break;
            m_error = soError;
            status = Status::Failed;
        }
        Close();
        // A wake-up ends the whole call, while a refusal moves on to the next address.
        if (status == Status::Woken) break;
    }
    ::freeaddrinfo(found);
    if (status == Status::Ok) {
        const int one = 1;
        ::setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        m_begin = m_end = 0;
        error->clear();
        return Status::Ok;
    }
    if (status == Status::Timeout)
        *error += ": no answer";
    else if (status == Status::Failed && m_error != 0)
        *error += std::string(": ") + std::strerror(m_error);
    return status;
}

// Returns Ok only when the whole frame has been handed to the kernel. After Timeout or Woken a
// part of it may already have gone out.
DvrConnection::Status DvrConnection::Send(const std::vector<uint8_t>& frame,
                                          std::chrono::milliseconds timeout) {
    if (m_fd < 0) return Status::Closed;
    const auto deadline = Clock::now() + timeout;
    size_t sent = 0;
    while (sent < frame.size()) {
        // With MSG_NOSIGNAL a closed peer shows up as EPIPE, reported as Closed below, and not as
        // a SIGPIPE that would end the process.
        const ssize_t n = ::send(m_fd, frame.data() + sent, frame.size() - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (const Status s = Wait(POLLOUT, deadline); s != Status::Ok) return s;
            continue;
        }
        m_error = errno;
        return (errno == EPIPE || errno == ECONNRESET) ? Status::Closed : Status::Failed;
    }
    return Status::Ok;
}

// Hands out the next frame that is not a filler. The frame points into m_buffer and is not a copy,
// so it is good only until the next Receive(), which may move or overwrite the bytes.
DvrConnection::Status DvrConnection::Receive(std::chrono::milliseconds timeout,
                                             const uint8_t** frame, size_t* size) {
    if (m_fd < 0) return Status::Closed;
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        // Cut every whole frame that is already buffered.
        while (m_end - m_begin >= dvr::kFrameHeaderSize) {
            const uint8_t* p = m_buffer.data() + m_begin;
            const size_t available = m_end - m_begin;
            if (!dvr::IsHeaderCandidate(p, kFrameCapacity)) {
                // Skips garbage up to the next possible header. Fewer bytes than a header are
                // kept, since the rest of it may still arrive.
                m_begin += dvr::FindHeader(p, available, kFrameCapacity);
                if (m_end - m_begin < dvr::kFrameHeaderSize) break;
                continue;
            }
            const uint32_t length = dvr::FrameLength(p);
            // The header is there but not the whole frame: m_begin stays put, and the frame is
            // looked at again after more bytes.
            if (available < length) break;
            m_begin += length;
            // Fillers are consumed without extending the deadline, so a DVR that sends nothing
            // else still runs into the timeout.
            if (dvr::FrameType(p) == dvr::DVR_FILLER) continue;
            *frame = p;
            *size = length;
            return Status::Ok;
        }
        // Make room at the end for the rest of the frame.
        if (m_begin > 0 && (m_begin == m_end || m_buffer.size() - m_end < kFrameCapacity)) {
            // memmove, because the old and new places can overlap. Moving only when the buffer is
            // used up or room runs short saves a copy on each read.
            std::memmove(m_buffer.data(), m_buffer.data() + m_begin, m_end - m_begin);
            m_end -= m_begin;
            m_begin = 0;
        }
        // Reads before waiting, so bytes that have already arrived are taken even with a timeout
        // of 0.
        const ssize_t n = ::recv(m_fd, m_buffer.data() + m_end, m_buffer.size() - m_end, 0);
        if (n > 0) {
            m_end += static_cast<size_t>(n);
            continue;
        }
        if (n == 0) return Status::Closed;
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            if (const Status s = Wait(POLLIN, deadline); s != Status::Ok) return s;
            continue;
        }
        m_error = errno;
        // Any other receive error counts as the end of the connection; m_error keeps the cause.
        return Status::Closed;
    }
}

// Can be called repeatedly. Unread bytes are dropped, so that the rest of an old frame never runs
// into a new connection; the wake descriptor stays as it is.
void DvrConnection::Close() {
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    m_begin = m_end = 0;
}

}  // namespace zelvo::kesh
