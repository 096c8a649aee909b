// ostrel-backup: its options and its exit status against the simulated DVR.

#include <gtest/gtest.h>

#include <QProcess>
#include <QRegularExpression>
#include <filesystem>

#include "cli_fixture.h"
#include "cli_options.h"

namespace zelvo::ostrel::test {
namespace {

using cli::ParseCliOptions;

// One command line and whether the parser has to take it.
struct OptionCase {
    std::vector<std::string> args;
    bool ok;
};

TEST(CliOptionsTest, AcceptsItsOptionsOnly) {
    // Zero dates are refused alone but taken with "--last-days 1", which supplies the span.
    // --verify and --jobs stand in place of a span, so the line without kSpan passes, while
    // --verify next to kSpan or --jobs fails.
    const OptionCase cases[] = {
        {{kSpan}, true},
        {{"--resume", "no", "--backup-path", "/b", "--ft-speed", "10", "--timeout", "5", "--quiet",
          kSpan},
         true},
        {{"--help"}, true},
        {{}, false},
        {{"--resume", "maybe", kSpan}, false},
        {{"--ft-speed", "70000", kSpan}, false},
        {{"--timeout", "0", kSpan}, false},
        {{"--timeout"}, false},
        {{"--verbose", kSpan}, false},
        {{kSpan, kSpan}, false},
        {{"/id:3/product:DVR/sdate:00000000000000/edate:00000000000000/ch:0/evid:00"}, false},
        {{"/id:3/product:DVR/ch:0/evid:00"}, false},
        {{"--ft-speed=0", "--timeout=5", kSpan}, true},
        {{"--channels", "1,2,5", kSpan}, true},
        {{"--channels=all", kSpan}, true},
        {{"--channels", "0", kSpan}, false},
        {{"--channels", "1,,2", kSpan}, false},
        {{"--channels", "33", kSpan}, false},
        {{"--last-days", "1",
          "/id:3/product:DVR/sdate:00000000000000/edate:00000000000000/ch:0/evid:00"},
         true},
        {{"--json", "--dry-run", "--no-manifest", kSpan}, true},
        {{"--verify", "/b/Lab DVR"}, true},
        {{"--verify", "/b/Lab DVR", kSpan}, false},
        {{"--jobs", "nightly.jobs", "--parallel", "8", "--ft-speed", "0"}, true},
        {{"--jobs", "nightly.jobs", "--parallel", "0"}, false},
        {{"--jobs", "nightly.jobs", "--verify", "/b"}, false},
        {{"--version"}, true},
    };
    for (const OptionCase& c : cases) {
        std::string error;
        const auto options = ParseCliOptions(c.args, &error);
        // The empty argument list is one of the cases, so its first word must not be read for the
        // message.
        EXPECT_EQ(options.has_value(), c.ok) << (c.args.empty() ? "" : c.args[0]) << " " << error;
        if (!c.ok) {
            // A refusal has to explain itself: the caller has nothing but this text to show the
            // user.
            EXPECT_FALSE(error.empty());
        }
    }
    std::string error;
    // From here on the parsed values are checked, not just acceptance. A speed of 0 is a valid
    // setting and must come through as 0, and a timeout that was not given is 60 seconds.
    const auto options = ParseCliOptions({"--resume", "cancel", "--ft-speed", "0", kSpan}, &error);
    ASSERT_TRUE(options);
    EXPECT_EQ(options->resumeAnswer, Answer::Cancel);
    EXPECT_EQ(options->ftSpeed, 0);
    EXPECT_EQ(options->timeoutSeconds, 60);
    // Without --resume a kept partial file is continued.
    EXPECT_EQ(ParseCliOptions({kSpan}, &error)->resumeAnswer, Answer::Yes);
    const auto channels = ParseCliOptions({"--channels", "5,2,5", "--parallel=3", kSpan}, &error);
    ASSERT_TRUE(channels);
    // "5,2,5" becomes 5, 2: a repeated channel is dropped and the order of first mention stays, so
    // channels are not sorted.
    EXPECT_EQ(channels->channels, (std::vector<int>{5, 2}));
    EXPECT_FALSE(channels->allChannels);
    EXPECT_EQ(channels->parallel, 3);
    EXPECT_TRUE(channels->manifest);
}

// The words as the shared option table reads them, and the error that names the option.
TEST(CliOptionsTest, ReadsTheWordsAndNamesTheOptionOfAMistake) {
    // Here the exact message counts, whereas the test above only asks that there is one.
    const struct {
        std::vector<std::string> args;
        const char* error;  // "" for a line that is taken
    } cases[] = {
        {{"--speed", "1", kSpan}, "Unknown option 'speed'."},
        {{"--timeout"}, "Missing value after '--timeout'."},
        {{"--quiet=yes", kSpan}, "Unexpected value after '--quiet'."},
        // Values are checked before --help is looked at; the line's combination is not.
        {{"--timeout", "0", "--help"}, "--timeout takes seconds from 1 to 86400"},
        {{"--help", kSpan, kSpan}, ""},
        {{"-h"}, ""},
        {{"-quiet", "-json", "--", kSpan}, ""},
        {{kSpan, "--dry-run"}, ""},
        // A later word overrides an earlier one.
        {{"--timeout", "0", "--timeout=5", kSpan}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.front());
        std::string error;
        const auto options = ParseCliOptions(c.args, &error);
        // An empty expected text means success, and the comparison below then also requires that a
        // successful parse leaves the error empty.
        EXPECT_EQ(options.has_value(), c.error[0] == '\0');
        EXPECT_EQ(error, c.error);
    }
    std::string error;
    // Options are still read after the command line, and the range check applies to the value that
    // remains: 0 alone would be refused, but 5 has replaced it by then.
    const auto late = ParseCliOptions({kSpan, "--json", "--timeout", "0", "--timeout=5"}, &error);
    ASSERT_TRUE(late) << error;
    EXPECT_TRUE(late->json);
    EXPECT_EQ(late->timeoutSeconds, 5);
    EXPECT_EQ(late->commandLine, kSpan);
}

// The second run starts from the files the first one left in the same sandbox. It must report them
// as "existed" rather than copy them again, and still end with status 0, so a repeated backup
// counts as a success.
TEST_F(CliTest, BacksUpTheSpanThenFindsItDone) {
    StartDvr(ServeRecordings({m_first, m_second}));
    Seed(m_dvr->Port());
    const BackupRun first = Backup(Args());
    EXPECT_EQ(first.exitCode, 0) << first.err;
    const fs::path a = Target("2026_01_05-09_00_00-01.avi");
    const fs::path b = Target("2026_01_05-09_10_00-01.avi");
    // The whole output is compared, which fixes the order of the files and rules out any extra
    // line on standard output.
    EXPECT_EQ(first.out, "completed " + a.string() + "\ncompleted " + b.string() + "\n");
    EXPECT_EQ(zelvo::test::ReadFile(a), RecordingBytes(m_first));
    EXPECT_EQ(zelvo::test::ReadFile(b), RecordingBytes(m_second));

    const BackupRun again = Backup(Args());
    EXPECT_EQ(again.exitCode, 0) << again.err;
    EXPECT_EQ(again.out, "existed " + a.string() + "\nexisted " + b.string() + "\n");
}

TEST_F(CliTest, ProgressOnATerminalShowsTheJobAndANonNegativeRate) {
    StartDvr(ServeRecordings({m_first, m_second}));
    Seed(m_dvr->Port());
    // script(1) gives the run a terminal; its output is what the terminal showed.
    QString command = QString::fromStdString((zelvo::test::BinDir() / "ostrel-backup").string());
    // The shell started by script splits the command again, so each argument is put in single
    // quotes; the sandbox path or the span then stays one word.
    for (const QString& word : Args({"--ft-speed", "40"})) command += " '" + word + "'";
    // With -e script returns the program's own exit status, which the check below relies on. The
    // terminal merges both streams, so the progress bar and the result lines are both found in
    // run.out.
    const BackupRun run = RunIn(Sandbox(), "script", {"-qec", command, "/dev/null"});
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    const QString shown = QString::fromStdString(run.out);
    EXPECT_TRUE(shown.contains("file 1/2")) << run.out;
    EXPECT_TRUE(shown.contains("file 2/2")) << run.out;
    // Some drawn line must have the complete form: bytes done and total in MB, a whole rate, and
    // the time left, which may be "--:--" while there is no estimate.
    EXPECT_TRUE(shown.contains(
        QRegularExpression(R"(\d+\.\d/~?\d+\.\d MB \d+ KB/s (\d+:\d\d|--:--) left)")))
        << run.out;
    // Searches everything that was drawn, so a single negative rate at any moment, for instance
    // when the next file starts from zero, fails the test.
    EXPECT_FALSE(shown.contains(QRegularExpression(R"(-\d+ KB/s)"))) << run.out;
    EXPECT_TRUE(shown.contains(
        "completed " + QString::fromStdString(Target("2026_01_05-09_10_00-01.avi").string())));
}

TEST_F(CliTest, RelativeBackupPathIsTakenFromTheWorkingFolder) {
    StartDvr(ServeRecordings({m_first}));
    Seed(m_dvr->Port());
    // The expected path is resolved first because the program prints an absolute path built from
    // its working folder, which the system reports without symbolic links. "new/backups" does not
    // exist yet, so the run has to create it.
    const fs::path work = fs::canonical(Sandbox()) / "work";
    fs::create_directories(work);
    const BackupRun run = Backup({"--backup-path", "new/backups/", kSpan}, work);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    const fs::path a = work / "new" / "backups" / kServerName / "2026_01_05-09_00_00-01.avi";
    EXPECT_EQ(run.out, "completed " + a.string() + "\n");
    EXPECT_EQ(zelvo::test::ReadFile(a), RecordingBytes(m_first));
}

TEST_F(CliTest, DeclinedResumeIsACanceledFile) {
    StartDvr(ServeRecordings({m_first, m_second}));
    Seed(m_dvr->Port());
    // Plants a partial file under the name the transfer itself would use, the target plus ".tmp".
    // WriteFile takes a path relative to the sandbox, hence the conversion.
    WriteFile(fs::relative(Target("2026_01_05-09_00_00-01.avi"), Sandbox()).string() + ".tmp",
              std::string(16384, 'x'));
    const BackupRun run = Backup(Args({"--resume", "cancel"}));
    // One declined file is enough for status 1, even though the other file is completed
    // afterwards; declining does not stop the run.
    EXPECT_EQ(run.exitCode, 1) << run.err;
    // A canceled file is named without its folder, unlike a completed one, since nothing exists at
    // the target path to point to.
    EXPECT_NE(run.out.find("canceled 2026_01_05-09_00_00-01.avi\n"), std::string::npos);
    EXPECT_NE(run.out.find("completed " + Target("2026_01_05-09_10_00-01.avi").string()),
              std::string::npos);
    EXPECT_NE(run.err.find("2026_01_05-09_00_00-01.avi.tmp is kept from an earlier transfer: "
                           "leaving it (--resume cancel)"),
              std::string::npos)
        << run.err;
}

TEST_F(CliTest, LostLinkCancelsTheRunningAndTheWaitingFile) {
    // The DVR is told to drop the data link during the transfer, while the first file runs and the
    // second still waits.
    StartDvr(ServeRecordings({m_first, m_second}) + QStringList{"--fault", "drop-data=2"});
    Seed(m_dvr->Port());
    const BackupRun run = Backup(Args());
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_EQ(run.out,
              "canceled 2026_01_05-09_00_00-01.avi\ncanceled 2026_01_05-09_10_00-01.avi\n");
    // The message names the data port rather than the control port the test seeded, so the reader
    // learns which of the two links failed.
    const std::string lost =
        "the link to 127.0.0.1:" + std::to_string(m_dvr->DataPort()) + " (data link) was lost";
    EXPECT_NE(run.err.find("2026_01_05-09_00_00-01.avi canceled: " + lost), std::string::npos)
        << run.err;
    // The waiting file never started, yet it gets its own line with the same cause, so each ticked
    // file has an outcome.
    EXPECT_NE(run.err.find("2026_01_05-09_10_00-01.avi canceled: " + lost), std::string::npos)
        << run.err;
}

TEST_F(CliTest, TransferWithoutProgressGivesUpAfterTheTimeout) {
    StartDvr(ServeRecordings({m_first, m_second}));
    Seed(m_dvr->Port());
    // At this pace the first block would be asked for only after two minutes. The limit
    // leaves the connect, login and search time to finish on a loaded machine.
    const BackupRun run = Backup(Args({"--timeout", "4", "--ft-speed", "65535"}));
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_EQ(run.out,
              "canceled 2026_01_05-09_00_00-01.avi\ncanceled 2026_01_05-09_10_00-01.avi\n");
    EXPECT_NE(run.err.find("no progress for 4 seconds"), std::string::npos) << run.err;
    // A file that was stopped must not appear under its final name, where a later run could take
    // it for a finished one.
    EXPECT_FALSE(fs::exists(Target("2026_01_05-09_00_00-01.avi")));
    // The DVR has to be told to stop as well. Its log is waited for because the line may be
    // written after the program has already ended.
    EXPECT_TRUE(m_dvr->WaitForLogLine("TRANSFER stop"));
}

// A DVR that pauses in the middle of a file (a disk spinning up) for longer than the
// window's default block timeout: the run's --timeout is the file's bound.
TEST_F(CliTest, APauseShorterThanTheTimeoutCompletesTheFile) {
    StartDvr(ServeRecordings({m_first}) + QStringList{"--fault", "late-block=2:7000"});
    Seed(m_dvr->Port());
    const BackupRun run = Backup(Args({"--timeout", "30"}));
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "completed " + Target("2026_01_05-09_00_00-01.avi").string() + "\n");
    EXPECT_EQ(zelvo::test::ReadFile(Target("2026_01_05-09_00_00-01.avi")), RecordingBytes(m_first));
    // Proves that the pause really took place, and once only; without this the test would also
    // pass if the DVR had sent everything at once.
    EXPECT_EQ(m_dvr->LogLinesWith("late block=2").size(), 1u);
}

// Two records whose names make one folder ("a/b" and "a" newline "b", added despite the
// store's refusal): the second DVR's recordings are neither written into the first one's
// folder nor taken for its files of the same names.
TEST_F(CliTest, ASecondRecordOfTheSameFolderCopiesNothingThere) {
    StartDvr(ServeRecordings({m_first}));
    // Equal name and size leave the content as the only difference, so a check by name and size
    // would wrongly report the second DVR's file as existing.
    const std::string other(m_first.size, 'o');  // same name and size, another DVR's bytes
    WriteFile("recordings-b/2026-01-05/01-01/09_00_00-600.avi", other);
    zelvo::dvrsim::testing::DvrsimProcess second(
        {"--recordings", QString::fromStdString((Sandbox() / "recordings-b").string())});
    ASSERT_TRUE(second.IsListening()) << second.ErrorText();
    // The slash in "a/b" becomes an underscore in the folder name, so this record and "a_b" below
    // both lead to out/a_b. The second one needs the extra option to get past the store's refusal.
    AddServer(3, "a/b", m_dvr->Port());
    AddServer(4, "a_b", second.Port(), {"--allow-duplicate-name"});
    const QString out = QString::fromStdString((Sandbox() / "out").string());
    const auto line = [](int id) {
        return QString("/id:%1/product:DVR/sdate:20260105090000/edate:20260105091000/ch:0/evid:00")
            .arg(id);
    };
    const fs::path target = Sandbox() / "out" / "a_b" / "2026_01_05-09_00_00-01.avi";

    // This run must come first: it makes the folder belong to record 3, and the next run is
    // refused because of that.
    const BackupRun first = Backup({"--backup-path", out, line(3)});
    ASSERT_EQ(first.exitCode, 0) << first.err;
    EXPECT_EQ(zelvo::test::ReadFile(target), RecordingBytes(m_first));

    const BackupRun run = Backup({"--backup-path", out, line(4)});
    EXPECT_EQ(run.exitCode, 1) << run.err;
    // The file is reported as canceled, not as "existed", although a file of that name and size is
    // there.
    EXPECT_EQ(run.out, "canceled 2026_01_05-09_00_00-01.avi\n");
    EXPECT_NE(run.err.find("holds the backups of DVR record 3"), std::string::npos) << run.err;
    EXPECT_EQ(zelvo::test::ReadFile(target), RecordingBytes(m_first));
    // The refusal comes before the transfer: the second DVR was never asked for a block.
    EXPECT_TRUE(second.LogLinesWith("BLOCK_REQUEST").empty());
}

TEST_F(CliTest, EachOutcomeHasItsOwnStatusAndNamesWhatFailed) {
    const QString out = QString::fromStdString((Sandbox() / "out").string());
    const QStringList span = {"--backup-path", out, kSpan};
    // One row for each outcome: the DVR's recordings, the arguments, the expected status and a
    // part of the error text.
    struct Case {
        const char* what;
        QStringList dvr;  // empty: no DVR listens
        QStringList arguments;
        int status;
        std::string errorText;
    };
    const QStringList served = ServeRecordings({m_first});
    // Status 2 is a wrong request, 3 an unknown record and 5 an empty span. In "2,9" channel 2
    // exists, yet the one wrong number ends the run. For ch:99 the message says channel 100, as it
    // counts from 1.
    const Case cases[] = {
        {"done", served, span, 0, ""},
        {"channel above the DVR's count",
         served,
         {"--backup-path", out, "--channels", "2,9", kSpan},
         2,
         "channel 9 is not one of the DVR's: Lab DVR has 4 channels"},
        {"/ch: above the DVR's count",
         served,
         {"--backup-path", out,
          "/id:3/product:DVR/sdate:20260105090000/edate:20260105091000/ch:99/evid:00"},
         2,
         "channel 100 is not one of the DVR's"},
        {"unknown record",
         served,
         {"/id:99/product:DVR/sdate:20260105090000/edate:20260105091000/ch:0/evid:00"},
         3,
         "the DVR record store has no DVR with the id 99"},
        {"span without recordings",
         served,
         {"--backup-path", out,
          "/id:3/product:DVR/sdate:20260105200000/edate:20260105210000/ch:0/evid:00"},
         5,
         "ostrel-backup: nothing recorded on Lab DVR between 2026-01-05 20:00:00 and 2026-01-05 "
         "21:00:00\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a fresh DVR, and Seed must follow its start because the settings need the
        // new port.
        m_dvr.reset();
        if (!c.dvr.isEmpty()) StartDvr(c.dvr);
        Seed(m_dvr ? m_dvr->Port() : zelvo::test::FreeLoopbackPort());
        // Files and the manifest of the "done" case would otherwise remain and break the manifest
        // check of the later cases.
        fs::remove_all(Sandbox() / "out");
        const BackupRun run = Backup(c.arguments);
        EXPECT_EQ(run.exitCode, c.status) << run.err;
        EXPECT_NE(run.err.find(c.errorText), std::string::npos) << run.err;
        if (c.status != 0) {
            // These failures come before any file is transferred, so there is no outcome line on
            // standard output and no manifest claiming a backup.
            EXPECT_TRUE(run.out.empty()) << run.out;
            EXPECT_FALSE(fs::exists(Sandbox() / "out" / kServerName / "manifest.json"));
        }
    }
}

TEST_F(CliTest, UsageErrorsAreOneLineWithAHintAndStatus2) {
    for (const QStringList& arguments :
         {QStringList{}, QStringList{"/id:3/product:DVR/sdate:00000000000000/edate:0/ch:0/evid:00"},
          QStringList{"--speed", "1", kSpan}, QStringList{"--ft-speed=fast", kSpan},
          QStringList{"--verify"}, QStringList{"--jobs", "/nonexistent/jobs"}}) {
        // No DVR is started or seeded here: a usage error has to be found from the arguments
        // alone. A jobs file that cannot be opened counts as one too.
        const BackupRun run = Backup(arguments);
        EXPECT_EQ(run.exitCode, 2) << arguments.join(' ').toStdString();
        EXPECT_TRUE(run.out.empty());
        const auto firstLine = run.err.find('\n');
        // Has to stop the test on failure, because the position is used below to cut the text.
        ASSERT_NE(firstLine, std::string::npos);
        // The prefix is 15 characters long, including the space after the colon.
        EXPECT_EQ(run.err.substr(0, 15), "ostrel-backup: ") << run.err;
        // Everything after the first line must be exactly the hint, which also proves that the
        // error itself takes one line.
        EXPECT_EQ(run.err.substr(firstLine + 1), "Try 'ostrel-backup --help'.\n") << run.err;
    }
    const BackupRun help = Backup({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.out.find("--resume"), std::string::npos);
    EXPECT_NE(help.out.find("0 is unpaced"), std::string::npos);
    // Requested help is a result, so it goes to standard output with status 0, while the usage
    // errors above leave that stream empty.
    EXPECT_TRUE(help.err.empty());
    const BackupRun version = Backup({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    // Searching backwards from position 0 can match only at the start, so this checks the prefix
    // without fixing the version that follows.
    EXPECT_EQ(version.out.rfind("ostrel-backup ", 0), 0u) << version.out;
}

}  // namespace
}  // namespace zelvo::ostrel::test
