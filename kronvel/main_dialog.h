#pragma once
// CMainDlg: the one window of Kronvel.Client (template 102). It edits the server, the
// schedule and the range, starts synchronisations and shows their outcome; cancel
// hides it, OK ends it. Other processes of the user reach it by the title
// "Kronvel Client" with WM_CLIENT_HIDE, WM_CLIENT_QUIT and WM_CLIENT_SHOW.

#include <QDialog>
#include <map>
#include <string>

#include "sync_log.h"
#include "sync_service.h"
#include "zelvo/control_name.h"
#include "zelvo/message_endpoint.h"
#include "zelvo/window_message.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace zelvo::kronvel {

inline constexpr int IDD_KRONVEL_DIALOG = 102;
inline constexpr int IDR_MAINFRAME = 128;
inline constexpr int IDC_STATUS = 1004;
inline constexpr int IDC_APPLY = 1005;
inline constexpr int IDC_UPDATE = 1006;

inline constexpr const char* kWindowTitle = "Kronvel Client";
inline constexpr const char* kWindowClass = "#32770";

// Controls carry their template id as object name.
using zelvo::ControlName;

class CMainDlg final : public QDialog, public ClientForm {
    Q_OBJECT
  public:
    CMainDlg(const vantel::binding::VantelApi& api, Clock& clock, zelvo::ScriboLibrary* log,
             std::string strShow, QWidget* parent = nullptr);
    ~CMainDlg() override;

    // Sets the window up, shows it and runs until OK or WM_CLIENT_QUIT ends it.
    int RunModal();
    // The set-up steps alone (RunModal calls it); tests call it directly.
    void OnInitDialog();

    zelvo::MessageWindow& Window() { return m_window; }
    SyncService& Service() { return m_service; }

    std::string FieldText(int id) const override;
    void SetFieldText(int id, const std::string& text) override;
    void SetStatusText(const std::string& text) override;
    void SetWaitCursor(bool on) override;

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
    ScriboSyncLog m_log;
    SyncService m_service;
    std::string m_strShow;
    std::map<int, QLineEdit*> m_edits;
    QLabel* m_status = nullptr;
    QPushButton* m_update = nullptr;
    QPushButton* m_apply = nullptr;
};

}  // namespace zelvo::kronvel
