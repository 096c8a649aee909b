/*
 * Implements the helpers that isolate a test and let it wait. The fixture creates a temporary
 * folder, saves the variables it is about to change and points them inside; TearDown puts them
 * back and deletes the folder. ScopedEnv does the same for a single variable. The environment
 * belongs to the whole process, so overlapping changes to one variable have to be undone in
 * reverse order.
 */
#include "zelvo/test/sandbox.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QThread>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace zelvo::test {
namespace fs = std::filesystem;

ScopedEnv::ScopedEnv(const std::string& name, const std::optional<std::string>& value)
    : m_name(name) {
    // Copied before the change, as setenv may invalidate the pointer. A variable that was set but
    // empty is kept apart from one that was not set.
    if (const char* old = std::getenv(name.c_str())) m_old = old;
    if (value) {
        ::setenv(name.c_str(), value->c_str(), 1);
    } else {
        ::unsetenv(name.c_str());
    }
}

ScopedEnv::~ScopedEnv() {
    if (m_old) {
        ::setenv(m_name.c_str(), m_old->c_str(), 1);
    } else {
        ::unsetenv(m_name.c_str());
    }
}

void SandboxedTest::SetUp() {
    std::string pattern = (fs::temp_directory_path() / "zelvo-test-XXXXXX").string();
    // mkdtemp replaces the X's in place, so `pattern` then holds the real path. On failure the
    // ASSERT leaves SetUp with m_root still empty.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    m_root = pattern;
    const std::map<std::string, std::string> vars = {
        {"HOME", (m_root / "home").string()},
        {"XDG_RUNTIME_DIR", (m_root / "run").string()},
        {"XDG_STATE_HOME", (m_root / "state").string()},
        {"XDG_DATA_HOME", (m_root / "data").string()},
        {"XDG_CONFIG_HOME", (m_root / "config").string()},
        {"STOLVAR_DB", (m_root / "data" / "stolvar.db").string()},
    };
    for (const auto& [name, value] : vars) {
        // STOLVAR_DB names a file, so only its parent folder is made; the other variables name
        // folders.
        fs::create_directories(value == vars.at("STOLVAR_DB") ? fs::path(value).parent_path()
                                                              : fs::path(value));
        if (const char* old = std::getenv(name.c_str())) {
            m_saved[name] = old;
        } else {
            m_saved[name] = std::nullopt;
        }
        ::setenv(name.c_str(), value.c_str(), 1);
    }
    // A runtime folder has to be accessible to its owner alone, and Qt checks this.
    fs::permissions(m_root / "run", fs::perms::owner_all, fs::perm_options::replace);
}

void SandboxedTest::TearDown() {
    for (const auto& [name, value] : m_saved) {
        if (value) {
            ::setenv(name.c_str(), value->c_str(), 1);
        } else {
            ::unsetenv(name.c_str());
        }
    }
    std::error_code ec;
    // The test for an empty root covers a failed SetUp, and the error code keeps a failed removal
    // from throwing.
    if (!m_root.empty()) fs::remove_all(m_root, ec);
}

fs::path SandboxedTest::WriteFile(const fs::path& relative, const std::string& text) {
    // An absolute path here would replace m_root altogether, so the argument must be relative.
    fs::path file = m_root / relative;
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
    return file;
}

int64_t ResidentBytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        // "VmRSS:   2048 kB" gives 2048 * 1024 = 2097152; stoll skips the blanks and stops at the
        // unit.
        if (line.rfind("VmRSS:", 0) == 0) return std::stoll(line.substr(6)) * 1024;
    }
    return -1;
}

bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // The condition is tested before the time, so one that already holds succeeds even with a zero
    // timeout.
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        // Without an application object there are no events to process, and the loop simply polls.
        if (QCoreApplication::instance()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        QThread::msleep(1);
    }
    return true;
}

bool NothingHappensFor(std::chrono::milliseconds period, const std::function<bool()>& happened) {
    // Whatever WaitFor sees within the period is what happened; the period always runs
    // out for a condition that stays false.
    return !WaitFor(happened, period);
}

fs::path BinDir() {
    // A variable that is set but empty counts as unset.
    if (const char* dir = std::getenv("ZELVO_BIN_DIR"); dir && *dir) return dir;
    std::error_code ec;
    return fs::read_symlink("/proc/self/exe", ec).parent_path();
}

int FreeLoopbackPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return 0;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel choose a free one, which getsockname then reads back.
    addr.sin_port = 0;
    socklen_t length = sizeof addr;
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
                       ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &length) == 0;
    ::close(fd);
    return bound ? ntohs(addr.sin_port) : 0;
}

std::string ReadFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream ss;
    // For a missing file nothing is inserted, and the result stays empty.
    ss << in.rdbuf();
    return ss.str();
}

}  // namespace zelvo::test
