// ostrel-backup's two streams for their readers: the journal's priorities on standard
// error, and usage errors as JSON lines on standard output.

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <sstream>

#include "cli_fixture.h"

namespace zelvo::ostrel::test {
namespace {

// A final newline adds no empty entry, so the size is the number of lines written.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

class StreamsTest : public CliTest {
  protected:
    // The run with JOURNAL_STREAM naming its own standard error (as systemd does when it
    // connects it to the journal), or another stream.
    BackupRun BackupToJournal(const QStringList& arguments, bool matching) {
        const QString program =
            QString::fromStdString((zelvo::test::BinDir() / "ostrel-backup").string());
        const QString script =
            matching ? R"(JOURNAL_STREAM=$(stat -L -c %d:%i /proc/self/fd/2) exec "$0" "$@")"
                     : R"(JOURNAL_STREAM=$(stat -L -c %d:%i /proc/self/fd/1) exec "$0" "$@")";
        return RunIn(Sandbox(), "bash", QStringList{"-c", script, program} + arguments);
    }
};

TEST_F(StreamsTest, StandardErrorCarriesPrioritiesOnlyWhenItIsTheJournal) {
    StartDvr(ServeRecordings({m_first}));
    AddServer(3, kServerName, m_dvr->Port());
    AddServer(5, "Gone", zelvo::test::FreeLoopbackPort());
    const QString out = QString::fromStdString((Sandbox() / "out").string());
    WriteFile("gone.jobs",
              "/id:5/product:DVR/sdate:20260105090000/edate:20260105091000/ch:0/evid:00\n");
    struct Case {
        const char* what;
        QStringList arguments;
        bool journal;
        std::string line;  // a line that standard error must hold whole
    };
    // The digits are syslog priorities: 3 for an error, 4 for a warning, as when the DVR answers
    // but has nothing for the span. With a jobs file the priority stands before the job's "[1]",
    // because the journal looks for it only at the start of a line. The last two cases repeat
    // earlier runs with another stream and expect the same text without a priority.
    const Case cases[] = {
        {"unreachable DVR",
         {"/id:5/product:DVR/sdate:20260105090000/edate:20260105091000/ch:0/evid:00"},
         true,
         "<3>ostrel-backup: cannot connect to 127.0.0.1:"},
        {"nothing recorded",
         {"--backup-path", out,
          "/id:3/product:DVR/sdate:20260105200000/edate:20260105210000/ch:0/evid:00"},
         true,
         "<4>ostrel-backup: nothing recorded on Lab DVR between"},
        {"usage error", {"--speed", "1", kSpan}, true, "<3>ostrel-backup: Unknown option"},
        {"a job's line",
         {"--jobs", QString::fromStdString((Sandbox() / "gone.jobs").string())},
         true,
         "<3>[1] ostrel-backup: cannot connect to 127.0.0.1:"},
        {"another stream",
         {"/id:5/product:DVR/sdate:20260105090000/edate:20260105091000/ch:0/evid:00"},
         false,
         "ostrel-backup: cannot connect to 127.0.0.1:"},
        {"a job's line on another stream",
         {"--jobs", QString::fromStdString((Sandbox() / "gone.jobs").string())},
         false,
         "[1] ostrel-backup: cannot connect to 127.0.0.1:"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const BackupRun run = BackupToJournal(c.arguments, c.journal);
        EXPECT_NE(run.exitCode, 0);
        const auto lines = Lines(run.err);
        ASSERT_FALSE(lines.empty());
        bool found = false;
        for (const std::string& line : lines) {
            found = found || line.rfind(c.line, 0) == 0;
            // Every line has its priority, or none has.
            const bool prefixed = line.size() > 3 && line[0] == '<' && line[2] == '>';
            EXPECT_EQ(prefixed, c.journal) << line;
        }
        EXPECT_TRUE(found) << run.err;
    }
}

// The cases are an unknown option, no backup given at all, hours 25 and 26, --metrics-if-dir
// without --metrics, and a jobs file that does not exist. In the fourth, --json comes last, so the
// JSON line must not depend on the option being read before the error is met.
TEST_F(CliTest, UsageErrorsUnderJsonAreAJsonLineToo) {
    for (const QStringList& arguments :
         {QStringList{"--json", "--speed", "1", kSpan}, QStringList{"--json"},
          QStringList{"--json",
                      "/id:3/product:DVR/sdate:20260105250000/edate:20260105260000/ch:0/evid:00"},
          QStringList{"--metrics-if-dir", kSpan, "--json"},
          QStringList{"--json", "--jobs", "/nonexistent/jobs"}}) {
        SCOPED_TRACE(arguments.join(' ').toStdString());
        const BackupRun run = Backup(arguments);
        EXPECT_EQ(run.exitCode, 2);
        const auto out = Lines(run.out);
        // Standard output holds the one event and nothing else, so a program can parse it line by
        // line.
        ASSERT_EQ(out.size(), 1u) << run.out;
        const QJsonObject line =
            QJsonDocument::fromJson(QByteArray::fromStdString(out[0])).object();
        EXPECT_EQ(line.value("event").toString(), "usage-error") << out[0];
        EXPECT_EQ(line.value("exit").toInt(), 2);
        const auto err = Lines(run.err);
        ASSERT_EQ(err.size(), 2u) << run.err;
        // The JSON message is the first line of standard error without the program's name, so both
        // readers get the same words. The second line is left unchecked.
        EXPECT_EQ("ostrel-backup: " + line.value("message").toString().toStdString(), err[0]);
    }
}

}  // namespace
}  // namespace zelvo::ostrel::test
