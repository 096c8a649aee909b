/*
 * Turns the system's mount table into a short list of export drives. SystemDriveSource reads the
 * mounts, and ClassifyMount gives each a drive type from its file system, its device and the
 * removable flag found in sysfs. ListDrives works only through the DriveSource interface: it
 * filters the mounts, keeps the latest one per mount point, puts a writable folder first if it
 * finds one, and then cuts the list to its limit.
 */
#include "drive_list.h"

#include <mntent.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>

namespace zelvo::harbex {
namespace fs = std::filesystem;
namespace {

bool StartsWith(std::string_view text, std::string_view prefix) {
    // substr shortens the count to the text's length, so a text shorter than the prefix just
    // compares unequal.
    return text.substr(0, prefix.size()) == prefix;
}

bool UnderFolder(std::string_view path, std::string_view folder) {
    // The added slash makes the match stop at a whole path component: /dev/shm is under /dev, but
    // /developer is not.
    return path == folder || StartsWith(path, std::string(folder) + "/");
}

bool IsSystemFolder(std::string_view mountPoint) {
    // Tested first because /run/media lies under /run, which the loop below would reject.
    if (UnderFolder(mountPoint, "/run/media")) return false;
    for (const char* folder : {"/proc", "/sys", "/dev", "/run"}) {
        if (UnderFolder(mountPoint, folder)) return true;
    }
    return false;
}

// Whether the disk behind a /dev node is removable, from sysfs.
bool IsRemovableDevice(const std::string& device) {
    std::error_code ec;
    // Resolves links under /dev to the real node, whose file name is the one sysfs lists.
    const fs::path node = fs::canonical(device, ec);
    if (ec) return false;
    fs::path block = fs::canonical(fs::path("/sys/class/block") / node.filename(), ec);
    if (ec) return false;
    // A partition's sysfs folder lies inside its disk's, and the removable flag belongs to the
    // disk: for sdb1 the check moves up to sdb.
    if (fs::exists(block / "partition", ec)) block = block.parent_path();
    std::ifstream in(block / "removable");
    int flag = 0;
    return (in >> flag) && flag == 1;
}

}  // namespace

// Leaves the stream open for the caller to close; a null stream gives an empty list.
std::vector<MountEntry> ReadMountTable(std::FILE* table) {
    std::vector<MountEntry> mounts;
    if (!table) return mounts;
    // A line longer than this is cut by the C library; a mount table's lines are far shorter.
    std::vector<char> line(size_t{64} * 1024);
    mntent entry{};
    while (::getmntent_r(table, &entry, line.data(), static_cast<int>(line.size()))) {
        if (!*entry.mnt_fsname || !*entry.mnt_dir || !*entry.mnt_type) continue;
        // The entry's pointers lead into the line buffer, which the next read overwrites, so the
        // strings are copied here.
        mounts.push_back({entry.mnt_fsname, entry.mnt_dir, entry.mnt_type,
                          ::hasmntopt(&entry, MNTOPT_RO) != nullptr});
    }
    return mounts;
}

std::vector<MountEntry> ParseMounts(std::string_view text) {
    if (text.empty()) return {};
    // Read mode: the C library only reads the text it is given.
    std::FILE* table = ::fmemopen(const_cast<char*>(text.data()), text.size(), "r");
    std::vector<MountEntry> mounts = ReadMountTable(table);
    if (table) std::fclose(table);
    return mounts;
}

// File-system type is checked before device: a DVD with udf on /dev/sr0 is not listed, even though
// its device could pass as removable. An ext4 mount on /dev/sdb1 gives 2 if removable, else 3.
int ClassifyMount(const MountEntry& mount, bool removable) {
    static const std::set<std::string, std::less<>> network = {
        "nfs",   "nfs4", "cifs",      "smb3",           "smbfs", "fuse.sshfs",
        "sshfs", "ceph", "glusterfs", "fuse.glusterfs", "afs",   "9p"};
    static const std::set<std::string, std::less<>> ram = {"tmpfs", "ramfs"};
    static const std::set<std::string, std::less<>> optical = {"iso9660", "udf"};
    static const std::set<std::string, std::less<>> fixedWithoutDevice = {"overlay", "zfs"};
    if (network.count(mount.fsType)) return kDriveRemote;
    if (ram.count(mount.fsType)) return kDriveRamDisk;
    if (optical.count(mount.fsType)) return kDriveNotListed;
    if (StartsWith(mount.device, "/dev/")) return removable ? kDriveRemovable : kDriveFixed;
    if (fixedWithoutDevice.count(mount.fsType)) return kDriveFixed;
    return kDriveNotListed;  // proc, sysfs, cgroup and the other pseudo file systems
}

std::vector<MountEntry> SystemDriveSource::Mounts() const {
    std::FILE* table = ::setmntent("/proc/self/mounts", "re");
    std::vector<MountEntry> mounts = ReadMountTable(table);
    if (table) ::endmntent(table);
    return mounts;
}

int SystemDriveSource::DriveType(const MountEntry& mount) const {
    // Sysfs is asked only for /dev/ devices; sources such as host:/share have no node to look up.
    const bool removable = StartsWith(mount.device, "/dev/") && IsRemovableDevice(mount.device);
    return ClassifyMount(mount, removable);
}

bool SystemDriveSource::FreeSpace(const std::string& folder, uint64_t* freeBytes,
                                  uint64_t* totalBytes) const {
    struct statvfs st {};
    // On failure both outputs are left untouched.
    if (folder.empty() || ::statvfs(folder.c_str(), &st) != 0) return false;
    *freeBytes = static_cast<uint64_t>(st.f_bavail) * st.f_frsize;
    *totalBytes = static_cast<uint64_t>(st.f_blocks) * st.f_frsize;
    return true;
}

bool SystemDriveSource::CanWrite(const std::string& folder) const {
    // Creating a file in a folder takes search permission as well as write permission.
    return !folder.empty() && ::access(folder.c_str(), W_OK | X_OK) == 0;
}

std::string SystemDriveSource::HomeFolder() const {
    const char* home = std::getenv("HOME");
    std::error_code ec;
    if (!home || home[0] != '/' || !fs::is_directory(home, ec)) return std::string();
    return home;
}

// Sizes stay 0 in the returned entries; FreeSpace is not called here.
std::vector<DriveEntry> ListDrives(const DriveSource& source, const MountTrace& trace) {
    std::vector<DriveEntry> drives;
    for (const MountEntry& mount : source.Mounts()) {
        if (mount.mountPoint.empty() || mount.mountPoint[0] != '/' ||
            IsSystemFolder(mount.mountPoint)) {
            continue;
        }
        if (mount.readOnly) {
            if (trace) trace(mount.mountPoint, kDriveNotListed);
            // A later read-only mount on the same point hides a writable one.
            std::string folder = mount.mountPoint;
            if (folder.back() != '/') folder += '/';
            // Entries are stored with a trailing slash, so the folder needs one too before it is
            // compared.
            std::erase_if(drives, [&](const DriveEntry& d) { return d.mountPoint == folder; });
            continue;
        }
        const int type = source.DriveType(mount);
        if (trace) trace(mount.mountPoint, type);
        if (type == kDriveNotListed) continue;
        std::string folder = mount.mountPoint;
        if (folder.back() != '/') folder += '/';
        // A later mount on the same point hides the earlier one.
        std::erase_if(drives, [&](const DriveEntry& d) { return d.mountPoint == folder; });
        // A mount that replaces an earlier one goes to the end of the list, not into the old
        // place.
        drives.push_back({folder, type, 0, 0});
    }
    std::string home = source.HomeFolder();
    if (!home.empty() && home.back() != '/') home += '/';
    if (!home.empty() && source.CanWrite(home)) {
        // Home may be a mount point itself; dropping that entry keeps it from being listed twice.
        std::erase_if(drives, [&](const DriveEntry& d) { return d.mountPoint == home; });
        drives.insert(drives.begin(), {home, kDriveFixed, 0, 0});
    } else {
        const auto writable = std::find_if(drives.begin(), drives.end(), [&](const DriveEntry& d) {
            return source.CanWrite(d.mountPoint);
        });
        // Only the writable entry moves and the others keep their order: /, /data, /mnt with /mnt
        // writable becomes /mnt, /, /data. With none writable, nothing moves.
        if (writable != drives.end()) std::rotate(drives.begin(), writable, writable + 1);
    }
    // Cut only after the reordering, so a writable drive found in twelfth place is already first
    // and survives.
    if (drives.size() > static_cast<size_t>(kMaxDrives)) drives.resize(kMaxDrives);
    return drives;
}

}  // namespace zelvo::harbex
