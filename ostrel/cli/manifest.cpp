/*
 * Keeps a folder's manifest, a JSON list of files and runs, and a checksum list made from it.
 * CManifest holds two layers: what the disk held at the last read, and the entries of this run,
 * which win over it. PutFile changes memory only; Save, SaveDue and the timer lead to Write, which
 * takes a lock, reads the disk again if its stamp changed, merges the layers and replaces both
 * files. Load comes first, and a failed read blocks later writes, so a manifest that could not be
 * understood is not overwritten.
 */
#include "manifest.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDateTime>
#include <QFile>
#include <QJsonDocument>
#include <QSaveFile>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

namespace zelvo::ostrel::cli {
namespace {

// The lock needs a file of its own: each write replaces the manifest by a rename, and a lock on
// the manifest would stay with the old inode.
constexpr char kLockFile[] = ".manifest.lock";
// A write never takes more than about 1/kMaxWriteShare of the run: the larger the
// manifest, the longer the writes wait for each other (beyond kManifestMaxDelay only for
// manifests of many thousands of files).
constexpr int kMaxWriteShare = 20;

QString PathIn(const std::string& folder, const char* name) {
    return QString::fromStdString(folder + "/" + name);
}

// The bytes go to a temporary file that commit() renames over the path, so a reader sees the old
// content or the new, and a failure before the rename leaves the old file in place.
bool WriteAtomically(const QString& path, const QByteArray& bytes, std::string* error) {
    QSaveFile file(path);
    // The explicit flush reports a full disk: commit() alone can rename a temporary file
    // whose buffered bytes never reached the disk, leaving an empty manifest behind.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.flush() ||
        !file.commit()) {
        *error = path.toStdString() + ": " + file.errorString().toStdString();
        return false;
    }
    return true;
}

// Holds an exclusive lock on the folder's lock file for a scope, so that two runs
// writing the same folder merge one after the other instead of losing each other's
// entries.
class LockHeld final {
  public:
    explicit LockHeld(int fd) : m_fd(fd) {
        // Waits as long as another holder has the lock and tries again when a signal interrupts
        // the wait. Any other error sets m_fd to -1, as does a failed open by the caller, and
        // Held() then returns false.
        while (m_fd >= 0 && ::flock(m_fd, LOCK_EX) != 0) {
            if (errno != EINTR) m_fd = -1;
        }
    }
    ~LockHeld() {
        // Only unlocks: the descriptor belongs to CManifest, which reuses it for the next write.
        if (m_fd >= 0) ::flock(m_fd, LOCK_UN);
    }
    LockHeld(const LockHeld&) = delete;
    LockHeld& operator=(const LockHeld&) = delete;
    bool Held() const { return m_fd >= 0; }

