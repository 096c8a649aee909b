// libKesh.so against the DVR simulator: login, date records, estimation and export.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QCryptographicHash>
#include <QProcess>
#include <algorithm>
#include <filesystem>
#include <fstream>

#include "dvrsim_process.h"
#include "export_writer.h"
#include "kesh_client.h"

namespace zelvo::kesh::test {
namespace {

namespace fs = std::filesystem;
using dvrsim::testing::DvrsimProcess;
using dvrsim::testing::RunDvrsim;

// Seconds in a day and the default end of a span, so 0 to kDay takes in the whole date.
constexpr int kDay = 86400;

// The bytes of one simulator file, as `dvrsim --dump` gives them.
QByteArray Dump(const QStringList& simArguments, const std::string& date, int channel, int index) {
    // A separate simulator run gets the same arguments as the listening one, so its output can
    // serve as the expected bytes.
    QStringList args = simArguments;
    args << "--dump" << QString::fromStdString(date) << QString::number(channel)
         << QString::number(index);
    const auto run = RunDvrsim(args);
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    return run.out;
}

QByteArray ReadAll(const fs::path& file) {
    return QByteArray::fromStdString(zelvo::test::ReadFile(file));
}

class KeshExportTest : public zelvo::test::SandboxedTest {
  protected:
    void SetUp() override {
        SandboxedTest::SetUp();
        // The C library keeps the zone it has read, so tzset has to follow the change of TZ here
        // and again after its end in TearDown.
        m_tz.emplace("TZ", "UTC");
        ::tzset();
    }
    void TearDown() override {
        m_tz.reset();
        ::tzset();
        SandboxedTest::TearDown();
    }

    // Starts the simulator and logs `client` in; false (with a test failure) otherwise.
    bool Start(const QStringList& simArguments, KeshClient& client) {
        m_simArgs = simArguments;
        m_sim = std::make_unique<DvrsimProcess>(simArguments);
        if (!m_sim->IsListening()) {
            ADD_FAILURE() << m_sim->ErrorText();
            return false;
        }
        EXPECT_EQ(kesh_set_login(client.Handle(), "127.0.0.1", m_sim->Port(), "admin", "", 5), 0);
        EXPECT_EQ(kesh_backup_connect(client.Handle()), 0);
        const int connected = client.WaitFor(NotifyConnect);
        EXPECT_EQ(connected, 0) << client.Reason();
        return connected == 0 && client.WaitFor(NotifyDateList) >= 0;
    }
    void Choose(KeshClient& client, uint32_t channels, int from = 0, int to = kDay, int date = 0) {
        ASSERT_EQ(kesh_backup_set_cam(client.Handle(), channels, 0), 0);
        ASSERT_EQ(kesh_backup_set_from(client.Handle(), date, from), 0);
        ASSERT_EQ(kesh_backup_set_to(client.Handle(), date, to), 0);
    }
    // Exports and waits for the end; the value of NotifyBackupEnd.
    int Export(KeshClient& client, const fs::path& target) {
        EXPECT_EQ(kesh_backup_set_name(client.Handle(), target.c_str()), 0);
        EXPECT_EQ(kesh_backup_start(client.Handle()), 0);
        return client.WaitFor(NotifyBackupEnd, std::chrono::seconds(60));
    }
    // Expects `folder` to hold exactly the simulator's files of channel 1, date 0.
    void ExpectChannelOneFiles(const fs::path& folder, int files) {
        const auto listing =
            dvrsim::testing::ParseListing(RunDvrsim(m_simArgs + QStringList{"--list"}).out);
        int seen = 0;
        for (const auto& file : listing) {
            if (file.date != "2026-01-05" || file.channel != 1) continue;
            std::string stamp = file.start;
            stamp.erase(std::remove(stamp.begin(), stamp.end(), ':'), stamp.end());
            const fs::path exported = folder / ("CH01_20260105_" + stamp + ".avi");
            ASSERT_TRUE(fs::exists(exported)) << exported;
            EXPECT_TRUE(ReadAll(exported) == Dump(m_simArgs, file.date, 1, file.index)) << exported;
            ++seen;
        }
        EXPECT_EQ(seen, files);
        int inFolder = 0;
        for (const auto& entry : fs::directory_iterator(folder)) {
            EXPECT_EQ(entry.path().extension(), ".avi") << entry.path();
            ++inFolder;
        }
        EXPECT_EQ(inFolder, files);
    }

