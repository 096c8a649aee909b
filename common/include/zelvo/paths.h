#pragma once
// Where the programs find their files on Linux.

#include <filesystem>
#include <string>

namespace zelvo {

// The program folder, where the programs find their relative files (config/RemoteBackup.ini,
// Language/<code>/RBresource.ini, Config/zelvo.ini, playback.string.ini):
// - $ZELVO_APP_DIR when set;
// - for an installed copy (see InstalledPrefix) the user's settings folder ConfigFolder(),
//   whose missing read-only files are taken from DefaultsFolder() (FindWithDefaults);
// - else the folder of the running executable (/proc/self/exe), as in the build tree.
std::filesystem::path ProgramFolder();

// The same with a trailing '/', for code that appends relative paths as text.
std::string ProgramFolderWithSlash();

// Folder of the executable itself, ignoring $ZELVO_APP_DIR (where bound libraries live).
std::filesystem::path ExecutableFolder();

// The running program is an installed copy when $ZELVO_APP_DIR is unset and its executable
// lies in <prefix>/bin with <prefix>/share/zelvo beside it: then <prefix>, else an empty path.
// A build tree has no share/zelvo next to its bin folder, so it keeps the program-folder rules.
std::filesystem::path InstalledPrefix();
// The same decision for an executable in `exeFolder` (ignoring $ZELVO_APP_DIR).
std::filesystem::path InstalledPrefixOf(const std::filesystem::path& exeFolder);

// Read-only defaults of an installed copy, <prefix>/share/zelvo; empty for a build tree.
std::filesystem::path DefaultsFolder();

// The user's settings folder: $XDG_CONFIG_HOME/zelvo, default ~/.config/zelvo (not created).
std::filesystem::path ConfigFolder();

// Private folder of the suite's libraries of an installed copy: <exe folder>/../lib/zelvo.
std::filesystem::path PrivateLibraryFolder();

// A file that is only read: `relative` under `folder` (case-blind) when it is there, else
// under `defaults` (case-blind) when that holds it, else the exact path under `folder`.
std::filesystem::path FindWithDefaults(const std::filesystem::path& folder,
                                       const std::filesystem::path& relative,
                                       const std::filesystem::path& defaults = DefaultsFolder());

// A file that the program writes: `relative` under `folder` (case-blind). When it is missing
// there and `defaults` holds one, that copy is placed under `folder` first (its folders made
// with mode 0700), so that the user's settings start from the shipped ones.
std::filesystem::path SeededFile(const std::filesystem::path& folder,
                                 const std::filesystem::path& relative,
                                 const std::filesystem::path& defaults = DefaultsFolder());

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
