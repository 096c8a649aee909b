/*
 * Turns a jobs file into child processes and their results into one report. ReadJobsFile splits
 * each line with SplitJobLine, and Run queues the first StartNext, which fills the free slots.
 * From then on the children's signals drive everything: output goes through ForwardLines, and an
 * end reaches OnFinished, which records the result, frees the slot and calls StartNext again. The
 * StartNext call that finds nothing running and nothing left to start writes the summary and the
 * metrics and leaves the event loop. Interrupt only stops new starts and signals the children, so
 * the run still ends by that path.
 */
#include "jobs.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <fstream>

#include "exit_status.h"
#include "session_params.h"
#include "stderr_line.h"

namespace zelvo::ostrel::cli {
namespace {

// Wall-clock time with a fraction of milliseconds, for the start and end times in the metrics.
// Durations come from QElapsedTimer instead.
double NowSeconds() {
    return static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
}

// The record id of a job's command line, for a job that ended before it could tell.
std::string RecordIdOf(const Job& job) {
    // The first "/id:" word that splits successfully decides. Going through atoi and back drops
    // leading zeros, so an id of "007" becomes "7", the form that an integer from the job's
    // summary takes.
    for (const std::string& word : job.words) {
        CommandLineValues values;
        if (word.rfind("/id:", 0) == 0 && SplitCommandLine(word, &values)) {
            return std::to_string(std::atoi(values.id.c_str()));
        }
    }
    return {};
}

// job_line has to stay the first label: WriteMetrics finds a job's run by comparing labels.front()
// with the line number.
MetricLabels JobLabels(const Job& job, const std::string& dvr, const std::string& record) {
    return {{"job_line", std::to_string(job.number)}, {"dvr", dvr}, {"record_id", record}};
}

}  // namespace

// A single pass with two pieces of state: quote holds the open quote character or 0, and inWord
// tells whether a word has begun, even an empty one. Quotes join with their neighbours, so a"b c"d
// is the one word "ab cd".
std::optional<std::vector<std::string>> SplitJobLine(const std::string& line) {
    std::vector<std::string> words;
    std::string word;
    bool inWord = false;
    char quote = 0;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quote == '\'') {
            if (c == '\'')
                quote = 0;
            else
                word += c;
        } else if (c == '\\' && i + 1 < line.size() &&
                   (quote == 0 || line[i + 1] == '"' || line[i + 1] == '\\')) {
            // Outside quotes a backslash makes the next character literal, whatever it is. Inside
            // double quotes it does so only before a double quote or another backslash, so "a\b"
            // keeps its backslash there but a\b without quotes gives ab. A backslash that ends the
            // line is kept as an ordinary character.
            word += line[++i];
            inWord = true;
        } else if (quote == '"') {
            if (c == '"')
                quote = 0;
            else
                word += c;
        } else if (c == '\'' || c == '"') {
            quote = c;
            // Set by the quote itself, so that an empty pair of quotes still yields an empty word.
            inWord = true;
        } else if (c == ' ' || c == '\t' || c == '\r') {
            if (inWord) words.push_back(std::move(word));
            // A moved-from string has no specified content, so it is emptied before the next word
            // is collected.
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (quote != 0) return std::nullopt;
    if (inWord) words.push_back(std::move(word));
    return words;
}

// Jobs are appended as their lines are read, so after a failure the vector may hold the lines
// before the bad one. It should be empty on entry, because the check for a file without jobs looks
// at the whole vector.
bool ReadJobsFile(const std::string& path, std::vector<Job>* jobs, std::string* error) {
    std::ifstream file(path);
    if (!file) {
        *error = "the jobs file " + path + " cannot be read";
        return false;
    }
    std::string line;
    // Blank and comment lines count too: after two comment lines the first job is number 3, the
    // line an editor shows.
    for (int number = 1; std::getline(file, line); ++number) {
        const auto first = line.find_first_not_of(" \t\r");
        // Only a # that is the first non-blank character makes a comment; further along it is part
        // of a word.
        if (first == std::string::npos || line[first] == '#') continue;
        auto words = SplitJobLine(line);
        if (!words) {
            *error = path + " line " + std::to_string(number) + ": a quote is not closed";
            return false;
        }
        for (const std::string& word : *words) {
            if (word == "--jobs" || word.rfind("--jobs=", 0) == 0) {
                *error = path + " line " + std::to_string(number) + ": a job cannot run --jobs";
                return false;
            }
        }
        jobs->push_back({number, std::move(*words)});
    }
    if (jobs->empty()) {
        *error = "the jobs file " + path + " holds no job";
        return false;
    }
    return true;
}

// Filters the run's words without parsing their values: "--jobs=f --json --parallel=4" leaves
// "--json".
std::vector<std::string> SharedJobArguments(const std::vector<std::string>& arguments) {
    std::vector<std::string> shared;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& word = arguments[i];
        if (word == "--") {
            shared.insert(shared.end(), arguments.begin() + static_cast<std::ptrdiff_t>(i),
                          arguments.end());
            break;
        }
        if (word.size() < 2 || word.front() != '-') {
            shared.push_back(word);
            continue;
        }
        // One dash and two are treated alike, and a value after = is cut off, so "-metrics" and
        // "--metrics=x" both give "metrics".
        std::string name = word.substr(word[1] == '-' ? 2 : 1);
        const auto equals = name.find('=');
        if (equals != std::string::npos) name.resize(equals);
        // The word after an option that takes a value is that value, whatever it spells.
        const bool valueFollows =
            equals == std::string::npos && OptionTakesValue(name) && i + 1 < arguments.size();
        // A job's summary file is its own: the run names one for each. The metrics file is
        // the run's, one for all jobs.
        const bool runOption = name == "jobs" || name == "parallel" || name == "summary-file" ||
                               name == "metrics" || name == "metrics-if-dir";
        if (!runOption) {
            shared.push_back(word);
            if (valueFollows) shared.push_back(arguments[i + 1]);
        }
        // The value is skipped for a dropped option too; otherwise it would reach every job as a
        // stray word.
        if (valueFollows) ++i;
    }
    return shared;
}

