#include "file_digest.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

namespace zelvo::ostrel {
namespace {

// The worker is woken when this much waits: a few blocks, so that a wake-up (and on a
// busy machine a context switch) is shared by several of them.
constexpr std::size_t kWakeBytes = std::size_t{64} * 1024;

EVP_MD_CTX* Context(void* context) {
    return static_cast<EVP_MD_CTX*>(context);
}

bool DigestFilePart(EVP_MD_CTX* context, const std::string& path, int64_t bytes) {
    if (bytes <= 0) return true;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    // The kept part is read once, front to back.
    ::posix_fadvise(fd, 0, bytes, POSIX_FADV_SEQUENTIAL);
    std::vector<uint8_t> buffer(std::size_t{1} << 20);
    int64_t left = bytes;
    bool ok = true;
    while (ok && left > 0) {
        const auto want =
            static_cast<std::size_t>(std::min<int64_t>(left, static_cast<int64_t>(buffer.size())));
        const ssize_t n = ::read(fd, buffer.data(), want);
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0 && EVP_DigestUpdate(context, buffer.data(), static_cast<std::size_t>(n)) == 1;
        left -= n > 0 ? n : 0;
    }
    ::close(fd);
    return ok;
}

}  // namespace

CFileDigest::~CFileDigest() {
    Abandon();
    {
        std::lock_guard lock(m_mutex);
        m_bStop = true;
    }
    m_changed.notify_all();
    if (m_worker.joinable()) m_worker.join();
}

bool CFileDigest::Begin(const std::string& path, int64_t keptBytes) {
    Abandon();
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    if (context == nullptr) return false;
    if (EVP_DigestInit_ex(context, EVP_sha256(), nullptr) != 1 ||
        !DigestFilePart(context, path, keptBytes)) {
        EVP_MD_CTX_free(context);
        return false;
    }
    std::lock_guard lock(m_mutex);
    m_pContext = context;
    m_bFailed = false;
    return true;
}

bool CFileDigest::Running() const {
    std::lock_guard lock(m_mutex);
    return m_pContext != nullptr;
}

void CFileDigest::Add(const uint8_t* data, std::size_t length) {
    std::lock_guard lock(m_mutex);
    if (m_pContext == nullptr || m_bFailed || length == 0) return;
    if (!m_worker.joinable()) {
        try {
            m_worker = std::thread([this] { Work(); });
        } catch (const std::system_error&) {
            // No thread: hashed here, at once.
            if (EVP_DigestUpdate(Context(m_pContext), data, length) != 1) m_bFailed = true;
            m_nAdded += length;
            m_nHashed += length;
            return;
        }
    }
    m_queue.emplace_back(data, length);
    m_nQueuedBytes += length;
    m_nAdded += length;
    if (m_nQueuedBytes >= kWakeBytes && !m_bWake) {
        m_bWake = true;
        m_changed.notify_all();
    }
}

void CFileDigest::HashQueue(std::unique_lock<std::mutex>& lock) {
    std::vector<std::pair<const uint8_t*, std::size_t>> batch;
    batch.swap(m_queue);
    const std::size_t bytes = m_nQueuedBytes;
    m_nQueuedBytes = 0;
    m_bWake = false;
    m_bWorking = true;
    EVP_MD_CTX* const context = Context(m_pContext);
    lock.unlock();
    bool ok = true;
    for (const auto& [data, length] : batch) {
        ok = ok && EVP_DigestUpdate(context, data, length) == 1;
    }
    lock.lock();
    if (!ok) m_bFailed = true;
    m_nHashed += bytes;
    m_bWorking = false;
    m_changed.notify_all();
}

void CFileDigest::Work() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [this] { return m_bStop || (m_bWake && !m_queue.empty()); });
        if (m_bStop) return;
        HashQueue(lock);
    }
}

void CFileDigest::WaitIdle(std::unique_lock<std::mutex>& lock) {
    m_changed.wait(lock, [this] { return !m_bWorking; });
}

uint64_t CFileDigest::Mark() const {
    std::lock_guard lock(m_mutex);
    return m_nAdded;
}

void CFileDigest::WaitHashed(uint64_t mark) {
    std::unique_lock lock(m_mutex);
    while (m_nHashed < mark && !m_bStop) {
        // The caller needs them now: an idle worker would first have to be woken.
        if (!m_bWorking && !m_queue.empty()) {
            HashQueue(lock);
            continue;
        }
        m_changed.wait(lock);
    }
}

std::string CFileDigest::Finish() {
    Drain();
    std::unique_lock lock(m_mutex);
    if (m_pContext == nullptr) return {};
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    const bool ok = !m_bFailed && EVP_DigestFinal_ex(Context(m_pContext), digest, &length) == 1;
    EVP_MD_CTX_free(Context(m_pContext));
    m_pContext = nullptr;
    m_bFailed = false;
    lock.unlock();
    if (!ok) return {};
    static constexpr char kHex[] = "0123456789abcdef";
    std::string text;
    text.reserve(static_cast<std::size_t>(length) * 2);
    for (unsigned int i = 0; i < length; ++i) {
        text.push_back(kHex[digest[i] >> 4]);
        text.push_back(kHex[digest[i] & 0xF]);
    }
    return text;
}

void CFileDigest::Abandon() {
    std::unique_lock lock(m_mutex);
    m_queue.clear();
    m_nQueuedBytes = 0;
    WaitIdle(lock);
    m_nHashed = m_nAdded;  // what was queued is let go
    m_changed.notify_all();
    if (m_pContext != nullptr) EVP_MD_CTX_free(Context(m_pContext));
    m_pContext = nullptr;
    m_bFailed = false;
}

}  // namespace zelvo::ostrel
