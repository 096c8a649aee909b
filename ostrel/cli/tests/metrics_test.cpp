// ostrel-backup --metrics: the file read back by a strict reader of Prometheus' text
// exposition format.

#include "metrics.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QRegularExpression>
#include <cmath>
#include <map>
#include <set>
#include <sstream>

#include "cli_fixture.h"

namespace zelvo::ostrel::test {
namespace {

using Labels = std::map<std::string, std::string>;

struct Series {
    std::string name;
    Labels labels;
    // Orders by name, then by the whole label set, so a Series can key the samples map. x{a="1"}
    // and x{a="2"} are two keys, while the same name with the same labels is one, which is how a
    // repeated series shows.
    bool operator<(const Series& other) const {
        return std::tie(name, labels) < std::tie(other.name, other.labels);
    }
};

// What a strict reader of the text format makes of a file: every line is a HELP, a TYPE
// or a sample; names and label names are valid, label values hold only the three escapes;
// each metric has one HELP and one TYPE before its samples, and its samples follow one
// another; no series is there twice. `error` names the first line that breaks a rule.
struct Exposition {
    std::map<Series, double> samples;
    std::map<std::string, std::string> types;
    // Empty when the text passed. After an error, samples and types hold only what came before the
    // broken line, so tests assert on this first.
    std::string error;

    // The label set must match in full: one label too few finds nothing. A missing series gives
    // NaN, which equals no number, so a comparison with an expected 0 fails instead of passing by
    // accident.
    double Value(const std::string& name, const Labels& labels) const {
        const auto it = samples.find({name, labels});
        return it == samples.end() ? std::nan("") : it->second;
    }
    bool Has(const std::string& name, const Labels& labels) const {
        return samples.count({name, labels}) != 0;
    }
};

// match() searches anywhere in the text, so the whole name is checked only because both patterns
// carry their own ^ and $.
bool Valid(const char* pattern, const std::string& text) {
    return QRegularExpression(pattern).match(QString::fromStdString(text)).hasMatch();
}

constexpr char kMetricName[] = "^[a-zA-Z_:][a-zA-Z0-9_:]*$";
constexpr char kLabelName[] = "^[a-zA-Z_][a-zA-Z0-9_]*$";

// The reader's state over the lines of one file; each Read* returns the broken rule, or "".
class ExpositionReader {
  public:
    // Stops at the first broken rule. A missing final newline is set as the error before the loop,
    // so then no line is read at all. Empty text passes with no samples. The state is not reset,
    // so one reader serves one text.
    Exposition Read(const std::string& text) {
        if (!text.empty() && text.back() != '\n') m_e.error = "no newline at the end";
        std::istringstream in(text);
        int number = 0;
        for (std::string line; m_e.error.empty() && std::getline(in, line);) {
            ++number;
            // Any other line goes to ReadSample, blank lines and free "#" comments included, and
            // is refused there.
            const bool comment = line.rfind("# HELP ", 0) == 0 || line.rfind("# TYPE ", 0) == 0;
            const std::string why = comment ? ReadComment(line) : ReadSample(line);
            if (!why.empty()) {
                m_e.error = "line ";
                m_e.error.append(std::to_string(number)).append(" (").append(line).append("): ");
                m_e.error.append(why);
            }
        }
        // A HELP whose TYPE never came can only be told once all lines are read. The check for an
        // earlier error keeps the first message.
        for (const std::string& name : m_helped) {
            if (m_e.error.empty() && !m_e.types.count(name)) m_e.error = name + ": no TYPE";
        }
        return m_e;
    }

  private:
    std::string ReadComment(const std::string& line) {
        // Both "# HELP " and "# TYPE " are seven characters long, so one offset serves both.
        std::istringstream words(line.substr(7));
        std::string name;
        std::string rest;
        words >> name;
        // What is left keeps its leading space. From "x gauge" the name is "x" and the rest "
        // gauge", which is why the type below starts at its second character.
        std::getline(words, rest);
        if (!Valid(kMetricName, name)) return "bad metric name";
        // The third character tells "# HELP" from "# TYPE". A HELP ends here whatever its text is,
        // and insert() reports a name seen before.
        if (line[2] == 'H') return m_helped.insert(name).second ? "" : "second HELP";
        if (m_e.types.count(name)) return "second TYPE";
        const std::string type = rest.empty() ? "" : rest.substr(1);
        if (type != "gauge" && type != "counter" && type != "untyped" && type != "summary" &&
            type != "histogram") {
            return "bad type";
        }
        m_e.types[name] = type;
        return {};
    }

