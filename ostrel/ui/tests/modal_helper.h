#pragma once
// Drives a modal dialog from a test: `act` runs on the dialog once it is the active
// modal widget, inside its own event loop, and must end it.

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <functional>

namespace zelvo::ostrel::test {

inline void WhenModal(std::function<void(QWidget* dialog)> act, QWidget* notThis = nullptr) {
    // Owned by the application and deleted once it has acted: a timer whose own slot held
    // it would never be freed.
    auto* timer = new QTimer(qApp);
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, act = std::move(act), notThis] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || modal == notThis) return;
        timer->stop();
        timer->deleteLater();
        act(modal);
    });
    timer->start();
}

}  // namespace zelvo::ostrel::test
