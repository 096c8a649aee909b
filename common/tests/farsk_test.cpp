/*
 * Checks a library that writes a crash report when loaded and puts the signal handlers back when
 * unloaded. The parameterized test starts a child that crashes on purpose, with and without the
 * library, then compares how it died and which report files it left in the sandbox. The other test
 * loads the library into this process and compares the SIGSEGV handler before, during and after.
 */
#include <gtest/gtest.h>
#include <signal.h>

#include <cstring>
#include <filesystem>
#include <regex>

#include "peer_process.h"
#include "zelvo/dynamic_library.h"
#include "zelvo/test/sandbox.h"

namespace zelvo {
namespace {
namespace fs = std::filesystem;
using test::PeerProcess;

// One way to crash: the argument that tells the child how, the signal expected to end it, and
// whether it loads the library first.
struct CrashCase {
    const char* how;
    int signal;
    bool farsk;
};

class FarskCrashTest : public test::SandboxedTest, public ::testing::WithParamInterface<CrashCase> {
  protected:
    fs::path CrashFolder() const { return Sandbox() / "state" / "zelvo" / "crash"; }

    // A crash folder that does not exist sets the error code and gives an empty list, which is
    // what the runs without the library expect.
    std::vector<fs::path> CrashFiles() const {
        std::vector<fs::path> files;
        std::error_code ec;
        for (fs::directory_iterator it(CrashFolder(), ec), end; !ec && it != end;
             it.increment(ec)) {
            files.push_back(it->path());
        }
        return files;
    }
};

TEST_P(FarskCrashTest, DiesByTheSignalAndLeavesABacktraceOnlyWithTheLibrary) {
    const CrashCase& c = GetParam();
    QStringList args{"crash", c.how};
    if (c.farsk) args << "--farsk";
    PeerProcess child;
    // Sanitizer builds: let the signal reach the process as it would without them.
    const char* asan = std::getenv("ASAN_OPTIONS");
    const QString options =
        QString("ASAN_OPTIONS=%1:handle_segv=0:handle_abort=0").arg(asan ? asan : "");
    ASSERT_TRUE(child.Start("zelvo-test-peer", args, Sandbox().string(), {options}));
    const std::string pid = std::to_string(child.Pid());
    ASSERT_TRUE(child.WaitForExit());
    // The report must not swallow the crash: the child still has to die by the signal, whose
    // number QProcess gives as the exit code.
    EXPECT_EQ(child.Process().exitStatus(), QProcess::CrashExit);
    EXPECT_EQ(child.Process().exitCode(), c.signal);
    const std::vector<fs::path> files = CrashFiles();
    if (!c.farsk) {
        EXPECT_TRUE(files.empty());
        return;
    }
    ASSERT_TRUE(child.HasLine("farsk-loaded"));
    ASSERT_EQ(files.size(), 1u);
    // The name is made of program, process id and a number, so the pid ties the report to this
    // very child.
    EXPECT_TRUE(std::regex_match(files[0].filename().string(),
                                 std::regex("zelvo-test-peer-" + pid + "-[0-9]+\\.txt")))
        << files[0];
    const std::string text = test::ReadFile(files[0]);
    EXPECT_NE(text.find("process: zelvo-test-peer\n"), std::string::npos) << text;
    EXPECT_NE(text.find("pid: " + pid + "\n"), std::string::npos) << text;
    EXPECT_NE(text.find("signal: " + std::to_string(c.signal) + "\n"), std::string::npos) << text;
    const size_t trace = text.find("backtrace:\n");
    ASSERT_NE(trace, std::string::npos) << text;
    // Asks for more than eight characters after the heading, so the heading alone does not pass.
    EXPECT_GT(text.size(), trace + std::strlen("backtrace:\n") + 8) << "empty backtrace";
}

INSTANTIATE_TEST_SUITE_P(
    Signals, FarskCrashTest,
    ::testing::Values(CrashCase{"segv", SIGSEGV, true}, CrashCase{"abort", SIGABRT, true},
                      CrashCase{"segv", SIGSEGV, false}, CrashCase{"abort", SIGABRT, false}),
    [](const auto& info) {
        // Parameter names must be unique within the suite and free of punctuation, as in
        // "segvWithFarsk".
        return std::string(info.param.how) + (info.param.farsk ? "WithFarsk" : "WithoutFarsk");
    });

class FarskTest : public test::SandboxedTest {};

TEST_F(FarskTest, UnloadingRestoresThePreviousHandlers) {
    struct sigaction before {};
    // A null new action only reads the current handler.
    ASSERT_EQ(sigaction(SIGSEGV, nullptr, &before), 0);
    {
        DynamicLibrary farsk("Farsk");
        ASSERT_TRUE(farsk.IsOpen());
        struct sigaction loaded {};
        sigaction(SIGSEGV, nullptr, &loaded);
        // Without a changed handler here, the comparison after unloading would prove nothing.
        EXPECT_NE(reinterpret_cast<void*>(loaded.sa_sigaction),
                  reinterpret_cast<void*>(before.sa_sigaction));
    }
    struct sigaction after {};
    sigaction(SIGSEGV, nullptr, &after);
    EXPECT_EQ(reinterpret_cast<void*>(after.sa_sigaction),
              reinterpret_cast<void*>(before.sa_sigaction));
    // SA_SIGINFO tells which of the two handler signatures is in force, so it must come back along
    // with the pointer.
    EXPECT_EQ(after.sa_flags & SA_SIGINFO, before.sa_flags & SA_SIGINFO);
}

}  // namespace
}  // namespace zelvo
