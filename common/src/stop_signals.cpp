/*
 * Turns SIGTERM and SIGINT into a callback on the Qt event loop. The signal handler only writes a
 * byte to a process-wide pipe; a notifier on its read end then runs onStop as ordinary code. The
 * pipe stays open once made.
 */
#include "zelvo/stop_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QObject>
#include <QSocketNotifier>

namespace zelvo {
namespace {

int g_pipe[2] = {-1, -1};

void OnStopSignal(int) {
    const char byte = 1;
    // Async-signal-safe; a full pipe already says "stop", so a lost byte is harmless.
    [[maybe_unused]] const ssize_t n = ::write(g_pipe[1], &byte, 1);
}

bool SetHandlers(void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    // Lets many interrupted system calls resume instead of failing with EINTR.
    action.sa_flags = SA_RESTART;
    return sigaction(SIGTERM, &action, nullptr) == 0 && sigaction(SIGINT, &action, nullptr) == 0;
}

}  // namespace

int StopSignalPipe() {
    // The pipe must exist before the handlers do. O_NONBLOCK keeps a full pipe from stalling the
    // handler and ends the drain loop below.
    if (g_pipe[0] < 0 && ::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        g_pipe[0] = g_pipe[1] = -1;
        return -1;
    }
    return SetHandlers(&OnStopSignal) ? g_pipe[0] : -1;
}

void RestoreStopSignals() {
    SetHandlers(SIG_DFL);
}

StopSignals::StopSignals(std::function<void()> onStop) {
    const int fd = StopSignalPipe();
    if (fd < 0) return;
    m_notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated,
                     [fd, onStop = std::move(onStop)] {
                         char bytes[16];
                         // Left-over bytes would fire the notifier again; signals that arrived
                         // together give one onStop call.
                         while (::read(fd, bytes, sizeof bytes) > 0) {
                         }
                         if (onStop) onStop();
                     });
}

StopSignals::~StopSignals() {
    if (m_notifier) RestoreStopSignals();
}

}  // namespace zelvo
