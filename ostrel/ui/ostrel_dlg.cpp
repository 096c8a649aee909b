/*
 * Builds the main window and connects it to COstrelEngine, which does the session and transfer
 * work. The constructor makes the engine and the controls; OnInitDialog then loads options,
 * servers and texts, attaches the engine's models to the widgets and opens the session. User
 * actions are passed to the engine, and its results come back through m_adapter to the methods
 * that set states, texts, progress and list rows. RunModal keeps the needed order: initialise
 * first, then run the event loop.
 */
#include "ostrel_dlg.h"

#include <QAction>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QVBoxLayout>
#include <algorithm>
#include <climits>
#include <cstdio>
#include <system_error>

#include "about_dlg.h"
#include "channel_tree_ctrl.h"
#include "control_captions.h"
#include "draw_calendar.h"
#include "icon_resources.h"
#include "lang_texts.h"
#include "option_dlg.h"
#include "ostrel_ids.h"
#include "port_dlg.h"
#include "transfer_list_ctrl.h"
#include "zelvo/control_names.h"
#include "zelvo/dialog_units.h"
#include "zelvo/message_box.h"
#include "zelvo/message_endpoint.h"
#include "zelvo/paths.h"

namespace zelvo::ostrel {
namespace {

// A null widget is accepted because the channel tree does not exist until OnInitDialog has made
// it. Unchanged leaves the widget as it is, so a caller can set some controls without knowing the
// state of the others.
void ApplyUsable(QWidget* widget, Usable usable) {
    if (!widget || usable == Usable::Unchanged) return;
    widget->setEnabled(usable == Usable::On);
}

// Decodes UTF-8. Bytes that are not valid UTF-8 become replacement characters, so the result
// cannot always be turned back into the same bytes; OnOption depends on this.
QString Text(const std::string& text) {
    return QString::fromStdString(text);
}

}  // namespace

// Only keeps the command line; nothing is parsed, loaded or connected before OnInitDialog.
COstrelDlg::COstrelDlg(std::string commandLine, QWidget* parent)
    : QDialog(parent), m_commandLine(std::move(commandLine)) {
    setObjectName(ControlName(IDD_OSTREL_DIALOG));
    setWindowTitle(QString::fromUtf8(kMainWindowCaption));
    // No system-menu box, no minimise or maximise box. Escape, and a close from the
    // window manager, end the modal run like the platform's cancel command.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::CustomizeWindowHint);
    // Made before the controls, because BuildControls passes the engine's Window() to the transfer
    // list.
    m_engine = std::make_unique<COstrelEngine>(&m_adapter);
    BuildControls();
}

COstrelDlg::~COstrelDlg() {
    // Closed first, so that no handed-over command line arrives while the engine shuts down. The
    // endpoint is null when OnInitDialog never ran.
    if (m_endpoint) m_endpoint->Close();
    m_engine->OnDestroy();
    // The widgets observe models that go with the engine and this window: they go first.
    delete m_pTreeChannel;
    // Deleting a child takes it off its parent's list, so the parent's destructor does not delete
    // it again.
    m_pTreeChannel = nullptr;
    delete m_calendar;
    m_calendar = nullptr;
    delete m_treeServer;
    m_treeServer = nullptr;
}

// Creates the controls, lays them out and connects the buttons. It runs once, from the
// constructor, and leaves the channel frame empty, as its tree needs a model that OnInitDialog
// supplies.
void COstrelDlg::BuildControls() {
    auto label = [this](int id, const char* text) {
        return WithId(new QLabel(QString::fromUtf8(text), this), id);
    };
    auto button = [this](int id, const char* text) {
        auto* b = WithId(new QPushButton(QString::fromUtf8(text), this), id);
        // Without this, Enter would press whichever of these buttons has the focus; this way it
        // goes to Close, the default button.
        b->setAutoDefault(false);
        return b;
    };
    const QFont dialogFont = font();
    // Sizes are given in dialog units and converted with the dialog's font, so the layout grows
    // with the font.
    auto dlu = [&dialogFont](int x, int y) {
        return zelvo::DialogUnitsToPixels(QSize(x, y), dialogFont);
    };

    m_treeServer = WithId(new CServerTreeCtrl(this), IDC_SERVER_TREE);
    m_treeServer->SetServerModel(&m_serverModel);
    m_treeServer->SetOwner(this);
    m_treeServer->setMinimumSize(dlu(80, 90));

    auto* modeLabel = label(IDC_SEARCH_MODE_LABEL, "Serch Mode :");
    m_comboSearchMode = WithId(new QComboBox(this), IDC_SEARCH_MODE);
    m_comboSearchMode->setEditable(true);
    // The field can be typed into, but NoInsert keeps typed text from becoming a new entry, which
    // would have an index that matches no search mode.
    m_comboSearchMode->setInsertPolicy(QComboBox::NoInsert);
    // activated fires for a choice made by the user and not for setCurrentIndex, so filling the
    // list does not reach the engine as a change of mode.
    connect(m_comboSearchMode, qOverload<int>(&QComboBox::activated), this,
            &COstrelDlg::OnSearchModeActivated);

    m_calendarFrame = WithId(new QGroupBox(this), IDC_CALENDAR_FRAME);
    m_calendar = new CDrawCalendar(m_calendarFrame);
    auto* calendarLayout = new QVBoxLayout(m_calendarFrame);
    calendarLayout->setContentsMargins(2, 2, 2, 2);
    calendarLayout->addWidget(m_calendar);

    m_btnOption = button(IDC_OPTION, "&Option");
    m_btnTransfer = button(IDC_TRANSFER, "TRANSFER (&T)");
    m_btnStop = button(IDC_STOP, "STOP (&S)");
    // Nothing can be stopped yet; ApplyControlStates enables the button later.
    m_btnStop->setEnabled(false);

    m_channelFrame = WithId(new QFrame(this), IDC_CHANNEL_FRAME);
    m_channelFrame->setMinimumSize(dlu(90, 120));

    m_listTransfer = WithId(new CTransferListCtrl(this), IDC_TRANSFER_LIST);
    m_listTransfer->SetOwner(m_engine->Window());
    m_listTransfer->setMinimumHeight(dlu(0, 70).height());

    auto* progressLabel = label(IDC_PROGRESS_LABEL, "Progress : ");
    m_textFile = label(IDC_FILE_TEXT, "");
    m_textCounter = label(IDC_COUNTER_TEXT, "");
    m_textPercent = label(IDC_PERCENT_TEXT, "");
    // A fixed least width keeps the progress bar beside it from changing length as the number
    // gains digits.
    m_textPercent->setMinimumWidth(dlu(30, 0).width());
    m_textPercent->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_pProgress = WithId(new QProgressBar(this), IDC_PROGRESS);
    m_pProgress->setTextVisible(false);
    m_btnClose = WithId(new QPushButton(QStringLiteral("Close (&C)"), this), IDC_CLOSE);
    m_btnClose->setDefault(true);

    auto* left = new QVBoxLayout;
    left->addWidget(m_treeServer, 1);
    left->addWidget(modeLabel);
    left->addWidget(m_comboSearchMode);

    auto* buttons = new QGridLayout;
    buttons->addWidget(m_btnOption, 0, 0, 1, 2);
    buttons->addWidget(m_btnTransfer, 1, 0);
    buttons->addWidget(m_btnStop, 1, 1);
    // The calendar keeps the height its unit asks for; the column's spare room goes
    // below the buttons, as in the template.
    m_calendar->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_calendar->setFixedHeight(m_calendar->sizeHint().height());
    auto* middle = new QVBoxLayout;
    middle->addWidget(m_calendarFrame);
    middle->addLayout(buttons);
    middle->addStretch(1);

    auto* columns = new QHBoxLayout;
    columns->addLayout(left, 3);
    columns->addLayout(middle, 3);
    columns->addWidget(m_channelFrame, 3);

    auto* progressTexts = new QHBoxLayout;
    progressTexts->addWidget(progressLabel);
    progressTexts->addWidget(m_textFile, 1);
    progressTexts->addWidget(m_textCounter);
    auto* progressBar = new QHBoxLayout;
    progressBar->addWidget(m_pProgress, 1);
    progressBar->addWidget(m_textPercent);
    progressBar->addSpacing(dlu(6, 0).width());
    progressBar->addWidget(m_btnClose);

    auto* top = new QVBoxLayout(this);
    // Spare height is shared 3 to 2 between the columns and the transfer list; the two progress
    // rows have no stretch and keep their own height.
    top->addLayout(columns, 3);
    top->addWidget(m_listTransfer, 2);
    top->addLayout(progressTexts);
    top->addLayout(progressBar);

    resize(dlu(310, 359));

    // Labels name the controls they stand by; the custom-painted controls, which have
    // no caption of their own, are named here.
    modeLabel->setBuddy(m_comboSearchMode);
    progressLabel->setBuddy(m_pProgress);
    m_treeServer->setAccessibleName(QStringLiteral("DVR servers"));
    m_calendar->setAccessibleName(QStringLiteral("Recording days"));
    m_channelFrame->setAccessibleName(QStringLiteral("Channels and files"));
    m_listTransfer->setAccessibleName(QStringLiteral("Transfers"));
    m_textFile->setAccessibleName(QStringLiteral("File in transfer"));
    m_textCounter->setAccessibleName(QStringLiteral("Files transferred"));
    m_textPercent->setAccessibleName(QStringLiteral("Percent done"));
    zelvo::NameControlsFromCaptions(this);

    connect(m_btnTransfer, &QPushButton::clicked, this, &COstrelDlg::OnTransfer);
    connect(m_btnStop, &QPushButton::clicked, this, &COstrelDlg::OnStop);
    connect(m_btnOption, &QPushButton::clicked, this, &COstrelDlg::OnOption);
    // Close goes through OnClose and not straight to accept, because the engine may refuse to end.
    connect(m_btnClose, &QPushButton::clicked, this, &COstrelDlg::OnClose);
}

// Announces the window under the caption that HandOverCommandLine searches for. What passes the
// filter is delivered to the engine's window, not to this dialog.
void COstrelDlg::ListenForHandOver() {
    m_endpoint = std::make_unique<zelvo::MessageEndpoint>(m_engine->Window());
    // Other programs may hand over a command line and nothing else: the engine's other
    // messages carry pointers that only this process may make.
    m_endpoint->SetMessageFilter([](uint32_t msg) { return msg == zelvo::WM_COPYDATA; });
    m_endpoint->SetBringToFrontHandler([this] {
        // show() alone would leave a minimised window minimised, so it is restored first.
        if (isMinimized()) showNormal();
        show();
        raise();
        activateWindow();
    });
    // A failure is reported but not fatal: this window works as usual, only a second start cannot
    // find it.
    if (!m_endpoint->Listen(kMainWindowClass, kMainWindowCaption)) {
        std::fprintf(stderr, "Ostrel: the window cannot be reached by a second start\n");
    }
}

// Prepares everything the session needs and then opens it. The order matters: the folder before
// the options, the servers before their tree, the models before the widgets' first use, the
// language file before the texts. Returns true in each case; a missing store or endpoint is only
// reported.
bool COstrelDlg::OnInitDialog() {
    if (m_bInitialised) return true;
    m_bInitialised = true;
    ListenForHandOver();

    // The About command lives in the window's context menu (there is no system menu).
    const QString aboutText = QString::fromUtf8(kAboutItemText);
    // With an empty text no action is made, and ShowContextMenu then shows no menu.
    if (!aboutText.isEmpty()) {
        m_actionAbout = new QAction(aboutText, this);
        m_actionAbout->setObjectName(ControlName(IDM_ABOUTBOX));
        connect(m_actionAbout, &QAction::triggered, this, [this] { OnSysCommand(IDM_ABOUTBOX); });
    }
    setWindowIcon(LoadIcon(IDR_MAINFRAME));

    m_strAppDir = zelvo::ProgramFolderWithSlash();
    m_engine->Params().SetAppDir(m_strAppDir);
    // Gives the adapter a language file early, for texts needed during loading; ChooseLangFile
    // replaces it further down, before the captions are applied.
    m_strLangFile = DefaultLangFile(m_strAppDir);
    m_adapter.SetLangFile(m_strLangFile);
    m_engine->Params().LoadOptions();

    if (!m_engine->Params().OpenStore()) {
        // Without the store there are no DVRs to list; the window still opens so that
        // the user sees why nothing can be connected.
        std::fprintf(stderr, "Ostrel: the DVR record store has no server table\n");
    }
    // Loaded before BuildServerTree, which reads the records, and before the command line is
    // parsed.
    m_engine->Params().LoadServers();
    BuildServerTree();
    m_engine->Params().ParseCommandLine(m_commandLine);

    // The models belong to the engine and the widgets only observe them, which is why the
    // destructor deletes the widgets before the engine goes.
    const COstrelEngine::WidgetModels models = m_engine->ModelsForWidgets();
    m_calendar->Create(models.calendar, m_engine->Window());
    models.calendar->SetMarkedOnly(1);
    models.calendar->SetUnit(7);

    if (!m_pTreeChannel) {
        m_pTreeChannel = new CChannelTreeCtrl(m_channelFrame);
        WithId(m_pTreeChannel, IDC_CHANNEL_TREE);
        auto* frameLayout = new QVBoxLayout(m_channelFrame);
        frameLayout->setContentsMargins(0, 0, 0, 0);
        frameLayout->addWidget(m_pTreeChannel);
        m_pTreeChannel->setAccessibleName(QStringLiteral("Channels and files"));
        m_pTreeChannel->SetChannelModel(models.channelTree);
        m_pTreeChannel->SetOwner(m_engine->Window());
    }
    InitChannelTree();

    m_listTransfer->InsertColumns();
    // The range 0..0 of the platform shows an empty bar; in Qt it would be a busy bar.
    m_pProgress->setRange(0, 1);
    m_pProgress->setValue(0);

    // The search modes and captions below are read from this file, so it has to be chosen before
    // them. The adapter gets the same path to keep both in step.
    m_strLangFile = ChooseLangFile(m_strAppDir);
    m_adapter.SetLangFile(m_strLangFile);
    FillSearchModes();
    ApplyCaptions();
    EnsureBackupFolder(m_engine->Params().BackupPath());
    // Set before OpenSession, so that it cannot overwrite a state the session sets.
    m_engine->SetUiState(STATE_IDLE);

    // Comes last, because the session's results are shown in the controls and models set up above.
    m_engine->OpenSession(m_engine->Params().Address(), m_engine->Params().Port(),
                          m_engine->Params().Channel());
    return true;
}

// Initialises before exec, so the window first appears complete, with its session already
// requested. The result is that of QDialog::exec.
int COstrelDlg::RunModal() {
    OnInitDialog();
    return exec();
}

// The tree receives names only, so servers are later found again by name, in MarkServerConnected
// and in OnServerPort.
void COstrelDlg::BuildServerTree() {
    std::vector<std::string> names;
    for (const SERVER_RECORD* record : m_engine->Params().Servers())
        names.emplace_back(record->szName);
    m_serverModel.Build(names);
}

void COstrelDlg::InitChannelTree() {
    m_engine->InitChannelTree();
}

void COstrelDlg::ApplyCaptions() {
    // The window title serves as the section name in the language file, so another title would
    // look up another section.
    const std::string section = windowTitle().toStdString();
    SetControlCaptions(this, LoadCaptions(section, kMainWindowCaptions, m_strLangFile));
}

void COstrelDlg::FillSearchModes() {
    FillSearchModes(m_engine->Params().DvrKind(), m_engine->Params().SearchMode());
}

// Replaces the whole list with the modes for this kind of DVR and selects one of them.
void COstrelDlg::FillSearchModes(int dvrKind, int selected) {
    // Clearing and refilling would otherwise emit index changes for half-built lists; the block
    // ends with the function.
    const QSignalBlocker block(m_comboSearchMode);
    m_comboSearchMode->clear();
    for (const std::string& text : SearchModeTexts(dvrKind, m_strLangFile)) {
        m_comboSearchMode->addItem(Text(text));
    }
    // An index outside the list selects nothing: with 4 texts, 0 to 3 are taken, while 4 or a
    // negative number gives -1.
    m_comboSearchMode->setCurrentIndex(
        selected >= 0 && selected < m_comboSearchMode->count() ? selected : -1);
}

// Does nothing for an empty path. Failures end up in ec and are dropped, so a folder that cannot
// be made does not stop the start.
void COstrelDlg::EnsureBackupFolder(const std::string& path) {
    if (path.empty()) return;
    std::error_code ec;
    // symlink_status looks at the link itself, so a link whose target is missing, such as an
    // unmounted disk, counts as present and is left alone.
    if (std::filesystem::exists(std::filesystem::symlink_status(path, ec))) return;
    // One level only; a missing parent is made when a file is written.
    std::filesystem::create_directory(path, ec);
}

void COstrelDlg::OnSearchModeActivated(int index) {
    m_engine->OnSearchModeChanged(index);
}

void COstrelDlg::OnTransfer() {
    m_engine->OnTransfer();
}
void COstrelDlg::OnStop() {
    m_engine->OnStop();
}

// The values have to be set before exec, which copies them into the dialog's widgets. Cancel
// leaves the parameters untouched, even if a folder was picked in the dialog.
void COstrelDlg::OnOption() {
    COptionDlg dialog(this);
    dialog.SetSpeed(m_engine->Params().FtSpeed());
    const QString shownPath = Text(m_engine->Params().BackupPath());
    dialog.m_strPath = shownPath;
    dialog.m_strLangFile = m_strLangFile;
    if (dialog.exec() != QDialog::Accepted) return;
    // The cast loses nothing: slider positions 10 to 500 give speeds 491 to 1.
    m_engine->Params().SetFtSpeed(static_cast<uint16_t>(dialog.GetSpeed()));
    // A path from the settings file that is not UTF-8 is shown with replacement
    // characters; it is taken back only when the user chose another folder, so that OK
    // for a new speed does not change the stored folder's bytes.
    if (dialog.m_strPath != shownPath)
        m_engine->Params().SetBackupPath(dialog.m_strPath.toStdString());
}

// The window ends only when the engine agrees; otherwise the click has no further effect here.
void COstrelDlg::OnClose() {
    if (m_engine->OnCloseButton()) accept();
}

// popup returns at once, so the menu is still open when the caller gets it. Null means there is no
// About command to show.
QMenu* COstrelDlg::ShowContextMenu(const QPoint& globalPos) {
    if (!m_actionAbout) return nullptr;
    delete m_contextMenu;
    m_contextMenu = new QMenu(this);
    // The menu frees itself when closed, so m_contextMenu has to become null by itself, as a
    // QPointer does; otherwise the delete above would free it twice on the next call.
    m_contextMenu->setAttribute(Qt::WA_DeleteOnClose);
    m_contextMenu->addAction(m_actionAbout);
    m_contextMenu->popup(globalPos);
    return m_contextMenu;
}

void COstrelDlg::contextMenuEvent(QContextMenuEvent* event) {
    ShowContextMenu(event->globalPos());
    event->accept();
}

void COstrelDlg::OnSysCommand(int command) {
    // The low four bits of a system command are reserved for the platform and are masked off:
    // 0x0015 is compared as 0x0010. IDM_ABOUTBOX must therefore have those bits clear.
    if ((command & 0xFFF0) != IDM_ABOUTBOX) return;
    CAboutDlg about(this);
    about.exec();
}

// --- what the adapter does to the controls --------------------------------------------

void COstrelDlg::ApplyControlStates(const ControlStates& states) {
    ApplyUsable(m_treeServer, states.serverTree);
    ApplyUsable(m_calendar, states.calendarWindow);
    ApplyUsable(m_pTreeChannel, states.channelTree);
    ApplyUsable(m_btnTransfer, states.transfer);
    ApplyUsable(m_btnStop, states.stop);
    ApplyUsable(m_btnOption, states.option);
    ApplyUsable(m_comboSearchMode, states.searchModeList);
}

int COstrelDlg::ShowMessageBox(const std::string& text, const std::string& caption, int flags) {
    return zelvo::ShowMessageBox(this, Text(text), Text(caption), flags);
}

void COstrelDlg::ShowTransferItems(const std::vector<TransferListItem>& items) {
    m_listTransfer->ShowItems(items);
}

void COstrelDlg::UpdateTransferItem(int index, const TransferListItem& item) {
    m_listTransfer->UpdateItem(index, item);
}

std::vector<int> COstrelDlg::SelectedTransferItems() const {
    return m_listTransfer->SelectedRows();
}

// May be called from another thread. The text is copied into the queued call, which runs this
// method again on the window's thread, and the caller does not wait for it.
void COstrelDlg::SetControlText(int controlId, const std::string& text) {
    if (QThread::currentThread() != thread()) {
        // Widgets change on their own thread only.
        QMetaObject::invokeMethod(
            this, [this, controlId, text] { SetControlText(controlId, text); },
            Qt::QueuedConnection);
        return;
    }
    QLabel* label = controlId == IDC_FILE_TEXT      ? m_textFile
                    : controlId == IDC_PERCENT_TEXT ? m_textPercent
                    : controlId == IDC_COUNTER_TEXT ? m_textCounter
                                                    : nullptr;
    // Ids other than the three progress texts are ignored.
    if (!label) return;
    label->setText(Text(text));
    // The percentage is painted at once, so it advances even while the window's thread is busy and
    // does not return to its event loop.
    if (label == m_textPercent) label->repaint();
}

// May be called from another thread, like SetControlText. Position and range must use the same
// unit, as both are divided by the same scale.
void COstrelDlg::SetProgress(int64_t position, int64_t range) {
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(
            this, [this, position, range] { SetProgress(position, range); }, Qt::QueuedConnection);
        return;
    }
    // The bar counts in int; a file of more blocks than that is shown in coarser steps.
    m_progressScale = range > INT_MAX ? range / INT_MAX + 1 : 1;
    // With a range of 5000000000 the scale is 5000000000 / 2147483647 + 1 = 3, so the maximum is
    // 1666666666 and fits an int; position 3000000000 is then shown as 1000000000.
    const int maximum = static_cast<int>(range / m_progressScale);
    // A range of 0 becomes 0..1 with the value 0, because Qt shows 0..0 as a busy bar.
    m_pProgress->setRange(0, maximum > 0 ? maximum : 1);
    m_pProgress->setValue(
        static_cast<int>(std::clamp<int64_t>(position / m_progressScale, 0, maximum)));
}

