#pragma once
// A throw-away world for the engine benchmarks: a temporary folder that holds the record
// store, the settings and the state (the environment points there), and a DVR record
// for a simulator's port.

#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "zelvo/test/sandbox.h"

namespace zelvo::bench {

inline constexpr char kPassword[] = "bench-pw";

// `program` and then `arguments` in `words`, and the argv of execv or posix_spawn that
// points into them (valid while `words` lives unchanged).
inline std::vector<char*> ArgvOf(const std::string& program,
                                 const std::vector<std::string>& arguments,
                                 std::vector<std::string>* words) {
    *words = {program};
    words->insert(words->end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    argv.reserve(words->size() + 1);
    for (std::string& word : *words) argv.push_back(word.data());
    argv.push_back(nullptr);
    return argv;
}

class BenchWorld final {
  public:
    BenchWorld() {
        const std::string root = m_dir.path().toStdString();
        for (const char* sub : {"home", "state", "data", "runtime", "app/config"}) {
            std::filesystem::create_directories(root + "/" + sub);
        }
        std::filesystem::permissions(root + "/runtime", std::filesystem::perms::owner_all);
        setenv("HOME", (root + "/home").c_str(), 1);
        setenv("XDG_STATE_HOME", (root + "/state").c_str(), 1);
        setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
        setenv("XDG_RUNTIME_DIR", (root + "/runtime").c_str(), 1);
        setenv("STOLVAR_DB", (root + "/stolvar.db").c_str(), 1);
        setenv("ZELVO_APP_DIR", (root + "/app").c_str(), 1);
        setenv("DVRSIM_PASSWORD", kPassword, 1);
        QProcess add;
        add.start(QString::fromStdString((zelvo::test::BinDir() / "zelvo-servers").string()),
                  {"add", "1", "Bench DVR", "127.0.0.1", "admin"});
        add.waitForStarted();
        add.write((std::string(kPassword) + "\n").c_str());
        add.closeWriteChannel();
        add.waitForFinished();
        if (add.exitCode() != 0) std::fprintf(stderr, "zelvo-servers add failed\n");
    }

    // The settings file names the simulator's control port for record 1.
    void UsePort(int port) const {
        std::ofstream(Root() + "/app/config/RemoteBackup.ini") << "[PORT]\n1=" << port << "\n";
    }
    std::string Root() const { return m_dir.path().toStdString(); }

  private:
    QTemporaryDir m_dir;
};

}  // namespace zelvo::bench
