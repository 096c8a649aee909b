/*
 * Puts a small Qt panel into a window of the application and lets other threads change its text.
 * The Show functions format their text on the calling thread and post only the label change, which
 * the window's thread applies from its event loop. The panel's button runs the callback given at
 * creation.
 */
#include "setup_view.h"

#include <QLabel>
#include <QMetaObject>
#include <QPointer>
#include <QPushButton>
#include <QThread>
#include <QVBoxLayout>
#include <QWidget>
#include <cstdio>

#include "kesh_session.h"

namespace kesh {

class SetupViewHost final : public QObject {
  public:
    SetupViewHost(QWidget* window, std::function<void()> onEnd) : QObject(nullptr) {
        // Queued changes and the button's handler run on the host's thread, which must be the
        // window's because widgets may only be touched there.
        moveToThread(window->thread());
        m_view = new QWidget(window);
        m_view->setObjectName("keshSetupView");
        auto* layout = new QVBoxLayout(m_view);
        auto* title = new QLabel("Remote set-up of the DVR", m_view);
        QFont bold = title->font();
        bold.setBold(true);
        title->setFont(bold);
        m_info = new QLabel(m_view);
        m_info->setObjectName("keshSetupInfo");
        m_info->setTextInteractionFlags(Qt::TextSelectableByMouse);
        auto* end = new QPushButton("End set-up", m_view);
        end->setObjectName("keshSetupEnd");
        QObject::connect(end, &QPushButton::clicked, this, [onEnd = std::move(onEnd)] { onEnd(); });
        layout->addWidget(title);
        layout->addWidget(m_info, 1, Qt::AlignTop);
        layout->addWidget(end, 0, Qt::AlignRight);
        // A window without a layout gets one with no margins, so that the view fills it.
        if (window->layout()) {
            window->layout()->addWidget(m_view);
        } else {
            auto* windowLayout = new QVBoxLayout(window);
            windowLayout->setContentsMargins(0, 0, 0, 0);
            windowLayout->addWidget(m_view);
        }
        m_view->show();
    }
    ~SetupViewHost() override { delete m_view.data(); }

    // Runs `change` on the view's thread while the view lives.
    void Queue(std::function<void(QLabel*)> change) {
        // Queued even when called on the view's own thread, so this returns before the text
        // changes. Qt drops calls still pending when the host is destroyed, which keeps the
        // captured `this` valid.
        QMetaObject::invokeMethod(
            this,
            [this, change = std::move(change)] {
                if (m_view) change(m_info);
            },
            Qt::QueuedConnection);
    }

  private:
    // The window owns the view and may delete it before the host goes. This pointer then turns
    // null, so the destructor deletes nothing and late changes are skipped; m_info is valid only
    // as long as the view.
    QPointer<QWidget> m_view;
    QLabel* m_info = nullptr;
};

// Gives null for a null window or a QObject that is no widget; `window` must otherwise point to a
// QObject, as the cast from void* is unchecked.
SetupViewHost* CreateSetupViewHost(void* window, std::function<void()> onEnd) {
    auto* widget = static_cast<QObject*>(window);
    auto* host = qobject_cast<QWidget*>(widget);
    return host ? new SetupViewHost(host, std::move(onEnd)) : nullptr;
}

void DestroySetupViewHost(SetupViewHost* host) {
    // The view has to be deleted on its own thread; from another one the deletion is posted to
    // that thread's event loop.
    if (QThread::currentThread() == host->thread()) {
        delete host;
    } else {
        host->deleteLater();
    }
}

void ShowSetupConnecting(SetupViewHost* host, const std::string& address, int port) {
    const QString text =
        QString("Connecting to %1:%2 ...").arg(QString::fromStdString(address)).arg(port);
    host->Queue([text](QLabel* info) { info->setText(text); });
}

void ShowSetupDvr(SetupViewHost* host, const DvrIdentity& identity) {
    const QString text = QString("Kind: %1\nVersion: %2\nChannels: %3")
                             .arg(QString::fromStdString(DvrKindText(identity.replyType)))
                             .arg(QString::fromStdString(VersionText(identity.version)))
                             .arg(identity.channels);
    host->Queue([text](QLabel* info) { info->setText(text); });
}

void ShowSetupEnded(SetupViewHost* host) {
    host->Queue([](QLabel* info) { info->setText("The set-up has ended."); });
}

std::string DvrKindText(uint16_t replyType) {
    return replyType == ostrel::DVR_LOGIN_REPLY_DVR ? "DVR (login reply 105)"
                                                    : "VADA (login reply 2)";
}

std::string VersionText(uint32_t version) {
    char text[48];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u (0x%08X)", version >> 24, (version >> 16) & 255,
                  (version >> 8) & 255, version & 255, version);
    return text;
}

}  // namespace kesh
