#pragma once
// The chain-of-custody record of a DVR's backup folder: manifest.json (one entry per
// file with where it came from and its SHA-256, one entry per run) and SHA256SUMS (for
// `sha256sum -c`). Both are written atomically (temporary file, then rename) and merged
// with what earlier runs wrote: an entry is replaced only by a newer one of the same
// file, and nothing is ever dropped.
//
// A run holds the manifest in memory and writes it a few files or seconds after a change
// (SaveDue), not after every file: rewriting and syncing the whole manifest per file
// makes a job of N files cost O(N^2). The disk is read again only when another run has
// written it since (its size, times or inode changed), under the folder's lock. A run
// killed between two writes leaves a manifest that names fewer files than are there,
// never one that names a file that is not complete; the next run finds those files
// existing, hashes them and adds them.

#include <sys/types.h>

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>
#include <QTimer>
#include <chrono>
#include <ctime>
#include <map>
#include <string>

namespace zelvo::ostrel::cli {

inline constexpr char MANIFEST_FILE[] = "manifest.json";
inline constexpr char SUMS_FILE[] = "SHA256SUMS";

// When SaveDue writes: once this many files wait, or once the oldest waiting one has
// waited this long (a timer writes it then if no other file comes).
inline constexpr int kManifestBatchFiles = 64;
inline constexpr std::chrono::milliseconds kManifestMaxDelay{2000};

class CManifest final {
  public:
    explicit CManifest(std::string folder);
    ~CManifest();
    CManifest(const CManifest&) = delete;
    CManifest& operator=(const CManifest&) = delete;

    const std::string& Folder() const { return m_folder; }

    // Reads the folder's manifest.json; a missing one is empty. False with `error` set
    // when it is there but cannot be read as a manifest (it is then never written over).
    bool Load(std::string* error);
    // The entry of `name` from disk or from this run, or an empty object.
    QJsonObject FileEntry(const std::string& name) const;
    // Names of every file entry, from disk and from this run, sorted.
    QStringList FileNames() const;
    // Adds or replaces the entry of the file `entry["file"]`.
    void PutFile(const QJsonObject& entry);
    // The record of this run; replaced on each save until the run ends.
    void SetRun(const QJsonObject& run) { m_run = run; }
    // Closes the records of other runs that still say "running": a run that holds the
    // folder's run lock knows that they are over (killed, or the machine stopped). Each
    // gets the result "killed" with what the folder tells of it: the files copied while
    // it ran and when it last wrote the manifest. Applies to what is read from now on,
    // and to what was read already; written with the next save.
    void CloseStaleRuns(const QString& ownRun, const QString& closedAt);
    // Records closed so.
    int ClosedRuns() const { return m_nClosedRuns; }

    // Writes both files now, merged with what another run wrote meanwhile (the explicit
    // flush: at the end of a run, on a signal). False with `error` set when that failed,
    // or when an earlier deferred write failed.
    bool Save(std::string* error);
    // Writes when a write is due (see kManifestBatchFiles, kManifestMaxDelay); otherwise
    // a timer of the calling thread's event loop writes within kManifestMaxDelay. False
    // with `error` set when this write or an earlier deferred one failed.
    bool SaveDue(std::string* error);
    // File entries that this run added since the last write.
    int Waiting() const { return m_nWaiting; }
    // Writes made so far (the manifest and its sums count as one).
    int Writes() const { return m_nWrites; }

  private:
    // What identifies one version of manifest.json on disk: a write by any run replaces
    // the file (a new inode) and changes its times.
    struct DiskStamp {
        bool exists = false;
        dev_t device = 0;
        ino_t inode = 0;
        off_t size = 0;
        timespec modified{};
        timespec changed{};
        bool operator==(const DiskStamp& other) const;
    };
    bool ReadDisk(std::string* error);
    void CloseStaleRecords(const QString& lastWritten);
    bool StampNow(DiskStamp* stamp) const;
    bool Write(std::string* error);
    void OnTimer();

    std::string m_folder;
    // manifest.json's entries and runs as last read. This run's own entries are kept
    // apart in m_files and laid over them at each write, so a write copies nothing back.
    std::map<QString, QJsonObject> m_diskFiles;
    QJsonArray m_diskRuns;
    DiskStamp m_diskStamp;                   // of the version read or written last
    std::map<QString, QJsonObject> m_files;  // this run's file entries by name
    QJsonObject m_run;                       // this run
    bool m_bReadable = true;                 // the manifest on disk may be written over
    int m_lockFd = -1;                       // the folder's lock file, opened on the first write
    int m_nWaiting = 0;
    int m_nWrites = 0;
    std::string m_deferredError;  // of a write made by the timer, told by the next call
    QString m_closingRun;         // CloseStaleRuns: this run's id, and when it closes them
    QString m_closedAt;
    int m_nClosedRuns = 0;
    QElapsedTimer m_sinceWrite;  // since the last write (or the first waiting entry)
    std::chrono::nanoseconds m_lastWriteCost{0};
    QTimer m_timer;
};

// `bytes` read as a manifest (an object with a "files" array); false with `error` set.
bool ParseManifest(const QByteArray& bytes, QJsonObject* root, std::string* error);

// The lines of SHA256SUMS for the file entries of a manifest, sorted by name.
std::string SumsText(const QJsonArray& files);

}  // namespace zelvo::ostrel::cli
