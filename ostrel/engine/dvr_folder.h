#pragma once
// The backup folder of a DVR belongs to one record of the store. Its name is made from the
// DVR's name, and two names can make one folder ("a/b" and "a_b"): a small marker file in
// the folder names the record whose files it holds, so that another record's recordings
// are never written beside them, nor taken for them because a file of the same name is
// there. A folder without a marker (made before markers, or by hand) is adopted by the
// first record that writes to it.

#include <cstdint>
#include <string>

namespace zelvo::ostrel {

inline constexpr char DVR_FOLDER_MARKER[] = ".zelvo-record";

struct FolderClaim {
    enum Result {
        Ours,         // the marker names the record, or now does
        OtherRecord,  // the marker names another record (`owner`)
        Unreadable,   // there is a marker, but it names no record (`error` says why)
    };
    Result result = Ours;
    int32_t owner = 0;
    std::string error;
};

// Whose `folder` (an existing folder) is, marking it as `recordId`'s when no record has
// it yet. A marker that cannot be written leaves the folder unmarked, and ours: whatever
// stops the marker stops the files too, and says so there.
FolderClaim ClaimDvrFolder(const std::string& folder, int32_t recordId);

}  // namespace zelvo::ostrel
