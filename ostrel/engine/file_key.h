#pragma once
// The key of a file item of the channel tree, "HH_MM_SS#<channel>-<index>": the file's
// start as the tree shows it, its channel number and its place in the DVR's list of that
// channel and day. The search writes one per file item; the transfer reads the ticked
// ones back into the rows of its queue.

#include <optional>
#include <string>
#include <string_view>

#include "dvr_protocol.h"

namespace zelvo::ostrel {

// "HH_MM_SS" of a start time: the file item's text, and the row's file name.
std::string FileTimeText(const dvr::DvrTime& time);

struct FileKey {
    dvr::DvrTime start;
    int channel = 0;  // 1-based channel number
    int index = 0;    // position in the DVR's file list, from 0

    std::string Format() const;
    // The key of Format() and nothing else: a valid time of two digits a field, a channel
    // number 1..kMaxChannels and an index that fits an int, both in decimal without
    // sign or leading zeros, and no character after the index.
    static std::optional<FileKey> Parse(std::string_view text);

    bool operator==(const FileKey&) const = default;
};

}  // namespace zelvo::ostrel
