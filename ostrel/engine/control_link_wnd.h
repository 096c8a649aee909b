#pragma once
// The hidden window that owns the control link: it connects, asks the owner to log in,
// keeps the link alive every 20 seconds, hands login replies to the owner and tells it
// when the link closed.

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "dvr_link.h"
#include "end_cause.h"
#include "zelvo/window_message.h"

namespace zelvo::ostrel {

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
    void Send(dvr::Frame frame);

    zelvo::MessageWindow* Window() { return m_window.get(); }
    zelvo::LRESULT OnWindowMessage(uint32_t msg, zelvo::WPARAM wParam, zelvo::LPARAM lParam);

    // The control link carries no file blocks: a stray one is dropped.
    void WriteBlock(const uint8_t*) override {}

    // Why no login came: the connect failed or is still under way, the peer closed the
    // link or speaks something else, or (`user`) the DVR did not accept the login.
    EndCause LoginWaitCause(const std::string& user) const;
    // Why the link closed, once: the owner takes it when it handles the close.
    std::optional<EndCause> TakeCloseCause() { return std::exchange(m_closeCause, std::nullopt); }

    std::unique_ptr<CDvrLink> m_pLink;
    zelvo::MessageWindow* m_hOwnerWnd;
    int m_bConnected = 0;

  private:
    // Whether the peer of the link has spoken, but never a frame.
    bool PeerIsNotADvr() const;

    std::string m_strAddress;
    int m_nPort = 0;
    std::optional<int> m_connectError;  // the connect's outcome (0: connected), once known
    int m_nFrames = 0;                  // frames of the link since it connected
    std::optional<EndCause> m_closeCause;
    std::optional<EndCause> m_lastClose;  // kept for the login wait
    std::unique_ptr<zelvo::MessageWindow> m_window;
};

}  // namespace zelvo::ostrel
