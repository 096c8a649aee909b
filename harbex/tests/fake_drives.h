/*
 * Answers the DriveSource queries from in-memory tables that a test fills through Add and the
 * setters. The queries read the tables anew, so a change made after a dialog has opened shows at
 * its next query. Space is keyed by folder with a trailing slash, while types are keyed by the
 * mount point as given.
 */
#pragma once
// A drive source with made-up mounts and free space, for tests.

#include <map>
#include <set>
#include <string>
#include <vector>

#include "drive_list.h"

namespace zelvo::harbex {

class FakeDrives final : public DriveSource {
  public:
    struct Space {
        uint64_t freeBytes;
        uint64_t totalBytes;
    };

    void Add(const std::string& mountPoint, int type, Space space = {0, 0}) {
        m_mounts.push_back({"fake", mountPoint, "fake"});
        m_types[mountPoint] = type;
        // Adding "/media/usb" stores its space under "/media/usb/", the key FreeSpace must be
        // asked with; back() needs a non-empty mount point.
        std::string folder = mountPoint;
        if (folder.back() != '/') folder += '/';
        m_space[folder] = space;
    }
    void SetSpace(const std::string& folder, Space space) { m_space[folder] = space; }
    void SetReadOnly(const std::string& mountPoint) {
        for (MountEntry& m : m_mounts) {
            if (m.mountPoint == mountPoint) m.readOnly = true;
        }
    }
    void SetUnwritable(const std::string& folder) { m_unwritable.insert(folder); }
    void SetHome(const std::string& folder, Space space = {0, 0}) {
        m_home = folder;
        m_space[folder.back() == '/' ? folder : folder + "/"] = space;
    }

    std::vector<MountEntry> Mounts() const override { return m_mounts; }
    // Throws std::out_of_range for a mount that Add has not registered.
    int DriveType(const MountEntry& mount) const override { return m_types.at(mount.mountPoint); }
    bool FreeSpace(const std::string& folder, uint64_t* freeBytes,
                   uint64_t* totalBytes) const override {
        const auto it = m_space.find(folder);
        // An unknown folder fails and leaves both outputs untouched.
        if (it == m_space.end()) return false;
        *freeBytes = it->second.freeBytes;
        *totalBytes = it->second.totalBytes;
        return true;
    }

    bool CanWrite(const std::string& folder) const override {
        return m_unwritable.count(folder) == 0;
    }
    std::string HomeFolder() const override { return m_home; }

  private:
    std::set<std::string> m_unwritable;
    std::string m_home;
    std::vector<MountEntry> m_mounts;
    std::map<std::string, int> m_types;
    std::map<std::string, Space> m_space;
};

}  // namespace zelvo::harbex
