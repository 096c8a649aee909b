#pragma once
// The user's well-known folders of the desktop (xdg-user-dirs).

#include <filesystem>

namespace zelvo {

// The user's videos folder: $XDG_VIDEOS_DIR when it is an absolute path, else the one that
// $XDG_CONFIG_HOME/user-dirs.dirs names, else ~/Videos. Not created.
std::filesystem::path VideosFolder();

}  // namespace zelvo
