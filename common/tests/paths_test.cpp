/*
 * Pins down where the program looks for its files and which folders it makes, with real files in a
 * sandbox. Lookups ignore case and go from the user's folder to the shipped defaults; a file that
 * will be written is first copied from those defaults. The folders themselves follow environment
 * variables, which the tests change for the length of a block. State and runtime folders must be
 * private, and the last tests break that in one way at a time: by mode, by link and by owner.
 */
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

// Gives the permission bits together with setuid, setgid and sticky. lstat does not follow a link,
// so a link would show its own mode. A failed call gives 0, which matches none of the modes
// expected below.
mode_t ModeOf(const fs::path& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

class PathsTest : public test::SandboxedTest {};

TEST_F(PathsTest, FindCaseBlindFindsFilesMadeOnACaseBlindSystem) {
    const fs::path root = Sandbox() / "app";
    // Config and config both exist and each holds only one of the files. A search for
    // "config/zelvo.ini" must therefore go on to Config even though a folder with the exact name
    // is there.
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
    // A partial match does not count: for "language/en/rbresource.ini" the folder Language exists
    // but en does not, and the result keeps the caller's spelling throughout. A leading "./" is
    // gone from the path that is found.
    for (const auto& c : cases) {
        EXPECT_EQ(FindCaseBlind(root, c.relative), c.expected) << c.relative;
    }
}

TEST_F(PathsTest, ProgramFolderIsTheExecutablesUnlessOverridden) {
    // Asks the kernel for the path of the running program, so the expected value does not come
    // from the code under test.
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
        // The override moves the program folder only; the executable's own folder stays what it
        // was.
        EXPECT_EQ(ExecutableFolder(), exe);
    }
    {
        ScopedEnv empty("ZELVO_APP_DIR", "");
        EXPECT_EQ(ProgramFolder(), exe);
    }
}

TEST_F(PathsTest, InstalledCopyIsABinFolderWithShareZelvoBeside) {
    fs::create_directories(Sandbox() / "usr/bin");
    fs::create_directories(Sandbox() / "usr/share/zelvo");
    fs::create_directories(Sandbox() / "opt/bin");  // no share/zelvo beside it
    fs::create_directories(Sandbox() / "build/default/bin");
    fs::create_directories(Sandbox() / "build/default/share/other");
    fs::create_directories(Sandbox() / "odd/share/zelvo");  // programs not in a bin folder
    const struct {
        const char* exeFolder;
        fs::path prefix;
    } cases[] = {
        {"usr/bin", Sandbox() / "usr"},
        {"opt/bin", {}},
        {"build/default/bin", {}},
        {"odd", {}},
        {"missing/bin", {}},
    };
    // An empty prefix means "not installed". Both conditions are needed: build/default/bin has a
    // share folder beside it but no zelvo in that, and odd has share/zelvo but is not named bin.
    for (const auto& c : cases) {
        EXPECT_EQ(InstalledPrefixOf(Sandbox() / c.exeFolder), c.prefix) << c.exeFolder;
    }
    // The test binary itself lives in a build tree.
    EXPECT_EQ(InstalledPrefix(), fs::path());
    // Without an installed prefix there are no defaults either. The tests below pass that same
    // empty path where they want a lookup without defaults.
    EXPECT_EQ(DefaultsFolder(), fs::path());
}

TEST_F(PathsTest, ConfigFolderFollowsXdgConfigHome) {
    EXPECT_EQ(ConfigFolder(), Sandbox() / "config" / "zelvo");
    // A relative value is treated like an unset one, as the XDG rules ask; otherwise the folder
    // would depend on the current directory.
    for (const std::optional<std::string>& value :
         {std::optional<std::string>(), std::optional<std::string>("relative/config")}) {
        ScopedEnv env("XDG_CONFIG_HOME", value);
        EXPECT_EQ(ConfigFolder(), Sandbox() / "home" / ".config" / "zelvo");
    }
}

TEST_F(PathsTest, ReadOnlyFilesComeFromTheUserFirstThenTheDefaults) {
    const fs::path user = Sandbox() / "config/zelvo";
    const fs::path shipped = Sandbox() / "usr/share/zelvo";
    WriteFile("usr/share/zelvo/Config/zelvo.ini", "[LANGUAGE]\nUSE=en\n");
    WriteFile("usr/share/zelvo/Language/ko/RBresource.ini", "");
    // The user's copy is spelled differently from the shipped one in both folder and file name, so
    // it wins only if the search in the user's folder ignores case.
    WriteFile("config/zelvo/config/ZELVO.INI", "[LANGUAGE]\nUSE=ko\n");
    const struct {
        const char* relative;
        fs::path defaults;
        fs::path expected;
    } cases[] = {
        // The user's own copy wins, found case-blind.
        {"Config/zelvo.ini", shipped, user / "config/ZELVO.INI"},
        // Missing from the user's folder: the shipped one.
        {"Language/ko/RBresource.ini", shipped, shipped / "Language/ko/RBresource.ini"},
        {"language/KO/rbresource.ini", shipped, shipped / "Language/ko/RBresource.ini"},
        // In neither, or without defaults (a build tree): the exact path in the user's.
        {"Language/en/RBresource.ini", shipped, user / "Language/en/RBresource.ini"},
        {"Language/ko/RBresource.ini", {}, user / "Language/ko/RBresource.ini"},
    };
    // The order is the user's folder, then the defaults, both without regard to case, and last the
    // exact path under the user's folder, so that a caller always gets a path to try.
    for (const auto& c : cases) {
        EXPECT_EQ(FindWithDefaults(user, c.relative, c.defaults), c.expected) << c.relative;
    }
}

