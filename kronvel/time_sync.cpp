/*
 * Runs one clock synchronisation at a time over connection 0 of the client library. Synchronize
 * starts a connect, the library's callback advances m_phase from kConnecting to kAwaitingAnswer,
 * the window's message handler sends the request, and the answer is judged in the callback, which
 * may set the clock. An answer, a close or an expired bound must first end the phase it belongs
 * to, so only one of them reports. Outcomes are kept under m_outcomeMutex and announced by posted
 * messages. StartClient has to succeed before Synchronize can connect.
 */
#include "time_sync.h"

#include <cstring>
#include <thread>

#include "clock_packet.h"
#include "server_address.h"
#include "settings.h"
#include "window_messages.h"
#include "zelvo/scribo_library.h"
#include "zelvo/text_convert.h"

namespace zelvo::kronvel {
namespace {

std::string Offset(int64_t offset) {
    return "offset " + std::to_string(offset) + " x 100 ns";
}

// Times are in units of 100 ns, so 10,000 make a millisecond; the division truncates, and 19,999
// reads as 1 ms.
std::string Milliseconds(int64_t fileTime) {
    return std::to_string(fileTime / 10'000) + " ms";
}

// Rounds up, so 1,500 ms reads as 2 s and a positive bound below a second never reads as 0 s.
std::string Seconds(std::chrono::milliseconds bound) {
    return std::to_string((bound.count() + 999) / 1000) + " s";
}

std::string ErrnoText(int error) {
    return std::string(std::strerror(error)) + " (errno " + std::to_string(error) + ")";
}

// What a judged answer says, for the line that reports its outcome.
std::string AnswerDetail(const TimeSync::Outcome& outcome, int setError, uint32_t length) {
    const AnswerDecision& d = outcome.decision;
    // Tested before the verdict, because a slow answer can still carry Apply or InStep, whose
    // texts would hide why it was not used.
    if (outcome.tooSlow) {
        return "round trip of " + Milliseconds(outcome.roundTrip) + " is longer than " +
               Milliseconds(kMaxRoundTrip) + ", so its " + Offset(d.offset) + " is not used";
    }
    switch (d.verdict) {
        case AnswerVerdict::Apply:
            if (outcome.success) {
                return Offset(d.offset) + ", round trip " + Milliseconds(outcome.roundTrip);
            }
            // Slow answers have already returned, so an Apply without success here means that the
            // clock refused to be set.
            return "correction of " + Offset(d.offset) +
                   " refused by the system: " + ErrnoText(setError);
        case AnswerVerdict::TooShort:
            return std::string(VerdictText(d.verdict)) + ": " + std::to_string(length) + " bytes";
        case AnswerVerdict::OutOfRange:
            return std::string(VerdictText(d.verdict)) + ": " + std::to_string(d.seconds) +
                   " s, range " + std::to_string(g_nRangeMin.load()) + " to " +
                   std::to_string(g_nRangeMax.load()) + " s";
        case AnswerVerdict::InStep:
        case AnswerVerdict::Overflow:
            return Offset(d.offset);
        case AnswerVerdict::BadMarkers:
        case AnswerVerdict::WrongOrigin:
            break;
    }
    return VerdictText(d.verdict);
}

}  // namespace

TimeSync::TimeSync(const vantel::binding::VantelApi& api, Clock& clock, SyncView& view,
                   zelvo::MessageWindow& window, SyncLog* log)
    : m_api(api),
      m_clock(clock),
      m_view(view),
      m_window(window),
      m_pause([](std::chrono::milliseconds ms) { std::this_thread::sleep_for(ms); }) {
    // Without a log m_log stays empty and Log() drops its lines.
    if (log) m_log.emplace(*log);
}

TimeSync::~TimeSync() {
    // The flag goes down before the client is terminated, so an event raised during termination
    // returns at the check in ClientEventProc.
    m_bClientReady.exchange(0);
    if (m_hClient && m_api.VantelClientTerm) m_api.VantelClientTerm(m_hClient);
    m_hClient = 0;
}

bool TimeSync::StartClient() {
    if (!m_api.VantelClientInit) {
        Log(zelvo::kLogFailure,
            "No synchronisation: libVantel.so or its entry VantelClientInit is missing.");
        return false;
    }
    CLIENT_INIT_PARAMS params{};
    // The single connection has index 0, which is why the calls below pass 0 and the callback
    // ignores other indexes.
    params.connectionCount = 1;
    params.maxMessageSize = kClientMessageLimit;
    params.eventProc = &TimeSync::ClientEventProc;
    // The library gets a raw pointer to this object, which must therefore stay at its address
    // until the client is terminated.
    params.context = this;
    m_hClient = m_api.VantelClientInit(&params);
    if (m_hClient == 0) {
        Log(zelvo::kLogFailure, "No synchronisation: VantelClientInit made no client.");
        return false;
    }
    // Raised last: ClientEventProc drops events that arrive before the handle is stored.
    m_bClientReady.exchange(1);
    return true;
}

// Blocks the caller: each attempt that finds the connection in use disconnects it and pauses for a
// second before looking again. A missing library entry counts as not free.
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

// Returns as soon as a connect is started; the outcome arrives later through HandleMessage. Each
// way out has to switch the wait cursor off again.
void TimeSync::Synchronize() {
    m_view.SetWaitCursor(true);
    m_view.SaveSettings();
    // One still waiting is given up for this one: closing its connection below ends it.
    if (m_phase.exchange(kIdle) != kIdle) Log(zelvo::kLogTrace, "earlier synchronisation given up");
    // The early returns below set no new timer, so the earlier run's bound has to be removed here.
    m_window.KillTimer(kBoundTimerId);
    if (m_log) m_log->Flush();
    // Without a client (it failed to start) there is nothing to connect with.
    if (m_hClient == 0) {
        m_view.SetWaitCursor(false);
        return;
    }
    if (!FreeConnection()) {
        m_view.SetWaitCursor(false);
        Outcome outcome;
        outcome.detail = "connection 0 of libVantel.so is still busy after " +
                         std::to_string(kFreeConnectionAttempts) + " attempts to close it";
        // The phase is already idle here, so the outcome is posted without ending a phase first.
        EndWith(std::move(outcome), SyncResult::Failed);
        return;
    }
    const ServerAddress address = ParseServerAddress(m_view.AddressText());
    if (address.host.empty()) {
        Log(zelvo::kLogTrace, "no server address: nothing to synchronise with");
    } else if (m_api.VantelClientConnectW) {
        {
            // OnConnectionClosed reads m_target from within the library's callback, hence the
            // lock.
            std::lock_guard lock(m_outcomeMutex);
            m_target = address.host + ":" + std::to_string(address.port);
        }
        // Phase and timer come before the connect call, because the callback may run before that
        // call returns. It would find kIdle otherwise, the phase would not advance, and no request
        // would be sent.
        m_phase = kConnecting;
        m_window.SetTimer(kBoundTimerId, static_cast<int>(m_connectBound.count()));
        m_api.VantelClientConnectW(m_hClient, 0, zelvo::Utf8ToWide(address.host).c_str(),
                                   address.port);
    }
    m_view.SetWaitCursor(false);
}

void TimeSync::ClientEventProc(void* context, int connection, int event, const void* data,
                               uint32_t length) {
    auto* self = static_cast<TimeSync*>(context);
    if (!self || self->m_bClientReady.load() == 0 || connection != 0 || event < 0) return;
    if (event == VANTEL_EVENT_CONNECTED) {
        // Only a connect still under way advances. If its bound has expired, the phase stays idle
        // and HandleMessage sends nothing for this event.
        int from = kConnecting;
        self->m_phase.compare_exchange_strong(from, kAwaitingAnswer);
    } else if (event == VANTEL_EVENT_DISCONNECTED) {
        self->OnConnectionClosed();
    }
    if (event <= VANTEL_EVENT_CONNECTED) {
        self->m_window.Post(WM_NET_EVENT, 0, event);
    } else if (event == VANTEL_EVENT_RECEIVED) {
        // Judged directly in the callback; a detour through the window's queue would add its delay
        // to the measured receive time.
        self->ProcessAnswer(static_cast<const uint8_t*>(data), length);
    }
}

void TimeSync::SendRequest() {
    const auto t1 = static_cast<uint64_t>(m_clock.Now());
    const ClockBytes request = BuildClockRequest(t1);
    // T1 is stored before the flag, and both before the send: the answer can arrive before
    // VantelSend returns, and ProcessAnswer needs them to match it.
    m_sentT1.store(t1);
    m_requestSent.store(true);
    // If the entry is missing nothing goes out, and the answer bound set by HandleMessage ends the
    // wait.
    if (!m_api.VantelSend) return;
    const void* buffers[1] = {request.data()};
    const uint32_t lengths[1] = {static_cast<uint32_t>(request.size())};
    m_api.VantelSend(m_hClient, 0, buffers, lengths, 1, 1, 0, 0);
}

void TimeSync::ProcessAnswer(const uint8_t* data, uint32_t length) {
    // T4 first, before any other work delays it.
    const int64_t t4 = m_clock.Now();
    // Stays empty until a first request has been made; after that it holds the T1 of the latest
    // one.
    std::optional<uint64_t> expected;
    if (m_requestSent.load()) expected = m_sentT1.load();
    Outcome outcome;
    outcome.answered = true;
    outcome.decision =
        EvaluateAnswer(data, length, expected, t4, g_nRangeMin.load(), g_nRangeMax.load());
    const AnswerVerdict verdict = outcome.decision.verdict;
    // An answer to another request is not this synchronisation's; its bound still runs.
    // Lines without numbers, so that a flood of them is rate-limited.
    if (verdict == AnswerVerdict::WrongOrigin) {
        Log(zelvo::kLogTrace, "message ignored: it does not answer the last request");
        return;
    }
    // One outcome per synchronisation: a repeat of an answer already judged, or anything
    // after the outcome, neither moves the clock nor changes what was reported.
    if (!EndPhase(kAwaitingAnswer)) {
        Log(zelvo::kLogTrace,
            std::string("message ignored: no answer is awaited (") + VerdictText(verdict) + ")");
        return;
    }
    const bool stamped = verdict != AnswerVerdict::TooShort && verdict != AnswerVerdict::BadMarkers;
    if (stamped) {
        // Both times come from the local clock. T1 = 1,000,000 and T4 = 1,250,000 give 250,000,
        // reported as 25 ms. A negative result means the clock was moved back in between, so the
        // measurement is useless.
        outcome.roundTrip = t4 - static_cast<int64_t>(m_sentT1.load());
        outcome.tooSlow = outcome.roundTrip > kMaxRoundTrip || outcome.roundTrip < 0;
    }
    if (verdict == AnswerVerdict::Apply && !outcome.tooSlow) {
        outcome.success = m_clock.Set(outcome.decision.newTime);
    }
    // Built after the clock was set, since the text depends on success and tooSlow; the system
    // error is fetched only when no correction was made.
    outcome.detail = AnswerDetail(outcome, outcome.success ? 0 : m_clock.SetError(), length);
    // An answer refused for its round trip says nothing about the clock: a failure.
    const bool inStep = verdict == AnswerVerdict::InStep && !outcome.tooSlow;
    const SyncResult result = inStep            ? SyncResult::InStep
                              : outcome.success ? SyncResult::Success
                                                : SyncResult::Failed;
    EndWith(std::move(outcome), result);
}

// A close while still connecting is left alone here; the connect-failed event or the connect bound
// reports that case.
void TimeSync::OnConnectionClosed() {
    // A close after the outcome is ours (the disconnect that follows every answer).
    if (!EndPhase(kAwaitingAnswer)) return;
    Outcome outcome;
    {
        // The block releases the lock before EndWith, which takes the same mutex.
        std::lock_guard lock(m_outcomeMutex);
        outcome.detail = "the connection to " + m_target +
                         " closed before an answer came (closed by the server, or it sent a "
                         "message longer than " +
                         std::to_string(kClientMessageLimit) + " bytes)";
    }
    EndWith(std::move(outcome), SyncResult::Failed);
}

void TimeSync::OnBoundExpired() {
    // The timer would tick again if it were not removed.
    m_window.KillTimer(kBoundTimerId);
    std::string target;
    {
        std::lock_guard lock(m_outcomeMutex);
        target = m_target;
    }
    Outcome outcome;
    // One timer id serves both bounds, so the phase tells which of them ran out. If neither phase
    // can be ended, an outcome came first and there is nothing to report.
    if (EndPhase(kConnecting)) {
        outcome.detail = "no connection to " + target + " within " + Seconds(m_connectBound);
    } else if (EndPhase(kAwaitingAnswer)) {
        outcome.detail = "no answer from " + target + " within " + Seconds(m_answerBound);
    } else {
        return;
    }
    EndWith(std::move(outcome), SyncResult::Failed);
}

void TimeSync::EndWith(Outcome outcome, SyncResult result) {
    {
        std::lock_guard lock(m_outcomeMutex);
        // Stored before posting: the message carries only the result code, and Report fetches the
        // detail from here.
        m_lastOutcome = std::move(outcome);
    }
    m_window.Post(WM_SYNC_RESULT, static_cast<zelvo::WPARAM>(result), 0);
    // Posted rather than called, so the disconnect happens in HandleMessage and not inside the
    // library's callback when an answer ends the run.
    m_window.Post(WM_NET_DISCONNECT, 0, 0);
}

void TimeSync::Report(SyncResult result) {
    // An answer or a close leaves the bound running, so it is stopped here.
    m_window.KillTimer(kBoundTimerId);
    const char* text = SyncResultText(result);
    m_view.SetStatusText(text);
    // One line per outcome: what happened and why.
    const auto last = LastOutcome();
    const std::string detail = last && !last->detail.empty() ? " (" + last->detail + ")" : "";
    Log(result == SyncResult::Failed ? zelvo::kLogFailure : zelvo::kLogNotice, text + detail);
    m_view.SyncFinished(result);
}

// Returns true for messages it has consumed; false leaves them to other handlers, including ticks
// of timers with another id.
bool TimeSync::HandleMessage(uint32_t msg, zelvo::WPARAM wParam, zelvo::LPARAM lParam) {
    switch (msg) {
        case WM_NET_EVENT:
            if (lParam == VANTEL_EVENT_CONNECT_FAILED) {
                m_view.SetStatusText(kTextConnectFailed);
                // Only the connect under way has an outcome to report.
                if (EndPhase(kConnecting)) {
                    m_window.KillTimer(kBoundTimerId);
                    std::string target;
                    {
                        std::lock_guard lock(m_outcomeMutex);
                        target = m_target;
                    }
                    Log(zelvo::kLogFailure, std::string(kTextConnectFailed) + " (" + target + ")");
                    m_view.SyncFinished(SyncResult::Failed);
                }
            } else if (lParam == VANTEL_EVENT_CONNECTED && m_phase.load() == kAwaitingAnswer) {
                SendRequest();
                // Reuses the timer id, so the answer bound takes the place of the connect bound.
                m_window.SetTimer(kBoundTimerId, static_cast<int>(m_answerBound.count()));
            }
            return true;
        case WM_NET_DISCONNECT:
            if (m_api.VantelDisconnect) m_api.VantelDisconnect(m_hClient, 0);
            return true;
        case WM_SYNC_RESULT:
            Report(static_cast<SyncResult>(wParam));
            return true;
        case zelvo::WM_TIMER:
            if (wParam != kBoundTimerId) return false;
            OnBoundExpired();
            return true;
        default:
            return false;
    }
}

// Returns a copy made under the lock, so a later outcome cannot change it in the caller's hands;
// empty until EndWith has stored one.
std::optional<TimeSync::Outcome> TimeSync::LastOutcome() const {
    std::lock_guard lock(m_outcomeMutex);
    return m_lastOutcome;
}

void TimeSync::Log(int level, const std::string& text) {
    if (m_log) m_log->Write(level, text);
}

}  // namespace zelvo::kronvel
