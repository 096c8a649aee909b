/*
 * Sorts out which days and file entries of a DVR's lists can count as recordings. Days are
 * filtered by cutting their channel masks first and then dropping those left without a recording
 * or with an impossible date. File entries are never removed, only given an impossible start time,
 * because their position is their index.
 */
#include "dvr_answers.h"

#include <algorithm>
#include <chrono>

namespace zelvo::kesh {

// Years count from 1970, so 45 is 2015; ok() knows the month lengths and leap years.
bool IsCalendarDate(const dvr::DvrDate& date) {
    const std::chrono::year_month_day day{std::chrono::year(1970 + date.year),
                                          std::chrono::month(date.month),
                                          std::chrono::day(date.day)};
    return date.IsValid() && day.ok();
}

bool IsTimeOfDay(const dvr::DvrTime& time) {
    return time.hour < 24 && time.minute < 60 && time.second < 60;
}

std::vector<dvr::DayEntry> UsableDays(std::vector<dvr::DayEntry> days, uint16_t channelCount,
                                      dvr::DayListLayout layout) {
    // 4 channels give binary 1111. The full mask is a case of its own because shifting a 32-bit
    // value by 32 is undefined.
    const uint32_t channels = channelCount >= dvr::kMaxChannels ? ~0u : (1u << channelCount) - 1;
    const int decisiveModes =
        layout == dvr::DayListLayout::Dvr ? dvr::kSearchModeCount : dvr::kModeAudio;
    for (dvr::DayEntry& day : days) {
        for (uint32_t& mask : day.masks) mask &= channels;
    }
    // Must follow the cut above: a day recorded only on channels beyond the count has empty masks
    // by now and is dropped.
    std::erase_if(days, [&](const dvr::DayEntry& day) {
        const bool recorded = std::any_of(day.masks.begin(), day.masks.begin() + decisiveModes,
                                          [](uint32_t mask) { return mask != 0; });
        return !recorded || !IsCalendarDate(day.date);
    });
    return days;
}

void MarkNonRecordings(std::vector<dvr::FileEntry>& entries, bool countAboveLimit) {
    // Hour 255 fails IsTimeOfDay(), which wants hours below 24.
    constexpr dvr::DvrTime kNoTimeOfDay{255, 255, 255};
    for (dvr::FileEntry& entry : entries) {
        // Without the claim above the limit, an entry at 00:00:00 with no length keeps its start.
        const bool padding =
            countAboveLimit && entry.start == dvr::DvrTime{} && entry.duration == 0;
        if (padding) entry.start = kNoTimeOfDay;
    }
}

}  // namespace zelvo::kesh
