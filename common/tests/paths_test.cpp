#include "zelvo/paths.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "zelvo/test/sandbox.h"

namespace zelvo {
namespace {
namespace fs = std::filesystem;
using test::ScopedEnv;

mode_t ModeOf(const fs::path& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

class PathsTest : public test::SandboxedTest {};

TEST_F(PathsTest, FindCaseBlindFindsFilesMadeOnACaseBlindSystem) {
    const fs::path root = Sandbox() / "app";
    WriteFile("app/Config/zelvo.ini", "");
    WriteFile("app/config/RemoteBackup.ini", "");
    WriteFile("app/Language/ko/RBresource.ini", "");
    const struct {
        const char* relative;
        fs::path expected;
    } cases[] = {
        {"Config/zelvo.ini", root / "Config/zelvo.ini"},
        {"config/zelvo.ini", root / "Config/zelvo.ini"},
        {"CONFIG/ZELVO.INI", root / "Config/zelvo.ini"},
        {"config/remotebackup.ini", root / "config/RemoteBackup.ini"},
        {"language/KO/rbresource.INI", root / "Language/ko/RBresource.ini"},
        {"./Language/ko/rbresource.ini", root / "Language/ko/RBresource.ini"},
        // Nothing matches: the exact path, so that the caller gets its default.
        {"config/missing.ini", root / "config/missing.ini"},
        {"Lang/ko/RBresource.ini", root / "Lang/ko/RBresource.ini"},
        {"language/en/rbresource.ini", root / "language/en/rbresource.ini"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FindCaseBlind(root, c.relative), c.expected) << c.relative;
    }
}

TEST_F(PathsTest, ProgramFolderIsTheExecutablesUnlessOverridden) {
    const fs::path exe = fs::read_symlink("/proc/self/exe").parent_path();
    {
        ScopedEnv unset("ZELVO_APP_DIR", std::nullopt);
        EXPECT_EQ(ProgramFolder(), exe);
        EXPECT_EQ(ProgramFolderWithSlash(), exe.string() + "/");
    }
    {
        ScopedEnv set("ZELVO_APP_DIR", (Sandbox() / "app").string());
        EXPECT_EQ(ProgramFolder(), Sandbox() / "app");
        EXPECT_EQ(ProgramFolderWithSlash(), (Sandbox() / "app").string() + "/");
        EXPECT_EQ(ExecutableFolder(), exe);
    }
    {
        ScopedEnv empty("ZELVO_APP_DIR", "");
        EXPECT_EQ(ProgramFolder(), exe);
    }
}

TEST_F(PathsTest, StateFolderIsCreatedPrivate) {
    const fs::path folder = StateFolder();
    EXPECT_EQ(folder, Sandbox() / "state" / "zelvo");
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_EQ(ModeOf(folder), 0700u);
}

TEST_F(PathsTest, StateFolderFallsBackToHome) {
    for (const std::optional<std::string>& value :
         {std::optional<std::string>(), std::optional<std::string>("relative/state")}) {
        ScopedEnv env("XDG_STATE_HOME", value);
        EXPECT_EQ(StateFolder(), Sandbox() / "home" / ".local" / "state" / "zelvo");
    }
}

TEST_F(PathsTest, RuntimeFolderIsCreatedPrivate) {
    const fs::path folder = RuntimeFolder();
    EXPECT_EQ(folder, Sandbox() / "run" / "zelvo");
    EXPECT_EQ(ModeOf(folder), 0700u);
    EXPECT_EQ(RuntimeFolder(), folder);  // an existing private folder is accepted
    EXPECT_EQ(RuntimeFolderProblem(), "");
}

TEST_F(PathsTest, RuntimeFolderOpenToOthersIsRefused) {
    const fs::path folder = Sandbox() / "run" / "zelvo";
    for (const mode_t mode : {0755, 0750, 0701, 0707}) {
        fs::create_directories(folder);
        ::chmod(folder.c_str(), mode);
        EXPECT_EQ(RuntimeFolder(), fs::path()) << std::oct << mode;
        EXPECT_NE(RuntimeFolderProblem().find(folder.string() + " is open to other users"),
                  std::string::npos)
            << RuntimeFolderProblem();
    }
}

TEST_F(PathsTest, RuntimeFolderThatIsALinkIsRefused) {
    fs::create_directories(Sandbox() / "elsewhere");
    ::chmod((Sandbox() / "elsewhere").c_str(), 0700);
    fs::create_directory_symlink(Sandbox() / "elsewhere", Sandbox() / "run" / "zelvo");
    EXPECT_EQ(RuntimeFolder(), fs::path());
}

TEST_F(PathsTest, RuntimeFolderOfAnotherUserIsRefused) {
    const fs::path folder = Sandbox() / "run" / "zelvo";
    fs::create_directories(folder);
    ::chmod(folder.c_str(), 0700);
    const uid_t other = ::getuid() == 0 ? 65534 : 0;
    if (::chown(folder.c_str(), other, static_cast<gid_t>(-1)) != 0) {
        GTEST_SKIP() << "cannot give a folder to another user here";
    }
    EXPECT_EQ(RuntimeFolder(), fs::path());
    const std::string problem = RuntimeFolderProblem();
    EXPECT_NE(problem.find(folder.string() + " belongs to another user (uid " +
                           std::to_string(other) + ")"),
              std::string::npos)
        << problem;
    EXPECT_NE(problem.find("set XDG_RUNTIME_DIR"), std::string::npos) << problem;
}

}  // namespace
}  // namespace zelvo
