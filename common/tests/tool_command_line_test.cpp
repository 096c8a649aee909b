// The command-line rules every tool of the suite shares: --help on standard output
// with exit 0, --version, "--opt=value" as well as "--opt value", and a usage error as
// one line and a hint on standard error with exit 2.

#include <gtest/gtest.h>

#include <QProcess>
#include <QString>
#include <QStringList>
#include <string>

#include "zelvo/test/sandbox.h"

namespace zelvo {
namespace {

// exitCode stays at -1 when the tool crashed, could not be started or ran out of time, so such a
// run never equals the 0, 1 or 2 a test expects.
struct ToolRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

class ToolCommandLineTest : public test::SandboxedTest {
  protected:
    // Starts the tool straight from BinDir() with no shell in between, so arguments arrive exactly
    // as listed. The child inherits this process's environment, which the fixture has already
    // pointed at the sandbox.
    static ToolRun Run(const std::string& tool, const QStringList& args) {
        QProcess process;
        process.setProgram(QString::fromStdString((test::BinDir() / tool).string()));
        process.setArguments(args);
        process.start();
        // A tool that reads standard input sees end of file at once instead of waiting for input
        // until the time runs out.
        process.closeWriteChannel();
        ToolRun run;
        // False both when ten seconds pass and when the program could not be started. The second
        // wait reaps the killed child before QProcess is destroyed.
        if (!process.waitForFinished(10000)) {
            process.kill();
            process.waitForFinished();
            return run;
        }
        // After a crash exitCode() means nothing, so the -1 is kept; the output is still collected
        // for the failure message.
        if (process.exitStatus() == QProcess::NormalExit) run.exitCode = process.exitCode();
        run.out = process.readAllStandardOutput().toStdString();
        run.err = process.readAllStandardError().toStdString();
        return run;
    }
};

// Each name is both the file looked up in BinDir() and the prefix the tool must print in its own
// messages.
const char* const kTools[] = {"zelvo-msg", "zelvo-servers", "kronvel-timeserver", "findora",
                              "zelvo-fuzz-seeds"};

TEST_F(ToolCommandLineTest, HelpAndVersionOnStandardOutput) {
    for (const std::string tool : kTools) {
        const ToolRun help = Run(tool, {"--help"});
        EXPECT_EQ(help.exitCode, 0) << tool;
        // rfind(prefix, 0) looks at position 0 alone, so a result of 0 means "starts with".
        EXPECT_EQ(help.out.rfind("Usage: " + tool, 0), 0u) << tool << ": " << help.out;
        EXPECT_EQ(help.err, "") << tool;

        const ToolRun version = Run(tool, {"--version"});
        EXPECT_EQ(version.exitCode, 0) << tool;
        EXPECT_EQ(version.out.rfind(tool + " ", 0), 0u) << tool << ": " << version.out;
        // The first newline is also the last character, so the version is exactly one line. With
        // empty output both sides would be npos; the prefix check above is what rules that out.
        EXPECT_EQ(version.out.find('\n'), version.out.size() - 1) << tool;
        EXPECT_EQ(version.err, "") << tool;
    }
}

TEST_F(ToolCommandLineTest, UsageErrorIsOneLineAndAHint) {
    for (const std::string tool : kTools) {
        for (const QStringList& args : {QStringList{"--no-such-option"}, QStringList{"-3", "x"}}) {
            const ToolRun run = Run(tool, args);
            EXPECT_EQ(run.exitCode, 2) << tool << " " << args.join(' ').toStdString();
            EXPECT_EQ(run.out, "") << tool;
            const size_t firstLine = run.err.find('\n');
            // Must stop the test here: with npos, firstLine + 1 wraps to 0 and the hint would be
            // compared with the whole text.
            ASSERT_NE(firstLine, std::string::npos) << tool;
            EXPECT_EQ(run.err.rfind(tool + ": ", 0), 0u) << tool << ": " << run.err;
            EXPECT_EQ(run.err.substr(firstLine + 1), "Try '" + tool + " --help'.\n") << tool;
        }
    }
}

TEST_F(ToolCommandLineTest, ValuesAfterAnEqualsSignOrAsTheNextArgument) {
    struct Case {
        const char* tool;
        QStringList args;
        int exitCode;
        const char* errorStart;  // "" when standard error is not checked
    };
    // Exit code 2 stands for a command line the tool refuses, 1 for an accepted one whose work
    // fails: "remove 12x" is no ID and gives 2, "remove -7" is a valid ID without a record and
    // gives 1. An expected text that ends in a newline fixes the whole first line; the others
    // leave the rest of the wording free.
    const Case cases[] = {
        // The title is read either way: the window simply does not exist.
        {"zelvo-msg", {"find", "--title=No such window"}, 1, ""},
        {"zelvo-msg", {"find", "--title", "No such window"}, 1, ""},
        {"zelvo-msg", {"find", "--title"}, 2, "zelvo-msg: Missing value after '--title'."},
        // A negative value of an option is the value, not an option of its own.
        {"kronvel-timeserver", {"--offset", "-1e12"}, 2, "kronvel-timeserver: --offset must"},
        {"kronvel-timeserver", {"--offset=-1e12"}, 2, "kronvel-timeserver: --offset must"},
        {"kronvel-timeserver", {"--port=70000"}, 2, "kronvel-timeserver: --port must"},
        {"zelvo-servers", {"remove", "12x"}, 2, "zelvo-servers: ID must be"},
        {"zelvo-servers", {"remove", "-7"}, 1, "zelvo-servers: no record with id -7"},
        {"zelvo-servers",
         {"list", "--allow-duplicate-name=yes"},
         2,
         "zelvo-servers: Unexpected value after '--allow-duplicate-name'.\n"},
        // A negative number that is no option's value is an argument.
        {"zelvo-msg", {"find", "--title", "No such window", "1", "-1", "-0x10"}, 1, ""},
        {"zelvo-msg",
         {"post", "--title", "x", "1", "2", "3", "-4"},
         2,
         "zelvo-msg: unexpected argument '-4'\n"},
        {"kronvel-timeserver", {"-5"}, 2, "kronvel-timeserver: unexpected argument '-5'\n"},
        {"zelvo-fuzz-seeds", {"-title"}, 2, "zelvo-fuzz-seeds: Unknown option 'title'.\n"},
        {"findora", {"--bogus=1", "--no"}, 2, "findora: Unknown option 'bogus'.\n"},
    };
    for (const Case& c : cases) {
        const std::string what = std::string(c.tool) + " " + c.args.join(' ').toStdString();
        const ToolRun run = Run(c.tool, c.args);
        EXPECT_EQ(run.exitCode, c.exitCode) << what << ": " << run.err;
        // An empty errorStart is found at position 0 of whatever was printed, which is how a case
        // leaves standard error unchecked.
        EXPECT_EQ(run.err.rfind(c.errorStart, 0), 0u) << what << ": " << run.err;
    }
}

TEST_F(ToolCommandLineTest, HelpAndVersionWinOverAMistakeElsewhereOnTheLine) {
    struct Case {
        const char* tool;
        QStringList args;
        const char* outStart;
    };
    // The mistake stands before, after or on both sides of the winning option, so a tool cannot
    // stop at the first error it meets. In "--offset -5 --version extra" the -5 belongs to
    // --offset and the surplus argument is the mistake.
    const Case cases[] = {
        {"zelvo-msg", {"--no-such-option", "-h"}, "Usage: zelvo-msg"},
        {"zelvo-msg", {"nonsense", "--help", "--title"}, "Usage: zelvo-msg"},
        {"zelvo-servers", {"--allow-duplicate-name=1", "--version"}, "zelvo-servers "},
        {"kronvel-timeserver",
         {"--port", "0", "--offset", "x", "--help"},
         "Usage: kronvel-timeserver"},
        {"kronvel-timeserver", {"--offset", "-5", "--version", "extra"}, "kronvel-timeserver "},
        {"findora", {"-3", "--help"}, "Usage: findora"},
        {"zelvo-fuzz-seeds", {"a", "b", "--bogus", "--version"}, "zelvo-fuzz-seeds "},
    };
    for (const Case& c : cases) {
        const std::string what = std::string(c.tool) + " " + c.args.join(' ').toStdString();
        const ToolRun run = Run(c.tool, c.args);
        EXPECT_EQ(run.exitCode, 0) << what << ": " << run.err;
        EXPECT_EQ(run.out.rfind(c.outStart, 0), 0u) << what << ": " << run.out;
        // The mistake must not even be mentioned once help or the version is printed.
        EXPECT_EQ(run.err, "") << what;
    }
}

}  // namespace
}  // namespace zelvo
