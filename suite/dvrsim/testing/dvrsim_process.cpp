/*
 * Runs the simulator as a child process and gives tests its port, log and exit code. The
 * constructor repeats StartOnce, which picks a port pair, starts the program and polls its
 * standard output for the listening line; the port is stored only then, so a failed start leaves
 * it at 0. The log readers open the log file anew on each call and so see what has been written up
 * to that moment. RunDvrsim shares only the program path: it waits for a run to end and collects
 * both output streams.
 */
#include "dvrsim_process.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zelvo/test/sandbox.h>

#include <QElapsedTimer>
#include <cstdio>
#include <sstream>

namespace zelvo::dvrsim::testing {
namespace {

QString ProgramPath() {
    return QString::fromStdString((zelvo::test::BinDir() / "dvrsim").string());
}

// Tries a real bind and gives the port back at once, so true only means that the port was free at
// that moment.
bool PortFree(int port) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return false;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0;
    close(fd);
    return ok;
}

}  // namespace

// The error is cleared only on success, because an earlier attempt may have left its text; after
// five failures the last text stays.
DvrsimProcess::DvrsimProcess(const QStringList& arguments, const QProcessEnvironment& environment) {
    // Another program may take P or P+2 between our check and dvrsim's bind: try again.
    for (int attempt = 0; attempt < 5 && !m_listening; ++attempt)
        if (StartOnce(arguments, environment)) m_error.clear();
}

DvrsimProcess::~DvrsimProcess() {
    Stop();
}

bool DvrsimProcess::StartOnce(const QStringList& arguments,
                              const QProcessEnvironment& environment) {
    int port = 0;
    for (int i = 0; i < 20 && port == 0; ++i) {
        const int candidate = zelvo::test::FreeLoopbackPort();
        // P stops at 65533 so that the data port still fits: 65533 + 2 = 65535.
        if (candidate > 0 && candidate <= 65533 && PortFree(candidate + 2)) port = candidate;
    }
    if (port == 0) {
        m_error = "no free loopback port pair";
        return false;
    }
    // A new directory for each attempt keeps lines of an earlier failed start out of the log.
    m_dir = std::make_unique<QTemporaryDir>();
    m_logPath = m_dir->filePath("dvrsim.log").toStdString();
    m_process = std::make_unique<QProcess>();
    m_process->setProcessEnvironment(environment);
    QStringList args = arguments;
    args << "--port" << QString::number(port) << "--log" << QString::fromStdString(m_logPath);
    m_process->start(ProgramPath(), args);
    if (!m_process->waitForStarted(10000)) {
        m_error = "cannot start " + ProgramPath().toStdString();
        return false;
    }
    QByteArray out;
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 10000) {
        m_process->waitForReadyRead(100);
        // Output is collected across reads, since the listening line may arrive in pieces.
        out += m_process->readAllStandardOutput();
        if (out.contains("dvrsim listening on")) {
            m_port = port;
            m_listening = true;
            return true;
        }
        // Tested after the read, so the last output of a process that has just ended is still
        // searched.
        if (m_process->state() == QProcess::NotRunning) break;
    }
    m_error = m_process->readAllStandardError().toStdString();
    if (m_error.empty()) m_error = "dvrsim did not start listening";
    m_process->kill();
    m_process->waitForFinished(5000);
    return false;
}

std::vector<std::string> DvrsimProcess::LogLines() const {
    std::vector<std::string> lines;
    std::istringstream in(zelvo::test::ReadFile(m_logPath));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::vector<std::string> DvrsimProcess::LogLinesWith(std::string_view fragment) const {
    std::vector<std::string> lines;
    // The strings belong to the temporary vector, which lives as long as the loop, so they can be
    // moved out.
    for (std::string& line : LogLines())
        if (line.find(fragment) != std::string::npos) lines.push_back(std::move(line));
    return lines;
}

bool DvrsimProcess::WaitForLogLine(std::string_view fragment,
                                   std::chrono::milliseconds timeout) const {
    return zelvo::test::WaitFor([&] { return !LogLinesWith(fragment).empty(); }, timeout);
}

// May be called again: once the process has ended, this returns the stored exit code.
int DvrsimProcess::Stop() {
    if (!m_process || m_process->state() == QProcess::NotRunning)
        return m_process ? m_process->exitCode() : -1;
    m_process->terminate();
    // An end by signal is not a NormalExit, so it yields -1 even when it came in time.
    if (m_process->waitForFinished(5000) && m_process->exitStatus() == QProcess::NormalExit)
        return m_process->exitCode();
    m_process->kill();
    m_process->waitForFinished(5000);
    return -1;
}

DvrsimRun RunDvrsim(const QStringList& arguments, std::chrono::milliseconds timeout,
                    const QProcessEnvironment& environment) {
    DvrsimRun run;
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(ProgramPath(), arguments);
    if (!process.waitForStarted(10000)) return run;
    if (!process.waitForFinished(static_cast<int>(timeout.count()))) {
        process.kill();
        process.waitForFinished(5000);
        return run;
    }
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return run;
}

std::vector<ListedFile> ParseListing(const QByteArray& listing) {
    std::vector<ListedFile> files;
    for (const QByteArray& line : listing.split('\n')) {
        ListedFile f;
        char date[16] = {}, start[16] = {}, sha[80] = {};
        // The widths leave room for the terminating zero (15 in 16 bytes, 79 in 80). Fewer than
        // eight values, as on the empty piece after the last newline, drops the line.
        if (std::sscanf(line.constData(), "%15s %d %x %d %15s %u %llu %79s", date, &f.channel,
                        &f.modeMask, &f.index, start, &f.duration, &f.size, sha) != 8)
            continue;
        f.date = date;
        f.start = start;
        f.sha256 = sha;
        files.push_back(f);
    }
    return files;
}

}  // namespace zelvo::dvrsim::testing
