#include "sync_service.h"

#include <algorithm>
#include <climits>

#include "window_messages.h"
#include "zelvo/scribo_library.h"

namespace zelvo::kronvel {

SyncService::SyncService(const vantel::binding::VantelApi& api, Clock& clock, ClientForm& form,
                         zelvo::MessageWindow& window, SyncLog* log)
    : m_form(form),
      m_window(window),
      m_log(log),
      m_schedule(window),
      m_sync(api, clock, *this, window, log) {}

bool SyncService::Start() {
    if (!m_sync.StartClient()) return false;
    LoadSettings(*this);
    if (!g_szServer.empty()) m_sync.Synchronize();
    return true;
}

bool SyncService::HandleMessage(uint32_t msg, zelvo::WPARAM wParam, zelvo::LPARAM lParam) {
    if (msg == zelvo::WM_TIMER && wParam == SYNC_TIMER_ID) {
        // The fields are first reset to the file's values, then used.
        if (m_schedule.OnTick()) {
            LoadSettings(*this);
            m_sync.Synchronize();
        }
        return true;
    }
    if (msg == zelvo::WM_TIMER && wParam == kRetryTimerId) {
        // One shot: the result of this try arms the next one, if any. A schedule
        // turned off since the failure takes its retries with it.
        const bool due = m_bRetryArmed && m_schedule.Armed();
        CancelRetry();
        if (due) m_sync.Synchronize();
        return true;
    }
    return m_sync.HandleMessage(msg, wParam, lParam);
}

void SyncService::ShowRangeRefused(const std::string& why) {
    m_form.SetStatusText(why);
    // Unattended, the status line is seen by nobody: the log says it too.
    if (m_log) {
        m_log->Write(zelvo::kLogFailure, why + " (the range stays " +
                                             std::to_string(g_nRangeMin.load()) + " to " +
                                             std::to_string(g_nRangeMax.load()) + " s)");
    }
}

void SyncService::SyncFinished(SyncResult result) {
    if (result != SyncResult::Failed) {
        m_retries.Reset();
        CancelRetry();
        return;
    }
    const auto wait = m_schedule.Armed() ? m_retries.NextAfterFailure(g_nTimerHours) : std::nullopt;
    if (!wait) {
        // Without a schedule the clock is set only when someone asks (start, Update).
        CancelRetry();
        return;
    }
    // A platform timer counts 32-bit milliseconds; longer waits are cut to that.
    const auto ms = std::min<int64_t>(wait->count(), INT_MAX);
    m_window.SetTimer(kRetryTimerId, static_cast<int>(ms));
    m_bRetryArmed = true;
}

void SyncService::CancelRetry() {
    m_window.KillTimer(kRetryTimerId);
    m_bRetryArmed = false;
}

}  // namespace zelvo::kronvel
