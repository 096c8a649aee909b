#include "recording_selection.h"

#include <algorithm>
#include <cstdio>

#include "dvr_answers.h"

namespace zelvo::kesh {

bool Overlaps(int startSecond, uint32_t duration, int from, int to) {
    // Summing in 64 bits keeps a huge duration from wrapping. A file from 3600 lasting 60 ends at
    // 3660, so a span starting at 3660 leaves it out.
    const int64_t start = startSecond;
    const int64_t end = start + std::max<uint32_t>(duration, 1);
    return start < to && end > from;
}

void AddOverlapping(std::vector<Recording>& chosen, int channel, int modeIndex,
                    const std::vector<dvr::FileEntry>& list, int from, int to) {
    for (size_t i = 0; i < list.size(); ++i) {
        const dvr::FileEntry& file = list[i];
        if (!IsTimeOfDay(file.start)) continue;  // no recording, whatever the span
        const int second = file.start.hour * 3600 + file.start.minute * 60 + file.start.second;
        if (!Overlaps(second, file.duration, from, to)) continue;
        const bool taken = std::any_of(chosen.begin(), chosen.end(), [&](const Recording& r) {
            return r.channel == channel && r.start == file.start;
        });
        if (taken) continue;
        chosen.push_back({channel, modeIndex, static_cast<uint32_t>(i), file.start, file.duration});
    }
}

std::string RecordingFileName(const Recording& recording, const dvr::DvrDate& day) {
    char name[64];
    std::snprintf(name, sizeof name, "CH%02d_%04d%02d%02d_%02d%02d%02d.avi", recording.channel,
                  day.year + 1970, day.month, day.day, recording.start.hour, recording.start.minute,
                  recording.start.second);
    return name;
}

}  // namespace zelvo::kesh