    std::optional<zelvo::test::ScopedEnv> m_tz;
    QStringList m_simArgs;
    std::unique_ptr<DvrsimProcess> m_sim;
};

TEST_F(KeshExportTest, LoginGivesOneDateRecordPerDay) {
    KeshClient client(KeshKindAvi);
    ASSERT_TRUE(Start({"--days", "3", "--channels", "4"}, client));
    EXPECT_NE(kesh_connected(client.Handle()), 0);
    ASSERT_EQ(kesh_backup_num_date(client.Handle()), 3);
    for (int i = 0; i < 3; ++i) {
        KeshDateRecord record{};
        ASSERT_EQ(kesh_backup_get_time(client.Handle(), i, &record), 0);
        EXPECT_EQ(record.field[0], 2026);
        EXPECT_EQ(record.field[1], 1);
        EXPECT_EQ(record.field[2], 5 + i);
        EXPECT_EQ(record.field[3], 0xF);  // channels 1-4
        EXPECT_EQ(record.field[4], 1);    // continuous recordings only
        EXPECT_EQ(record.field[5], i);
    }
    KeshDateRecord record{};
    EXPECT_NE(kesh_backup_get_time(client.Handle(), 3, &record), 0);
    // The connect result has to come ahead of every other notification, the date list included.
    EXPECT_EQ(client.Events().front(), (Event{NotifyConnect, 0}));
}

TEST_F(KeshExportTest, EstimateAddsTheFilesThatOverlapTheSpan) {
    KeshClient client(KeshKindAvi);
    ASSERT_TRUE(Start({"--days", "1", "--file-size", "1M"}, client));
    // Channel 1 has 01:03:49, 01:09:49, 01:15:49 and channel 2 01:03:09, 01:09:09, 01:15:09,
    // each 300 s: 01:08:00-01:10:00 touches the first two of each.
    const struct {
        uint32_t channels;
        // Seconds of the day. The third case is 4080 to 4200: channel 1's first file runs from
        // 3829 to 4129 and its second starts at 4189, so both overlap, and channel 2 adds two
        // more. The fourth starts at 4849, exactly where the last file ends, and takes nothing.
        int from, to;
        int files;
    } cases[] = {
        {0b01, 0, kDay, 3},
        {0b11, 0, kDay, 6},
        {0b11, 3600 + 8 * 60, 3600 + 10 * 60, 4},
        {0b01, 3600 + 20 * 60 + 49, kDay, 0},  // the last file ended at 01:20:49
        {0b01, 7200, 3600, 0},                 // an end before the start takes nothing
    };
    for (const auto& c : cases) {
        // A new handle for each case, because the events of an earlier estimate would stay in the
        // list and be found first. The outer client only serves to start the simulator.
        KeshClient estimate(KeshKindAvi);
        ASSERT_EQ(kesh_set_login(estimate.Handle(), "127.0.0.1", m_sim->Port(), "admin", "", 5), 0);
        ASSERT_EQ(kesh_backup_connect(estimate.Handle()), 0);
        ASSERT_EQ(estimate.WaitFor(NotifyDateList), 1);
        Choose(estimate, c.channels, c.from, c.to);
        ASSERT_EQ(kesh_backup_esti(estimate.Handle()), 0);
        ASSERT_EQ(estimate.WaitFor(NotifyEstimateEnd), 0) << estimate.Reason();
        EXPECT_EQ(estimate.ValuesOf(NotifyEstimateBegin), std::vector<int>{c.files});
        // Starts at -1 so that the cases without files prove that the call wrote 0.
        double size = -1;
        ASSERT_EQ(kesh_backup_get_range(estimate.Handle(), 0, 0, 0, 0, &size), 0);
        EXPECT_EQ(size, c.files * 1048576.0) << c.from;
        const auto sizes = estimate.ValuesOf(NotifyEstimateSize);
        // One size notification comes per file and its value counts the files so far, so the last
        // equals the total. An empty span gives none, and back() must not be called then.
        ASSERT_EQ(sizes.size(), static_cast<size_t>(c.files));
        if (c.files > 0) {
            EXPECT_EQ(sizes.back(), c.files);
        }
    }
}

TEST_F(KeshExportTest, AviExportIsByteIdenticalToTheDvrFiles) {
    KeshClient client(KeshKindAvi);
    ASSERT_TRUE(Start({"--days", "1", "--channels", "2", "--file-size", "300000"}, client));
    Choose(client, 0b01);
    const fs::path folder = Sandbox() / "usb" / "20260105000000/";
    ASSERT_EQ(Export(client, folder), 0) << client.Reason();
    // Progress counts 100 units per file and moves while a file is written: each file
    // of 19 blocks starts at its first unit and steps on with its blocks, up to the
    // total, rising only.
    EXPECT_EQ(client.ValuesOf(NotifyBackupBegin), std::vector<int>{300});
    // A block holds 16384 bytes: 18 blocks carry 294912 of the 300000, so the 19th is a partial
    // one. The bound of more than 10 steps in the first file stays well below its 19 blocks.
    const std::vector<int> progress = client.ValuesOf(NotifyBackupProgress);
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.front(), 1);
    EXPECT_EQ(progress.back(), 300);
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    // is_sorted accepts equal neighbours; this check rules them out, so together they demand a
    // strict rise.
    EXPECT_EQ(std::adjacent_find(progress.begin(), progress.end()), progress.end());
    // 100 units for each finished file plus the first unit of the next.
    for (const int fileStart : {101, 201}) {
        EXPECT_NE(std::find(progress.begin(), progress.end(), fileStart), progress.end())
            << fileStart;
    }
    // Within the first file, not only at its end.
    EXPECT_GT(
        std::count_if(progress.begin(), progress.end(), [](int u) { return u > 1 && u < 100; }),
        10);
    ExpectChannelOneFiles(folder, 3);
}

// A DVR that misbehaves on the wire still yields the same files.
class KeshFaultTest : public KeshExportTest, public ::testing::WithParamInterface<const char*> {};

// 70000 bytes take four full blocks of 16384 and a partial fifth, so each transfer has first,
// middle and short last blocks for a fault to fall on.
TEST_P(KeshFaultTest, ExportSurvivesTheFault) {
    KeshClient client(KeshKindAvi);
    ASSERT_TRUE(Start({"--days", "1", "--channels", "1", "--files-per-channel", "2", "--file-size",
                       "70000", "--parts", "2", "--fault", GetParam()},
                      client));
    Choose(client, 0b1);
    const fs::path folder = Sandbox() / "out/";
    ASSERT_EQ(Export(client, folder), 0) << client.Reason();
    ExpectChannelOneFiles(folder, 2);
}

INSTANTIATE_TEST_SUITE_P(Kesh, KeshFaultTest,
                         ::testing::Values("split-frames", "garbage=7", "filler",
                                           "wrong-block-number=2", "wrong-block-length=3"),
                         [](const auto& info) {
                             std::string name = info.param;
                             for (char& c : name) {
                                 // GoogleTest allows only letters, digits and underscores in these
                                 // names, so "garbage=7" becomes "garbage_7". The cast is needed
                                 // because isalnum is undefined for a negative char.
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             }
                             return name;
                         });

using zelvo::test::ResidentBytes;

// Pairs a fault with a file size that brings it out. 40000 bytes end in a partial third block of
// 7232, while 32768 fill exactly two, so a larger announced size leaves a whole block missing.
struct HostileCase {
    const char* name;
    const char* fault;
    const char* fileSize;
    const char* reason;  // part of kesh_get_reason's text
};

// A DVR that lies for ever: the export ends by itself with a failure notification and a
// reason, within the retry bound or the timeout, leaves no file, and keeps its memory.
class KeshHostileTest : public KeshExportTest, public ::testing::WithParamInterface<HostileCase> {};

TEST_P(KeshHostileTest, ExportFailsWithAReason) {
    const HostileCase c = GetParam();
    KeshClient client(KeshKindAvi);
    ASSERT_TRUE(Start({"--days", "1", "--channels", "1", "--files-per-channel", "2", "--file-size",
                       c.fileSize, "--fault", c.fault},
                      client));
    Choose(client, 0b1);
    const fs::path folder = Sandbox() / "hostile/";
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(Export(client, folder), -1);
    const auto took = std::chrono::steady_clock::now() - started;
    // Three times the timeout, which leaves room for retries on a slow machine yet stays far below
    // the 60 s that Export itself waits.
    EXPECT_LT(took, std::chrono::seconds(15));  // the login's timeout is 5 s
    // `reason` lists the acceptable texts separated by '|'.
    bool reasonMatches = false;
    for (const QString& text : QString::fromUtf8(c.reason).split('|')) {
        reasonMatches =
            reasonMatches || client.Reason().find(text.toStdString()) != std::string::npos;
    }
    EXPECT_TRUE(reasonMatches) << client.Reason();
    std::error_code ec;
    // With `ec`, a folder that was never created gives an empty loop instead of an exception.
    // Empty directories may remain, but no file.
    for (const auto& entry : fs::recursive_directory_iterator(folder, ec)) {
        EXPECT_TRUE(entry.is_directory()) << entry.path();
    }
    // 100 MiB. The library runs inside the test process, so lists or buffers that grow with the
    // endless replies would count here.
    EXPECT_LT(ResidentBytes(), int64_t{100} << 20);
    std::printf(
        "[ figure ] libKesh %s: failed after %lld ms, RSS %lld KB\n", c.name,
        static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()),
        static_cast<long long>(ResidentBytes() >> 10));
}

