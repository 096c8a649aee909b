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

inline constexpr uint32_t kClientMessageLimit = 104'857'600;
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
