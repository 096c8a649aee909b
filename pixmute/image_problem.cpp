/*
 * Words the reason for a missing picture; for an unreadable file it examines the file at that
 * moment, so the text tells its present state, not that of the failed load.
 */
#include "image_problem.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace zelvo::pixmute {

std::string ImageProblemText(ImageProblem problem, const std::string& file) {
    switch (problem) {
        case ImageProblem::NotNamed:
            return "No image file was named (start the tool with /path=IMAGE).";
        case ImageProblem::NotFound:
            return "The image file " + file + " was not found.";
        case ImageProblem::Unreadable:
            return "The image file " + file + " cannot be read: " + UnreadableReason(file) + ".";
    }
    return std::string();
}

std::string UnreadableReason(const std::string& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    // errno is read before another call can change it.
    if (fd < 0) return std::strerror(errno);
    struct stat info {};
    const bool known = ::fstat(fd, &info) == 0;
    ::close(fd);
    // A folder opens read-only without error, so only its mode tells it apart.
    if (known && S_ISDIR(info.st_mode)) return "it is a folder";
    if (known && S_ISREG(info.st_mode) && info.st_size == 0) return "it is empty";
    return "it is not an image in a format that can be read";
}

}  // namespace zelvo::pixmute
