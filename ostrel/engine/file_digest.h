#pragma once
// SHA-256 of a file as its blocks are written. The blocks are copied into chunks of 1 MiB
// that a thread of their own digests, so that the data link's reader thread, which
// writes the blocks, never waits for the hash and wakes that thread once per chunk, not
// once per block: the transfer keeps its pace.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace ostrel {

class CFileDigest final {
  public:
    CFileDigest() = default;
    ~CFileDigest();
    CFileDigest(const CFileDigest&) = delete;
    CFileDigest& operator=(const CFileDigest&) = delete;

    // Starts a new digest over the first `keptBytes` bytes of `path` (the part of a
    // resumed file that is already there). False when that part cannot be read; the
    // digest is then not running.
    bool Begin(const std::string& path, int64_t keptBytes);
    bool Running() const { return m_bRunning; }
    // Adds the bytes that were just written after everything added before.
    void Add(const uint8_t* data, std::size_t length);
    // Waits for the queued blocks and returns the digest in lowercase hex ("" when it
    // was not running); the digest is then no longer running.
    std::string Finish();
    // Drops the digest (the file was stopped or cut back).
    void Abandon();

  private:
    void Digest();
    void StopWorker();
    // Hands the chunk being filled to the worker and takes a spare one.
    void HandOver();

    bool m_bRunning = false;
    void* m_pContext = nullptr;  // EVP_MD_CTX, used by the worker while it runs
    std::thread m_worker;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<uint8_t> m_chunk;               // being filled by Add, the writer's own
    std::deque<std::vector<uint8_t>> m_blocks;  // full chunks, under m_mutex
    std::vector<std::vector<uint8_t>> m_spare;  // digested chunks for reuse, under m_mutex
    bool m_bClosing = false;                    // under m_mutex
    bool m_bFailed = false;                     // under m_mutex
};

}  // namespace ostrel
