#pragma once
// The backup client's engine: the session with one DVR (links, login, keep-alive), the
// recording search and the transfer of files, without widgets. The main dialog (or
// ostrel-backup) owns one engine and implements IEngineView; the engine's window
// messages arrive through Window().

#include <QObject>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <ctime>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "calendar_model.h"
#include "channel_tree_model.h"
#include "dvr_link.h"
#include "dvr_protocol.h"
#include "engine_view.h"
#include "file_committer.h"
#include "file_digest.h"
#include "list_assembly.h"
#include "session_params.h"
#include "target_file.h"
#include "transfer_queue.h"
#include "zelvo/window_message.h"

namespace zelvo::ostrel {

class CControlLinkWnd;

// Private messages of the main dialog.
inline constexpr uint32_t WM_SEND_LOGIN = zelvo::WM_USER + 1012;       // 2036
inline constexpr uint32_t WM_NEXT_CHANNEL = zelvo::WM_USER + 5000;     // 6024
inline constexpr uint32_t WM_BLOCK_DONE = zelvo::WM_USER + 5001;       // 6025
inline constexpr uint32_t WM_CHANNEL_CHOSEN = zelvo::WM_USER + 5002;   // 6026
inline constexpr uint32_t WM_DAYS_LOADED = zelvo::WM_USER + 5003;      // 6027
inline constexpr uint32_t WM_RECONNECT = zelvo::WM_USER + 5004;        // 6028
inline constexpr uint32_t WM_CANCEL_SELECTED = zelvo::WM_USER + 5006;  // 6030
inline constexpr uint32_t WM_SCAN_DONE = zelvo::WM_USER + 5007;        // 6031
// The block writer or the pacing thread gave up on the running file (wParam: its serial).
inline constexpr uint32_t WM_BLOCK_FAULT = zelvo::WM_USER + 5010;  // 6034
// The committer has made files durable (FileCommitter::TakeDone).
inline constexpr uint32_t WM_FILES_COMMITTED = zelvo::WM_USER + 5011;  // 6035
inline constexpr uint32_t WM_SETCURSOR = 0x0020;

// Engine states (m_nUiState).
inline constexpr int STATE_IDLE = 100;
inline constexpr int STATE_CONNECTED = 101;
inline constexpr int STATE_DAYS_LOADED = 102;
inline constexpr int STATE_FILES_LOADED = 103;
inline constexpr int STATE_TRANSFERRING = 104;
inline constexpr int STATE_TRANSFER_ENDED = 105;
inline constexpr int STATE_QUEUE_EMPTY = 106;

// What the completion of the next file list does (m_nScanPhase).
inline constexpr int SCAN_PHASE_ALL = 1;
inline constexpr int SCAN_PHASE_FINAL = -1;
inline constexpr int SCAN_PHASE_TRANSFER = 0;

// What PrepareTargetFile found.
inline constexpr int TARGET_READY = 1;         // the ".tmp" file is open for the blocks
inline constexpr int TARGET_SKIPPED = 0;       // declined, failed, or another file has the name
inline constexpr int TARGET_EXISTED = -1;      // the ".avi" is there with the announced size
inline constexpr int TARGET_FOLDER_TAKEN = 2;  // the DVR's folder holds another record's files

inline constexpr int LOGIN_WAIT_PASSES = 1001;  // of 10 ms each

class COstrelEngine final : public QObject, public CBlockSink {
    Q_OBJECT
  public:
    explicit COstrelEngine(IEngineView* view, QObject* parent = nullptr);
    ~COstrelEngine() override;

    // The main dialog's message window: links, the calendar, the trees and the window
    // side post the engine's messages here.
    zelvo::MessageWindow* Window() { return m_window.get(); }

    // The session's DVR, span, channel, mode and options: the front ends parse the
    // command line, open the store and load or save the options through it.
    CSessionParams& Params() { return m_params; }
    const CSessionParams& Params() const { return m_params; }

    // --- connection ----------------------------------------------------------------------
    void OpenSession(const std::string& address, int port, int channel);
    // Returns true when the session goes on (the user kept a running transfer).
    bool CloseSession(int state);
    void SetUiState(int state);
    // The Close button: false when the session goes on; else the options are saved and
    // the dialog may end.
    bool OnCloseButton();
    // A command line handed over by a second start (WM_COPYDATA payload).
    void OnCopyData(const std::string& text);
    // WM_DESTROY of the main dialog: threads, links, rows and the store go.
    void OnDestroy();

    // --- search --------------------------------------------------------------------------
    // The root "Channel/File" of an empty channel tree (the window's set-up).
    void InitChannelTree();
    // Selection change of the search-mode list.
    void OnSearchModeChanged(int selection);

