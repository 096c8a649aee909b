#include "zelvo/profile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "zelvo/numbers.h"
#include "zelvo/text_convert.h"

namespace zelvo {
namespace fs = std::filesystem;
namespace {

enum class Encoding { Utf8, Utf8Bom, Utf16LeBom };

struct ProfileText {
    std::string text;  // UTF-8, without BOM
    Encoding encoding = Encoding::Utf8;
};

ProfileText Decode(std::string_view bytes) {
    ProfileText out;
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
        static_cast<unsigned char>(bytes[1]) == 0xFE) {
        std::u16string wide;
        wide.reserve(bytes.size() / 2);
        for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
            wide += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                          (static_cast<unsigned char>(bytes[i + 1]) << 8));
        }
        out.text = Utf16ToUtf8(wide);
        out.encoding = Encoding::Utf16LeBom;
    } else if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") {
        out.text = std::string(bytes.substr(3));
        out.encoding = Encoding::Utf8Bom;
    } else {
        out.text = std::string(bytes);
    }
    return out;
}

std::string Encode(const std::string& text, Encoding encoding) {
    switch (encoding) {
        case Encoding::Utf8:
            return text;
        case Encoding::Utf8Bom:
            return "\xEF\xBB\xBF" + text;
        case Encoding::Utf16LeBom: {
            std::string out = "\xFF\xFE";
            for (char16_t c : Utf8ToUtf16(text)) {
                out += static_cast<char>(c & 0xFF);
                out += static_cast<char>(c >> 8);
            }
            return out;
        }
    }
    return text;
}

enum class ReadResult { Missing, Read, Failed };

// A file that exists but cannot be read is not the same as a missing one: a write must
// not replace it with a file that holds only the new entry.
ReadResult ReadAll(const fs::path& file, std::string* bytes) {
    bytes->clear();
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT ? ReadResult::Missing : ReadResult::Failed;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return ReadResult::Failed;
    }
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ::close(fd);
            return ReadResult::Failed;
        }
        if (n == 0) break;
        bytes->append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    return ReadResult::Read;
}

std::string_view Trim(std::string_view s) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
}

bool EqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// One line of a profile, classified.
struct Line {
    enum Kind { Other, Section, Entry } kind = Other;
    std::string_view name;   // section name or key
    std::string_view value;  // entry value, trimmed
};

Line Classify(std::string_view raw) {
    Line line;
    // Text after a NUL byte is not part of the line, as with C strings.
    if (const size_t nul = raw.find('\0'); nul != std::string_view::npos) {
        raw = raw.substr(0, nul);
    }
    const std::string_view s = Trim(raw);
    if (s.empty() || s.front() == ';') return line;
    if (s.front() == '[') {
        const size_t close = s.find(']');
        line.kind = Line::Section;
        line.name = Trim(s.substr(1, close == std::string_view::npos ? s.npos : close - 1));
        return line;
    }
    const size_t eq = s.find('=');
    if (eq == std::string_view::npos) return line;
    line.kind = Line::Entry;
    line.name = Trim(s.substr(0, eq));
    line.value = Trim(s.substr(eq + 1));
    return line;
}

std::vector<std::string_view> SplitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

std::string Unquote(std::string_view v) {
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) {
        v = v.substr(1, v.size() - 2);
    }
    return std::string(v);
}

// Values are single lines: a line break would forge further entries.
std::string OneLine(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        if (c == '\n' || c == '\r' || c == '\0') c = ' ';
    }
    return out;
}

bool HasLineBreakOrNul(std::string_view s) {
    return s.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

// A section or key that would be read back as something else (another section, a
// comment, a different key) is refused rather than written.
bool IsWritableSection(std::string_view section) {
    return !HasLineBreakOrNul(section) && section.find(']') == std::string_view::npos;
}

bool IsWritableKey(std::string_view key) {
    return !key.empty() && !HasLineBreakOrNul(key) && key.find('=') == std::string_view::npos &&
           key.front() != '[' && key.front() != ';';
}

// Writes go to the file a symbolic link points at, so that the link stays a link.
fs::path WriteTarget(const fs::path& file) {
    std::error_code ec;
    if (!fs::is_symlink(fs::symlink_status(file, ec))) return file;
    const fs::path target = fs::weakly_canonical(file, ec);
    return ec ? file : target;
}

bool WriteAtomically(const fs::path& file, const std::string& bytes) {
    std::error_code ec;
    if (file.has_parent_path()) fs::create_directories(file.parent_path(), ec);
    std::string pattern = file.string() + ".XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    const mode_t mode = ::stat(file.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0644;
    ::fchmod(fd, mode);
    size_t done = 0;
    bool ok = true;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) {
            if (n < 0 && errno == EINTR) continue;
            ok = false;
            break;
        }
        done += static_cast<size_t>(n);
    }
    ok = ok && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    if (ok && ::rename(name.data(), file.c_str()) == 0) return true;
    ::unlink(name.data());
    return false;
}

}  // namespace

