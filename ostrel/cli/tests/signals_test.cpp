// ostrel-backup ended by a signal: the run stops cleanly (the running file's ".tmp" kept,
// the complete files in the manifest, the run marked interrupted, status 128 + N), and a
// run that was killed outright is closed by the next one.

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <csignal>
#include <set>
#include <sstream>

#include "cli_fixture.h"
#include "manifest.h"

namespace zelvo::ostrel::test {
namespace {

// A file that cannot be opened or parsed gives an empty object. Lookups in it give empty values,
// so the tests fail on their own checks.
QJsonObject ReadManifest(const fs::path& folder) {
    QFile file(QString::fromStdString((folder / cli::MANIFEST_FILE).string()));
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

// The file name starts after the first 66 characters of a line; shorter lines are skipped. As a
// set, the result ignores order, and a name listed twice counts once.
std::set<std::string> SumsNames(const fs::path& folder) {
    std::set<std::string> names;
    std::istringstream in(zelvo::test::ReadFile(folder / cli::SUMS_FILE));
    for (std::string line; std::getline(in, line);) {
        if (line.size() > 66) names.insert(line.substr(66));
    }
    return names;
}

class SignalTest : public CliTest {
  protected:
    QString Program() const {
        return QString::fromStdString((zelvo::test::BinDir() / "ostrel-backup").string());
    }
    fs::path Folder() const { return Sandbox() / "out" / kServerName; }

    // Large enough to be still under way at --ft-speed 20 when the signal is sent, after the small
    // first file is done.
    const Recording m_big{"2026-01-05", 1, 0x01, "09_10_00", 600, 2000000};
};

struct SignalCase {
    int signal;
    const char* name;
};

TEST_F(SignalTest, EachStopSignalEndsTheRunCleanlyAndTheNextRunResumesIt) {
    StartDvr(ServeRecordings({m_first, m_big}));
    Seed(m_dvr->Port());
    const fs::path first = Target("2026_01_05-09_00_00-01.avi");
    const fs::path big = Target("2026_01_05-09_10_00-01.avi");
    const fs::path tmp = big.string() + ".tmp";
    for (const SignalCase& c : {SignalCase{SIGINT, "SIGINT"}, SignalCase{SIGTERM, "SIGTERM"},
                                SignalCase{SIGHUP, "SIGHUP"}, SignalCase{SIGPIPE, "SIGPIPE"}}) {
        SCOPED_TRACE(c.name);
        // Each signal starts from an empty folder; otherwise the first file would be reported as
        // "existed" and the manifest would hold the runs of the signals before.
        fs::remove_all(Sandbox() / "out");
        QProcess run;
        run.start(Program(), Args({"--ft-speed", "20"}));
        ASSERT_TRUE(run.waitForStarted());
        // The first file is done, the second one under way.
        std::string out;
        // Reads until one whole line is there, since output may come in pieces. It also ends when
        // nothing arrives for 20 seconds, and the check below then fails.
        while (out.find('\n') == std::string::npos && run.waitForReadyRead(20000)) {
            out += run.readAllStandardOutput().toStdString();
        }
        ASSERT_EQ(out, "completed " + first.string() + "\n");
        // Three blocks of 16384 bytes, 49152 in all, so the signal surely finds a partial file
        // worth resuming.
        ASSERT_TRUE(zelvo::test::WaitFor(
            [&] { return fs::exists(tmp) && fs::file_size(tmp) >= std::uintmax_t{3} * 16384; }));
        // SIGPIPE as `ostrel-backup | head` sees it: the reader of standard output is gone.
        if (c.signal == SIGPIPE) run.closeReadChannel(QProcess::StandardOutput);
        ::kill(static_cast<pid_t>(run.processId()), c.signal);
        ASSERT_TRUE(run.waitForFinished(20000));
        // NormalExit means that the program handled the signal and returned by itself; a process
        // killed by it would count as crashed. The status is then 130 for SIGINT (2), 143 for
        // SIGTERM (15), 129 for SIGHUP (1) and 141 for SIGPIPE (13).
        EXPECT_EQ(run.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(run.exitCode(), 128 + c.signal);
        const std::string err = run.readAllStandardError().toStdString();
        EXPECT_NE(err.find(std::string("interrupted by ") + c.name), std::string::npos) << err;
        // After SIGPIPE there is no output to compare, as the reading end was closed above.
        if (c.signal != SIGPIPE) {
            EXPECT_EQ(run.readAllStandardOutput().toStdString(),
                      "canceled 2026_01_05-09_10_00-01.avi\n");
        }

        const QJsonObject manifest = ReadManifest(Folder());
        const QJsonArray runs = manifest.value("runs").toArray();
        ASSERT_EQ(runs.size(), 1);
        const QJsonObject result = runs[0].toObject().value("result").toObject();
        EXPECT_EQ(result.value("meaning").toString(), "interrupted");
        EXPECT_EQ(result.value("signal").toString(), c.name);
        EXPECT_EQ(result.value("exit").toInt(), 128 + c.signal);
        // Only the finished file has a checksum; the partial one must not be listed as complete.
        EXPECT_EQ(SumsNames(Folder()), std::set<std::string>{first.filename().string()});
        ASSERT_TRUE(fs::exists(tmp));
        // The kept file ends on a whole 16384-byte block.
        EXPECT_EQ(fs::file_size(tmp) % 16384, 0u);
        EXPECT_FALSE(fs::exists(big));

        const BackupRun again = Backup(Args({"--ft-speed", "0"}));
        EXPECT_EQ(again.exitCode, 0) << again.err;
        EXPECT_EQ(again.out, "existed " + first.string() + "\ncompleted " + big.string() + "\n");
        EXPECT_NE(again.err.find("is kept from an earlier transfer: resuming it"),
                  std::string::npos)
            << again.err;
        // Comparing every byte shows that the resumed part joins the kept one without a gap or an
        // overlap.
        EXPECT_EQ(zelvo::test::ReadFile(big), RecordingBytes(m_big));
        EXPECT_EQ(SumsNames(Folder()),
                  (std::set<std::string>{first.filename().string(), big.filename().string()}));
        // The remaining signals are skipped after a failed check.
        if (HasFailure()) break;
    }
}

// `ostrel-backup | head -n 1`: once head has gone, nothing more is written on standard
// output, and the run ends as interrupted with every complete file in its manifest.
TEST_F(SignalTest, AReaderOfTheOutputThatGoesAwayEndsTheRunAsInterrupted) {
    const Recording third{"2026-01-05", 1, 0x01, "09_20_00", 600, 60000};
    StartDvr(ServeRecordings({m_first, m_second, third}));
    Seed(m_dvr->Port());
    // The shell's own status would be that of head, so PIPESTATUS[0] is used to pass on the status
    // of the backup.
    const BackupRun run =
        RunIn(Sandbox(), "bash",
              QStringList{"-c", R"("$0" "$@" | head -n 1; exit "${PIPESTATUS[0]}")", Program()} +
                  Args({"--ft-speed", "20"}));
    EXPECT_EQ(run.exitCode, 128 + SIGPIPE) << run.err;
    EXPECT_EQ(run.out, "completed " + Target("2026_01_05-09_00_00-01.avi").string() + "\n");
    EXPECT_NE(run.err.find("interrupted by SIGPIPE"), std::string::npos) << run.err;
    const QJsonObject result =
        ReadManifest(Folder()).value("runs").toArray().last().toObject().value("result").toObject();
    EXPECT_EQ(result.value("meaning").toString(), "interrupted");
    EXPECT_EQ(result.value("signal").toString(), "SIGPIPE");
    std::set<std::string> whole;
    // Counts what is there instead of expecting a fixed number, since more files may be done
    // before the closed pipe is noticed. A partial file ends in ".avi.tmp", so its extension is
    // ".tmp" and it is left out.
    for (const auto& entry : fs::directory_iterator(Folder())) {
        if (entry.path().extension() == ".avi") whole.insert(entry.path().filename().string());
    }
    EXPECT_FALSE(whole.empty());
    EXPECT_EQ(SumsNames(Folder()), whole);
}

TEST_F(SignalTest, ARunRecordThatAKillLeftRunningIsClosedByTheNextRun) {
    StartDvr(ServeRecordings({m_first, m_big}));
    Seed(m_dvr->Port());
    QProcess run;
    run.start(Program(), Args({"--ft-speed", "20"}));
    ASSERT_TRUE(run.waitForStarted());
    // The manifest is written a little after the first file is done, saying "running".
    const fs::path manifest = Folder() / cli::MANIFEST_FILE;
    // Waits for the record on disk: SIGKILL cannot be caught, so the manifest stays exactly as
    // last written, still saying "running".
    ASSERT_TRUE(zelvo::test::WaitFor([&] {
        return fs::exists(manifest) &&
               zelvo::test::ReadFile(manifest).find("\"running\"") != std::string::npos;
    }));
    ::kill(static_cast<pid_t>(run.processId()), SIGKILL);
    ASSERT_TRUE(run.waitForFinished(20000));

    const BackupRun again = Backup(Args({"--ft-speed", "0"}));
    EXPECT_EQ(again.exitCode, 0) << again.err;
    EXPECT_NE(again.err.find("1 earlier run(s) ended without closing their record"),
              std::string::npos)
        << again.err;
    const QJsonArray runs = ReadManifest(Folder()).value("runs").toArray();
    // The next run adds its own record behind the old one and does not replace it.
    ASSERT_EQ(runs.size(), 2);
    const QJsonObject killed = runs[0].toObject().value("result").toObject();
    EXPECT_EQ(killed.value("meaning").toString(), "killed");
    EXPECT_EQ(killed.value("files").toInt(), 1);
    EXPECT_FALSE(killed.value("lastWritten").toString().isEmpty());
    // The closed record points to the run that closed it by that run's id. Its file count of 1 is
    // the first recording, done before the kill.
    EXPECT_EQ(killed.value("closedBy").toString(), runs[1].toObject().value("run").toString());
    EXPECT_EQ(runs[1].toObject().value("result").toObject().value("exit").toInt(), 0);
    // The checksums cover the file from the killed run and the one that the next run finished.
    EXPECT_EQ(SumsNames(Folder()).size(), 2u);
}

}  // namespace
}  // namespace zelvo::ostrel::test
