// ostrel-backup's pieces without a DVR (job lines, the days of a span, the manifest's
// merge), and a jobs run over several simulated DVRs.

#include "jobs.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <ctime>

#include "banner_peer.h"
#include "cli_fixture.h"
#include "manifest.h"
#include "run_plan.h"

namespace zelvo::ostrel::test {
namespace {

using Words = std::vector<std::string>;

TEST(JobLineTest, SplitsAsAShellDoes) {
    const struct {
        const char* line;
        std::optional<Words> words;
    } cases[] = {
        {"  --channels 1,2   /id:1/x  ", Words{"--channels", "1,2", "/id:1/x"}},
        {"--backup-path '/srv/my backups' x", Words{"--backup-path", "/srv/my backups", "x"}},
        {R"(--backup-path "/srv/a \"b\"" x)", Words{"--backup-path", "/srv/a \"b\"", "x"}},
        {R"(a\ b '' c)", Words{"a b", "", "c"}},
        {"'not closed", std::nullopt},
        {"", Words{}},
    };
    for (const auto& c : cases) EXPECT_EQ(cli::SplitJobLine(c.line), c.words) << c.line;
}

// Both spellings have to go: "--jobs f" takes its value along, "--jobs=g" is a single word. The
// remaining words keep their order and spelling, including the single-dash "-quiet".
TEST(JobLineTest, JobsGetTheRunsOptionsButNotItsJobsAndParallel) {
    EXPECT_EQ(cli::SharedJobArguments({"--jobs", "f", "--ft-speed=0", "--parallel", "3", "--json",
                                       "--jobs=g", "--parallel=2", "-quiet"}),
              (Words{"--ft-speed=0", "--json", "-quiet"}));
    // A value that spells a run option is still the value of the option before it.
    EXPECT_EQ(
        cli::SharedJobArguments({"--backup-path", "--parallel", "--jobs", "f", "--timeout",
                                 "--metrics", "--metrics-if-dir", "d", "--", "--jobs"}),
        (Words{"--backup-path", "--parallel", "--timeout", "--metrics", "d", "--", "--jobs"}));
}

TEST(JobsFileTest, SkipsCommentsAndNamesTheBadLine) {
    const fs::path dir = fs::temp_directory_path() / ("ostrel-jobs-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    // The QFile is closed when the lambda returns, which flushes the text to disk before
    // ReadJobsFile opens the same path. Truncate keeps a longer earlier text from leaving its tail
    // behind.
    const auto write = [&](const std::string& text) {
        QFile file(QString::fromStdString((dir / "jobs").string()));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text.c_str());
    };
    std::vector<cli::Job> jobs;
    std::string error;
    write("# nightly\n\n  --channels all /id:1/a\n\t# off\n/id:2/b\n");
    ASSERT_TRUE(cli::ReadJobsFile((dir / "jobs").string(), &jobs, &error)) << error;
    ASSERT_EQ(jobs.size(), 2u);
    EXPECT_EQ(jobs[0].number, 3);
    EXPECT_EQ(jobs[1].words, Words{"/id:2/b"});
    // Three different refusals: an unclosed quote on the second line after a good first one, a
    // jobs file that names another jobs file, and a file that holds no job at all.
    for (const char* bad : {"/id:1/a\n'x\n", "--jobs other\n", "# nothing\n"}) {
        jobs.clear();
        write(bad);
        EXPECT_FALSE(cli::ReadJobsFile((dir / "jobs").string(), &jobs, &error)) << bad;
        EXPECT_NE(error.find((dir / "jobs").string()), std::string::npos) << error;
    }
    fs::remove_all(dir);
}

std::time_t Local(int year, int month, int day, int hour, int minute, int second) {
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    // -1 lets mktime work out from the current time zone whether daylight saving applies; a fixed
    // 0 or 1 could shift the result by an hour.
    t.tm_isdst = -1;
    return std::mktime(&t);
}

