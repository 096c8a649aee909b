/*
 * Computes a SHA-256 over data that arrives piece by piece, hashing on a worker thread. Begin
 * hashes the bytes already on disk and starts the worker; Add gathers data into chunks, HandOver
 * queues them, and Digest takes them out in the same order. Finish or Abandon ends the run, after
 * which Begin can start another. The mutex covers the queue, while m_bRunning is read and set
 * without it, so the public calls must not overlap.
 */
#include "file_digest.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace ostrel {
namespace {

// A chunk goes to the worker when it holds this much; at most kMaxQueuedChunks wait (32
// MiB, room for the hash to fall behind a busy machine's scheduler for a while), and
// only a full queue makes the writer wait.
constexpr std::size_t kChunkBytes = 1 << 20;
constexpr std::size_t kMaxQueuedChunks = 32;

EVP_MD_CTX* Context(void* context) {
    return static_cast<EVP_MD_CTX*>(context);
}

bool DigestFilePart(EVP_MD_CTX* context, const std::string& path, int64_t bytes) {
    if (bytes <= 0) return true;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    std::vector<uint8_t> buffer(1 << 20);
    int64_t left = bytes;
    bool ok = true;
    while (ok && left > 0) {
        const auto want =
            static_cast<std::size_t>(std::min<int64_t>(left, static_cast<int64_t>(buffer.size())));
        const ssize_t n = ::read(fd, buffer.data(), want);
        if (n < 0 && errno == EINTR) continue;
        // End of file before all the bytes are read gives n == 0 and counts as failure: the kept
        // part must exist in full.
        ok = n > 0 && EVP_DigestUpdate(context, buffer.data(), static_cast<std::size_t>(n)) == 1;
        left -= n > 0 ? n : 0;
    }
    ::close(fd);
    return ok;
}

}  // namespace

CFileDigest::~CFileDigest() {
    Abandon();
}

bool CFileDigest::Begin(const std::string& path, int64_t keptBytes) {
    Abandon();
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    if (context == nullptr) return false;
    // The kept part is hashed before the thread exists, so the context has one user at a time.
    if (EVP_DigestInit_ex(context, EVP_sha256(), nullptr) != 1 ||
        !DigestFilePart(context, path, keptBytes)) {
        EVP_MD_CTX_free(context);
        return false;
    }
    m_pContext = context;
    m_bClosing = false;
    m_bFailed = false;
    m_bRunning = true;
    m_worker = std::thread([this] { Digest(); });
    return true;
}

void CFileDigest::Add(const uint8_t* data, std::size_t length) {
    if (!m_bRunning) return;
    if (m_chunk.capacity() < kChunkBytes) m_chunk.reserve(kChunkBytes);
    m_chunk.insert(m_chunk.end(), data, data + length);
    // Blocks are not split: 1,048,000 bytes held plus 4,096 more makes a chunk of 1,052,096,
    // handed over whole.
    if (m_chunk.size() >= kChunkBytes) HandOver();
}

void CFileDigest::HandOver() {
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return m_blocks.size() < kMaxQueuedChunks; });
    m_blocks.push_back(std::move(m_chunk));
    m_chunk = {};
    // A spare is empty but keeps its capacity, which saves Add a new allocation.
    if (!m_spare.empty()) {
        m_chunk = std::move(m_spare.back());
        m_spare.pop_back();
    }
    m_changed.notify_all();
}

void CFileDigest::Digest() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [this] { return !m_blocks.empty() || m_bClosing; });
        if (m_blocks.empty()) return;  // closing, and everything is digested
        std::vector<uint8_t> block = std::move(m_blocks.front());
        m_blocks.pop_front();
        m_changed.notify_all();
        // Hashing runs unlocked so that the writer can go on queueing meanwhile.
        lock.unlock();
        const bool ok = EVP_DigestUpdate(Context(m_pContext), block.data(), block.size()) == 1;
        block.clear();
        lock.lock();
        if (!ok) m_bFailed = true;
        if (m_spare.size() < 2) m_spare.push_back(std::move(block));
    }
}

void CFileDigest::StopWorker() {
    {
        // Without the mutex the worker could test m_bClosing, miss the notification and then sleep
        // for good, leaving join stuck.
        std::lock_guard lock(m_mutex);
        m_bClosing = true;
    }
    m_changed.notify_all();
    if (m_worker.joinable()) m_worker.join();
}

std::string CFileDigest::Finish() {
    if (!m_bRunning) return {};
    if (!m_chunk.empty()) HandOver();
    // After the join no other thread uses the context or m_bFailed, so both are read without the
    // lock.
    StopWorker();
    m_bRunning = false;
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    const bool ok = !m_bFailed && EVP_DigestFinal_ex(Context(m_pContext), digest, &length) == 1;
    EVP_MD_CTX_free(Context(m_pContext));
    m_pContext = nullptr;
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
    // After Finish nothing is running, so the destructor's call ends here.
    if (!m_bRunning) return;
    StopWorker();
    m_bRunning = false;
    std::lock_guard lock(m_mutex);
    m_blocks.clear();
    m_chunk.clear();
    EVP_MD_CTX_free(Context(m_pContext));
    m_pContext = nullptr;
}

}  // namespace ostrel
