#pragma once
// Drives a modal dialog from a test: `act` runs on the dialog once it is the active
// modal widget, inside its own event loop, and must end it.

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>

namespace ostrel::test {

inline void WhenModal(std::function<void(QWidget* dialog)> act, QWidget* notThis = nullptr) {
    auto timer = std::make_shared<QTimer>();
    timer->setInterval(5);
    QObject::connect(timer.get(), &QTimer::timeout, [timer, act, notThis] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || modal == notThis) return;
        timer->stop();
        act(modal);
    });
    timer->start();
}

}  // namespace ostrel::test
