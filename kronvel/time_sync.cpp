/*
 * Runs a clock exchange with a time server: Synchronize frees the single connection and starts a
 * connect, the library's callback posts connection events to the window, and HandleMessage sends
 * the request once connected. The answer is judged and applied within the callback, and its result
 * goes back through the window as messages. The two sides share the request state in atomics and
 * the last outcome under a mutex. StartClient has to succeed before Synchronize can connect.
 */
#include "time_sync.h"

#include <thread>

#include "clock_packet.h"
#include "server_address.h"
#include "settings.h"
#include "window_messages.h"
#include "zelvo/scribo_library.h"
#include "zelvo/text_convert.h"

namespace kronvel {
namespace {

const wchar_t* const kModule = L"Kronvel.Client";

}  // namespace

TimeSync::TimeSync(const vantel::VantelApi& api, Clock& clock, SyncView& view,
                   zelvo::MessageWindow& window, zelvo::ScriboLibrary* log)
    : m_api(api),
      m_clock(clock),
      m_view(view),
      m_window(window),
      m_log(log),
      m_pause([](std::chrono::milliseconds ms) { std::this_thread::sleep_for(ms); }) {}

TimeSync::~TimeSync() {
    // With the flag cleared first, ClientEventProc drops events that still arrive while the client
    // is being ended.
    m_bClientReady.exchange(0);
    if (m_hClient && m_api.VantelClientTerm) m_api.VantelClientTerm(m_hClient);
    m_hClient = 0;
}

bool TimeSync::StartClient() {
    if (!m_api.VantelClientInit) return false;
    CLIENT_INIT_PARAMS params{};
    // With a single connection its index is 0 in all calls below, and ClientEventProc ignores
    // events for other indexes.
    params.connectionCount = 1;
    params.maxMessageSize = kClientMessageLimit;
    params.eventProc = &TimeSync::ClientEventProc;
    params.context = this;
    m_hClient = m_api.VantelClientInit(&params);
    if (m_hClient == 0) return false;
    // Raised only once m_hClient holds a usable handle, because SendRequest needs it; events
    // before this point are dropped.
    m_bClientReady.exchange(1);
    return true;
}

// Returns true once connection 0 is unused or closed. Every unsuccessful look requests a
// disconnect and pauses a second, so a connection that stays busy holds the caller for about a
// minute (60 attempts of 1000 ms) before the result is false.
bool TimeSync::FreeConnection() {
    if (!m_api.VantelConnectionStatus || !m_api.VantelDisconnect) return false;
    for (int attempt = 0; attempt < kFreeConnectionAttempts; ++attempt) {
        int state = 0;
        m_api.VantelConnectionStatus(m_hClient, 0, &state);
        if (state == VANTEL_STATE_UNUSED || state == VANTEL_STATE_CLOSED) return true;
        m_api.VantelDisconnect(m_hClient, 0);
        m_pause(std::chrono::milliseconds(1000));
    }
    return false;
}

// Starts the exchange without waiting for an answer: the outcome arrives later through
// HandleMessage. Each way out has to switch the wait cursor off again.
void TimeSync::Synchronize() {
    m_view.SetWaitCursor(true);
    m_view.SaveSettings();
    // Without a client (it failed to start) there is nothing to connect with.
    if (m_hClient == 0 || !FreeConnection()) {
        m_view.SetWaitCursor(false);
        return;
    }
    const ServerAddress address = ParseServerAddress(m_view.AddressText());
    if (address.host.empty()) {
        Trace("no server address: nothing to synchronise with");
    } else if (m_api.VantelClientConnectW) {
        m_api.VantelClientConnectW(m_hClient, 0, zelvo::Utf8ToWide(address.host).c_str(),
                                   address.port);
    }
    m_view.SetWaitCursor(false);
}

// The context is the object that StartClient registered. Connection events are handed to the
// window as lParam, but received data is processed on the spot, so the buffer is used before the
// callback returns.
void TimeSync::ClientEventProc(void* context, int connection, int event, const void* data,
                               uint32_t length) {
    auto* self = static_cast<TimeSync*>(context);
    if (!self || self->m_bClientReady.load() == 0 || connection != 0 || event < 0) return;
    if (event <= VANTEL_EVENT_CONNECTED) {
        self->m_window.Post(WM_NET_EVENT, 0, event);
    } else if (event == VANTEL_EVENT_RECEIVED) {
        self->ProcessAnswer(static_cast<const uint8_t*>(data), length);
    }
}

void TimeSync::SendRequest() {
    const auto t1 = static_cast<uint64_t>(m_clock.Now());
    const ClockBytes request = BuildClockRequest(t1);
    // T1 and both flags are stored before the send, because the answer may reach ProcessAnswer on
    // another thread as soon as the packet is out, and would then be compared with an older T1.
    m_sentT1.store(t1);
    m_requestSent.store(true);
    m_requestOutstanding.store(true);
    if (!m_api.VantelSend) return;
    const void* buffers[1] = {request.data()};
    const uint32_t lengths[1] = {static_cast<uint32_t>(request.size())};
    m_api.VantelSend(m_hClient, 0, buffers, lengths, 1, 1, 0, 0);
}

void TimeSync::ProcessAnswer(const uint8_t* data, uint32_t length) {
    // T4 first, before any other work delays it.
    const int64_t t4 = m_clock.Now();
    // Stays empty until a request has been sent, so "nothing expected" differs from an expected T1
    // of 0.
    std::optional<uint64_t> expected;
    if (m_requestSent.load()) expected = m_sentT1.load();
    Outcome outcome;
    outcome.decision =
        EvaluateAnswer(data, length, expected, t4, g_nRangeMin.load(), g_nRangeMax.load());
    const AnswerVerdict verdict = outcome.decision.verdict;
    const bool ours = verdict != AnswerVerdict::WrongOrigin && verdict != AnswerVerdict::TooShort &&
                      verdict != AnswerVerdict::BadMarkers;
    if (ours) {
        // One answer per request: a repeat of an answer already judged neither moves
        // the clock again nor changes the result that was reported for it.
        if (!m_requestOutstanding.exchange(false)) {
            Trace("repeated answer ignored");
            return;
        }
        // In units of 100 ns, 10,000 make a millisecond: a round trip of 35,000,000 is 3500 ms and
        // exceeds the limit of 30,000,000. A negative value means that our clock was set back
        // between T1 and T4, so it can't be used as a measure either.
        outcome.roundTrip = t4 - static_cast<int64_t>(m_sentT1.load());
        outcome.tooSlow = outcome.roundTrip > kMaxRoundTrip || outcome.roundTrip < 0;
        if (outcome.tooSlow) {
            LogFailure("answer refused: round trip of " +
                       std::to_string(outcome.roundTrip / 10'000) + " ms is longer than " +
                       std::to_string(kMaxRoundTrip / 10'000) + " ms");
        } else if (verdict == AnswerVerdict::Apply) {
            outcome.success = m_clock.Set(outcome.decision.newTime);
        }
    } else if (verdict != AnswerVerdict::WrongOrigin) {
        // Data that is too short or badly marked closes the request, and a later answer to it is
        // then ignored as a repeat. A wrong origin leaves the request open, so the real answer is
        // still judged if it comes.
        m_requestOutstanding.store(false);
    }
    {
        // Stored before the result is posted, since the handler of WM_SYNC_RESULT reads the offset
        // from here.
        std::lock_guard lock(m_outcomeMutex);
        m_lastOutcome = outcome;
    }
    Trace(std::string(VerdictText(outcome.decision.verdict)) + ", offset " +
          std::to_string(outcome.decision.offset) + " x 100 ns" +
          (outcome.decision.verdict == AnswerVerdict::Apply && !outcome.success
               ? ", refused by the system"
               : ""));
    // An answer refused for its round trip says nothing about the clock: a failure.
    const bool inStep = verdict == AnswerVerdict::InStep && !outcome.tooSlow;
    // A verdict of Apply is not enough for Success: the clock must also have accepted the new
    // time.
    const SyncResult result = inStep            ? SyncResult::InStep
                              : outcome.success ? SyncResult::Success
                                                : SyncResult::Failed;
    m_window.Post(WM_SYNC_RESULT, static_cast<zelvo::WPARAM>(result), 0);
    m_window.Post(WM_NET_DISCONNECT, 0, 0);
}

bool TimeSync::HandleMessage(uint32_t msg, zelvo::WPARAM wParam, zelvo::LPARAM lParam) {
    switch (msg) {
        case WM_NET_EVENT:
            // No answer can follow a failed connect, so the synchronisation is finished here
            // instead of through WM_SYNC_RESULT.
            if (lParam == VANTEL_EVENT_CONNECT_FAILED) {
                m_view.SetStatusText(kTextConnectFailed);
                if (m_log) m_log->LogEx(kModule, zelvo::kLogFailure, L"%s", kTextConnectFailed);
                m_view.SyncFinished(SyncResult::Failed);
            } else if (lParam == VANTEL_EVENT_CONNECTED) {
                SendRequest();
            }
            return true;
        case WM_NET_DISCONNECT:
            if (m_api.VantelDisconnect) m_api.VantelDisconnect(m_hClient, 0);
            return true;
        case WM_SYNC_RESULT: {
            const auto result = static_cast<SyncResult>(wParam);
            const char* text = SyncResultText(result);
            m_view.SetStatusText(text);
            if (m_log && result == SyncResult::InStep) {
                const auto last = LastOutcome();
                m_log->LogEx(kModule, zelvo::kLogNotice, L"%s (offset %lld x 100 ns)", text,
                             static_cast<long long>(last ? last->decision.offset : 0));
            } else if (m_log) {
                m_log->LogEx(kModule,
                             result == SyncResult::Success ? zelvo::kLogNotice : zelvo::kLogFailure,
                             L"%s", text);
            }
            m_view.SyncFinished(result);
            return true;
        }
        default:
            return false;
    }
}

std::optional<TimeSync::Outcome> TimeSync::LastOutcome() const {
    std::lock_guard lock(m_outcomeMutex);
    return m_lastOutcome;
}

// The text is passed as an argument and not as the format, so a percent sign in it is harmless.
void TimeSync::LogFailure(const std::string& text) {
    if (m_log) m_log->LogEx(kModule, zelvo::kLogFailure, L"%ls", zelvo::Utf8ToWide(text).c_str());
}

void TimeSync::Trace(const std::string& text) {
    if (m_log) m_log->LogEx(kModule, zelvo::kLogTrace, L"%ls", zelvo::Utf8ToWide(text).c_str());
}

}  // namespace kronvel