    // One label value from just after its opening quote; `i` ends after the closing one.
    static std::string ReadValue(const std::string& line, std::size_t* i, std::string* value) {
        for (; *i < line.size() && line[*i] != '"'; ++*i) {
            if (line[*i] != '\\') {
                *value += line[*i];
                continue;
            }
            // Steps from the backslash to the character it escapes. Without the bounds check a
            // line that ends in a backslash would be read past its end.
            if (++*i >= line.size()) return "escape at the end";
            const char c = line[*i];
            if (c != 'n' && c != '\\' && c != '"') return "unknown escape";
            *value += c == 'n' ? '\n' : c;
        }
        // The loop ends at a closing quote or at the end of the line; only the first is a whole
        // value.
        if (*i >= line.size()) return "unclosed label value";
        ++*i;
        return {};
    }

    // Starts with `i` on the opening brace and leaves it just after the closing one. In x{a="b"} 1
    // it moves from 1 to 2, finds the equals sign at 3, hands ReadValue position 5, gets 7 back,
    // and ends at 8, the space before the value.
    static std::string ReadLabels(const std::string& line, std::size_t* i, Labels* labels) {
        ++*i;
        while (*i < line.size() && line[*i] != '}') {
            const std::size_t eq = line.find('=', *i);
            if (eq == std::string::npos || eq + 1 >= line.size() || line[eq + 1] != '"')
                return "label without a quoted value";
            const std::string label = line.substr(*i, eq - *i);
            // Prometheus keeps label names that begin with two underscores for its own use, so an
            // exported file must not hold them.
            if (!Valid(kLabelName, label) || label.rfind("__", 0) == 0) return "bad label name";
            std::string value;
            *i = eq + 2;
            if (std::string why = ReadValue(line, i, &value); !why.empty()) return why;
            if (!labels->emplace(label, value).second) return "label given twice";
            // The comma is stepped over before the brace is looked for, so a comma after the last
            // label is accepted, as the format allows.
            if (*i < line.size() && line[*i] == ',') ++*i;
        }
        if (*i >= line.size()) return "unclosed labels";
        ++*i;
        return {};
    }

    // Checks the line from left to right (name, labels, one space, number) and only then against
    // the lines before it, so a malformed line is reported as such even when its metric is also
    // unknown.
    std::string ReadSample(const std::string& line) {
        if (line.empty() || line[0] == '#') return "neither HELP, TYPE nor sample";
        Series series;
        std::size_t i = 0;
        while (i < line.size() && line[i] != '{' && line[i] != ' ') ++i;
        series.name = line.substr(0, i);
        if (!Valid(kMetricName, series.name)) return "bad metric name";
        if (i < line.size() && line[i] == '{') {
            if (std::string why = ReadLabels(line, &i, &series.labels); !why.empty()) return why;
        }
        if (i >= line.size() || line[i] != ' ') return "no value";
        const std::string text = line.substr(i + 1);
        char* end = nullptr;
        const double value = std::strtod(text.c_str(), &end);
        // The number must reach the end of the line, so a timestamp after the value is refused.
        // Empty text needs its own test: strtod then stops at once on the terminating zero, which
        // looks like a full parse.
        if (text.empty() || *end != '\0') return "value is not a number";
        if (!m_helped.count(series.name) || !m_e.types.count(series.name))
            return "sample before its HELP and TYPE";
        // A new name closes the metric before it. With x, y, x the second line puts x among the
        // closed ones and the third finds it there. More samples of the current metric skip this
        // block.
        if (series.name != m_current) {
            if (!m_current.empty()) m_closed.insert(m_current);
            if (m_closed.count(series.name)) return "samples of a metric split";
            m_current = series.name;
        }
        return m_e.samples.emplace(series, value).second ? "" : "series given twice";
    }

