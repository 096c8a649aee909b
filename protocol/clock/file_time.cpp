#include "file_time.h"

namespace zelvo::clock {

// Nanoseconds below a full 100 are dropped: 750 ns adds 7 units.
int64_t FileTimeFromTimespec(const timespec& ts) {
    return kFileTimeUnixEpoch + static_cast<int64_t>(ts.tv_sec) * kFileTimePerSecond +
           ts.tv_nsec / 100;
}

bool TimespecFromFileTime(int64_t fileTime, timespec* out) {
    if (fileTime < 0) return false;
    const int64_t sinceUnix = fileTime - kFileTimeUnixEpoch;
    // Floor division, so stamps before 1970 keep a non-negative nanosecond part.
    int64_t seconds = sinceUnix / kFileTimePerSecond;
    int64_t rest = sinceUnix % kFileTimePerSecond;
    // One unit before 1970 divides to 0 seconds and rest -1; this turns it into second -1 with
    // 999,999,900 ns.
    if (rest < 0) {
        rest += kFileTimePerSecond;
        --seconds;
    }
    out->tv_sec = static_cast<time_t>(seconds);
    out->tv_nsec = static_cast<long>(rest * 100);
    return true;
}

int64_t SystemFileTimeNow() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return FileTimeFromTimespec(ts);
}

}  // namespace zelvo::clock
