#include "setup_job.h"

#include <array>

#include "harbex_log.h"

namespace zelvo::harbex {

SetupJob::SetupJob(KeshLibrary& kesh, const HarbexParams& params, int handle, SetupView& view)
    : m_kesh(kesh),
      m_params(params),
      m_hSetup(handle),
      m_view(view),
      m_window([this](uint32_t msg, zelvo::WPARAM w, zelvo::LPARAM l) {
          return OnMessage(msg, w, l);
      }) {}

SetupJob::~SetupJob() {
    // Ends the library's thread before the window that its notifications are posted to.
    m_kesh.kesh_setup_delete(m_hSetup);
}

bool SetupJob::Connect() {
    const int login = m_kesh.kesh_set_login(m_hSetup, m_params.ip.c_str(), m_params.port,
                                            m_params.user.c_str(), m_params.passwd.c_str(), 10);
    if (login != 0) {
        HarbexLog(zelvo::kLogFailure, "RemoteSetup - Login failed. (%d, ip:%s, port=%d, id=%s)",
                  login, m_params.ip.c_str(), m_params.port, m_params.user.c_str());
        // The library's view still comes into the window, so that it shows why instead
        // of an empty window.
        m_kesh.kesh_setup_set_wnd(m_hSetup, m_view.HostWindow(), -1, -1, -1, -1);
        return false;
    }
    const int wnd = m_kesh.kesh_setup_set_wnd(m_hSetup, m_view.HostWindow(), -1, -1, -1, -1);
    if (wnd != 0) {
        HarbexLog(zelvo::kLogFailure, "RemoteSetup - SetWnd failed. (%d)", wnd);
        return false;
    }
    const int result = m_kesh.kesh_setup_connect(m_hSetup);
    if (result == 0) {
        HarbexLog(zelvo::kLogNotice, "RemoteSetup Connect success.");
        return true;
    }
    HarbexLog(zelvo::kLogNotice, "RemoteSetup Connect fail. (%d)", result);
    return false;
}

int SetupJob::SetupNotify(void* context, int cbType, int value) {
    auto* job = static_cast<SetupJob*>(context);
    job->m_window.Post(WM_SETUP_NOTIFY, static_cast<zelvo::WPARAM>(static_cast<uint32_t>(cbType)),
                       value);
    return 0;
}

zelvo::LRESULT SetupJob::OnMessage(uint32_t msg, zelvo::WPARAM wParam, zelvo::LPARAM lParam) {
    if (msg == WM_SETUP_NOTIFY) {
        HandleNotify(static_cast<int>(wParam), static_cast<int>(lParam));
    } else if (msg == zelvo::WM_CLOSE) {
        m_view.Close();
    }
    return 0;
}

std::string SetupJob::Reason(int* result) const {
    std::array<char, 1000> buffer{};
    *result = m_kesh.kesh_get_reason(m_hSetup, buffer.data(), 999);
    buffer.back() = '\0';
    return buffer.data();
}

void SetupJob::HandleNotify(int cbType, int value) {
    switch (cbType) {
        case NotifyConnect:
            HarbexLog(zelvo::kLogNotice, "SetupNotify - Connect (%d)", value);
            if (value < 0) {
                int result = 0;
                const std::string reason = Reason(&result);
                HarbexLogA(zelvo::kLogFailure, "SetupNotify - Exit : %s (%d)", reason.c_str(),
                           result);
            }
            break;
        case NotifyDisconnect:
            if (value != 0) {
                int result = 0;
                const std::string reason = Reason(&result);
                HarbexLogA(zelvo::kLogFailure, "SetupNotify - Exit : %s (%d, %d)", reason.c_str(),
                           value, result);
                m_view.ShowError(QString::fromStdString(reason));
            } else {
                HarbexLog(zelvo::kLogNotice, "RemoteSetup disconnected.");
            }
            m_window.Post(zelvo::WM_CLOSE);
            break;
        case NotifySetupLoad:
            HarbexLog(zelvo::kLogNotice, "SetupNotify - SetupLoad (%d)", value);
            break;
        default:
            HarbexLog(zelvo::kLogNotice, "SetupNotify - type:%d, value:%d", cbType, value);
            break;
    }
}

}  // namespace zelvo::harbex
