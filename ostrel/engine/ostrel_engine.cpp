#include "ostrel_engine.h"

#include "control_link_wnd.h"

namespace zelvo::ostrel {

COstrelEngine::COstrelEngine(IEngineView* view, QObject* parent)
    : QObject(parent),
      m_params(view),
      m_pView(view),
      m_window(std::make_unique<zelvo::MessageWindow>(
          [this](uint32_t msg, zelvo::WPARAM w, zelvo::LPARAM l) {
              return OnWindowMessage(msg, w, l);
          })) {
    m_pControlWnd = std::make_unique<CControlLinkWnd>(m_window.get());
    m_treeChannel.SetFileFlags(&m_arrFileChecked);
    m_calendar.SetSelChangeCallback([this] { m_window->Post(WM_CALENDAR_SELCHANGE, 0, 0); });
}

COstrelEngine::~COstrelEngine() {
    OnDestroy();
}

zelvo::LRESULT COstrelEngine::OnWindowMessage(uint32_t msg, zelvo::WPARAM wParam,
                                              zelvo::LPARAM lParam) {
    switch (msg) {
        case WM_DVR_CONNECTED:
            OnDataConnected(lParam);
            return 0;
        case WM_DVR_FRAME:
            OnDvrFrame(wParam, reinterpret_cast<const uint8_t*>(lParam));
            return 0;
        case WM_DVR_CLOSED:
            OnDvrClosed(lParam);
            return 0;
        case WM_SEND_LOGIN:
            SendLogin();
            return 0;
        case WM_RECONNECT:
            OnReconnect();
            return 0;
        case zelvo::WM_COPYDATA: {
            const auto* data = reinterpret_cast<const zelvo::COPYDATASTRUCT*>(lParam);
            if (!data || !data->lpData) return 0;
            std::string text(static_cast<const char*>(data->lpData), data->cbData);
            text = text.substr(0, text.find('\0'));  // the payload is NUL-terminated text
            OnCopyData(text);
            return 1;
        }
        case WM_NEXT_CHANNEL:
            OnNextChannel(static_cast<int>(wParam));
            return 0;
        case WM_CHANNEL_CHOSEN:
            OnChannelChosen(reinterpret_cast<const TreeItem*>(wParam));
            return 0;
        case WM_DAYS_LOADED:
            OnDaysLoaded();
            return 0;
        case WM_SCAN_DONE:
            OnScanDone();
            return 0;
        case WM_CALENDAR_SELCHANGE:
            OnCalendarSelChange();
            return 0;
        case WM_BLOCK_DONE:
            OnBlockDone(static_cast<int>(lParam));
            return 0;
        case WM_FILES_COMMITTED:
            OnFilesCommitted();
            return 0;
        case WM_BLOCK_FAULT:
            OnBlockFault(static_cast<int>(wParam));
            return 0;
        case WM_CANCEL_SELECTED:
            CancelSelectedRows();
            return 0;
        case WM_SETCURSOR:
            OnSetCursor();
            return 1;
        default:
            return 0;
    }
}

void COstrelEngine::InitChannelTree() {
    m_hChannelRoot = m_treeChannel.InsertRoot();
}

void COstrelEngine::ClearChannelTree() {
    m_treeChannel.DeleteAllItems();
    // Deleting the items leaves these pointers dangling, so the root and the channel slots are
    // reset together with the tree.
    m_hChannelRoot = nullptr;
    m_hChannelItems.fill(nullptr);
}

void COstrelEngine::OnDestroy() {
    StopPacer();
    if (m_pDataLink) {
        m_pDataLink->Disconnect();
        m_pDataLink.reset();
    }
    ClearChannelTree();
    if (m_pControlWnd) m_pControlWnd->CloseControl();
    {
        std::lock_guard lock(m_csFile);
        m_hTmpFile.Close();
    }
    // The files already whole are saved, not lost; nobody is told any more.
    m_committer.Flush();
    (void)m_committer.TakeDone();
    m_arrRows.clear();
    m_rowsByFile.clear();
    m_changedRows.clear();
    m_nRowsCompleted = 0;
    m_queue.clear();
    m_params.CloseStore();
}

}  // namespace zelvo::ostrel
