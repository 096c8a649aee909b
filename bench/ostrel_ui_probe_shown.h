#pragma once
// Shared by the start-up probes: prints "shown" and ends the program as soon as the
// watched window has been painted for the first time.

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <cstdio>

class ShownProbe final : public QObject {
  public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && !m_done) {
            m_done = true;
            std::printf("shown\n");
            std::fflush(stdout);
            QCoreApplication::exit(0);
        }
        return QObject::eventFilter(watched, event);
    }

  private:
    bool m_done = false;
};
