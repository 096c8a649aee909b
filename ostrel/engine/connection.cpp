// Session life: the two links, login and its wait, lost links, closing, the engine
// states and what each makes usable.

#include <QCoreApplication>
#include <cerrno>
#include <chrono>
#include <optional>
#include <thread>
#include <utility>

#include "control_link_wnd.h"
#include "ostrel_engine.h"

namespace zelvo::ostrel {

using namespace dvr;

void COstrelEngine::OpenSession(const std::string& address, int port, int channel) {
    if (!m_pDataLink) {
        m_pDataLink = std::make_unique<CDvrLink>();
        m_pDataLink->Configure(m_window.get(), kDataLinkCapacity);
    }
    m_params.SetChannel(channel);
    m_bLoggedIn = 0;  // this session's login is still to come
    m_bSessionOpen = true;
    m_strSessionHost = address;
    m_nSessionPort = port;
    m_bDataUnresolved = false;
    m_nDataFrames = 0;
    m_pControlWnd->OpenControl(address, port);
    // A connect that fails at once (refused, a name that does not resolve) reports no
    // outcome of its own; it is handled as the failed attempt that it is.
    if (const int error = m_pDataLink->Connect(address, port + 2); error != 0) {
        m_bDataUnresolved = error < 0;
        m_window->Post(WM_DVR_CONNECTED, 0,
                       MakeSocketEvent(FD_CONNECT, error > 0 ? error : EHOSTUNREACH));
    }
}

bool COstrelEngine::CloseSession(int state) {
    return CloseSessionFor(state, {.kind = EndKind::StoppedByUser});
}

bool COstrelEngine::CloseSessionFor(int state, const EndCause& cause) {
    if (state == STATE_TRANSFERRING && StopTransfer(true)) return true;
    if (m_pDataLink) m_pDataLink->Disconnect();
    m_pControlWnd->CloseControl();
    m_bConnected = 0;
    m_jobEndCause = cause;
    SetUiState(STATE_IDLE);
    m_bLoggedIn = 0;
    SessionEndedBy(cause);
    return false;
}

void COstrelEngine::SessionEndedBy(const EndCause& cause) {
    if (!std::exchange(m_bSessionOpen, false)) return;
    Emit(SessionEnded{cause});
}

void COstrelEngine::EmptyRows() {
    m_arrRows.clear();
    m_rowRecords.clear();
    m_rowsByFile.clear();
    m_changedRows.clear();
    m_nRowsCompleted = 0;
    m_nListItems = 0;
    m_pView->ShowTransferList({});
}

void COstrelEngine::SetUiState(int state) {
    m_nUiState = state;
    // A job ends with the state that ends it; its rows still stand, so that every file
    // that has not ended ends with the job.
    if (state == STATE_IDLE || state == STATE_TRANSFER_ENDED || state == STATE_QUEUE_EMPTY) {
        EndJob(std::exchange(m_jobEndCause, {}));
    }
    // The state table: one row per state, one named column per control.
    using enum Usable;
    ControlStates c;
    c.state = state;
    switch (state) {
        case STATE_IDLE:
            c = {.state = state,
                 .serverTree = On,
                 .calendarWindow = Off,
                 .channelTree = Off,
                 .transfer = Off,
                 .stop = Off,
                 .option = On,
                 .searchModeList = Off};
            m_calendar.EnableInput(0);
            Emit(StateChanged{c});
            EmptyRows();
            m_pView->SetChannelTreeBusy(m_bBusyCursor != 0);
            return;
        case STATE_CONNECTED:
            c = {.state = state,
                 .serverTree = On,
                 .calendarWindow = On,
                 .channelTree = Off,
                 .transfer = Off,
                 .stop = Off,
                 .option = Unchanged,
                 .searchModeList = On};
            Emit(StateChanged{c});
            m_pView->FillSearchModes(m_params.DvrKind(), m_params.SearchMode());
            return;
        case STATE_DAYS_LOADED:
        case STATE_FILES_LOADED: {
            const Usable files = state == STATE_FILES_LOADED ? On : Off;
            c = {.state = state,
                 .serverTree = On,
                 .calendarWindow = On,
                 .channelTree = files,
                 .transfer = files,
                 .stop = Off,
                 .option = Unchanged,
                 .searchModeList = Unchanged};
            m_calendar.EnableInput(1);
            Emit(StateChanged{c});
            EmptyRows();
            return;
        }
        case STATE_TRANSFERRING:
            BuildQueueFromSelection();
            return;
        case STATE_TRANSFER_ENDED:
        case STATE_QUEUE_EMPTY:
            c = {.state = state,
                 .serverTree = On,
                 .calendarWindow = On,
                 .channelTree = On,
                 .transfer = On,
                 .stop = Off,
                 .option = On,
                 .searchModeList = On};
            Emit(StateChanged{c});
            EmptyRows();
            return;
        default:
            return;
    }
}

void COstrelEngine::SendLogin() {
    const SERVER_RECORD* record = m_params.FindServer(0, m_params.ServerName(), kFindByName);
    if (record) m_pControlWnd->Send(BuildLogin(record->szUser, record->szPassword));
}

void COstrelEngine::PumpOneMessage() {
    zelvo::PumpOneMessage();
}

void COstrelEngine::OnDataConnected(zelvo::LPARAM eventWord) {
    if (!m_pDataLink) return;
    m_nDataConnectError = SocketErrorOf(eventWord);
    m_bConnected = m_nDataConnectError == 0;
    if (!m_bConnected) {
        const EndCause cause = ConnectCause(Link::Data, m_strSessionHost, m_nSessionPort + 2,
                                            m_bDataUnresolved ? -1 : m_nDataConnectError);
        // The failed socket is closed, so that the next attempt starts with a fresh one.
        m_pDataLink->Disconnect();
        if (!m_params.ServerName().empty()) {
            Ask({.kind = QuestionKind::ConnectionFailed, .cause = cause});
        }
        m_jobEndCause = cause;
        SetUiState(STATE_IDLE);
        m_pView->MarkAllServersDisconnected();
        m_bConnected = 0;
        SessionEndedBy(cause);
        return;
    }
    m_pView->MarkServerConnected(m_params.ServerName());
    m_pDataLink->Start(this);
    SetUiState(STATE_CONNECTED);
    m_bAutoSelect = 1;

    // The login reply comes on the control link; its messages are handled from here.
    for (int pass = 0; !m_bLoggedIn; ++pass) {
        if (!m_bConnected) return;  // the session ended while waiting
        if (pass >= LOGIN_WAIT_PASSES) {
            const EndCause cause = LoginWaitCause();
            Ask({.kind = QuestionKind::ControlConnectionError, .cause = cause});
            CloseSessionFor(m_nUiState, cause);
            return;
        }
        PumpOneMessage();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!m_bConnected) return;

    ClearSearchLists(true, true);
    m_bHaveSearchDay = false;  // a new session starts on the command line's day
    m_bScanRunning = false;    // nothing of an earlier link is still on its way
    m_bRescanWanted = false;
    RequestDayList();
    if (m_params.TimeStart() == 0) {
        m_calendar.EnableInput(1);
        ControlStates c;
        c.state = m_nUiState;
        c.calendarWindow = Usable::On;
        Emit(ControlsChanged{c});
    } else {
        m_calendar.ShowDate(m_params.TimeStart());
    }
    m_pView->RepaintCalendar();
}

void COstrelEngine::OnDvrFrame(zelvo::WPARAM frameEvent, const uint8_t* frame) {
    auto* event = reinterpret_cast<zelvo::ManualResetEvent*>(frameEvent);
    // A frame of the data link carries its event; a login reply forwarded by the control
    // window carries none. Anything else is not a frame of a link we hold.
    if (event && (!m_pDataLink || event != m_pDataLink->FrameEvent())) return;
    if (event) ++m_nDataFrames;
    // The control link often logs in before the data link's connect is handled here: a
    // login reply forwarded by the control window counts whatever the data link's state.
    const bool forwardedLogin =
        !event && frame &&
        (FrameType(frame) == DVR_LOGIN_REPLY_VADA || FrameType(frame) == DVR_LOGIN_REPLY_DVR);
    if ((m_bConnected || forwardedLogin) && frame) {
        const uint32_t length = FrameLength(frame);
        switch (FrameType(frame)) {
            case DVR_LOGIN_REPLY_VADA:
            case DVR_LOGIN_REPLY_DVR:
                if (event) break;  // login replies come from the control window only
                if (const auto reply = ReadLoginReply(frame, length)) {
                    m_nChannelCount = reply->channelCount;
                    m_bWideMasks = reply->wideMasks;
                    m_params.SetDvrKind(reply->dvrKind);
                    m_pView->FillSearchModes(m_params.DvrKind(), m_params.SearchMode());
                    const bool first = !m_bLoggedIn;
                    m_bLoggedIn = 1;
                    if (first && m_bSessionOpen) {
                        Emit(SessionStarted{m_params.ServerName(), m_strSessionHost, m_nSessionPort,
                                            m_nChannelCount, m_params.DvrKind()});
                    }
                }
                break;
            case DVR_DAY_LIST:
            case DVR_DAY_LIST_EX:
                OnDayListFrame(frame);
                break;
            case DVR_FILE_LIST:
                OnFileListFrame(frame);
                break;
            case DVR_FILE_INFO:
                OnFileInfo(frame);
                break;
            default:
                break;
        }
    }
    if (event) event->Set();
}

void COstrelEngine::OnDvrClosed(zelvo::LPARAM eventWord) {
    // The control window names its own close; any other close is the data link's.
    const std::optional<EndCause> control = m_pControlWnd->TakeCloseCause();
    const EndCause cause = control ? *control : DataCloseCause(eventWord);
    Ask({.kind = QuestionKind::NetworkDisconnected, .cause = cause});
    if (m_bConnected) {
        if (m_pDataLink) m_pDataLink->Disconnect();
        m_jobEndCause = cause;
        SetUiState(STATE_IDLE);
        m_pView->MarkAllServersDisconnected();
        m_bConnected = 0;
        SessionEndedBy(cause);
    }
}

EndCause COstrelEngine::DataCloseCause(zelvo::LPARAM eventWord) const {
    EndCause cause{.link = Link::Data, .host = m_strSessionHost, .port = m_nSessionPort + 2};
    const TRWSocket* socket = m_pDataLink ? &m_pDataLink->Socket() : nullptr;
    if (m_nDataFrames == 0 && socket && socket->PeerSpokeOtherwise()) {
        cause.kind = EndKind::NotADvr;
        return cause;
    }
    cause.kind = EndKind::LinkLost;
    cause.error = SocketErrorOf(eventWord);
    if (cause.error == 0 && socket) cause.error = socket->ReadError();
    return cause;
}

EndCause COstrelEngine::LoginWaitCause() {
    const SERVER_RECORD* record = m_params.FindServer(0, m_params.ServerName(), kFindByName);
    return m_pControlWnd->LoginWaitCause(record ? record->szUser : "");
}

void COstrelEngine::OnReconnect() {
    if (m_params.SelectServer(kFindByName)) ClearChannelTree();
    OpenSession(m_params.Address(), m_params.Port(), m_params.Channel());
}

void COstrelEngine::OnCopyData(const std::string& text) {
    if (CloseSession(m_nUiState)) return;  // the user kept the running transfer
    m_pView->MarkAllServersDisconnected();
    m_params.ParseCommandText(text);
    OpenSession(m_params.Address(), m_params.Port(), m_params.Channel());
}

bool COstrelEngine::OnCloseButton() {
    if (CloseSession(m_nUiState)) return false;
    m_params.SaveOptions();
    return true;
}

void COstrelEngine::SendOnDataLink(Frame frame) {
    if (m_pDataLink) m_pDataLink->Send(frame);
}

}  // namespace zelvo::ostrel
