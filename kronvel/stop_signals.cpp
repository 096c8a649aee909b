/*
 * Turns SIGTERM and SIGINT into a callback on the event loop, through a process-wide non-blocking
 * pipe that one object at a time owns.
 */
#include "stop_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QSocketNotifier>

namespace kronvel {
namespace {

int g_pipe[2] = {-1, -1};

void OnSignal(int) {
    const char byte = 1;
    // If the pipe is full the byte is dropped, but those already waiting still wake the reader.
    const ssize_t ignored = ::write(g_pipe[1], &byte, 1);
    (void)ignored;
}

void SetHandler(void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

}  // namespace

StopSignals::StopSignals(std::function<void()> onStop) : m_onStop(std::move(onStop)) {
    // A second object made while the first lives keeps a null m_notifier, so its destructor leaves
    // the pipe alone.
    if (g_pipe[0] >= 0 || ::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    m_notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] {
        char bytes[16];
        // Draining everything merges repeated signals; O_NONBLOCK ends the loop.
        while (::read(g_pipe[0], bytes, sizeof bytes) > 0) {
        }
        if (m_onStop) m_onStop();
    });
    SetHandler(&OnSignal);
}

StopSignals::~StopSignals() {
    if (!m_notifier) return;
    // Handlers are taken off before the pipe they write to closes.
    SetHandler(SIG_DFL);
    delete m_notifier;
    ::close(g_pipe[0]);
    ::close(g_pipe[1]);
    g_pipe[0] = g_pipe[1] = -1;
}

}  // namespace kronvel
