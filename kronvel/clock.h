#pragma once
// The clock that a synchronisation reads and sets, as 100-ns stamps since 1601.
// SystemClock is the machine's realtime clock; the others never touch it.

#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>

#include "file_time.h"

namespace zelvo::kronvel {

// The clock's stamps are the clock protocol's 100 ns units since 1601.
using clock::FileTimeFromTimespec;
using clock::kFileTimePerSecond;
using clock::kFileTimeUnixEpoch;
using clock::SystemFileTimeNow;
using clock::TimespecFromFileTime;

class Clock {
  public:
    virtual ~Clock() = default;
    virtual int64_t Now() = 0;
    // True when the new time was accepted. May be called from any thread.
    virtual bool Set(int64_t fileTime) = 0;
    // The errno with which the last refused Set was refused (0 when none was).
    virtual int SetError() const = 0;
};

// clock_gettime/clock_settime(CLOCK_REALTIME) at the stamps' full resolution. Setting
// needs CAP_SYS_TIME; without it the system refuses and Set returns false.
class SystemClock final : public Clock {
  public:
    int64_t Now() override { return SystemFileTimeNow(); }
    bool Set(int64_t fileTime) override;
    int SetError() const override { return m_setError; }

  private:
    std::atomic<int> m_setError{0};
};

// A clock that stands still until it is set; it can be told to refuse (as the system
// refuses a process without CAP_SYS_TIME, with EPERM).
class FakeClock final : public Clock {
  public:
    explicit FakeClock(int64_t now) : m_now(now) {}
    int64_t Now() override;
    bool Set(int64_t fileTime) override;
    int SetError() const override;
    void RefuseSetting(bool refuse);
    int SetCount() const;
    // Time passes by `by` 100-ns units (not counted as a setting).
    void Advance(int64_t by);

  private:
    mutable std::mutex m_mutex;
    int64_t m_now;
    bool m_refuse = false;
    int m_setCount = 0;
};

// The real clock shifted by a value kept in a file (decimal 100-ns units, missing
// file = 0). Setting it rewrites the shift. For end-to-end runs of the program.
class FileShiftClock final : public Clock {
  public:
    explicit FileShiftClock(std::filesystem::path file) : m_file(std::move(file)) {}
    int64_t Now() override;
    bool Set(int64_t fileTime) override;
    int SetError() const override;
    int64_t Shift() const;

  private:
    std::filesystem::path m_file;
    mutable std::mutex m_mutex;
    int m_setError = 0;
};

// Names the environment variable that, when set, makes the program use a
// FileShiftClock on that file instead of the machine's clock.
inline constexpr const char* kFakeClockVariable = "KRONVEL_FAKE_CLOCK";

// SystemClock, or the FileShiftClock named by KRONVEL_FAKE_CLOCK.
std::unique_ptr<Clock> ClockFromEnvironment();

}  // namespace zelvo::kronvel