CJobsRunner::CJobsRunner(const CliOptions& options, std::vector<Job> jobs, QObject* parent)
    : QObject(parent),
      m_options(options),
      m_output(options.json),
      m_jobs(std::move(jobs)),
      m_shared(SharedJobArguments(options.arguments)) {}

// StartNext is put off until the event loop runs, because it may end the run at once, and
// QCoreApplication::exit does nothing before exec().
void CJobsRunner::Run() {
    m_clock.start();
    QTimer::singleShot(0, this, &CJobsRunner::StartNext);
}

// Called once at the start and again after each job's end. With five jobs and a limit of two, the
// first call starts two and later calls refill one slot at a time.
void CJobsRunner::StartNext() {
    while (!m_bStopping && m_nNext < m_jobs.size() &&
           m_running.size() < static_cast<std::size_t>(m_options.parallel)) {
        auto running = std::make_unique<Running>();
        running->job = m_jobs[m_nNext++];
        running->process = std::make_unique<QProcess>();
        // The job marks its lines on standard error with their priority; ForwardLines
        // puts them in front of the job's mark, or drops them when ours take none.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(kPrioritiesVariable, "1");
        running->process->setProcessEnvironment(environment);
        QStringList arguments;
        for (const std::string& a : m_shared) arguments << QString::fromStdString(a);
        arguments << "--quiet";  // many bars on one terminal would be unreadable
        // Without a usable temporary folder the job still runs, but OnFinished then has no details
        // beyond its exit status and time.
        if (m_summaries.isValid()) {
            running->summaryFile =
                m_summaries.filePath(QStringLiteral("job-%1.json").arg(running->job.number));
            arguments << "--summary-file" << running->summaryFile;
        }
        for (const std::string& w : running->job.words) arguments << QString::fromStdString(w);
        // The lambdas below keep this raw pointer. It stays valid when m_running grows or shrinks,
        // since the vector moves only the unique_ptrs and not the objects they own.
        Running* raw = running.get();
        connect(raw->process.get(), &QProcess::readyReadStandardOutput, this,
                [this, raw] { ForwardLines(raw, false, false); });
        connect(raw->process.get(), &QProcess::readyReadStandardError, this,
                [this, raw] { ForwardLines(raw, true, false); });
        connect(raw->process.get(), &QProcess::finished, this, [this, raw] { OnFinished(raw); });
        // QProcess does not emit finished for a program that failed to start, so this signal
        // stands in for it. Other errors are left out: a crash also emits finished, and the job
        // would be counted twice.
        connect(raw->process.get(), &QProcess::errorOccurred, this,
                [this, raw](QProcess::ProcessError e) {
                    if (e == QProcess::FailedToStart) OnFinished(raw);
                });
        raw->clock.start();
        raw->started = NowSeconds();
        raw->process->start(QCoreApplication::applicationFilePath(), arguments);
        m_running.push_back(std::move(running));
    }
    // Both conditions are needed: an empty m_running alone could mean that jobs still wait, and an
    // exhausted list that some still run.
    if (m_running.empty() && (m_bStopping || m_nNext >= m_jobs.size())) {
        // A job that died is worse than any status it could have given: the run says so
        // with the status of a job that did not finish.
        int status =
            ExitSeverity(m_nWorst) > ExitSeverity(EXIT_USAGE) ? EXIT_NOT_ALL_DONE : m_nWorst;
        if (m_nSignal == 0 && StdoutClosed()) {
            StderrLine(Priority::Error,
                       "ostrel-backup: standard output was closed: interrupted by SIGPIPE");
            m_nSignal = SIGPIPE;
        }
        // A signal overrides whatever the jobs returned: after SIGTERM the run exits with 143 even
        // if a job ended with 2.
        if (m_nSignal != 0) status = ExitForSignal(m_nSignal);
        // The jobs in the order of the file, whatever order they ended in.
        QJsonArray jobs;
        std::vector<QJsonObject> sorted;
        for (const auto& job : m_jobSummaries) sorted.push_back(job.toObject());
        std::stable_sort(sorted.begin(), sorted.end(),
                         [](const QJsonObject& a, const QJsonObject& b) {
                             return a.value("job").toInt() < b.value("job").toInt();
                         });
        for (const QJsonObject& job : sorted) jobs.append(job);
        m_output.JobsSummary(jobs, status, static_cast<double>(m_clock.elapsed()) / 1000.0);
        WriteMetrics();
        QCoreApplication::exit(status);
    }
}

