/*
 * Writes exported recordings to one of two targets: a folder with a file per recording, or a
 * single file made of a shell script and a tar archive. Both expect Open first, then BeginFile,
 * Write and EndFile for each recording, and at the end Finish, Stop or Abandon. Data goes to a
 * name ending in ".part" that is renamed once the content is whole. The package writer also tracks
 * the offset of the current entry, so that a stop can cut the archive back to the last whole
 * recording.
 */
#include "export_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>  // renameat2
#include <cstring>
#include <ctime>
#include <filesystem>

namespace zelvo::kesh {
namespace fs = std::filesystem;
namespace {

constexpr size_t kTarBlock = 512;
// A multiple of the tar block (8 * 512). The script text must stay at least two characters
// shorter, or the padding count in PackageScript() would wrap round.
constexpr size_t kScriptSize = 4096;

std::string Errno(const std::string& what, const std::string& path) {
    return what + " " + path + ": " + std::strerror(errno);
}

// write() may take fewer bytes than asked or be interrupted by a signal, so the loop goes on where
// the last call ended. On false, part of the data may already be in the file.
bool WriteAll(int fd, const uint8_t* data, size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool WriteAll(int fd, const std::string& text) {
    return WriteAll(fd, reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

// Opens a new file for writing; an existing file of that name is replaced, never a
// symbolic link followed.
int CreateFile(const std::string& path, mode_t mode) {
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, mode);
}

// Gives `from` the name `to`. With ExistingTarget::Keep it never takes the place of
// what already has that name, also when that appeared after the export started.
bool RenameTo(const std::string& from, const std::string& to, ExistingTarget existing) {
    if (existing == ExistingTarget::Replace) return ::rename(from.c_str(), to.c_str()) == 0;
    // The kernel checks and renames in one step here; an existing target makes the call fail with
    // EEXIST.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    // File systems without the flag (NFS among them): look first, then rename.
    if (errno != EINVAL && errno != ENOSYS) return false;
    if (PathExists(to)) {
        // Set by hand, because the caller builds its message from errno and a successful look
        // leaves none.
        errno = EEXIST;
        return false;
    }
    return ::rename(from.c_str(), to.c_str()) == 0;
}

// m_part names the unfinished file and is empty when there is none. Each recording is complete by
// itself, so a later Stop() or Abandon() leaves the earlier ones alone.
class AviFolderWriter final : public ExportWriter {
  public:
    explicit AviFolderWriter(std::string folder) : m_folder(std::move(folder)) {}
    ~AviFolderWriter() override { CloseFile(); }

    bool Open(std::string* reason) override {
        std::error_code ec;
        // This returns false for a folder that exists already, so the is_directory check decides;
        // it also catches a plain file of that name.
        fs::create_directories(m_folder, ec);
        if (!fs::is_directory(m_folder, ec)) {
            *reason = "cannot create the folder " + m_folder;
            return false;
        }
        return true;
    }

    bool BeginFile(const std::string& name, uint64_t, std::string* reason) override {
        CloseFile();
        m_final = (fs::path(m_folder) / name).string();
        // In the same folder as the final name, so that the rename in EndFile() can replace an
        // older copy in one step.
        m_part = m_final + ".part";
        m_fd = CreateFile(m_part, 0644);
        if (m_fd < 0) {
            *reason = Errno("cannot create", m_part);
            return false;
        }
        return true;
    }

    bool Write(const uint8_t* data, size_t size, std::string* reason) override {
        if (m_fd < 0 || !WriteAll(m_fd, data, size)) {
            *reason = Errno("cannot write", m_part);
            return false;
        }
        return true;
    }

    bool EndFile(std::string* reason) override {
        // Closed before the rename: close() may be the first to report a delayed write error, and
        // then the final name must not be given.
        const bool closed = CloseFile();
        if (!closed || ::rename(m_part.c_str(), m_final.c_str()) != 0) {
            *reason = Errno("cannot complete", m_final);
            return false;
        }
        m_current = m_final;
        m_part.clear();
        return true;
    }

    bool Finish(std::string*) override { return true; }

    bool Stop(std::string*) override {
        CloseFile();
        // Only an unfinished file is offered for deletion, never a whole one.
        m_current = m_part;
        return true;
    }

    void Abandon() override {
        CloseFile();
        if (!m_part.empty()) ::unlink(m_part.c_str());
        m_part.clear();
    }

    std::string CurrentPath() const override { return m_part.empty() ? m_current : m_part; }

  private:
    bool CloseFile() {
        if (m_fd < 0) return true;
        const int rc = ::close(m_fd);
        // Reset even when close() fails, since Linux frees the descriptor anyway and a second
        // close could hit another file.
        m_fd = -1;
        return rc == 0;
    }

    std::string m_folder;
    std::string m_final;
    std::string m_part;
    std::string m_current;
    int m_fd = -1;
};

// m_offset is the length of the package so far, and m_entryStart the offset at which the current
// entry's header begins. Stop() cuts there, so both must advance only after a successful write.
class PackageWriter final : public ExportWriter {
  public:
    PackageWriter(std::string path, ExistingTarget existing)
        : m_path(std::move(path)), m_part(m_path + ".part"), m_existing(existing) {}
    ~PackageWriter() override {
        if (m_fd >= 0) ::close(m_fd);
    }

    bool Open(std::string* reason) override {
        std::error_code ec;
        const fs::path parent = fs::path(m_path).parent_path();
        if (!parent.empty()) fs::create_directories(parent, ec);
        // The package is a program: it carries the run bit (as far as the umask allows).
        m_fd = CreateFile(m_part, 0777);
        // Set before the script is written, so that Abandon() also removes the file when that
        // write fails.
        if (m_fd >= 0) m_state = State::Writing;
        if (m_fd < 0 || !WriteAll(m_fd, PackageScript())) {
            *reason = Errno("cannot create", m_part);
            return false;
        }
        m_offset = PackageHeaderSize();
        return true;
    }

    bool BeginFile(const std::string& name, uint64_t size, std::string* reason) override {
        m_entryStart = m_offset;
        m_entrySize = size;
        m_entryWritten = 0;
        // The header carries the size ahead of the data, so EndFile() checks that exactly this
        // many bytes followed.
        if (!WriteAll(m_fd, TarHeader(name, size, std::time(nullptr)))) {
            *reason = Errno("cannot write", m_part);
            return false;
        }
        m_offset += kTarBlock;
        return true;
    }

    bool Write(const uint8_t* data, size_t size, std::string* reason) override {
        // Bytes beyond the announced size are refused, as tar would take them for the next header.
        if (m_entryWritten + size > m_entrySize || !WriteAll(m_fd, data, size)) {
            *reason = Errno("cannot write", m_part);
            return false;
        }
        m_entryWritten += size;
        m_offset += size;
        return true;
    }

    bool EndFile(std::string* reason) override {
        // Fills up to the next block: 1000 bytes need 512 - 488 = 24, and 1024 bytes need none,
        // because the outer modulo turns 512 into 0.
        const size_t pad = (kTarBlock - m_entrySize % kTarBlock) % kTarBlock;
        if (m_entryWritten != m_entrySize || !WriteAll(m_fd, std::string(pad, '\0'))) {
            *reason = Errno("cannot write", m_part);
            return false;
        }
        m_offset += pad;
        m_entryStart = m_offset;
        ++m_wholeRecordings;
        return true;
    }

    bool Finish(std::string* reason) override {
        // Two zero blocks mark the end of a tar archive.
        const bool ok = WriteAll(m_fd, std::string(2 * kTarBlock, '\0'));
        const int closed = ::close(m_fd);
        m_fd = -1;
        if (!ok || closed != 0 || !RenameTo(m_part, m_path, m_existing)) {
            *reason = Errno("cannot complete", m_path);
            ::unlink(m_part.c_str());
            m_state = State::Gone;
            return false;
        }
        m_state = State::Done;
        return true;
    }

    bool Stop(std::string* reason) override {
        // A package without one whole recording is worth nothing, least of all in place
        // of an earlier package of the same name.
        if (m_wholeRecordings == 0) {
            Abandon();
            return true;
        }
        // Keep the whole recordings: cut the unfinished one off and end the archive.
        if (m_fd < 0 || ::ftruncate(m_fd, static_cast<off_t>(m_entryStart)) != 0 ||
            ::lseek(m_fd, static_cast<off_t>(m_entryStart), SEEK_SET) < 0) {
            *reason = Errno("cannot complete", m_path);
            Abandon();
            return false;
        }
        m_entrySize = m_entryWritten = 0;
        return Finish(reason);
    }

    void Abandon() override {
        if (m_fd >= 0) {
            ::close(m_fd);
            m_fd = -1;
        }
        // Only in this state is there a ".part" file to remove; a finished package stays.
        if (m_state == State::Writing) ::unlink(m_part.c_str());
        m_state = State::Gone;
    }

    std::string CurrentPath() const override {
        switch (m_state) {
            case State::Writing:
                return m_part;
            case State::Done:
                return m_path;
            default:
                return std::string();
        }
    }

  private:
    enum class State { Closed, Writing, Done, Gone };

    std::string m_path;
    std::string m_part;
    ExistingTarget m_existing;
    State m_state = State::Closed;
    int m_fd = -1;
    uint64_t m_offset = 0;
    uint64_t m_entryStart = 0;
    uint64_t m_entrySize = 0;
    uint64_t m_entryWritten = 0;
    int m_wholeRecordings = 0;
};

// Digits are filled in from the right, three bits each, with leading zeros: 0644 in a field of 8
// becomes "0000644" and the NUL.
void PutOctal(char* field, size_t width, uint64_t value) {
    // width - 1 octal digits and a NUL, as ustar asks; callers keep values in range.
    field[width - 1] = '\0';
    for (size_t i = width - 1; i-- > 0;) {
        field[i] = static_cast<char>('0' + (value & 7));
        value >>= 3;
    }
}

}  // namespace

// tail counts bytes from 1, so the script skips to byte 4096 + 1 = 4097, the first of the archive.
// The final exit keeps the shell from reading on into the binary data.
std::string PackageScript() {
    const std::string body =
        "#!/bin/sh\n"
        "# Zelvo export package. Run it to unpack the recordings that follow this\n"
        "# header (a tar archive) into a new temporary folder and play them.\n"
        "set -eu\n"
        "skip=" +
        std::to_string(kScriptSize + 1) +
        "\n"
        "dir=$(mktemp -d \"${TMPDIR:-/tmp}/zelvo-export.XXXXXX\")\n"
        "tail -c +\"$skip\" -- \"$0\" | tar -x -f - -C \"$dir\" --no-same-owner\n"
        "echo \"Recordings unpacked to $dir\"\n"
        "for file in \"$dir\"/*.avi; do\n"
        "    [ -f \"$file\" ] || continue\n"
        "    xdg-open \"$file\" || echo \"Cannot open $file\" >&2\n"
        "done\n"
        "exit 0\n";
    std::string script = body;
    // Pad with a comment line to the fixed size, so the archive starts on a tar block.
    script += '#';
    // The size already counts the '#' above; one more byte is left for the newline, which makes
    // 4096 in all.
    script.append(kScriptSize - script.size() - 1, '#');
    script += '\n';
    return script;
}

size_t PackageHeaderSize() {
    return kScriptSize;
}

std::string TarHeader(const std::string& name, uint64_t size, int64_t mtime) {
    char h[kTarBlock] = {};
    std::snprintf(h, 100, "%s", name.c_str());
    PutOctal(h + 100, 8, 0644);
    PutOctal(h + 108, 8, 0);
    PutOctal(h + 116, 8, 0);
    PutOctal(h + 124, 12, size);
    PutOctal(h + 136, 12, static_cast<uint64_t>(mtime < 0 ? 0 : mtime));
    h[156] = '0';
    std::memcpy(h + 257, "ustar", 6);  // the magic with its NUL
    h[263] = '0';                      // the version: two digits, no NUL
    h[264] = '0';
    // The checksum is the sum of all header bytes with its own field taken as spaces, so this
    // comes after every other field is set.
    std::memset(h + 148, ' ', 8);
    unsigned sum = 0;
    for (unsigned char c : h) sum += c;
    // Six octal digits are enough: 512 bytes of 255 sum to 130560, which is 377000 in octal.
    std::snprintf(h + 148, 8, "%06o", sum);
    h[155] = ' ';
    return std::string(h, kTarBlock);
}

std::unique_ptr<ExportWriter> MakeAviFolderWriter(const std::string& folder) {
    return std::make_unique<AviFolderWriter>(folder);
}

std::unique_ptr<ExportWriter> MakePackageWriter(const std::string& path, ExistingTarget existing) {
    return std::make_unique<PackageWriter>(path, existing);
}

bool PathExists(const std::string& path) {
    struct stat st {};
    // lstat does not follow links, so a link that points nowhere counts as existing too.
    return ::lstat(path.c_str(), &st) == 0;
}

}  // namespace zelvo::kesh
