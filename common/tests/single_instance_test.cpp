/*
 * Tests a named lock between real processes. Helper processes and the test itself try to take the
 * same names, and the outcomes are compared. A helper that gets a lock prints its outcome and
 * holds it until its standard input closes, so closing the write channel ends it normally. The
 * printed line tells the test that the attempt is over, so no step depends on timing.
 */
#include "zelvo/single_instance.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>

#include "peer_process.h"
#include "zelvo/paths.h"
#include "zelvo/test/sandbox.h"

namespace zelvo {
namespace {
namespace fs = std::filesystem;
using Result = SingleInstanceLock::Result;
using test::PeerProcess;

class SingleInstanceTest : public test::SandboxedTest {
  protected:
    // Returns only after the helper has printed its outcome, so the name is already taken when the
    // caller makes its own attempt.
    void StartHolder(PeerProcess& holder, const std::string& name) {
        ASSERT_TRUE(holder.Start("zelvo-test-peer", {"lock", QString::fromStdString(name)},
                                 Sandbox().string()));
        ASSERT_EQ(holder.WaitForLine("Created"), "Created");
    }

    // Gives the first line the second process printed, or an empty string if it printed nothing.
    // That process has ended by then, so a lock it took does not outlast the call.
    std::string SecondProcessSees(const std::string& name) {
        PeerProcess second;
        EXPECT_TRUE(second.Start("zelvo-test-peer", {"lock", QString::fromStdString(name)},
                                 Sandbox().string()));
        second.Process().closeWriteChannel();  // a peer that got the lock lets it go at once
        EXPECT_TRUE(second.WaitForExit());
        return second.Lines().empty() ? "" : second.Lines().front();
    }
};

TEST_F(SingleInstanceTest, SecondProcessFindsTheLockUntilTheFirstEnds) {
    PeerProcess first;
    StartHolder(first, "Harbex_Mutex");
    EXPECT_EQ(SecondProcessSees("Harbex_Mutex"), "ExistedAlready");
    SingleInstanceLock here;
    EXPECT_EQ(here.Acquire("Harbex_Mutex"), Result::ExistedAlready);
    // Finding the lock taken leaves this object empty, so it can go on to acquire another name.
    EXPECT_FALSE(here.Held());
    // Another name is another mutex.
    EXPECT_EQ(here.Acquire("VUVUR_Pixmute_Mutex"), Result::Created);
    here.Release();

    first.Process().closeWriteChannel();  // the holder ends normally
    ASSERT_TRUE(first.WaitForExit());
    EXPECT_EQ(here.Acquire("Harbex_Mutex"), Result::Created);
    EXPECT_TRUE(here.Held());
    EXPECT_EQ(SecondProcessSees("Harbex_Mutex"), "ExistedAlready");
}

TEST_F(SingleInstanceTest, KilledHolderReleasesTheLock) {
    PeerProcess first;
    StartHolder(first, "Kronvel.Client");
    SingleInstanceLock here;
    EXPECT_EQ(here.Acquire("Kronvel.Client"), Result::ExistedAlready);
    // A killed process runs no cleanup code, so the lock has to vanish with the process itself.
    first.Process().kill();
    ASSERT_TRUE(first.WaitForExit());
    EXPECT_EQ(here.Acquire("Kronvel.Client"), Result::Created);
}

TEST_F(SingleInstanceTest, ReleaseLetsTheNextOwnerIn) {
    SingleInstanceLock lock;
    ASSERT_EQ(lock.Acquire("Ostrel"), Result::Created);
    EXPECT_EQ(SecondProcessSees("Ostrel"), "ExistedAlready");
    lock.Release();
    EXPECT_FALSE(lock.Held());
    EXPECT_EQ(SecondProcessSees("Ostrel"), "Created");
}

TEST_F(SingleInstanceTest, AnyNameStaysInsideTheRuntimeFolder) {
    const std::string names[] = {"../escape", "a/b", "Global\\Zelvo", "", "\xED\x95\x9C", "a b%c"};
    // One lock object per name, all kept until the end of the test, so the files are counted while
    // every lock is still held.
    std::vector<SingleInstanceLock> locks(std::size(names));
    for (size_t i = 0; i < std::size(names); ++i) {
        EXPECT_EQ(locks[i].Acquire(names[i]), Result::Created) << names[i];
    }
    // Every name got a file of its own, all of them directly in the runtime folder.
    size_t files = 0;
    // Walks the whole sandbox, so a file put in a subfolder fails the parent check. One written
    // outside the sandbox, or shared by two names, makes the count fall short.
    for (const auto& entry : fs::recursive_directory_iterator(Sandbox())) {
        if (entry.is_regular_file()) {
            EXPECT_EQ(entry.path().parent_path(), RuntimeFolder()) << entry.path();
            ++files;
        }
    }
    EXPECT_EQ(files, std::size(names));
}

TEST_F(SingleInstanceTest, UnsafeRuntimeFolderFails) {
    // Mode 0755 lets other users list and enter the folder. Acquire must then report EACCES and
    // hold nothing.
    const fs::path folder = RuntimeFolder();
    ASSERT_FALSE(folder.empty());
    ::chmod(folder.c_str(), 0755);
    SingleInstanceLock lock;
    EXPECT_EQ(lock.Acquire("Harbex_Mutex"), Result::Failed);
    EXPECT_EQ(lock.LastError(), EACCES);
    EXPECT_FALSE(lock.Held());
}

}  // namespace
}  // namespace zelvo
