#include "drive_list.h"

#include <gtest/gtest.h>

#include "fake_drives.h"

namespace zelvo::harbex {
namespace {

TEST(HarbexDrives, ParsesMountsWithEscapes) {
    const auto mounts = ParseMounts(
        "/dev/sdb1 /media/my\\040stick vfat rw 0 0\n"
        "broken\n"
        "# a comment\n"
        "\n"
        "proc /proc proc rw 0 0\n"
        "/dev/sr0 /media/cd iso9660 ro,nosuid 0 0\n"
        "/dev/sdc1 /media/ro nosuid,ro 0 0\n"
        "/dev/sdc2 /media/rw ext4 rw,errors=remount-ro 0 0\n"
        "/dev/sdd1 /media/a\\011tab\\134slash exfat rw,nosuid,ro 0 0");
    ASSERT_EQ(mounts.size(), 6u);
    EXPECT_EQ(mounts[5].mountPoint, "/media/a\ttab\\slash");
    EXPECT_TRUE(mounts[5].readOnly);
    EXPECT_TRUE(ParseMounts("").empty());
    EXPECT_EQ(mounts[0].mountPoint, "/media/my stick");
    EXPECT_EQ(mounts[0].fsType, "vfat");
    EXPECT_FALSE(mounts[0].readOnly);
    EXPECT_EQ(mounts[1].device, "proc");
    EXPECT_TRUE(mounts[2].readOnly);
    EXPECT_FALSE(mounts[3].readOnly);  // "nosuid,ro" is the file-system type here, no options
    EXPECT_FALSE(mounts[4].readOnly);  // remount-ro is not ro
}

TEST(HarbexDrives, FirstEntryIsWritableAndReadOnlyMountsAreLeftOut) {
    // Unwritable folders are written with the trailing slash, because the fake compares the folder
    // text exactly. /media/cd is read-only in each case and so is missing from the expected lists.
    const struct {
        const char* name;
        const char* home;
        std::vector<std::string> unwritable;
        std::vector<std::string> expected;
    } cases[] = {
        {"home first", "/home/me", {"/"}, {"/home/me/", "/", "/media/usb/"}},
        {"no home: first writable mount", "", {"/"}, {"/media/usb/", "/"}},
        {"home not writable", "/home/me", {"/", "/home/me/"}, {"/media/usb/", "/"}},
        {"nothing writable keeps the order", "", {"/", "/media/usb/"}, {"/", "/media/usb/"}},
        {"root writable (root user)", "", {}, {"/", "/media/usb/"}},
        {"home is a mount point: listed once", "/media/usb", {"/"}, {"/media/usb/", "/"}},
    };
    for (const auto& c : cases) {
        FakeDrives drives;
        drives.Add("/", kDriveFixed);
        drives.Add("/media/cd", kDriveRemovable);
        drives.SetReadOnly("/media/cd");
        drives.Add("/media/usb", kDriveRemovable);
        // SetHome looks at the last character of the folder, so an empty home must not reach it.
        if (*c.home) drives.SetHome(c.home);
        for (const std::string& folder : c.unwritable) drives.SetUnwritable(folder);
        std::vector<std::string> listed;
        for (const DriveEntry& d : ListDrives(drives)) listed.push_back(d.mountPoint);
        EXPECT_EQ(listed, c.expected) << c.name;
    }
}

TEST(HarbexDrives, Classification) {
    // The removable flag does not decide alone: the iso9660 disc is removable and still not
    // listed, while overlay counts as fixed without a /dev device.
    const struct {
        MountEntry mount;
        bool removable;
        int type;
    } cases[] = {
        {{"/dev/sdb1", "/media/usb", "vfat"}, true, kDriveRemovable},
        {{"/dev/nvme0n1p2", "/", "ext4"}, false, kDriveFixed},
        {{"server:/x", "/mnt/nfs", "nfs4"}, false, kDriveRemote},
        {{"//srv/share", "/mnt/smb", "cifs"}, false, kDriveRemote},
        {{"tmpfs", "/tmp", "tmpfs"}, false, kDriveRamDisk},
        {{"/dev/sr0", "/media/cdrom", "iso9660"}, true, kDriveNotListed},
        {{"overlay", "/", "overlay"}, false, kDriveFixed},
        {{"sysfs", "/sys", "sysfs"}, false, kDriveNotListed},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ClassifyMount(c.mount, c.removable), c.type) << c.mount.mountPoint;
    }
}

TEST(HarbexDrives, ListsQualifyingMountsOnceAndAtMostTen) {
    FakeDrives drives;
    drives.Add("/run", kDriveRamDisk);  // system folder
    drives.Add("/run/media/u/stick", kDriveRemovable);
    drives.Add("/mnt/cd", kDriveNotListed);
    for (int i = 0; i < 12; ++i) drives.Add("/mnt/d" + std::to_string(i), kDriveFixed);
    // The repeated mount gives up its early place, so d0 to d9 fill the ten places. If the first
    // mention counted, the stick would stand at index 0 and d9 would drop out.
    drives.Add("/run/media/u/stick", kDriveRemovable);  // mounted again: listed once, later
    const auto listed = ListDrives(drives);
    ASSERT_EQ(listed.size(), 10u);
    EXPECT_EQ(listed[0].mountPoint, "/mnt/d0/");
    EXPECT_EQ(listed[9].mountPoint, "/mnt/d9/");
    for (const auto& d : listed) EXPECT_NE(d.mountPoint, "/run/");
}

TEST(HarbexDrives, SystemSourceListsRealMounts) {
    const SystemDriveSource system;
    // On a machine with no qualifying mount this loop checks nothing; the missing folder below is
    // tested in either case.
    for (const DriveEntry& drive : ListDrives(system)) {
        uint64_t freeBytes = 0, totalBytes = 0;
        EXPECT_TRUE(system.FreeSpace(drive.mountPoint, &freeBytes, &totalBytes))
            << drive.mountPoint;
        EXPECT_LE(freeBytes, totalBytes);
    }
    uint64_t freeBytes = 0, totalBytes = 0;
    EXPECT_FALSE(system.FreeSpace("/no/such/folder/at/all", &freeBytes, &totalBytes));
}

}  // namespace
}  // namespace zelvo::harbex