// A name that is not in the tree changes nothing.
void COstrelDlg::MarkServerConnected(const std::string& serverName) {
    if (TreeItem* item = m_serverModel.FindServerItem(serverName))
        m_serverModel.MarkConnected(item);
}

void COstrelDlg::MarkAllServersDisconnected() {
    m_serverModel.MarkAllDisconnected();
}

// Returns an empty text when no server is selected.
std::string COstrelDlg::SelectedServerName() const {
    const TreeItem* item = m_serverModel.GetSelectedItem();
    return item ? item->text : std::string();
}

void COstrelDlg::FocusCalendar() {
    m_calendar->setFocus();
}

void COstrelDlg::SetChannelTreeBusy(bool busy) {
    if (!m_pTreeChannel) return;
    // The cursor is set on the viewport, the child widget of a scroll area that lies under the
    // mouse.
    if (busy)
        m_pTreeChannel->viewport()->setCursor(Qt::WaitCursor);
    else
        m_pTreeChannel->viewport()->setCursor(Qt::ArrowCursor);
}

void COstrelDlg::RepaintChannelTree() {
    if (!m_pTreeChannel) return;
    m_pTreeChannel->Invalidate();
    // repaint draws immediately, whereas update would wait for the event loop.
    m_pTreeChannel->viewport()->repaint();
}

