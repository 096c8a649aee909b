#pragma once
// ostrel-backup --jobs FILE: one DVR job per line, each run as its own ostrel-backup
// process (so that one failing DVR cannot stop another), at most N at a time; one
// summary line per job, one summary of all jobs at the end, and the worst status of all
// as the run's own.

#include <QElapsedTimer>
#include <QJsonArray>
#include <QObject>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli_options.h"
#include "metrics.h"
#include "run_output.h"

namespace zelvo::ostrel::cli {

// The words of one job line, split as a shell would at blanks, with '...' and "..."
// quoting and backslash escapes outside single quotes. nullopt for an unclosed quote.
std::optional<std::vector<std::string>> SplitJobLine(const std::string& line);

struct Job {
    int number = 0;  // line number in the file
    std::vector<std::string> words;
};

// The jobs of a file: its lines that are neither blank nor comments (#). False with
// `error` set (naming the file and line) when the file cannot be read or a line is bad.
bool ReadJobsFile(const std::string& path, std::vector<Job>* jobs, std::string* error);

// The run's own arguments that every job gets, before its own words: everything but
// --jobs, --parallel, --summary-file and --metrics with their values, and
// --metrics-if-dir (the run writes one metrics file for all its jobs).
std::vector<std::string> SharedJobArguments(const std::vector<std::string>& arguments);

class CJobsRunner final : public QObject {
    Q_OBJECT
  public:
    CJobsRunner(const CliOptions& options, std::vector<Job> jobs, QObject* parent = nullptr);
    // Starts the first jobs; the run ends with QCoreApplication::exit(worst status).
    void Run();
    // SIGHUP, SIGINT, SIGPIPE or SIGTERM: no job starts any more, every running job is
    // asked to stop with SIGTERM (it keeps its ".tmp" file), and the run ends with
    // ExitForSignal(signal) once they have.
    void Interrupt(int signal);

  private:
    struct Running {
        Job job;
        std::unique_ptr<QProcess> process;
        QElapsedTimer clock;
        std::string outPending;
        std::string errPending;
        QString summaryFile;  // where the job writes its summary
        double started = 0;   // wall-clock seconds since 1970
    };

    void StartNext();
    void OnFinished(Running* running);
    void ForwardLines(Running* running, bool stdErr, bool flush);
    void ForwardLine(int job, bool stdErr, std::string_view line);
    void WriteMetrics();

    CliOptions m_options;
    CRunOutput m_output;
    std::vector<Job> m_jobs;
    std::vector<std::string> m_shared;
    std::size_t m_nNext = 0;
    std::vector<std::unique_ptr<Running>> m_running;
    int m_nWorst = 0;
    bool m_bStopping = false;
    int m_nSignal = 0;                  // the signal that interrupted the run
    std::vector<MetricsRun> m_metrics;  // one per job that ran, as they ended
    QTemporaryDir m_summaries;          // the jobs' summary files
    QJsonArray m_jobSummaries;          // in the order the jobs ended
    QElapsedTimer m_clock;
};

}  // namespace zelvo::ostrel::cli
