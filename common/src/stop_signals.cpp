/*
 * Turns stop signals into callbacks on the Qt event loop. The signal handler only writes the
 * signal's number into a non-blocking pipe; a QSocketNotifier on the read end drains it and calls
 * onStop for each byte. StopSignalPipe hands out the same read end for callers that poll it
 * themselves. The pipe must exist before the handlers are installed, since the handler writes to
 * it.
 */
#include "zelvo/stop_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QObject>
#include <QSocketNotifier>

namespace zelvo {
namespace {

// Shared by the whole process; -1 means not opened yet, and a later OpenPipe reuses the open pair.
int g_pipe[2] = {-1, -1};

void OnStopSignal(int signal) {
    // The byte is the signal's number (all of them fit), so the reader can tell which.
    const auto byte = static_cast<char>(signal);
    // Async-signal-safe; a full pipe already says "stop", so a lost byte is harmless.
    [[maybe_unused]] const ssize_t n = ::write(g_pipe[1], &byte, 1);
}

bool SetHandlers(const std::vector<int>& caught, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    bool ok = true;
    // sigaction stands before `&& ok`, so one failure does not skip the remaining signals.
    for (const int signal : caught) ok = sigaction(signal, &action, nullptr) == 0 && ok;
    return ok;
}

const std::vector<int>& DefaultSignals() {
    static const std::vector<int> caught = {SIGTERM, SIGINT};
    return caught;
}

int OpenPipe(const std::vector<int>& caught) {
    if (g_pipe[0] < 0 && ::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        g_pipe[0] = g_pipe[1] = -1;
        return -1;
    }
    return SetHandlers(caught, &OnStopSignal) ? g_pipe[0] : -1;
}

}  // namespace

int StopSignalPipe() {
    return OpenPipe(DefaultSignals());
}

void RestoreStopSignals() {
    SetHandlers(DefaultSignals(), SIG_DFL);
}

StopSignals::StopSignals(std::function<void()> onStop)
    : StopSignals({SIGTERM, SIGINT}, [onStop = std::move(onStop)](int) {
          if (onStop) onStop();
      }) {}

StopSignals::StopSignals(std::initializer_list<int> caught, std::function<void(int)> onStop)
    : m_signals(caught) {
    const int fd = OpenPipe(m_signals);
    if (fd < 0) return;
    m_notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated,
                     [fd, onStop = std::move(onStop)] {
                         char bytes[16];
                         ssize_t n = 0;
                         // The read end is non-blocking: once the pipe is empty, read returns -1
                         // and the loop ends instead of stalling the event loop.
                         while ((n = ::read(fd, bytes, sizeof bytes)) > 0) {
                             for (ssize_t i = 0; i < n && onStop; ++i) {
                                 onStop(static_cast<unsigned char>(bytes[i]));
                             }
                         }
                     });
}

StopSignals::~StopSignals() {
    if (m_notifier) SetHandlers(m_signals, SIG_DFL);
}

}  // namespace zelvo
