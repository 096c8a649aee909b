/*
 * Turns a period in hours into a timer period and a tick count, then counts the window's ticks
 * down so that OnTick reports one due run per period.
 */
#include "schedule.h"

#include <climits>

#include "zelvo/window_message.h"

namespace zelvo::kronvel {

SchedulePlan PlanSchedule(int32_t hours) {
    SchedulePlan plan;
    if (hours <= 0) return plan;
    plan.armed = true;
    const int64_t ms = static_cast<int64_t>(hours) * kMsPerHour;
    // 596 hours are 2,145,600,000 ms and fit below INT_MAX (2,147,483,647); 597 hours do not, so
    // they become 597 hourly ticks.
    if (ms <= INT_MAX) {
        plan.periodMs = static_cast<int>(ms);
        plan.ticksPerRun = 1;
    } else {
        plan.periodMs = static_cast<int>(kMsPerHour);
        plan.ticksPerRun = hours;
    }
    return plan;
}

void ScheduleTimer::Start(int32_t hours) {
    Stop();
    m_plan = PlanSchedule(hours);
    if (!m_plan.armed) return;
    m_ticksLeft = m_plan.ticksPerRun;
    m_window.SetTimer(SYNC_TIMER_ID, m_plan.periodMs);
}

void ScheduleTimer::Stop() {
    m_window.KillTimer(SYNC_TIMER_ID);
    m_plan = SchedulePlan{};
    m_ticksLeft = 0;
}

bool ScheduleTimer::OnTick() {
    if (!m_plan.armed) return false;
    // With 597 ticks per run, 596 calls return false and the next one returns true.
    if (--m_ticksLeft > 0) return false;
    m_ticksLeft = m_plan.ticksPerRun;
    return true;
}

}  // namespace zelvo::kronvel
