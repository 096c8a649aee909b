// ostrel-backup's reading of a backup folder's manifest.json, and the SHA256SUMS lines
// made from whatever it holds.

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <cstddef>
#include <cstdint>
#include <string>

#include "manifest.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QJsonObject root;
    std::string error;
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    if (zelvo::ostrel::cli::ParseManifest(bytes, &root, &error)) {
        (void)zelvo::ostrel::cli::SumsText(root.value("files").toArray());
    }
    return 0;
}
