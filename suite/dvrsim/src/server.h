#pragma once
// The simulated DVR: a control port P and a data port P+2, one thread per connection.

#include <atomic>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "options.h"
#include "recordings.h"

namespace zelvo::dvrsim {

// One flushed line per event, from any thread.
class RequestLog final {
  public:
    explicit RequestLog(std::FILE* out) : m_out(out) {}
    void Line(const std::string& text);

  private:
    std::mutex m_mutex;
    std::FILE* m_out;
};

class Server final {
  public:
    Server(const Options& options, const RecordingSet& recordings, RequestLog& log);
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Binds and listens; false with `error` set when a port cannot be opened.
    bool Listen(std::string* error);
    // Accepts and serves until `stopFd` becomes readable, then ends every connection.
    void Run(int stopFd);

  private:
    struct Connection;
    struct DataSession;
    class DelayedSender;
    // One accepted connection, on its own thread, until it ends.
    void Serve(Connection& c);
    void ServeControl(Connection& c);
    // The data port: one handler per request type.
    void ServeData(Connection& c);
    bool OnSearch(Connection& c, DataSession& session, const uint8_t* frame, size_t size);
    bool OnTransfer(Connection& c, DataSession& session, const uint8_t* frame, size_t size);
    bool OnBlockRequest(Connection& c, DataSession& session, const uint8_t* frame, size_t size);
    // The endless-list faults: parts without a last part until the client goes away.
    bool SendEndlessList(Connection& c, bool dayList, const std::vector<dvr::DayEntry>& days,
                         const std::vector<dvr::FileEntry>& files, const dvr::DvrDate& day);
    // Runs `handle` for every whole frame received on `c` until the peer closes, the server
    // stops or `handle` returns false.
    template <typename Handler>
    void FrameLoop(Connection& c, Handler handle);
    bool WriteFrame(Connection& c, const uint8_t* data, size_t size);
    // Bytes to the peer, now or, with the latency fault, at their time.
    bool Send(Connection& c, const uint8_t* data, size_t size);
    bool SendList(Connection& c, bool dayList, const std::vector<dvr::DayEntry>* days,
                  const std::vector<dvr::FileEntry>* files, const dvr::DvrDate& day);
    bool LoggedIn(const std::string& peer);
    bool PauseMs(int ms);  // false when the server stops meanwhile

    const Options& m_options;
    const RecordingSet& m_recordings;
    RequestLog& m_log;
    int m_controlFd = -1;
    int m_dataFd = -1;
    int m_stopFd = -1;
    std::atomic<bool> m_stopping{false};

    std::mutex m_mutex;                     // guards the members below
    std::map<std::string, int> m_loggedIn;  // peer address -> logged-in control connections
    std::vector<std::unique_ptr<Connection>> m_connections;
    std::vector<std::thread> m_threads;

    std::atomic<bool> m_wrongNumberDone{false};
    std::atomic<bool> m_wrongLengthDone{false};
    std::atomic<bool> m_dropDone{false};
    std::atomic<bool> m_lateDone{false};
};

}  // namespace zelvo::dvrsim
