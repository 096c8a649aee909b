#include "zelvo/window_placement.h"

#include <QEvent>
#include <QGuiApplication>
#include <QMargins>
#include <QScreen>
#include <QWidget>
#include <algorithm>
#include <cstdio>

namespace zelvo {

QRect FitFrameInto(const QRect& frame, const QRect& area, bool mayShrink) {
    if (!area.isValid()) return frame;
    QSize size = frame.size();
    if (mayShrink) size = size.boundedTo(area.size());
    // Right and bottom first, then left and top: an oversized frame ends at the top-left.
    int x = std::min(frame.x(), area.x() + area.width() - size.width());
    int y = std::min(frame.y(), area.y() + area.height() - size.height());
    x = std::max(x, area.x());
    y = std::max(y, area.y());
    return QRect(QPoint(x, y), size);
}

namespace {

QMargins FrameMargins(const QWidget* w) {
    const QRect frame = w->frameGeometry();
    const QRect client = w->geometry();
    return QMargins(client.left() - frame.left(), client.top() - frame.top(),
                    frame.right() - client.right(), frame.bottom() - client.bottom());
}

class ScreenKeeper final : public QObject {
  public:
    ScreenKeeper(QWidget* window, bool mayShrink)
        : QObject(window), m_window(window), m_bMayShrink(mayShrink) {
        window->installEventFilter(this);
        if (window->isVisible()) Fit();
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != m_window) return false;
        switch (event->type()) {
            case QEvent::Show:
                m_bFitted = false;
                Fit();
                break;
            case QEvent::Move:
            case QEvent::Resize:
                // The decoration arrived or changed; a move by the user keeps it.
                if (!m_bFitted || FrameMargins(m_window) != m_margins) Fit();
                break;
            default:
                break;
        }
        return false;
    }

  private:
    void Fit() {
        if (!m_window->isVisible() || m_bFitting) return;
        const QScreen* screen = m_window->screen();
        if (!screen) screen = QGuiApplication::primaryScreen();
        if (!screen) return;
        m_bFitting = true;
        const QRect area = screen->availableGeometry();
        const QMargins margins = FrameMargins(m_window);
        const QRect frame = m_window->frameGeometry();
        const QRect fitted = FitFrameInto(frame, area, m_bMayShrink);
        if (fitted.size() != frame.size()) {
            const QSize client =
                fitted.size().shrunkBy(margins).expandedTo(m_window->minimumSize());
            m_window->resize(client);
        }
        if (fitted.topLeft() != frame.topLeft()) m_window->move(fitted.topLeft());
        const QRect now = m_window->frameGeometry();
        if (!area.contains(now) && !m_bWarned && !margins.isNull()) {
            m_bWarned = true;
            std::fprintf(stderr,
                         "%s: the window (%dx%d with its frame) is larger than the screen's "
                         "free area (%dx%d); part of it lies off the screen\n",
                         qPrintable(m_window->windowTitle()), now.width(), now.height(),
                         area.width(), area.height());
        }
        m_margins = margins;
        m_bFitted = true;
        m_bFitting = false;
    }

    QWidget* m_window;
    const bool m_bMayShrink;
    QMargins m_margins;
    bool m_bFitted = false;
    bool m_bFitting = false;
    bool m_bWarned = false;
};

}  // namespace

void KeepInsideScreen(QWidget* window, bool mayShrink) {
    if (!window) return;
    new ScreenKeeper(window, mayShrink);
}

}  // namespace zelvo
