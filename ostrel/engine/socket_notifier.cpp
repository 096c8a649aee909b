/*
 * Turns socket readiness into window messages from one background thread. Watch registers a socket
 * with epoll and in a map that names its window; Run waits, takes the matching entry out, reads
 * the socket's error and posts the result. Both sides share the map under m_mutex. An eventfd in
 * the same epoll set ends the thread at destruction.
 */
#include "socket_notifier.h"

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "dvr_link.h"

namespace ostrel {

SocketNotifier& SocketNotifier::Instance() {
    static SocketNotifier notifier;
    return notifier;
}

SocketNotifier::SocketNotifier() {
    m_epoll = epoll_create1(EPOLL_CLOEXEC);
    m_wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    // Without both descriptors no thread starts, which Watch later answers with ENOSYS.
    if (m_epoll < 0 || m_wake < 0) return;
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.fd = m_wake;
    epoll_ctl(m_epoll, EPOLL_CTL_ADD, m_wake, &ev);
    m_thread = std::thread([this] { Run(); });
}

// Wakes and joins the thread before closing the descriptors it waits on.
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
    // Held until the map entry exists. Otherwise Run could receive the event first, find no
    // watcher and drop it.
    const std::lock_guard lock(m_mutex);
    epoll_event ev{};
    // Level-triggered but removed after the first report: each watch reports once.
    ev.events = connect ? (EPOLLOUT | EPOLLERR | EPOLLHUP) : (EPOLLRDHUP | EPOLLERR | EPOLLHUP);
    ev.data.fd = socket;
    // A socket has one entry, so a second watch replaces the window and kind of the first.
    const bool known = m_watchers.count(socket) != 0;
    if (epoll_ctl(m_epoll, known ? EPOLL_CTL_MOD : EPOLL_CTL_ADD, socket, &ev) != 0) {
        const int error = errno;
        // The kernel may have dropped a closed socket that we still listed.
        if (!(known && error == ENOENT && epoll_ctl(m_epoll, EPOLL_CTL_ADD, socket, &ev) == 0))
            return error;
    }
    m_watchers[socket] = Watcher{window, connect};
    return 0;
}

// Run posts while holding the same lock, so once this returns an earlier watch of the socket posts
// nothing more.
void SocketNotifier::Unwatch(int socket) {
    const std::lock_guard lock(m_mutex);
    if (m_watchers.erase(socket) != 0) epoll_ctl(m_epoll, EPOLL_CTL_DEL, socket, nullptr);
}

void SocketNotifier::Run() {
    epoll_event events[32];
    for (;;) {
        const int n = epoll_wait(m_epoll, events, 32, -1);
        if (n < 0) {
            if (errno == EINTR) continue;
            return;
        }
        for (int i = 0; i < n; ++i) {
            const int fd = events[i].data.fd;
            if (fd == m_wake) return;
            const std::lock_guard lock(m_mutex);
            const auto it = m_watchers.find(fd);
            // The event may have been fetched just before Unwatch removed its entry.
            if (it == m_watchers.end()) continue;
            int error = 0;
            socklen_t len = sizeof error;
            // Writability alone does not tell success: a failed connect also wakes the wait, and
            // SO_ERROR holds its cause, or 0.
            if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len) != 0) error = errno;
            // Copied because the erase below invalidates `it`.
            const Watcher watcher = it->second;
            m_watchers.erase(it);
            epoll_ctl(m_epoll, EPOLL_CTL_DEL, fd, nullptr);
            if (watcher.connect)
                watcher.window->Post(WM_DVR_CONNECTED, static_cast<zelvo::WPARAM>(fd),
                                     MakeSocketEvent(FD_CONNECT, error));
            else
                watcher.window->Post(WM_DVR_CLOSED, static_cast<zelvo::WPARAM>(fd),
                                     MakeSocketEvent(FD_CLOSE, error));
        }
    }
}

}  // namespace ostrel
