#pragma once
// Commits finished ".tmp" files behind the conversation with the DVR: on its own thread,
// in the order they were handed over, each file is synced (one fsync) and renamed to its
// target; the folders are synced once for a batch of files (every kBatchFiles files or
// kBatchTime, and at once when asked to flush). Only then is a file reported done, so
// that whoever names it (a Completed row, a manifest entry) names a file whose data and
// name are both on disk.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "target_file.h"

namespace zelvo::ostrel {

class FileCommitter final {
  public:
    // What a file carries through its commit: the caller's own figures come back with it.
    struct Item {
        CTmpFile file;
        std::string target;
        int row = -1;
        int64_t size = 0;
        std::string sha256;
    };
    struct Done {
        std::string target;
        int row = -1;
        int64_t size = 0;
        std::string sha256;
        bool ok = false;
        int error = 0;  // errno of the step that failed
    };
    static constexpr int kBatchFiles = 32;
    static constexpr std::chrono::milliseconds kBatchTime{20};

    // `ready` is called on the committer's thread whenever files became done (TakeDone).
    explicit FileCommitter(std::function<void()> ready);
    // Finishes what was handed over (the files are committed, not lost), then ends.
    ~FileCommitter();
    FileCommitter(const FileCommitter&) = delete;
    FileCommitter& operator=(const FileCommitter&) = delete;

    void Commit(Item item);
    // The files done since the last call, in the order they were handed over.
    std::vector<Done> TakeDone();
    // Blocks until every file handed over is done (its folder synced without waiting for
    // the batch to fill).
    void Flush();
    // Whether a file for `target` is handed over and not yet taken back by TakeDone.
    bool Holds(const std::string& target) const;
    // Nothing handed over that TakeDone has not returned.
    bool Idle() const;

  private:
    void Work();
    // With m_mutex held: the folders of the renamed files synced, the files moved to done.
    void SyncBatch(std::unique_lock<std::mutex>& lock);

    std::function<void()> m_ready;
    mutable std::mutex m_mutex;  // everything below
    std::condition_variable m_changed;
    std::deque<Item> m_waiting;   // handed over, not yet renamed
    std::vector<Done> m_renamed;  // renamed, their folder not yet synced
    std::vector<Done> m_done;     // durable, for TakeDone
    std::chrono::steady_clock::time_point m_batchStart{};
    bool m_bBusy = false;   // the worker commits a file outside the lock
    std::string m_current;  // its target
    int m_nFlushes = 0;     // callers waiting in Flush
    int m_nInFlight = 0;    // handed over and not yet returned by TakeDone
    bool m_bStop = false;
    std::thread m_worker;
};

}  // namespace zelvo::ostrel
