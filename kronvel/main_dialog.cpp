/*
 * Builds and runs the client's window, turning clicks, keys and messages into calls on the
 * synchronisation service. Commands from other processes enter through m_outsideWindow, which
 * posts three of them on to m_window; DefWindowProc carries those out and hands other messages to
 * the service. The service reads and writes the controls through the ClientForm methods. Hiding
 * the window leaves RunModal's loop running; only finishing the dialog ends it.
 */
#include "main_dialog.h"

#include <QEventLoop>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>

#include "window_messages.h"
#include "window_rules.h"
#include "zelvo/control_names.h"
#include "zelvo/dialog_units.h"

// The icon lives in this static library's resources, which need registering.
static void InitKronvelResources() {
    // Q_INIT_RESOURCE cannot be used inside a namespace, hence this function at file scope.
    Q_INIT_RESOURCE(kronvel);
}

namespace zelvo::kronvel {

// Members are built in the order the class declares them. m_service receives m_window and m_log,
// so both must stay declared before it; m_edits and the control pointers come after it, so the
// form methods are not usable until the service has been constructed.
CMainDlg::CMainDlg(const vantel::binding::VantelApi& api, Clock& clock, zelvo::ScriboLibrary* log,
                   std::string strShow, QWidget* parent)
    : QDialog(parent),
      m_window(
          [this](uint32_t m, zelvo::WPARAM w, zelvo::LPARAM l) { return DefWindowProc(m, w, l); }),
      m_outsideWindow([this](uint32_t m, zelvo::WPARAM w, zelvo::LPARAM l) -> zelvo::LRESULT {
          // Any other number is dropped with the same answer 0, so another process cannot feed the
          // service's own messages into DefWindowProc.
          if (m == WM_CLIENT_HIDE || m == WM_CLIENT_QUIT || m == WM_CLIENT_SHOW) {
              m_window.Post(m, w, l);
          }
          return 0;
      }),
      m_endpoint(&m_outsideWindow),
      m_log(log),
      m_service(api, clock, *this, m_window, &m_log),
      m_strShow(std::move(strShow)) {
    InitKronvelResources();
    setObjectName(ControlName(IDD_KRONVEL_DIALOG));
    setWindowTitle(QString::fromUtf8(kWindowTitle));
    setWindowIcon(QIcon(QStringLiteral(":/kronvel/128.svg")));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    BuildControls();
    // Listening starts last, once the controls exist that a command may affect.
    m_endpoint.Listen(kWindowClass, kWindowTitle);
}

CMainDlg::~CMainDlg() {
    // Closed before the members are destroyed, so that no outside command meets a half-destroyed
    // dialog.
    m_endpoint.Close();
}

void CMainDlg::BuildControls() {
    QFont font(QStringLiteral("MS Shell Dlg"), 8);
    setFont(font);
    // Positions are dialog units, which depend on the font. Id 0 marks a plain caption that gets
    // no object name.
    const auto place = [&](QWidget* widget, int id, int x, int y, int w, int h) {
        if (id) widget->setObjectName(ControlName(id));
        zelvo::PlaceControl(widget, font, x, y, w, h);
    };
    const auto button = [&](int id, const char* text, int x, int y) {
        auto* b = new QPushButton(QString::fromUtf8(text), this);
        // Buttons in a QDialog are auto-default unless told otherwise, and would then take the
        // Enter key that keyPressEvent handles.
        b->setAutoDefault(false);
        b->setDefault(false);
        place(b, id, x, y, 50, 14);
        return b;
    };
    const auto label = [&](const char* text, int y) {
        auto* l = new QLabel(QString::fromUtf8(text), this);
        place(l, 0, 7, y, 196, 8);
        return l;
    };
    const auto edit = [&](int id, int x, int y, int w, bool digits) {
        auto* e = new QLineEdit(this);
        if (digits) {
            // The pattern also matches an empty text, so the field can be cleared; a minus sign
            // cannot be typed.
            e->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), e));
        }
        place(e, id, x, y, w, 14);
        m_edits[id] = e;
        return e;
    };

    // Template order, which is also the tab order.
    m_update = button(IDC_UPDATE, "&Update", 153, 114);
    QLabel* serverLabel = label("&Server Address:", 7);
    QLineEdit* address = edit(IDC_ADDRESS, 7, 17, 196, false);
    QLabel* hoursLabel = label("Schedule &Timer (hour):", 36);
    QLineEdit* hours = edit(IDC_HOURS, 7, 47, 196, true);
    QLabel* rangeLabel = label("&Range (second):", 66);
    QLineEdit* rangeMin = edit(IDC_RANGE_MIN, 7, 77, 95, true);
    QLineEdit* rangeMax = edit(IDC_RANGE_MAX, 108, 77, 95, true);
    m_status = new QLabel(this);
    // One line, as the template has it; every text it shows is short enough for it.
    place(m_status, IDC_STATUS, 7, 96, 196, 8);
    m_apply = button(IDC_APPLY, "&Apply", 7, 114);

    // The buddy receives the focus when the caption's shortcut is pressed; the range caption leads
    // to the lower bound.
    serverLabel->setBuddy(address);
    hoursLabel->setBuddy(hours);
    rangeLabel->setBuddy(rangeMin);
    // One caption stands over both bounds; a screen reader tells them apart.
    rangeMin->setAccessibleName(QStringLiteral("Range (second), lower bound MIN"));
    rangeMax->setAccessibleName(QStringLiteral("Range (second), upper bound MAX"));
    m_status->setAccessibleName(QStringLiteral("Status"));
    // Each call places its second control right after its first, so the chain must be built from
    // front to back.
    QWidget::setTabOrder(m_update, address);
    QWidget::setTabOrder(address, hours);
    QWidget::setTabOrder(hours, rangeMin);
    QWidget::setTabOrder(rangeMin, rangeMax);
    QWidget::setTabOrder(rangeMax, m_apply);

    setFixedSize(zelvo::DialogUnitsToPixels(QSize(210, 135), font));
    connect(m_update, &QPushButton::clicked, this, [this] { m_service.Synchronize(); });
    connect(m_apply, &QPushButton::clicked, this, [this] { m_service.Apply(); });
    zelvo::NameControlsFromCaptions(this);
}

