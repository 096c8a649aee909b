#include "harbex_setup_dlg.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <algorithm>

#include "harbex_log.h"
#include "window_endpoint.h"
#include "zelvo/message_box.h"

namespace harbex {

CHarbexSetupDlg::CHarbexSetupDlg(KeshLibrary& kesh, const HarbexParams& params, int handle,
                                 QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint),
      m_kesh(kesh),
      m_params(params),
      m_hSetup(handle),
      m_window(
          [this](uint32_t msg, zelvo::WPARAM w, zelvo::LPARAM l) { return OnMessage(msg, w, l); }) {
    QFont dialogFont = font();
    dialogFont.setPointSize(8);
    setFont(dialogFont);
    setWindowTitle("Remote Setup");
    m_endpoint =
        RegisterProgramWindow(this, &m_window, [](uint32_t msg) { return msg == zelvo::WM_CLOSE; });
}

CHarbexSetupDlg::~CHarbexSetupDlg() {
    // Ends the library's thread before the window that its notifications are posted to.
    m_kesh.kesh_setup_delete(m_hSetup);
}

void CHarbexSetupDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!m_bInitDone) {
        m_bInitDone = true;
        OnInitDialog();
    }
}

void CHarbexSetupDlg::keyPressEvent(QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        const auto buttons = findChildren<QPushButton*>();
        const bool taken = std::any_of(buttons.begin(), buttons.end(), [](QPushButton* b) {
            return b->isDefault() && b->isVisible();
        });
        if (!taken) {
            accept();
            return;
        }
    }
    QDialog::keyPressEvent(event);
}

bool CHarbexSetupDlg::OnInitDialog() {
    // A client area of 800 x 600 pixels, centred on the screen.
    resize(800, 600);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        move(screen->availableGeometry().center() - rect().center());
    }
    return Connect();
}

bool CHarbexSetupDlg::Connect() {
    const int login = m_kesh.kesh_set_login(m_hSetup, m_params.ip.c_str(), m_params.port,
                                            m_params.user.c_str(), m_params.passwd.c_str(), 10);
    if (login != 0) {
        HarbexLog(zelvo::kLogFailure, "RemoteSetup - Login failed. (%d, ip:%s, port=%d, id=%s)",
                  login, m_params.ip.c_str(), m_params.port, m_params.user.c_str());
        // The library's view still comes into the window, so that it shows why instead
        // of an empty window.
        m_kesh.kesh_setup_set_wnd(m_hSetup, static_cast<QWidget*>(this), -1, -1, -1, -1);
        return false;
    }
    const int wnd =
        m_kesh.kesh_setup_set_wnd(m_hSetup, static_cast<QWidget*>(this), -1, -1, -1, -1);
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

int CHarbexSetupDlg::SetupNotify(void* context, int cbType, int value) {
    auto* dialog = static_cast<CHarbexSetupDlg*>(context);
    dialog->m_window.Post(WM_SETUP_NOTIFY,
                          static_cast<zelvo::WPARAM>(static_cast<uint32_t>(cbType)), value);
    return 0;
}

zelvo::LRESULT CHarbexSetupDlg::OnMessage(uint32_t msg, zelvo::WPARAM wParam,
                                          zelvo::LPARAM lParam) {
    if (msg == WM_SETUP_NOTIFY) {
        HandleNotify(static_cast<int>(wParam), static_cast<int>(lParam));
    } else if (msg == zelvo::WM_CLOSE) {
        reject();
    }
    return 0;
}

std::string CHarbexSetupDlg::Reason(int* result) const {
    char buffer[1000] = {};
    *result = m_kesh.kesh_get_reason(m_hSetup, buffer, 999);
    buffer[999] = '\0';
    return buffer;
}

void CHarbexSetupDlg::HandleNotify(int cbType, int value) {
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
                zelvo::ShowMessageBox(this, QString::fromStdString(reason), windowTitle(),
                                      zelvo::MB_OK | zelvo::MB_ICONERROR);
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

}  // namespace harbex
