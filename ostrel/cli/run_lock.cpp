#include "run_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "target_file.h"

namespace zelvo::ostrel::cli {
namespace {

// The process id written in the lock file, or "" while its holder has not written it yet.
std::string HolderPid(int fd) {
    char text[32] = {};
    const ssize_t got = ::pread(fd, text, sizeof(text) - 1, 0);
    if (got <= 0) return {};
    std::string pid(text, static_cast<size_t>(got));
    while (!pid.empty() && (pid.back() == '\n' || pid.back() == ' ')) pid.pop_back();
    for (const char c : pid) {
        if (c < '0' || c > '9') return {};
    }
    return pid;
}

}  // namespace

CRunLock::~CRunLock() {
    if (m_fd >= 0) ::close(m_fd);
}

CRunLock::Result CRunLock::Acquire(const std::string& folder, std::string* message) {
    if (!EnsureFolder(folder)) return Result::NoFolder;
    const std::string path = folder + "/" + RUN_LOCK_FILE;
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        *message = "cannot open the lock file " + path + ": " + std::strerror(errno);
        return Result::Failed;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        if (error != EWOULDBLOCK) {
            ::close(fd);
            *message = "cannot lock " + path + ": " + std::strerror(error);
            return Result::Failed;
        }
        // The holder writes its id right after it locked; give it a moment.
        std::string pid = HolderPid(fd);
        for (int i = 0; i < 20 && pid.empty(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            pid = HolderPid(fd);
        }
        ::close(fd);
        *message = "another run (process " + (pid.empty() ? std::string("unknown") : pid) +
                   ") is backing up into " + folder + "; this run stops";
        return Result::Busy;
    }
    // When the id cannot be written the lock holds all the same; a refused run then
    // names no process.
    const std::string pid = std::to_string(::getpid()) + "\n";
    const bool written = ::ftruncate(fd, 0) == 0 && ::pwrite(fd, pid.data(), pid.size(), 0) ==
                                                        static_cast<ssize_t>(pid.size());
    static_cast<void>(written);
    m_fd = fd;
    return Result::Held;
}

}  // namespace zelvo::ostrel::cli