bool ProfileLookup(std::string_view fileBytes, std::string_view section, std::string_view key,
                   std::string* value) {
    section = Trim(section);
    key = Trim(key);
    const ProfileText decoded = Decode(fileBytes);
    bool inSection = false;
    bool sectionSeen = false;
    for (std::string_view raw : SplitLines(decoded.text)) {
        const Line line = Classify(raw);
        if (line.kind == Line::Section) {
            if (inSection) return false;  // the first section of that name wins
            inSection = !sectionSeen && EqualNoCase(line.name, section);
            sectionSeen = sectionSeen || inSection;
        } else if (line.kind == Line::Entry && inSection && EqualNoCase(line.name, key)) {
            *value = Unquote(line.value);
            return true;
        }
    }
    return false;
}

std::string ProfileReadString(const fs::path& file, std::string_view section, std::string_view key,
                              std::string_view def) {
    std::string bytes;
    std::string value;
    if (ReadAll(file, &bytes) == ReadResult::Read && ProfileLookup(bytes, section, key, &value)) {
        return value;
    }
    return std::string(def);
}

int ProfileReadInt(const fs::path& file, std::string_view section, std::string_view key, int def) {
    std::string bytes;
    std::string value;
    if (ReadAll(file, &bytes) == ReadResult::Read && ProfileLookup(bytes, section, key, &value)) {
        return ParseLeadingInt32(value);
    }
    return def;
}

bool ProfileRewrite(std::string_view fileBytes, std::string_view section, std::string_view key,
                    std::string_view value, std::string* out) {
    // Names are compared trimmed when read, so they are matched and written trimmed.
    section = Trim(section);
    key = Trim(key);
    if (!IsWritableSection(section) || !IsWritableKey(key)) return false;
    const ProfileText decoded = Decode(fileBytes);
    const std::string_view text = decoded.text;
    const bool crlf = text.find("\r\n") != std::string_view::npos;
    const std::string eol = crlf ? "\r\n" : "\n";
    const std::string entry = std::string(key) + "=" + OneLine(value);

    const std::vector<std::string_view> lines = SplitLines(text);
    // The first section of that name takes the entry: in place of the first line with
    // that key, else after its last non-blank line.
    long sectionLine = -1;
    long lastEntryLine = -1;
    long replaceLine = -1;
    for (size_t i = 0; i < lines.size(); ++i) {
        const Line line = Classify(lines[i]);
        if (line.kind == Line::Section) {
            if (sectionLine >= 0) break;
            if (EqualNoCase(line.name, section)) {
                sectionLine = static_cast<long>(i);
                lastEntryLine = sectionLine;
            }
        } else if (sectionLine >= 0 && !Trim(lines[i]).empty()) {
            lastEntryLine = static_cast<long>(i);
            if (line.kind == Line::Entry && replaceLine < 0 && EqualNoCase(line.name, key)) {
                replaceLine = static_cast<long>(i);
            }
        }
    }

    std::string result;
    const auto appendLine = [&](std::string_view l) {
        result.append(l.data(), l.size());
        if (crlf && (l.empty() || l.back() != '\r')) result += '\r';
        result += '\n';
    };
    for (size_t i = 0; i < lines.size(); ++i) {
        if (static_cast<long>(i) == replaceLine) {
            appendLine(entry);
            continue;
        }
        appendLine(lines[i]);
        if (replaceLine < 0 && static_cast<long>(i) == lastEntryLine) appendLine(entry);
    }
    if (sectionLine < 0) {
        // Appended in order rather than built with "[" + ...: that form inserts at the
        // front of a temporary, a needless copy in which GCC's -O3 also sees a
        // possible overlap (-Wrestrict).
        result.append("[").append(section).append("]").append(eol).append(entry).append(eol);
    }
    *out = Encode(result, decoded.encoding);
    return true;
}

bool ProfileWriteString(const fs::path& file, std::string_view section, std::string_view key,
                        std::string_view value) {
    const fs::path target = WriteTarget(file);
    std::string bytes;
    const ReadResult read = ReadAll(target, &bytes);
    if (read == ReadResult::Failed) return false;
    // Like the platform, a file that we may not write is left alone even when its
    // folder would let us replace it.
    if (read == ReadResult::Read && ::access(target.c_str(), W_OK) != 0) return false;
    std::string rewritten;
    return ProfileRewrite(bytes, section, key, value, &rewritten) &&
           WriteAtomically(target, rewritten);
}

}  // namespace zelvo
