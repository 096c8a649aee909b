#pragma once
// The recordings a simulated DVR serves: made up from a seed, or read from a folder.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "avi_content.h"
#include "dvr_protocol.h"
#include "options.h"

namespace zelvo::dvrsim {

struct Recording {
    dvr::DvrDate day;
    int channel = 0;        // 1-based
    uint32_t modeMask = 0;  // bit m: listed under search mode m
    int index = 0;          // position in the file list of its channel and day
    dvr::DvrTime start;
    uint32_t duration = 0;
    uint64_t size = 0;
    uint64_t key = 0;  // made up: seed of the content
    std::string path;  // from a folder: the file
};

// Random access to the bytes of one recording.
class RecordingReader final {
  public:
    explicit RecordingReader(const Recording& recording);
    ~RecordingReader();
    RecordingReader(const RecordingReader&) = delete;
    RecordingReader& operator=(const RecordingReader&) = delete;

    bool IsOpen() const { return m_fd >= 0 || m_synthetic != nullptr; }
    uint64_t Size() const { return m_size; }
    // Fills out[0, length) from `offset`; false when the bytes cannot be read.
    bool Read(uint64_t offset, uint8_t* out, size_t length) const;

  private:
    uint64_t m_size = 0;
    int m_fd = -1;
    std::unique_ptr<SyntheticAvi> m_synthetic;
};

class RecordingSet final {
  public:
    // Builds the set the options describe; nullopt with `error` set when a folder cannot
    // be read.
    static std::optional<RecordingSet> Build(const Options& options, std::string* error);

    const std::vector<Recording>& All() const { return m_recordings; }
    // The file list for a search: files of the channel and day with the mode bit, in order.
    std::vector<const Recording*> FileList(uint8_t modeBit, int channel,
                                           const dvr::DvrDate& day) const;
    // One entry per day with recordings: channel masks per search mode, modes cut to
    // `modeLimit`.
    std::vector<dvr::DayEntry> DayEntries(int modeLimit) const;
    const Recording* Find(const dvr::DvrDate& day, int channel, int index) const;

  private:
    std::vector<Recording> m_recordings;  // by day, channel, start
};

// SHA-256 of a recording's bytes as lower-case hex (empty when unreadable).
std::string ContentSha256(const Recording& recording);

}  // namespace zelvo::dvrsim
