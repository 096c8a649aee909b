// The mounts table reader (getmntent over the text) and the drive list on arbitrary text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "drive_list.h"

namespace {

class TextDrives final : public zelvo::harbex::DriveSource {
  public:
    explicit TextDrives(std::string_view text) : m_mounts(zelvo::harbex::ParseMounts(text)) {}
    std::vector<zelvo::harbex::MountEntry> Mounts() const override { return m_mounts; }
    int DriveType(const zelvo::harbex::MountEntry& mount) const override {
        return zelvo::harbex::ClassifyMount(mount, mount.device.size() % 2 == 0);
    }
    bool FreeSpace(const std::string&, uint64_t*, uint64_t*) const override { return false; }
    // Every other mount is writable, so both sides of the writable-target rule are reached.
    bool CanWrite(const std::string& folder) const override { return folder.size() % 2 == 0; }
    std::string HomeFolder() const override { return m_mounts.empty() ? "" : "/home/fuzz"; }

  private:
    std::vector<zelvo::harbex::MountEntry> m_mounts;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const TextDrives drives(std::string_view(reinterpret_cast<const char*>(data), size));
    const auto listed = zelvo::harbex::ListDrives(drives);
    if (listed.size() > static_cast<size_t>(zelvo::harbex::kMaxDrives)) __builtin_trap();
    for (const auto& drive : listed) {
        if (drive.mountPoint.empty() || drive.mountPoint.front() != '/' ||
            drive.mountPoint.back() != '/') {
            __builtin_trap();
        }
    }
    return 0;
}
