#pragma once
// SIGTERM and SIGINT as a request to end, handled on the UI thread: the handler only
// writes to a pipe, which a socket notifier reads. So `systemctl stop` ends the
// program through its normal exit steps.

#include <QObject>
#include <functional>

class QSocketNotifier;

namespace kronvel {

class StopSignals final : public QObject {
    Q_OBJECT
  public:
    // Installs the handlers; `onStop` runs on the calling thread's event loop.
    explicit StopSignals(std::function<void()> onStop);
    // Restores the default actions.
    ~StopSignals() override;

  private:
    std::function<void()> m_onStop;
    QSocketNotifier* m_notifier = nullptr;
};

}  // namespace kronvel