// A read can stop in the middle of a line, so the tail waits in a buffer per stream. "ab\ncd"
// forwards "ab" and keeps "cd"; a following "e\n" completes "cde". Thus parallel jobs mix by whole
// lines only. With flush, a last line without a newline is sent as well.
void CJobsRunner::ForwardLines(Running* running, bool stdErr, bool flush) {
    std::string& pending = stdErr ? running->errPending : running->outPending;
    pending += (stdErr ? running->process->readAllStandardError()
                       : running->process->readAllStandardOutput())
                   .toStdString();
    std::size_t from = 0;
    for (std::size_t nl; (nl = pending.find('\n', from)) != std::string::npos; from = nl + 1) {
        const std::string line = pending.substr(from, nl - from);
        ForwardLine(running->job.number, stdErr, line);
    }
    pending.erase(0, from);
    if (flush && !pending.empty()) {
        ForwardLine(running->job.number, stdErr, pending);
        pending.clear();
    }
}

void CJobsRunner::ForwardLine(int job, bool stdErr, std::string_view line) {
    if (!stdErr) {
        m_output.JobLine(job, std::string(line));
        return;
    }
    // A line without a priority of its own (the toolkit's warnings) is a notice.
    const Priority priority = TakePriority(&line, Priority::Info);
    StderrLine(priority, "[" + std::to_string(job) + "] " + std::string(line));
}

