// The Harbex program itself, started offscreen: usage, and the single instance.

#include <gtest/gtest.h>

#include <QProcess>

#include "zelvo/message_endpoint.h"
#include "zelvo/test/sandbox.h"

namespace zelvo::harbex {
namespace {

using zelvo::test::WaitFor;

QString Program() {
    return QString::fromStdString((zelvo::test::BinDir() / "Harbex").string());
}

class HarbexProgram : public zelvo::test::SandboxedTest {
  protected:
    QProcessEnvironment Environment() const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The offscreen platform plugin lets the program create its windows on a machine without a
        // display.
        env.insert("QT_QPA_PLATFORM", "offscreen");
        return env;
    }
};

// On a console: no display and no platform plugin chosen, so that the program would
// abort if it opened a window before reading its options.
TEST_F(HarbexProgram, HelpAndVersionNeedNoDisplay) {
    QProcessEnvironment console = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) console.remove(name);
    const struct {
        const char* option;
        std::vector<std::string> said;
    } cases[] = {
        {"--help",
         {"  ip ", "  port ", "  user ", "  passwd ", "  tch ", "  st ", "  et ", "  dateIndex ",
          "  setup ", "--version"}},
        {"-h", {"Usage: Harbex"}},
        {"--version", {"Harbex "}},
    };
    for (const auto& c : cases) {
        QProcess run;
        run.setProcessEnvironment(console);
        run.start(Program(), {c.option});
        ASSERT_TRUE(run.waitForFinished(10000)) << c.option;
        EXPECT_EQ(run.exitStatus(), QProcess::NormalExit) << c.option;
        EXPECT_EQ(run.exitCode(), 0)
            << c.option << ": " << run.readAllStandardError().toStdString();
        const std::string out = run.readAllStandardOutput().toStdString();
        for (const std::string& text : c.said) {
            EXPECT_NE(out.find(text), std::string::npos) << c.option << " lacks " << text;
        }
    }
}

TEST_F(HarbexProgram, SecondStartEndsAndLeavesTheFirstRunning) {
    QProcess first;
    first.setProcessEnvironment(Environment());
    first.start(Program(), {"/ip=127.0.0.1", "/port=1", "/passwd=secret"});
    // A started process has not necessarily registered its name yet. The second copy is launched
    // after the endpoint can be found; otherwise both could start as the first instance.
    ASSERT_TRUE(first.waitForStarted(10000));
    // The first copy shows its kind dialog, reachable under the program's name.
    ASSERT_TRUE(WaitFor([] { return zelvo::FindEndpoint("Harbex").has_value(); }))
        << first.readAllStandardError().toStdString();

    QProcess second;
    second.setProcessEnvironment(Environment());
    second.start(Program(), {"/ip=127.0.0.1"});
    // The second copy has to end by itself with exit code 0, which means that finding a running
    // instance is not treated as an error.
    ASSERT_TRUE(second.waitForFinished(10000));
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(first.state(), QProcess::Running);
    const QByteArray output = first.readAllStandardOutput() + first.readAllStandardError();
    EXPECT_FALSE(output.contains("secret"));

    // A polite request comes first, and after five seconds the process is killed, so that no
    // instance survives to hold the name when the next test starts.
    first.terminate();
    if (!first.waitForFinished(5000)) {
        first.kill();
        first.waitForFinished(5000);
    }
}

TEST_F(HarbexProgram, PasswordLeavesTheCommandLineAndMayComeFromInput) {
    QProcess run;
    run.setProcessEnvironment(Environment());
    run.start(Program(), {"/ip=127.0.0.1", "/port=1", "/user=admin", "/passwd=TopSecret9"});
    ASSERT_TRUE(run.waitForStarted(10000));
    ASSERT_TRUE(WaitFor([] { return zelvo::FindEndpoint("Harbex").has_value(); }))
        << run.readAllStandardError().toStdString();
    // This file shows the arguments as other processes see them. It is read after the endpoint has
    // appeared, by which time the program must have removed the password from its arguments.
    const std::string cmdline =
        zelvo::test::ReadFile("/proc/" + std::to_string(run.processId()) + "/cmdline");
    EXPECT_EQ(cmdline.find("TopSecret9"), std::string::npos) << cmdline;
    // Finding the user name proves that the file was really read. With an empty text, the password
    // check above would pass without testing anything.
    EXPECT_NE(cmdline.find("/user=admin"), std::string::npos) << cmdline;
    run.terminate();
    if (!run.waitForFinished(5000)) {
        run.kill();
        run.waitForFinished(5000);
    }

    // "-" with nothing on standard input: refused with a word, no window.
    QProcess fromInput;
    fromInput.setProcessEnvironment(Environment());
    fromInput.start(Program(), {"/ip=127.0.0.1", "/passwd=-"});
    ASSERT_TRUE(fromInput.waitForStarted(10000));
    // Closing the channel gives the program an immediate end of input, so it finds no password
    // line and must exit with code 2 instead of waiting.
    fromInput.closeWriteChannel();
    ASSERT_TRUE(fromInput.waitForFinished(10000));
    EXPECT_EQ(fromInput.exitCode(), 2);
    EXPECT_TRUE(fromInput.readAllStandardError().contains("standard input"));
}

TEST_F(HarbexProgram, RefusedSetupLoginIsLoggedWithoutThePassword) {
    // The data port would be 65535 + 2 = 65537, beyond the largest port number, so the login fails
    // without a DVR being involved.
    QProcess setup;
    setup.setProcessEnvironment(Environment());
    // A port without room for the data port P+2 is refused by the library at once.
    setup.start(Program(),
                {"/setup=1", "/ip=127.0.0.1", "/port=65535", "/user=admin", "/passwd=TopSecret9"});
    ASSERT_TRUE(setup.waitForStarted(10000));
    const auto log = Sandbox() / "state" / "zelvo" / "scribo.log";
    // The result is kept instead of asserted here, because a failed assertion would leave the test
    // before the child process is stopped.
    const bool logged = WaitFor([&] {
        return zelvo::test::ReadFile(log).find("RemoteSetup - Login failed.") != std::string::npos;
    });
    setup.terminate();
    if (!setup.waitForFinished(5000)) {
        setup.kill();
        setup.waitForFinished(5000);
    }
    ASSERT_TRUE(logged) << zelvo::test::ReadFile(log);
    const std::string text = zelvo::test::ReadFile(log);
    EXPECT_NE(text.find("ip:127.0.0.1, port=65535, id=admin"), std::string::npos) << text;
    // The log entry names the address, port and user of the failed login, but the password must
    // not appear anywhere in the file.
    EXPECT_EQ(text.find("TopSecret9"), std::string::npos);
}

}  // namespace
}  // namespace zelvo::harbex
