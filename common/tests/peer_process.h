#pragma once
// A child process of a test (zelvo-test-peer or zelvo-msg) whose printed lines the test
// waits for. The child gets the test's sandboxed environment and is killed when the
// object goes.

#include <QProcess>
#include <QString>
#include <QStringList>
#include <chrono>
#include <string>
#include <vector>

#include "zelvo/test/sandbox.h"

namespace zelvo::test {

class PeerProcess final {
  public:
    PeerProcess() = default;
    ~PeerProcess() {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    PeerProcess(const PeerProcess&) = delete;
    PeerProcess& operator=(const PeerProcess&) = delete;

    // Starts BinDir()/program with `args`, in `workingFolder`.
    bool Start(const std::string& program, const QStringList& args,
               const std::string& workingFolder, const QStringList& extraEnv = {}) {
        QStringList env = QProcess::systemEnvironment();
        env += extraEnv;
        m_process.setEnvironment(env);
        m_process.setWorkingDirectory(QString::fromStdString(workingFolder));
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        m_process.start(QString::fromStdString((BinDir() / program).string()), args);
        return m_process.waitForStarted(10000);
    }

    // Waits until the child has printed a line equal to `line` (or starting with it,
    // when `prefix`); returns that line, or an empty string on timeout.
    std::string WaitForLine(const std::string& line, bool prefix = false,
                            std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
        std::string found;
        WaitFor(
            [&] {
                Collect();
                for (const std::string& l : m_lines) {
                    if (l == line || (prefix && l.rfind(line, 0) == 0)) {
                        found = l;
                        return true;
                    }
                }
                return false;
            },
            timeout);
        return found;
    }

    bool HasLine(const std::string& line) {
        Collect();
        for (const std::string& l : m_lines) {
            if (l == line) return true;
        }
        return false;
    }

    const std::vector<std::string>& Lines() {
        Collect();
        return m_lines;
    }

    // Waits for the end; true when the child exited on its own within the time.
    bool WaitForExit(std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
        const bool done =
            WaitFor([&] { return m_process.state() == QProcess::NotRunning; }, timeout);
        Collect();
        return done;
    }

    QProcess& Process() { return m_process; }
    qint64 Pid() const { return m_process.processId(); }

  private:
    void Collect() {
        m_buffer += m_process.readAllStandardOutput().toStdString();
        size_t end;
        while ((end = m_buffer.find('\n')) != std::string::npos) {
            m_lines.push_back(m_buffer.substr(0, end));
            m_buffer.erase(0, end + 1);
        }
    }

    QProcess m_process;
    std::string m_buffer;
    std::vector<std::string> m_lines;
};

}  // namespace zelvo::test