// Days are cut in the command line's fields: a day that the zone shortens is one day of
// the DVR's clock, with its skipped hour.
TEST(RunPlanTest, ASpanIsCutAtMidnightsOfItsOwnFields) {
    // In this zone the clocks jump from 02:00 to 03:00 on 13 March 2016, so that day lasts 23
    // hours. Cutting by adding 86400 seconds to a time_t would miss the following midnight.
    const zelvo::test::ScopedTimeZone zone("America/New_York");
    // Both ends of a piece are inclusive: one ends at 23:59:59 and the next starts at 00:00:00, so
    // no second is covered twice. The outer ends keep the times of the span itself.
    const auto pieces = cli::SplitSpanByDay({2016, 3, 12, 22, 0, 0}, {2016, 3, 14, 1, 30, 0});
    ASSERT_EQ(pieces.size(), 3u);
    const std::pair<const char*, const char*> expected[] = {
        {"20160312220000", "20160312235959"},
        {"20160313000000", "20160313235959"},
        {"20160314000000", "20160314013000"},
    };
    for (size_t i = 0; i < pieces.size(); ++i) {
        EXPECT_EQ(cli::StampOf(pieces[i].start), expected[i].first);
        EXPECT_EQ(cli::StampOf(pieces[i].end), expected[i].second);
    }
    // 02:00:00 does not exist in New York on this day, and a trip through mktime would move it.
    // The stamp must come out as it went in.
    const auto skipped = cli::SplitSpanByDay({2016, 3, 13, 2, 0, 0}, {2016, 3, 13, 3, 0, 0});
    ASSERT_EQ(skipped.size(), 1u);
    EXPECT_EQ(cli::StampOf(skipped[0].start), "20160313020000");
    // A span that ends before it starts gives no pieces at all.
    EXPECT_TRUE(cli::SplitSpanByDay({2026, 1, 5, 10, 0, 0}, {2026, 1, 5, 9, 0, 0}).empty());
    // DaysBack drops the time of day: one day back from 1 March 13:05 is 28 February at midnight,
    // across the end of the month.
    EXPECT_EQ(cli::StampOf(cli::DaysBack(Local(2026, 3, 1, 13, 5, 0), 1)), "20260228000000");

    // The piece fills the two empty date fields, and the channel argument replaces the "0".
    // Channels count from 1 in the argument and from 0 in the link, so 5 becomes ch:4.
    CommandLineValues values{"3", "VADA", "", "", "0", "02"};
    EXPECT_EQ(cli::StepCommandLine(values, pieces[1], 5),
              "/id:3/product:VADA/sdate:20160313000000/edate:20160313235959/ch:4/evid:02");
}

