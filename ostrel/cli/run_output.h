#pragma once
// What ostrel-backup prints on standard output: the plain lines ("completed PATH", ...)
// or, with --json, one JSON object per line for each event and a closing summary.

#include <QJsonArray>
#include <QJsonObject>
#include <cstdint>
#include <string>

#include "end_cause.h"

namespace zelvo::ostrel::cli {

class CRunOutput final {
  public:
    explicit CRunOutput(bool json) : m_bJson(json) {}

    void Completed(const std::string& path, int64_t size, const std::string& sha256);
    void Existed(const std::string& path, int64_t size, const std::string& sha256,
                 const EndCause& cause);
    // `reason` is the cause's line, for the plain reader; --json adds the cause object.
    void Canceled(const std::string& name, const std::string& reason, const EndCause& cause);
    // --json only: the session with the DVR stands, or ended with `cause`.
    void SessionStarted(const std::string& dvr, const std::string& host, int port, int channels);
    void SessionEnded(const EndCause& cause);
    // --dry-run: a file that would be copied, and the total.
    void WouldCopy(const std::string& path, int64_t size);
    void DryRunTotal(int files, int64_t bytes);
    // --verify: one file checked against its manifest entry; `problem` is "" when it
    // matched, else "missing" or "differs" (with what was found).
    void Verified(const std::string& path, const std::string& problem, const std::string& detail);
    // --json only: the closing line of a run, with the cause that decided its status.
    void Summary(const QJsonObject& summary);
    // --jobs: the closing line of one job; `summary` is the job's own summary (empty when
    // it left none).
    void JobSummary(int job, int exitCode, double seconds, const std::string& arguments,
                    const QJsonObject& summary);
    // --jobs: the closing line of the run, with every job's summary.
    void JobsSummary(const QJsonArray& jobs, int exitCode, double seconds);
    // A line of a job's own standard output, marked with the job's number.
    void JobLine(int job, const std::string& line);
    // --json only: a usage error, as standard error tells it (without the program's name).
    void UsageError(const std::string& message, int exitCode);

  private:
    void Print(const QJsonObject& object);
    void Print(const std::string& line);

    bool m_bJson;
};

// The meaning of an exit status ("all done", "unreachable", ...).
const char* ExitMeaning(int status);

// Whether standard output lost its reader (a write found EPIPE: `ostrel-backup | head`):
// from then on nothing is written there, and the run ends as interrupted by SIGPIPE.
bool StdoutClosed();
// After a SIGPIPE: whether it was standard output's, which is then written no more.
bool CheckStdoutClosed();

}  // namespace zelvo::ostrel::cli