void COstrelDlg::RepaintCalendar() {
    m_calendar->Repaint();
}

// --- IServerTreeOwner ----------------------------------------------------------------

void COstrelDlg::OnServerConnect() {
    // The old session is closed and the controls are set to idle before the new connection is
    // requested.
    m_engine->CloseSession(STATE_IDLE);
    m_engine->SetUiState(STATE_IDLE);
    // Posted and not called directly, so that the tree's own handler can return before the
    // reconnect begins.
    m_engine->Window()->Post(WM_RECONNECT, 0, 0);
}

void COstrelDlg::OnServerDisconnect() {
    m_engine->CloseSession(STATE_IDLE);
}

void COstrelDlg::OnServerPort() {
    const std::string name = SelectedServerName();
    // The tree knows only the name, so the record is looked up by it; the 0 stands in the id's
    // place and is not what is searched for.
    const SERVER_RECORD* record = m_engine->Params().FindServer(0, name, kFindByName);
    // Without a record there is no port key to read or write.
    if (!record) return;
    // The port is kept in the options file under the record's id, so the dialog gets nId, while
    // the name is passed for display.
    RunPortDialog(this, m_engine->Params().OptionsFilePath(), record->nId, Text(name),
                  m_strLangFile);
}

}  // namespace zelvo::ostrel
