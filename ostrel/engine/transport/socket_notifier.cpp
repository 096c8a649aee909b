#include "socket_notifier.h"

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <vector>

#include "dvr_link.h"

namespace zelvo::ostrel {
namespace {

// How often sockets whose peer has closed are checked for unread bytes.
constexpr int kDrainCheckMs = 10;

int UnreadBytes(int socket) {
    int pending = 0;
    return ioctl(socket, FIONREAD, &pending) == 0 ? pending : 0;
}

}  // namespace

SocketNotifier& SocketNotifier::Instance() {
    static SocketNotifier notifier;
    return notifier;
}

SocketNotifier::SocketNotifier() {
    m_epoll = epoll_create1(EPOLL_CLOEXEC);
    m_wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_epoll < 0 || m_wake < 0) return;
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.fd = m_wake;
    epoll_ctl(m_epoll, EPOLL_CTL_ADD, m_wake, &ev);
    m_thread = std::thread([this] { Run(); });
}

SocketNotifier::~SocketNotifier() {
    if (m_thread.joinable()) {
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = write(m_wake, &one, sizeof one);
        m_thread.join();
    }
    if (m_wake >= 0) close(m_wake);
    if (m_epoll >= 0) close(m_epoll);
}

int SocketNotifier::WatchConnect(int socket, zelvo::MessageWindow* window) {
    return Watch(socket, window, true);
}

int SocketNotifier::WatchClose(int socket, zelvo::MessageWindow* window) {
    return Watch(socket, window, false);
}

int SocketNotifier::Watch(int socket, zelvo::MessageWindow* window, bool connect) {
    if (!m_thread.joinable()) return ENOSYS;
    if (socket < 0 || window == nullptr) return EINVAL;
    const std::lock_guard lock(m_mutex);
    epoll_event ev{};
    // Level-triggered but removed after the first report: each watch reports once.
    ev.events = connect ? (EPOLLOUT | EPOLLERR | EPOLLHUP) : (EPOLLRDHUP | EPOLLERR | EPOLLHUP);
    ev.data.fd = socket;
    const bool known = m_watchers.count(socket) != 0;
    if (epoll_ctl(m_epoll, known ? EPOLL_CTL_MOD : EPOLL_CTL_ADD, socket, &ev) != 0) {
        const int error = errno;
        // The kernel may have dropped a closed socket that we still listed.
        if (!(known && error == ENOENT && epoll_ctl(m_epoll, EPOLL_CTL_ADD, socket, &ev) == 0))
            return error;
    }
    m_watchers[socket] = Watcher{window, connect};
    m_draining.erase(socket);
    return 0;
}

void SocketNotifier::Unwatch(int socket) {
    const std::lock_guard lock(m_mutex);
    m_draining.erase(socket);
    if (m_watchers.erase(socket) != 0) epoll_ctl(m_epoll, EPOLL_CTL_DEL, socket, nullptr);
}

void SocketNotifier::Report(int socket, int error) {
    const auto it = m_watchers.find(socket);
    if (it == m_watchers.end()) return;
    const Watcher watcher = it->second;
    m_watchers.erase(it);
    m_draining.erase(socket);
    epoll_ctl(m_epoll, EPOLL_CTL_DEL, socket, nullptr);
    if (watcher.connect)
        watcher.window->Post(WM_DVR_CONNECTED, static_cast<zelvo::WPARAM>(socket),
                             MakeSocketEvent(FD_CONNECT, error));
    else
        watcher.window->Post(WM_DVR_CLOSED, static_cast<zelvo::WPARAM>(socket),
                             MakeSocketEvent(FD_CLOSE, error));
}

void SocketNotifier::CheckDraining() {
    // A socket counts as read out only when two checks in a row find it empty, so that
    // the reader has posted the frames of its last read before the close is posted.
    std::vector<int> done;
    for (auto& [socket, wasEmpty] : m_draining) {
        const bool empty = UnreadBytes(socket) == 0;
        if (empty && wasEmpty) done.push_back(socket);
        wasEmpty = empty;
    }
    for (const int socket : done) Report(socket, 0);
}

void SocketNotifier::Run() {
    using Clock = std::chrono::steady_clock;
    epoll_event events[32];
    Clock::time_point nextCheck = Clock::now();
    for (;;) {
        int timeout = -1;
        {
            const std::lock_guard lock(m_mutex);
            if (!m_draining.empty()) {
                const auto wait =
                    std::chrono::ceil<std::chrono::milliseconds>(nextCheck - Clock::now());
                timeout = static_cast<int>(std::max<int64_t>(wait.count(), 0));
            }
        }
        const int n = epoll_wait(m_epoll, events, 32, timeout);
        if (n < 0) {
            if (errno == EINTR) continue;
            return;
        }
        const std::lock_guard lock(m_mutex);
        for (int i = 0; i < n; ++i) {
            const int fd = events[i].data.fd;
            if (fd == m_wake) return;
            const auto it = m_watchers.find(fd);
            if (it == m_watchers.end()) continue;
            int error = 0;
            socklen_t len = sizeof error;
            if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len) != 0) error = errno;
            const bool broken = error != 0 || (events[i].events & (EPOLLERR | EPOLLHUP)) != 0;
            if (!it->second.connect && !broken) {
                // The peer closed in order: bytes sent before its close may still wait
                // for the reader. Stop the level-triggered report and check for them.
                epoll_event quiet{};
                quiet.data.fd = fd;
                epoll_ctl(m_epoll, EPOLL_CTL_MOD, fd, &quiet);
                m_draining.emplace(fd, false);
                continue;
            }
            Report(fd, error);
        }
        // Checks are spaced evenly, however often other sockets wake the loop.
        if (Clock::now() >= nextCheck) {
            CheckDraining();
            nextCheck = Clock::now() + std::chrono::milliseconds(kDrainCheckMs);
        }
    }
}

}  // namespace zelvo::ostrel
