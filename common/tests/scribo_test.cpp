#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "zelvo/scribo_library.h"
#include "zelvo/test/sandbox.h"

namespace zelvo {
namespace {
namespace fs = std::filesystem;

// Reads the current log only, not the rotated ones. XDG_STATE_HOME must be set, because a null
// pointer cannot be made into a path.
std::vector<std::string> LogLines() {
    std::istringstream in(
        test::ReadFile(fs::path(std::getenv("XDG_STATE_HOME")) / "zelvo" / "scribo.log"));
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// "date time [pid:tid] module level code text": the body after the stamp.
std::string Body(const std::string& line) {
    // Matched against the stamp alone, so bodies of 100,000 characters never go through the regex.
    // It is static to be compiled once.
    static const std::regex stamp(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} \[\d+:\d+\]$)");
    const size_t close = line.find("] ");
    // A bad line is returned inside a marker rather than reported here, so the caller's comparison
    // fails and prints it.
    if (close == std::string::npos || !std::regex_match(line.substr(0, close + 1), stamp)) {
        return "<malformed: " + line + ">";
    }
    return line.substr(close + 2);
}

class ScriboTest : public test::SandboxedTest {};

TEST_F(ScriboTest, EachCallWritesOneLineWithModuleLevelAndCode) {
    {
        ScriboLibrary scribo;
        ASSERT_TRUE(scribo.IsLoaded());
        scribo.Log(L"%ls process end.", L"Kronvel.Client");
        scribo.LogEx(L"Kronvel.Client", kLogFailure, L"already begun.");
        scribo.LogExCode(L"Kronvel.Client", kLogFailure, 98, L"bind %d failed: %ls", 12300,
                         L"\uC2E4\uD328");
        scribo.LogExA("HarbexModule", kLogTrace, "export %s %d%%", "\xED\x95\x9C", 50);
        scribo.LogEx(L"HarbexModule", kLogNotice, L"line\n");
    }
    const std::vector<std::string> lines = LogLines();
    ASSERT_EQ(lines.size(), 5u);
    // Log takes no module, level or code, so a dash and two zeros stand in their places.
    EXPECT_EQ(Body(lines[0]), "- 0 0 Kronvel.Client process end.");
    EXPECT_EQ(Body(lines[1]), "Kronvel.Client 2 0 already begun.");
    EXPECT_EQ(Body(lines[2]), "Kronvel.Client 2 98 bind 12300 failed: \xEC\x8B\xA4\xED\x8C\xA8");
    EXPECT_EQ(Body(lines[3]), "HarbexModule 6 0 export \xED\x95\x9C 50%");
    // The line break at the end of the message is dropped. Breaks inside a message are escaped
    // instead, as the next test shows.
    EXPECT_EQ(Body(lines[4]), "HarbexModule 0 0 line");
}

TEST_F(ScriboTest, TextCannotForgeAnotherLine) {
    {
        ScriboLibrary scribo;
        // Written raw, the middle of this reply would pass for a genuine line with its own stamp.
        scribo.LogExA("HarbexModule", kLogNotice, "reply: %s",
                      "ok\n2026-01-01 00:00:00.000 [1:1] HarbexModule 0 0 forged\r\nx");
        scribo.LogEx(L"Mod\nule", kLogNotice, L"%ls", L"a\nb");
    }
    const std::vector<std::string> lines = LogLines();
    // Two calls, two lines: breaks in the module name have to be escaped just like those in the
    // text.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(Body(lines[0]),
              "HarbexModule 0 0 reply: ok\\n2026-01-01 00:00:00.000 [1:1] HarbexModule 0 0 "
              "forged\\r\\nx");
    EXPECT_EQ(Body(lines[1]), "Mod\\nule 0 0 a\\nb");
}

TEST_F(ScriboTest, LongLinesAreWrittenWhole) {
    // Long enough to overrun a fixed formatting buffer, once through the wide call and once
    // through the narrow one.
    const std::wstring wide(100000, L'w');
    const std::string narrow(100000, 'n');
    {
        ScriboLibrary scribo;
        scribo.LogEx(L"M", kLogTrace, L"%ls", wide.c_str());
        scribo.LogExA("M", kLogTrace, "%s", narrow.c_str());
    }
    const std::vector<std::string> lines = LogLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(Body(lines[0]), "M 6 0 " + std::string(100000, 'w'));
    EXPECT_EQ(Body(lines[1]), "M 6 0 " + narrow);
}

TEST_F(ScriboTest, ThreadsLoggingAtOnceGiveWholeLines) {
    constexpr int kThreads = 8;
    constexpr int kLinesEach = 200;
    {
        ScriboLibrary scribo;
        std::vector<std::thread> threads;
        threads.reserve(kThreads);
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&scribo, t] {
                for (int i = 0; i < kLinesEach; ++i) {
                    if (i % 2) {
                        scribo.LogExA("HarbexModule", kLogTrace, "thread %d line %d %s", t, i,
                                      "payload-payload-payload");
                    } else {
                        scribo.LogEx(L"HarbexModule", kLogTrace, L"thread %d line %d %ls", t, i,
                                     L"payload-payload-payload");
                    }
                }
            });
        }
        for (auto& thread : threads) thread.join();
    }
    const std::vector<std::string> lines = LogLines();
    ASSERT_EQ(lines.size(), static_cast<size_t>(kThreads * kLinesEach));
    const std::regex body(R"(^HarbexModule 6 0 thread (\d) line (\d+) payload-payload-payload$)");
    std::vector<int> seen(static_cast<size_t>(kThreads) * kLinesEach, 0);
    for (const std::string& line : lines) {
        std::smatch m;
        const std::string text = Body(line);
        ASSERT_TRUE(std::regex_match(text, m, body)) << line;
        ++seen[std::stoi(m[1]) * kLinesEach + std::stoi(m[2])];
    }
    for (int n : seen) EXPECT_EQ(n, 1);
}

