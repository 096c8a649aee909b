#pragma once
// The files of a transfer on disk: the backup folder, the target name, and the ".tmp"
// file that receives the blocks. Every write keeps the ".tmp" file a whole number of
// blocks long (or the finished file), so a resume always appends at the right offset.

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>

#include "civil_date.h"

namespace zelvo::ostrel {

// Makes `path` and its missing parents; true when the folder exists afterwards.
bool EnsureFolder(const std::string& path);

// "<folder>/<day %Y_%m_%d>-HH_MM_SS-CC.avi", of the DVR's own date and time fields.
std::string TargetFileName(const std::string& folder, const CivilDate& day, int hour, int minute,
                           int second, int channelNumber);

// The partial file of a target: the target name with ".tmp" appended.
std::string TmpFileName(const std::string& target);

// The call that stores a block's bytes (pwrite). Tests put a failing one in its place to
// play a full or broken disk where no small file system can be mounted; nullptr puts
// pwrite back.
using BlockWriteFn = long (*)(int fd, const void* data, std::size_t size, int64_t offset);
void SetBlockWriterForTests(BlockWriteFn writer);

// Makes the names of the files in `folder` durable (an fsync of the folder). A file
// system that cannot sync a folder counts as done; false with errno set otherwise.
bool SyncFolder(const std::string& folder);

// An open ".tmp" file, held exclusively while it is written.
class CTmpFile final {
  public:
    CTmpFile() = default;
    ~CTmpFile() { Close(); }
    CTmpFile(const CTmpFile&) = delete;
    CTmpFile& operator=(const CTmpFile&) = delete;
    // The open file (and its lock) move to another owner: the committer takes a finished
    // one while the next file is opened here.
    CTmpFile(CTmpFile&& other) noexcept;
    CTmpFile& operator=(CTmpFile&& other) noexcept;

    // Opens (creating when missing, keeping the content) and locks `path`. A symbolic
    // link or a file with more than one name is refused. A size that
    // is not a whole number of `blockSize` blocks is the trace of an interrupted write:
    // the file is cut back to its last whole block. False when it cannot be opened,
    // locked, measured or cut.
    bool Open(const std::string& path, uint32_t blockSize);
    bool IsOpen() const { return m_fd >= 0; }
    // Current size in bytes.
    int64_t Size() const { return m_size; }

    // Appends `length` bytes. A write that stores fewer bytes (disk full) is undone by
    // cutting the file back to its size before it; false then, with LastError() set.
    bool Append(const uint8_t* data, std::size_t length);
    // The errno of the last refused Append.
    int LastError() const { return m_lastError; }

    // Cuts the file back to `size` bytes (no longer than it is).
    bool Truncate(int64_t size);

    // Writes the content through to the disk; false when the disk refused it.
    bool Flush();

    // Flushes the content to disk and renames the file to `target` while it is still
    // held, then closes it. The new name is durable only once its folder is synced
    // (SyncFolder). False, with LastError() set, when the disk refused either step.
    bool RenameTo(const std::string& target);
    // RenameTo, then the folder synced.
    bool CommitTo(const std::string& target);
    const std::string& Path() const { return m_path; }
    void Close();

  private:
    int m_fd = -1;
    int64_t m_size = 0;
    int m_lastError = 0;
    bool m_bSynced = false;  // no write since the last successful Flush
    std::string m_path;
};

}  // namespace zelvo::ostrel
