#include "dvr_folder.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>

namespace zelvo::ostrel {
namespace {

constexpr char kPrefix[] = "record=";
constexpr size_t kMarkerLimit = 64;

// "record=<id>\n" -> id.
bool ParseMarker(const std::string& text, int32_t* id) {
    const size_t prefix = sizeof kPrefix - 1;
    if (text.compare(0, prefix, kPrefix) != 0 || text.empty() || text.back() != '\n') return false;
    const char* first = text.data() + prefix;
    const char* last = text.data() + text.size() - 1;
    const auto [end, ec] = std::from_chars(first, last, *id);
    return ec == std::errc() && end == last && first != last;
}

// Reads the marker; false with errno set when it cannot be read.
bool ReadMarker(const std::string& path, std::string* text) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return false;
    char buffer[kMarkerLimit + 1];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    const int error = errno;
    ::close(fd);
    if (n < 0) {
        errno = error;
        return false;
    }
    text->assign(buffer, static_cast<size_t>(n));
    return true;
}

}  // namespace

FolderClaim ClaimDvrFolder(const std::string& folder, int32_t recordId) {
    const std::string path = folder + "/" + DVR_FOLDER_MARKER;
    const std::string mine = kPrefix + std::to_string(recordId) + "\n";
    // Made only when there is none: a run of another record may be making it at this
    // moment, and the first one's stands.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd >= 0) {
        const bool written =
            ::write(fd, mine.data(), mine.size()) == static_cast<ssize_t>(mine.size());
        ::close(fd);
        if (!written) ::unlink(path.c_str());
        return {};
    }
    if (errno != EEXIST) return {};
    std::string text;
    if (!ReadMarker(path, &text)) {
        return {FolderClaim::Unreadable, 0, path + ": " + std::strerror(errno)};
    }
    int32_t owner = 0;
    if (!ParseMarker(text, &owner)) {
        return {FolderClaim::Unreadable, 0, path + " names no record"};
    }
    if (owner != recordId) return {FolderClaim::OtherRecord, owner, {}};
    return {};
}

}  // namespace zelvo::ostrel
