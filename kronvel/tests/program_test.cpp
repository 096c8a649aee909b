// The Kronvel.Client program end to end. Every run drops CAP_SYS_TIME first
// (setpriv), so even a run that fell back to the machine's clock could not move it.

#include <gtest/gtest.h>
#include <time.h>

#include <QProcess>

#include "clock.h"
#include "hostile_peer.h"
#include "timeserver_process.h"
#include "zelvo/test/sandbox.h"

namespace zelvo::kronvel {
namespace {

using namespace std::chrono_literals;
using zelvo::test::ReadFile;
using zelvo::test::WaitFor;

// Starts Kronvel.Client under setpriv and judges it from outside: by its log, its exit code, its
// output and the shift kept in a fake clock file. SetUp first probes setpriv with the arguments
// below and skips the test if the capability stays. Launch then starts a process that the fixture
// owns, the test polls the log until the awaited line appears, and Quit posts a message to the
// window and waits for exit code 0. TearDown kills what a failed test left running, before the
// sandbox is taken down.
const QStringList kDropClockCapability = {"--bounding-set=-sys_time", "--inh-caps=-sys_time", "--"};

// True only when a process started the same way as the program really lacks
// CAP_SYS_TIME (bit 25) in every capability set that could let it set the clock.
bool CanDropClockCapability() {
    QProcess probe;
    // cat inherits its capabilities through exec, so its own status file shows what the program
    // will be left with.
    probe.start("setpriv", kDropClockCapability + QStringList{"cat", "/proc/self/status"});
    if (!probe.waitForFinished(5000) || probe.exitStatus() != QProcess::NormalExit ||
        probe.exitCode() != 0) {
        return false;
    }
    constexpr unsigned long long kSysTime = 1ull << 25;
    int setsSeen = 0;
    for (const QByteArray& line : probe.readAllStandardOutput().split('\n')) {
        for (const char* set : {"CapEff:", "CapPrm:", "CapInh:", "CapAmb:", "CapBnd:"}) {
            if (!line.startsWith(set)) continue;
            bool ok = false;
            // Each name is seven characters long, so mid(7) leaves a tab and the hexadecimal mask.
            // In 000001fffdffffff the d holds bits 24 to 27 as 1101, so bit 25 is clear and the
            // set passes.
            const unsigned long long bits = line.mid(7).trimmed().toULongLong(&ok, 16);
            if (!ok || (bits & kSysTime)) return false;
            ++setsSeen;
        }
    }
    // All five sets have to be found: a status file without the CapAmb line would give 4, and a
    // set that was not seen must not count as cleared.
    return setsSeen == 5;
}

// Realtime minus monotonic: changes only when someone sets the clock.
double ClockSetting() {
    timespec real{}, mono{};
    clock_gettime(CLOCK_REALTIME, &real);
    clock_gettime(CLOCK_MONOTONIC, &mono);
    // Seconds are subtracted as integers first to keep the fraction's precision. The nanosecond
    // part may be negative: .2 s against .7 s adds -0.5.
    return static_cast<double>(real.tv_sec - mono.tv_sec) +
           static_cast<double>(real.tv_nsec - mono.tv_nsec) / 1e9;
}

class ProgramTest : public zelvo::test::SandboxedTest {
  protected:
    void SetUp() override {
        SandboxedTest::SetUp();
        if (!CanDropClockCapability()) GTEST_SKIP() << "setpriv cannot drop CAP_SYS_TIME here";
    }
    void TearDown() override {
        for (auto& process : m_processes) {
            // A failed ASSERT leaves the test before Quit, so its program can still be running
            // here.
            if (process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished(5000);
            }
        }
        m_processes.clear();
        SandboxedTest::TearDown();
    }

    // Starts the program in the sandbox (its current folder), without CAP_SYS_TIME.
    QProcess& Launch(const QStringList& arguments, const std::optional<std::string>& fakeClock,
                     const std::filesystem::path& program = zelvo::test::BinDir() /
                                                            "Kronvel.Client") {
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        environment.remove(kFakeClockVariable);
        if (fakeClock) environment.insert(kFakeClockVariable, QString::fromStdString(*fakeClock));
        process->setProcessEnvironment(environment);
        process->setWorkingDirectory(QString::fromStdString(Sandbox().string()));
        process->start("setpriv", kDropClockCapability +
                                      QStringList{QString::fromStdString(program.string())} +
                                      arguments);
        m_processes.push_back(std::move(process));
        return *m_processes.back();
    }

