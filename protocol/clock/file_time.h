#pragma once
// The platform's calendar stamps: signed 64-bit counts of 100-nanosecond intervals
// since 1601-01-01 00:00 UTC, and their conversion to and from POSIX time.

#include <time.h>

#include <cstdint>

namespace zelvo::clock {

inline constexpr int64_t kFileTimePerSecond = 10'000'000;
// 1601-01-01 to 1970-01-01 in 100-ns units.
inline constexpr int64_t kFileTimeUnixEpoch = 116'444'736'000'000'000;

// A realtime clock reading as a stamp (the platform's GetSystemTimeAsFileTime).
int64_t FileTimeFromTimespec(const timespec& ts);
// False when the stamp lies before 1601 (no calendar time exists for it).
bool TimespecFromFileTime(int64_t fileTime, timespec* out);
// clock_gettime(CLOCK_REALTIME) as a stamp.
int64_t SystemFileTimeNow();

}  // namespace zelvo::clock
