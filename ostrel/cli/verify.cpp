/*
 * Hashes the files named in a manifest again and reports how each compares with its entry. A
 * folder that holds a manifest is checked by itself; otherwise the folders right under it that
 * hold one are checked in name order. The totals of matching files and bytes are shared across
 * folders, and the worst result becomes the exit status. Files on disk that no manifest names are
 * not looked at.
 */
#include "verify.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include "exit_status.h"
#include "file_digest.h"
#include "manifest.h"
#include "run_output.h"
#include "stderr_line.h"

namespace zelvo::ostrel::cli {

namespace {

// With the error_code form, a path that is missing or cannot be read counts as holding no manifest
// and does not throw.
bool HoldsManifest(const std::filesystem::path& folder) {
    std::error_code ec;
    return std::filesystem::is_regular_file(folder / MANIFEST_FILE, ec);
}

// The folders right under `root` that hold a manifest, by name.
std::vector<std::string> DvrFolders(const std::string& root) {
    std::vector<std::string> folders;
    std::error_code ec;
    // A root that cannot be opened sets ec, so the loop never starts and the caller gets an empty
    // list.
    for (auto it = std::filesystem::directory_iterator(root, ec);
         !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
        // Kept apart from ec, which the loop condition tests: an entry whose type cannot be read
        // is skipped without ending the scan.
        std::error_code typeError;
        if (it->is_directory(typeError) && HoldsManifest(it->path()))
            folders.push_back(it->path().string());
    }
    // Directory order is unspecified; sorting keeps the output the same from run to run.
    std::sort(folders.begin(), folders.end());
    return folders;
}

// One DVR folder: a line per file of its manifest; adds what matched to the totals.
// EXIT_USAGE when its manifest cannot be read.
int VerifyDvrFolder(const std::string& folder, CRunOutput* output, int* files, int64_t* bytes) {
    std::error_code ec;
    CManifest manifest(folder);
    std::string error;
    if (!manifest.Load(&error)) {
        StderrLine(Priority::Error, "ostrel-backup: " + error);
        return EXIT_USAGE;
    }
    // Only ever changed to EXIT_NOT_ALL_DONE, so one bad file decides the result whatever follows
    // it.
    int status = EXIT_ALL_DONE;
    for (const QString& name : manifest.FileNames()) {
        const QJsonObject entry = manifest.FileEntry(name.toStdString());
        const std::string path = folder + "/" + name.toStdString();
        // An entry names a file of this folder only; anything else is not looked at.
        if (name.contains('/') || name == "." || name == "..") {
            output->Verified(path, "refused", "not a file name of the folder");
            status = EXIT_NOT_ALL_DONE;
            continue;
        }
        const std::string listed = entry.value("sha256").toString().toStdString();
        // An entry without a number for its size reads as -1, and the comparison below then goes
        // by the hash alone.
        const auto listedSize = static_cast<int64_t>(entry.value("size").toDouble(-1));
        // Success clears ec, so an error from an earlier file does not carry over to this one.
        const auto size = std::filesystem::file_size(path, ec);
        if (ec) {
            output->Verified(path, "missing", ec.message());
            status = EXIT_NOT_ALL_DONE;
            continue;
        }
        CFileDigest digest;
        if (!digest.Begin(path, static_cast<int64_t>(size))) {
            output->Verified(path, "unreadable", std::strerror(errno));
            status = EXIT_NOT_ALL_DONE;
            continue;
        }
        const std::string sha = digest.Finish();
        if (sha != listed || (listedSize >= 0 && listedSize != static_cast<int64_t>(size))) {
            output->Verified(path, "differs",
                             std::string("SHA-256 ")
                                 .append(sha)
                                 .append(", manifest ")
                                 .append(listed)
                                 .append("; size ")
                                 .append(std::to_string(size))
                                 .append(", manifest ")
                                 .append(std::to_string(listedSize)));
            status = EXIT_NOT_ALL_DONE;
            continue;
        }
        output->Verified(path, "", "");
        // Every problem above leaves through continue, so only matching files reach the totals.
        ++*files;
        *bytes += static_cast<int64_t>(size);
    }
    return status;
}

}  // namespace

int VerifyFolder(const std::string& folder, CRunOutput* output) {
    QElapsedTimer clock;
    clock.start();
    int files = 0;
    int64_t bytes = 0;
    int status = EXIT_ALL_DONE;
    if (HoldsManifest(folder)) {
        status = VerifyDvrFolder(folder, output, &files, &bytes);
    } else {
        const std::vector<std::string> dvrFolders = DvrFolders(folder);
        if (dvrFolders.empty()) {
            StderrLine(Priority::Error, "ostrel-backup: " + folder + " holds no " + MANIFEST_FILE +
                                            ", nor does any folder right under it");
            return EXIT_USAGE;
        }
        // The backup folder: each DVR's folder in turn. One whose manifest cannot be
        // read is a problem of the backup, not of the command line.
        for (const std::string& dvrFolder : dvrFolders) {
            const int one = VerifyDvrFolder(dvrFolder, output, &files, &bytes);
            // The worse status is kept, so a good folder cannot hide an earlier bad one. With one
            // unreadable manifest and one good folder the result is EXIT_NOT_ALL_DONE, not
            // EXIT_USAGE.
            status = WorseExit(status, one == EXIT_USAGE ? EXIT_NOT_ALL_DONE : one);
        }
    }
    // Also written when the single folder's manifest could not be read, but not when no manifest
    // was found, which returns earlier.
    output->Summary(QJsonObject{{"event", "summary"},
                                {"files", files},
                                {"bytes", static_cast<double>(bytes)},
                                {"seconds", static_cast<double>(clock.elapsed()) / 1000.0},
                                {"exit", status},
                                {"result", ExitMeaning(status)}});
    return status;
}

}  // namespace zelvo::ostrel::cli