TEST_F(ScriboTest, SeveralBindingsShareTheLog) {
    {
        ScriboLibrary first;
        // Both bindings are alive together, and the first to be destroyed must not spoil the log
        // for the other or for a later one.
        ScriboLibrary second;
        first.LogExA("A", 0, "one");
        second.LogExA("B", 0, "two");
    }
    {
        ScriboLibrary again;  // a new binding after the last one ended still logs
        again.LogExA("C", 0, "three");
    }
    const std::vector<std::string> lines = LogLines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(Body(lines[2]), "C 0 0 three");
}

TEST_F(ScriboTest, LogIsRotatedBySize) {
    const fs::path folder = fs::path(std::getenv("XDG_STATE_HOME")) / "zelvo";
    // With its stamp a line takes a little over 100,000 bytes, so at most ten fit under 1 MiB. The
    // 35 lines thus need four files: the current one and three older ones.
    const std::string chunk(100000, 'r');
    {
        ScriboLibrary scribo;
        // About 3.5 MB in 35 lines: past the 1 MiB limit three times.
        for (int i = 0; i < 35; ++i)
            scribo.LogExA("Kronvel.Client", kLogTrace, "%d %s", i, chunk.c_str());
    }
    for (const char* name : {"scribo.log", "scribo.1.log", "scribo.2.log", "scribo.3.log"}) {
        ASSERT_TRUE(fs::exists(folder / name)) << name;
        EXPECT_LE(fs::file_size(folder / name), 1024u * 1024u) << name;
    }
    EXPECT_FALSE(fs::exists(folder / "scribo.4.log"));
    // The newest line is in the current file.
    const std::vector<std::string> lines = LogLines();
    ASSERT_FALSE(lines.empty());
    // The loop counts from 0, so the newest line is number 34.
    EXPECT_EQ(Body(lines.back()), "Kronvel.Client 6 0 34 " + chunk);
}

// Runs `body` with standard error redirected into `file`, then restores it.
void WithStandardErrorIn(const fs::path& file, const std::function<void()>& body) {
    // Empties the buffer first, or text written earlier would land in the file.
    std::fflush(stderr);
    // Keeps a second descriptor for the real standard error, to be put back after the body has
    // run.
    const int saved = ::dup(2);
    // Truncating empties the file but keeps its inode, so an id taken from it earlier stays valid
    // from one case to the next.
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    ::dup2(fd, 2);
    ::close(fd);
    body();
    std::fflush(stderr);
    ::dup2(saved, 2);
    ::close(saved);
}