// Both streams are drained first, so that the job's last lines come out before its summary.
void CJobsRunner::OnFinished(Running* running) {
    ForwardLines(running, false, true);
    ForwardLines(running, true, true);
    // A crash and a failed start both become -1, which ExitSeverity ranks 8, worse than any status
    // a job can choose. The error is tested as well because a process that never started has no
    // exit of its own.
    const bool normal = running->process->exitStatus() == QProcess::NormalExit &&
                        running->process->error() != QProcess::FailedToStart;
    const int status = normal ? running->process->exitCode() : -1;
    m_nWorst = WorseExit(m_nWorst, status);
    std::string words;
    for (const std::string& w : running->job.words) words += (words.empty() ? "" : " ") + w;
    QJsonObject summary;
    if (!running->summaryFile.isEmpty()) {
        QFile file(running->summaryFile);
        if (normal && file.open(QIODevice::ReadOnly)) {
            summary = QJsonDocument::fromJson(file.readAll()).object();
        }
    }
    const double seconds = static_cast<double>(running->clock.elapsed()) / 1000.0;
    m_output.JobSummary(running->job.number, status, seconds, words, summary);
    QJsonObject job{{"job", running->job.number},
                    {"exit", status},
                    {"result", ExitMeaning(status)},
                    {"seconds", seconds}};
    // Keys missing from the summary stay missing here, so a reader can tell "not known" from 0.
    for (const char* key :
         {"dvr", "recordId", "completed", "existed", "canceled", "bytes", "cause"}) {
        if (summary.contains(key)) job.insert(key, summary.value(key));
    }
    m_jobSummaries.append(job);
    // The id in the job's words is the fallback; the one the job itself reported wins.
    std::string record = RecordIdOf(running->job);
    if (summary.contains("recordId")) record = std::to_string(summary.value("recordId").toInt());
    m_metrics.push_back(
        {.labels = JobLabels(running->job, summary.value("dvr").toString().toStdString(), record),
         .started = running->started,
         .ended = NowSeconds(),
         .exitCode = status,
         .completed = summary.value("completed").toInt(),
         .existed = summary.value("existed").toInt(),
         .canceled = summary.value("canceled").toInt(),
         .bytes = summary.value("bytes").toDouble(),
         .seconds = seconds});
    for (auto it = m_running.begin(); it != m_running.end(); ++it) {
        if (it->get() != running) continue;
        // Cuts the connections whose lambdas hold this pointer before the object behind it is
        // deleted.
        it->get()->process->disconnect(this);
        // Deleted from the event loop: this runs inside the process's own signal.
        it->release()->process.release()->deleteLater();
        delete running;
        m_running.erase(it);
        break;
    }
    // Comes last because running no longer exists here. After the last job, this call is the one
    // that ends the run.
    StartNext();
}

// The first signal is kept as the cause; a later one only sends terminate() again. If no job has
// started yet, the StartNext queued by Run finds m_bStopping set and ends the run.
void CJobsRunner::Interrupt(int signal) {
    if (signal == SIGPIPE) CheckStdoutClosed();
    if (m_nSignal == 0) m_nSignal = signal;
    m_bStopping = true;
    for (const auto& running : m_running) running->process->terminate();
}

void CJobsRunner::WriteMetrics() {
    if (!m_options.metricsFile) return;
    // In the file's order; a job that did not start this time keeps its last success.
    std::vector<MetricsRun> runs;
    // Going through m_jobs gives one entry per job, run or not: if jobs 2, 5 and 9 were listed and
    // only 2 ran, 5 and 9 are added with ran = false.
    for (const Job& job : m_jobs) {
        const auto ran = std::find_if(m_metrics.begin(), m_metrics.end(), [&](const MetricsRun& r) {
            return r.labels.front().second == std::to_string(job.number);
        });
        if (ran != m_metrics.end()) {
            runs.push_back(*ran);
        } else {
            runs.push_back({.labels = JobLabels(job, "", RecordIdOf(job)), .ran = false});
        }
    }
    std::string error;
    // A failure is reported but does not change the run's status, which StartNext has already
    // worked out.
    if (!WriteMetricsFile(*m_options.metricsFile, runs, m_options.metricsIfDir, &error)) {
        StderrLine(Priority::Error, "ostrel-backup: " + error);
    }
}

}  // namespace zelvo::ostrel::cli
