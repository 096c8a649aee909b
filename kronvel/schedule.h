#pragma once
// The synchronisation schedule of whole hours on the window's timer SYNC_TIMER_ID.
// A platform timer period is a 32-bit count of milliseconds, which holds at most 596
// hours; longer schedules tick hourly and run every `hours`-th tick.

#include <cstdint>

namespace zelvo {
class MessageWindow;
}

namespace zelvo::kronvel {

inline constexpr uintptr_t SYNC_TIMER_ID = 1;
inline constexpr int64_t kMsPerHour = 3'600'000;

struct SchedulePlan {
    bool armed = false;       // false for 0 (no schedule) and for negative hours
    int periodMs = 0;         // the timer's period
    int64_t ticksPerRun = 0;  // timer ticks per synchronisation
};

SchedulePlan PlanSchedule(int32_t hours);

class ScheduleTimer final {
  public:
    explicit ScheduleTimer(zelvo::MessageWindow& window) : m_window(window) {}

    void Start(int32_t hours);
    void Stop();
    bool Armed() const { return m_plan.armed; }
    const SchedulePlan& Plan() const { return m_plan; }
    // Called for each tick of SYNC_TIMER_ID; true when a synchronisation is due.
    bool OnTick();

  private:
    zelvo::MessageWindow& m_window;
    SchedulePlan m_plan;
    int64_t m_ticksLeft = 0;
};

}  // namespace zelvo::kronvel
