// ostrel-backup --verify on the backup folder: every DVR folder under it is checked.

#include <gtest/gtest.h>

#include <sstream>

#include "cli_fixture.h"
#include "manifest.h"

namespace zelvo::ostrel::test {
namespace {

TEST_F(CliTest, VerifyOfTheBackupFolderChecksEveryDvrFolderUnderIt) {
    const Recording other{"2026-01-05", 2, 0x01, "09_05_00", 600, 30000};
    StartDvr(ServeRecordings({m_first, m_second, other}));
    AddServer(3, kServerName, m_dvr->Port());
    AddServer(4, "Annex", m_dvr->Port());
    const fs::path root = Sandbox() / "backup";
    for (const char* line :
         {"/id:3/product:DVR/sdate:20260105090000/edate:20260105091000/ch:0/evid:00",
          "/id:4/product:DVR/sdate:20260105090000/edate:20260105091000/ch:1/evid:00"}) {
        const BackupRun run = Backup({"--ft-speed", "0", line});
        ASSERT_EQ(run.exitCode, 0) << run.err;
    }
    const QString program =
        QString::fromStdString((zelvo::test::BinDir() / "ostrel-backup").string());
    const fs::path lab = root / kServerName;
    const fs::path annex = root / "Annex";
    const std::string rootLines = "verified " + (annex / "2026_01_05-09_05_00-02.avi").string() +
                                  "\nverified " + (lab / "2026_01_05-09_00_00-01.avi").string() +
                                  "\nverified " + (lab / "2026_01_05-09_10_00-01.avi").string() +
                                  "\n";
    struct Case {
        fs::path folder;
        int exitCode;
        std::string out;
    };
    // The root, also written with a trailing slash; one DVR folder alone as before.
    const Case cases[] = {
        {root, 0, rootLines},
        {root.string() + "/", 0, rootLines},
        {annex, 0, "verified " + (annex / "2026_01_05-09_05_00-02.avi").string() + "\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder.string());
        const BackupRun verify =
            RunIn(Sandbox(), program, {"--verify", QString::fromStdString(c.folder.string())});
        EXPECT_EQ(verify.exitCode, c.exitCode) << verify.err;
        EXPECT_EQ(verify.out, c.out);
    }

    // A changed file in one DVR folder and a manifest that cannot be read in the other:
    // both are named and the run fails, but every folder is still looked at.
    {
        std::string bytes = zelvo::test::ReadFile(annex / "2026_01_05-09_05_00-02.avi");
        bytes[100] ^= 1;
        WriteFile("backup/Annex/2026_01_05-09_05_00-02.avi", bytes);
    }
    WriteFile("backup/" + std::string(kServerName) + "/" + cli::MANIFEST_FILE, "{ not json");
    const BackupRun broken =
        RunIn(Sandbox(), program, {"--verify", QString::fromStdString(root.string()), "--json"});
    EXPECT_EQ(broken.exitCode, 1) << broken.err;
    EXPECT_NE(broken.out.find("\"problem\":\"differs\""), std::string::npos) << broken.out;
    EXPECT_NE(broken.err.find((lab / cli::MANIFEST_FILE).string()), std::string::npos)
        << broken.err;
    EXPECT_NE(broken.out.find("\"event\":\"summary\""), std::string::npos) << broken.out;

    // A folder with no manifest in it or right under it is a usage error.
    fs::create_directories(Sandbox() / "empty" / "sub");
    const BackupRun empty = RunIn(Sandbox(), program, {"--verify", "empty"});
    EXPECT_EQ(empty.exitCode, 2);
    EXPECT_EQ(empty.out, "");
    EXPECT_NE(empty.err.find("holds no manifest.json, nor does any folder right under it"),
              std::string::npos)
        << empty.err;
}

}  // namespace
}  // namespace zelvo::ostrel::test
