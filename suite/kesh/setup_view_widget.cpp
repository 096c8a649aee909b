// The set-up view drawn with Qt widgets inside the caller's window.

#include <QLabel>
#include <QMetaObject>
#include <QPointer>
#include <QPushButton>
#include <QThread>
#include <QVBoxLayout>
#include <QWidget>

#include "setup_view.h"

namespace zelvo::kesh {
namespace {

class WidgetSetupView final : public QObject, public SetupView {
  public:
    WidgetSetupView(QWidget* window, std::function<void()> onEnd) : QObject(nullptr) {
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
        m_info->setWordWrap(true);
        auto* end = new QPushButton("End set-up", m_view);
        end->setObjectName("keshSetupEnd");
        QObject::connect(end, &QPushButton::clicked, this, [onEnd = std::move(onEnd)] { onEnd(); });
        layout->addWidget(title);
        layout->addWidget(m_info, 1, Qt::AlignTop);
        layout->addWidget(end, 0, Qt::AlignRight);
        if (window->layout()) {
            window->layout()->addWidget(m_view);
        } else {
            auto* windowLayout = new QVBoxLayout(window);
            windowLayout->setContentsMargins(0, 0, 0, 0);
            windowLayout->addWidget(m_view);
        }
        m_view->show();
    }
    ~WidgetSetupView() override { delete m_view.data(); }
    WidgetSetupView(const WidgetSetupView&) = delete;
    WidgetSetupView& operator=(const WidgetSetupView&) = delete;

    void Show(const std::string& text) override {
        QMetaObject::invokeMethod(
            this,
            [this, shown = QString::fromStdString(text)] {
                if (m_view) m_info->setText(shown);
            },
            Qt::QueuedConnection);
    }

    void Release() override {
        if (QThread::currentThread() == thread()) {
            delete this;
        } else {
            deleteLater();
        }
    }

  private:
    QPointer<QWidget> m_view;
    QLabel* m_info = nullptr;
};

SetupView* MakeWidgetSetupView(void* window, std::function<void()> onEnd) {
    auto* host = qobject_cast<QWidget*>(static_cast<QObject*>(window));
    return host ? new WidgetSetupView(host, std::move(onEnd)) : nullptr;
}

}  // namespace

SetupViewFactory WindowSetupViews() {
    return &MakeWidgetSetupView;
}

}  // namespace zelvo::kesh
