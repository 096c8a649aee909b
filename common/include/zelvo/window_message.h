#pragma once
// Window messages inside a program: a message is (msg, wParam, lParam) delivered to a
// MessageWindow on the thread that owns it. Post queues it from any thread; Send runs
// the handler at once on the owner's thread, or blocks a foreign thread until the
// owner has handled it. Timers keep their ids and arrive as WM_TIMER.

#include <QEvent>
#include <QObject>
#include <cstdint>
#include <functional>
#include <map>

namespace zelvo {

using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;

inline constexpr uint32_t WM_DESTROY = 0x0002;
inline constexpr uint32_t WM_CLOSE = 0x0010;
inline constexpr uint32_t WM_COPYDATA = 0x004A;
inline constexpr uint32_t WM_TIMER = 0x0113;
inline constexpr uint32_t WM_USER = 0x0400;

// Payload of WM_COPYDATA; lParam points to it for the duration of the handler.
struct COPYDATASTRUCT {
    uintptr_t dwData;
    uint32_t cbData;
    const void* lpData;
};

class MessageHandler {
  public:
    virtual ~MessageHandler() = default;
    virtual LRESULT OnWindowMessage(uint32_t msg, WPARAM wParam, LPARAM lParam) = 0;
};

class MessageWindow final : public QObject {
    Q_OBJECT
  public:
    using Handler = std::function<LRESULT(uint32_t, WPARAM, LPARAM)>;

    explicit MessageWindow(MessageHandler* handler, QObject* parent = nullptr);
    explicit MessageWindow(Handler handler, QObject* parent = nullptr);
    ~MessageWindow() override;

    // Queues the message; safe from any thread while this window lives.
    void Post(uint32_t msg, WPARAM wParam = 0, LPARAM lParam = 0);
    // Delivers the message and returns the handler's result. From a thread other than
    // the owner's it blocks until the owner's event loop has run the handler.
    LRESULT Send(uint32_t msg, WPARAM wParam = 0, LPARAM lParam = 0);

    // Starts (or restarts) timer `id`: WM_TIMER with wParam = id every `ms` milliseconds.
    void SetTimer(uintptr_t id, int ms);
    void KillTimer(uintptr_t id);
    bool HasTimer(uintptr_t id) const { return m_timers.count(id) != 0; }

  protected:
    bool event(QEvent* e) override;
    void timerEvent(QTimerEvent* e) override;

  private:
    LRESULT Dispatch(uint32_t msg, WPARAM wParam, LPARAM lParam);

    Handler m_handler;
    std::map<uintptr_t, int> m_timers;  // our id -> Qt timer id
};

// Dispatches the events pending on the calling thread once, without waiting.
void PumpOneMessage();

// The QEvent type used for posted window messages (registered once).
QEvent::Type WindowMessageEventType();

}  // namespace zelvo