TEST_F(PathsTest, WrittenFileIsSeededOnceFromTheDefaults) {
    const fs::path user = Sandbox() / "config/zelvo";
    const fs::path shipped = Sandbox() / "usr/share/zelvo";
    WriteFile("usr/share/zelvo/config/RemoteBackup.ini", "[OPTION]\nFT Speed=1\n");

    // The call both copies the shipped file and returns the path of the copy. The user's folder
    // does not exist yet, so the call has to make it too.
    const fs::path file = SeededFile(user, "config/RemoteBackup.ini", shipped);
    EXPECT_EQ(file, user / "config/RemoteBackup.ini");
    EXPECT_EQ(test::ReadFile(file), "[OPTION]\nFT Speed=1\n");
    EXPECT_EQ(ModeOf(user), 0700u);
    EXPECT_EQ(ModeOf(user / "config"), 0700u);
    // The copy and its folders are open to the owner only.
    EXPECT_EQ(ModeOf(file), 0600u);
    // No file with the added .seed ending may be left beside the finished copy.
    EXPECT_FALSE(fs::exists(file.string() + ".seed"));

    // The user's changes are never replaced by the shipped file again.
    WriteFile("config/zelvo/config/RemoteBackup.ini", "[OPTION]\nFT Speed=9\n");
    // Asked for in another case, the existing file must still be found. A plain check for the
    // exact name would miss it and seed a second copy next to it.
    EXPECT_EQ(SeededFile(user, "CONFIG/remotebackup.ini", shipped), file);
    EXPECT_EQ(test::ReadFile(file), "[OPTION]\nFT Speed=9\n");

    // Nothing shipped, or no defaults at all: the path only, no file made.
    EXPECT_EQ(SeededFile(user, "Kronvel.ini", shipped), user / "Kronvel.ini");
    EXPECT_EQ(SeededFile(Sandbox() / "app", "config/RemoteBackup.ini", {}),
              Sandbox() / "app/config/RemoteBackup.ini");
    EXPECT_FALSE(fs::exists(user / "Kronvel.ini"));
    // With nothing to copy, not even the folder may be created.
    EXPECT_FALSE(fs::exists(Sandbox() / "app"));
}

TEST_F(PathsTest, StateFolderIsCreatedPrivate) {
    // The call itself creates the folder, so it must come before the checks on the disk.
    const fs::path folder = StateFolder();
    EXPECT_EQ(folder, Sandbox() / "state" / "zelvo");
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_EQ(ModeOf(folder), 0700u);
}

TEST_F(PathsTest, StateFolderFallsBackToHome) {
    // Unset and relative values both lead to the folder under the home directory.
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
    // Each mode gives group or others at least one bit. 0701 is the narrowest case: others get no
    // more than the right to pass through, and that is enough for a refusal.
    for (const mode_t mode : {0755, 0750, 0701, 0707}) {
        // Makes the folder on the first pass only. The mode is set by chmod because the bits given
        // at creation are cut by the umask.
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
    // The target is private and belongs to the same user, so being a link is the only ground left
    // for refusing it.
    fs::create_directory_symlink(Sandbox() / "elsewhere", Sandbox() / "run" / "zelvo");
    EXPECT_EQ(RuntimeFolder(), fs::path());
}

TEST_F(PathsTest, RuntimeFolderOfAnotherUserIsRefused) {
    const fs::path folder = Sandbox() / "run" / "zelvo";
    fs::create_directories(folder);
    ::chmod(folder.c_str(), 0700);
    // Picks a uid that differs from the one running the test: root normally, 65534 when root runs
    // it.
    const uid_t other = ::getuid() == 0 ? 65534 : 0;
    // Giving a folder away needs privileges, so an ordinary user skips here. A group of -1 leaves
    // the group unchanged.
    if (::chown(folder.c_str(), other, static_cast<gid_t>(-1)) != 0) {
        GTEST_SKIP() << "cannot give a folder to another user here";
    }
    EXPECT_EQ(RuntimeFolder(), fs::path());
    const std::string problem = RuntimeFolderProblem();
    EXPECT_NE(problem.find(folder.string() + " belongs to another user (uid " +
                           std::to_string(other) + ")"),
              std::string::npos)
        << problem;
    // The message must also name the variable with which the user can choose another folder.
    EXPECT_NE(problem.find("set XDG_RUNTIME_DIR"), std::string::npos) << problem;
}

}  // namespace
}  // namespace zelvo
