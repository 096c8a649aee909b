#pragma once
// Where the programs find their files on Linux.

#include <filesystem>
#include <string>

namespace zelvo {

// Folder of the running executable (/proc/self/exe), or $ZELVO_APP_DIR when set.
std::filesystem::path ProgramFolder();

// The same with a trailing '/', for code that appends relative paths as text.
std::string ProgramFolderWithSlash();

// Folder of the executable itself, ignoring $ZELVO_APP_DIR (where bound libraries live).
std::filesystem::path ExecutableFolder();

// `relative` under `folder`: the exact path when it exists, else the first entry of
// each component that matches without regard to letter case; when nothing matches the
// exact path is returned, so that callers get the default for a missing file.
std::filesystem::path FindCaseBlind(const std::filesystem::path& folder,
                                    const std::filesystem::path& relative);

// The user's state folder: $XDG_STATE_HOME/zelvo, default ~/.local/state/zelvo.
// Created (mode 0700) on first use; an empty path when it cannot be created.
std::filesystem::path StateFolder();

// The per-user runtime folder for locks and message endpoints: $XDG_RUNTIME_DIR/zelvo,
// else /tmp/zelvo-runtime-<uid>. Created with mode 0700 and refused (empty path) when
// it is owned by someone else or open to group or others.
std::filesystem::path RuntimeFolder();

// Why RuntimeFolder() refuses its folder: which folder, what is wrong with it and how to
// set XDG_RUNTIME_DIR instead; empty when the folder can be used.
std::string RuntimeFolderProblem();

}  // namespace zelvo
