#pragma once
// "Remote Setup": an empty window in which the remote-access library shows its own
// set-up view of the DVR. It closes itself when the library reports the end.

#include <QDialog>
#include <memory>

#include "harbex_params.h"
#include "kesh_library.h"
#include "zelvo/message_endpoint.h"
#include "zelvo/window_message.h"

namespace harbex {

// Notifications of the library, forwarded to the window's thread: wParam = code,
// lParam = value.
inline constexpr uint32_t WM_SETUP_NOTIFY = zelvo::WM_USER + 102;

class CHarbexSetupDlg final : public QDialog {
    Q_OBJECT
  public:
    // `handle` comes from kesh_setup_new; the dialog owns it from here on.
    CHarbexSetupDlg(KeshLibrary& kesh, const HarbexParams& params, int handle,
                    QWidget* parent = nullptr);
    ~CHarbexSetupDlg() override;

    int Handle() const { return m_hSetup; }

    // The library's notification entry (any thread); context is the dialog. Returns 0.
    static int SetupNotify(void* context, int cbType, int value);

  protected:
    void showEvent(QShowEvent* event) override;
    // Enter ends the dialog as OK when no push button of the set-up view takes it.
    void keyPressEvent(QKeyEvent* event) override;

  private:
    bool OnInitDialog();
    bool Connect();
    zelvo::LRESULT OnMessage(uint32_t msg, zelvo::WPARAM wParam, zelvo::LPARAM lParam);
    void HandleNotify(int cbType, int value);
    // The library's reason text and the result of kesh_get_reason.
    std::string Reason(int* result) const;

    KeshLibrary& m_kesh;
    const HarbexParams& m_params;
    int m_hSetup;
    bool m_bInitDone = false;
    zelvo::MessageWindow m_window;
    std::unique_ptr<zelvo::MessageEndpoint> m_endpoint;
};

}  // namespace harbex
