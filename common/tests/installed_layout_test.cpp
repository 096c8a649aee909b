// A copy of a program placed as the package places it finds its settings, defaults and
// bound libraries there; the same copy elsewhere keeps the program-folder rules.

#include <gtest/gtest.h>

#include <filesystem>

#include "peer_process.h"
#include "zelvo/test/sandbox.h"

namespace zelvo {
namespace {
namespace fs = std::filesystem;
using test::PeerProcess;

class InstalledLayoutTest : public test::SandboxedTest {
  protected:
    // <prefix>/bin/zelvo-test-peer and <prefix>/lib/zelvo/libScribo.so, with or without
    // <prefix>/share/zelvo.
    fs::path Place(const fs::path& prefix, bool withDefaults) {
        fs::create_directories(prefix / "bin");
        fs::create_directories(prefix / "lib/zelvo");
        // A real copy is needed, since the program works out its folders from where it lies.
        fs::copy_file(test::BinDir() / "zelvo-test-peer", prefix / "bin/zelvo-test-peer");
        fs::copy_file(test::BinDir() / "libScribo.so", prefix / "lib/zelvo/libScribo.so");
        if (withDefaults) fs::create_directories(prefix / "share/zelvo");
        return prefix / "bin/zelvo-test-peer";
    }

    // Returns the lines the child prints about its folders and the library. If it cannot start or
    // does not end, the list is empty and the comparison in the test fails.
    std::vector<std::string> Layout(const fs::path& program, const QStringList& env = {}) {
        PeerProcess child;
        if (!child.Start(program.string(), {"layout", "Scribo"}, Sandbox().string(), env))
            return {};
        if (!child.WaitForExit()) return {};
        return child.Lines();
    }
};

TEST_F(InstalledLayoutTest, InstalledCopyUsesTheUsersSettingsAndItsPrivateLibraries) {
    // With share/zelvo beside bin, the copy counts as installed: its settings move to the user's
    // config folder and its defaults come from the share folder.
    const fs::path program = Place(Sandbox() / "usr", true);
    const std::vector<std::string> expected = {
        "program-folder " + (Sandbox() / "config/zelvo").string(),
        "defaults " + (Sandbox() / "usr/share/zelvo").string(),
        "bound",
    };
    EXPECT_EQ(Layout(program, {"ZELVO_APP_DIR="}), expected);
}

TEST_F(InstalledLayoutTest, WithoutShareZelvoOrWithAnAppDirTheProgramFolderRulesHold) {
    // The tree differs from the installed one only in lacking share/zelvo, and that alone makes
    // the program's own bin folder the settings folder. The library in lib/zelvo is still bound.
    const fs::path program = Place(Sandbox() / "tree", false);
    EXPECT_EQ(Layout(program, {"ZELVO_APP_DIR="}),
              (std::vector<std::string>{"program-folder " + (Sandbox() / "tree/bin").string(),
                                        "defaults ", "bound"}));

    // This copy has share/zelvo, yet the folder named in ZELVO_APP_DIR wins over the installed
    // layout.
    const fs::path installed = Place(Sandbox() / "usr", true);
    const fs::path app = Sandbox() / "app";
    EXPECT_EQ(Layout(installed, {"ZELVO_APP_DIR=" + QString::fromStdString(app.string())}),
              (std::vector<std::string>{"program-folder " + app.string(), "defaults ", "bound"}));
}

}  // namespace
}  // namespace zelvo
