#pragma once
// SIGINT and SIGTERM as a request to end, handled where it is safe: the handlers only
// write a byte to a self-pipe (non-blocking, close-on-exec). A program with an event
// loop watches it through StopSignals; one that polls descriptors polls
// StopSignalPipe(). So `systemctl stop` or Ctrl+C ends a program through its normal
// exit steps instead of in the middle of a write.

#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

class QSocketNotifier;

namespace zelvo {

// Installs the two handlers (once per process) and returns the pipe's read end, which
// becomes readable when a signal has arrived; -1 when the pipe or a handler cannot be
// set up.
int StopSignalPipe();

// Puts the default actions of SIGINT and SIGTERM back; the pipe stays for a later
// StopSignalPipe().
void RestoreStopSignals();

// Runs `onStop` on the event loop of the creating thread after each stop signal (the
// pipe is drained first). While the object lives the handlers are installed; its end
// restores the default actions.
class StopSignals final {
  public:
    explicit StopSignals(std::function<void()> onStop);
    // The same for the signals named (SIGHUP and SIGPIPE too, say); `onStop` is told
    // which one arrived, once for each.
    StopSignals(std::initializer_list<int> caught, std::function<void(int)> onStop);
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    // False when the handlers could not be installed.
    bool IsActive() const { return m_notifier != nullptr; }

  private:
    std::unique_ptr<QSocketNotifier> m_notifier;
    std::vector<int> m_signals;
};

}  // namespace zelvo
