/*
 * Supplies the recordings a server offers and the bytes behind them. Build fills the set either
 * from the seed or from a folder tree, with both sources giving the order day, channel, index, and
 * then cuts the mode masks to what the chosen kind carries. The lookups walk that one vector, and
 * FileList and Find hand out pointers into it, so the set has to outlive its users and stay
 * unchanged. RecordingReader hides whether the bytes are generated or come from a file, and
 * ContentSha256 hashes through it.
 */
#include "recordings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <map>

namespace zelvo::dvrsim {
namespace {

// mktime carries days past the end of a month: 5 January plus 30 is day 35, which becomes 4
// February. Noon keeps a clock change from moving the date. Years count from 1970 here and from
// 1900 in tm, so 56 becomes 126. A year that does not fit 1 to 255 gives a default date.
dvr::DvrDate AddDays(const dvr::DvrDate& first, int days) {
    std::tm tm{};
    tm.tm_year = 70 + first.year;
    tm.tm_mon = first.month - 1;
    tm.tm_mday = first.day + days;
    tm.tm_hour = 12;
    tm.tm_isdst = -1;
    std::mktime(&tm);
    const int year = tm.tm_year - 70;
    if (year < 1 || year > 255) return {};
    return dvr::DvrDate{static_cast<uint8_t>(year), static_cast<uint8_t>(tm.tm_mon + 1),
                        static_cast<uint8_t>(tm.tm_mday)};
}

// Splits seconds since midnight: 3725 becomes 01:02:05.
dvr::DvrTime TimeOfDay(uint32_t seconds) {
    return dvr::DvrTime{static_cast<uint8_t>(seconds / 3600),
                        static_cast<uint8_t>(seconds / 60 % 60),
                        static_cast<uint8_t>(seconds % 60)};
}

// Everything varied comes from Mix over the seed and the position, so the same options give the
// same set again. `modes` must not be empty, because its first element is read without a check.
void MakeUp(const Options& o, std::vector<Recording>* out) {
    for (int d = 0; d < o.days; ++d) {
        const dvr::DvrDate day = AddDays(o.firstDay, d);
        if (!day.IsValid()) break;
        for (int channel = 1; channel <= o.channels; ++channel) {
            // The first mode is set in any case, so that no channel ends up without one; the low
            // bit of a hash decides on the others.
            uint32_t mask = dvr::ModeBit(o.modes.front());
            for (const int mode : o.modes)
                if (Mix({o.seed, static_cast<uint64_t>(d), static_cast<uint64_t>(channel),
                         static_cast<uint64_t>(mode)}) &
                    1)
                    mask |= dvr::ModeBit(mode);
            // Shifts the channel's whole day by 0 to 599 seconds.
            const uint32_t offset = static_cast<uint32_t>(
                Mix({o.seed, static_cast<uint64_t>(d), static_cast<uint64_t>(channel)}) % 600);
            for (int j = 0; j < o.filesPerChannel; ++j) {
                Recording r;
                r.day = day;
                r.channel = channel;
                r.modeMask = mask;
                r.index = j;
                // With an offset of 100, files of 300 seconds and gaps of 60, file 2 starts at
                // 3600 + 100 + 720 = 4420 seconds, which is 01:13:40.
                r.start = TimeOfDay(3600 + offset +
                                    static_cast<uint32_t>(j) * (o.fileDuration + o.fileGap));
                r.duration = o.fileDuration;
                r.size = o.fileSize;
                r.key = Mix({o.seed, static_cast<uint64_t>(d), static_cast<uint64_t>(channel),
                             static_cast<uint64_t>(j), 0xA51});
                out->push_back(r);
            }
        }
    }
}

// DIR/YYYY-MM-DD/NN[-MASK]/HH_MM_SS-DURATION.avi
bool ReadFolder(const std::string& folder, std::vector<Recording>* out, std::string* error) {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) {
        *error = "not a folder: " + folder;
        return false;
    }
    for (const auto& dayDir : fs::directory_iterator(folder, ec)) {
        // Only the folder itself must be readable: an entry below it that cannot be read
        // is skipped like any other entry that is not a recording.
        std::error_code entryError;
        const auto day = ParseDate(dayDir.path().filename().string());
        if (!day || !dayDir.is_directory(entryError)) continue;
        for (const auto& chanDir : fs::directory_iterator(dayDir.path(), entryError)) {
            int channel = 0;
            unsigned mask = 1;
            char tail = 0;
            const std::string name = chanDir.path().filename().string();
            // The third conversion only catches leftovers: "07" gives 1 and keeps mask 1, "07-3"
            // gives 2, "07-3x" gives 3 and is skipped. The size test rejects names such as "123",
            // of which only "12" was read. Channels end at 32 because DayEntries gives each one a
            // bit of a 32-bit mask.
            const int got = std::sscanf(name.c_str(), "%2d-%x%c", &channel, &mask, &tail);
            if (!chanDir.is_directory(entryError) || got < 1 || got > 2 || channel < 1 ||
                channel > 32 || (got == 1 && name.size() > 2) || mask == 0 || mask > 0x3F)
                continue;
            std::vector<Recording> files;
            for (const auto& file : fs::directory_iterator(chanDir.path(), entryError)) {
                unsigned h = 0, m = 0, s = 0, duration = 0;
                char dot[5] = {};
                const std::string fname = file.path().filename().string();
                // "%4s" reads one character more than "avi" has, so that "avix" fails the
                // comparison; `dot` has room for the four and the terminator.
                if (std::sscanf(fname.c_str(), "%2u_%2u_%2u-%u.%4s", &h, &m, &s, &duration, dot) !=
                        5 ||
                    std::string(dot) != "avi" || h > 23 || m > 59 || s > 59)
                    continue;
                const auto size = fs::file_size(file.path(), entryError);
                // The file info carries the size in 32 bits, and a size of 0 there stands for no
                // file.
                if (entryError || size == 0 || size > 0xFFFFFFFFull) continue;
                Recording r;
                r.day = *day;
                r.channel = channel;
                r.modeMask = mask;
                r.start = dvr::DvrTime{static_cast<uint8_t>(h), static_cast<uint8_t>(m),
                                       static_cast<uint8_t>(s)};
                r.duration = duration;
                r.size = size;
                r.path = file.path().string();
                files.push_back(r);
            }
            // A folder is read in no particular order. The path settles equal start times, so the
            // indexes come out the same on each run.
            std::sort(files.begin(), files.end(), [](const Recording& a, const Recording& b) {
                return std::tie(a.start.hour, a.start.minute, a.start.second, a.path) <
                       std::tie(b.start.hour, b.start.minute, b.start.second, b.path);
            });
            // Only now is the position final; clients and Find address a file by it.
            for (size_t i = 0; i < files.size(); ++i) files[i].index = static_cast<int>(i);
            out->insert(out->end(), files.begin(), files.end());
        }
    }
    // Set when the folder could not be opened; the loop above then had no entries.
    if (ec) {
        *error = "cannot read " + folder + ": " + ec.message();
        return false;
    }
    // Day and channel folders also came in no particular order, and DayEntries needs the
    // recordings of a day next to each other.
    std::stable_sort(out->begin(), out->end(), [](const Recording& a, const Recording& b) {
        return std::tie(a.day.year, a.day.month, a.day.day, a.channel, a.index) <
               std::tie(b.day.year, b.day.month, b.day.day, b.channel, b.index);
    });
    return true;
}

}  // namespace

