#include "control_link_wnd.h"

#include "ostrel_engine.h"

namespace zelvo::ostrel {

using namespace dvr;

CControlLinkWnd::CControlLinkWnd(zelvo::MessageWindow* owner)
    : m_hOwnerWnd(owner),
      m_window(std::make_unique<zelvo::MessageWindow>(
          [this](uint32_t msg, zelvo::WPARAM w, zelvo::LPARAM l) {
              return OnWindowMessage(msg, w, l);
          })) {}

CControlLinkWnd::~CControlLinkWnd() {
    CloseControl();
}

void CControlLinkWnd::OpenControl(const std::string& address, int port) {
    if (!m_pLink) m_pLink = std::make_unique<CDvrLink>();
    m_strAddress = address;
    m_nPort = port;
    m_connectError.reset();
    m_nFrames = 0;
    m_closeCause.reset();
    m_lastClose.reset();
    m_pLink->Configure(m_window.get(), kControlLinkCapacity);
    // An error at once shows up as the missing login, which then names it.
    if (const int error = m_pLink->Connect(address, port); error != 0) m_connectError = error;
}

bool CControlLinkWnd::PeerIsNotADvr() const {
    return m_pLink && m_nFrames == 0 && m_pLink->Socket().PeerSpokeOtherwise();
}

EndCause CControlLinkWnd::LoginWaitCause(const std::string& user) const {
    if (m_lastClose) return *m_lastClose;
    if (m_connectError && *m_connectError != 0) {
        return ConnectCause(Link::Control, m_strAddress, m_nPort, *m_connectError);
    }
    if (!m_connectError) {
        return {.kind = EndKind::ConnectTimedOut,
                .link = Link::Control,
                .host = m_strAddress,
                .port = m_nPort,
                .error = ETIMEDOUT};
    }
    if (PeerIsNotADvr()) {
        return {
            .kind = EndKind::NotADvr, .link = Link::Control, .host = m_strAddress, .port = m_nPort};
    }
    return {.kind = EndKind::LoginRefused,
            .link = Link::Control,
            .host = m_strAddress,
            .port = m_nPort,
            .detail = user};
}

void CControlLinkWnd::CloseControl() {
    m_bConnected = 0;
    if (m_pLink) {
        m_pLink->Disconnect();
        m_pLink.reset();
    }
    m_window->KillTimer(KEEPALIVE_TIMER_ID);
}

void CControlLinkWnd::Send(Frame frame) {
    if (m_pLink) m_pLink->Send(frame);
}

zelvo::LRESULT CControlLinkWnd::OnWindowMessage(uint32_t msg, zelvo::WPARAM wParam,
                                                zelvo::LPARAM lParam) {
    switch (msg) {
        case zelvo::WM_TIMER:
            if (wParam == KEEPALIVE_TIMER_ID) Send(BuildKeepAlive());
            return 0;
        case WM_DVR_CONNECTED:
            // A result for a link closed in the meantime belongs to no attempt of ours.
            if (!m_pLink || static_cast<int>(wParam) != m_pLink->Socket().Handle()) return 0;
            m_bConnected = SocketErrorOf(lParam) == 0;
            m_connectError = SocketErrorOf(lParam);
            if (m_bConnected) {
                m_pLink->Start(this);
                m_window->SetTimer(KEEPALIVE_TIMER_ID, KEEPALIVE_INTERVAL_MS);
                m_hOwnerWnd->Post(WM_SEND_LOGIN, 0, 0);
            } else {
                // The owner's login wait tells the user; the failed socket is not reused.
                m_pLink->Disconnect();
            }
            return 0;
        case WM_DVR_FRAME: {
            // Frames of a link deleted since they were posted point to freed memory.
            auto* frameEvent = reinterpret_cast<zelvo::ManualResetEvent*>(wParam);
            if (!m_pLink || frameEvent != m_pLink->FrameEvent()) return 0;
            const auto* frame = reinterpret_cast<const uint8_t*>(lParam);
            if (frame) {
                const uint16_t type = FrameType(frame);
                ++m_nFrames;
                if (type == DVR_LOGIN_REPLY_VADA || type == DVR_LOGIN_REPLY_DVR) {
                    m_hOwnerWnd->Send(WM_DVR_FRAME, 0, lParam);
                }
            }
            frameEvent->Set();
            return 0;
        }
        case WM_DVR_CLOSED: {
            if (!m_pLink) return 0;
            // Named before the link goes: what the peer sent is read from its socket.
            EndCause cause{.link = Link::Control, .host = m_strAddress, .port = m_nPort};
            if (PeerIsNotADvr()) {
                cause.kind = EndKind::NotADvr;
            } else {
                cause.kind = EndKind::LinkLost;
                cause.error = SocketErrorOf(lParam) != 0 ? SocketErrorOf(lParam)
                                                         : m_pLink->Socket().ReadError();
            }
            m_closeCause = cause;
            m_lastClose = cause;
            m_window->KillTimer(KEEPALIVE_TIMER_ID);
            CloseControl();
            m_hOwnerWnd->Post(WM_DVR_CLOSED, 0, 0);
            return 0;
        }
        default:
            return 0;
    }
}

}  // namespace zelvo::ostrel