void CMainDlg::OnInitDialog() {
    if (ReadNtpSetting() != 0) {
        // The machine keeps its time by other means: no client, fields or schedule.
        m_update->setEnabled(false);
        m_apply->setEnabled(false);
    } else if (!m_service.Start()) {
        // Posted rather than called, because RunModal calls show() after this method and would
        // undo a direct hide. The message is handled once the loop runs; the show command below is
        // posted with the same effect.
        m_window.Post(WM_CLIENT_HIDE);
        return;
    }
    if (HideAtStart(m_strShow, ReadShowSetting())) m_window.Post(WM_CLIENT_SHOW, 0);
    m_update->setFocus();
}

int CMainDlg::RunModal() {
    OnInitDialog();
    show();
    // QDialog::exec() would return as soon as the dialog is hidden. This loop ends only on
    // finished, so a hidden client keeps running.
    QEventLoop loop;
    connect(this, &QDialog::finished, &loop, &QEventLoop::quit);
    loop.exec();
    return result();
}

zelvo::LRESULT CMainDlg::DefWindowProc(uint32_t msg, zelvo::WPARAM wParam, zelvo::LPARAM lParam) {
    switch (msg) {
        case WM_CLIENT_HIDE:
            reject();
            return 0;
        case WM_CLIENT_QUIT:
            // reject() is overridden to hide only, so quitting goes to done(), which emits
            // finished and ends RunModal's loop.
            QDialog::done(QDialog::Rejected);
            return 0;
        case WM_CLIENT_SHOW:
            ApplyShowCommand(wParam);
            return 0;
        default:
            m_service.HandleMessage(msg, wParam, lParam);
            return 0;
    }
}

void CMainDlg::ApplyShowCommand(zelvo::WPARAM command) {
    switch (ShowActionFor(command)) {
        case ShowAction::Hide:
            hide();
            break;
        case ShowAction::Normal:
            showNormal();
            break;
        case ShowAction::Minimize:
            showMinimized();
            break;
        case ShowAction::Maximize:
            showMaximized();
            break;
        case ShowAction::Ignore:
            break;
    }
}

// Escape and the title bar's close button arrive here. Without a call to the base class, finished
// is not emitted and the service goes on in the hidden window.
void CMainDlg::reject() {
    hide();
}

void CMainDlg::keyPressEvent(QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // Enter on the numeric keypad carries KeypadModifier, which is masked out; Ctrl+Enter and the
    // like go to QDialog.
    if (enter && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        // No button is the default, so Enter is the OK action, as on the platform,
        // except on a focused button, which it presses.
        if (auto* focused = qobject_cast<QPushButton*>(focusWidget())) {
            focused->click();
        } else {
            accept();
        }
        return;
    }
    QDialog::keyPressEvent(event);
}

// Only line edits are in the map: any other id reads as an empty text, and SetFieldText ignores
// it.
std::string CMainDlg::FieldText(int id) const {
    const auto it = m_edits.find(id);
    return it == m_edits.end() ? std::string() : it->second->text().toStdString();
}

void CMainDlg::SetFieldText(int id, const std::string& text) {
    if (const auto it = m_edits.find(id); it != m_edits.end()) {
        it->second->setText(QString::fromStdString(text));
    }
}

void CMainDlg::SetStatusText(const std::string& text) {
    m_status->setText(QString::fromStdString(text));
}

void CMainDlg::SetWaitCursor(bool on) {
    if (on) {
        // The cursor belongs to this widget and is not stacked, so one call with false undoes
        // several with true.
        setCursor(Qt::WaitCursor);
    } else {
        unsetCursor();
    }
}

}  // namespace zelvo::kronvel
