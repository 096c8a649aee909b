#pragma once
// CMainDlg: the one window of Kronvel.Client (template 102). It edits the server, the
// schedule and the range, starts synchronisations and shows their outcome; cancel
// hides it, OK ends it. Other processes of the user reach it by the title
// "Kronvel Client" with WM_CLIENT_HIDE, WM_CLIENT_QUIT and WM_CLIENT_SHOW.

#include <QDialog>
#include <map>
#include <string>

#include "schedule.h"
#include "settings.h"
#include "sync_rules.h"
#include "time_sync.h"
#include "zelvo/message_endpoint.h"
#include "zelvo/window_message.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace kronvel {

inline constexpr int IDD_KRONVEL_DIALOG = 102;
inline constexpr int IDR_MAINFRAME = 128;
inline constexpr int IDC_STATUS = 1004;
inline constexpr int IDC_APPLY = 1005;
inline constexpr int IDC_UPDATE = 1006;

inline constexpr const char* kWindowTitle = "Kronvel Client";
inline constexpr const char* kWindowClass = "#32770";

// Controls carry their template id as object name.
QString ControlName(int id);

class CMainDlg final : public QDialog, public SettingsForm, public SyncView {
    Q_OBJECT
  public:
    CMainDlg(const vantel::VantelApi& api, Clock& clock, zelvo::ScriboLibrary* log,
             std::string strShow, QWidget* parent = nullptr);
    ~CMainDlg() override;

    // Sets the window up, shows it and runs until OK or WM_CLIENT_QUIT ends it.
    int RunModal();
    // The set-up steps alone (RunModal calls it); tests call it directly.
    void OnInitDialog();

    zelvo::MessageWindow& Window() { return m_window; }
    TimeSync& Sync() { return m_sync; }
    const ScheduleTimer& Schedule() const { return m_schedule; }

    std::string FieldText(int id) const override;
    void SetFieldText(int id, const std::string& text) override;
    void StartScheduleTimer(int32_t hours) override { m_schedule.Start(hours); }
    void StopScheduleTimer() override { m_schedule.Stop(); }
    void ShowRangeRefused(const std::string& why) override { SetStatusText(why); }

    void SaveSettings() override;
    std::string AddressText() const override { return FieldText(IDC_ADDRESS); }
    void SetStatusText(const std::string& text) override;
    void SetWaitCursor(bool on) override;
    // A failure arms the retry timer (1 minute, doubling up to the period); a success
    // or a clock in step ends the series.
    void SyncFinished(SyncResult result) override;
    const RetrySchedule& Retries() const { return m_retries; }
    bool RetryArmed() const { return m_bRetryArmed; }

  public slots:
    void reject() override;  // the cancel action only hides the window

  protected:
    void keyPressEvent(QKeyEvent* event) override;

  private:
    zelvo::LRESULT DefWindowProc(uint32_t msg, zelvo::WPARAM wParam, zelvo::LPARAM lParam);
    void ApplyShowCommand(zelvo::WPARAM command);
    void BuildControls();

    zelvo::MessageWindow m_window;
    // Messages from other processes pass this filter: only the three window commands.
    zelvo::MessageWindow m_outsideWindow;
    zelvo::MessageEndpoint m_endpoint;
    ScheduleTimer m_schedule;
    RetrySchedule m_retries;
    bool m_bRetryArmed = false;
    TimeSync m_sync;
    std::string m_strShow;
    std::map<int, QLineEdit*> m_edits;
    QLabel* m_status = nullptr;
    QPushButton* m_update = nullptr;
    QPushButton* m_apply = nullptr;
};

}  // namespace kronvel