    // --- transfer ------------------------------------------------------------------------
    void OnTransfer();
    void OnStop();
    // SHA-256 of every file while its blocks are written (a resumed file's kept part
    // first), carried by its FileEnded event; off unless asked for.
    void SetFileDigest(bool on);

    // --- what the windows show -----------------------------------------------------------
    int UiState() const { return m_nUiState; }
    // File items of the searched day.
    int FileCount() const { return m_nFileCount; }
    // Progress of the running file, in blocks.
    int64_t ProgressPos() const { return m_nProgressPos; }
    const CChannelTreeModel& ChannelTree() const { return m_treeChannel; }
    const CCalendarModel& Calendar() const { return m_calendar; }
    // The models that the window's calendar and channel tree draw and drive with the
    // user's input (clicks, keys, selection, layout); every other reader uses the const
    // views above.
    struct WidgetModels {
        CCalendarModel* calendar;
        CChannelTreeModel* channelTree;
    };
    WidgetModels ModelsForWidgets() { return {&m_calendar, &m_treeChannel}; }

  private:
    friend class CControlLinkWnd;
    friend class EngineProbe;

    zelvo::LRESULT OnWindowMessage(uint32_t msg, zelvo::WPARAM wParam, zelvo::LPARAM lParam);

    // Declared first: it outlives every member that reads it.
    CSessionParams m_params;

    // Connection.
    void SendLogin();
    void PumpOneMessage();
    // Ends the open session with `cause`: the links go, the state is idle, and the front
    // ends are told. True when the user kept a running transfer (the session goes on).
    bool CloseSessionFor(int state, const EndCause& cause);
    // Tells the front ends once that the open session ended.
    void SessionEndedBy(const EndCause& cause);
    // Why the login did not come within the wait.
    EndCause LoginWaitCause();
    // Why the data link closed (its close message's event word).
    EndCause DataCloseCause(zelvo::LPARAM eventWord) const;

    // Search.
    void RequestDayList();
    void RequestFileList(int channel, int phase);
    void ClearSearchLists(bool days, bool files);
    bool MarkDaysForMode();
    bool FillChannelsForDate();
    bool ShowChannels(uint32_t mask);
    void AddChannelItem(int index);
    bool FindChannelItem(int channel) const;
    void AddFilesToChannel();
    bool SelectFilesInRange(TreeItem* channelItem);
    int ChannelIndexOfItem(const TreeItem* item) const;
    // The search of m_dateSearchDay ended with `cause`.
    void SearchEndedBy(const EndCause& cause);

    // Transfer.
    void BuildQueueFromSelection();
    void StartNextFile();
    void OnFileInfo(const uint8_t* frame);
    int PrepareTargetFile(const CivilDate& day, int channelIndex, const uint8_t* frame);
    // The block writer; runs on the data link's reader thread.
    void WriteBlock(const uint8_t* frame) override;
    // On the data link's reader thread: the parts of a file list asked for at a file
    // start, but for the last, are gathered there (the window thread sees one frame per
    // list).
    bool TakeFrame(const uint8_t* frame) override;
    // The digest hashes the blocks where they lie in the receive buffer: the reader
    // waits for it before it writes over them.
    uint64_t BufferMark() override { return m_digest.Mark(); }
    void ReleaseTo(uint64_t mark) override { m_digest.WaitHashed(mark); }
    void Received(bool drained) override {
        m_nDrainedReceives = drained ? m_nDrainedReceives.load() + 1 : 0;
    }
    void StartPacer();
    void PacerLoop();
    // Returns true when the user cancelled the stop.
    bool StopTransfer(bool ask);
    // `cause`: why a file that is not saved (outcome 1 or 2) ends.
    void FinishFile(int outcome, const EndCause& cause = {});
    void ShowProgress(int64_t position, bool reset);
    void CancelSelectedRows();
    void RefreshTransferList();
    int CountCompleted() const;
    void MarkRowCompleted(int fileIndex);
    void MarkRowCanceled(int fileIndex, int channelIndex);
    // "<day>-<HH_MM_SS>-<CC>.avi" of a row: the name of its AVI file in the backup folder.
    std::string JobFileName(const _tagFtp_Param& row) const;
    // The folder of the DVR's backups.
    std::string DvrFolder() const;
    // Row index of the running file (-1: none).
    int CurrentRow() const;
    // The running file (or the row `row`) ended: the front ends are told, once per row.
    void FileEndedBy(int row, FileOutcome outcome, const EndCause& cause,
                     const std::string& targetPath = {}, int64_t size = 0,
                     const std::string& sha256 = {});
    // Ends the running job: every row that has not ended ends with `cause`.
    void EndJob(const EndCause& cause);
    EndCause BlockFaultCause() const;

