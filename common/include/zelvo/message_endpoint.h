#pragma once
// Named message endpoints between processes: each top-level window that other
// programs may reach registers one, named from its window class and title. Peers find
// it by title (and class), post or send it a message, with a byte payload for
// WM_COPYDATA, or ask it to come to the front. Only processes of the same user are
// served; oversized or malformed requests are dropped and their connection closed.

#include <QObject>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "zelvo/window_message.h"

class QSocketNotifier;

namespace zelvo {

inline constexpr uint32_t kMaxEndpointPayload = 64 * 1024;

class MessageEndpoint final : public QObject {
    Q_OBJECT
  public:
    // Posted and sent messages go to `window`; a sent message with a payload arrives
    // as WM_COPYDATA-style data: lParam points to a COPYDATASTRUCT for the handler.
    MessageEndpoint(MessageWindow* window, QObject* parent = nullptr);
    ~MessageEndpoint() override;

    // Registers the endpoint; false when the runtime folder is unusable or the name is
    // taken by a live endpoint.
    bool Listen(const std::string& windowClass, const std::string& title);
    void Close();

    // Called for a "bring to front" request (the window should show and raise itself).
    void SetBringToFrontHandler(std::function<void()> handler) { m_front = std::move(handler); }

    // Limits the messages that other programs may post or send to those for which
    // `accept` returns true; a refused request is dropped unanswered. Without a filter
    // every message is delivered. WM_COPYDATA is delivered only when sent: its lParam
    // always points to a COPYDATASTRUCT built from the payload (cbData 0 when empty).
    void SetMessageFilter(std::function<bool(uint32_t msg)> accept) {
        m_accept = std::move(accept);
    }

  private:
    struct Peer;

    void OnNewConnection();
    void OnReadable(int fd);
    // Handles the one request of `fd` when it is complete; false when the peer must go.
    bool Serve(int fd);
    void Drop(int fd);

    MessageWindow* m_window;
    int m_listenFd = -1;
    std::string m_path;
    QSocketNotifier* m_listenNotifier = nullptr;
    std::map<int, std::unique_ptr<Peer>> m_peers;
    uint64_t m_serial = 0;
    std::function<void()> m_front;
    std::function<bool(uint32_t)> m_accept;
};

// Client side, usable from any program (no event loop needed).
struct EndpointAddress {
    std::string path;  // socket path of a live endpoint
};

// A live endpoint whose title is exactly `title`; with an empty class any class matches.
std::optional<EndpointAddress> FindEndpoint(const std::string& title,
                                            const std::string& windowClass = "");

// Queues the message at the window and returns without waiting for a busy window;
// false when there is no such endpoint or it refused the message.
bool EndpointPost(const EndpointAddress& to, uint32_t msg, WPARAM wParam, LPARAM lParam);

// Delivers the message and waits (at most timeoutMs, -1 = no limit) for the handler's
// result. With a non-empty payload the handler receives lParam pointing to a
// COPYDATASTRUCT (dwData = the given lParam, the payload as its bytes).
std::optional<LRESULT> EndpointSend(const EndpointAddress& to, uint32_t msg, WPARAM wParam,
                                    LPARAM lParam, const std::string& payload = "",
                                    int timeoutMs = -1);

// Asks the window to show itself and come to the front.
bool EndpointBringToFront(const EndpointAddress& to);

// Waits (at most timeoutMs, -1 = no limit) until the window's thread has answered; the
// window does nothing else. True when it answered: how long it took is how busy it is.
bool EndpointPing(const EndpointAddress& to, int timeoutMs = -1);

}  // namespace zelvo
