// libScribo.so: the suite's logging library. Each call writes one timestamped line
// "module level code text" to scribo.log in the user's state folder. Safe from any
// number of threads (spdlog's multi-threaded file sink). The log is rotated by size:
// at kMaxLogBytes it moves to scribo.1.log (and that to scribo.2.log, ...), keeping
// kKeptLogs old files. A program whose standard error is the systemd journal also
// writes each line there, with the journal's priority prefix.

#include <spdlog/sinks/rotating_file_sink.h>
#include <spdlog/spdlog.h>
#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdarg>
#include <cstdio>
#include <cwchar>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "zelvo/paths.h"
#include "zelvo/printf_format.h"
#include "zelvo/text_convert.h"

namespace {

constexpr size_t kMaxLogBytes = size_t{1024} * 1024;
constexpr size_t kKeptLogs = 3;

std::mutex g_mutex;
std::shared_ptr<spdlog::logger> g_logger;
std::atomic<bool> g_toJournal{false};
int g_users = 0;

// systemd names the journal stream it gives a service as "device:inode" in
// $JOURNAL_STREAM; standard error is that stream only when both match (a service may
// have redirected it, and a child of a service inherits the variable).
bool StandardErrorIsJournal() {
    const char* stream = std::getenv("JOURNAL_STREAM");
    if (!stream) return false;
    const std::string_view text(stream);
    const size_t colon = text.find(':');
    if (colon == std::string_view::npos) return false;
    unsigned long long device = 0;
    unsigned long long inode = 0;
    const auto [devEnd, devError] = std::from_chars(text.data(), text.data() + colon, device);
    const auto [inoEnd, inoError] =
        std::from_chars(text.data() + colon + 1, text.data() + text.size(), inode);
    if (devError != std::errc() || devEnd != text.data() + colon || inoError != std::errc() ||
        inoEnd != text.data() + text.size()) {
        return false;
    }
    struct stat st {};
    return ::fstat(2, &st) == 0 && st.st_dev == device && st.st_ino == inode;
}

// The journal's priority of a suite level: 0 notices, 2 failures, 6 tracing.
int JournalPriority(int level) {
    switch (level) {
        case 0:
            return 5;  // notice
        case 2:
            return 3;  // err
        case 6:
            return 7;  // debug
        default:
            return 6;  // info
    }
}

std::shared_ptr<spdlog::logger> Logger() {
    std::lock_guard lock(g_mutex);
    if (!g_logger) {
        g_toJournal = StandardErrorIsJournal();
        const auto folder = zelvo::StateFolder();
        if (folder.empty()) return nullptr;
        try {
            auto sink = std::make_shared<spdlog::sinks::rotating_file_sink_mt>(
                (folder / "scribo.log").string(), kMaxLogBytes, kKeptLogs);
            g_logger = std::make_shared<spdlog::logger>("scribo", std::move(sink));
            g_logger->set_pattern("%Y-%m-%d %H:%M:%S.%e [%P:%t] %v");
            g_logger->flush_on(spdlog::level::trace);
        } catch (const spdlog::spdlog_ex&) {
            return nullptr;  // an unwritable log must never stop the caller
        }
    }
    return g_logger;
}

std::string FormatW(const wchar_t* format, va_list args) {
    if (!format) return {};
    // vswprintf gives no length on overflow: grow until the text fits.
    for (size_t size = 256; size <= (1u << 20); size *= 4) {
        std::vector<wchar_t> buffer(size);
        va_list copy;
        va_copy(copy, args);
        errno = 0;
        const int length = std::vswprintf(buffer.data(), buffer.size(), format, copy);
        const int error = errno;
        va_end(copy);
        if (length >= 0) return zelvo::WideToUtf8(std::wstring_view(buffer.data(), length));
        if (error == EILSEQ) break;  // an argument that cannot be converted: no size helps
    }
    return "(log line could not be formatted)";
}

// One call is one line: line breaks inside a text (which may quote what a DVR or a
// server sent) are shown as \n and \r, so that no text can forge further log lines.
std::string OneLine(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else {
            out += c;
        }
    }
    return out;
}

void Write(const std::string& module, int level, int code, const std::string& text) {
    const auto logger = Logger();
    const std::string name = OneLine(module);
    const std::string line =
        fmt::format("{} {} {} {}", name.empty() ? "-" : name, level, code, OneLine(text));
    // The journal stamps the line itself; one fprintf is one line.
    if (g_toJournal) std::fprintf(stderr, "<%d>%s\n", JournalPriority(level), line.c_str());
    if (logger) logger->info("{}", line);
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) void _ScriboInit() {
    std::lock_guard lock(g_mutex);
    ++g_users;
}

__attribute__((visibility("default"))) void _ScriboTerm() {
    std::lock_guard lock(g_mutex);
    if (g_users > 0 && --g_users == 0 && g_logger) {
        g_logger->flush();
        g_logger.reset();
    }
}

__attribute__((visibility("default"))) void _ScriboA(const char* format, va_list args) {
    Write("", 0, 0, zelvo::FormatPrintfV(format, args));
}

__attribute__((visibility("default"))) void _ScriboW(const wchar_t* format, va_list args) {
    Write("", 0, 0, FormatW(format, args));
}

__attribute__((visibility("default"))) void _ScriboExA(const char* module, int level, int code,
                                                       const char* format, va_list args) {
    Write(module ? module : "", level, code, zelvo::FormatPrintfV(format, args));
}

__attribute__((visibility("default"))) void _ScriboExW(const wchar_t* module, int level, int code,
                                                       const wchar_t* format, va_list args) {
    Write(module ? zelvo::WideToUtf8(module) : "", level, code, FormatW(format, args));
}

}  // extern "C"
