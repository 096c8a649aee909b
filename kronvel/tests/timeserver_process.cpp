/*
 * Launches the server binary found in BinDir() as a child process, and the constructor returns
 * once its output says it is listening or five tries have failed. The destructor asks the process
 * to terminate and kills it if it lingers.
 */
#include "timeserver_process.h"

#include "zelvo/test/sandbox.h"

namespace zelvo::kronvel::testing {

TimeServerProcess::TimeServerProcess(const std::string& offsetSeconds) {
    const QString program =
        QString::fromStdString((zelvo::test::BinDir() / "kronvel-timeserver").string());
    // A port taken between probing and binding fails the start; try a few.
    for (int attempt = 0; attempt < 5 && !m_started; ++attempt) {
        m_port = zelvo::test::FreeLoopbackPort();
        m_process.start(program, {"--port", QString::number(m_port), "--offset",
                                  QString::fromStdString(offsetSeconds)});
        if (!m_process.waitForStarted(5000)) continue;
        // The wait also ends when the process exits, so a lost port doesn't cost the whole
        // timeout; the state is therefore checked once more afterwards.
        m_started = zelvo::test::WaitFor(
                        [&] {
                            return m_process.state() != QProcess::Running ||
                                   m_process.peek(4096).contains("listening");
                        },
                        std::chrono::seconds(5)) &&
                    m_process.state() == QProcess::Running;
        if (!m_started) m_process.waitForFinished(1000);
    }
}

TimeServerProcess::~TimeServerProcess() {
    if (m_process.state() == QProcess::NotRunning) return;
    m_process.terminate();
    if (!m_process.waitForFinished(5000)) m_process.kill();
    m_process.waitForFinished(1000);
}

}  // namespace zelvo::kronvel::testing