INSTANTIATE_TEST_SUITE_P(
    Kesh, KeshHostileTest,
    ::testing::Values(
        HostileCase{"short_blocks", "short-blocks", "40000", "blocks of the wrong length"},
        HostileCase{"empty_blocks", "empty-blocks", "40000", "empty blocks"},
        // Asked again only after a second of silence: ends by the timeout, seen either
        // in a silence or on a late wrong block, depending on the machine's pace.
        HostileCase{"wrong_numbers", "wrong-block-numbers", "40000",
                    "the DVR stopped sending|the DVR sent no usable block"},
        // 40000 announced as 40100: the last block comes 100 bytes short.
        HostileCase{"short_file_short_block", "short-file=100", "40000",
                    "blocks of the wrong length"},
        // 32768 announced as 49152: block 3 never comes.
        HostileCase{"short_file_silent", "short-file=16384", "32768", "the DVR stopped sending"},
        HostileCase{"endless_file_list", "endless-file-list", "40000", "broken file list"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(KeshExportTest, EndlessDayListFailsTheConnectWithAReason) {
    // Start is not used, because it reports a test failure when the connect does not succeed.
    m_sim = std::make_unique<DvrsimProcess>(QStringList{"--fault", "endless-day-list"});
    ASSERT_TRUE(m_sim->IsListening()) << m_sim->ErrorText();
    KeshClient client(KeshKindAvi);
    ASSERT_EQ(kesh_set_login(client.Handle(), "127.0.0.1", m_sim->Port(), "admin", "", 5), 0);
    ASSERT_EQ(kesh_backup_connect(client.Handle()), 0);
    EXPECT_LT(client.WaitFor(NotifyConnect, std::chrono::seconds(20)), 0);
    // A timeout of WaitFor is negative too; the reason text shows that the library itself gave up
    // on the list.
    EXPECT_NE(client.Reason().find("broken day list"), std::string::npos) << client.Reason();
    EXPECT_EQ(kesh_connected(client.Handle()), 0);
    EXPECT_LT(ResidentBytes(), int64_t{100} << 20);
}

TEST_F(KeshExportTest, PackageExtractsToTheSameFiles) {
    KeshClient client(KeshKindPackage);
    // 123457 is no multiple of 512: the last tar block of each recording holds 65 bytes and the
    // rest is padding, which the extraction must cut off again.
    ASSERT_TRUE(Start({"--days", "1", "--channels", "1", "--file-size", "123457"}, client));
    Choose(client, 0b1);
    const fs::path package = Sandbox() / "usb" / "20260105000000.exe";
    ASSERT_EQ(Export(client, package), 0) << client.Reason();
    EXPECT_EQ(client.Name(), package.string());
    struct stat st {};
    ASSERT_EQ(::stat(package.c_str(), &st), 0);
    EXPECT_TRUE(st.st_mode & S_IXUSR);
    // The work file carries this suffix until the export ends, so it must be gone by now.
    EXPECT_FALSE(fs::exists(package.string() + ".part"));

    // Run it with a player that only records what it was asked to open.
    const fs::path stubs = Sandbox() / "stubs";
    const fs::path opened = Sandbox() / "opened.txt";
    fs::create_directories(stubs);
    fs::create_directories(Sandbox() / "tmp");
    {
        // The scope closes the stream before the script is run: its text is then on disk, and
        // Linux refuses to execute a file that is still open for writing.
        std::ofstream stub(stubs / "xdg-open");
        stub << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> \"" << opened.string() << "\"\n";
    }
    fs::permissions(stubs / "xdg-open", fs::perms::owner_all);
    QProcess run;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The stub's folder goes first so that it hides a real xdg-open, while the rest of PATH still
    // provides the tools the package script calls.
    env.insert("PATH", QString::fromStdString(stubs.string()) + ":" + env.value("PATH"));
    // Keeps the extraction inside the sandbox, where the parent folder is checked below.
    env.insert("TMPDIR", QString::fromStdString((Sandbox() / "tmp").string()));
    run.setProcessEnvironment(env);
    run.start(QString::fromStdString(package.string()), {});
    ASSERT_TRUE(run.waitForFinished(30000));
    EXPECT_EQ(run.exitCode(), 0) << run.readAllStandardError().toStdString();

    std::ifstream lines(opened);
    std::vector<fs::path> played;
    for (std::string line; std::getline(lines, line);) played.emplace_back(line);
    // Must stop the test on a mismatch, since front() below needs at least one entry.
    ASSERT_EQ(played.size(), 3u);
    const fs::path extracted = played.front().parent_path();
    EXPECT_EQ(extracted.parent_path(), Sandbox() / "tmp");
    for (const auto& file : played) EXPECT_EQ(file.parent_path(), extracted);
    ExpectChannelOneFiles(extracted, 3);
}

TEST_F(KeshExportTest, StopLeavesWhatTheCallerMayDelete) {
    constexpr uint64_t kFileSize = 48u << 20;
    for (const int kind : {KeshKindAvi, KeshKindPackage}) {
        KeshClient client(kind);
        ASSERT_TRUE(Start({"--days", "1", "--channels", "1", "--files-per-channel", "2",
                           "--file-size", QString::number(kFileSize)},
                          client));
        Choose(client, 0b1);
        const fs::path target = Sandbox() / (kind == KeshKindAvi ? "stop-avi/" : "stop.exe");
        ASSERT_EQ(kesh_backup_set_name(client.Handle(), target.c_str()), 0);
        ASSERT_EQ(kesh_backup_start(client.Handle()), 0);
        // Stop while the second recording is being written: the first one is whole.
        ASSERT_TRUE(zelvo::test::WaitFor(
            [&] {
                const auto units = client.ValuesOf(NotifyBackupProgress);
                return !units.empty() && units.back() > 101;
            },
            std::chrono::seconds(60)));
        ASSERT_EQ(kesh_backup_stop(client.Handle()), 0);
        ASSERT_EQ(client.WaitFor(NotifyBackupEnd), 1) << client.Reason();
        const std::string name = client.Name();
        EXPECT_TRUE(fs::exists(name)) << name;
        if (kind == KeshKindAvi) {
            EXPECT_EQ(fs::path(name).extension(), ".part");  // the unfinished file
            EXPECT_EQ(fs::file_size(target / "CH01_20260105_010349.avi"), kFileSize);
        } else {
            // The package, ended after the whole recording; the unfinished one is cut off.
            EXPECT_EQ(name, target.string());
            EXPECT_EQ(fs::file_size(name), PackageHeaderSize() + 512 + kFileSize + 1024);
            EXPECT_FALSE(fs::exists(target.string() + ".part"));
        }
        // The session stays connected.
        EXPECT_NE(kesh_connected(client.Handle()), 0);
    }
}

// An earlier package of the same name is replaced only when the caller said so, and
// never by a stopped export that holds no whole recording.
TEST_F(KeshExportTest, StoppedPackageLeavesAnEarlierOneAlone) {
    const fs::path package = Sandbox() / "usb" / "20260105000000.exe";
    std::string earlier;
    {
        KeshClient first(KeshKindPackage);
        ASSERT_TRUE(Start({"--days", "1", "--channels", "1", "--files-per-channel", "1"}, first));
        Choose(first, 0b1);
        ASSERT_EQ(Export(first, package), 0) << first.Reason();
        earlier = zelvo::test::ReadFile(package);
        ASSERT_GT(earlier.size(), PackageHeaderSize() + 1024);
    }

    KeshClient again(KeshKindPackage);
    ASSERT_TRUE(
        Start({"--days", "1", "--channels", "1", "--files-per-channel", "1", "--file-size", "512M"},
              again));
    Choose(again, 0b1);
    ASSERT_EQ(kesh_backup_set_name(again.Handle(), package.c_str()), 0);
    EXPECT_EQ(kesh_backup_start(again.Handle()), KeshErrTargetExists);
    EXPECT_NE(again.Reason().find("exists already"), std::string::npos) << again.Reason();

    // Told to replace it, then stopped within the first recording.
    ASSERT_EQ(kesh_backup_set_replace(again.Handle(), 1), 0);
    ASSERT_EQ(kesh_backup_start(again.Handle()), 0);
    const fs::path part = package.string() + ".part";
    ASSERT_TRUE(zelvo::test::WaitFor([&] {
        std::error_code ec;
        return fs::file_size(part, ec) > 8192 && !ec;
    }));
    ASSERT_EQ(kesh_backup_stop(again.Handle()), 0);
    ASSERT_EQ(again.WaitFor(NotifyBackupEnd), 1) << again.Reason();
    EXPECT_EQ(again.Name(), "");  // nothing left to keep or delete
    EXPECT_FALSE(fs::exists(part));
    EXPECT_TRUE(zelvo::test::ReadFile(package) == earlier);

    // The answer held for that start only.
    EXPECT_EQ(kesh_backup_start(again.Handle()), KeshErrTargetExists);
}

TEST_F(KeshExportTest, LostLinkFailsTheExportAndDisconnects) {
    KeshClient client(KeshKindAvi);
    ASSERT_TRUE(
        Start({"--days", "1", "--channels", "1", "--file-size", "200000", "--fault", "drop-data=5"},
              client));
    Choose(client, 0b1);
    const fs::path folder = Sandbox() / "lost/";
    EXPECT_EQ(Export(client, folder), -1);
    EXPECT_FALSE(client.Reason().empty());
    // -1 marks a lost link; a disconnect the caller asked for gives 0.
    EXPECT_EQ(client.WaitFor(NotifyDisconnect), -1);
    EXPECT_EQ(kesh_connected(client.Handle()), 0);
    // Whole recordings may stay, but no unfinished one. Without an error_code the iterator throws
    // if the folder is missing, so the export must have created it.
    for (const auto& entry : fs::directory_iterator(folder)) {
        EXPECT_NE(entry.path().extension(), ".part") << entry.path();
    }
}

TEST_F(KeshExportTest, RefusedLoginIsReportedWithAReason) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DVRSIM_PASSWORD", "right");
    // Started here and not through Start, which sends an empty password and expects the login to
    // succeed.
    DvrsimProcess sim({}, env);
    ASSERT_TRUE(sim.IsListening()) << sim.ErrorText();
    KeshClient client(KeshKindAvi);
    ASSERT_EQ(kesh_set_login(client.Handle(), "127.0.0.1", sim.Port(), "admin", "wrong", 1), 0);
    ASSERT_EQ(kesh_backup_connect(client.Handle()), 0);
    EXPECT_LT(client.WaitFor(NotifyConnect), 0);
    EXPECT_NE(client.Reason().find("login"), std::string::npos) << client.Reason();
    EXPECT_EQ(kesh_connected(client.Handle()), 0);
    // Without a session the start is refused by its return value, not by a later notification.
    EXPECT_NE(kesh_backup_start(client.Handle()), 0);
}

TEST_F(KeshExportTest, NoDvrListeningIsReported) {
    KeshClient client(KeshKindAvi);
    ASSERT_EQ(
        kesh_set_login(client.Handle(), "127.0.0.1", zelvo::test::FreeLoopbackPort(), "a", "", 1),
        0);
    // Returns 0 although nothing listens: the attempt runs on its own and its failure comes as a
    // notification.
    ASSERT_EQ(kesh_backup_connect(client.Handle()), 0);
    EXPECT_LT(client.WaitFor(NotifyConnect), 0);
    EXPECT_NE(client.Reason().find("cannot connect"), std::string::npos) << client.Reason();
}

TEST_F(KeshExportTest, DisconnectIsAnswered) {
    KeshClient client(KeshKindAvi);
    ASSERT_TRUE(Start({"--days", "1"}, client));
    ASSERT_EQ(kesh_backup_disconnect(client.Handle()), 0);
    EXPECT_EQ(client.WaitFor(NotifyDisconnect), 0);
    EXPECT_EQ(kesh_connected(client.Handle()), 0);
}

TEST(KeshApi, RefusesBadArguments) {
    EXPECT_LE(kesh_backup_new(0, 3), 0);
    const int handle = kesh_backup_new(0, KeshKindAvi);
    ASSERT_GT(handle, 0);
    // 65534 + 2 is 65536, one past the highest port.
    EXPECT_NE(kesh_set_login(handle, "127.0.0.1", 65534, "u", "p", 10), 0);  // no room for P+2
    EXPECT_NE(kesh_set_login(handle, "", 6800, "u", "p", 10), 0);
    EXPECT_NE(kesh_backup_set_name(handle, "relative/folder/"), 0);
    EXPECT_NE(kesh_backup_set_from(handle, 0, 10), 0);  // no date records yet
    EXPECT_NE(kesh_backup_set_cam(handle, 0, 0), 0);
    EXPECT_NE(kesh_backup_esti(handle), 0);     // not connected
    // Holds only if both refused kesh_set_login calls above left no login behind.
    EXPECT_NE(kesh_backup_connect(handle), 0);  // no login given
    EXPECT_EQ(kesh_backup_delete(handle), 0);
    EXPECT_NE(kesh_backup_delete(handle), 0);
    // The handle is gone, so 0 or an error code will do, but not "connected".
    EXPECT_NE(kesh_connected(handle), 1);
    char buffer[8];
    EXPECT_NE(kesh_get_reason(handle, buffer, sizeof buffer), 0);
}

}  // namespace
}  // namespace zelvo::kesh::test
