#include "zelvo/user_folders.h"

#include <QStandardPaths>
#include <cstdlib>

namespace zelvo {

std::filesystem::path VideosFolder() {
    if (const char* dir = std::getenv("XDG_VIDEOS_DIR"); dir && *dir == '/') return dir;
    // Qt reads user-dirs.dirs and falls back to ~/Videos.
    return QStandardPaths::writableLocation(QStandardPaths::MoviesLocation).toStdString();
}

}  // namespace zelvo
