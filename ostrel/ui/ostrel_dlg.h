#pragma once
// The backup client's main window: the server tree, the search mode, the calendar, the
// channel tree, the transfer list and the progress line. It owns the engine and is its
// view; the engine decides what is usable, the window draws the engine's models and
// turns clicks into engine calls and window messages.

#include <QDialog>
#include <QPointer>
#include <filesystem>
#include <memory>
#include <string>

#include "ostrel_engine.h"
#include "server_tree_ctrl.h"
#include "server_tree_model.h"
#include "transfer_list_model.h"
#include "window_adapter.h"

class QAction;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
#include <QMenu>
class QProgressBar;
class QPushButton;

namespace zelvo {
class MessageEndpoint;
}

namespace zelvo::ostrel {

class CChannelTreeCtrl;
class CDrawCalendar;
class CTransferListCtrl;

// The window class under which the main window's endpoint is found.
inline constexpr char kMainWindowClass[] = "#32770";

class COstrelDlg final : public QDialog, public IServerTreeOwner {
    Q_OBJECT
  public:
    // `commandLine`: the program's parameters as one text (ParseCommandLine reads it).
    explicit COstrelDlg(std::string commandLine, QWidget* parent = nullptr);
    ~COstrelDlg() override;

    // The window's set-up, in the documented order; its last step opens the session.
    bool OnInitDialog();
    // Set-up and modal run; returns when the window has ended.
    int RunModal();

    COstrelEngine& Engine() { return *m_engine; }
    CWindowAdapter& Adapter() { return m_adapter; }
    CServerTreeModel& ServerTree() { return m_serverModel; }
    const std::filesystem::path& LangFile() const { return m_strLangFile; }

    // Operations of the window.
    void BuildServerTree();
    void InitChannelTree();
    void ApplyCaptions();
    void FillSearchModes();
    void EnsureBackupFolder(const std::string& path);
    // The window's context menu (it stands in for the system menu) and its commands.
    QMenu* ShowContextMenu(const QPoint& globalPos);
    void OnSysCommand(int command);

    // Buttons.
    void OnTransfer();
    void OnStop();
    void OnOption();
    void OnClose();

    // What the window's adapter of the engine (CWindowAdapter) does to the controls.
    void ApplyControlStates(const ControlStates& states);
    // A message box over the window; IDOK, IDYES, IDNO or IDCANCEL.
    int ShowMessageBox(const std::string& text, const std::string& caption, int flags);
    void ShowTransferItems(const std::vector<TransferListItem>& items);
    void UpdateTransferItem(int index, const TransferListItem& item);
    std::vector<int> SelectedTransferItems() const;
    // Text of IDC_FILE_TEXT, IDC_PERCENT_TEXT or IDC_COUNTER_TEXT.
    void SetControlText(int controlId, const std::string& text);
    // The progress bar, in blocks of the running file (64-bit: files above 1 GiB too).
    void SetProgress(int64_t position, int64_t range);
    void MarkServerConnected(const std::string& serverName);
    void MarkAllServersDisconnected();
    std::string SelectedServerName() const;
    void FillSearchModes(int dvrKind, int selected);
    void FocusCalendar();
    void SetChannelTreeBusy(bool busy);
    void RepaintChannelTree();
    void RepaintCalendar();

    // IServerTreeOwner.
    void OnServerConnect() override;
    void OnServerDisconnect() override;
    void OnServerPort() override;

  protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

  private:
    void BuildControls();
    void OnSearchModeActivated(int index);
    void ListenForHandOver();

    std::string m_commandLine;
    CWindowAdapter m_adapter{*this};
    std::unique_ptr<COstrelEngine> m_engine;
    CServerTreeModel m_serverModel;
    std::unique_ptr<zelvo::MessageEndpoint> m_endpoint;

    CServerTreeCtrl* m_treeServer = nullptr;
    CTransferListCtrl* m_listTransfer = nullptr;
    CDrawCalendar* m_calendar = nullptr;
    CChannelTreeCtrl* m_pTreeChannel = nullptr;
    QProgressBar* m_pProgress = nullptr;
    QGroupBox* m_calendarFrame = nullptr;
    QFrame* m_channelFrame = nullptr;
    QComboBox* m_comboSearchMode = nullptr;
    QPushButton* m_btnTransfer = nullptr;
    QPushButton* m_btnStop = nullptr;
    QPushButton* m_btnOption = nullptr;
    QPushButton* m_btnClose = nullptr;
    QLabel* m_textFile = nullptr;
    QLabel* m_textCounter = nullptr;
    QLabel* m_textPercent = nullptr;
    QAction* m_actionAbout = nullptr;
    QPointer<QMenu> m_contextMenu;
    int64_t m_progressScale = 1;  // blocks per bar step when a file has more than INT_MAX

    std::filesystem::path m_strLangFile;
    std::string m_strAppDir;
    bool m_bInitialised = false;
};

}  // namespace zelvo::ostrel
