#include "jobs.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <fstream>

#include "exit_status.h"

namespace ostrel::cli {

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
            word += line[++i];
            inWord = true;
        } else if (quote == '"') {
            if (c == '"')
                quote = 0;
            else
                word += c;
        } else if (c == '\'' || c == '"') {
            quote = c;
            inWord = true;
        } else if (c == ' ' || c == '\t' || c == '\r') {
            if (inWord) words.push_back(std::move(word));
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

bool ReadJobsFile(const std::string& path, std::vector<Job>* jobs, std::string* error) {
    std::ifstream file(path);
    if (!file) {
        *error = "the jobs file " + path + " cannot be read";
        return false;
    }
    std::string line;
    for (int number = 1; std::getline(file, line); ++number) {
        const auto first = line.find_first_not_of(" \t\r");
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

std::vector<std::string> SharedJobArguments(const std::vector<std::string>& arguments) {
    std::vector<std::string> shared;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        std::string name = arguments[i];
        while (!name.empty() && name.front() == '-') name.erase(name.begin());
        // A job's summary file is its own: the run names one for each.
        const bool runOption = name == "jobs" || name == "parallel" || name == "summary-file";
        const bool inlineValue = name.rfind("jobs=", 0) == 0 || name.rfind("parallel=", 0) == 0 ||
                                 name.rfind("summary-file=", 0) == 0;
        if (runOption && arguments[i].front() == '-') {
            ++i;  // its value
        } else if (!(inlineValue && arguments[i].front() == '-')) {
            shared.push_back(arguments[i]);
        }
    }
    return shared;
}

CJobsRunner::CJobsRunner(const CliOptions& options, std::vector<Job> jobs, QObject* parent)
    : QObject(parent),
      m_options(options),
      m_output(options.json),
      m_jobs(std::move(jobs)),
      m_shared(SharedJobArguments(options.arguments)) {}

void CJobsRunner::Run() {
    m_clock.start();
    QTimer::singleShot(0, this, &CJobsRunner::StartNext);
}

void CJobsRunner::StartNext() {
    while (!m_bStopping && m_nNext < m_jobs.size() &&
           m_running.size() < static_cast<std::size_t>(m_options.parallel)) {
        auto running = std::make_unique<Running>();
        running->job = m_jobs[m_nNext++];
        running->process = std::make_unique<QProcess>();
        QStringList arguments;
        for (const std::string& a : m_shared) arguments << QString::fromStdString(a);
        arguments << "--quiet";  // many bars on one terminal would be unreadable
        if (m_summaries.isValid()) {
            running->summaryFile =
                m_summaries.filePath(QStringLiteral("job-%1.json").arg(running->job.number));
            arguments << "--summary-file" << running->summaryFile;
        }
        for (const std::string& w : running->job.words) arguments << QString::fromStdString(w);
        Running* raw = running.get();
        connect(raw->process.get(), &QProcess::readyReadStandardOutput, this,
                [this, raw] { ForwardLines(raw, false, false); });
        connect(raw->process.get(), &QProcess::readyReadStandardError, this,
                [this, raw] { ForwardLines(raw, true, false); });
        connect(raw->process.get(), &QProcess::finished, this, [this, raw] { OnFinished(raw); });
        connect(raw->process.get(), &QProcess::errorOccurred, this,
                [this, raw](QProcess::ProcessError e) {
                    if (e == QProcess::FailedToStart) OnFinished(raw);
                });
        raw->clock.start();
        raw->process->start(QCoreApplication::applicationFilePath(), arguments);
        m_running.push_back(std::move(running));
    }
    if (m_running.empty() && (m_bStopping || m_nNext >= m_jobs.size())) {
        // A job that died is worse than any status it could have given: the run says so
        // with the status of a job that did not finish.
        const int status =
            ExitSeverity(m_nWorst) > ExitSeverity(EXIT_USAGE) ? EXIT_NOT_ALL_DONE : m_nWorst;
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
        QCoreApplication::exit(status);
    }
}

void CJobsRunner::ForwardLines(Running* running, bool stdErr, bool flush) {
    std::string& pending = stdErr ? running->errPending : running->outPending;
    pending += (stdErr ? running->process->readAllStandardError()
                       : running->process->readAllStandardOutput())
                   .toStdString();
    std::size_t from = 0;
    for (std::size_t nl; (nl = pending.find('\n', from)) != std::string::npos; from = nl + 1) {
        const std::string line = pending.substr(from, nl - from);
        if (stdErr) {
            std::fprintf(stderr, "[%d] %s\n", running->job.number, line.c_str());
        } else {
            m_output.JobLine(running->job.number, line);
        }
    }
    pending.erase(0, from);
    if (flush && !pending.empty()) {
        if (stdErr)
            std::fprintf(stderr, "[%d] %s\n", running->job.number, pending.c_str());
        else
            m_output.JobLine(running->job.number, pending);
        pending.clear();
    }
    if (stdErr) std::fflush(stderr);
}

void CJobsRunner::OnFinished(Running* running) {
    ForwardLines(running, false, true);
    ForwardLines(running, true, true);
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
    for (const char* key :
         {"dvr", "recordId", "completed", "existed", "canceled", "bytes", "cause"}) {
        if (summary.contains(key)) job.insert(key, summary.value(key));
    }
    m_jobSummaries.append(job);
    for (auto it = m_running.begin(); it != m_running.end(); ++it) {
        if (it->get() != running) continue;
        it->get()->process->disconnect(this);
        // Deleted from the event loop: this runs inside the process's own signal.
        it->release()->process.release()->deleteLater();
        delete running;
        m_running.erase(it);
        break;
    }
    StartNext();
}

void CJobsRunner::Interrupt() {
    m_bStopping = true;
    for (const auto& running : m_running) running->process->terminate();
}

}  // namespace ostrel::cli
