#include "target_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <utility>

namespace zelvo::ostrel {
namespace {

long SystemBlockWrite(int fd, const void* data, std::size_t size, int64_t offset) {
    return ::pwrite(fd, data, size, offset);
}

// Loaded anew for each write attempt; passing null to the setter restores the system writer.
std::atomic<BlockWriteFn> g_blockWriter{&SystemBlockWrite};

}  // namespace

void SetBlockWriterForTests(BlockWriteFn writer) {
    g_blockWriter = writer != nullptr ? writer : &SystemBlockWrite;
}

// Creates missing parents first: for "/a/b/" it strips the slash, handles "/a", then makes "/a/b".
// A missing relative name without a slash is not created.
bool EnsureFolder(const std::string& path) {
    std::string folder = path;
    while (!folder.empty() && folder.back() == '/') folder.pop_back();
    std::error_code ec;
    if (folder.empty()) return std::filesystem::is_directory("/", ec);
    if (std::filesystem::is_directory(folder, ec)) return true;
    const auto slash = folder.rfind('/');
    if (slash == std::string::npos) return false;
    const bool parent = EnsureFolder(folder.substr(0, slash));
    // EEXIST is accepted because another process may have just made the folder. A plain file gives
    // it too, so the check below decides.
    const bool made = ::mkdir(folder.c_str(), 0755) == 0 || errno == EEXIST;
    return parent && made && std::filesystem::is_directory(folder, ec);
}

// Numbers are padded to two digits: 9:05:07 on channel 3 ends in "-09_05_07-03.avi".
std::string TargetFileName(const std::string& folder, const CivilDate& day, int hour, int minute,
                           int second, int channelNumber) {
    char name[96];
    std::snprintf(name, sizeof name, "%s-%02d_%02d_%02d-%02d.avi", DateText(day, '_').c_str(), hour,
                  minute, second, channelNumber);
    return folder + "/" + name;
}

// Stays in the target's folder, since rename cannot cross file systems.
std::string TmpFileName(const std::string& target) {
    return target + ".tmp";
}

bool CTmpFile::Open(const std::string& path, uint32_t blockSize) {
    Close();
    // A ".tmp" that is a symbolic link, or a hard link (more than one name), is refused:
    // the backup would otherwise write into, and later cut back, whatever file the link
    // names.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) return false;
    struct stat st {};
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
        st.st_nlink > 1) {
        ::close(fd);
        return false;
    }
    int64_t size = st.st_size;
    if (blockSize != 0 && size % blockSize != 0) {
        size -= size % blockSize;
        if (::ftruncate(fd, size) != 0) {
            ::close(fd);
            return false;
        }
    }
    m_fd = fd;
    m_size = size;
    m_path = path;
    m_bSynced = false;
    return true;
}

bool CTmpFile::Append(const uint8_t* data, std::size_t length) {
    if (m_fd < 0) return false;
    std::size_t done = 0;
    while (done < length) {
        const long n = g_blockWriter.load()(m_fd, data + done, length - done,
                                            m_size + static_cast<int64_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A write that stores nothing without an error is a full disk as well.
            m_lastError = n < 0 ? errno : ENOSPC;
            // A torn block must not stay: the repeated block is appended at m_size.
            while (::ftruncate(m_fd, m_size) != 0 && errno == EINTR) {
            }
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    m_size += static_cast<int64_t>(length);
    m_bSynced = false;
    return true;
}

bool CTmpFile::Truncate(int64_t size) {
    if (m_fd < 0 || size < 0 || size > m_size) return false;
    if (::ftruncate(m_fd, size) != 0) return false;
    m_size = size;
    m_bSynced = false;
    return true;
}

bool CTmpFile::Flush() {
    if (m_fd < 0) return false;
    // A file flushed after its last write (the block writer flushes the last block)
    // needs no second sync at its commit.
    if (!m_bSynced) m_bSynced = ::fsync(m_fd) == 0;
    return m_bSynced;
}

bool SyncFolder(const std::string& folder) {
    const int dirFd =
        ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0) return false;
    int result = 0;
    while ((result = ::fsync(dirFd)) != 0 && errno == EINTR) {
    }
    const int error = errno;
    ::close(dirFd);
    // Some file systems do not sync folders at all; their names are as durable as they get.
    if (result != 0 && (error == EINVAL || error == ENOTSUP || error == EROFS)) return true;
    errno = error;
    return result == 0;
}

CTmpFile::CTmpFile(CTmpFile&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1)),
      m_size(std::exchange(other.m_size, 0)),
      m_lastError(std::exchange(other.m_lastError, 0)),
      m_bSynced(std::exchange(other.m_bSynced, false)),
      m_path(std::move(other.m_path)) {}

CTmpFile& CTmpFile::operator=(CTmpFile&& other) noexcept {
    if (this != &other) {
        Close();
        m_fd = std::exchange(other.m_fd, -1);
        m_size = std::exchange(other.m_size, 0);
        m_lastError = std::exchange(other.m_lastError, 0);
        m_bSynced = std::exchange(other.m_bSynced, false);
        m_path = std::move(other.m_path);
    }
    return *this;
}

bool CTmpFile::RenameTo(const std::string& target) {
    if (m_fd < 0) return false;
    if (!Flush()) {
        m_lastError = errno;
        Close();
        return false;
    }
    // Renamed while held, so that no other run takes the ".tmp" between the two.
    const bool renamed = std::rename(m_path.c_str(), target.c_str()) == 0;
    if (!renamed) m_lastError = errno;
    Close();
    return renamed;
}

bool CTmpFile::CommitTo(const std::string& target) {
    if (!RenameTo(target)) return false;
    return SyncFolder(std::filesystem::path(target).parent_path().string());
}

void CTmpFile::Close() {
    if (m_fd >= 0) ::close(m_fd);  // closing releases the lock
    m_fd = -1;
    m_size = 0;
}

}  // namespace zelvo::ostrel