    // Session (connection) members.
    std::unique_ptr<CDvrLink> m_pDataLink;
    std::unique_ptr<CControlLinkWnd> m_pControlWnd;
    int m_bConnected = 0;
    int m_bLoggedIn = 0;
    int m_nChannelCount = 0;
    int m_bWideMasks = 0;
    std::atomic<int> m_nUiState{STATE_IDLE};
    int m_bAutoSelect = 0;

    // Search members.
    std::vector<dvr::DayRecord> m_listDays;
    std::vector<dvr::FileRecord> m_listFiles;
    std::vector<std::string> m_arrFileKeys;
    std::vector<int32_t> m_arrFileChecked;
    int m_nFileCount = 0;
    // The day being searched, as a civil date: a local midnight (even a whole day) can
    // be missing from a zone, a date never is.
    CivilDate m_dateSearchDay;
    int m_nScanChannel = 0;
    std::atomic<int> m_nScanPhase{SCAN_PHASE_ALL};  // read by TakeFrame too
    int m_bScanning = 0;
    TreeItem* m_hChannelRoot = nullptr;
    std::array<TreeItem*, dvr::kMaxChannels> m_hChannelItems{};
    int m_bBusyCursor = 0;

    // Transfer members. The target file state (m_szTargetPath, m_hTmpFile,
    // m_nFileSize, m_nNextBlock) is shared with the reader thread under m_csFile.
    Queue<_tagFtp_Param> m_queue;
    std::vector<_tagFtp_Param> m_arrRows;
    int m_nJobTotal = 0;
    int m_nFileIndex = -1;
    int64_t m_nFileSize = 0;
    int m_nNextBlock = 0;
    uint16_t m_wBlockSize = dvr::kDefaultBlockSize;
    std::string m_szTargetPath;
    CTmpFile m_hTmpFile;
    std::atomic<int> m_bPacerRun{0};
    std::thread m_hPacerThread;
    std::atomic<int> m_nAckBlock{1};
    int64_t m_nProgressPos = 0;

    // Deletes every item of the channel tree (a new DVR was chosen, or the end).
    void ClearChannelTree();

    // Window message handlers.
    void OnDataConnected(zelvo::LPARAM eventWord);
    void OnDvrFrame(zelvo::WPARAM frameEvent, const uint8_t* frame);
    void OnDvrClosed(zelvo::LPARAM eventWord);
    void OnReconnect();
    void OnDayListFrame(const uint8_t* frame);
    void OnFileListFrame(const uint8_t* frame);
    // A file list asked for at a file start is complete in m_partsIncoming.
    void AdoptIncomingFileList();
    void OnCalendarSelChange();
    void OnNextChannel(int channel);
    void OnChannelChosen(const TreeItem* item);
    void OnDaysLoaded();
    void OnScanDone();
    void OnBlockDone(int nextBlock);
    // WM_FILES_COMMITTED: the committed files' rows are Completed (or canceled when the
    // disk refused them) and the job ends if it waited for them.
    void OnFilesCommitted();
    // Waits for every file handed to the committer and tells of each (before a job ends,
    // or before a file of the same name is looked at).
    void SettleCommits();
    // On the reader thread: whether the window side is due a progress figure (a few
    // dozen a second, not one per block).
    bool ProgressDue();
    void OnSetCursor();

    void Emit(const EngineEvent& event) { m_pView->OnEvent(event); }
    // A question or notice of the front end; Ok without a view.
    Answer Ask(const Question& question) { return m_pView ? m_pView->Ask(question) : Answer::Ok; }
    void SendOnDataLink(dvr::Frame frame);
    void EmptyRows();
    void ClearFileItems();
    // First channel number from 1 upward that has an item in the channel tree.
    int FirstChannelPresent() const;
    // Starts the channel scan of m_dateSearchDay, or has it wait for the running scan.
    // False when the day has no channel of the mode (the search ends at once).
    bool BeginDayScan();
    // A list of the running scan was refused: the scan ends where it is.
    void AbandonScan();
    using PacerClock = std::chrono::steady_clock;
    // The pacing thread counts its ticks from now, for `ackBlock`; `requested`: its first
    // request is out already (unpaced, from the reader thread).
    void RestartPacerTicks(int ackBlock, bool requested = false);
    // On the reader thread: a block was handled and `nextBlock` is expected.
    void OnBlockWritten(int nextBlock);
    // Whether the reader thread asks for blocks itself (FT Speed 0, a transfer running,
    // the pacer not held).
    bool UnpacedRequests();
    // Paused: the pacer keeps its count but sends nothing until released.
    void HoldPacer();
    void ReleasePacer();
    // Under m_pacerMutex: when the next request of the pacer is due.
    PacerClock::time_point PacerDue() const;

