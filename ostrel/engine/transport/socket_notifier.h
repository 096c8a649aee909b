#pragma once
// One process-wide epoll thread that stands in for window-message socket notification:
// it posts the outcome of a non-blocking connect as WM_DVR_CONNECTED and the peer's close
// as WM_DVR_CLOSED to the window registered for the socket.

#include <zelvo/window_message.h>

#include <mutex>
#include <thread>
#include <unordered_map>

namespace zelvo::ostrel {

class SocketNotifier final {
  public:
    // The notifier of the process; its thread starts on first use.
    static SocketNotifier& Instance();

    // Posts WM_DVR_CONNECTED (wParam = socket, lParam = FD_CONNECT | error << 16) once,
    // when the connect on `socket` has finished. Replaces any earlier watch of `socket`.
    // Returns 0 or an errno value.
    int WatchConnect(int socket, zelvo::MessageWindow* window);
    // Posts WM_DVR_CLOSED (wParam = socket, lParam = FD_CLOSE) once, when the peer has
    // closed its side or the connection failed. Replaces any earlier watch of `socket`.
    // After an orderly close of the peer the message waits, as the platform's close
    // notification does, until the bytes that came before the close have been read.
    int WatchClose(int socket, zelvo::MessageWindow* window);
    // Stops watching `socket`; once it returns nothing more is posted for it.
    void Unwatch(int socket);

    ~SocketNotifier();
    SocketNotifier(const SocketNotifier&) = delete;
    SocketNotifier& operator=(const SocketNotifier&) = delete;

  private:
    SocketNotifier();
    int Watch(int socket, zelvo::MessageWindow* window, bool connect);
    void Run();
    // Under m_mutex: posts the watch's message and forgets the watch.
    void Report(int socket, int error);
    // Under m_mutex: reports the draining sockets that stayed empty for a whole check.
    void CheckDraining();

    struct Watcher {
        zelvo::MessageWindow* window = nullptr;
        bool connect = false;
    };
    int m_epoll = -1;
    int m_wake = -1;     // eventfd that ends the thread
    std::mutex m_mutex;  // guards m_watchers; held while posting so Unwatch is final
    std::unordered_map<int, Watcher> m_watchers;
    // Close watches whose peer has closed while bytes were still unread: socket ->
    // whether the last check already found the socket empty.
    std::unordered_map<int, bool> m_draining;
    std::thread m_thread;
};

}  // namespace zelvo::ostrel
