// ostrel-backup over several days and channels, and the manifest it keeps.

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <csignal>
#include <ctime>
#include <set>
#include <sstream>
#include <thread>

#include "cli_fixture.h"
#include "manifest.h"

namespace zelvo::ostrel::test {
namespace {

// Lower-case hex, 64 characters, the form in which the simulator's list, the manifest and the JSON
// output are compared with it as plain text.
std::string Sha256(const std::string& bytes) {
    return QCryptographicHash::hash(QByteArray::fromStdString(bytes), QCryptographicHash::Sha256)
        .toHex()
        .toStdString();
}

// A file that cannot be opened or does not parse gives an empty object, so a missing manifest
// shows up in the callers as a wrong count or an empty value, not as a crash.
QJsonObject ReadJson(const fs::path& path) {
    QFile file(QString::fromStdString(path.string()));
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

// A newline at the end adds no empty last line: "a\nb\n" gives two lines and empty text gives
// none, so the size can be compared with a number of files.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Adds the expected side of the comparisons to the CLI fixture: names and hashes come from the
// simulator and not from anything the backup wrote.
class SpanTest : public CliTest {
  protected:
    // The simulator's own list of its made-up files: "DAY_HH_MM_SS-CC.avi" -> SHA-256,
    // for the channels asked for.
    std::map<std::string, std::string> Listed(const QStringList& dvrArguments,
                                              const std::set<int>& channels) {
        // The arguments must be the ones given to StartDvr, or the list describes other files than
        // those the running simulator serves.
        const BackupRun list =
            RunIn(Sandbox(), QString::fromStdString((zelvo::test::BinDir() / "dvrsim").string()),
                  dvrArguments + QStringList{"--list"});
        std::map<std::string, std::string> files;
        for (const std::string& line : Lines(list.out)) {
            std::istringstream fields(line);
            std::string day, mask, index, start, duration, size, sha;
            int channel = 0;
            // All eight fields have to be read, with a number for the channel; a heading or any
            // other line that does not fit is passed over.
            if (!(fields >> day >> channel >> mask >> index >> start >> duration >> size >> sha)) {
                continue;
            }
            if (!channels.count(channel)) continue;
            // Day 2026-01-05, start 09:00:00 and channel 1 become "2026_01_05-09_00_00-01.avi",
            // the name the backup gives its copy.
            std::replace(day.begin(), day.end(), '-', '_');
            std::replace(start.begin(), start.end(), ':', '_');
            char name[64];
            std::snprintf(name, sizeof name, "%s-%s-%02d.avi", day.c_str(), start.c_str(), channel);
            // The map sorts by name, which means by day, then start, then channel; the first test
            // relies on that order when it picks files by position.
            files[name] = sha;
        }
        return files;
    }
};

// Takes one folder through its whole life: a first copy, a run with nothing to copy, a check,
// damage, and a run after the damage. Each step works on what the one before it left, so their
// order matters.
TEST_F(SpanTest, ThreeDaysOverTwoChannelsEndInAManifestThatSha256sumAndVerifyCheck) {
    const QStringList dvr = {"--days", "3", "--files-per-channel", "2", "--file-size", "40000"};
    StartDvr(dvr);
    Seed(m_dvr->Port());
    const QString out = QString::fromStdString((Sandbox() / "out").string());
    const QStringList arguments = {
        "--backup-path",
        out,
        "--channels",
        "1,3",
        "--ft-speed",
        "0",
        "/id:3/product:DVR/sdate:20260105000000/edate:20260107235959/ch:0/evid:00"};
    const BackupRun run = Backup(arguments);
    ASSERT_EQ(run.exitCode, 0) << run.err;

    const fs::path folder = Sandbox() / "out" / kServerName;
    const auto expected = Listed(dvr, {1, 3});
    ASSERT_EQ(expected.size(), 12u);  // 3 days x 2 channels x 2 files
    std::map<std::string, std::string> written;
    // Every line of the output has to be a "completed" line for this folder; rfind with position 0
    // is a test for how the line starts.
    for (const std::string& line : Lines(run.out)) {
        ASSERT_EQ(line.rfind("completed " + folder.string() + "/", 0), 0u) << line;
        // Only what follows the last slash counts, so the word "completed" at the front of the
        // line does no harm.
        const std::string name = fs::path(line).filename().string();
        written[name] = Sha256(zelvo::test::ReadFile(folder / name));
    }
    // Comparing whole maps catches a file that is missing, one too many, or one whose bytes on
    // disk are not the simulator's.
    EXPECT_EQ(written, expected);

    const QJsonObject manifest = ReadJson(folder / cli::MANIFEST_FILE);
    const QJsonArray files = manifest.value("files").toArray();
    ASSERT_EQ(files.size(), 12);
    for (const auto& value : files) {
        const QJsonObject entry = value.toObject();
        const std::string name = entry.value("file").toString().toStdString();
        EXPECT_EQ(entry.value("sha256").toString().toStdString(), expected.at(name)) << name;
        EXPECT_EQ(entry.value("dvr").toString().toStdString(), kServerName);
        EXPECT_EQ(entry.value("size").toInt(), 40000);
        // The channel is the two digits before ".avi": a name ending in "-03.avi" gives "03",
        // hence 3.
        EXPECT_EQ(entry.value("channel").toInt(), std::stoi(name.substr(name.size() - 6, 2)));
        // This compares text, which follows time as long as both values are written year first in
        // the same form.
        EXPECT_LT(entry.value("start").toString(), entry.value("end").toString());
    }
    EXPECT_EQ(manifest.value("runs").toArray().size(), 1);

    // Runs inside the folder because the sums file names its files relative to it. With --strict a
    // badly formed line fails too, and each good file gives one line, hence twelve below.
    const BackupRun sums = RunIn(folder, "sha256sum", {"-c", "--strict", cli::SUMS_FILE});
    EXPECT_EQ(sums.exitCode, 0) << sums.out << sums.err;
    EXPECT_EQ(Lines(sums.out).size(), 12u);

    // A second run finds every file there, checks it against the manifest and merges
    // its own run into it.
    const BackupRun again = Backup(arguments);
    EXPECT_EQ(again.exitCode, 0) << again.err;
    // The twelve files are still reported, one line each, but none as "completed", since nothing
    // was copied again.
    EXPECT_EQ(Lines(again.out).size(), 12u);
    EXPECT_EQ(again.out.find("completed"), std::string::npos);
    const QJsonObject merged = ReadJson(folder / cli::MANIFEST_FILE);
    // Files merge by name and stay at twelve, while the list of runs grows from one to two.
    EXPECT_EQ(merged.value("files").toArray().size(), 12);
    EXPECT_EQ(merged.value("runs").toArray().size(), 2);

    const auto ostrelBackup =
        QString::fromStdString((zelvo::test::BinDir() / "ostrel-backup").string());
    const QString folderText = QString::fromStdString(folder.string());
    EXPECT_EQ(RunIn(Sandbox(), ostrelBackup, {"--verify", folderText}).exitCode, 0);

    // One byte flipped and one file gone: both sha256sum and --verify name them.
    const fs::path victim = folder / std::next(expected.begin(), 4)->first;
    std::string bytes = zelvo::test::ReadFile(victim);
    // Flipping a bit keeps the size at 40000, so only the hash can tell that the file has changed.
    bytes[1000] = static_cast<char>(bytes[1000] ^ 0x01);
    // WriteFile is given a path relative to the sandbox, so the full path is cut down first.
    WriteFile(fs::relative(victim, Sandbox()), bytes);
    const fs::path gone = folder / std::next(expected.begin(), 7)->first;
    fs::remove(gone);
    EXPECT_NE(RunIn(folder, "sha256sum", {"-c", "--quiet", cli::SUMS_FILE}).exitCode, 0);
    const BackupRun verify = RunIn(Sandbox(), ostrelBackup, {"--verify", folderText});
    EXPECT_EQ(verify.exitCode, 1);
    EXPECT_NE(verify.out.find("differs " + victim.string()), std::string::npos) << verify.out;
    EXPECT_NE(verify.out.find("missing " + gone.string()), std::string::npos) << verify.out;
    // A problem does not end the check: ten files that match, one that differs and one that is
    // missing still make twelve lines.
    EXPECT_EQ(Lines(verify.out).size(), 12u);

    // The flipped file is found "existed" again, but not taken for the one copied.
    const BackupRun third = Backup(arguments);
    // The removed file is copied again, but the flipped one is left as a problem, so the run as a
    // whole does not count as done.
    EXPECT_EQ(third.exitCode, 1);
    EXPECT_NE(third.err.find(victim.string() + " differs from its manifest entry"),
              std::string::npos)
        << third.err;
    EXPECT_NE(third.out.find("completed " + gone.string()), std::string::npos);
    // The file copied again must not get a second entry, nor may the flipped one lose its own.
    EXPECT_EQ(ReadJson(folder / cli::MANIFEST_FILE).value("files").toArray().size(), 12);
}

// A span that names no real time is a usage error: one line naming the field, status 2,
// and nothing asked of the DVR or written.
TEST_F(SpanTest, ASpanThatNamesNoTimeIsAUsageError) {
    StartDvr(ServeRecordings({m_first, m_second}));
    Seed(m_dvr->Port());
    const auto line = [](const char* sdate, const char* edate) {
        return QString("/id:3/product:DVR/sdate:%1/edate:%2/ch:0/evid:00").arg(sdate, edate);
    };
    // In each row the rest of the line is well formed, so the message can only come from the field
    // under test. Where both times are wrong, as with month 13 and 30 February, the one named is
    // /sdate. The last row has 10 digits in place of 14.
    const struct {
        QString commandLine;
        std::string error;
    } cases[] = {
        {line("20260105240000", "20260106010000"),
         "/sdate:20260105240000: hour 24 does not exist (hours run 00-23)"},
        {line("20260105250000", "20260106010000"),
         "/sdate:20260105250000: hour 25 does not exist (hours run 00-23)"},
        {line("20260105090000", "20260105096000"),
         "/edate:20260105096000: minute 60 does not exist (minutes run 00-59)"},
        {line("20260105090060", "20260105091000"),
         "/sdate:20260105090060: second 60 does not exist (seconds run 00-59)"},
        {line("20261305090000", "20261305100000"),
         "/sdate:20261305090000: month 13 does not exist (months run 01-12)"},
        {line("20260230090000", "20260230100000"),
         "/sdate:20260230090000: 30 February 2026 does not exist"},
        {line("20260105091000", "20260105090000"),
         "/edate:20260105090000 lies before /sdate:20260105091000"},
        {line("20260105090000", "2026010510"),
         "/edate:2026010510: not a date and time (YYYYMMDDhhmmss)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.commandLine.toStdString());
        const BackupRun run = Backup(
            {"--backup-path", QString::fromStdString((Sandbox() / "out").string()), c.commandLine});
        EXPECT_EQ(run.exitCode, 2);
        // The whole of stderr is compared, so a second message or a missing hint fails as well.
        EXPECT_EQ(run.err, "ostrel-backup: " + c.error + "\nTry 'ostrel-backup --help'.\n");
        EXPECT_TRUE(run.out.empty()) << run.out;
    }
    // Looked at after the loop, so it covers all the cases: the simulator was running and its port
    // was known, yet no run connected to it.
    EXPECT_TRUE(DvrLog("connect").empty());
    EXPECT_FALSE(fs::exists(Sandbox() / "out"));
}

// The DVR keeps its own clock: files at 02:10 and 02:40 of the night New York skips from
// 02:00 to 03:00 are in the span 02:00-03:00 that the command line names.
TEST_F(SpanTest, ASpanInTheHourTheZoneSkipsFindsTheDvrsFiles) {
    const zelvo::test::ScopedTimeZone zone("America/New_York");
    const Recording early{"2016-03-13", 1, 0x01, "02_10_00", 600, 30000};
    const Recording late{"2016-03-13", 1, 0x01, "02_40_00", 600, 20000};
    StartDvr(ServeRecordings({early, late}));
    Seed(m_dvr->Port());
    const BackupRun run =
        Backup({"--backup-path", QString::fromStdString((Sandbox() / "out").string()),
                "/id:3/product:DVR/sdate:20160313020000/edate:20160313030000/ch:0/evid:00"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    for (const Recording& r : {early, late}) {
        // The recording gives its day with dashes, while the file name has underscores: 2016-03-13
        // becomes 2016_03_13.
        const fs::path target = Target(("2016_03_13-" + r.start + "-01.avi").c_str());
        EXPECT_NE(run.out.find("completed " + target.string()), std::string::npos) << run.out;
        EXPECT_EQ(zelvo::test::ReadFile(target), RecordingBytes(r));
    }
    // Any part that is missing on the way down reads as an empty value, so a bad manifest fails
    // the comparisons below and does not crash.
    const QJsonObject span = ReadJson(Sandbox() / "out" / kServerName / cli::MANIFEST_FILE)
                                 .value("runs")
                                 .toArray()
                                 .at(0)
                                 .toObject()
                                 .value("span")
                                 .toObject();
    // 02:00 does not exist in New York that night, so the start is written without an offset.
    // 03:00 does exist, as the first moment of daylight time, and carries -04:00.
    EXPECT_EQ(span.value("start").toString(), "2016-03-13T02:00:00");
    EXPECT_EQ(span.value("end").toString(), "2016-03-13T03:00:00-04:00");
}

// Uses the real clock, so the simulator's days are worked out from now: it serves yesterday and
// today, one file per channel and day.
TEST_F(SpanTest, LastDaysRunsFromMidnightDaysAgoUpToNow) {
    // 24 x 3600 = 86400 seconds back; localtime_r then turns that moment into a calendar day of
    // the local zone.
    std::time_t now = std::time(nullptr) - std::time_t{24} * 3600;
    std::tm local{};
    localtime_r(&now, &local);
    char yesterday[16];
    std::strftime(yesterday, sizeof yesterday, "%Y-%m-%d", &local);
    const QStringList dvr = {"--first-day",         yesterday, "--days",      "2",
                             "--files-per-channel", "1",       "--file-size", "20000"};
    StartDvr(dvr);
    Seed(m_dvr->Port());
    // The span on the command line holds nothing but zeros, so it is --last-days 1 that sets the
    // days to fetch.
    const BackupRun run = Backup(
        {"--backup-path", QString::fromStdString((Sandbox() / "out").string()), "--last-days", "1",
         "/id:3/product:DVR/sdate:00000000000000/edate:00000000000000/ch:0/evid:00"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // Yesterday's file for certain; today's only once its start has passed.
    std::string day(yesterday);
    std::replace(day.begin(), day.end(), '-', '_');
    for (const auto& [name, sha] : Listed(dvr, {1})) {
        // Today's file is skipped because whether it is copied depends on the hour at which the
        // test runs.
        if (name.rfind(day, 0) != 0) continue;
        EXPECT_NE(run.out.find("completed " + Target(name.c_str()).string()), std::string::npos)
            << run.out;
    }
    // The loop above checks nothing if the list holds no file of yesterday; this line still asks
    // for at least one copied file.
    EXPECT_NE(run.out.find("completed"), std::string::npos);
}

// The hash reported for a resumed file has to cover the bytes already on disk as well as those
// that arrive in this run, so it is compared with the hash of the whole recording.
TEST_F(SpanTest, AResumedFileHashesItsKeptPartFirst) {
    const Recording big{"2026-01-05", 1, 0x01, "09_00_00", 600, 200000};
    StartDvr(ServeRecordings({big}));
    Seed(m_dvr->Port());
    const std::string whole = RecordingBytes(big);
    const fs::path target = Target("2026_01_05-09_00_00-01.avi");
    // 5 x 16384 = 81920 bytes, exactly five whole blocks, stand in the ".tmp" file before the run
    // starts. Blocks count from 1, so the next one to fetch is 6.
    WriteFile(fs::relative(target, Sandbox()).string() + ".tmp",
              whole.substr(0, size_t{5} * 16384));
    const BackupRun run = Backup(Args({"--resume", "yes", "--json"}));
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // The transfer went on after the kept blocks: nothing before block 6 was asked for.
    const auto requests = DvrLog("BLOCK_REQUEST block=");
    // front() on an empty vector is undefined, so the test has to stop here if no block was asked
    // for.
    ASSERT_FALSE(requests.empty());
    // 200000 bytes make 13 blocks, so "block=6" cannot match the start of a longer block number.
    EXPECT_NE(requests.front().find("block=6"), std::string::npos) << requests.front();
    ASSERT_EQ(zelvo::test::ReadFile(target), whole);
    const auto lines = Lines(run.out);
    // The three lines are the session, the file and the summary, in that order; the count is
    // asserted before they are read by index.
    ASSERT_EQ(lines.size(), 3u) << run.out;
    const QJsonObject session =
        QJsonDocument::fromJson(QByteArray::fromStdString(lines[0])).object();
    EXPECT_EQ(session.value("event").toString(), "session-started");
    EXPECT_EQ(session.value("dvr").toString(), kServerName);
    const QJsonObject completed =
        QJsonDocument::fromJson(QByteArray::fromStdString(lines[1])).object();
    EXPECT_EQ(completed.value("event").toString(), "completed");
    // Blocks 1 to 5 never came over the link in this run, so a hash of the received data alone
    // would not match.
    EXPECT_EQ(completed.value("sha256").toString().toStdString(), Sha256(whole));
    const QJsonObject summary =
        QJsonDocument::fromJson(QByteArray::fromStdString(lines[2])).object();
    EXPECT_EQ(summary.value("event").toString(), "summary");
    EXPECT_EQ(summary.value("files").toInt(), 1);
    EXPECT_EQ(summary.value("exit").toInt(), 0);
    const QJsonArray files =
        ReadJson(target.parent_path() / cli::MANIFEST_FILE).value("files").toArray();
    ASSERT_EQ(files.size(), 1);
    // The manifest has to agree with the JSON line: both carry the hash of the whole file, not of
    // the part fetched last.
    EXPECT_EQ(files[0].toObject().value("sha256").toString().toStdString(), Sha256(whole));
}

// What a manifest may say at any moment: only files that are there whole, each with its
// SHA-256 (and its SHA256SUMS line), never a partial ".tmp" file.
void ExpectManifestNamesOnlyWholeFiles(const fs::path& folder,
                                       const std::map<std::string, std::string>& listed) {
    if (!fs::exists(folder / cli::MANIFEST_FILE)) return;  // killed before the first write
    QFile file(QString::fromStdString((folder / cli::MANIFEST_FILE).string()));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QJsonObject root;
    std::string error;
    // ParseManifest gives a reason when the text is broken. ReadJson would turn a half-written
    // manifest into an empty object, and the loop below would then pass with nothing to check.
    ASSERT_TRUE(cli::ParseManifest(file.readAll(), &root, &error)) << error;
    std::set<std::string> named;
    for (const auto& value : root.value("files").toArray()) {
        const std::string name = value.toObject().value("file").toString().toStdString();
        named.insert(name);
        // Asserted first because at() below throws for a name that is not in the list; a ".tmp"
        // name stops here too.
        ASSERT_TRUE(listed.count(name)) << name;
        // The bytes on disk and the manifest's own hash are each held against the simulator's, so
        // a manifest that agrees with a damaged file still fails.
        EXPECT_EQ(Sha256(zelvo::test::ReadFile(folder / name)), listed.at(name)) << name;
        EXPECT_EQ(value.toObject().value("sha256").toString().toStdString(), listed.at(name));
    }
    for (const std::string& line : Lines(zelvo::test::ReadFile(folder / cli::SUMS_FILE))) {
        // A line is 64 hex digits and two separator characters, so the name starts at position 66.
        // A line for a file that the manifest does not name fails.
        EXPECT_TRUE(named.count(line.substr(66))) << line;
    }
}

// A SIGKILL leaves the program no chance to clean up, so whatever is on disk at that moment has to
// be consistent by itself and enough for the next run to go on from.
TEST_F(SpanTest, KilledAtAnyMomentTheManifestNamesOnlyWholeFilesAndTheNextRunCompletesIt) {
    // Seven blocks a file at FT Speed 1: a kill lands in a file's blocks, its commit or
    // the manifest's write, depending on when.
    const QStringList dvr = {"--days", "1",           "--channels", "1", "--files-per-channel",
                             "12",     "--file-size", "100000"};
    StartDvr(dvr);
    Seed(m_dvr->Port());
    const auto listed = Listed(dvr, {1});
    ASSERT_EQ(listed.size(), 12u);
    const fs::path folder = Sandbox() / "out" / kServerName;
    const QStringList arguments = {
        "--backup-path", QString::fromStdString((Sandbox() / "out").string()), "--ft-speed", "1",
        "/id:3/product:DVR/sdate:20260105000000/edate:20260105235959/ch:0/evid:00"};
    struct Case {
        int completed;  // "completed" lines before the kill
        int laterMs;    // and then this much later
    };
    // The cases run from a kill right after the start, through the middle of the job, to one just
    // after the eleventh of twelve files.
    for (const Case& c :
         {Case{0, 0}, Case{1, 0}, Case{2, 9}, Case{4, 3}, Case{7, 15}, Case{11, 1}}) {
        SCOPED_TRACE("killed " + std::to_string(c.laterMs) + " ms after file " +
                     std::to_string(c.completed));
        // Each case starts with no output folder, or the files of the case before would be found
        // there and not copied.
        fs::remove_all(Sandbox() / "out");
        // Started directly and not through Backup, because the test needs the process while it is
        // still running.
        QProcess run;
        run.start(QString::fromStdString((zelvo::test::BinDir() / "ostrel-backup").string()),
                  arguments);
        ASSERT_TRUE(run.waitForStarted());
        int seen = 0;
        // The wait gives up after 20 seconds or when the process ends, so a stuck run fails at the
        // count below and does not hang the test.
        while (seen < c.completed && run.waitForReadyRead(20000)) {
            // Committed files are told in batches: count only up to the kill's own file.
            while (seen < c.completed && run.canReadLine())
                seen += run.readLine().startsWith("completed ") ? 1 : 0;
        }
        ASSERT_EQ(seen, c.completed);
        std::this_thread::sleep_for(std::chrono::milliseconds(c.laterMs));
        ::kill(static_cast<pid_t>(run.processId()), SIGKILL);
        // The process has to be gone before the folder is read, or the check could race with a
        // last write.
        ASSERT_TRUE(run.waitForFinished(20000));
        ExpectManifestNamesOnlyWholeFiles(folder, listed);

        // The next run resumes the file that was cut off, finds the others there, and
        // ends with a manifest that names all twelve, as sha256sum checks them.
        const BackupRun again = Backup(arguments);
        ASSERT_EQ(again.exitCode, 0) << again.err;
        ExpectManifestNamesOnlyWholeFiles(folder, listed);
        const BackupRun sums = RunIn(folder, "sha256sum", {"-c", "--strict", cli::SUMS_FILE});
        EXPECT_EQ(sums.exitCode, 0) << sums.out << sums.err;
        EXPECT_EQ(Lines(sums.out).size(), 12u);
        EXPECT_EQ(ReadJson(folder / cli::MANIFEST_FILE).value("files").toArray().size(), 12);
        // A failed ASSERT in the helper returns only from the helper, so the loop has to look for
        // failures itself to stop at the first bad case.
        if (HasFailure()) break;
    }
}

// Runs the same request as plain text and as JSON; neither may create the output folder or ask the
// DVR for a block.
TEST_F(SpanTest, DryRunListsTheFilesAndTheirTotalAndCopiesNothing) {
    StartDvr(ServeRecordings({m_first, m_second}));
    Seed(m_dvr->Port());
    const BackupRun plain = Backup(Args({"--dry-run"}));
    EXPECT_EQ(plain.exitCode, 0) << plain.err;
    // The last line gives the number of files and the sum of their sizes: 50000 + 70000 = 120000.
    // Comparing the whole text fixes the order of the files too.
    EXPECT_EQ(plain.out, "copy " + Target("2026_01_05-09_00_00-01.avi").string() + " 50000\ncopy " +
                             Target("2026_01_05-09_10_00-01.avi").string() +
                             " 70000\ntotal 2 120000\n");
    EXPECT_FALSE(fs::exists(Sandbox() / "out"));

    const BackupRun json = Backup(Args({"--dry-run", "--json"}));
    EXPECT_EQ(json.exitCode, 0) << json.err;
    const auto lines = Lines(json.out);
    ASSERT_EQ(lines.size(), 5u) << json.out;  // the session, two files, the total, the summary
    const QJsonObject total = QJsonDocument::fromJson(QByteArray::fromStdString(lines[3])).object();
    EXPECT_EQ(total.value("event").toString(), "total");
    EXPECT_EQ(total.value("bytes").toInt(), 120000);
    const QJsonObject summary =
        QJsonDocument::fromJson(QByteArray::fromStdString(lines[4])).object();
    EXPECT_EQ(summary.value("exit").toInt(), 0);
    EXPECT_FALSE(fs::exists(Sandbox() / "out"));
    // The log covers both runs, so the sizes above were learned without fetching any file data.
    EXPECT_TRUE(DvrLog("BLOCK_REQUEST").empty());
}

}  // namespace
}  // namespace zelvo::ostrel::test
