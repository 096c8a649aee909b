// Session life: the two links, login and its wait, lost links, closing, the engine
// states and what each makes usable.

#include <QCoreApplication>
#include <cerrno>
#include <chrono>
#include <thread>

#include "control_link_wnd.h"
#include "lang_texts.h"
#include "ostrel_engine.h"
#include "zelvo/message_box_codes.h"

namespace ostrel {

void COstrelEngine::OpenSession(const std::string& address, int port, int channel) {
    if (!m_pDataLink) {
        m_pDataLink = std::make_unique<CDvrLink>();
        m_pDataLink->Configure(m_window.get(), DATA_LINK_CAPACITY);
    }
    m_nChannel = channel;
    m_bLoggedIn = 0;  // this session's login is still to come
    m_pControlWnd->OpenControl(address, port);
    // A connect that fails at once (refused, a name that does not resolve) reports no
    // outcome of its own; it is handled as the failed attempt that it is.
    if (const int error = m_pDataLink->Connect(address, port + 2); error != 0) {
        m_window->Post(WM_DVR_CONNECTED, 0,
                       MakeSocketEvent(FD_CONNECT, error > 0 ? error : EHOSTUNREACH));
    }
}

bool COstrelEngine::CloseSession(int state) {
    if (state == STATE_TRANSFERRING && StopTransfer(true)) return true;
    if (m_pDataLink) m_pDataLink->Disconnect();
    m_pControlWnd->CloseControl();
    m_bConnected = 0;
    SetUiState(STATE_IDLE);
    m_bLoggedIn = 0;
    return false;
}

void COstrelEngine::EmptyRows() {
    m_arrRows.clear();
    m_rowsByFile.clear();
    m_changedRows.clear();
    m_nRowsCompleted = 0;
    m_nListItems = 0;
    m_pView->ShowTransferList({});
}

void COstrelEngine::ClearProgressTexts() {
    m_pView->SetControlText(IDC_FILE_TEXT, "");
    m_pView->SetControlText(IDC_COUNTER_TEXT, "");
}

void COstrelEngine::SetUiState(int state) {
    m_nUiState = state;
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
            m_pView->ApplyControlStates(c);
            EmptyRows();
            ClearProgressTexts();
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
            m_pView->ApplyControlStates(c);
            m_pView->FillSearchModes(m_nDvrKind, m_nSearchMode);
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
            m_pView->ApplyControlStates(c);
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
            m_pView->ApplyControlStates(c);
            EmptyRows();
            ClearProgressTexts();
            m_pView->SetControlText(IDC_PERCENT_TEXT, "");
            return;
        default:
            return;
    }
}

void COstrelEngine::SendLogin() {
    const SERVER_RECORD* record = FindServer(0, m_strServerName, FIND_BY_NAME);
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
        // The failed socket is closed, so that the next attempt starts with a fresh one.
        m_pDataLink->Disconnect();
        if (!m_strServerName.empty()) ShowMessage(MSG_CONNECTION_FAILED, zelvo::MB_OK);
        SetUiState(STATE_IDLE);
        m_pView->MarkAllServersDisconnected();
        m_bConnected = 0;
        return;
    }
    m_pView->MarkServerConnected(m_strServerName);
    m_pDataLink->Start(this);
    SetUiState(STATE_CONNECTED);
    m_bAutoSelect = 1;

    // The login reply comes on the control link; its messages are handled from here.
    for (int pass = 0; !m_bLoggedIn; ++pass) {
        if (!m_bConnected) return;  // the session ended while waiting
        if (pass >= LOGIN_WAIT_PASSES) {
            ShowPlainMessage(CONTROL_CONNECTION_ERROR_TEXT, zelvo::MB_OK);
            CloseSession(m_nUiState);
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
    if (m_timeStart == 0) {
        m_calendar.EnableInput(1);
        ControlStates c;
        c.state = m_nUiState;
        c.calendarWindow = Usable::On;
        m_pView->ApplyControlStates(c);
    } else {
        m_calendar.ShowDate(m_timeStart);
    }
    m_pView->RepaintCalendar();
}

void COstrelEngine::OnDvrFrame(zelvo::WPARAM frameEvent, const uint8_t* frame) {
    auto* event = reinterpret_cast<zelvo::ManualResetEvent*>(frameEvent);
    // A frame of the data link carries its event; a login reply forwarded by the control
    // window carries none. Anything else is not a frame of a link we hold.
    if (event && (!m_pDataLink || event != m_pDataLink->FrameEvent())) return;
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
                    m_nDvrKind = reply->dvrKind;
                    RefillSearchModes(m_nDvrKind, m_nSearchMode);
                    m_bLoggedIn = 1;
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

void COstrelEngine::OnDvrClosed() {
    ShowMessage(MSG_NETWORK_DISCONNECTED, zelvo::MB_OK);
    if (m_bConnected) {
        if (m_pDataLink) m_pDataLink->Disconnect();
        SetUiState(STATE_IDLE);
        m_pView->MarkAllServersDisconnected();
        m_bConnected = 0;
    }
}

void COstrelEngine::OnReconnect() {
    if (SelectServer(FIND_BY_NAME)) ClearChannelTree();
    OpenSession(m_strAddress, m_nPort, m_nChannel);
}

void COstrelEngine::OnCopyData(const std::string& text) {
    if (CloseSession(m_nUiState)) return;  // the user kept the running transfer
    m_pView->MarkAllServersDisconnected();
    ParseCommandText(text);
    OpenSession(m_strAddress, m_nPort, m_nChannel);
}

bool COstrelEngine::OnCloseButton() {
    if (CloseSession(m_nUiState)) return false;
    SaveOptions();
    return true;
}

bool COstrelEngine::ControlLinkConnected() const {
    return m_pControlWnd && m_pControlWnd->m_bConnected != 0;
}

void COstrelEngine::SendOnDataLink(Frame frame) {
    if (m_pDataLink) m_pDataLink->Send(frame);
}

}  // namespace ostrel
