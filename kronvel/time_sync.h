#pragma once
// One synchronisation with the time server through libVantel: the client object, the
// connect, the request on "connected", the answer judged and applied on the library's
// thread, and the results posted back to the window thread. Every synchronisation that
// connects ends in exactly one outcome: an answer judged, a failed connect, a connection
// that closed first, or no connection or answer within its bound.

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "clock.h"
#include "clock_offset.h"
#include "sync_log.h"
#include "sync_rules.h"
#include "vantel_binding.h"
#include "zelvo/window_message.h"

namespace zelvo::kronvel {

inline constexpr const char* kTextConnectFailed = "Server connection failed.";
inline constexpr const char* kTextSyncSuccess = "Synchronization success.";
inline constexpr const char* kTextSyncFailed = "Synchronization failed.";

// Word 3 of the client's parameter block: the longest message the connection takes. The
// answer is 48 bytes; a limit of 100 MiB let a server make us buffer 100 MiB for it.
inline constexpr uint32_t kClientMessageLimit = 4096;
// An answer whose round trip (T4 - T1 on our own clock) is longer than this is refused:
// the offset of a slow exchange is only known to within half its round trip. 3 s is the
// usual maximum delay of NTP clients. In 100-ns units.
inline constexpr int64_t kMaxRoundTrip = 3 * 10'000'000LL;
inline constexpr int kFreeConnectionAttempts = 60;

// How long a synchronisation waits before it counts as failed: for the connection (the
// library gives up a connect after 10 s itself), then for the answer once the request
// is out (an answer later than kMaxRoundTrip would be refused anyway).
inline constexpr std::chrono::milliseconds kConnectBound{15'000};
inline constexpr std::chrono::milliseconds kAnswerBound{5'000};

// What a synchronisation needs of the window.
class SyncView {
  public:
    virtual ~SyncView() = default;
    virtual void SaveSettings() = 0;
    virtual std::string AddressText() const = 0;
    virtual void SetStatusText(const std::string& text) = 0;
    virtual void SetWaitCursor(bool on) = 0;
    // The outcome of a synchronisation that reached an end (a retry may follow).
    virtual void SyncFinished(SyncResult) {}
};

class TimeSync final {
  public:
    // Results are posted to `window`, whose handler passes them to HandleMessage; lines
    // go to `log` (none: nothing is logged), identical ones rate-limited.
    TimeSync(const vantel::binding::VantelApi& api, Clock& clock, SyncView& view,
             zelvo::MessageWindow& window, SyncLog* log = nullptr);
    // Ends the client first, so that no callback reaches a window that is gone.
    ~TimeSync();
    TimeSync(const TimeSync&) = delete;
    TimeSync& operator=(const TimeSync&) = delete;

    bool StartClient();
    void Synchronize();
    // Handles WM_NET_EVENT, WM_NET_DISCONNECT, WM_SYNC_RESULT and the tick of its bound
    // timer; false for others.
    bool HandleMessage(uint32_t msg, zelvo::WPARAM wParam, zelvo::LPARAM lParam);

    static void ClientEventProc(void* context, int connection, int event, const void* data,
                                uint32_t length);

    // The judgement of the last synchronisation that ended, for the log and for tests.
    struct Outcome {
        AnswerDecision decision;
        bool answered = false;  // an answer was judged (else: closed, timed out, busy)
        bool success = false;
        int64_t roundTrip = 0;  // T4 - T1, in 100-ns units
        bool tooSlow = false;   // refused for its round trip
        std::string detail;     // what was found, for the one log line of the outcome
    };
    std::optional<Outcome> LastOutcome() const;

    // True from the connect until the synchronisation's outcome is decided.
    bool Pending() const { return m_phase.load() != kIdle; }

    // The pause between attempts to free a busy connection (tests shorten it).
    void SetPause(std::function<void(std::chrono::milliseconds)> pause) {
        m_pause = std::move(pause);
    }
    // The bounds on the wait for the connection and the answer (tests shorten them).
    void SetBounds(std::chrono::milliseconds connect, std::chrono::milliseconds answer) {
        m_connectBound = connect;
        m_answerBound = answer;
    }

    VANTEL_HANDLE m_hClient = 0;
    std::atomic<int32_t> m_bClientReady{0};

  private:
    // Where the synchronisation under way is. Whoever moves it back to kIdle (the
    // library's thread with an answer or a close, the window thread with a failed
    // connect or an expired bound) decides its one outcome.
    static constexpr int kIdle = 0;
    static constexpr int kConnecting = 1;
    static constexpr int kAwaitingAnswer = 2;
    bool EndPhase(int from) { return m_phase.compare_exchange_strong(from, kIdle); }

    void SendRequest();
    void ProcessAnswer(const uint8_t* data, uint32_t length);
    void OnConnectionClosed();
    void OnBoundExpired();
    void EndWith(Outcome outcome, SyncResult result);
    void Report(SyncResult result);
    bool FreeConnection();
    void Log(int level, const std::string& text);

    const vantel::binding::VantelApi& m_api;
    Clock& m_clock;
    SyncView& m_view;
    zelvo::MessageWindow& m_window;
    std::optional<ThrottledLog> m_log;
    std::function<void(std::chrono::milliseconds)> m_pause;
    std::chrono::milliseconds m_connectBound = kConnectBound;
    std::chrono::milliseconds m_answerBound = kAnswerBound;

    std::atomic<int> m_phase{kIdle};

    // T1 of the request sent last; an answer must carry it back.
    std::atomic<uint64_t> m_sentT1{0};
    std::atomic<bool> m_requestSent{false};  // any request so far

    mutable std::mutex m_outcomeMutex;
    std::optional<Outcome> m_lastOutcome;
    std::string m_target;  // host:port of the synchronisation under way
};

}  // namespace zelvo::kronvel
