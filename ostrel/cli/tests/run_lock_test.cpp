// One run at a time into a DVR's backup folder: a second run is refused at its start,
// naming the folder and the first run's process, and the first goes on untouched.

#include "run_lock.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QProcess>

#include "cli_fixture.h"

namespace zelvo::ostrel::test {
namespace {

TEST_F(CliTest, ASecondRunIntoTheSameFolderIsRefusedAndTheFirstGoesOn) {
    const Recording big{"2026-01-05", 1, 0x01, "09_00_00", 600, 1500000};
    StartDvr(ServeRecordings({big}));
    Seed(m_dvr->Port());
    const fs::path target = Target("2026_01_05-09_00_00-01.avi");
    const fs::path tmp = target.string() + ".tmp";
    // About five seconds at this pace: the second run starts well inside them.
    QProcess first;
    first.start(QString::fromStdString((zelvo::test::BinDir() / "ostrel-backup").string()),
                Args({"--ft-speed", "25"}));
    ASSERT_TRUE(zelvo::test::WaitFor([&] { return fs::exists(tmp) && fs::file_size(tmp) > 0; }));

    const BackupRun second = Backup(Args({"--ft-speed", "0"}));
    EXPECT_EQ(second.exitCode, 1);
    EXPECT_EQ(second.out, "");
    const std::string folder = target.parent_path().string();
    EXPECT_EQ(second.err, "ostrel-backup: another run (process " +
                              std::to_string(first.processId()) + ") is backing up into " + folder +
                              "; this run stops\n");
    // A dry run writes nothing and may look meanwhile.
    const BackupRun dry = Backup(Args({"--dry-run"}));
    EXPECT_EQ(dry.exitCode, 0) << dry.err;

    ASSERT_TRUE(first.waitForFinished(120000));
    EXPECT_EQ(first.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first.exitCode(), 0) << first.readAllStandardError().toStdString();
    EXPECT_EQ(first.readAllStandardOutput().toStdString(), "completed " + target.string() + "\n");
    EXPECT_EQ(zelvo::test::ReadFile(target), RecordingBytes(big));
    EXPECT_FALSE(fs::exists(tmp));

    // The lock file that stays behind, with the id of a process that has ended, does not
    // hold a later run back.
    ASSERT_TRUE(fs::exists(target.parent_path() / cli::RUN_LOCK_FILE));
    const BackupRun later = Backup(Args({"--ft-speed", "0"}));
    EXPECT_EQ(later.exitCode, 0) << later.err;
    EXPECT_EQ(later.out, "existed " + target.string() + "\n");
}

TEST_F(CliTest, RunsIntoTheFoldersOfTwoDvrsDoNotHoldEachOtherBack) {
    cli::CRunLock lobby;
    cli::CRunLock gate;
    cli::CRunLock lobbyAgain;
    std::string message;
    const fs::path root = Sandbox() / "out";
    EXPECT_EQ(lobby.Acquire((root / "Lobby").string(), &message), cli::CRunLock::Result::Held);
    EXPECT_EQ(gate.Acquire((root / "Gate").string(), &message), cli::CRunLock::Result::Held);
    // The lock is the open file's, so even this process's second attempt is refused.
    EXPECT_EQ(lobbyAgain.Acquire((root / "Lobby").string(), &message), cli::CRunLock::Result::Busy);
    EXPECT_NE(message.find("(process " + std::to_string(::getpid()) + ")"), std::string::npos)
        << message;
    // A folder under a file cannot be made: left to the run's own check of the folder.
    WriteFile("out/plain", "x");
    cli::CRunLock under;
    EXPECT_EQ(under.Acquire((root / "plain" / "Lobby").string(), &message),
              cli::CRunLock::Result::NoFolder);
}

}  // namespace
}  // namespace zelvo::ostrel::test
