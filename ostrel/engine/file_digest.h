#pragma once
// SHA-256 of a file as its blocks are written. The blocks are not copied: Add() queues
// where they lie (in the data link's receive buffer) and one worker thread, the
// digest's own for as long as it lives (a job, not a file), hashes them while the reader
// goes on receiving. The caller keeps the bytes in place until they are hashed: Mark()
// counts every byte ever added, WaitHashed(mark) returns once those before the mark are
// done (the link's reader waits so before it writes into a buffer again), and Drain(),
// Finish() and Abandon() let go of everything. The worker is woken once per batch of
// blocks, not per block.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace zelvo::ostrel {

class CFileDigest final {
  public:
    CFileDigest() = default;
    ~CFileDigest();
    CFileDigest(const CFileDigest&) = delete;
    CFileDigest& operator=(const CFileDigest&) = delete;

    // Starts a new digest over the first `keptBytes` bytes of `path` (the part of a
    // resumed file that is already there, read here). False when that part cannot be
    // read; the digest is then not running.
    bool Begin(const std::string& path, int64_t keptBytes);
    bool Running() const;
    // Adds `length` bytes at `data` after everything added before. They are hashed
    // later: they must stay unchanged until Drain(), Finish() or Abandon() returns.
    void Add(const uint8_t* data, std::size_t length);
    // Bytes added so far, over every file: a mark for WaitHashed.
    uint64_t Mark() const;
    // Waits until every byte added before `mark` is hashed (or dropped by Abandon).
    void WaitHashed(uint64_t mark);
    // Waits until every byte added so far is hashed (the caller may then reuse them).
    void Drain() { WaitHashed(Mark()); }
    // Returns the digest in lowercase hex ("" when it was not running or a step failed);
    // the digest is then no longer running.
    std::string Finish();
    // Drops the digest (the file was stopped or cut back); the bytes added are let go.
    void Abandon();

  private:
    void Work();
    // With m_mutex held: hashes what is queued now (the lock is let go meanwhile).
    void HashQueue(std::unique_lock<std::mutex>& lock);
    // With m_mutex held: waits until the worker holds nothing of the queue.
    void WaitIdle(std::unique_lock<std::mutex>& lock);

    mutable std::mutex m_mutex;  // everything below
    std::condition_variable m_changed;
    void* m_pContext = nullptr;  // EVP_MD_CTX while running
    std::vector<std::pair<const uint8_t*, std::size_t>> m_queue;
    std::size_t m_nQueuedBytes = 0;
    uint64_t m_nAdded = 0;    // bytes ever added
    uint64_t m_nHashed = 0;   // of them, hashed or dropped
    bool m_bWake = false;     // the worker is to take the queue
    bool m_bWorking = false;  // the worker hashes a batch taken from the queue
    bool m_bFailed = false;
    bool m_bStop = false;
    std::thread m_worker;  // started with the first Add
};

}  // namespace zelvo::ostrel
