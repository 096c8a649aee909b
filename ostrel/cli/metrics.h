#pragma once
// ostrel-backup --metrics FILE: the last run of each job in the text format that
// Prometheus reads (node_exporter's textfile collector reads *.prom files of a folder).
// Per job: the run's start, end, exit status, files completed / existed / canceled,
// bytes and duration, and the time of the job's last success, which a failed run takes
// from the file it replaces. The file is replaced atomically (a temporary file in the
// same folder, then a rename), so that the collector never reads half of it.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zelvo::ostrel::cli {

// Label names and values, in the order written.
using MetricLabels = std::vector<std::pair<std::string, std::string>>;

// The last run of one job (one DVR, one line of a jobs file).
struct MetricsRun {
    // The "dvr" label names the DVR for a reader; the others identify the job (a job that
    // failed before it knew the DVR's name is still the same job).
    MetricLabels labels;
    bool ran = true;     // false: the job did not start this time; only its last success stays
    double started = 0;  // seconds since 1970-01-01 UTC
    double ended = 0;
    int exitCode = 0;
    int completed = 0;
    int existed = 0;
    int canceled = 0;
    double bytes = 0;
    double seconds = 0;
};

// Whether a run's status counts as a success, as the backup service counts it: every file
// done (0), or nothing recorded in the span (5).
bool IsSuccessExit(int status);

// A label value as the text format writes it between quotes: \ " and newline escaped.
std::string EscapeLabelValue(std::string_view value);

// The file's text for `runs`; `previous` is the text of the file it replaces (the last
// success of a job that did not succeed now is taken from there).
std::string MetricsText(const std::vector<MetricsRun>& runs, std::string_view previous);

// Writes MetricsText to `path` atomically, readable by every user (the collector runs as
// its own user; the file holds no secret). With `onlyIfFolder` a missing folder is not an
// error: nothing is written. False with `error` set (naming the file) when it failed.
bool WriteMetricsFile(const std::string& path, const std::vector<MetricsRun>& runs,
                      bool onlyIfFolder, std::string* error);

}  // namespace zelvo::ostrel::cli
