#pragma once
// The hidden window that owns the control link: it connects, asks the owner to log in,
// keeps the link alive every 20 seconds, hands login replies to the owner and tells it
// when the link closed.

#include <memory>
#include <string>

#include "dvr_link.h"
#include "zelvo/window_message.h"

namespace ostrel {

inline constexpr uintptr_t KEEPALIVE_TIMER_ID = 1001;
inline constexpr int KEEPALIVE_INTERVAL_MS = 20000;

class CControlLinkWnd final : public CBlockSink {
  public:
    // `owner` receives WM_SEND_LOGIN, the login replies and WM_DVR_CLOSED.
    explicit CControlLinkWnd(zelvo::MessageWindow* owner);
    ~CControlLinkWnd() override;
    CControlLinkWnd(const CControlLinkWnd&) = delete;
    CControlLinkWnd& operator=(const CControlLinkWnd&) = delete;

    void OpenControl(const std::string& address, int port);
    void CloseControl();
    // Sends a frame on the control link (nothing when there is none).
    void Send(Frame frame);

    zelvo::MessageWindow* Window() { return m_window.get(); }
    zelvo::LRESULT OnWindowMessage(uint32_t msg, zelvo::WPARAM wParam, zelvo::LPARAM lParam);

    // The control link carries no file blocks: a stray one is dropped.
    void WriteBlock(const uint8_t*) override {}

    std::unique_ptr<CDvrLink> m_pLink;
    zelvo::MessageWindow* m_hOwnerWnd;
    int m_bConnected = 0;

  private:
    std::unique_ptr<zelvo::MessageWindow> m_window;
};

}  // namespace ostrel
