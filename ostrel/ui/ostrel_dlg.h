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

#include "engine_view.h"
#include "ostrel_engine.h"
#include "server_tree_ctrl.h"
#include "server_tree_model.h"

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

namespace ostrel {

class CChannelTreeCtrl;
class CDrawCalendar;
class CTransferListCtrl;

// The window class under which the main window's endpoint is found.
inline constexpr char MAIN_WINDOW_CLASS[] = "#32770";

class COstrelDlg final : public QDialog, public IEngineView, public IServerTreeOwner {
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

    // IEngineView.
    void ApplyControlStates(const ControlStates& states) override;
    int ShowMessage(int messageId, const std::string& text, const std::string& caption,
                    int flags) override;
    void ShowTransferList(const std::vector<TransferListItem>& items) override;
    void UpdateTransferItem(int index, const TransferListItem& item) override;
    std::vector<int> SelectedTransferItems() const override;
    void SetControlText(int controlId, const std::string& text) override;
    void SetProgress(int64_t position, int64_t range) override;
    void MarkServerConnected(const std::string& serverName) override;
    void MarkAllServersDisconnected() override;
    std::string SelectedServerName() const override;
    void FillSearchModes(int dvrKind, int selected) override;
    void FocusCalendar() override;
    void SetChannelTreeBusy(bool busy) override;
    void RepaintChannelTree() override;
    void RepaintCalendar() override;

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

}  // namespace ostrel
