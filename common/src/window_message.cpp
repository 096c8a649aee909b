/*
 * Gives a QObject window-style messages and timers on top of Qt events. Post, and Send from
 * another thread, queue a WindowMessageEvent that event() unpacks; timers arrive as WM_TIMER. All
 * paths end in Dispatch, which calls the handler on the window's thread, provided that thread runs
 * its event loop.
 */
#include "zelvo/window_message.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimerEvent>
#include <future>

namespace zelvo {
namespace {

class WindowMessageEvent final : public QEvent {
  public:
    WindowMessageEvent(uint32_t msg, WPARAM wParam, LPARAM lParam,
                       std::promise<LRESULT>* reply = nullptr)
        : QEvent(WindowMessageEventType()),
          msg(msg),
          wParam(wParam),
          lParam(lParam),
          reply(reply) {}
    ~WindowMessageEvent() override {
        // A sent message whose window died before handling it still unblocks its sender.
        if (reply && !answered) reply->set_value(0);
    }

    const uint32_t msg;
    const WPARAM wParam;
    const LPARAM lParam;
    // Not owned: it points into the stack frame of Send, which waits there for the answer. Null
    // for posted messages.
    std::promise<LRESULT>* reply;
    // Stops the destructor from answering twice, when the promise may already be gone.
    bool answered = false;
};

}  // namespace

// Each registration returns a new number, so the static keeps one for the whole process.
QEvent::Type WindowMessageEventType() {
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

// The handler is captured as a plain pointer and must outlive its use by this window.
MessageWindow::MessageWindow(MessageHandler* handler, QObject* parent)
    : QObject(parent), m_handler([handler](uint32_t m, WPARAM w, LPARAM l) {
          return handler->OnWindowMessage(m, w, l);
      }) {}

MessageWindow::MessageWindow(Handler handler, QObject* parent)
    : QObject(parent), m_handler(std::move(handler)) {}

MessageWindow::~MessageWindow() {
    // Messages still queued for this window are dropped with it.
    QCoreApplication::removePostedEvents(this, WindowMessageEventType());
}

void MessageWindow::Post(uint32_t msg, WPARAM wParam, LPARAM lParam) {
    QCoreApplication::postEvent(this, new WindowMessageEvent(msg, wParam, lParam));
}

LRESULT MessageWindow::Send(uint32_t msg, WPARAM wParam, LPARAM lParam) {
    // Waiting here would deadlock, as this thread is the one to handle the event. The direct call
    // also overtakes messages posted earlier.
    if (QThread::currentThread() == thread()) return Dispatch(msg, wParam, lParam);
    std::promise<LRESULT> reply;
    std::future<LRESULT> result = reply.get_future();
    QCoreApplication::postEvent(this, new WindowMessageEvent(msg, wParam, lParam, &reply));
    return result.get();
}

void MessageWindow::SetTimer(uintptr_t id, int ms) {
    // Setting an id again replaces its timer; otherwise the old one would keep running with no
    // entry left to stop it.
    KillTimer(id);
    // Raised to 1 because a Qt timer of 0 ms fires on every pass of the event loop.
    const int qtId = startTimer(ms < 1 ? 1 : ms, Qt::PreciseTimer);
    if (qtId != 0) m_timers[id] = qtId;
}

void MessageWindow::KillTimer(uintptr_t id) {
    if (auto it = m_timers.find(id); it != m_timers.end()) {
        killTimer(it->second);
        m_timers.erase(it);
    }
}

bool MessageWindow::event(QEvent* e) {
    if (e->type() == WindowMessageEventType()) {
        auto* message = static_cast<WindowMessageEvent*>(e);
        const LRESULT result = Dispatch(message->msg, message->wParam, message->lParam);
        if (message->reply) {
            message->answered = true;
            message->reply->set_value(result);
        }
        return true;
    }
    return QObject::event(e);
}

void MessageWindow::timerEvent(QTimerEvent* e) {
    for (const auto& [id, qtId] : m_timers) {
        if (qtId == e->timerId()) {
            Dispatch(WM_TIMER, id, 0);
            // Leaves the loop at once, since the handler may have changed m_timers through
            // SetTimer or KillTimer.
            return;
        }
    }
}

LRESULT MessageWindow::Dispatch(uint32_t msg, WPARAM wParam, LPARAM lParam) {
    return m_handler ? m_handler(msg, wParam, lParam) : 0;
}

void PumpOneMessage() {
    // Posted events first: called from inside a posted message's handler (a wait loop
    // runs in one), processEvents alone leaves messages posted meanwhile queued under
    // the glib event dispatcher.
    QCoreApplication::sendPostedEvents();
    // Returns when nothing is pending instead of waiting. Several messages may be handled in one
    // call, and their handlers may re-enter this function.
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

}  // namespace zelvo
