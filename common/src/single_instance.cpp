/*
 * Lets one holder at a time own a name, through flock on a file in the runtime folder. Acquire
 * tries the lock without waiting; the descriptor kept in m_fd is the lock, and Release closes it
 * but leaves the file.
 */
#include "zelvo/single_instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "zelvo/paths.h"

namespace zelvo {
namespace {

// Lock names may hold any character; keep the file name one plain component.
std::string LockFileName(const std::string& name) {
    std::string file = "lock-";
    for (unsigned char c : name) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
        if (plain) {
            file += static_cast<char>(c);
        } else {
            static const char hex[] = "0123456789abcdef";
            file += '%';
            // High digit first: '/' (0x2F) becomes "%2f". Since '%' is escaped too, two names
            // never share a file.
            file += hex[c >> 4];
            file += hex[c & 15];
        }
    }
    return file;
}

}  // namespace

SingleInstanceLock::Result SingleInstanceLock::Acquire(const std::string& name) {
    // A lock still held here on the same name would make flock report our own lock as someone
    // else's.
    Release();
    const auto folder = RuntimeFolder();
    if (folder.empty()) {
        m_error = EACCES;
        return Result::Failed;
    }
    const auto path = folder / LockFileName(name);
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        m_error = errno;
        return Result::Failed;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Saved first, because close may change errno.
        const int error = errno;
        ::close(fd);
        if (error == EWOULDBLOCK) return Result::ExistedAlready;
        m_error = error;
        return Result::Failed;
    }
    m_fd = fd;
    m_error = 0;
    return Result::Created;
}

void SingleInstanceLock::Release() {
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

}  // namespace zelvo
