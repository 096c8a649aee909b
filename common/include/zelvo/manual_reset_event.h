#pragma once
// A manual-reset event: stays signalled until Reset, wakes every waiter.

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace zelvo {

class ManualResetEvent final {
  public:
    explicit ManualResetEvent(bool signalled = false) : m_signalled(signalled) {}

    void Set();
    void Reset();
    bool IsSet() const;
    // True when signalled within `timeout`.
    bool Wait(std::chrono::milliseconds timeout) const;
    void Wait() const;

  private:
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_cv;
    bool m_signalled;
};

}  // namespace zelvo