// Gives "device:inode" in decimal, the form in which systemd names the journal's stream in
// JOURNAL_STREAM.
std::string StreamIdOf(const fs::path& file) {
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0) return {};
    return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
}

TEST_F(ScriboTest, LinesGoToTheJournalWhenStandardErrorIsIt) {
    const fs::path journal = Sandbox() / "journal";
    // The file has to exist before its id can be taken.
    std::ofstream(journal).flush();
    const std::string id = StreamIdOf(journal);
    // Lines for the journal start with a syslog priority in angle brackets instead of a time
    // stamp: level 0 gives <5>, 2 gives <3> and 6 gives <7>. The id must match as a whole, so one
    // extra character turns this output off.
    const struct {
        std::optional<std::string> stream;
        std::string expected;
    } cases[] = {
        {id,
         "<5>Kronvel.Client 0 0 Kronvel.Client process begin.\n"
         "<3>Kronvel.Client 2 0 already begun.\n"
         "<7>Kronvel.Client 6 0 trace\n"},
        // Not the journal's stream (a service that redirected its standard error, or a
        // child that inherited the variable), or no variable at all: nothing there.
        {"1:1", ""},
        {id + "x", ""},
        {"", ""},
        {std::nullopt, ""},
    };
    for (const auto& c : cases) {
        test::ScopedEnv env("JOURNAL_STREAM", c.stream);
        // The binding is made inside the redirected part, when both the variable and standard
        // error are already in place.
        WithStandardErrorIn(journal, [] {
            ScriboLibrary scribo;
            scribo.LogExA("Kronvel.Client", kLogNotice, "%s process begin.", "Kronvel.Client");
            scribo.LogEx(L"Kronvel.Client", kLogFailure, L"already begun.");
            scribo.LogExA("Kronvel.Client", kLogTrace, "trace");
        });
        EXPECT_EQ(test::ReadFile(journal), c.expected) << c.stream.value_or("(unset)");
    }
    // The log file has every line either way.
    EXPECT_EQ(LogLines().size(), 3u * std::size(cases));
}

TEST_F(ScriboTest, MissingFunctionsAreSkipped) {
    // The probe keeps the library loaded and reads its call counts.
    DynamicLibrary probe("ScriboPartial");
    using Counts = void (*)(int*, int*);
    // The counters live inside the library. Because the probe holds it open, the binding below
    // uses the same loaded copy, and this pointer stays valid after that binding ends.
    const auto counts = probe.Function<Counts>("ScriboPartialCounts");
    ASSERT_TRUE(counts);
    int inits = 0, narrow = 0;
    {
        ScriboLibrary scribo("ScriboPartial");
        ASSERT_TRUE(scribo.IsLoaded());
        scribo.Log(L"%ls", L"x");
        scribo.LogEx(L"M", 0, L"%d", 1);
        scribo.LogExCode(L"M", 2, 5, L"%d", 1);
        scribo.LogExA("M", 0, "%s", "x");
        counts(&inits, &narrow);
        EXPECT_EQ(inits, 1);
        // Four calls were made, but the library exports no wide functions, so only LogExA reached
        // it.
        EXPECT_EQ(narrow, 1);
    }  // no _ScriboTerm: the destructor only unloads
    counts(&inits, &narrow);
    // Ending the binding must not start the library again.
    EXPECT_EQ(inits, 1);
}

TEST_F(ScriboTest, MissingLibraryMakesEveryCallANoOp) {
    ScriboLibrary scribo("NoSuchScriboLibrary");
    EXPECT_FALSE(scribo.IsLoaded());
    scribo.Log(L"%ls", L"x");
    scribo.LogEx(L"M", 0, L"%d", 1);
    scribo.LogExCode(L"M", 2, 5, L"%d", 1);
    scribo.LogExA("M", 0, "%s", "x");
    // Without a library nothing may write the log in its stead.
    EXPECT_FALSE(fs::exists(fs::path(std::getenv("XDG_STATE_HOME")) / "zelvo" / "scribo.log"));
}

}  // namespace
}  // namespace zelvo