    // The request window (more than one block in flight, RequestWindow()). Blocks carry
    // their number only: the expected one is taken, anything else (a gap, a copy, a
    // wrong length) or a silence of a repeat period turns the file back to one block in
    // flight, asked again from the first missing block.
    // Under m_pacerMutex: the window of a file of `lastBlock` blocks, from `first`.
    void BeginWindowLocked(int first, int lastBlock);
    // Under m_pacerMutex: whether another request may go out (room in the window and
    // in the receive buffer; never past the last block).
    bool WindowRoomLocked() const;
    // Sends the requests that may go now: as many as there is room for when unpaced,
    // else one, two pacing intervals after the one before.
    void SendWindowRequests();
    // On the reader thread: block `nextBlock` is expected now (-1: the file is whole).
    void OnWindowBlock(int nextBlock);
    // One block in flight from here on, the next request for `expected` (by the pacer
    // when `ask`).
    void FallBackToOneBlock(int expected, bool ask = true);
    // Under m_pacerMutex, on the pacing thread: one step of the windowed requests; the
    // lock may be let go meanwhile.
    void WindowPacerStep(std::unique_lock<std::mutex>& lock);
    void StopPacer();
    // Rows change only through these, so that the list is told of just the rows that did.
    void AppendRow(const _tagFtp_Param& row);
    void SetRowState(size_t index, int state);
    // Rows of a file (channel number, file index) in row order, or null.
    const std::vector<size_t>* RowsOfFile(int channel, int fileIndex) const;
    // A file that needs no transfer (-1: its AVI exists, of `size` bytes) or cannot have
    // one (0, for `cause`).
    void SkipCurrentFile(int prepared, const EndCause& cause, int64_t size = 0);
    // Acts on a list part's result; true when the list is complete. A refused list gets
    // a report line.
    bool ListCompleted(dvr::ListPartResult result, const dvr::ListAssembly& assembly,
                       const char* kind);

    // Why the running file is given up (m_eBlockFault, under m_csFile).
    enum class BlockFault { None, WriteFailed, WrongLength, ZeroLength, WrongNumber, Stalled };
    // A block that is not the expected one (with m_csFile held): ignored, and in a window
    // the end of the window.
    void IgnoreOtherBlockLocked(uint32_t number, bool windowed);
    // Records a fault of the running file once and tells the window side; with m_csFile held.
    void RaiseBlockFaultLocked(BlockFault fault, uint32_t block);
    // The pacing thread asked for a block again: gives up when the DVR stays silent.
    void CountPacerRepeat();
    // WM_BLOCK_FAULT: the running file ends Canceled with its ".tmp" kept; a failed write
    // also stops the job.
    void OnBlockFault(int serial);
    // Ends the running file as a stop does, without asking.
    void AbandonFile(const EndCause& cause);
    // Cancels every waiting row of the job.
    void CancelWaitingRows(const EndCause& cause);

    IEngineView* m_pView;
    std::unique_ptr<zelvo::MessageWindow> m_window;
    CChannelTreeModel m_treeChannel;
    CCalendarModel m_calendar;
    // Parts of a file list asked at a file start, and the parts m_listFiles was made of
    // (empty when it was made otherwise).
    std::vector<dvr::FileListPart> m_partsIncoming;
    std::vector<dvr::FileListPart> m_partsHeld;
    int m_nListItems = 0;  // items the transfer list shows
    std::unordered_map<uint64_t, std::vector<size_t>> m_rowsByFile;  // (channel, file) -> rows
    std::vector<size_t> m_changedRows;  // rows changed since the list was last told
    int m_nRowsCompleted = 0;           // rows in state FTP_COMPLETED

