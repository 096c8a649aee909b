#include "file_committer.h"

#include <cerrno>
#include <filesystem>
#include <set>
#include <system_error>
#include <utility>

namespace zelvo::ostrel {

FileCommitter::FileCommitter(std::function<void()> ready) : m_ready(std::move(ready)) {}

FileCommitter::~FileCommitter() {
    {
        std::lock_guard lock(m_mutex);
        m_bStop = true;
    }
    m_changed.notify_all();
    if (m_worker.joinable()) m_worker.join();
}

void FileCommitter::Commit(Item item) {
    std::unique_lock lock(m_mutex);
    ++m_nInFlight;
    if (!m_worker.joinable()) {
        try {
            m_worker = std::thread([this] { Work(); });
        } catch (const std::system_error&) {
            // No thread: committed here, at once, folder and all.
            Done done{.target = item.target,
                      .row = item.row,
                      .size = item.size,
                      .sha256 = std::move(item.sha256)};
            done.ok = item.file.CommitTo(item.target);
            if (!done.ok) done.error = item.file.LastError() != 0 ? item.file.LastError() : errno;
            m_done.push_back(std::move(done));
            lock.unlock();
            if (m_ready) m_ready();
            return;
        }
    }
    m_waiting.push_back(std::move(item));
    m_changed.notify_all();
}

void FileCommitter::SyncBatch(std::unique_lock<std::mutex>& lock) {
    std::vector<Done> batch;
    batch.swap(m_renamed);
    m_bBusy = true;
    lock.unlock();
    std::set<std::string> folders;
    for (const Done& done : batch) {
        if (done.ok) folders.insert(std::filesystem::path(done.target).parent_path().string());
    }
    for (const std::string& folder : folders) {
        if (SyncFolder(folder)) continue;
        // The names in that folder may not survive a crash: none of them is reported saved.
        const int error = errno;
        for (Done& done : batch) {
            if (done.ok && std::filesystem::path(done.target).parent_path() == folder) {
                done.ok = false;
                done.error = error;
            }
        }
    }
    lock.lock();
    m_bBusy = false;
    for (Done& done : batch) m_done.push_back(std::move(done));
    lock.unlock();
    if (m_ready) m_ready();
    lock.lock();
    m_changed.notify_all();
}

void FileCommitter::Work() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        if (!m_waiting.empty()) {
            Item item = std::move(m_waiting.front());
            m_waiting.pop_front();
            if (m_renamed.empty()) m_batchStart = std::chrono::steady_clock::now();
            m_bBusy = true;
            m_current = item.target;
            lock.unlock();
            Done done{.target = item.target,
                      .row = item.row,
                      .size = item.size,
                      .sha256 = std::move(item.sha256)};
            done.ok = item.file.RenameTo(item.target);
            if (!done.ok) done.error = item.file.LastError() != 0 ? item.file.LastError() : errno;
            lock.lock();
            m_bBusy = false;
            m_current.clear();
            m_renamed.push_back(std::move(done));
            continue;
        }
        if (!m_renamed.empty()) {
            const auto due = m_batchStart + kBatchTime;
            if (m_bStop || m_nFlushes > 0 || static_cast<int>(m_renamed.size()) >= kBatchFiles ||
                std::chrono::steady_clock::now() >= due) {
                SyncBatch(lock);
                continue;
            }
            m_changed.wait_until(
                lock, due, [this] { return m_bStop || m_nFlushes > 0 || !m_waiting.empty(); });
            continue;
        }
        if (m_bStop) return;
        m_changed.wait(lock, [this] { return m_bStop || !m_waiting.empty(); });
    }
}

std::vector<FileCommitter::Done> FileCommitter::TakeDone() {
    std::lock_guard lock(m_mutex);
    std::vector<Done> done;
    done.swap(m_done);
    m_nInFlight -= static_cast<int>(done.size());
    return done;
}

void FileCommitter::Flush() {
    std::unique_lock lock(m_mutex);
    ++m_nFlushes;
    m_changed.notify_all();
    m_changed.wait(lock, [this] { return m_waiting.empty() && m_renamed.empty() && !m_bBusy; });
    --m_nFlushes;
}

bool FileCommitter::Holds(const std::string& target) const {
    std::lock_guard lock(m_mutex);
    if (m_current == target) return true;
    for (const Item& item : m_waiting) {
        if (item.target == target) return true;
    }
    for (const Done& done : m_renamed) {
        if (done.target == target) return true;
    }
    for (const Done& done : m_done) {
        if (done.target == target) return true;
    }
    return false;
}

bool FileCommitter::Idle() const {
    std::lock_guard lock(m_mutex);
    return m_nInFlight == 0;
}

}  // namespace zelvo::ostrel