    std::string Log() { return ReadFile(Sandbox() / "state" / "zelvo" / "scribo.log"); }
    bool LogHas(const std::string& text) { return Log().find(text) != std::string::npos; }
    int LogCount(const std::string& text) {
        const std::string log = Log();
        int n = 0;
        for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
        return n;
    }

    // The window's endpoint appears a moment after "process begin." is logged, so the
    // post is repeated until the window is found.
    bool Quit(QProcess& process) {
        const bool posted = WaitFor([] {
            QProcess tool;
            tool.start(QString::fromStdString((zelvo::test::BinDir() / "zelvo-msg").string()),
                       {"post", "--title", "Kronvel Client", "0x466"});
            return tool.waitForFinished(10000) && tool.exitCode() == 0;
        });
        return posted && process.waitForFinished(10000) && process.exitCode() == 0;
    }

  private:
    std::vector<std::unique_ptr<QProcess>> m_processes;
};

TEST_F(ProgramTest, OneSynchronisationMovesTheFakeClockByTheServersOffset) {
    testing::TimeServerProcess server("10");
    ASSERT_TRUE(server.Started());
    WriteFile("Kronvel.ini", "[CLIENT]\nSERVER=" + server.Address() + "\n");
    const auto clockFile = WriteFile("fake-clock", "0\n");
    QProcess& client = Launch({}, clockFile.string());
    ASSERT_TRUE(WaitFor([&] { return LogHas("Synchronization success."); })) << Log();
    const FileShiftClock fake(clockFile);
    EXPECT_NEAR(static_cast<double>(fake.Shift()) / kFileTimePerSecond, 10.0, 0.5);
    ASSERT_TRUE(Quit(client));
    EXPECT_TRUE(LogHas("Kronvel.Client process begin."));
    EXPECT_TRUE(LogHas("Kronvel.Client process end."));
}

TEST_F(ProgramTest, AClockInStepIsANoticeWithTheOffsetNotAFailure) {
    // Half a second lies below the default MIN of 3 seconds, which applies because the file names
    // only SERVER.
    testing::TimeServerProcess server("0.5");
    ASSERT_TRUE(server.Started());
    WriteFile("Kronvel.ini", "[CLIENT]\nSERVER=" + server.Address() + "\n");
    const auto clockFile = WriteFile("fake-clock", "0\n");
    QProcess& client = Launch({}, clockFile.string());
    ASSERT_TRUE(WaitFor([&] { return LogHas("Clock already in step. (offset "); })) << Log();
    EXPECT_FALSE(LogHas("Synchronization failed.")) << Log();
    // Exactly zero, with no tolerance: even a correction of half a second would show in the file.
    EXPECT_EQ(FileShiftClock(clockFile).Shift(), 0);
    ASSERT_TRUE(Quit(client));
}

TEST_F(ProgramTest, WithoutTheCapabilityTheSystemRefusesAndTheClockIsUntouched) {
    testing::TimeServerProcess server("10");
    ASSERT_TRUE(server.Started());
    WriteFile("Kronvel.ini", "[CLIENT]\nSERVER=" + server.Address() + "\n");
    const double before = ClockSetting();
    QProcess& client = Launch({}, std::nullopt);
    ASSERT_TRUE(WaitFor([&] { return LogHas("Synchronization failed."); })) << Log();
    // In the one line of the outcome, at the default level: which error the system gave.
    EXPECT_TRUE(LogHas("Kronvel.Client 2 0 Synchronization failed. (correction of offset"))
        << Log();
    EXPECT_TRUE(LogHas("refused by the system: Operation not permitted (errno 1))")) << Log();
    EXPECT_NEAR(ClockSetting(), before, 1.0);
    ASSERT_TRUE(Quit(client));
}

TEST_F(ProgramTest, ASecondStartLogsAndEndsWhileTheFirstRuns) {
    WriteFile("Kronvel.ini", "[CLIENT]\n");
    QProcess& first = Launch({}, (Sandbox() / "fake-clock").string());
    ASSERT_TRUE(WaitFor([&] { return LogHas("process begin."); })) << Log();
    QProcess& second = Launch({"/show=true"}, (Sandbox() / "fake-clock").string());
    ASSERT_TRUE(WaitFor([&] { return second.state() == QProcess::NotRunning; }));
    EXPECT_TRUE(LogHas("Kronvel.Client 2 0 already begun.")) << Log();
    EXPECT_EQ(LogCount("process begin."), 1);
    EXPECT_EQ(LogCount("process end."), 1);  // the second's exit steps still run
    EXPECT_EQ(first.state(), QProcess::Running);
    ASSERT_TRUE(Quit(first));
    EXPECT_EQ(LogCount("process end."), 2);
}

TEST_F(ProgramTest, TermSignalEndsThroughTheExitSteps) {
    WriteFile("Kronvel.ini", "[CLIENT]\n");
    QProcess& client = Launch({}, (Sandbox() / "fake-clock").string());
    ASSERT_TRUE(WaitFor([&] { return LogHas("process begin."); })) << Log();
    client.terminate();
    ASSERT_TRUE(client.waitForFinished(10000));
    // A process ended by the signal's default action would be reported as CrashExit, so NormalExit
    // shows that the program handled SIGTERM itself.
    EXPECT_EQ(client.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(client.exitCode(), 0);
    EXPECT_TRUE(LogHas("Kronvel.Client process end.")) << Log();
}

TEST_F(ProgramTest, HelpNamesTheSettings) {
    QProcess& client = Launch({"--help"}, std::nullopt);
    ASSERT_TRUE(client.waitForFinished(10000));
    EXPECT_EQ(client.exitCode(), 0);
    const QString text = client.readAllStandardOutput();
    for (const char* word : {"Usage", "Kronvel.ini", "SERVER", "CAP_SYS_TIME"}) {
        EXPECT_TRUE(text.contains(word)) << word;
    }
    EXPECT_FALSE(LogHas("process begin."));
}

// As from a terminal over ssh: no display at all, yet both answer on standard output.
TEST_F(ProgramTest, HelpAndVersionNeedNoDisplay) {
    const struct {
        const char* option;
        const char* starts;
    } cases[] = {{"--help", "Usage: Kronvel.Client"},
                 {"-h", "Usage: Kronvel.Client"},
                 {"--version", "Kronvel.Client 1."}};
    for (const auto& c : cases) {
        QProcess client;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
            environment.remove(name);
        }
        client.setProcessEnvironment(environment);
        client.start(QString::fromStdString((zelvo::test::BinDir() / "Kronvel.Client").string()),
                     {c.option});
        ASSERT_TRUE(client.waitForFinished(10000)) << c.option;
        EXPECT_EQ(client.exitStatus(), QProcess::NormalExit) << c.option;
        EXPECT_EQ(client.exitCode(), 0) << c.option;
        EXPECT_TRUE(client.readAllStandardOutput().startsWith(c.starts)) << c.option;
    }
    EXPECT_FALSE(LogHas("process begin."));
}

// A copy of the program without libVantel.so beside it: the log says which library is
// missing and why, at the default level, and the program still starts and ends cleanly.
TEST_F(ProgramTest, AMissingNetworkingLibraryIsNamedInTheLog) {
    const auto folder = Sandbox() / "alone";
    std::filesystem::create_directories(folder);
    for (const char* file : {"Kronvel.Client", "libScribo.so"}) {
        std::filesystem::copy_file(zelvo::test::BinDir() / file, folder / file);
    }
    WriteFile("Kronvel.ini", "[CLIENT]\nSERVER=127.0.0.1:1\n");
    // Nothing on the library path may stand in for it either.
    const zelvo::test::ScopedEnv libraryPath("LD_LIBRARY_PATH", (Sandbox() / "empty").string());
    QProcess& client = Launch({}, (Sandbox() / "fake-clock").string(), folder / "Kronvel.Client");
    ASSERT_TRUE(WaitFor([&] { return LogHas("process begin."); })) << Log();
    ASSERT_TRUE(WaitFor([&] { return LogHas("libVantel.so cannot be loaded ("); })) << Log();
    EXPECT_TRUE(LogHas("Kronvel.Client 2 0 libVantel.so cannot be loaded (")) << Log();
    ASSERT_TRUE(Quit(client));
    EXPECT_TRUE(client.readAllStandardError().contains("libVantel.so cannot be loaded"));
}

// A server that accepts and never answers: the program reports the failure with its
// cause once the answer's bound has passed, instead of waiting for ever.
TEST_F(ProgramTest, AMuteServerEndsInAFailureWithItsCause) {
    testing::HostilePeer mute(testing::HostilePeer::Mode::Mute);
    ASSERT_TRUE(mute.Listening());
    WriteFile("Kronvel.ini", "[CLIENT]\nSERVER=" + mute.Address() + "\n");
    const auto clockFile = WriteFile("fake-clock", "0\n");
    QProcess& client = Launch({}, clockFile.string());
    ASSERT_TRUE(WaitFor([&] { return LogHas("Synchronization failed. (no answer from"); }, 60s))
        << Log();
    EXPECT_EQ(mute.Connections(), 1);
    EXPECT_EQ(FileShiftClock(clockFile).Shift(), 0);
    ASSERT_TRUE(Quit(client));
}

}  // namespace
}  // namespace zelvo::kronvel
