#pragma once
// Runs the DVR simulator for a test: starts zelvo::test::BinDir()/dvrsim on a free
// loopback port pair (P and P+2), waits until it listens, reads its request log, and
// stops it (SIGTERM, then SIGKILL) when destroyed. Library target: dvrsim_testing.

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTemporaryDir>
#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zelvo::dvrsim::testing {

class DvrsimProcess final {
  public:
    // Starts dvrsim with `arguments` (without --port and --log, which this class adds).
    // `environment` is the process environment (for example DVRSIM_PASSWORD).
    explicit DvrsimProcess(
        const QStringList& arguments = {},
        const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment());
    ~DvrsimProcess();
    DvrsimProcess(const DvrsimProcess&) = delete;
    DvrsimProcess& operator=(const DvrsimProcess&) = delete;

    // True once dvrsim printed its listening line; false when it could not start.
    bool IsListening() const { return m_listening; }
    // Why it did not start (its standard error), empty when it listens.
    const std::string& ErrorText() const { return m_error; }

    int Port() const { return m_port; }          // control port P
    int DataPort() const { return m_port + 2; }  // data port P+2

    // The request log so far, one entry per line (e.g. "data BLOCK_REQUEST block=3").
    std::vector<std::string> LogLines() const;
    // Lines of the log that contain `fragment`.
    std::vector<std::string> LogLinesWith(std::string_view fragment) const;
    // Waits (running the event loop) until a log line contains `fragment`.
    bool WaitForLogLine(std::string_view fragment,
                        std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;

    // Sends SIGTERM and waits for the exit; returns the exit code (-1 when it had to be
    // killed or was not running).
    int Stop();

  private:
    bool StartOnce(const QStringList& arguments, const QProcessEnvironment& environment);

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<QProcess> m_process;
    std::string m_logPath;
    std::string m_error;
    int m_port = 0;
    bool m_listening = false;
};

// The result of a dvrsim run to completion (--list, --dump, --help, bad options).
struct DvrsimRun {
    int exitCode = -1;  // -1 when it did not finish in time or did not start
    QByteArray out;
    QByteArray err;
};
DvrsimRun RunDvrsim(
    const QStringList& arguments, std::chrono::milliseconds timeout = std::chrono::seconds(30),
    const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment());

// One line of `dvrsim --list`.
struct ListedFile {
    std::string date;  // YYYY-MM-DD
    int channel = 0;
    unsigned modeMask = 0;
    int index = 0;
    std::string start;  // HH:MM:SS
    unsigned duration = 0;
    unsigned long long size = 0;
    std::string sha256;  // lower-case hex
};
// Parses the output of `dvrsim --list`; malformed lines are left out.
std::vector<ListedFile> ParseListing(const QByteArray& listing);

}  // namespace zelvo::dvrsim::testing
