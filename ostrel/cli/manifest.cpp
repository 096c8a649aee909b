/*
 * Keeps a folder's JSON record of its files and runs, and a checksum list derived from it. Load
 * takes a snapshot of the disk into m_disk, PutFile gathers this run's entries in m_files, and
 * lookups put the second over the first. Save does not trust the snapshot: under a folder lock it
 * reads the disk again, merges and replaces both files. A manifest that exists but cannot be read
 * or parsed clears m_bReadable, which blocks saving so that its contents are not overwritten.
 */
#include "manifest.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QFile>
#include <QJsonDocument>
#include <QSaveFile>
#include <cerrno>
#include <cstring>
#include <map>

namespace ostrel::cli {
namespace {

// A file of its own, because each save renames a new file over the manifest, and a lock on the
// replaced one would no longer keep other runs out.
constexpr char kLockFile[] = ".manifest.lock";

QString PathIn(const std::string& folder, const char* name) {
    return QString::fromStdString(folder + "/" + name);
}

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

// Holds an exclusive lock on the folder's lock file, so that two runs writing the same
// folder merge one after the other instead of losing each other's entries.
class FolderLock final {
  public:
    explicit FolderLock(const std::string& folder) {
        // Close-on-exec matters here: a child process that inherited the descriptor would keep the
        // lock after this one closed it.
        m_fd = ::open((folder + "/" + kLockFile).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        // Waits as long as another run holds the lock; only a failure of the call itself leaves
        // Held() false.
        if (m_fd >= 0 && ::flock(m_fd, LOCK_EX) != 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    ~FolderLock() {
        // Closing the descriptor releases the lock; the file stays for the next run.
        if (m_fd >= 0) ::close(m_fd);
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    bool Held() const { return m_fd >= 0; }

  private:
    int m_fd = -1;
};

}  // namespace

bool CManifest::ReadDisk(QJsonObject* root, std::string* error) const {
    QFile file(PathIn(m_folder, MANIFEST_FILE));
    // A missing manifest is a success with an empty root, which lets the first Save in a folder
    // create it.
    if (!file.exists()) {
        *root = {};
        return true;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        *error = file.fileName().toStdString() + ": " + file.errorString().toStdString();
        return false;
    }
    if (!ParseManifest(file.readAll(), root, error)) {
        *error = file.fileName().toStdString() + ": " + *error + "; it is left as it is";
        return false;
    }
    return true;
}

// Checks only that the top level is an object with a "files" array. Entries may still have any
// shape, so readers go through toObject() and toString(), which give empty values for a wrong
// type. The root is set on success only.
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
    m_bReadable = ReadDisk(&m_disk, error);
    return m_bReadable;
}

// This run's entry hides the disk's entry of the same name; an unknown name gives an empty object.
QJsonObject CManifest::FileEntry(const std::string& name) const {
    const QString key = QString::fromStdString(name);
    if (m_files.contains(key)) return m_files.value(key).toObject();
    for (const auto& value : m_disk.value("files").toArray()) {
        if (value.toObject().value("file").toString() == key) return value.toObject();
    }
    return {};
}

QStringList CManifest::FileNames() const {
    // The map serves as a sorted set, so a name both on disk and in this run is listed once.
    // Entries without a name collapse into the empty key, dropped below.
    std::map<QString, bool> names;
    for (const auto& value : m_disk.value("files").toArray()) {
        names[value.toObject().value("file").toString()] = true;
    }
    for (auto it = m_files.begin(); it != m_files.end(); ++it) names[it.key()] = true;
    QStringList list;
    for (const auto& [name, present] : names) {
        if (!name.isEmpty()) list << name;
    }
    return list;
}

// A second entry for the same name replaces the first whole; fields are not merged.
void CManifest::PutFile(const QJsonObject& entry) {
    m_files.insert(entry.value("file").toString(), entry);
}

bool CManifest::Save(std::string* error) {
    if (!m_bReadable) {
        *error = m_folder + "/" + MANIFEST_FILE + " could not be read earlier; not written";
        return false;
    }
    FolderLock lock(m_folder);
    if (!lock.Held()) {
        *error = m_folder + "/" + kLockFile + ": " + std::strerror(errno);
        return false;
    }
    QJsonObject root;
    // Another run may have saved since Load, and its entries would be lost if m_disk were written
    // back.
    if (!ReadDisk(&root, error)) {
        m_bReadable = false;
        return false;
    }
    // Files by name: the disk's, then this run's over them.
    std::map<QString, QJsonObject> files;
    for (const auto& value : root.value("files").toArray()) {
        const QJsonObject entry = value.toObject();
        files[entry.value("file").toString()] = entry;
    }
    // With a and b on disk and b and c from this run, the result is a, this run's b, and c.
    for (auto it = m_files.begin(); it != m_files.end(); ++it) files[it.key()] = it->toObject();
    QJsonArray fileArray;
    for (const auto& [name, entry] : files) fileArray.append(entry);

    QJsonArray runs;
    const QString runId = m_run.value("run").toString();
    for (const auto& value : root.value("runs").toArray()) {
        // Dropping the earlier record with this run's id lets Save be called repeatedly and still
        // leave one record per run, moved to the end. Without an id, all old records stay.
        if (runId.isEmpty() || value.toObject().value("run").toString() != runId)
            runs.append(value);
    }
    if (!m_run.isEmpty()) runs.append(m_run);

    // Inserting into the root read from disk keeps any other top-level keys it has.
    root.insert("files", fileArray);
    root.insert("runs", runs);
    if (!WriteAtomically(PathIn(m_folder, MANIFEST_FILE),
                         QJsonDocument(root).toJson(QJsonDocument::Indented), error) ||
        !WriteAtomically(PathIn(m_folder, SUMS_FILE),
                         QByteArray::fromStdString(SumsText(fileArray)), error)) {
        return false;
    }
    // Reached only when both files were written. m_files is kept, so a later Save lays the same
    // entries over the disk again.
    m_disk = root;
    return true;
}

// Lines have the form sha256sum reads: 64 hex digits, two spaces, the name. A file with no full
// checksum stays in the manifest but gets no line here.
std::string SumsText(const QJsonArray& files) {
    std::map<std::string, std::string> sums;
    for (const auto& value : files) {
        const QJsonObject entry = value.toObject();
        const std::string name = entry.value("file").toString().toStdString();
        const std::string sha = entry.value("sha256").toString().toStdString();
        // A name that sha256sum would have to escape is left out rather than mangled.
        if (sha.size() != 64 || name.empty() || name.find_first_of("\n\\") != std::string::npos) {
            continue;
        }
        sums[name] = sha;
    }
    std::string text;
    for (const auto& [name, sha] : sums) text.append(sha).append("  ").append(name).append("\n");
    return text;
}

}  // namespace ostrel::cli
