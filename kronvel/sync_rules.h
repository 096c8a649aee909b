#pragma once
// The rules around one synchronisation's result that need no network: what a result
// says in the status line and at which log level, the correction range that may be
// stored, and when a failed synchronisation is tried again.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zelvo::kronvel {

// WM_SYNC_RESULT's wParam.
enum class SyncResult : uintptr_t {
    Failed = 0,
    Success = 1,
    InStep = 2,  // the correction lay within MIN: nothing to do, and nothing wrong
};

inline constexpr const char* kTextInStep = "Clock already in step.";

// The status text of a result: success, in step or failure.
const char* SyncResultText(SyncResult result);

// Why MIN and MAX cannot be stored together, or nothing when they can: a MIN above MAX
// leaves no correction that could ever be applied, so every run would fail. Short enough
// for the one-line status: "Refused: MIN 5000 > MAX 3600", or with `source` (the
// settings file's name) "Kronvel.ini refused: MIN 30 > MAX 20".
std::optional<std::string> RangeRefusal(int32_t rangeMin, int32_t rangeMax,
                                        std::string_view source = {});

// After a failure the next try comes 1 minute later, then 2, 4, 8 ... minutes, never
// later than the scheduled period. Without a schedule (0 hours, or a negative number)
// nothing is tried again: the clock is then set only at start and on Update. A success
// ends the series.
inline constexpr std::chrono::minutes kFirstRetry{1};

class RetrySchedule final {
  public:
    // The wait before the next try, after one more failure; `hours` is the period. None
    // without a schedule.
    std::optional<std::chrono::milliseconds> NextAfterFailure(int32_t hours);
    void Reset() { m_nFailures = 0; }
    int Failures() const { return m_nFailures; }

  private:
    int m_nFailures = 0;
};

}  // namespace zelvo::kronvel
