#pragma once
// One synchronisation with the time server through libVantel: the client object, the
// connect, the request on "connected", the answer judged and applied on the library's
// thread, and the results posted back to the window thread.

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "clock.h"
#include "clock_offset.h"
#include "sync_rules.h"
#include "vantel_binding.h"
#include "zelvo/window_message.h"

namespace zelvo {
class ScriboLibrary;
}

namespace kronvel {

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
    // Results are posted to `window`, whose handler passes them to HandleMessage.
    TimeSync(const vantel::VantelApi& api, Clock& clock, SyncView& view,
             zelvo::MessageWindow& window, zelvo::ScriboLibrary* log = nullptr);
    // Ends the client first, so that no callback reaches a window that is gone.
    ~TimeSync();
    TimeSync(const TimeSync&) = delete;
    TimeSync& operator=(const TimeSync&) = delete;

    bool StartClient();
    void Synchronize();
    // Handles WM_NET_EVENT, WM_NET_DISCONNECT and WM_SYNC_RESULT; false for others.
    bool HandleMessage(uint32_t msg, zelvo::WPARAM wParam, zelvo::LPARAM lParam);

    static void ClientEventProc(void* context, int connection, int event, const void* data,
                                uint32_t length);

    // The judgement of the last answer, for the log and for tests.
    struct Outcome {
        AnswerDecision decision;
        bool success = false;
        int64_t roundTrip = 0;  // T4 - T1, in 100-ns units
        bool tooSlow = false;   // refused for its round trip
    };
    std::optional<Outcome> LastOutcome() const;

    // The pause between attempts to free a busy connection (tests shorten it).
    void SetPause(std::function<void(std::chrono::milliseconds)> pause) {
        m_pause = std::move(pause);
    }

    VANTEL_HANDLE m_hClient = 0;
    std::atomic<int32_t> m_bClientReady{0};

  private:
    void SendRequest();
    void ProcessAnswer(const uint8_t* data, uint32_t length);
    bool FreeConnection();
    void Trace(const std::string& text);
    void LogFailure(const std::string& text);

    const vantel::VantelApi& m_api;
    Clock& m_clock;
    SyncView& m_view;
    zelvo::MessageWindow& m_window;
    zelvo::ScriboLibrary* m_log;
    std::function<void(std::chrono::milliseconds)> m_pause;

    // T1 of the request sent last; an answer must carry it back.
    std::atomic<uint64_t> m_sentT1{0};
    std::atomic<bool> m_requestSent{false};         // any request so far
    std::atomic<bool> m_requestOutstanding{false};  // the last one still unanswered

    mutable std::mutex m_outcomeMutex;
    std::optional<Outcome> m_lastOutcome;
};

}  // namespace kronvel
