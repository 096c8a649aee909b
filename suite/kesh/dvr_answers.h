#pragma once
// What the library takes from a DVR's lists as recordings, and what it leaves out: a
// DVR's nonsense (a day that no calendar has, a channel beyond the DVR's own count, the
// empty slots of a list part that claims more entries than a part holds, a time that is
// no time of day) never becomes an exported file.

#include <cstdint>
#include <vector>

#include "dvr_protocol.h"

namespace zelvo::kesh {

// 2015-02-28 is a day, 2015-02-31 and 2015-02-29 are not.
bool IsCalendarDate(const dvr::DvrDate& date);
// 23:59:59 is a time of day, 24:00:00 and 12:60:00 are not.
bool IsTimeOfDay(const dvr::DvrTime& time);

// The days of a day list that hold recordings of channels 1..`channelCount`, their masks
// cut to those channels. In the VADA layouts a day counts only with recordings of modes
// 0..2, as the list readers decide.
std::vector<dvr::DayEntry> UsableDays(std::vector<dvr::DayEntry> days, uint16_t channelCount,
                                      dvr::DayListLayout layout);

// Marks the entries of one file list part that are no recordings by giving them a start
// that is no time of day, so that no span takes them; they keep their places, which are
// the file indexes of the entries after them. `countAboveLimit`: the part claimed more
// entries than a part holds, so its empty slots (00:00:00, no length) are padding.
void MarkNonRecordings(std::vector<dvr::FileEntry>& entries, bool countAboveLimit);

}  // namespace zelvo::kesh
