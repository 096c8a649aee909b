/*
 * Reports the events of a run on standard output, one line each, as plain text or as a JSON object
 * depending on m_bJson. Each event method builds its line and hands it to Print, whose text
 * overload is the one place that writes, so cleaning, flushing and noticing a reader that has gone
 * happen there for both forms. Once the output is known to be closed, Print does nothing and
 * callers can ask StdoutClosed. Some events exist only in JSON and print nothing in plain mode.
 */
#include "run_output.h"

#include <poll.h>
#include <unistd.h>

#include <QJsonDocument>
#include <atomic>
#include <cerrno>
#include <cstdio>

#include "cause_text.h"
#include "exit_status.h"
#include "zelvo/text_convert.h"

namespace zelvo::ostrel::cli {
namespace {

// One flag for the whole process, not per object; it is set here but never cleared.
std::atomic<bool> g_stdoutClosed{false};

}  // namespace

bool StdoutClosed() {
    return g_stdoutClosed.load();
}

bool CheckStdoutClosed() {
    // A pipe whose reader has gone polls as an error at once.
    pollfd out{.fd = STDOUT_FILENO, .events = POLLOUT, .revents = 0};
    // The zero timeout makes this return at once. A pipe that can take data also makes poll return
    // 1, so the error bit has to be tested as well.
    if (::poll(&out, 1, 0) == 1 && (out.revents & POLLERR) != 0) g_stdoutClosed = true;
    return StdoutClosed();
}

void CRunOutput::Print(const QJsonObject& object) {
    // The compact form has no line breaks, so a reader can parse each output line by itself.
    Print(QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString());
}

void CRunOutput::Print(const std::string& text) {
    // DVR names reach the paths: no control character of theirs reaches the terminal.
    if (StdoutClosed()) return;
    // The newline is added after the replacement, so that it is not replaced itself.
    const std::string line = zelvo::ReplaceControlCharacters(text, '?') + "\n";
    std::fwrite(line.data(), 1, line.size(), stdout);
    // Flushing per line lets a reader at the other end of a pipe see each event as it happens.
    // EPIPE shows up here only where SIGPIPE does not end the process first.
    if (std::fflush(stdout) != 0 && errno == EPIPE) g_stdoutClosed = true;
}

void CRunOutput::Completed(const std::string& path, int64_t size, const std::string& sha256) {
    if (!m_bJson) return Print("completed " + path);
    // Sizes go out as JSON numbers held in a double, which is exact up to 2^53 bytes.
    QJsonObject object{{"event", "completed"},
                       {"file", QString::fromStdString(path)},
                       {"size", static_cast<double>(size)}};
    // Without a hash the key is left out, not written as an empty string.
    if (!sha256.empty()) object.insert("sha256", QString::fromStdString(sha256));
    Print(object);
}

void CRunOutput::Existed(const std::string& path, int64_t size, const std::string& sha256,
                         const EndCause& cause) {
    if (!m_bJson) return Print("existed " + path);
    QJsonObject object{{"event", "existed"},
                       {"file", QString::fromStdString(path)},
                       {"size", static_cast<double>(size)},
                       {"cause", CauseJson(cause)}};
    if (!sha256.empty()) object.insert("sha256", QString::fromStdString(sha256));
    Print(object);
}

void CRunOutput::Canceled(const std::string& name, const std::string& reason,
                          const EndCause& cause) {
    // The plain line names only the file; reason and cause are in the JSON form alone.
    if (!m_bJson) return Print("canceled " + name);
    Print(QJsonObject{{"event", "canceled"},
                      {"file", QString::fromStdString(name)},
                      {"reason", QString::fromStdString(reason)},
                      {"cause", CauseJson(cause)}});
}

void CRunOutput::SessionStarted(const std::string& dvr, const std::string& host, int port,
                                int channels) {
    if (!m_bJson) return;
    Print(QJsonObject{{"event", "session-started"},
                      {"dvr", QString::fromStdString(dvr)},
                      {"host", QString::fromStdString(host)},
                      {"port", port},
                      {"channels", channels}});
}

void CRunOutput::SessionEnded(const EndCause& cause) {
    if (!m_bJson) return;
    Print(QJsonObject{{"event", "session-ended"}, {"cause", CauseJson(cause)}});
}

void CRunOutput::WouldCopy(const std::string& path, int64_t size) {
    // Path, then size in bytes: "copy a/b.mp4 1024". DryRunTotal ends such a list with the number
    // of files and bytes, as in "total 3 4096".
    if (!m_bJson) return Print("copy " + path + " " + std::to_string(size));
    Print(QJsonObject{{"event", "would-copy"},
                      {"file", QString::fromStdString(path)},
                      {"size", static_cast<double>(size)}});
}

void CRunOutput::DryRunTotal(int files, int64_t bytes) {
    if (!m_bJson) return Print("total " + std::to_string(files) + " " + std::to_string(bytes));
    Print(QJsonObject{{"event", "total"}, {"files", files}, {"bytes", static_cast<double>(bytes)}});
}

// An empty `problem` means the file passed. In plain mode the problem takes the place of the word
// "verified": problem "changed" with detail "size" gives "changed a.mp4 (size)".
void CRunOutput::Verified(const std::string& path, const std::string& problem,
                          const std::string& detail) {
    if (!m_bJson) {
        return Print((problem.empty() ? std::string("verified") : problem) + " " + path +
                     (detail.empty() ? "" : " (" + detail + ")"));
    }
    QJsonObject object{
        {"event", "verified"}, {"file", QString::fromStdString(path)}, {"ok", problem.empty()}};
    if (!problem.empty()) object.insert("problem", QString::fromStdString(problem));
    if (!detail.empty()) object.insert("detail", QString::fromStdString(detail));
    Print(object);
}

void CRunOutput::Summary(const QJsonObject& summary) {
    if (!m_bJson) return;
    Print(summary);
}

void CRunOutput::JobSummary(int job, int exitCode, double seconds, const std::string& arguments,
                            const QJsonObject& summary) {
    if (!m_bJson) {
        char text[64];
        // Job 2 with status 5 after 12.34 seconds gives "job 2 exit 5 (no recording in the span)
        // 12.3 s: ". The arguments are appended outside the fixed buffer, so their length is not
        // limited by it.
        std::snprintf(text, sizeof text, "job %d exit %d (%s) %.1f s: ", job, exitCode,
                      ExitMeaning(exitCode), seconds);
        return Print(text + arguments);
    }
    QJsonObject object{{"event", "job"},     {"job", job},
                       {"exit", exitCode},   {"result", ExitMeaning(exitCode)},
                       {"seconds", seconds}, {"arguments", QString::fromStdString(arguments)}};
    for (const char* key :
         {"dvr", "recordId", "completed", "existed", "canceled", "bytes", "cause"}) {
        // Copies just the keys that the job's summary has; a missing one stays out instead of
        // appearing as null.
        if (summary.contains(key)) object.insert(key, summary.value(key));
    }
    Print(object);
}

void CRunOutput::JobsSummary(const QJsonArray& jobs, int exitCode, double seconds) {
    if (!m_bJson) {
        char text[96];
        // The cast fits the array's size to %lld whatever integer type Qt uses for it. The plain
        // line gives only the number of jobs, the JSON form the whole array.
        std::snprintf(text, sizeof text, "jobs %lld exit %d (%s) %.1f s",
                      static_cast<long long>(jobs.size()), exitCode, ExitMeaning(exitCode),
                      seconds);
        return Print(text);
    }
    Print(QJsonObject{{"event", "jobs-summary"},
                      {"jobs", jobs},
                      {"exit", exitCode},
                      {"result", ExitMeaning(exitCode)},
                      {"seconds", seconds}});
}

void CRunOutput::JobLine(int job, const std::string& line) {
    if (!m_bJson)
        return Print(std::string("[").append(std::to_string(job)).append("] ").append(line));
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(line));
    // A line that is no JSON object, including a JSON array, is wrapped as the text of an "output"
    // event, so every line still comes out as an object.
    QJsonObject object = document.isObject() ? document.object()
                                             : QJsonObject{{"event", "output"},
                                                           {"text", QString::fromStdString(line)}};
    // Replaces a "job" key the line may already have: {"event":"completed"} from job 3 becomes
    // {"event":"completed","job":3}.
    object.insert("job", job);
    Print(object);
}

void CRunOutput::UsageError(const std::string& message, int exitCode) {
    if (!m_bJson) return;
    Print(QJsonObject{{"event", "usage-error"},
                      {"message", QString::fromStdString(message)},
                      {"exit", exitCode}});
}

// These words also go out as "result" in the JSON events, so rewording one changes what programs
// read. They are string literals, so the pointer stays valid.
const char* ExitMeaning(int status) {
    // Asked first, because an interrupted status that matches no case below would otherwise be
    // called abnormal.
    if (IsInterruptedExit(status)) return "interrupted";
    switch (status) {
        case EXIT_ALL_DONE:
            return "all done";
        case EXIT_NOT_ALL_DONE:
            return "not all done";
        case EXIT_USAGE:
            return "usage error";
        case EXIT_NO_DVR:
            return "DVR unreachable";
        case EXIT_LOGIN_REFUSED:
            return "login refused";
        case EXIT_NOT_A_DVR:
            return "not a DVR";
        case EXIT_NO_RECORDING:
            return "no recording in the span";
        default:
            return "ended abnormally";
    }
}

}  // namespace zelvo::ostrel::cli
