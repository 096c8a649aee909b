#pragma once
// Why the blur tool shows no image: none was named, the file never appeared, or it holds
// nothing that can be shown. The window shows the reason where the image would be, and
// standard error gets the same line, so that neither a user nor a script is left with
// an empty window and no word.

#include <string>

namespace zelvo::pixmute {

enum class ImageProblem {
    NotNamed,    // no "path" on the command line
    NotFound,    // the file did not appear within the tries
    Unreadable,  // the file is there, but no image could be read from it
};

// The line that names the problem and the file, for example
// "The image file /tmp/a.jpg cannot be read: Permission denied."
std::string ImageProblemText(ImageProblem problem, const std::string& file);

// Why `file`, which exists, gave no image: the system's reason when it cannot be
// opened for reading, that it is a folder or empty, or else that it is not an image in
// a format that can be read.
std::string UnreadableReason(const std::string& file);

}  // namespace zelvo::pixmute
