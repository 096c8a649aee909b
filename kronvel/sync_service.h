#pragma once
// Everything the time client decides, without a widget: the start (client, settings,
// first synchronisation), Apply and Update, the schedule's ticks, the retries after a
// failure and the synchronisation itself. The window is a thin adapter: it gives its
// fields, status line and cursor through ClientForm and passes its window messages on.

#include <string>

#include "schedule.h"
#include "settings.h"
#include "sync_log.h"
#include "sync_rules.h"
#include "time_sync.h"
#include "zelvo/window_message.h"

namespace zelvo::kronvel {

// What the client shows: the four edit fields (IDC_ADDRESS ... IDC_RANGE_MAX), the status
// line and the wait cursor.
class ClientForm {
  public:
    virtual ~ClientForm() = default;
    virtual std::string FieldText(int id) const = 0;
    virtual void SetFieldText(int id, const std::string& text) = 0;
    virtual void SetStatusText(const std::string& text) = 0;
    virtual void SetWaitCursor(bool on) = 0;
};

class SyncService final : private SettingsForm, private SyncView {
  public:
    // Timers and results arrive as messages of `window`, whose handler passes them to
    // HandleMessage. `log` may be null.
    SyncService(const vantel::binding::VantelApi& api, Clock& clock, ClientForm& form,
                zelvo::MessageWindow& window, SyncLog* log);

    // Starts the networking client; then loads the settings into the form, arms the
    // schedule and synchronises once when an address is set. False when the client
    // cannot start: nothing is loaded and nothing armed.
    bool Start();
    // The Update button: one synchronisation now.
    void Synchronize() { m_sync.Synchronize(); }
    // The Apply button: the fields to the settings.
    void Apply() { zelvo::kronvel::SaveSettings(*this); }
    // The schedule's and the retries' timers and the synchronisation's messages; false
    // for any other message.
    bool HandleMessage(uint32_t msg, zelvo::WPARAM wParam, zelvo::LPARAM lParam);

    const ScheduleTimer& Schedule() const { return m_schedule; }
    const RetrySchedule& Retries() const { return m_retries; }
    bool RetryArmed() const { return m_bRetryArmed; }
    TimeSync& Sync() { return m_sync; }

  private:
    // SettingsForm
    std::string FieldText(int id) const override { return m_form.FieldText(id); }
    void SetFieldText(int id, const std::string& text) override { m_form.SetFieldText(id, text); }
    void StartScheduleTimer(int32_t hours) override { m_schedule.Start(hours); }
    void StopScheduleTimer() override { m_schedule.Stop(); }
    void ShowRangeRefused(const std::string& why) override;
    // SyncView
    void SaveSettings() override { zelvo::kronvel::SaveSettings(*this); }
    std::string AddressText() const override { return m_form.FieldText(IDC_ADDRESS); }
    void SetStatusText(const std::string& text) override { m_form.SetStatusText(text); }
    void SetWaitCursor(bool on) override { m_form.SetWaitCursor(on); }
    // A failure arms the retry timer (1 minute, doubling up to the period) when there
    // is a schedule; a success or a clock in step ends the series.
    void SyncFinished(SyncResult result) override;
    void CancelRetry();

    ClientForm& m_form;
    zelvo::MessageWindow& m_window;
    SyncLog* m_log;
    ScheduleTimer m_schedule;
    RetrySchedule m_retries;
    bool m_bRetryArmed = false;
    TimeSync m_sync;
};

}  // namespace zelvo::kronvel
