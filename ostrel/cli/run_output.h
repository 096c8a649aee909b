#pragma once
// What ostrel-backup prints on standard output: the plain lines ("completed PATH", ...)
// or, with --json, one JSON object per line for each event and a closing summary.

#include <QJsonObject>
#include <cstdint>
#include <string>

namespace ostrel::cli {

class CRunOutput final {
  public:
    explicit CRunOutput(bool json) : m_bJson(json) {}

    void Completed(const std::string& path, int64_t size, const std::string& sha256);
    void Existed(const std::string& path, int64_t size, const std::string& sha256);
    void Canceled(const std::string& name, const std::string& reason);
    // --dry-run: a file that would be copied, and the total.
    void WouldCopy(const std::string& path, int64_t size);
    void DryRunTotal(int files, int64_t bytes);
    // --verify: one file checked against its manifest entry; `problem` is "" when it
    // matched, else "missing" or "differs" (with what was found).
    void Verified(const std::string& path, const std::string& problem, const std::string& detail);
    // --json only: the closing line of a run.
    void Summary(int files, int64_t bytes, double seconds, int exitCode);
    // --jobs: the closing line of one job.
    void JobSummary(int job, int exitCode, double seconds, const std::string& arguments);
    // A line of a job's own standard output, marked with the job's number.
    void JobLine(int job, const std::string& line);

  private:
    void Print(const QJsonObject& object);
    void Print(const std::string& line);

    bool m_bJson;
};

// The meaning of an exit status ("all done", "unreachable", ...).
const char* ExitMeaning(int status);

}  // namespace ostrel::cli
