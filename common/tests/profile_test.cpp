#include "zelvo/profile.h"

#include <gtest/gtest.h>
#include <linux/capability.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <string>

#include "zelvo/test/sandbox.h"

namespace zelvo {
namespace {
namespace fs = std::filesystem;
using namespace std::string_literals;
using test::ReadFile;

// Builds the bytes of a little-endian UTF-16 file, starting with its BOM. Characters above U+FFFF
// already arrive as two units, so each unit is simply split with the low byte first: U+CD08
// becomes 08 CD.
std::string Utf16Le(const std::u16string& text) {
    std::string out = "\xFF\xFE";
    for (char16_t c : text) {
        out += static_cast<char>(c & 0xFF);
        out += static_cast<char>(c >> 8);
    }
    return out;
}

// The names come in whatever order the directory gives them, so compare the result directly only
// when a single file is expected.
std::vector<std::string> FilesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    return names;
}

// --- Reading -----------------------------------------------------------------------

struct ReadCase {
    // Becomes the last part of the test's name, so GoogleTest needs it unique within the table and
    // made of letters and digits.
    const char* name;
    std::string file;
    const char* section;
    const char* key;
    std::string expected;  // "<def>" is the default passed in
};

// Gives each table row a sandbox of its own, so the rows can share one file name.
class ProfileReadTest : public test::SandboxedTest,
                        public ::testing::WithParamInterface<ReadCase> {};

TEST_P(ProfileReadTest, ReadsWithThePlatformRules) {
    const ReadCase& c = GetParam();
    const fs::path file = WriteFile("a.ini", c.file);
    // The default is a text that no row stores, which keeps a missing key apart from a key with an
    // empty value.
    EXPECT_EQ(ProfileReadString(file, c.section, c.key, "<def>"), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ProfileReadTest,
    ::testing::Values(
        ReadCase{"CaseBlindNames", "[Option]\nFT Speed=3\n", "OPTION", "ft speed", "3"},
        ReadCase{"MissingSection", "[A]\nk=1\n", "B", "k", "<def>"},
        ReadCase{"MissingKey", "[A]\nk=1\n", "A", "j", "<def>"},
        ReadCase{"EmptyValueIsEmpty", "[A]\nk=\n", "A", "k", ""},
        ReadCase{"BlanksAroundNameAndValue", "[ A ]\n \t k  =  v w \t\n", "A", "k", "v w"},
        ReadCase{"BlanksInTheQuery", "[A]\nk=1\n", " A ", " k ", "1"},
        ReadCase{"DoubleQuotesStripped", "[A]\nk=\" a b \"\n", "A", "k", " a b "},
        ReadCase{"SingleQuotesStripped", "[A]\nk='x'\n", "A", "k", "x"},
        ReadCase{"UnmatchedQuotesKept", "[A]\nk=\"x'\n", "A", "k", "\"x'"},
        ReadCase{"EqualsInValueKept", "[A]\nk=a=b\n", "A", "k", "a=b"},
        ReadCase{"CommentLineSkipped", "[A]\n;k=1\nk=2\n", "A", "k", "2"},
        ReadCase{"LineWithoutEqualsSkipped", "[A]\njunk\nk=2\n", "A", "k", "2"},
        ReadCase{"FirstDuplicateKeyWins", "[A]\nk=1\nK=2\n", "A", "k", "1"},
        ReadCase{"FirstDuplicateSectionWins", "[A]\nk=1\n[B]\n[a]\nk=2\nj=3\n", "A", "k", "1"},
        ReadCase{"LaterDuplicateSectionIgnored", "[A]\nk=1\n[B]\n[a]\nj=3\n", "A", "j", "<def>"},
        ReadCase{"KeyBeforeAnySectionIgnored", "k=1\n[A]\n", "A", "k", "<def>"},
        ReadCase{"SectionEndsAtTheNext", "[A]\n[B]\nk=1\n", "A", "k", "<def>"},
        ReadCase{"Utf8Bom", "\xEF\xBB\xBF[A]\nk=v\n", "A", "k", "v"},
        ReadCase{"CrlfLines", "[A]\r\nk=v\r\n", "A", "k", "v"},
        ReadCase{"NoFinalNewline", "[A]\nk=v", "A", "k", "v"},
        ReadCase{"NulEndsTheLine", "[A]\nk=v\0junk\nm=2\n"s, "A", "k", "v"},
        ReadCase{"LineAfterNulIntact", "[A]\nk=v\0junk\nm=2\n"s, "A", "m", "2"},
        ReadCase{"InvalidUtf8KeptAsBytes", "[A]\nk=\xFF\xC0x\n", "A", "k", "\xFF\xC0x"},
        ReadCase{"KoreanValue", "[A]\nk=\xEC\xB4\x88\xEA\xB8\xB0\xED\x99\x94\n", "A", "k",
                 "\xEC\xB4\x88\xEA\xB8\xB0\xED\x99\x94"},
        ReadCase{"Utf16LeBom", Utf16Le(u"[A]\r\nk=\uCD08\U0001F600\r\n"), "A", "k",
                 "\xEC\xB4\x88\xF0\x9F\x98\x80"},
        ReadCase{"VeryLongLine", "[A]\nk=" + std::string(200000, 'x') + "\n", "A", "k",
                 std::string(200000, 'x')}),
    [](const auto& info) { return std::string(info.param.name); });

class ProfileTest : public test::SandboxedTest {};

TEST_F(ProfileTest, MissingFileGivesTheDefaults) {
    const fs::path file = Sandbox() / "none.ini";
    EXPECT_EQ(ProfileReadString(file, "A", "k", "dflt"), "dflt");
    EXPECT_EQ(ProfileReadInt(file, "A", "k", 42), 42);
    // Reading must not create the file.
    EXPECT_FALSE(fs::exists(file));
}

TEST_F(ProfileTest, UnreadablePathGivesTheDefault) {
    // A folder exists under this name but cannot be read as a file, so this takes another path
    // than a missing file does.
    fs::create_directories(Sandbox() / "dir.ini");
    EXPECT_EQ(ProfileReadString(Sandbox() / "dir.ini", "A", "k", "dflt"), "dflt");
}

TEST_F(ProfileTest, IntegersAreReadByTheirLeadingDigits) {
    const fs::path file = WriteFile("n.ini",
                                    "[N]\nplain=12\ntrailing=12abc\nneg=-5\nplus=+7\nalpha=abc\n"
                                    "empty=\nblank=  42\nhuge=99999999999\nlow=-99999999999\n"
                                    "spacedsign=- 5\n");
    const struct {
        const char* key;
        int expected;
    } cases[] = {
        {"plain", 12},    {"trailing", 12},  {"neg", -5},      {"plus", 7},
        {"alpha", 0},     {"empty", 0},      {"blank", 42},    {"huge", INT_MAX},
        {"low", INT_MIN}, {"spacedsign", 0}, {"missing", -77},
    };
    // The default of -77 applies only when the key is missing. A key that is present but has no
    // leading number, such as alpha or empty, gives 0, and numbers too large for an int stop at
    // its limits.
    for (const auto& c : cases) {
        EXPECT_EQ(ProfileReadInt(file, "N", c.key, -77), c.expected) << c.key;
    }
}

// --- Writing -----------------------------------------------------------------------

struct WriteCase {
    const char* name;
    // The whole file before the write; `after` is the whole file expected afterwards.
    std::string before;
    const char* section;
    const char* key;
    std::string value;
    std::string after;
};

class ProfileWriteTest : public test::SandboxedTest,
                         public ::testing::WithParamInterface<WriteCase> {};

TEST_P(ProfileWriteTest, KeepsEveryOtherLine) {
    const WriteCase& c = GetParam();
    const fs::path file = WriteFile("w.ini", c.before);
    ASSERT_TRUE(ProfileWriteString(file, c.section, c.key, c.value));
    // Compares the complete contents, so a lost comment, blank line, BOM or carriage return fails
    // the row as surely as a wrong value.
    EXPECT_EQ(ReadFile(file), c.after);
}

// A replaced line takes the key as the caller spells it, while the section header keeps its
// spelling: writing "ft speed" under "OPTION" leaves [Option] and turns FT SPEED=1 into ft
// speed=5. A new key goes after the last non-blank line of its section, before the blank lines
// that part it from the next. A file without a final newline gets one first, or the new text would
// join the last line. In a value, CR and LF each become one space, so "\r\n" leaves two.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProfileWriteTest,
    ::testing::Values(
        WriteCase{"ReplaceInPlace", "; top\n[A]\nx=1\n; note\nk=old\ny=2\n", "A", "k", "new",
                  "; top\n[A]\nx=1\n; note\nk=new\ny=2\n"},
        WriteCase{"ReplaceMatchesWithoutCase", "[Option]\nFT SPEED=1\n", "OPTION", "ft speed", "5",
                  "[Option]\nft speed=5\n"},
        WriteCase{"AppendAfterLastLineOfSection", "[A]\nx=1\n\n[B]\ny=2\n", "A", "k", "v",
                  "[A]\nx=1\nk=v\n\n[B]\ny=2\n"},
        WriteCase{"AppendIntoEmptySection", "[A]\n[B]\ny=2\n", "a", "k", "v",
                  "[A]\nk=v\n[B]\ny=2\n"},
        WriteCase{"MissingSectionAppended", "[A]\nx=1\n", "B", "k", "v", "[A]\nx=1\n[B]\nk=v\n"},
        WriteCase{"EmptyFile", "", "A", "k", "v", "[A]\nk=v\n"},
        WriteCase{"FirstDuplicateKeyReplaced", "[A]\nk=1\nk=2\n", "A", "k", "9", "[A]\nk=9\nk=2\n"},
        WriteCase{"FirstDuplicateSectionWritten", "[A]\nx=1\n[B]\n[A]\nk=2\n", "A", "k", "9",
                  "[A]\nx=1\nk=9\n[B]\n[A]\nk=2\n"},
        WriteCase{"NoFinalNewline", "[A]\nx=1", "A", "k", "v", "[A]\nx=1\nk=v\n"},
        WriteCase{"CrlfKept", "[A]\r\nx=1\r\n", "A", "k", "v", "[A]\r\nx=1\r\nk=v\r\n"},
        WriteCase{"CrlfKeptForNewSection", "[A]\r\nx=1\r\n", "B", "k", "v",
                  "[A]\r\nx=1\r\n[B]\r\nk=v\r\n"},
        WriteCase{"Utf8BomKept", "\xEF\xBB\xBF[A]\nk=1\n", "A", "k", "2", "\xEF\xBB\xBF[A]\nk=2\n"},
        WriteCase{"BlanksAroundNamesMatchTheExistingKey", "[A]\nk=1\n", " A ", " k ", "2",
                  "[A]\nk=2\n"},
        WriteCase{"EmptyValue", "[A]\nk=1\n", "A", "k", "", "[A]\nk=\n"},
        WriteCase{"InvalidUtf8LinesKept", "[A]\nz=\xFF\xFE\nk=1\n", "A", "k", "2",
                  "[A]\nz=\xFF\xFE\nk=2\n"},
        WriteCase{"NulLinesKept", std::string("[A]\nz=a\0b\nk=1\n", 14), "A", "k", "2",
                  std::string("[A]\nz=a\0b\nk=2\n", 14)},
        WriteCase{"ValueWithLineBreaksStaysOneLine", "[A]\nk=1\n", "A", "k",
                  "x\n[Evil]\r\ninjected=1", "[A]\nk=x [Evil]  injected=1\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ProfileTest, WritingCreatesTheFileAndItsFolders) {
    // Neither folder exists yet; the write has to create both.
    const fs::path file = Sandbox() / "new" / "config" / "RemoteBackup.ini";
    ASSERT_TRUE(ProfileWriteString(file, "OPTION", "FT Speed", "3"));
    EXPECT_EQ(ReadFile(file), "[OPTION]\nFT Speed=3\n");
    EXPECT_EQ(ProfileReadInt(file, "option", "ft speed", 0), 3);
}

TEST_F(ProfileTest, ForgedValueCannotAddAKey) {
    const fs::path file = WriteFile("w.ini", "[A]\nk=1\n");
    // Written as it stands, this value would add a key and a section. With its line breaks turned
    // into spaces it stays one long value of k.
    ASSERT_TRUE(ProfileWriteString(file, "A", "k", "1\ninjected=2\n[B]\nb=3"));
    EXPECT_EQ(ProfileReadString(file, "A", "injected", "<none>"), "<none>");
    EXPECT_EQ(ProfileReadString(file, "B", "b", "<none>"), "<none>");
}

TEST_F(ProfileTest, NamesThatWouldReadBackAsSomethingElseAreRefused) {
    const std::string before = "[A]\nk=1\n";
    const fs::path file = WriteFile("w.ini", before);
    // Each name would break the line it is written to. "a=b" would read back as key a, "[B]" as a
    // section and ";c" as a comment; blank names vanish when trimmed, and a line break or NUL ends
    // the line early. A bracket or line break in a section name spoils its header in the same way.
    const struct {
        const char* section;
        std::string key;
    } refused[] = {
        {"A", "a=b"}, {"A", "[B]"},    {"A", ";c"},   {"A", ""},
        {"A", "   "}, {"A", "a\nb"},   {"A", "a\rb"}, {"A", std::string("a\0b", 3)},
        {"A]x", "k"}, {"A\n[B]", "k"},
    };
    for (const auto& c : refused) {
        EXPECT_FALSE(ProfileWriteString(file, c.section, c.key, "v")) << c.section << "/" << c.key;
    }
    // A refusal must come before the file is touched.
    EXPECT_EQ(ReadFile(file), before);
}

TEST_F(ProfileTest, Utf16FileIsWrittenBackAsUtf16) {
    const fs::path file =
        WriteFile("u.ini", Utf16Le(u"; \uC124\uC815\r\n[A]\r\nname=\uD55C\uAE00\r\nk=1\r\n"));
    // The value arrives as UTF-8 and has to be stored in the file's own encoding, here as the
    // surrogate pair D83D DE00 followed by a blank and "2".
    ASSERT_TRUE(ProfileWriteString(file, "A", "k", "\xF0\x9F\x98\x80 2"));
    EXPECT_EQ(ReadFile(file),
              Utf16Le(u"; \uC124\uC815\r\n[A]\r\nname=\uD55C\uAE00\r\nk=\U0001F600 2\r\n"));
    EXPECT_EQ(ProfileReadString(file, "A", "name", ""), "\xED\x95\x9C\xEA\xB8\x80");
}

TEST_F(ProfileTest, WriteKeepsTheFileMode) {
    const fs::path file = WriteFile("m.ini", "[A]\nk=1\n");
    ::chmod(file.c_str(), 0600);
    // If the write puts a new file in place of the old one, that file starts with a mode of its
    // own, so the old mode has to be carried over.
    ASSERT_TRUE(ProfileWriteString(file, "A", "k", "2"));
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
}

TEST_F(ProfileTest, WriteThroughASymlinkChangesItsTarget) {
    const fs::path target = WriteFile("real/t.ini", "[A]\nk=1\n");
    const fs::path link = Sandbox() / "link.ini";
    fs::create_symlink(target, link);
    // Renaming a new file onto the link's path would replace the link and leave its target
    // unchanged. The write has to find the target first.
    ASSERT_TRUE(ProfileWriteString(link, "A", "k", "2"));
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(ReadFile(target), "[A]\nk=2\n");
}

TEST_F(ProfileTest, UnreadableTargetIsNotReplaced) {
    // A directory where the file should be cannot be read: the write must fail instead
    // of putting a one-entry file in its place.
    const fs::path dir = Sandbox() / "dir.ini";
    // The inner folder shows afterwards that the directory was neither removed nor emptied.
    fs::create_directories(dir / "inside");
    EXPECT_FALSE(ProfileWriteString(dir, "A", "k", "v"));
    EXPECT_TRUE(fs::is_directory(dir / "inside"));
}

// Gives up every capability of this process, so that root too is held to a file's mode
// bits (CAP_DAC_OVERRIDE would let it write anything). False, with errno, when refused.
bool DropAllCapabilities() {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    return ::syscall(SYS_capset, &header, data) == 0;
}

TEST_F(ProfileTest, ReadOnlyFileIsLeftAlone) {
    const std::string before = "[A]\nk=1\n";
    const fs::path file = WriteFile("ro/ro.ini", before);
    ASSERT_EQ(::chmod(file.c_str(), 0444), 0);
    // The write runs in a child without capabilities: as root (CI) the mode bits would
    // otherwise never be consulted and the test would prove nothing.
    constexpr int kWrote = 1;
    constexpr int kCannotDrop = 2;
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(pipeFds[0]);
        if (!DropAllCapabilities()) {
            const int error = errno;
            (void)!::write(pipeFds[1], &error, sizeof error);
            ::_exit(kCannotDrop);
        }
        ::_exit(ProfileWriteString(file, "A", "k", "2") ? kWrote : 0);
    }
    ::close(pipeFds[1]);
    int error = 0;
    (void)!::read(pipeFds[0], &error, sizeof error);
    ::close(pipeFds[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == kCannotDrop) {
        GTEST_SKIP() << "the kernel refuses to drop capabilities here (capset: "
                     << std::strerror(error) << "), so a read-only file cannot be made";
    }
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the write to a read-only file reported success";
    EXPECT_EQ(ReadFile(file), before);
    EXPECT_EQ(FilesIn(file.parent_path()), std::vector<std::string>{"ro.ini"});
}

TEST_F(ProfileTest, FailedWriteLeavesTheOldFileIntact) {
    // A child that may write only a few bytes per file: the new text cannot be written
    // in full, so the old file must stay as it was and no temporary file may remain.
    const std::string before = "[A]\nk=1\n";
    const fs::path file = WriteFile("dir/atomic.ini", before);
    // The limit set below holds for a whole process, so it goes into a child and the test program
    // keeps its own.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        // The new text takes 45 bytes and cannot fit into 16. Going over the limit normally kills
        // the process with SIGXFSZ; with that signal ignored the write fails with an error, which
        // is the path to test.
        const rlimit small{16, 16};
        ::setrlimit(RLIMIT_FSIZE, &small);
        // The child leaves through _exit, so it does not run the parent's exit handlers or flush
        // its buffered output a second time. Its code is 1 if the write claimed success.
        const bool written =
            ProfileWriteString(file, "A", "k", "a value much longer than sixteen bytes");
        ::_exit(written ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // A child ended by a signal has no exit code, so this must hold before the code is read.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the write reported success";
    EXPECT_EQ(ReadFile(file), before);
    // The file has a folder to itself, so a leftover temporary file would show up as a second
    // name.
    EXPECT_EQ(FilesIn(file.parent_path()), std::vector<std::string>{"atomic.ini"});
}

TEST(ProfileLookup, FindsTheValueInLoadedBytes) {
    std::string value;
    // Works on bytes already in memory, without a file. The names follow the same rule about case,
    // and the dots of an address are ordinary parts of a key.
    EXPECT_TRUE(ProfileLookup("[PORT]\n10.0.0.1=6800\n", "port", "10.0.0.1", &value));
    EXPECT_EQ(value, "6800");
    EXPECT_FALSE(ProfileLookup("[PORT]\n", "port", "10.0.0.1", &value));
    EXPECT_FALSE(ProfileLookup("", "", "", &value));
}

}  // namespace
}  // namespace zelvo