    std::mutex m_csFile;  // target file state, between the UI and the reader thread
    std::mutex m_pacerMutex;
    std::condition_variable m_pacerWake;
    // Under m_pacerMutex: when the count of the expected block began, the requests sent
    // for it since, and a count of restarts that tells the pacer to plan again.
    // No tick counter: the ticks since the last block are its time over the interval (PacerDue).
    PacerClock::time_point m_pacerFrom{};
    int m_nPacerSends = 0;
    uint64_t m_nPacerGeneration = 0;
    // The block timeout of the file (m_nBlockTimeout when the pacing thread started).
    std::chrono::seconds m_pacerStallTime{kDefaultBlockTimeout};
    std::atomic<bool> m_bPacerHeld{false};
    // A stop question is open; a file that completes meanwhile waits for the answer.
    bool m_bAskingStop = false;
    bool m_bCompletedWhileAsking = false;
    uint16_t m_nPacerInterval = 1;  // m_wFtSpeed when the pacing thread started
    std::string m_strCurrentFile;   // JobFileName of the file being sent
    bool m_bLastFinishOk = true;    // the last FinishFile(0) saved its file
    bool m_bDigestFiles = false;    // under m_csFile
    CFileDigest m_digest;           // started and ended under m_csFile; its worker hashes
    std::string m_strFileDigest;    // of the ".tmp" file once whole, under m_csFile
    int m_nDataConnectError = 0;
    bool m_bDataUnresolved = false;  // the data link's host name did not resolve
    std::string m_strSessionHost;    // what OpenSession connected to
    int m_nSessionPort = 0;
    int m_nDataFrames = 0;  // frames of the data link since it connected

    // What the front ends were told. A session is open from OpenSession until it ended;
    // a search from its start until it ended.
    bool m_bSessionOpen = false;
    bool m_bSearchOpen = false;
    // The running job: whether each row has ended, and the figures of its end.
    bool m_bJobRunning = false;
    std::vector<bool> m_rowEnded;
    JobEnded m_jobFigures;
    int m_nCurrentRow = -1;  // row of the running file
    EndCause m_jobEndCause;  // why the state that SetUiState enters next ends the job
    // Start and duration of each file item, index for index with m_arrFileKeys, and of
    // each row of the job.
    std::vector<dvr::FileRecord> m_arrFileRecords;
    std::vector<dvr::FileRecord> m_rowRecords;
    EndCause m_skipCause;  // why PrepareTargetFile skipped the file
    // m_dateSearchDay holds the day that the trees show (from the start day or a pick);
    // a new day list after a mode change searches that day again.
    bool m_bHaveSearchDay = false;
    bool m_bScanRunning = false;   // file lists of a channel scan are on their way
    bool m_bRescanWanted = false;  // a newer search waits for the running scan to end

    dvr::ListAssembly m_dayListAssembly;
    // m_fileListAssembly and m_partsIncoming are shared with the reader thread's TakeFrame.
    std::mutex m_csFileList;
    dvr::ListAssembly m_fileListAssembly;
    bool m_bIncomingComplete = false;  // TakeFrame completed m_partsIncoming
    // The running file's fault state, under m_csFile. The serial tells a late fault of an
    // earlier file from one of the running file.
    int m_nFileSerial = 0;
    int m_nBadBlocks = 0;             // blocks of the wrong length in a row for the expected block
    bool m_bWrongNumberSeen = false;  // a block above the expected one came since the last
    BlockFault m_eBlockFault = BlockFault::None;
    uint32_t m_nFaultBlock = 0;
    int m_nFaultErrno = 0;
    int m_nPacerRepeats = 0;           // repeated requests since the last block, under m_pacerMutex
    bool m_bAwaitingFileInfo = false;  // the running file's DVR_FILE_INFO has not come yet
    bool m_bFaultWhileAsking = false;  // a WM_BLOCK_FAULT came while a stop question was open
    // Rows whose file is with the committer; the job ends once it is idle when its last
    // file waits there.
    std::vector<bool> m_rowCommitting;
    // FileEnded events in the order the files ended: the end of a file that is with the
    // committer is held (awaitingCommit) and holds back those behind it until it is durable.
    struct PendingEnd {
        bool awaitingCommit = false;
        FileEnded event;
    };
    std::vector<PendingEnd> m_pendingEnds;
    void EmitReadyEnds();
    bool m_bEndWhenCommitted = false;
    PacerClock::time_point m_lastProgressPost{};  // reader thread only
    // The running file's window, under m_pacerMutex: its size (1: none, or fallen back),
    // the next block to ask for, the block expected, the last block, when the last
    // request went, and whether the pacer waits for room.
    std::atomic<int> m_nFileWindow{1};
    int m_nSendNext = 0;
    int m_nWindowExpected = 0;
    int m_nLastBlock = 0;
    PacerClock::time_point m_lastRequestAt{};
    bool m_bPacerWaitsForRoom = false;
    // Receives in a row that drained the socket (reader thread; read by the senders).
    std::atomic<int> m_nDrainedReceives{0};
    // Declared last: it finishes its files (and may still post) before the window goes.
    FileCommitter m_committer{[this] { m_window->Post(WM_FILES_COMMITTED, 0, 0); }};
};

}  // namespace zelvo::ostrel
