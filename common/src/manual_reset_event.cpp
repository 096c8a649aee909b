/*
 * A flag that threads can block on: once raised it stays up for later waiters too, until it is
 * lowered, and one mutex guards every access to it.
 */
#include "zelvo/manual_reset_event.h"

namespace zelvo {

void ManualResetEvent::Set() {
    {
        std::lock_guard lock(m_mutex);
        m_signalled = true;
    }
    m_cv.notify_all();
}

void ManualResetEvent::Reset() {
    std::lock_guard lock(m_mutex);
    m_signalled = false;
}

bool ManualResetEvent::IsSet() const {
    std::lock_guard lock(m_mutex);
    return m_signalled;
}

// The predicate absorbs spurious wakeups and returns at once if already signalled; false means the
// time ran out with the flag still down.
bool ManualResetEvent::Wait(std::chrono::milliseconds timeout) const {
    std::unique_lock lock(m_mutex);
    return m_cv.wait_for(lock, timeout, [this] { return m_signalled; });
}

void ManualResetEvent::Wait() const {
    std::unique_lock lock(m_mutex);
    m_cv.wait(lock, [this] { return m_signalled; });
}

}  // namespace zelvo