  private:
    int m_fd = -1;
};

bool SameTime(const timespec& a, const timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// A name that sha256sum would have to escape is left out rather than mangled.
void AppendSumsLine(std::string* text, const QJsonObject& entry) {
    const std::string name = entry.value("file").toString().toStdString();
    const std::string sha = entry.value("sha256").toString().toStdString();
    // An entry whose hash is not 64 characters long, such as one without a hash, gets no line.
    if (sha.size() != 64 || name.empty() || name.find_first_of("\n\\") != std::string::npos) {
        return;
    }
    text->append(sha).append("  ").append(name).append("\n");
}

}  // namespace

// Two missing files are equal whatever the other fields hold. Otherwise every field must match; a
// replacement by rename shows in the inode even if size and time agree.
bool CManifest::DiskStamp::operator==(const DiskStamp& other) const {
    if (exists != other.exists) return false;
    return !exists || (device == other.device && inode == other.inode && size == other.size &&
                       SameTime(modified, other.modified) && SameTime(changed, other.changed));
}

CManifest::CManifest(std::string folder) : m_folder(std::move(folder)) {
    // Single shot, because SaveDue arms it again whenever entries are left waiting.
    m_timer.setSingleShot(true);
    QObject::connect(&m_timer, &QTimer::timeout, [this] { OnTimer(); });
}

CManifest::~CManifest() {
    if (m_lockFd >= 0) ::close(m_lockFd);
}

bool CManifest::StampNow(DiskStamp* stamp) const {
    struct stat st {};
    if (::stat((m_folder + "/" + MANIFEST_FILE).c_str(), &st) != 0) {
        *stamp = {};
        // No manifest yet is a valid answer, given as an empty stamp. Other errors return false,
        // with errno left for the caller's message.
        return errno == ENOENT;
    }
    *stamp = {true, st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
    return true;
}

// Replaces the disk layer and leaves this run's own entries alone. On failure the former layer and
// stamp stay as they were, since nothing is cleared before the file has parsed.
bool CManifest::ReadDisk(std::string* error) {
    QFile file(PathIn(m_folder, MANIFEST_FILE));
    if (!file.open(QIODevice::ReadOnly)) {
        // Only a file that does not exist counts as empty. Taking a permission error for that
        // would let the next Write drop entries it never saw.
        if (!file.exists()) {
            m_diskFiles.clear();
            m_diskRuns = {};
            m_diskStamp = {};
            return true;
        }
        *error = file.fileName().toStdString() + ": " + file.errorString().toStdString();
        return false;
    }
    // The stamp of the very file read: a write by another run replaces it with a new one.
    struct stat st {};
    if (::fstat(file.handle(), &st) != 0) {
        *error = file.fileName().toStdString() + ": " + std::strerror(errno);
        return false;
    }
    QJsonObject root;
    if (!ParseManifest(file.readAll(), &root, error)) {
        *error = file.fileName().toStdString() + ": " + *error + "; it is left as it is";
        return false;
    }
    m_diskFiles.clear();
    for (const auto& value : root.value("files").toArray()) {
        QJsonObject entry = value.toObject();
        const QString name = entry.value("file").toString();
        // If a name occurs twice, the later entry replaces the earlier one.
        m_diskFiles[name] = std::move(entry);
    }
    m_diskRuns = root.value("runs").toArray();
    m_diskStamp = {true, st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
    // Once CloseStaleRuns has been called, a fresh read can bring back records that still say
    // "running", so they are closed again here.
    if (!m_closingRun.isEmpty()) {
        CloseStaleRecords(
            QDateTime::fromSecsSinceEpoch(st.st_mtim.tv_sec, Qt::UTC).toString(Qt::ISODate));
    }
    return true;
}

// Treats every "running" record but ownRun as dead, so no other run may still be at work in the
// folder. The change is in memory and reaches the disk with the next Write.
void CManifest::CloseStaleRuns(const QString& ownRun, const QString& closedAt) {
    m_closingRun = ownRun;
    m_closedAt = closedAt;
    if (m_diskStamp.exists) {
        CloseStaleRecords(QDateTime::fromSecsSinceEpoch(m_diskStamp.modified.tv_sec, Qt::UTC)
                              .toString(Qt::ISODate));
    }
}

void CManifest::CloseStaleRecords(const QString& lastWritten) {
    for (qsizetype i = 0; i < m_diskRuns.size(); ++i) {
        QJsonObject run = m_diskRuns[i].toObject();
        // A closed record holds an object as its result, which toString() turns into an empty
        // string, so a second pass skips it.
        if (run.value("result").toString() != "running" ||
            run.value("run").toString() == m_closingRun) {
            continue;
        }
        // The files it copied: those whose copy time lies between its start and its last
        // write (the times are ISO 8601 in UTC, so they compare as text).
        const QString started = run.value("started").toString();
        int files = 0;
        for (const auto& [name, entry] : m_diskFiles) {
            const QString copied = entry.value("copied").toString();
            // Both ends count: for a run started at 10:00 and last written at 10:30, a file copied
            // at 10:30 is included and one at 10:31 is not.
            if (!copied.isEmpty() && copied >= started && copied <= lastWritten) ++files;
        }
        run.insert("result",
                   QJsonObject{{"meaning", "killed"},
                               {"detail",
                                "the run ended without closing its record (killed, or the "
                                "machine stopped); its last write of the manifest was at "
                                "lastWritten"},
                               {"files", files},
                               {"lastWritten", lastWritten},
                               {"closedBy", m_closingRun},
                               {"closed", m_closedAt}});
        // toObject() gave a copy, so the changed record has to be stored back.
        m_diskRuns[i] = run;
        ++m_nClosedRuns;
    }
}

// Requires an object with a "files" array; "runs" may be missing and then reads as empty. The root
// is set only on success.
bool ParseManifest(const QByteArray& bytes, QJsonObject* root, std::string* error) {
    QJsonParseError parse{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parse);
    if (parse.error != QJsonParseError::NoError) {
        *error = "not a manifest (" + parse.errorString().toStdString() + ")";
        return false;
    }
    if (!document.isObject() || !document.object().value("files").isArray()) {
        *error = "not a manifest (no \"files\" list)";
        return false;
    }
    *root = document.object();
    return true;
}

bool CManifest::Load(std::string* error) {
    m_bReadable = ReadDisk(error);
    return m_bReadable;
}

// This run's entry hides the disk's, as in Write; an unknown name gives an empty object.
QJsonObject CManifest::FileEntry(const std::string& name) const {
    const QString key = QString::fromStdString(name);
    if (const auto it = m_files.find(key); it != m_files.end()) return it->second;
    if (const auto it = m_diskFiles.find(key); it != m_diskFiles.end()) return it->second;
    return {};
}

QStringList CManifest::FileNames() const {
    QStringList list;
    auto disk = m_diskFiles.begin();
    auto own = m_files.begin();
    // Both maps are sorted: one merge pass.
    while (disk != m_diskFiles.end() || own != m_files.end()) {
        QString name;
        // With a and c on disk and b and c of this run, the result is a, b, c: for an equal name
        // the disk's iterator is stepped past and this run's is used.
        if (own == m_files.end() || (disk != m_diskFiles.end() && disk->first < own->first)) {
            name = (disk++)->first;
        } else {
            if (disk != m_diskFiles.end() && disk->first == own->first) ++disk;
            name = (own++)->first;
        }
        if (!name.isEmpty()) list << name;
    }
    return list;
}

void CManifest::PutFile(const QJsonObject& entry) {
    // The clock starts with the first waiting entry, so idle time before it does not count towards
    // the delay.
    if (m_nWaiting == 0) m_sinceWrite.start();
    m_files[entry.value("file").toString()] = entry;
    ++m_nWaiting;
}

bool CManifest::Save(std::string* error) {
    m_timer.stop();
    // Writes even when no file waits, so that a changed run record is saved too. An error left by
    // the timer is then returned once, even if this write succeeded.
    const bool written = Write(error);
    if (!m_deferredError.empty()) {
        *error = std::exchange(m_deferredError, {});
        return false;
    }
    return written;
}

bool CManifest::SaveDue(std::string* error) {
    if (!m_deferredError.empty()) {
        *error = std::exchange(m_deferredError, {});
        return false;
    }
    if (m_nWaiting == 0) return true;
    const auto waited = std::chrono::milliseconds(m_sinceWrite.elapsed());
    // The pause grows with the cost of the last write: 50 ms asks for 1 second, 1 second asks for
    // 20.
    const auto gap = std::max<std::chrono::nanoseconds>(std::chrono::milliseconds(0),
                                                        m_lastWriteCost * kMaxWriteShare);
    // A full batch waits only for the gap; a smaller one waits for the maximum delay, or for the
    // gap if that is longer.
    const bool due = (m_nWaiting >= kManifestBatchFiles && waited >= gap) ||
                     waited >= std::max<std::chrono::nanoseconds>(kManifestMaxDelay, gap);
    if (due) {
        m_timer.stop();
        return Write(error);
    }
    // Covers the case that no further call comes. A running timer is left alone, or a steady flow
    // of files would keep pushing the deadline back.
    if (!m_timer.isActive()) {
        const auto left = std::max<std::chrono::nanoseconds>(kManifestMaxDelay, gap) - waited;
        m_timer.start(std::chrono::ceil<std::chrono::milliseconds>(left));
    }
    return true;
}

void CManifest::OnTimer() {
    std::string error;
    // No caller is there to take the error, so the first one is kept for the next Save or SaveDue.
    // The entries still count as waiting after a failure.
    if (m_nWaiting > 0 && !Write(&error) && m_deferredError.empty()) m_deferredError = error;
}

bool CManifest::Write(std::string* error) {
    if (!m_bReadable) {
        *error = m_folder + "/" + MANIFEST_FILE + " could not be read earlier; not written";
        return false;
    }
    QElapsedTimer cost;
    // Started before the lock is taken, so waiting for another run and reading its changes also
    // lengthen the gap to the next write.
    cost.start();
    if (m_lockFd < 0) {
        m_lockFd = ::open((m_folder + "/" + kLockFile).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    }
    // Held until the function returns. If another run could write between the read and the
    // replacement, its entries would be lost.
    const LockHeld lock(m_lockFd);
    if (!lock.Held()) {
        *error = m_folder + "/" + kLockFile + ": " + std::strerror(errno);
        return false;
    }
    // Read again only what another run wrote since this run's last read or write.
    DiskStamp now;
    if (!StampNow(&now)) {
        *error = m_folder + "/" + MANIFEST_FILE + ": " + std::strerror(errno);
        return false;
    }
    if (!(now == m_diskStamp) && !ReadDisk(error)) {
        // From here on each Write is refused until a Load succeeds.
        m_bReadable = false;
        return false;
    }

    // Files by name: the disk's, then this run's over them, in one merge of two sorted maps.
    QJsonArray fileArray;
    std::string sums;
    auto disk = m_diskFiles.begin();
    auto own = m_files.begin();
    while (disk != m_diskFiles.end() || own != m_files.end()) {
        const QJsonObject* entry = nullptr;
        if (own == m_files.end() || (disk != m_diskFiles.end() && disk->first < own->first)) {
            entry = &(disk++)->second;
        } else {
            if (disk != m_diskFiles.end() && disk->first == own->first) ++disk;
            entry = &(own++)->second;
        }
        fileArray.append(*entry);
        // Built in the same pass as the manifest's list, so both files follow the same order.
        AppendSumsLine(&sums, *entry);
    }
    QJsonArray runs;
    const QString runId = m_run.value("run").toString();
    for (const auto& value : m_diskRuns) {
        // Leaves out this run's earlier record, which the current one replaces at the end of the
        // list. Without an id there is nothing to match, and all records stay.
        if (runId.isEmpty() || value.toObject().value("run").toString() != runId)
            runs.append(value);
    }
    if (!m_run.isEmpty()) runs.append(m_run);

    QJsonObject root;
    root.insert("files", fileArray);
    root.insert("runs", runs);
    // If the second file fails, the stamp and the waiting count are still the old ones, so the
    // next Write reads the new manifest back and writes both again.
    if (!WriteAtomically(PathIn(m_folder, MANIFEST_FILE),
                         QJsonDocument(root).toJson(QJsonDocument::Indented), error) ||
        !WriteAtomically(PathIn(m_folder, SUMS_FILE), QByteArray::fromStdString(sums), error)) {
        return false;
    }
    // What is on disk now is this run's own write: the next write reads nothing back
    // unless another run replaces it meanwhile.
    if (!StampNow(&m_diskStamp)) m_diskStamp = {};
    // m_diskFiles needs no such update: this run's entries stay in m_files and win again in the
    // next merge.
    m_diskRuns = runs;
    m_nWaiting = 0;
    ++m_nWrites;
    m_sinceWrite.start();
    m_lastWriteCost = std::chrono::nanoseconds(cost.nsecsElapsed());
    return true;
}

std::string SumsText(const QJsonArray& files) {
    // The map sorts by name and keeps the last entry of a repeated one.
    std::map<std::string, QJsonObject> byName;
    for (const auto& value : files) {
        const QJsonObject entry = value.toObject();
        byName[entry.value("file").toString().toStdString()] = entry;
    }
    std::string text;
    for (const auto& [name, entry] : byName) AppendSumsLine(&text, entry);
    return text;
}

}  // namespace zelvo::ostrel::cli
