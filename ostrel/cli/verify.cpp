#include "verify.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "exit_status.h"
#include "file_digest.h"
#include "manifest.h"
#include "run_output.h"

namespace ostrel::cli {

int VerifyFolder(const std::string& folder, CRunOutput* output) {
    QElapsedTimer clock;
    clock.start();
    std::error_code ec;
    if (!std::filesystem::is_regular_file(folder + "/" + MANIFEST_FILE, ec)) {
        std::fprintf(stderr, "ostrel-backup: %s holds no %s\n", folder.c_str(), MANIFEST_FILE);
        return EXIT_USAGE;
    }
    CManifest manifest(folder);
    std::string error;
    if (!manifest.Load(&error)) {
        std::fprintf(stderr, "ostrel-backup: %s\n", error.c_str());
        return EXIT_USAGE;
    }
    int status = EXIT_ALL_DONE;
    int files = 0;
    int64_t bytes = 0;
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
        const auto listedSize = static_cast<int64_t>(entry.value("size").toDouble(-1));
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
        ++files;
        bytes += static_cast<int64_t>(size);
    }
    output->Summary(QJsonObject{{"event", "summary"},
                                {"files", files},
                                {"bytes", static_cast<double>(bytes)},
                                {"seconds", static_cast<double>(clock.elapsed()) / 1000.0},
                                {"exit", status},
                                {"result", ExitMeaning(status)}});
    return status;
}

}  // namespace ostrel::cli
