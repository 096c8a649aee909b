#pragma once
// The remote set-up of Harbex without its window: the login, handing the window to the
// library's set-up view, the connection, and the library's notifications (logged; an
// error end shown with the library's reason; every end closes the window).

#include <QString>
#include <string>

#include "harbex_params.h"
#include "kesh_library.h"
#include "zelvo/window_message.h"

namespace zelvo::harbex {

// Notifications of the library, forwarded to the window's thread: wParam = code,
// lParam = value.
inline constexpr uint32_t WM_SETUP_NOTIFY = zelvo::WM_USER + 102;

// What the set-up needs of its window.
class SetupView {
  public:
    virtual ~SetupView() = default;
    // The window the library's view goes into (a QWidget*).
    virtual void* HostWindow() = 0;
    // An error box with the library's reason.
    virtual void ShowError(const QString& reason) = 0;
    // Ends the window.
    virtual void Close() = 0;
};

class SetupJob final {
  public:
    // `handle` comes from kesh_setup_new; the job owns it from here on.
    SetupJob(KeshLibrary& kesh, const HarbexParams& params, int handle, SetupView& view);
    ~SetupJob();
    SetupJob(const SetupJob&) = delete;
    SetupJob& operator=(const SetupJob&) = delete;

    // The library's notification entry (any thread); context is the job. Returns 0.
    static int SetupNotify(void* context, int cbType, int value);

    // Login, window and connection; whether the connect request was taken.
    bool Connect();

    int Handle() const { return m_hSetup; }
    // The job's messages: the library's notifications, and WM_CLOSE from other programs.
    zelvo::MessageWindow& Window() { return m_window; }

  private:
    zelvo::LRESULT OnMessage(uint32_t msg, zelvo::WPARAM wParam, zelvo::LPARAM lParam);
    void HandleNotify(int cbType, int value);
    // The library's reason text and the result of kesh_get_reason.
    std::string Reason(int* result) const;

    KeshLibrary& m_kesh;
    const HarbexParams& m_params;
    int m_hSetup;
    SetupView& m_view;
    zelvo::MessageWindow m_window;
};

}  // namespace zelvo::harbex
