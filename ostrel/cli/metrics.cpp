/*
 * Turns the results of a set of runs into metrics text and puts it in place of the file written
 * before. WriteMetricsFile reads the old file and passes its text to MetricsText, which first has
 * LastSuccesses pick out the success times, keyed by Identity, and then writes one family after
 * another, with a header before the samples. This makes the file its own memory: what Sample and
 * LabelText write in one call, ParseLabels must be able to read in the next, so a change to the
 * line format or to the escaping has to be made on both sides.
 */
#include "metrics.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "exit_status.h"

namespace zelvo::ostrel::cli {
namespace {

// Used both to write the family and to find it again in the old file; under another name the times
// of earlier successes would no longer be found.
constexpr char kLastSuccess[] = "ostrel_backup_last_success_timestamp_seconds";
constexpr char kDvrLabel[] = "dvr";

using Labels = MetricLabels;

// Fixed notation without a precision gives the shortest digits that read back as the same double,
// so a carried time does not drift from run to run: 1700000000.25 stays "1700000000.25". A value
// too long for the buffer, such as 1e300, becomes "NaN".
std::string Number(double value) {
    std::array<char, 64> text{};
    const auto [end, ec] =
        std::to_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
    if (ec != std::errc()) return "NaN";
    return std::string(text.data(), end);
}

// The first label opens the brace and later ones add a comma; without labels the result is empty,
// not "{}".
std::string LabelText(const Labels& labels) {
    std::string text;
    for (const auto& [name, value] : labels) {
        text += text.empty() ? "{" : ",";
        text += name + "=\"" + EscapeLabelValue(value) + "\"";
    }
    return text.empty() ? text : text + "}";
}

// What identifies a job's series across runs: every label but the DVR's name.
std::string Identity(const Labels& labels) {
    // Labels a="1", dvr="X", b="2" give "a=1\nb=2\n". The order counts: the same labels in another
    // order make another key.
    std::string key;
    for (const auto& [name, value] : labels) {
        if (name != kDvrLabel) key.append(name).append("=").append(value).append("\n");
    }
    return key;
}

// The labels of one sample line `{a="b",...} value`, from just after the metric's name;
// false for a line that is not one of ours.
bool ParseLabels(std::string_view text, Labels* labels, std::string_view* rest) {
    // `rest` is set only on success, while `labels` may already hold some pairs when this returns
    // false, so the caller must drop them then.
    if (text.empty() || text.front() != '{') return false;
    std::size_t i = 1;
    while (i < text.size() && text[i] != '}') {
        const std::size_t eq = text.find('=', i);
        if (eq == std::string_view::npos || eq + 1 >= text.size() || text[eq + 1] != '"') {
            return false;
        }
        std::string name(text.substr(i, eq - i));
        std::string value;
        std::size_t j = eq + 2;
        for (; j < text.size() && text[j] != '"'; ++j) {
            if (text[j] == '\\' && j + 1 < text.size()) {
                ++j;
                // Undoes EscapeLabelValue: backslash and n become a newline, and any other escaped
                // character stands for itself.
                value += text[j] == 'n' ? '\n' : text[j];
            } else {
                value += text[j];
            }
        }
        // The text ended before the closing quote, as in a line cut short.
        if (j >= text.size()) return false;
        labels->emplace_back(std::move(name), std::move(value));
        i = j + 1;
        if (i < text.size() && text[i] == ',') ++i;
    }
    if (i >= text.size()) return false;
    *rest = text.substr(i + 1);
    return true;
}

// The last successes of the file being replaced, by job identity, with the DVR's name.
struct Success {
    double time = 0;
    std::string dvr;
};

std::map<std::string, Success> LastSuccesses(std::string_view previous) {
    std::map<std::string, Success> found;
    std::size_t from = 0;
    while (from < previous.size()) {
        std::size_t nl = previous.find('\n', from);
        // A last line without a newline is still read.
        if (nl == std::string_view::npos) nl = previous.size();
        std::string_view line = previous.substr(from, nl - from);
        from = nl + 1;
        const std::string_view name(kLastSuccess);
        // Skips the "# HELP" and "# TYPE" lines too, since they begin with '#'. A longer metric
        // name with this beginning passes here but fails in ParseLabels, which wants '{' next.
        if (line.substr(0, name.size()) != name) continue;
        Labels labels;
        std::string_view rest;
        if (!ParseLabels(line.substr(name.size()), &labels, &rest)) continue;
        while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
        const std::string value(rest);
        char* end = nullptr;
        const double time = std::strtod(value.c_str(), &end);
        // The number must reach to the end of the line; a line with anything after it is skipped
        // whole.
        if (end == value.c_str() || *end != '\0') continue;
        Success success{.time = time};
        for (const auto& [label, text] : labels) {
            if (label == kDvrLabel) success.dvr = text;
        }
        // When two lines have the same identity, the later one wins.
        found[Identity(labels)] = success;
    }
    return found;
}

// Header writes the help text unescaped, so it must not contain a line break.
struct Family {
    const char* name;
    const char* help;
};

constexpr Family kStart{"ostrel_backup_last_run_start_timestamp_seconds",
                        "When the job's last run started, in seconds since 1970-01-01 UTC."};
constexpr Family kEnd{"ostrel_backup_last_run_end_timestamp_seconds",
                      "When the job's last run ended, in seconds since 1970-01-01 UTC."};
constexpr Family kExit{"ostrel_backup_last_run_exit_status",
                       "Exit status of the job's last run (0 all done, 5 nothing recorded; "
                       "see ostrel-backup(1))."};
constexpr Family kSuccess{kLastSuccess,
                          "When a run of the job last ended with status 0 or 5, in seconds "
                          "since 1970-01-01 UTC."};
constexpr Family kFiles{"ostrel_backup_last_run_files",
                        "Files of the job's last run by outcome (completed, existed, canceled)."};
constexpr Family kBytes{"ostrel_backup_last_run_bytes",
                        "Bytes of the files that the job's last run completed or found existing."};
constexpr Family kDuration{"ostrel_backup_last_run_duration_seconds",
                           "How long the job's last run took, in seconds."};

// Called once per family, before its samples, even when no sample follows.
void Header(std::ostringstream& out, const Family& family) {
    out << "# HELP " << family.name << ' ' << family.help << "\n# TYPE " << family.name
        << " gauge\n";
}

void Sample(std::ostringstream& out, const Family& family, const Labels& labels, double value) {
    out << family.name << LabelText(labels) << ' ' << Number(value) << '\n';
}

}  // namespace

bool IsSuccessExit(int status) {
    return status == EXIT_ALL_DONE || status == EXIT_NO_RECORDING;
}

std::string EscapeLabelValue(std::string_view value) {
    std::string text;
    text.reserve(value.size());
    for (const char c : value) {
        if (c == '\\')
            text += "\\\\";
        else if (c == '"')
            text += "\\\"";
        else if (c == '\n')
            text += "\\n";
        else
            text += c;
    }
    return text;
}

// `labels` and `earlier` run parallel to `runs`, index for index. Only jobs in `runs` are written,
// so a job left out of it loses its last success; one that did not start must be passed with `ran`
// false to keep it.
std::string MetricsText(const std::vector<MetricsRun>& runs, std::string_view previous) {
    const std::map<std::string, Success> before = LastSuccesses(previous);
    // The labels of each run, with the DVR's name of an earlier run where this one did
    // not learn it.
    std::vector<Labels> labels;
    // These point into `before`, which must stay unchanged and outlive them.
    std::vector<const Success*> earlier;
    for (const MetricsRun& run : runs) {
        Labels own = run.labels;
        const auto it = before.find(Identity(own));
        earlier.push_back(it == before.end() ? nullptr : &it->second);
        for (auto& [name, value] : own) {
            // Fills in a "dvr" label that is there but empty; where a run has no such label, none
            // is added.
            if (name == kDvrLabel && value.empty() && it != before.end()) value = it->second.dvr;
        }
        labels.push_back(std::move(own));
    }
    std::ostringstream out;
    const auto family = [&](const Family& f, auto value) {
        Header(out, f);
        for (std::size_t i = 0; i < runs.size(); ++i) {
            if (runs[i].ran) Sample(out, f, labels[i], value(runs[i]));
        }
    };
    family(kStart, [](const MetricsRun& r) { return r.started; });
    family(kEnd, [](const MetricsRun& r) { return r.ended; });
    family(kExit, [](const MetricsRun& r) { return static_cast<double>(r.exitCode); });
    Header(out, kSuccess);
    for (std::size_t i = 0; i < runs.size(); ++i) {
        // With an earlier success at 1000, a run ending at 2000 with status 5 writes 2000, and one
        // that failed writes 1000 again. A job that has never succeeded gets no sample, rather
        // than a 0 that would read as 1970.
        if (runs[i].ran && IsSuccessExit(runs[i].exitCode)) {
            Sample(out, kSuccess, labels[i], runs[i].ended);
        } else if (earlier[i] != nullptr) {
            Sample(out, kSuccess, labels[i], earlier[i]->time);
        }
    }
    Header(out, kFiles);
    for (std::size_t i = 0; i < runs.size(); ++i) {
        if (!runs[i].ran) continue;
        const std::pair<const char*, int> outcomes[] = {{"completed", runs[i].completed},
                                                        {"existed", runs[i].existed},
                                                        {"canceled", runs[i].canceled}};
        for (const auto& [outcome, count] : outcomes) {
            // The label goes on a copy, because labels[i] is used again for the families below.
            Labels withOutcome = labels[i];
            withOutcome.emplace_back("outcome", outcome);
            Sample(out, kFiles, withOutcome, count);
        }
    }
    family(kBytes, [](const MetricsRun& r) { return r.bytes; });
    family(kDuration, [](const MetricsRun& r) { return r.seconds; });
    return out.str();
}

bool WriteMetricsFile(const std::string& path, const std::vector<MetricsRun>& runs,
                      bool onlyIfFolder, std::string* error) {
    const std::filesystem::path target(path);
    // A bare file name has an empty parent path, which stands for the current folder.
    const std::filesystem::path folder =
        target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
    std::error_code ec;
    if (onlyIfFolder && !std::filesystem::is_directory(folder, ec)) return true;

    // Stays empty when there is no old file or it cannot be opened; no earlier success is carried
    // over then.
    std::string previous;
    if (std::ifstream in(path, std::ios::binary); in) {
        previous.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    const std::string text = MetricsText(runs, previous);

    // The temporary name does not end in ".prom": the collector skips it.
    std::string temporary = path + ".XXXXXX";
    // Replaces the XXXXXX in place and creates the file. It lies beside the target because rename
    // cannot cross file systems.
    const int fd = ::mkstemp(temporary.data());
    const auto fail = [&](const std::string& what, int err) {
        *error = "the metrics file " + what + " cannot be written: " + std::strerror(err);
        return false;
    };
    if (fd < 0) return fail(path, errno);
    std::size_t done = 0;
    // One write may take only part of the text, so the loop goes on from what was taken, and
    // repeats a call that a signal interrupted.
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    const int writeError = done == text.size() ? 0 : (errno != 0 ? errno : EIO);
    // mkstemp creates the file for its owner alone, hence the fchmod. The fsync comes before the
    // rename so that a crash cannot leave the final name on data that never reached the disk.
    const bool ok = writeError == 0 && ::fchmod(fd, 0644) == 0 && ::fsync(fd) == 0;
    const int err = ok ? 0 : (writeError != 0 ? writeError : errno);
    // Closes the descriptor in every case, but its error counts only when all went well before;
    // otherwise the first error is the one reported.
    if (::close(fd) != 0 && ok) {
        const int closeError = errno;
        ::unlink(temporary.c_str());
        return fail(path, closeError);
    }
    if (!ok) {
        ::unlink(temporary.c_str());
        return fail(path, err);
    }
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        // Kept before unlink, which may change errno. The old file is still in place here.
        const int renameError = errno;
        ::unlink(temporary.c_str());
        return fail(path, renameError);
    }
    return true;
}

}  // namespace zelvo::ostrel::cli
