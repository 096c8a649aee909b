#pragma once
// One run at a time into a DVR's backup folder. Two runs writing the same ".tmp" files
// and manifest race file by file, so the second is refused at its start: the first
// holds an exclusive flock on RUN_LOCK_FILE in the folder, with its process id written
// into it for the refusal to name. The file stays when the run ends (removing it could
// let a third run lock a file that a second one has already opened); a stale id in it
// means nothing, only the flock counts, and the system drops that with the process.

#include <string>

namespace zelvo::ostrel::cli {

inline constexpr char RUN_LOCK_FILE[] = ".ostrel-backup.lock";

class CRunLock final {
  public:
    enum class Result {
        Held,      // this run holds the folder
        Busy,      // another run holds it: `message` names the folder and its process
        Failed,    // the lock file cannot be made or locked: `message` says why
        NoFolder,  // the folder cannot be made; the run's own checks report it
    };

    CRunLock() = default;
    ~CRunLock();
    CRunLock(const CRunLock&) = delete;
    CRunLock& operator=(const CRunLock&) = delete;

    // Makes `folder` when missing and takes its lock without waiting.
    Result Acquire(const std::string& folder, std::string* message);

  private:
    int m_fd = -1;
};

}  // namespace zelvo::ostrel::cli