TEST(ManifestTest, RunsMergeAndAnUnreadableManifestIsNeverWrittenOver) {
    const fs::path dir =
        fs::temp_directory_path() / ("ostrel-manifest-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string sha(64, 'a');
    std::string error;
    cli::CManifest first(dir.string());
    // A folder without a manifest loads successfully as an empty one; only an unreadable manifest
    // makes Load fail.
    ASSERT_TRUE(first.Load(&error));
    cli::CManifest second(dir.string());
    ASSERT_TRUE(second.Load(&error));  // read before the first one saved
    first.PutFile({{"file", "a.avi"}, {"sha256", QString::fromStdString(sha)}});
    first.SetRun({{"run", "one"}});
    ASSERT_TRUE(first.Save(&error)) << error;
    second.PutFile({{"file", "b.avi"}, {"sha256", QString::fromStdString(std::string(64, 'b'))}});
    second.SetRun({{"run", "two"}});
    // This object has never seen a.avi, so Save has to take in what is on disk by now instead of
    // writing only what it loaded.
    ASSERT_TRUE(second.Save(&error)) << error;
    // Runs are matched by their "run" value, so this replaces the second entry and the array still
    // holds two.
    second.SetRun({{"run", "two"}, {"result", "done"}});  // the same run, saved again
    ASSERT_TRUE(second.Save(&error)) << error;

    cli::CManifest reread(dir.string());
    ASSERT_TRUE(reread.Load(&error));
    EXPECT_EQ(reread.FileNames(), (QStringList{"a.avi", "b.avi"}));
    EXPECT_EQ(zelvo::test::ReadFile(dir / cli::SUMS_FILE),
              sha + "  a.avi\n" + std::string(64, 'b') + "  b.avi\n");
    QFile file(QString::fromStdString((dir / cli::MANIFEST_FILE).string()));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonArray runs =
        QJsonDocument::fromJson(file.readAll()).object().value("runs").toArray();
    ASSERT_EQ(runs.size(), 2);
    EXPECT_EQ(runs[1].toObject().value("result").toString(), "done");
    // The same QFile is opened again below for writing, and open() fails on a file that is still
    // open.
    file.close();

    const std::string broken = "{\"files\": [ {\"file\": \"a.avi\"";
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(broken.c_str());
    file.close();
    cli::CManifest third(dir.string());
    EXPECT_FALSE(third.Load(&error));
    // After the failed Load the object still accepts entries, but Save must refuse and leave the
    // broken bytes as they are, so that they can still be rescued.
    third.PutFile({{"file", "c.avi"}, {"sha256", QString::fromStdString(sha)}});
    EXPECT_FALSE(third.Save(&error));
    EXPECT_EQ(zelvo::test::ReadFile(dir / cli::MANIFEST_FILE), broken);
    fs::remove_all(dir);
}

TEST_F(CliTest, AJobsRunKeepsGoingPastFailingDvrsAndSumsUpEveryJob) {
    const Recording other{"2026-01-05", 2, 0x01, "09_05_00", 600, 30000};
    StartDvr(ServeRecordings({m_first, other}));
    const BannerPeer impostor;  // an SSH server where a DVR was expected
    ASSERT_NE(impostor.Port(), 0);
    // Servers 3 and 4 are the same simulated DVR under two names, so its recordings land in two
    // separate folders.
    AddServer(3, kServerName, m_dvr->Port());
    AddServer(4, "Annex", m_dvr->Port());
    AddServer(5, "Gone", zelvo::test::FreeLoopbackPort());
    AddServer(6, "Impostor", impostor.Port());
    WriteFile("nightly.jobs",
              "# four DVRs, one of them away and one not a DVR\n"
              "/id:3/product:DVR/sdate:20260105090000/edate:20260105091000/ch:0/evid:00\n"
              "/id:5/product:DVR/sdate:20260105090000/edate:20260105091000/ch:0/evid:00\n"
              "--channels 1,2 "
              "/id:4/product:DVR/sdate:20260105090000/edate:20260105091000/ch:0/evid:00\n"
              "/id:6/product:DVR/sdate:20260105090000/edate:20260105091000/ch:0/evid:00\n");
    const QStringList jobs = {
        "--jobs",     QString::fromStdString((Sandbox() / "nightly.jobs").string()),
        "--parallel", "2",
        "--ft-speed", "0"};
    const BackupRun run = Backup(jobs);
    EXPECT_EQ(run.exitCode, 6) << run.out << run.err;  // not a DVR is the worst of them
    const fs::path backup = Sandbox() / "backup";
    EXPECT_NE(run.out.find("[2] completed " +
                           (backup / kServerName / "2026_01_05-09_00_00-01.avi").string()),
              std::string::npos)
        << run.out;
    EXPECT_NE(
        run.out.find("[4] completed " + (backup / "Annex" / "2026_01_05-09_05_00-02.avi").string()),
        std::string::npos)
        << run.out;
    for (const char* summary :
         {"job 2 exit 0 (all done)", "job 3 exit 3 (DVR unreachable)", "job 4 exit 0 (all done)",
          "job 5 exit 6 (not a DVR)", "jobs 4 exit 6 (not a DVR)"}) {
        EXPECT_NE(run.out.find(summary), std::string::npos) << summary << "\n" << run.out;
    }
    EXPECT_NE(run.err.find("[3] ostrel-backup: cannot connect to 127.0.0.1:"), std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("[5] ostrel-backup: 127.0.0.1:" + std::to_string(impostor.Port()) +
                           " (control link) is not a DVR"),
              std::string::npos)
        << run.err;
    // The link of this job says ch:0, yet channel 2 was fetched: --channels on the job's line wins
    // over the link.
    EXPECT_EQ(zelvo::test::ReadFile(backup / "Annex" / "2026_01_05-09_05_00-02.avi"),
              RecordingBytes(other));

    // The same under --json: the run ends with one summary of all jobs, in file order.
    const BackupRun json = Backup(jobs + QStringList{"--json"});
    EXPECT_EQ(json.exitCode, 6) << json.err;
    // Starting at size - 2 skips the newline that ends the output and finds the one before the
    // last line. If there is only one line, npos + 1 wraps to 0 and the whole output is taken.
    const auto lastLine = json.out.rfind('\n', json.out.size() - 2);
    const QJsonObject summary =
        QJsonDocument::fromJson(QByteArray::fromStdString(json.out.substr(lastLine + 1))).object();
    EXPECT_EQ(summary.value("event").toString(), "jobs-summary") << json.out;
    EXPECT_EQ(summary.value("exit").toInt(), 6);
    struct Expected {
        int line;
        const char* dvr;
        int exit;
        int existed;
        const char* cause;
    };
    // The first run left its files in place, so now they count as existed: one for the job limited
    // to channel 1, two for the job with both channels. The order is that of the file, although
    // two jobs run at a time.
    const Expected expected[] = {{2, kServerName, 0, 1, "none"},
                                 {3, "Gone", 3, 0, "connect-refused"},
                                 {4, "Annex", 0, 2, "none"},
                                 {5, "Impostor", 6, 0, "not-a-dvr"}};
    const QJsonArray all = summary.value("jobs").toArray();
    ASSERT_EQ(all.size(), 4) << json.out;
    for (int i = 0; i < 4; ++i) {
        const QJsonObject job = all[i].toObject();
        const Expected& e = expected[i];
        SCOPED_TRACE(e.dvr);
        EXPECT_EQ(job.value("job").toInt(), e.line);
        EXPECT_EQ(job.value("dvr").toString(), e.dvr);
        EXPECT_EQ(job.value("exit").toInt(), e.exit);
        EXPECT_EQ(job.value("completed").toInt(), 0);
        EXPECT_EQ(job.value("existed").toInt(), e.existed);
        EXPECT_EQ(job.value("canceled").toInt(), 0);
        EXPECT_EQ(job.value("cause").toObject().value("kind").toString(), e.cause);
    }
    // Nothing was transferred this time, so "bytes" includes the size of files that were already
    // there.
    EXPECT_EQ(all[0].toObject().value("bytes").toInt(), 50000);
    EXPECT_EQ(all[3].toObject().value("cause").toObject().value("port").toInt(), impostor.Port());
}

}  // namespace
}  // namespace zelvo::ostrel::test
