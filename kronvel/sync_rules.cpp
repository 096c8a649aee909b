/*
 * Gives results their status text, checks a correction range and works out retry waits; only the
 * waits depend on earlier calls, through the failure count.
 */
#include "sync_rules.h"

#include <algorithm>

#include "time_sync.h"

namespace zelvo::kronvel {

const char* SyncResultText(SyncResult result) {
    switch (result) {
        case SyncResult::Success:
            return kTextSyncSuccess;
        case SyncResult::InStep:
            return kTextInStep;
        // Failed shares the final return with values outside the enumeration, so an unknown result
        // reads as a failure.
        case SyncResult::Failed:
            break;
    }
    return kTextSyncFailed;
}

std::optional<std::string> RangeRefusal(int32_t rangeMin, int32_t rangeMax,
                                        std::string_view source) {
    if (rangeMin <= rangeMax) return std::nullopt;
    const std::string pair =
        "MIN " + std::to_string(rangeMin) + " > MAX " + std::to_string(rangeMax);
    if (source.empty()) return "Refused: " + pair;
    return std::string(source) + " refused: " + pair;
}

std::optional<std::chrono::milliseconds> RetrySchedule::NextAfterFailure(int32_t hours) {
    // Returning before the count goes up means that failures without a schedule do not lengthen a
    // later series.
    if (hours <= 0) return std::nullopt;
    const std::chrono::milliseconds cap = std::chrono::hours(hours);
    // Doubling stops long before it could overflow: 2^40 minutes pass every cap.
    const int doublings = std::min(m_nFailures, 40);
    ++m_nFailures;
    // With a 24-hour period the twelfth failure in a row gives 2^11 = 2048 minutes, which the cap
    // cuts to 1440.
    const std::chrono::milliseconds wait = kFirstRetry * (int64_t{1} << doublings);
    return std::min(wait, cap);
}

}  // namespace zelvo::kronvel
