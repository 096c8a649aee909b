/*
 * Writes lines on standard error, with a syslog priority in front when the reader wants one, and
 * takes such a prefix off again. The choice rests on an environment variable or on standard error
 * being the journal's own stream, and is kept for the life of the process.
 */
#include "stderr_line.h"

#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace zelvo::ostrel::cli {

bool IsJournalStream(int fd, const char* journalStream) {
    if (journalStream == nullptr) return false;
    const char* colon = std::strchr(journalStream, ':');
    if (colon == nullptr) return false;
    unsigned long long device = 0;
    unsigned long long inode = 0;
    const char* end = journalStream + std::strlen(journalStream);
    const auto [devEnd, devError] = std::from_chars(journalStream, colon, device);
    const auto [inoEnd, inoError] = std::from_chars(colon + 1, end, inode);
    // Each number must fill its whole side of the colon: "8:123" passes, while "8:12x" is refused
    // because parsing stops at the x.
    if (devError != std::errc() || devEnd != colon || inoError != std::errc() || inoEnd != end) {
        return false;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) return false;
    // Another stream (a pipe or file that replaced the journal's) keeps the variable of
    // its parent: only the very stream systemd connected takes the prefixes.
    return static_cast<unsigned long long>(st.st_dev) == device &&
           static_cast<unsigned long long>(st.st_ino) == inode;
}

bool StderrTakesPriorities() {
    // The static makes the first call decide; later changes to the environment or to descriptor 2
    // have no effect.
    static const bool takes = [] {
        const char* asked = std::getenv(kPrioritiesVariable);
        if (asked != nullptr && std::strcmp(asked, "1") == 0) return true;
        return IsJournalStream(STDERR_FILENO, std::getenv("JOURNAL_STREAM"));
    }();
    return takes;
}

void StderrLine(Priority priority, std::string_view line) {
    std::string text;
    text.reserve(line.size() + 4);
    if (StderrTakesPriorities()) {
        text.push_back('<');
        text.push_back(static_cast<char>('0' + static_cast<int>(priority)));
        text.push_back('>');
    }
    text.append(line).push_back('\n');
    // One write per line, so that lines of several writers never interleave inside one.
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

Priority TakePriority(std::string_view* line, Priority fallback) {
    if (line->size() < 3 || (*line)[0] != '<' || (*line)[2] != '>' || (*line)[1] < '0' ||
        (*line)[1] > '7') {
        return fallback;
    }
    const int level = (*line)[1] - '0';
    line->remove_prefix(3);
    // Levels 0 to 3 become Error and 5 to 7 become Info, so "<2>disk full" yields Error and leaves
    // "disk full". Without a valid prefix the line stays untouched.
    if (level <= 3) return Priority::Error;
    if (level == 4) return Priority::Warning;
    return Priority::Info;
}

}  // namespace zelvo::ostrel::cli
