// The committer: finished ".tmp" files synced and renamed on its own thread, in order,
// reported only once their folder is synced.

#include "file_committer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <thread>

#include "zelvo/test/sandbox.h"

namespace zelvo::ostrel {
namespace {

namespace fs = std::filesystem;
using zelvo::test::ReadFile;

class FileCommitterTest : public zelvo::test::SandboxedTest {
  protected:
    // A ".tmp" file holding `text`, opened as the block writer holds it.
    FileCommitter::Item Finished(const fs::path& target, const std::string& text, int row) {
        FileCommitter::Item item;
        EXPECT_TRUE(item.file.Open(target.string() + ".tmp", 16384));
        EXPECT_TRUE(item.file.Append(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
        item.target = target.string();
        item.row = row;
        item.size = static_cast<int64_t>(text.size());
        return item;
    }
};

TEST_F(FileCommitterTest, CommitsInOrderAndReportsEachOnceRenamed) {
    std::atomic<int> ready{0};
    FileCommitter committer([&] { ++ready; });
    const fs::path folder = Sandbox() / "north";
    fs::create_directories(folder);
    // A target in a folder that is not there fails alone; the files after it still go.
    const fs::path missing = Sandbox() / "gone" / "x.avi";
    fs::create_directories(missing.parent_path());
    FileCommitter::Item doomed = Finished(missing, "lost", 2);
    fs::rename(missing.parent_path(), Sandbox() / "moved");
    for (int row = 0; row < 2; ++row) {
        committer.Commit(
            Finished(folder / (std::to_string(row) + ".avi"), "data" + std::to_string(row), row));
    }
    committer.Commit(std::move(doomed));
    for (int row = 3; row < 6; ++row) {
        committer.Commit(
            Finished(folder / (std::to_string(row) + ".avi"), "data" + std::to_string(row), row));
    }
    EXPECT_FALSE(committer.Idle());
    EXPECT_TRUE(committer.Holds((folder / "5.avi").string()));
    committer.Flush();
    EXPECT_GE(ready.load(), 1);
    const auto done = committer.TakeDone();
    ASSERT_EQ(done.size(), 6u);
    for (int row = 0; row < 6; ++row) {
        const FileCommitter::Done& d = done[static_cast<size_t>(row)];
        EXPECT_EQ(d.row, row);
        if (row == 2) {
            EXPECT_FALSE(d.ok);
            EXPECT_EQ(d.error, ENOENT);
            continue;
        }
        EXPECT_TRUE(d.ok) << row;
        EXPECT_EQ(ReadFile(d.target), "data" + std::to_string(row));
        EXPECT_FALSE(fs::exists(d.target + ".tmp")) << row;
    }
    EXPECT_TRUE(committer.Idle());
    EXPECT_FALSE(committer.Holds((folder / "5.avi").string()));
}

TEST_F(FileCommitterTest, ReportsABatchWithoutAFlushAndFinishesItsFilesWhenDestroyed) {
    const fs::path target = Sandbox() / "a.avi";
    {
        std::atomic<int> ready{0};
        FileCommitter committer([&] { ++ready; });
        committer.Commit(Finished(target, "first", 0));
        // The batch closes by itself after a short while: nobody has to ask.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (ready.load() == 0 && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        ASSERT_EQ(ready.load(), 1);
        ASSERT_EQ(committer.TakeDone().size(), 1u);
        committer.Commit(Finished(Sandbox() / "b.avi", "second", 1));
    }
    // Handed over and never flushed: saved all the same, not lost.
    EXPECT_EQ(ReadFile(target), "first");
    EXPECT_EQ(ReadFile(Sandbox() / "b.avi"), "second");
    EXPECT_FALSE(fs::exists(Sandbox() / "b.avi.tmp"));
}

}  // namespace
}  // namespace zelvo::ostrel