// An empty path marks a made-up recording. If a file cannot be opened, the descriptor stays -1 and
// IsOpen tells the caller.
RecordingReader::RecordingReader(const Recording& recording) : m_size(recording.size) {
    if (recording.path.empty()) {
        m_synthetic = std::make_unique<SyntheticAvi>(recording.size, recording.key);
        // The size the generator reports replaces the one asked for, so that Size and Read agree.
        m_size = m_synthetic->Size();
    } else {
        m_fd = open(recording.path.c_str(), O_RDONLY | O_CLOEXEC);
    }
}

RecordingReader::~RecordingReader() {
    if (m_fd >= 0) close(m_fd);
}

bool RecordingReader::Read(uint64_t offset, uint8_t* out, size_t length) const {
    // Compared in two steps because offset + length could overflow: with a size of 100, offset 90
    // and length 20 fail as 20 > 10.
    if (offset > m_size || length > m_size - offset) return false;
    if (m_synthetic) return m_synthetic->Read(offset, out, length) == length;
    size_t done = 0;
    while (done < length) {
        // pread may return fewer bytes than asked for, hence the loop. A result of 0 means that
        // the file has become shorter than it was when listed.
        const ssize_t n = pread(m_fd, out + done, length - done, static_cast<off_t>(offset + done));
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

std::optional<RecordingSet> RecordingSet::Build(const Options& options, std::string* error) {
    RecordingSet set;
    if (options.recordings.empty())
        MakeUp(options, &set.m_recordings);
    else if (!ReadFolder(options.recordings, &set.m_recordings, error))
        return std::nullopt;
    // A limit of 4 gives the mask 15, so 0x3F becomes 0x0F. A recording left without a bit stays
    // in the set, but no file list shows it.
    for (Recording& r : set.m_recordings) r.modeMask &= (1u << options.ModeLimit()) - 1;
    return set;
}

// The position in the result is what a transfer request later names as file index.
std::vector<const Recording*> RecordingSet::FileList(uint8_t modeBit, int channel,
                                                     const dvr::DvrDate& day) const {
    std::vector<const Recording*> list;
    for (const Recording& r : m_recordings)
        if (r.day == day && r.channel == channel && (r.modeMask & modeBit) != 0) list.push_back(&r);
    return list;
}

std::vector<dvr::DayEntry> RecordingSet::DayEntries(int modeLimit) const {
    std::vector<dvr::DayEntry> entries;
    for (const Recording& r : m_recordings) {
        // Comparing with the last entry is enough because the recordings are sorted by day.
        if (entries.empty() || !(entries.back().date == r.day))
            entries.push_back(dvr::DayEntry{r.day, {}});
        // Channel 3 under mode 1 sets bit 2 of masks[1].
        for (int mode = 0; mode < modeLimit; ++mode)
            if (r.modeMask & (1u << mode)) entries.back().masks[mode] |= 1u << (r.channel - 1);
    }
    return entries;
}

const Recording* RecordingSet::Find(const dvr::DvrDate& day, int channel, int index) const {
    for (const Recording& r : m_recordings)
        if (r.day == day && r.channel == channel && r.index == index) return &r;
    return nullptr;
}

std::string ContentSha256(const Recording& recording) {
    const RecordingReader reader(recording);
    if (!reader.IsOpen()) return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    std::vector<uint8_t> chunk(1 << 20);
    // Works in pieces of 1 MiB to keep memory small: 2,500,000 bytes are read as 1,048,576 twice
    // and then 402,848.
    for (uint64_t offset = 0; offset < reader.Size();) {
        const size_t n =
            static_cast<size_t>(std::min<uint64_t>(chunk.size(), reader.Size() - offset));
        if (!reader.Read(offset, chunk.data(), n)) return {};
        hash.addData(
            QByteArrayView(reinterpret_cast<const char*>(chunk.data()), static_cast<qsizetype>(n)));
        offset += n;
    }
    return hash.result().toHex().toStdString();
}

}  // namespace zelvo::dvrsim
