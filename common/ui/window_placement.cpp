#include "zelvo/window_placement.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QMargins>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <cstdio>
#include <functional>

namespace zelvo {

QRect FitFrameInto(const QRect& frame, const QRect& area, bool mayShrink) {
    if (!area.isValid()) return frame;
    QSize size = frame.size();
    if (mayShrink) size = size.boundedTo(area.size());
    // Right and bottom first, then left and top: an oversized frame ends at the top-left.
    int x = std::min(frame.x(), area.x() + area.width() - size.width());
    // In an area reaching from 0 to 1000, a frame 300 high at 900 gives min(900, 700) = 700; one
    // 1200 high gives -200, which the max below lifts to 0.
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

// How long after showing the window the decoration is watched for, and how often: the
// window manager reports it by a property change, which reaches no widget event.
constexpr int kWatchIntervalMs = 50;
// 60 ticks of 50 ms: a window that never gets a frame is polled for about three seconds.
constexpr int kWatchTicks = 60;
const QString kKeeperName = QStringLiteral("zelvo-screen-keeper");

class ScreenKeeper final : public QObject {
  public:
    ScreenKeeper(QWidget* window, bool mayShrink, std::function<void()> decorated)
        : QObject(window),
          m_window(window),
          m_bMayShrink(mayShrink),
          m_decorated(std::move(decorated)) {
        window->installEventFilter(this);
        m_watch.setInterval(kWatchIntervalMs);
        connect(&m_watch, &QTimer::timeout, this, &ScreenKeeper::Watch);
        // A window already on screen may send no further Show event to start from.
        if (window->isVisible()) Shown();
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != m_window) return false;
        switch (event->type()) {
            case QEvent::Show:
                Shown();
                break;
            case QEvent::Move:
            case QEvent::Resize:
                // The decoration arrived or changed; a move by the user keeps it. While the
                // window manager takes a window in, the platform reports passing geometries
                // (for a moment the frame lies at the screen's corner, half off it): the fit
                // waits until the window is on the screen and its frame holds still.
                if (!m_bFitted || FrameMargins(m_window) != m_margins) Settle();
                break;
            default:
                break;
        }
        return false;
    }

  private:
    void Shown() {
        m_bFitted = false;
        m_nTicks = 0;
        // Before the window manager has it, the geometry is the one asked for: a window too
        // large for the screen is cut down before it is mapped at all.
        Fit();
        m_watch.start();
    }

    void Settle() {
        m_bSettling = true;
        m_seen = m_window->frameGeometry();
        if (!m_watch.isActive()) {
            m_nTicks = 0;
            m_watch.start();
        }
    }

    void Watch() {
        ++m_nTicks;
        if (m_bSettling || FrameMargins(m_window) != m_margins) {
            const QRect frame = m_window->frameGeometry();
            const QWindow* handle = m_window->windowHandle();
            if (frame == m_seen && handle && handle->isExposed()) {
                m_bSettling = false;
                Fit();
            } else {
                m_seen = frame;
                // Watched until it holds, for a while: a window that is hidden meanwhile
                // settles at its next show or move.
                if (m_nTicks < kWatchTicks) return;
            }
        }
        // Decorated and fitted: one more look, then the user's moves are left alone.
        if (m_nTicks >= kWatchTicks || (!m_margins.isNull() && m_nTicks > 2)) m_watch.stop();
    }

    void Fit() {
        // resize() and move() below can send events back into eventFilter while m_margins is still
        // old; the flag keeps them from starting a nested fit.
        if (!m_window->isVisible() || m_bFitting) return;
        const QScreen* screen = m_window->screen();
        if (!screen) screen = QGuiApplication::primaryScreen();
        if (!screen) return;
        m_bFitting = true;
        // Runs before the frame is measured, so that a size set by the callback is the one fitted.
        // On the first fit of a bare window both margins are zero, and the callback waits for a
        // real frame.
        if (m_decorated && FrameMargins(m_window) != m_margins) m_decorated();
        const QRect area = screen->availableGeometry();
        const QMargins margins = FrameMargins(m_window);
        const QRect frame = m_window->frameGeometry();
        const QRect fitted = FitFrameInto(frame, area, m_bMayShrink);
        if (fitted.size() != frame.size()) {
            // resize() takes the client size: a 1000x700 frame with margins 4, 30, 4, 4 becomes
            // 992x666. The minimum size wins, which can leave the frame larger than the area.
            const QSize client =
                fitted.size().shrunkBy(margins).expandedTo(m_window->minimumSize());
            m_window->resize(client);
        }
        // For a top-level window move() places the frame's corner, so no margins are added.
        if (fitted.topLeft() != frame.topLeft()) m_window->move(fitted.topLeft());
        const QRect now = m_window->frameGeometry();
        if (!area.contains(now) && !m_bWarned) {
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
    const std::function<void()> m_decorated;
    QTimer m_watch;
    int m_nTicks = 0;
    QMargins m_margins;
    QRect m_seen;  // the frame at the last look while settling
    bool m_bSettling = false;
    bool m_bFitted = false;
    bool m_bFitting = false;
    bool m_bWarned = false;
};

}  // namespace

namespace {

// Gives every top-level window that is shown a keeper, unless it has one already.
class EveryWindowKeeper final : public QObject {
  public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Show || !watched->isWidgetType()) return false;
        auto* w = static_cast<QWidget*>(watched);
        const Qt::WindowType type = w->windowType();
        if (!w->isWindow() || (type != Qt::Window && type != Qt::Dialog)) return false;
        if (w->findChild<QObject*>(kKeeperName, Qt::FindDirectChildrenOnly)) return false;
        // A window whose minimum and maximum sizes are equal is fixed, so it is moved but not
        // shrunk.
        KeepInsideScreen(w, w->minimumSize() != w->maximumSize());
        return false;
    }
};

}  // namespace

void KeepEveryWindowInsideScreen() {
    const QString name = QStringLiteral("zelvo-every-window-keeper");
    // Does nothing before the application object exists. The name marks a filter already
    // installed, so that a repeated call adds no second one.
    if (!qApp || qApp->findChild<QObject*>(name, Qt::FindDirectChildrenOnly)) return;
    auto* keeper = new EveryWindowKeeper(qApp);
    keeper->setObjectName(name);
    qApp->installEventFilter(keeper);
}

// The window owns its keeper. Deleting the old one first also ends its timer and event filter, so
// two sets of settings never compete.
void KeepInsideScreen(QWidget* window, bool mayShrink, std::function<void()> decorated) {
    if (!window) return;
    // One keeper per window: a second call replaces the first.
    delete window->findChild<QObject*>(kKeeperName, Qt::FindDirectChildrenOnly);
    auto* keeper = new ScreenKeeper(window, mayShrink, std::move(decorated));
    keeper->setObjectName(kKeeperName);
}

}  // namespace zelvo
