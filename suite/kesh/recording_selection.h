#pragma once
// Which recordings an export takes: the files of the chosen channels on the chosen day
// that overlap the chosen span, and the names they get.

#include <cstdint>
#include <string>
#include <vector>

#include "dvr_protocol.h"

namespace zelvo::kesh {

// A recording as the DVR lists it, and how to ask for it again.
struct Recording {
    int channel = 0;         // 1-based
    int modeIndex = 0;       // the search mode whose file list names it
    uint32_t fileIndex = 0;  // position in that list
    dvr::DvrTime start;
    uint32_t duration = 0;
};

// True when a file starting `startSecond` seconds after midnight and lasting `duration`
// seconds shares time with the span [from, to). A file of no length counts as one second.
bool Overlaps(int startSecond, uint32_t duration, int from, int to);

// Adds the files of one list (of `channel` in mode `modeIndex`) that overlap the span;
// a file already taken for that channel and start time (listed in another mode) is not
// added again, an entry whose start is no time of day never.
void AddOverlapping(std::vector<Recording>& chosen, int channel, int modeIndex,
                    const std::vector<dvr::FileEntry>& list, int from, int to);

// "CH01_20260105_010410.avi": channel, day and start time.
std::string RecordingFileName(const Recording& recording, const dvr::DvrDate& day);

}  // namespace zelvo::kesh
