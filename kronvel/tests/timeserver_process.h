#pragma once
// Runs the built kronvel-timeserver on a free loopback port for a test or benchmark,
// and ends it (SIGTERM) when the object goes.

#include <QProcess>
#include <string>

namespace zelvo::kronvel::testing {

class TimeServerProcess final {
  public:
    // Starts the server with `--offset offsetSeconds`; Started() tells whether it listens.
    explicit TimeServerProcess(const std::string& offsetSeconds);
    ~TimeServerProcess();
    TimeServerProcess(const TimeServerProcess&) = delete;
    TimeServerProcess& operator=(const TimeServerProcess&) = delete;

    bool Started() const { return m_started; }
    int Port() const { return m_port; }
    std::string Address() const { return "127.0.0.1:" + std::to_string(m_port); }

  private:
    QProcess m_process;
    int m_port = 0;
    bool m_started = false;
};

}  // namespace zelvo::kronvel::testing
