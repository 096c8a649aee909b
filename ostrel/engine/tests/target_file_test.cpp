// The ".tmp" file and the backup folder, on disk.

#include "target_file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <filesystem>

#include "transfer_queue.h"
#include "zelvo/test/sandbox.h"

namespace zelvo::ostrel {
namespace {

namespace fs = std::filesystem;
using zelvo::test::ReadFile;

class TargetFileTest : public zelvo::test::SandboxedTest {};

std::string Bytes(size_t size, char fill) {
    return std::string(size, fill);
}

// The queue gives items back in the order they went in: 4 is pushed before 9 and popped before it.
TEST(TransferQueueTest, KeepsOrderAndThrowsOnlyWhenEmpty) {
    Queue<_tagFtp_Param> queue;
    _tagFtp_Param a{};
    a.nFileIndex = 4;
    _tagFtp_Param b{};
    b.nFileIndex = 9;
    queue.push(a);
    queue.push(b);
    EXPECT_EQ(queue.pop().nFileIndex, 4);
    EXPECT_EQ(queue.pop().nFileIndex, 9);
    try {
        // Popping past the last item must throw; if it returned instead, FAIL on the next line
        // would end the test.
        queue.pop();
        FAIL() << "popping an empty queue must throw";
    } catch (const Queue<_tagFtp_Param>::ReadEmptyQueue& e) {
        EXPECT_STREQ(e.what(), "read empty queue");
    }
}

// The size kept is the held size rounded down to a multiple of the block size given to Open: 20000
// and 32767 both hold one whole block and shrink to 16384, while 32768 is two whole blocks and
// stays.
TEST_F(TargetFileTest, ResumeCutsATornTailBackToTheLastWholeBlock) {
    struct Case {
        size_t held;
        int64_t kept;
    };
    for (const Case c : {Case{0, 0}, Case{16384, 16384}, Case{20000, 16384}, Case{32767, 16384},
                         Case{32768, 32768}}) {
        const fs::path path = WriteFile("torn.tmp", Bytes(c.held, 'a'));
        CTmpFile file;
        ASSERT_TRUE(file.Open(path.string(), 16384));
        EXPECT_EQ(file.Size(), c.kept) << c.held;
        // Three more bytes show where writing goes on: right after the kept blocks, not at the old
        // end of the file.
        ASSERT_TRUE(file.Append(reinterpret_cast<const uint8_t*>("XYZ"), 3));
        file.Close();
        EXPECT_EQ(ReadFile(path), Bytes(static_cast<size_t>(c.kept), 'a') + "XYZ") << c.held;
    }
}

// Both objects live in one process, so a lock owned by the process, as POSIX record locks are,
// would not make the second Open fail.
TEST_F(TargetFileTest, OpenFileIsExclusive) {
    const fs::path path = Sandbox() / "busy.tmp";
    CTmpFile first;
    ASSERT_TRUE(first.Open(path.string(), 16384));
    CTmpFile second;
    EXPECT_FALSE(second.Open(path.string(), 16384));
    first.Close();
    EXPECT_TRUE(second.Open(path.string(), 16384));
}

TEST_F(TargetFileTest, PartialFileThatIsALinkIsRefusedAndItsTargetUntouched) {
    // A symbolic link and a hard link (a second name of the same file) alike: a resume
    // would otherwise cut the other file back and write into it.
    const auto symbolic = [](const fs::path& victim, const fs::path& link) {
        fs::create_symlink(victim, link);
    };
    const auto hard = [](const fs::path& victim, const fs::path& link) {
        fs::create_hard_link(victim, link);
    };
    // The unary plus turns both lambdas into plain function pointers of one type, which the braced
    // list needs to deduce its element type.
    for (const auto& makeLink : {+symbolic, +hard}) {
        // 20000 is no multiple of 16384, so an Open that followed the link would cut the victim to
        // 16384 bytes and the comparison below would show it.
        const fs::path victim = WriteFile("victim.txt", Bytes(20000, 'v'));
        const fs::path link = Sandbox() / "file.avi.tmp";
        // The second pass finds the symbolic link of the first, and creating a link over an
        // existing name throws. Removing it leaves the victim alone.
        fs::remove(link);
        makeLink(victim, link);
        CTmpFile file;
        EXPECT_FALSE(file.Open(link.string(), 16384));
        EXPECT_EQ(ReadFile(victim), Bytes(20000, 'v'));
    }
}

// A file size limit makes the kernel store only part of a write, as a full disk does.
class FileSizeLimit final {
  public:
    explicit FileSizeLimit(rlim_t bytes) {
        // By default SIGXFSZ ends the process, so it is ignored before the limit drops; a write at
        // the limit then fails with an error instead.
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &m_old);
        rlimit limit = m_old;
        // The hard limit stays as it was, so the destructor may raise the soft one again without
        // privileges.
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        // Reverse order of the constructor: the limit is lifted before the signal gets its old
        // handler back.
        setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }

  private:
    rlimit m_old{};
    void (*m_oldHandler)(int);
};

TEST_F(TargetFileTest, ShortWriteLeavesNoTornBlock) {
    const fs::path path = Sandbox() / "full.tmp";
    const std::string block(16384, 'b');
    CTmpFile file;
    ASSERT_TRUE(file.Open(path.string(), 16384));
    ASSERT_TRUE(file.Append(reinterpret_cast<const uint8_t*>(block.data()), block.size()));
    {
        // The file already holds 16384 bytes, so 1000 of the next block's 16384 still fit. The
        // limit covers the whole process and ends with this scope, before the retry below.
        const FileSizeLimit limit(16384 + 1000);
        EXPECT_FALSE(file.Append(reinterpret_cast<const uint8_t*>(block.data()), block.size()));
    }
    // The object's own count and the size on disk must agree, or the next append would land at the
    // wrong offset.
    EXPECT_EQ(file.Size(), 16384);
    EXPECT_EQ(fs::file_size(path), 16384u);
    // Once there is room again the repeated block lands at its own offset.
    ASSERT_TRUE(file.Append(reinterpret_cast<const uint8_t*>(block.data()), block.size()));
    file.Close();
    EXPECT_EQ(ReadFile(path), block + block);
}

TEST_F(TargetFileTest, CommitRenamesTheWholeFile) {
    const fs::path tmp = Sandbox() / "a.avi.tmp";
    CTmpFile file;
    ASSERT_TRUE(file.Open(tmp.string(), 16384));
    ASSERT_TRUE(file.Append(reinterpret_cast<const uint8_t*>("data"), 4));
    // CommitTo is called on the open file and closes it itself.
    ASSERT_TRUE(file.CommitTo((Sandbox() / "a.avi").string()));
    EXPECT_FALSE(file.IsOpen());
    EXPECT_FALSE(fs::exists(tmp));
    EXPECT_EQ(ReadFile(Sandbox() / "a.avi"), "data");
}

TEST_F(TargetFileTest, EnsureFolderMakesEveryMissingLevel) {
    const fs::path deep = Sandbox() / "b" / "c" / "d";
    // Trailing slashes must not count as a further level with an empty name.
    EXPECT_TRUE(EnsureFolder(deep.string() + "//"));
    EXPECT_TRUE(fs::is_directory(deep));
    EXPECT_TRUE(EnsureFolder(deep.string()));
    // A file in the way is not a folder.
    WriteFile("plain", "x");
    EXPECT_FALSE(EnsureFolder((Sandbox() / "plain" / "sub").string()));
    EXPECT_FALSE(EnsureFolder("relative-without-slash"));
}

// The arguments after the date are hour, minute, second and channel, padded to two digits: 9, 3, 7
// and 2 give 09_03_07-02.
TEST(TargetFileNameTest, FollowsDayTimeAndChannel) {
    EXPECT_EQ(TargetFileName("/b/Lab DVR", {2014, 12, 7}, 9, 3, 7, 2),
              "/b/Lab DVR/2014_12_07-09_03_07-02.avi");
    EXPECT_EQ(TmpFileName("/b/x.avi"), "/b/x.avi.tmp");
}

}  // namespace
}  // namespace zelvo::ostrel
