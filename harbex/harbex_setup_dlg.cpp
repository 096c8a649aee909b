#include "harbex_setup_dlg.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <algorithm>

#include "window_endpoint.h"
#include "zelvo/message_box.h"

namespace zelvo::harbex {

CHarbexSetupDlg::CHarbexSetupDlg(KeshLibrary& kesh, const HarbexParams& params, int handle,
                                 QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint),
      m_job(kesh, params, handle, *this) {
    QFont dialogFont = font();
    dialogFont.setPointSize(8);
    setFont(dialogFont);
    setWindowTitle("Remote Setup");
    m_endpoint = RegisterProgramWindow(this, &m_job.Window(),
                                       [](uint32_t msg) { return msg == zelvo::WM_CLOSE; });
}

// The job (a member) ends the library's handle before the window goes.
CHarbexSetupDlg::~CHarbexSetupDlg() = default;

void CHarbexSetupDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Show events can come again, for instance after hiding, but the login and connect must run
    // once. The flag is set before the call, so a show event during it does not start a second
    // connect.
    if (!m_bInitDone) {
        m_bInitDone = true;
        OnInitDialog();
    }
}

void CHarbexSetupDlg::keyPressEvent(QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // The keypad's Enter carries KeypadModifier, so that flag is masked out; Ctrl+Enter and the
    // like go to QDialog. A visible default button counts as taking the key even when it is
    // disabled.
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
    return m_job.Connect();
}

int CHarbexSetupDlg::SetupNotify(void* context, int cbType, int value) {
    return SetupJob::SetupNotify(&static_cast<CHarbexSetupDlg*>(context)->m_job, cbType, value);
}

void CHarbexSetupDlg::ShowError(const QString& reason) {
    zelvo::ShowMessageBox(this, reason, windowTitle(), zelvo::MB_OK | zelvo::MB_ICONERROR);
}

}  // namespace zelvo::harbex