    Exposition m_e;
    // Filled by HELP lines; ReadSample asks it before accepting a sample, and Read goes through it
    // at the end for names without a TYPE.
    std::set<std::string> m_helped;
    std::set<std::string> m_closed;  // metrics whose samples have ended
    std::string m_current;
};

// Takes a new reader for each text, so no HELP, TYPE or closed metric carries over from another
// file.
Exposition ReadExposition(const std::string& text) {
    return ExpositionReader().Read(text);
}

constexpr char kSuccess[] = "ostrel_backup_last_success_timestamp_seconds";
constexpr char kExit[] = "ostrel_backup_last_run_exit_status";
constexpr char kFiles[] = "ostrel_backup_last_run_files";

TEST(MetricsTextTest, EscapesLabelsAndKeepsTheLastSuccessOfAJobThatFailed) {
    // Holds a quote, a backslash and a line break, the three characters that a label value must
    // escape.
    const std::string odd = "Lab \"DVR\" \\ 1\nback";
    cli::MetricsRun ok{.labels = {{"job_line", "1"}, {"dvr", odd}, {"record_id", "3"}},
                       .started = 1767600000,
                       .ended = 1767600042.5,
                       .exitCode = 0,
                       .completed = 2,
                       .bytes = 120000,
                       .seconds = 42.5};
    // The second argument is the text of the file being replaced; here there is none yet.
    const std::string first = cli::MetricsText({ok}, "");
    const Exposition one = ReadExposition(first);
    ASSERT_EQ(one.error, "") << first;
    const Labels labels{{"job_line", "1"}, {"dvr", odd}, {"record_id", "3"}};
    // The reader decodes the labels, so finding the series under the plain name proves that
    // escaping and reading agree. For a run with exit code 0 the last success is its end time.
    EXPECT_EQ(one.Value(kSuccess, labels), 1767600042.5);
    EXPECT_EQ(one.types.at(kSuccess), "gauge");

    // The next night the job fails before it learns the DVR's name: its last success
    // and the name are those of the file it replaces; a job new to the file has none.
    cli::MetricsRun failed{.labels = {{"job_line", "1"}, {"dvr", ""}, {"record_id", "3"}},
                           .started = 1767686400,
                           .ended = 1767686410,
                           .exitCode = 3};
    cli::MetricsRun fresh{.labels = {{"job_line", "2"}, {"dvr", "Annex"}, {"record_id", "4"}},
                          .exitCode = 1};
    cli::MetricsRun skipped{.labels = {{"job_line", "3"}, {"dvr", ""}, {"record_id", "5"}},
                            .ran = false};
    const std::string second = cli::MetricsText({failed, fresh, skipped}, first);
    const Exposition two = ReadExposition(second);
    ASSERT_EQ(two.error, "") << second;
    // Looked up under the full DVR name although the failed run gave an empty one: the name was
    // taken over from the first text along with the time.
    EXPECT_EQ(two.Value(kSuccess, labels), 1767600042.5) << second;
    EXPECT_EQ(two.Value(kExit, labels), 3);
    EXPECT_FALSE(two.Has(kSuccess, {{"job_line", "2"}, {"dvr", "Annex"}, {"record_id", "4"}}));
    // A job that did not run reports no exit status, not even a zero that would read as success.
    EXPECT_FALSE(two.Has(kExit, {{"job_line", "3"}, {"dvr", ""}, {"record_id", "5"}}));

    // The strict reader refuses what the format does not allow.
    for (const char* bad :
         {"x 1\n", "# HELP x a\n# TYPE x gauge\nx{a=\"\\t\"} 1\n",
          "# HELP x a\n# TYPE x gauge\nx 1\nx 2\n",
          "# HELP x a\n# TYPE x gauge\n# HELP y b\n# TYPE y gauge\nx 1\ny 1\nx{a=\"b\"} 1\n",
          "# HELP 1x a\n# TYPE 1x gauge\n1x 1\n"}) {
        // In order: a sample without HELP and TYPE, an escape \t that the format lacks, one series
        // twice, samples of x on both sides of y, and a name that starts with a digit.
        EXPECT_NE(ReadExposition(bad).error, "") << bad;
    }
}

TEST_F(CliTest, MetricsFileTellsTheLastRunAndKeepsTheLastSuccessThroughAFailedOne) {
    const Recording third{"2026-01-05", 1, 0x01, "09_05_00", 300, 30000};
    StartDvr(ServeRecordings({m_first, third, m_second}));
    Seed(m_dvr->Port());
    const fs::path metrics = Sandbox() / "metrics" / "ostrel-backup.prom";
    fs::create_directories(metrics.parent_path());
    const QStringList options = {"--metrics", QString::fromStdString(metrics.string())};
    // A run without a jobs file has no job_line label, and since Value matches whole label sets,
    // adding one here would find nothing.
    const Labels labels{{"dvr", kServerName}, {"record_id", "3"}};

    const BackupRun good = Backup(Args(options));
    ASSERT_EQ(good.exitCode, 0) << good.err;
    const Exposition before = ReadExposition(zelvo::test::ReadFile(metrics));
    ASSERT_EQ(before.error, "");
    const double success = before.Value(kSuccess, labels);
    EXPECT_EQ(success, before.Value("ostrel_backup_last_run_end_timestamp_seconds", labels));

    // One file there already, one whose kept ".tmp" is not resumed, one copied anew.
    fs::remove(Target("2026_01_05-09_05_00-01.avi"));
    // WriteFile takes a path inside the sandbox, so the absolute target is made relative to it
    // first.
    WriteFile(fs::relative(Target("2026_01_05-09_05_00-01.avi"), Sandbox()).string() + ".tmp",
              std::string(16384, 'x'));
    fs::remove(Target("2026_01_05-09_10_00-01.avi"));
    // The three recordings now part ways: the first is still there, the one with the kept ".tmp"
    // is canceled, and the removed last one is copied again. The canceled file makes the exit
    // status 1.
    const BackupRun mixed = Backup(Args(options + QStringList{"--resume", "cancel"}));
    ASSERT_EQ(mixed.exitCode, 1) << mixed.err;
    const std::string text = zelvo::test::ReadFile(metrics);
    const Exposition after = ReadExposition(text);
    ASSERT_EQ(after.error, "") << text;
    EXPECT_EQ(after.Value(kExit, labels), 1);
    EXPECT_EQ(after.Value(kSuccess, labels), success) << text;
    for (const auto& [outcome, count] :
         {std::pair{"completed", 1}, std::pair{"existed", 1}, std::pair{"canceled", 1}}) {
        // Each outcome is a series of its own, with the outcome label added to those of the run.
        Labels withOutcome = labels;
        withOutcome["outcome"] = outcome;
        EXPECT_EQ(after.Value(kFiles, withOutcome), count) << outcome;
    }
    // The file that was already there counts as well as the copied one; the canceled one adds
    // nothing.
    EXPECT_EQ(after.Value("ostrel_backup_last_run_bytes", labels),
              static_cast<double>(m_first.size + m_second.size));
    const double start = after.Value("ostrel_backup_last_run_start_timestamp_seconds", labels);
    const double end = after.Value("ostrel_backup_last_run_end_timestamp_seconds", labels);
    EXPECT_GE(end, start);
    // The second run began after the first one's end; a second of slack is allowed between the two
    // times.
    EXPECT_GT(start, success - 1);
    EXPECT_GE(after.Value("ostrel_backup_last_run_duration_seconds", labels), 0);
    // The collector runs as a user of its own; no temporary file is left beside it.
    struct stat st {};
    ASSERT_EQ(::stat(metrics.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    // The one entry is the metrics file itself.
    EXPECT_EQ(std::distance(fs::directory_iterator(metrics.parent_path()), {}), 1);
}

TEST_F(CliTest, AJobsRunWritesOneMetricsFileForAllItsJobs) {
    StartDvr(ServeRecordings({m_first}));
    AddServer(3, kServerName, m_dvr->Port());
    // Nothing serves this port, so the second job fails while the first one can succeed.
    AddServer(5, "Gone", zelvo::test::FreeLoopbackPort());
    WriteFile("two.jobs",
              "/id:3/product:DVR/sdate:20260105090000/edate:20260105091000/ch:0/evid:00\n"
              "/id:5/product:DVR/sdate:20260105090000/edate:20260105091000/ch:0/evid:00\n");
    const fs::path metrics = Sandbox() / "ostrel-backup-two.prom";
    const QStringList jobs = {"--jobs", QString::fromStdString((Sandbox() / "two.jobs").string()),
                              "--ft-speed", "0"};
    // Without its folder and with --metrics-if-dir, there is no file and no complaint.
    const BackupRun away = Backup(
        jobs + QStringList{"--metrics-if-dir", "--metrics",
                           QString::fromStdString((Sandbox() / "none" / "x.prom").string())});
    // The 3 comes from the unreachable DVR. The first job still copies its recording here, which
    // the next run then finds.
    EXPECT_EQ(away.exitCode, 3) << away.err;
    EXPECT_FALSE(fs::exists(Sandbox() / "none"));
    EXPECT_EQ(away.err.find("metrics"), std::string::npos) << away.err;

    const BackupRun run =
        Backup(jobs + QStringList{"--metrics", QString::fromStdString(metrics.string())});
    // The run as a whole ends with the failed job's status, while the file keeps a status for each
    // job.
    EXPECT_EQ(run.exitCode, 3) << run.err;
    const std::string text = zelvo::test::ReadFile(metrics);
    const Exposition e = ReadExposition(text);
    ASSERT_EQ(e.error, "") << text;
    const Labels first{{"job_line", "1"}, {"dvr", kServerName}, {"record_id", "3"}};
    const Labels second{{"job_line", "2"}, {"dvr", "Gone"}, {"record_id", "5"}};
    EXPECT_EQ(e.Value(kExit, first), 0) << text;
    EXPECT_EQ(e.Value(kExit, second), 3) << text;
    EXPECT_TRUE(e.Has(kSuccess, first));
    EXPECT_FALSE(e.Has(kSuccess, second));
    Labels existed = first;
    existed["outcome"] = "existed";
    EXPECT_EQ(e.Value(kFiles, existed), 1);  // the run before copied it
}

}  // namespace
}  // namespace zelvo::ostrel::test
