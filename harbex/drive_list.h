#pragma once
// The drives that Harbex offers as export targets. Mount points of real file systems
// stand for drive letters: removable and fixed block devices, network file systems and
// tmpfs/ramfs. The source of mounts and free space is an interface so that tests can
// fake it.

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace zelvo::harbex {

// The platform's drive type codes.
inline constexpr int kDriveRemovable = 2;
inline constexpr int kDriveFixed = 3;
inline constexpr int kDriveRemote = 4;
inline constexpr int kDriveRamDisk = 6;
inline constexpr int kDriveNotListed = 0;

inline constexpr int kMaxDrives = 10;

struct MountEntry {
    std::string device;
    std::string mountPoint;
    std::string fsType;
    bool readOnly = false;  // mounted "ro": nothing can be exported there
};

class DriveSource {
  public:
    virtual ~DriveSource() = default;
    // Mounted file systems in mount order.
    virtual std::vector<MountEntry> Mounts() const = 0;
    // Drive type of a mount (one of the codes above, kDriveNotListed for the rest).
    virtual int DriveType(const MountEntry& mount) const = 0;
    // Free bytes available to the user and total bytes of the file system holding
    // `folder`; false when they cannot be read.
    virtual bool FreeSpace(const std::string& folder, uint64_t* freeBytes,
                           uint64_t* totalBytes) const = 0;
    // Whether this user may create files in `folder`.
    virtual bool CanWrite(const std::string& folder) const = 0;
    // The user's home folder, offered first; empty when there is none.
    virtual std::string HomeFolder() const = 0;
};

// The running system: /proc/self/mounts, sysfs for removable devices, statvfs.
class SystemDriveSource final : public DriveSource {
  public:
    std::vector<MountEntry> Mounts() const override;
    int DriveType(const MountEntry& mount) const override;
    bool FreeSpace(const std::string& folder, uint64_t* freeBytes,
                   uint64_t* totalBytes) const override;
    bool CanWrite(const std::string& folder) const override;
    std::string HomeFolder() const override;  // $HOME when it is an absolute folder
};

// The entries of a mount table read with the C library's getmntent (fields separated by
// blanks, the escapes \040, \011, \012 and \134 decoded, comments skipped); entries
// without a device, mount point or type are skipped.
std::vector<MountEntry> ReadMountTable(std::FILE* table);
// The same for the text of a mount table.
std::vector<MountEntry> ParseMounts(std::string_view text);

// Drive type by file-system type and device alone; `removable` tells whether the block
// device behind it is removable.
int ClassifyMount(const MountEntry& mount, bool removable);

struct DriveEntry {
    std::string mountPoint;  // ends with '/'
    int type = kDriveNotListed;
    uint64_t freeBytes = 0;
    uint64_t totalBytes = 0;
};

// The listed drives: qualifying mounts, each mount point once (the latest mount wins),
// system folders (/proc, /sys, /dev, /run but /run/media) and read-only mounts left
// out, at most 10. The first entry is one the user can write to: the home folder (as a
// fixed drive) when it is writable, else the first writable mount moved to the front;
// "/" is not writable for a normal user, so a list that began with it failed its
// default export.
// `trace` sees every mount point examined with its type.
using MountTrace = std::function<void(const std::string& mountPoint, int type)>;
std::vector<DriveEntry> ListDrives(const DriveSource& source, const MountTrace& trace = {});

}  // namespace zelvo::harbex
