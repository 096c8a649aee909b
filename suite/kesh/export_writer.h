#pragma once
// Where the exported recordings go: a folder of AVI files, or one self-extracting
// package (a POSIX shell script followed by a tar archive of the AVI files; run, it
// unpacks them to a temporary folder and opens each with the desktop's player).
// Files are written through a ".part" name and get their final name only when whole.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace zelvo::kesh {

class ExportWriter {
  public:
    virtual ~ExportWriter() = default;
    // Prepares the target; false with a reason when it cannot be made.
    virtual bool Open(std::string* reason) = 0;
    // Starts the recording `name` of `size` bytes.
    virtual bool BeginFile(const std::string& name, uint64_t size, std::string* reason) = 0;
    virtual bool Write(const uint8_t* data, size_t size, std::string* reason) = 0;
    // The current recording is whole.
    virtual bool EndFile(std::string* reason) = 0;
    // Every recording is written: the target gets its final form.
    virtual bool Finish(std::string* reason) = 0;
    // Stopped on request: keeps what is whole and leaves the unfinished part where
    // CurrentPath() names it (for the caller to keep or delete). What holds no whole
    // recording is removed and never takes the place of an earlier target. False with a
    // reason when what was whole could not be kept.
    virtual bool Stop(std::string* reason) = 0;
    // Failed: removes what is unfinished.
    virtual void Abandon() = 0;
    // The path being written (or, after Stop, the path to keep or delete; empty when
    // nothing is left).
    virtual std::string CurrentPath() const = 0;
};

// Kind 1: `folder` (created when missing) receives one AVI file per recording. A file of
// the same name is replaced only by a whole new copy.
std::unique_ptr<ExportWriter> MakeAviFolderWriter(const std::string& folder);

// What a package export does with a file that already has the target's name.
enum class ExistingTarget { Keep, Replace };
// Kind 2: the package file `path`, with the run bit set. With ExistingTarget::Keep the
// package never takes the place of a file that has its name (Finish fails instead).
std::unique_ptr<ExportWriter> MakePackageWriter(const std::string& path, ExistingTarget existing);

// Whether something (a file, a folder, a link) has the name `path`.
bool PathExists(const std::string& path);

// The shell script at the head of a package; the archive starts at byte
// PackageHeaderSize() (so "tail -c +<size+1>" yields it).
std::string PackageScript();
size_t PackageHeaderSize();

// A 512-byte ustar header of a regular file.
std::string TarHeader(const std::string& name, uint64_t size, int64_t mtime);

}  // namespace zelvo::kesh
