/*
 * Runs the real command-line programs as child processes and hands their exit status and both
 * output streams to a test as plain values. A test starts the simulated DVR, then calls Seed or
 * AddServer with its port so that the record store and settings point there, and only then runs
 * the backup. Results land below the sandbox's "out" folder, where Target finds them. The two
 * recordings set up before each test are what the DVR is usually told to serve.
 */
#pragma once
// What the ostrel-backup tests share: runs of the program against the simulated DVR,
// with the store and settings of the engine tests.

#include <QProcess>
#include <QStringList>
#include <filesystem>
#include <string>

#include "engine_fixture.h"

namespace zelvo::ostrel::test {

namespace fs = std::filesystem;

// Ten minutes of channel 1: /ch: counts from 0, while file names and messages count from 1, so
// ch:0 yields names ending in "-01".
inline constexpr char kSpan[] =
    "/id:3/product:DVR/sdate:20260105090000/edate:20260105091000/ch:0/evid:00";

// An exit code of -1 stands for a program that did not start, ran past the time limit or crashed,
// so a comparison with any real status fails.
struct BackupRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

class CliTest : public EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        // Adjoining ten-minute recordings; the second starts at 09:10:00, the very second at which
        // kSpan ends, and still belongs to its result. The sizes differ, so mixed-up files show.
        m_first = {"2026-01-05", 1, 0x01, "09_00_00", 600, 50000};
        m_second = {"2026-01-05", 1, 0x01, "09_10_00", 600, 70000};
    }
    // The store and settings for a DVR at `port`, as the engine tests have them.
    void Seed(int port) {
        // The engine is made for the store and settings it leaves behind, then dropped, because
        // the program under test runs an engine of its own.
        MakeEngine(kSpan, port);
        m_engine.reset();
    }
    BackupRun Backup(const QStringList& arguments, const fs::path& workingFolder = {}) {
        QProcess process;
        if (!workingFolder.empty()) {
            process.setWorkingDirectory(QString::fromStdString(workingFolder.string()));
        }
        process.start(QString::fromStdString((zelvo::test::BinDir() / "ostrel-backup").string()),
                      arguments);
        BackupRun run;
        // Waits at most 60 seconds; on failure the run keeps its -1 and empty texts, and
        // QProcess's destructor kills a child still running.
        if (!process.waitForFinished(60000)) return run;
        run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        run.out = process.readAllStandardOutput().toStdString();
        run.err = process.readAllStandardError().toStdString();
        return run;
    }
    QStringList Args(const QStringList& options = {}) const {
        // The command line goes last, after the test's own options.
        return options + QStringList{"--backup-path",
                                     QString::fromStdString((Sandbox() / "out").string()), kSpan};
    }
    fs::path Target(const char* name) const { return Sandbox() / "out" / kServerName / name; }

    // Another record of the store, at `port` (the settings keep every port set so far).
    void AddServer(int id, const std::string& name, int port, const QStringList& options = {}) {
        QProcess add;
        add.start(QString::fromStdString((zelvo::test::BinDir() / "zelvo-servers").string()),
                  options + QStringList{"add", QString::number(id), QString::fromStdString(name),
                                        "127.0.0.1", "admin"});
        ASSERT_TRUE(add.waitForStarted());
        // The password goes in through standard input, and closing the channel gives the tool its
        // end of input.
        add.write((std::string(kDvrPassword) + "\n").c_str());
        add.closeWriteChannel();
        ASSERT_TRUE(add.waitForFinished());
        ASSERT_EQ(add.exitCode(), 0) << add.readAllStandardError().toStdString();
        // Lines pile up as "3=port", "4=port" because the settings file is rewritten whole each
        // time; writing just the new line would lose the earlier DVR's port.
        m_ports += std::to_string(id) + "=" + std::to_string(port) + "\n";
        WriteFile(
            "app/config/RemoteBackup.ini",
            "[OPTION]\nBackup Path=" + (Sandbox() / "backup").string() + "\n[PORT]\n" + m_ports);
    }
    // A program's exit status and standard output, run in `folder`.
    static BackupRun RunIn(const fs::path& folder, const QString& program,
                           const QStringList& arguments) {
        QProcess process;
        process.setWorkingDirectory(QString::fromStdString(folder.string()));
        process.start(program, arguments);
        BackupRun run;
        if (!process.waitForFinished(60000)) return run;
        run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        run.out = process.readAllStandardOutput().toStdString();
        run.err = process.readAllStandardError().toStdString();
        return run;
    }

    std::string m_ports;
    Recording m_first{};
    Recording m_second{};
};

}  // namespace zelvo::ostrel::test
