/*
 * Decides where the program's files live and finds them there. A non-empty ZELVO_APP_DIR names the
 * program folder and turns installed mode off; otherwise a "bin" folder with a sibling share/zelvo
 * marks an installed copy, whose program folder is the per-user config folder. Lookups fall back
 * on names that differ in case, then on a defaults folder, from which a file can also be copied.
 * The state and runtime folders are created on request, and an empty path reports that they cannot
 * be used. Nothing is cached: every call consults the environment and file system again.
 */
#include "zelvo/paths.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>
#include <vector>

namespace zelvo {
namespace fs = std::filesystem;
namespace {

// ASCII letters only, whatever the locale; the bytes of other UTF-8 letters pass unchanged, so
// names differing in the case of an accented letter do not match.
std::string Lower(std::string s) {
    for (char& c : s) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return s;
}

fs::path HomeFolder() {
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
    return "/tmp";
}

fs::path EnvFolder(const char* variable, const fs::path& fallback) {
    const char* value = std::getenv(variable);
    // Relative values are ignored, as the base-directory convention asks.
    if (value && *value == '/') return value;
    return fallback;
}

// Creates `folder` (and parents) with mode 0700 for the last component.
bool MakePrivateFolder(const fs::path& folder) {
    std::error_code ec;
    fs::create_directories(folder.parent_path(), ec);
    // An existing folder is accepted with the mode it already has; the check below then rejects a
    // plain file of that name.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
    return fs::is_directory(folder, ec);
}

}  // namespace

fs::path ExecutableFolder() {
    std::error_code ec;
    // The link leads to the real binary even when the program was started through a symlink or
    // PATH; without it the current folder has to serve.
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return fs::current_path(ec);
    return exe.parent_path();
}

namespace {

bool AppDirSet() {
    const char* dir = std::getenv("ZELVO_APP_DIR");
    return dir && *dir;
}

}  // namespace

// With /usr/share/zelvo present, /usr/bin gives /usr; a folder of any other name, such as a build
// tree's, gives an empty path, meaning not installed.
fs::path InstalledPrefixOf(const fs::path& exeFolder) {
    if (exeFolder.filename() != "bin") return {};
    const fs::path prefix = exeFolder.parent_path();
    std::error_code ec;
    return fs::is_directory(prefix / "share" / "zelvo", ec) ? prefix : fs::path();
}

fs::path InstalledPrefix() {
    return AppDirSet() ? fs::path() : InstalledPrefixOf(ExecutableFolder());
}

fs::path DefaultsFolder() {
    const fs::path prefix = InstalledPrefix();
    return prefix.empty() ? fs::path() : prefix / "share" / "zelvo";
}

fs::path ConfigFolder() {
    return EnvFolder("XDG_CONFIG_HOME", HomeFolder() / ".config") / "zelvo";
}

fs::path PrivateLibraryFolder() {
    // Kept in step with the install rules (cmake/ZelvoInstall.cmake: ZELVO_PRIVATE_LIBDIR).
    return ExecutableFolder().parent_path() / "lib" / "zelvo";
}

fs::path ProgramFolder() {
    // The override must come first, since InstalledPrefixOf does not look at it.
    if (AppDirSet()) return fs::path(std::getenv("ZELVO_APP_DIR"));
    if (!InstalledPrefixOf(ExecutableFolder()).empty()) return ConfigFolder();
    return ExecutableFolder();
}

std::string ProgramFolderWithSlash() {
    std::string folder = ProgramFolder().string();
    if (folder.empty() || folder.back() != '/') folder += '/';
    return folder;
}

namespace {

// Depth-first over the components of `parts` from `at`: the exact name first, then every
// entry that matches without regard to case (in name order), so that a folder that
// exists twice in different case ("config" and "Config") is searched in both.
bool FindCaseBlindFrom(const fs::path& current, const std::vector<std::string>& parts, size_t at,
                       fs::path* found) {
    std::error_code ec;
    if (at == parts.size()) {
        if (!fs::exists(current, ec)) return false;
        *found = current;
        return true;
    }
    const fs::path exact = current / parts[at];
    if (fs::exists(exact, ec) && FindCaseBlindFrom(exact, parts, at + 1, found)) return true;
    const std::string wanted = Lower(parts[at]);
    std::vector<fs::path> matches;
    // A folder that cannot be read, or a file in the middle of the path, sets `ec` and simply
    // yields no matches.
    for (fs::directory_iterator it(current, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path& entry = it->path();
        // The exact name is left out because its branch was already searched above.
        if (entry.filename() != parts[at] && Lower(entry.filename().string()) == wanted) {
            matches.push_back(entry);
        }
    }
    // Directory order is unspecified; sorting makes the same match win each time.
    std::sort(matches.begin(), matches.end());
    for (const fs::path& entry : matches) {
        if (FindCaseBlindFrom(entry, parts, at + 1, found)) return true;
    }
    return false;
}

}  // namespace

// When nothing matches, the exact path comes back rather than an empty one, so callers must test
// for existence themselves and can use the result as the place to create the file.
fs::path FindCaseBlind(const fs::path& folder, const fs::path& relative) {
    fs::path exact = folder / relative;
    std::error_code ec;
    if (fs::exists(exact, ec)) return exact;
    std::vector<std::string> parts;
    for (const fs::path& part : relative.relative_path()) {
        const std::string name = part.string();
        // A trailing slash yields an empty component; neither that nor "." would match a directory
        // entry.
        if (!name.empty() && name != ".") parts.push_back(name);
    }
    fs::path found;
    return FindCaseBlindFrom(folder, parts, 0, &found) ? found : exact;
}

// The user's own file wins over the shipped one. If neither exists, the path in `folder` is
// returned, not the one in `defaults`.
fs::path FindWithDefaults(const fs::path& folder, const fs::path& relative,
                          const fs::path& defaults) {
    fs::path own = FindCaseBlind(folder, relative);
    std::error_code ec;
    if (defaults.empty() || fs::exists(own, ec)) return own;
    const fs::path shipped = FindCaseBlind(defaults, relative);
    return fs::exists(shipped, ec) ? shipped : own;
}

// Like FindWithDefaults, but a shipped file is copied into `folder` first, so the result never
// points into `defaults`. Copy errors are not reported: the returned file may still be missing.
fs::path SeededFile(const fs::path& folder, const fs::path& relative, const fs::path& defaults) {
    fs::path own = FindCaseBlind(folder, relative);
    std::error_code ec;
    if (defaults.empty() || fs::exists(own, ec)) return own;
    const fs::path shipped = FindCaseBlind(defaults, relative);
    if (!fs::is_regular_file(shipped, ec)) return own;
    // The settings folder and those below it hold only this user's files.
    fs::path at = folder;
    MakePrivateFolder(at);
    // For /c/sub/a.ini in /c this walks "sub" and makes /c/sub; a file directly in /c gives ".",
    // which is skipped.
    for (const fs::path& part : own.parent_path().lexically_relative(folder)) {
        if (part == ".") continue;
        at /= part;
        MakePrivateFolder(at);
    }
    // Copied under a temporary name and renamed, so that a reader never sees half a file.
    const fs::path partial = own.string() + ".seed";
    if (fs::copy_file(shipped, partial, fs::copy_options::overwrite_existing, ec)) {
        // copy_file carries over the shipped file's mode, which may be read-only; the user's copy
        // has to be writable.
        fs::permissions(partial, fs::perms::owner_read | fs::perms::owner_write,
                        fs::perm_options::replace, ec);
        fs::rename(partial, own, ec);
        if (ec) fs::remove(partial, ec);
    }
    return own;
}

fs::path StateFolder() {
    const fs::path folder =
        EnvFolder("XDG_STATE_HOME", HomeFolder() / ".local" / "state") / "zelvo";
    return MakePrivateFolder(folder) ? folder : fs::path();
}

namespace {

// The runtime folder, or an empty path with `problem` saying why it cannot be used.
fs::path CheckedRuntimeFolder(std::string* problem) {
    fs::path folder;
    const char* dir = std::getenv("XDG_RUNTIME_DIR");
    const bool fromEnvironment = dir && *dir == '/';
    if (fromEnvironment) {
        folder = fs::path(dir) / "zelvo";
    } else {
        folder = fs::path("/tmp") / ("zelvo-runtime-" + std::to_string(getuid()));
    }
    const std::string hint =
        fromEnvironment ? "; set XDG_RUNTIME_DIR to a private folder of your own"
                        : "; set XDG_RUNTIME_DIR to a private folder of your own (for example "
                          "export XDG_RUNTIME_DIR=/run/user/" +
                              std::to_string(getuid()) + ")";
    // Parents are made only after a first failure, and mkdir is then tried again so that errno
    // describes the final attempt.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        std::error_code ec;
        fs::create_directories(folder.parent_path(), ec);
        if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
            *problem = "the runtime folder " + folder.string() +
                       " cannot be made: " + std::strerror(errno) + hint;
            return {};
        }
    }
    // A folder that someone else made in a shared place, or that others can enter,
    // would let them take our locks or listen in place of our windows.
    struct stat st {};
    // lstat does not follow links, so a symlink left under this name fails the folder test instead
    // of leading elsewhere.
    if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        *problem = "the runtime folder " + folder.string() + " is not a folder" + hint;
        return {};
    }
    if (st.st_uid != getuid()) {
        *problem = "the runtime folder " + folder.string() + " belongs to another user (uid " +
                   std::to_string(st.st_uid) + "), who could take our locks" + hint;
        return {};
    }
    // Any permission bit for group or others is refused: 0750 & 077 leaves 050, while 0700 leaves
    // 0.
    if ((st.st_mode & 077) != 0) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
        *problem = "the runtime folder " + folder.string() + " is open to other users (mode " +
                   mode + ")" + hint;
        return {};
    }
    // An empty problem text is what tells callers of RuntimeFolderProblem that the folder is
    // usable.
    problem->clear();
    return folder;
}

}  // namespace

fs::path RuntimeFolder() {
    std::string problem;
    return CheckedRuntimeFolder(&problem);
}

// Runs the whole check again, so it too creates the folder if absent, and describes the state now
// rather than at an earlier RuntimeFolder call.
std::string RuntimeFolderProblem() {
    std::string problem;
    CheckedRuntimeFolder(&problem);
    return problem;
}

}  // namespace zelvo
