/*
 * Gives a synchronisation its time from one of three sources: the machine's realtime clock, a
 * value held in memory, or the system time plus a shift read from a file. ClockFromEnvironment
 * chooses between the first and the last. A refused Set leaves the time as it was.
 */
#include "clock.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "zelvo/numbers.h"

namespace zelvo::kronvel {

bool SystemClock::Set(int64_t fileTime) {
    timespec ts{};
    if (!TimespecFromFileTime(fileTime, &ts)) {
        m_setError = EINVAL;
        return false;
    }
    if (clock_settime(CLOCK_REALTIME, &ts) == 0) return true;
    // errno is copied at once, before another call can replace it.
    m_setError = errno;
    return false;
}

int64_t FakeClock::Now() {
    std::lock_guard lock(m_mutex);
    return m_now;
}

bool FakeClock::Set(int64_t fileTime) {
    std::lock_guard lock(m_mutex);
    if (m_refuse) return false;
    m_now = fileTime;
    ++m_setCount;
    return true;
}

int FakeClock::SetError() const {
    std::lock_guard lock(m_mutex);
    return m_refuse ? EPERM : 0;
}

void FakeClock::RefuseSetting(bool refuse) {
    std::lock_guard lock(m_mutex);
    m_refuse = refuse;
}

void FakeClock::Advance(int64_t by) {
    std::lock_guard lock(m_mutex);
    m_now += by;
}

int FakeClock::SetCount() const {
    std::lock_guard lock(m_mutex);
    return m_setCount;
}

int64_t FileShiftClock::Shift() const {
    std::lock_guard lock(m_mutex);
    std::ifstream in(m_file);
    std::stringstream text;
    text << in.rdbuf();
    return zelvo::ParseLeadingInt64(text.str());
}

// Shift() locks m_mutex itself. The mutex is not recursive, so this method must not hold it during
// the call.
int64_t FileShiftClock::Now() {
    // The file may hold any number: an extreme shift saturates instead of overflowing,
    // and the answer's stamps then fail the offset's own overflow checks.
    const int64_t shift = Shift();
    int64_t now = 0;
    if (__builtin_add_overflow(SystemFileTimeNow(), shift, &now)) {
        // A sum overflows only when both terms have the same sign, so the sign of the shift tells
        // which end was passed.
        return shift < 0 ? INT64_MIN : INT64_MAX;
    }
    return now;
}

bool FileShiftClock::Set(int64_t fileTime) {
    std::lock_guard lock(m_mutex);
    int64_t shift = 0;
    // The difference is stored, not the time, so the clock keeps running: a time 10 s ahead of the
    // system gives a shift of 100000000.
    if (__builtin_sub_overflow(fileTime, SystemFileTimeNow(), &shift)) {
        m_setError = EINVAL;
        return false;
    }
    // The number is written beside the real file and renamed over it, so a reader never finds half
    // a number and a failed write keeps the old shift.
    const auto temporary = m_file.string() + ".new";
    {
        // The inner scope closes the stream before the rename.
        std::ofstream out(temporary, std::ios::trunc);
        out << shift << '\n';
        if (!out.flush()) {
            m_setError = errno ? errno : EIO;
            return false;
        }
    }
    std::error_code ec;
    std::filesystem::rename(temporary, m_file, ec);
    if (ec) m_setError = ec.value();
    return !ec;
}

int FileShiftClock::SetError() const {
    std::lock_guard lock(m_mutex);
    return m_setError;
}

std::unique_ptr<Clock> ClockFromEnvironment() {
    const char* file = std::getenv(kFakeClockVariable);
    // A variable set to an empty text counts as unset.
    if (file && *file) return std::make_unique<FileShiftClock>(file);
    return std::make_unique<SystemClock>();
}

}  // namespace zelvo::kronvel
