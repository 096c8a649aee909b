#include "report_file.h"

#include <zelvo/paths.h>

#include <cstdio>
#include <ctime>
#include <mutex>
#include <string>
#include <system_error>

namespace zelvo::ostrel {

std::filesystem::path ReportFilePath() {
    const std::filesystem::path folder = zelvo::StateFolder();
    if (folder.empty()) return {};
    return folder / "ROZevado.txt";
}

void AppendReport(std::string_view text) {
    // Reader threads of both links and the user-interface thread write here.
    static std::mutex mutex;
    const std::lock_guard lock(mutex);

    const std::filesystem::path path = ReportFilePath();
    if (path.empty()) return;
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    // The test is strict: a file of exactly 50000 bytes takes one more line first. A file that
    // doesn't exist yet sets ec and skips the removal.
    if (!ec && size > kReportFileLimit) std::filesystem::remove(path, ec);

    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%d-%H:%M:%S", &local);

    std::string line = "(";
    line += stamp;
    line += ") ";
    line += text;

    std::FILE* file = std::fopen(path.c_str(), "ab");
    if (file == nullptr) return;
    std::fwrite(line.data(), 1, line.size(), file);
    std::fclose(file);
}

}  // namespace zelvo::ostrel
