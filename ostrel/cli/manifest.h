#pragma once
// The chain-of-custody record of a DVR's backup folder: manifest.json (one entry per
// file with where it came from and its SHA-256, one entry per run) and SHA256SUMS (for
// `sha256sum -c`). Both are written atomically (temporary file, then rename) and merged
// with what earlier runs wrote: an entry is replaced only by a newer one of the same
// file, and nothing is ever dropped.

#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>
#include <string>

namespace ostrel::cli {

inline constexpr char MANIFEST_FILE[] = "manifest.json";
inline constexpr char SUMS_FILE[] = "SHA256SUMS";

class CManifest final {
  public:
    explicit CManifest(std::string folder) : m_folder(std::move(folder)) {}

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

    // Merges this run's entries into what is on disk now (another run may have written
    // meanwhile) and writes both files. False with `error` set when that failed.
    bool Save(std::string* error);

  private:
    bool ReadDisk(QJsonObject* root, std::string* error) const;

    std::string m_folder;
    QJsonObject m_disk;       // manifest.json as last read
    QJsonObject m_files;      // this run's file entries by name
    QJsonObject m_run;        // this run
    bool m_bReadable = true;  // the manifest on disk may be written over
};

// `bytes` read as a manifest (an object with a "files" array); false with `error` set.
bool ParseManifest(const QByteArray& bytes, QJsonObject* root, std::string* error);

// The lines of SHA256SUMS for the file entries of a manifest, sorted by name.
std::string SumsText(const QJsonArray& files);

}  // namespace ostrel::cli
