// Transfer of the ticked files: the queue and its rows, the target and ".tmp" files, the
// block writer on the data link's reader thread, the pacing thread that asks for each
// next block, stop, cancel and progress.

#include <sys/prctl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <system_error>
#include <utility>

#include "dvr_folder.h"
#include "file_key.h"
#include "ostrel_engine.h"
#include "report_file.h"
#include "zelvo/text_convert.h"

namespace zelvo::ostrel {

using namespace dvr;

namespace {

constexpr uint16_t kPacerRepeatPeriod = 139;  // ticks between repeated block requests
// Answers of the wrong length (or empty) in a row to the request of the expected block
// before its file is given up: each one is asked again at once, and a DVR that answers
// so again and again never will answer otherwise.
constexpr int kBadBlockLimit = 4;
// A DVR that sends nothing usable for the expected block (silence, or other blocks
// only): the file is given up once the block was asked again this many times and the
// session's block timeout has passed since the last block came.
constexpr int kStallRepeatLimit = 4;

void CopyText(char* field, size_t size, const std::string& text) {
    std::snprintf(field, size, "%s", text.c_str());
}

bool PathExists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// Whether `path` is a regular file (not followed through a link) of `size` bytes.
bool IsFileOfSize(const std::string& path, uint64_t size) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
           static_cast<uint64_t>(st.st_size) == size;
}

std::string DayText(const CivilDate& day) {
    return DateText(day, '_');
}

}  // namespace

void COstrelEngine::OnTransfer() {
    SetUiState(STATE_TRANSFERRING);
    m_nJobTotal = static_cast<int>(m_queue.size());
    if (m_queue.empty()) return;
    m_bJobRunning = true;
    m_rowEnded.assign(m_arrRows.size(), false);
    m_rowCommitting.assign(m_arrRows.size(), false);
    m_pendingEnds.clear();
    m_bEndWhenCommitted = false;
    m_jobFigures = {};
    m_jobEndCause = {};
    JobStarted started;
    started.files.reserve(m_arrRows.size());
    for (size_t i = 0; i < m_arrRows.size(); ++i) {
        const _tagFtp_Param& row = m_arrRows[i];
        JobFile file{.row = static_cast<int>(i),
                     .channel = row.nChannel,
                     .fileIndex = row.nFileIndex,
                     .name = row.szFileName,
                     .fileName = JobFileName(row)};
        if (i < m_rowRecords.size()) {
            file.recordingStart = m_rowRecords[i].start;
            file.duration = m_rowRecords[i].duration;
        }
        started.files.push_back(std::move(file));
    }
    Emit(started);
    StartNextFile();
}

void COstrelEngine::EndJob(const EndCause& cause) {
    if (!m_bJobRunning) return;
    // The files with the committer end as what they are, not with the job's cause.
    SettleCommits();
    m_bEndWhenCommitted = false;
    std::erase_if(m_pendingEnds, [](const PendingEnd& p) { return p.awaitingCommit; });
    EmitReadyEnds();
    for (size_t row = 0; row < m_rowEnded.size(); ++row) {
        if (!m_rowEnded[row]) FileEndedBy(static_cast<int>(row), FileOutcome::Canceled, cause);
    }
    m_bJobRunning = false;
    m_nCurrentRow = -1;
    JobEnded ended = m_jobFigures;
    ended.cause = cause;
    Emit(ended);
}

void COstrelEngine::FileEndedBy(int row, FileOutcome outcome, const EndCause& cause,
                                const std::string& targetPath, int64_t size,
                                const std::string& sha256) {
    if (!m_bJobRunning || row < 0 || static_cast<size_t>(row) >= m_rowEnded.size() ||
        m_rowEnded[static_cast<size_t>(row)]) {
        return;
    }
    m_rowEnded[static_cast<size_t>(row)] = true;
    switch (outcome) {
        case FileOutcome::Completed:
            ++m_jobFigures.completed;
            m_jobFigures.bytes += size;
            break;
        case FileOutcome::Existed:
            ++m_jobFigures.existed;
            m_jobFigures.bytes += size;
            break;
        case FileOutcome::Canceled:
            ++m_jobFigures.canceled;
            break;
    }
    FileEnded ended{.row = row,
                    .outcome = outcome,
                    .cause = cause,
                    .targetPath = targetPath,
                    .fileName = JobFileName(m_arrRows[static_cast<size_t>(row)]),
                    .size = size,
                    .sha256 = sha256};
    if (m_pendingEnds.empty()) {
        Emit(ended);
        return;
    }
    const auto held = std::find_if(m_pendingEnds.begin(), m_pendingEnds.end(),
                                   [&](const PendingEnd& p) { return p.event.row == row; });
    if (held != m_pendingEnds.end()) {
        *held = {.awaitingCommit = false, .event = std::move(ended)};
    } else {
        m_pendingEnds.push_back({.awaitingCommit = false, .event = std::move(ended)});
    }
    EmitReadyEnds();
}

void COstrelEngine::EmitReadyEnds() {
    size_t ready = 0;
    while (ready < m_pendingEnds.size() && !m_pendingEnds[ready].awaitingCommit) ++ready;
    if (ready == 0) return;
    std::vector<PendingEnd> out(
        std::make_move_iterator(m_pendingEnds.begin()),
        std::make_move_iterator(m_pendingEnds.begin() + static_cast<std::ptrdiff_t>(ready)));
    m_pendingEnds.erase(m_pendingEnds.begin(),
                        m_pendingEnds.begin() + static_cast<std::ptrdiff_t>(ready));
    for (const PendingEnd& end : out) Emit(end.event);
}

std::string COstrelEngine::DvrFolder() const {
    return m_params.BackupPath() + "/" + SafeFolderName(m_params.ServerName());
}

void COstrelEngine::BuildQueueFromSelection() {
    m_queue.clear();
    EmptyRows();
    m_nFileIndex = -1;
    for (size_t i = 0; i < m_arrFileKeys.size() && i < m_arrFileChecked.size(); ++i) {
        if (m_arrFileChecked[i] != 1) continue;
        const std::optional<FileKey> key = FileKey::Parse(m_arrFileKeys[i]);
        if (!key) continue;
        _tagFtp_Param row{};
        CopyText(row.szServerName, sizeof row.szServerName, m_params.ServerName());
        CopyText(row.szFileName, sizeof row.szFileName, FileTimeText(key->start));
        row.nChannel = key->channel;
        row.nFileIndex = key->index;
        row.nState = FTP_WAITING;
        m_queue.push(row);
        AppendRow(row);
        m_rowRecords.push_back(i < m_arrFileRecords.size() ? m_arrFileRecords[i] : FileRecord{});
    }
    if (m_queue.empty()) {
        Ask({.kind = QuestionKind::NoSelection});
        SetUiState(STATE_FILES_LOADED);
        return;
    }
    Emit(StateChanged{{STATE_TRANSFERRING, Usable::Off, Usable::Off, Usable::Off, Usable::Off,
                       Usable::On, Usable::Off, Usable::Off}});
}

std::string COstrelEngine::JobFileName(const _tagFtp_Param& row) const {
    char name[128];
    std::snprintf(name, sizeof name, "%s-%s-%02d.avi", DayText(m_dateSearchDay).c_str(),
                  row.szFileName, row.nChannel);
    return name;
}

void COstrelEngine::StartNextFile() {
    if (m_queue.empty()) return;
    const _tagFtp_Param row = m_queue.pop();
    m_nFileIndex = row.nFileIndex;
    m_bAwaitingFileInfo = true;
    RequestFileList(row.nChannel, SCAN_PHASE_TRANSFER);
    m_params.SetChannel(row.nChannel - 1);
    m_strCurrentFile = JobFileName(row);
    m_nCurrentRow = CurrentRow();
    SendOnDataLink(BuildTransferStart(static_cast<uint32_t>(m_nFileIndex), m_wBlockSize));
    m_nUiState = STATE_TRANSFERRING;
    Emit(FileRequested{.row = m_nCurrentRow,
                       .dvrName = m_params.ServerName(),
                       .channel = row.nChannel,
                       .day = m_dateSearchDay,
                       .name = row.szFileName});
    RefreshTransferList();
}

int COstrelEngine::CurrentRow() const {
    if (const auto* rows = RowsOfFile(m_params.Channel() + 1, m_nFileIndex)) {
        for (const size_t index : *rows) {
            if (index >= m_rowEnded.size() || !m_rowEnded[index]) return static_cast<int>(index);
        }
    }
    return -1;
}

void COstrelEngine::SkipCurrentFile(int prepared, const EndCause& cause, int64_t size) {
    if (prepared == TARGET_EXISTED) {
        MarkRowCompleted(m_nFileIndex);
        FileEndedBy(m_nCurrentRow, FileOutcome::Existed,
                    {.kind = EndKind::Existed, .path = m_szTargetPath}, m_szTargetPath, size);
    } else {
        MarkRowCanceled(m_nFileIndex, m_params.Channel());
        FileEndedBy(m_nCurrentRow, FileOutcome::Canceled, cause);
    }
    {
        std::lock_guard lock(m_csFile);
        m_szTargetPath.clear();
    }
    if (prepared == TARGET_FOLDER_TAKEN) {
        // Every file of the job would go to the same folder.
        CancelWaitingRows(cause);
        SetUiState(STATE_TRANSFER_ENDED);
        return;
    }
    if (m_queue.empty()) {
        SetUiState(STATE_TRANSFER_ENDED);
        return;
    }
    // The next file's own DVR_FILE_INFO sets the pace going again.
    StartNextFile();
}

void COstrelEngine::OnFileInfo(const uint8_t* frame) {
    if (FrameSub(frame) != kFileInfoSub || m_nUiState != STATE_TRANSFERRING) return;
    // One DVR_FILE_INFO per file: a repeated one would ask to resume the ".tmp" file that
    // the first one has just opened.
    if (!m_bAwaitingFileInfo) return;
    const auto info = ReadFileInfo(frame, FrameLength(frame));
    if (info || FrameLength(frame) >= kFileInfoSize) m_bAwaitingFileInfo = false;
    if (!info) {
        // Size 0: the DVR has no such file. Waiting for its blocks would never end.
        if (FrameLength(frame) >= kFileInfoSize) {
            AppendReport("FTP:No File Info.\n");
            SkipCurrentFile(TARGET_SKIPPED, {.kind = EndKind::NoSuchFile, .link = Link::Data});
        }
        return;
    }
    const std::string target =
        TargetFileName(DvrFolder(), m_dateSearchDay, info->start.hour, info->start.minute,
                       info->start.second, m_params.Channel() + 1);
    if (Ask({.kind = QuestionKind::TakeFile, .path = target, .size = info->size}) != Answer::Yes) {
        SkipCurrentFile(TARGET_SKIPPED, {.kind = EndKind::Declined, .path = target});
        return;
    }
    const int prepared = PrepareTargetFile(m_dateSearchDay, m_params.Channel(), frame);
    if (prepared != TARGET_READY) {
        SkipCurrentFile(prepared, m_skipCause, info->size);
        return;
    }
    int first = 0;
    int64_t kept = 0;
    int lastBlock = 0;
    {
        std::lock_guard lock(m_csFile);
        m_nFileSize = info->size;
        const auto blocks = static_cast<int64_t>(BlockCount(info->size, m_wBlockSize));
        if (m_nNextBlock > blocks) {
            // The ".tmp" file already holds the whole length: take its last block again,
            // so that the file completes through the normal path.
            m_hTmpFile.Truncate((blocks - 1) * m_wBlockSize);
            m_nNextBlock = static_cast<int>(blocks);
        }
        first = m_nNextBlock;
        kept = m_hTmpFile.Size();
        lastBlock = static_cast<int>(blocks);
    }
    Emit(FileStarted{.row = m_nCurrentRow,
                     .dvrName = m_params.ServerName(),
                     .channel = m_params.Channel() + 1,
                     .targetPath = target,
                     .size = info->size,
                     .resumedBytes = kept});
    {
        std::lock_guard lock(m_pacerMutex);
        BeginWindowLocked(first, lastBlock);
    }
    RestartPacerTicks(first);
    StartPacer();
}

int COstrelEngine::PrepareTargetFile(const CivilDate& day, int channelIndex, const uint8_t* frame) {
    const auto info = ReadFileInfo(frame, FrameLength(frame));
    m_skipCause = {};
    if (!info) return TARGET_SKIPPED;
    if (!info->start.IsValid()) {
        // The file's name is made of its start time: none is made from a time that is none.
        const std::string value = DvrTimeText(info->start);
        AppendReport("FTP:File info without a start time (" + value + "), file not saved.\n");
        m_skipCause = {.kind = EndKind::BadFileInfo, .detail = value};
        return TARGET_SKIPPED;
    }
    const std::string folder = DvrFolder();
    if (!EnsureFolder(folder)) {
        m_skipCause = {.kind = EndKind::WriteFailed, .error = errno, .path = folder};
        AppendReport("FTP:Backup Folder Error Occurred.\n");
        return TARGET_SKIPPED;
    }
    if (const FolderClaim claim = ClaimDvrFolder(folder, m_params.RecordId());
        claim.result != FolderClaim::Ours) {
        const std::string whose =
            claim.result == FolderClaim::OtherRecord
                ? "holds the backups of DVR record " + std::to_string(claim.owner)
                : "is not known to be this DVR's (" + claim.error + ")";
        const std::string advice = whose + ": the recordings of " + m_params.ServerName() +
                                   " (record " + std::to_string(m_params.RecordId()) +
                                   ") are not copied there. Give this DVR a name of its own, or "
                                   "remove " +
                                   folder + "/" + DVR_FOLDER_MARKER +
                                   " if the folder is this DVR's.";
        AppendReport("FTP:Backup Folder Of Another Record: " + folder + ".\n");
        m_skipCause = {.kind = EndKind::FolderOfAnotherRecord,
                       .path = folder,
                       .detail = zelvo::ReplaceControlCharacters(advice, '?')};
        Ask({.kind = QuestionKind::FolderOfAnotherRecord, .path = folder, .cause = m_skipCause});
        return TARGET_FOLDER_TAKEN;
    }
    const std::string target = TargetFileName(folder, day, info->start.hour, info->start.minute,
                                              info->start.second, channelIndex + 1);
    // The same file twice in a job: the first copy is let finish, so that the second
    // finds it saved rather than its ".tmp" held.
    if (m_committer.Holds(target)) SettleCommits();
    {
        std::lock_guard lock(m_csFile);
        m_szTargetPath = target;
    }
    if (PathExists(target)) {
        // Only a file of the announced size is this recording saved before. Another one
        // (cut short, or another DVR's recording under the same name) stays untouched,
        // and the user is told rather than shown a copy that was never made.
        if (IsFileOfSize(target, info->size)) return TARGET_EXISTED;
        AppendReport("FTP:Different File Exists.\n");
        m_skipCause = {.kind = EndKind::NameTaken, .path = target};
        Ask({.kind = QuestionKind::DifferentFileExists, .path = target});
        return TARGET_SKIPPED;
    }
    const std::string tmp = TmpFileName(target);
    bool restart = false;
    if (PathExists(tmp)) {
        const Answer answer = Ask({.kind = QuestionKind::ResumePartial, .path = tmp});
        if (answer == Answer::No) {
            restart = true;
        } else if (answer != Answer::Yes) {
            m_skipCause = {
                .kind = EndKind::Declined, .path = tmp, .detail = "kept file not resumed"};
            return TARGET_SKIPPED;
        }
    }
    std::lock_guard lock(m_csFile);
    m_hTmpFile.Close();
    m_digest.Abandon();
    m_strFileDigest.clear();
    // The old content is dropped only once the file is ours: unlinking it instead would
    // pull the ".tmp" file from under another run that is writing it.
    if (!m_hTmpFile.Open(tmp, m_wBlockSize) || (restart && !m_hTmpFile.Truncate(0))) {
        m_skipCause = {.kind = EndKind::WriteFailed, .error = errno, .path = tmp};
        m_hTmpFile.Close();
        AppendReport("FTP:Temporary File Error Occurred.\n");
        return TARGET_SKIPPED;
    }
    m_nFileSize = m_hTmpFile.Size();
    m_nNextBlock = static_cast<int>(m_nFileSize / m_wBlockSize + 1);
    ++m_nFileSerial;
    m_nBadBlocks = 0;
    m_bWrongNumberSeen = false;
    m_eBlockFault = BlockFault::None;
    return TARGET_READY;
}

void COstrelEngine::WriteBlock(const uint8_t* frame) {
    const auto block = ReadDataBlock(frame, FrameLength(frame));
    if (!block) return;
    int next = 0;
    bool requestedNext = false;
    {
        std::lock_guard lock(m_csFile);
        // Nothing is written once the file is given up: its end is on its way.
        if (m_nNextBlock < 1 || m_eBlockFault != BlockFault::None) return;
        const auto number = static_cast<uint32_t>(m_nNextBlock);
        const bool windowed = m_nFileWindow.load() > 1;
        if (block->blockNumber != number) {
            IgnoreOtherBlockLocked(block->blockNumber, windowed);
            return;
        }
        const uint32_t blocks = BlockCount(static_cast<uint64_t>(m_nFileSize), m_wBlockSize);
        const uint32_t expected =
            BlockPayloadLength(static_cast<uint64_t>(m_nFileSize), m_wBlockSize, number);
        const int after = number == blocks ? -1 : m_nNextBlock + 1;
        // The digest starts with the first block, from the part of the file kept so far.
        if (m_bDigestFiles && !m_digest.Running() && m_hTmpFile.IsOpen()) {
            m_digest.Begin(TmpFileName(m_szTargetPath), m_hTmpFile.Size());
        }
        const bool acceptable = block->payloadLength == expected && m_hTmpFile.IsOpen();
        if (windowed && acceptable) {
            // The window moves on before this block goes to disk. (Under m_csFile:
            // nothing that holds the send lock waits for it.)
            OnWindowBlock(after);
            requestedNext = true;
        } else if (windowed) {
            FallBackToOneBlock(m_nNextBlock, false);  // asked again below, as with one block
        }
        // Unpaced, the next block is asked for before this one goes to disk, so that the
        // DVR sends it meanwhile.
        if (!windowed) {
            requestedNext = acceptable && after != -1 && UnpacedRequests();
            if (requestedNext) SendOnDataLink(BuildBlockRequest(static_cast<uint32_t>(after)));
        }
        if (acceptable) {
            // Only written here: the committer syncs the whole file once, behind the
            // conversation.
            if (!m_hTmpFile.Append(block->payload, block->payloadLength)) {
                // Asking again would meet the same disk: the file stops here, its ".tmp"
                // holding its last whole block.
                m_nFaultErrno = m_hTmpFile.LastError() != 0 ? m_hTmpFile.LastError() : errno;
                RaiseBlockFaultLocked(BlockFault::WriteFailed, number);
                return;
            }
            m_digest.Add(block->payload, block->payloadLength);
            // The digest too is finished here, so that the commit never waits for it.
            if (after == -1) m_strFileDigest = m_digest.Finish();
            m_nNextBlock = after;
            m_nBadBlocks = 0;
            m_bWrongNumberSeen = false;
        } else {
            AppendReport("FTP:Recv Packet Error Occurred.\n");
            if (++m_nBadBlocks >= kBadBlockLimit) {
                RaiseBlockFaultLocked(
                    block->payloadLength == 0 ? BlockFault::ZeroLength : BlockFault::WrongLength,
                    number);
                return;
            }
        }
        next = m_nNextBlock;
    }
    // The pace counts from the arrival of the block, not from when the window side gets
    // to it: the next request goes out two pacing intervals from now.
    if (m_nFileWindow.load() > 1 && requestedNext) {
        // The window's requests went with OnWindowBlock.
    } else if (requestedNext && next != -1 && next == static_cast<int>(block->blockNumber) + 1) {
        RestartPacerTicks(next, true);
    } else if (next != -1) {
        OnBlockWritten(next);
    }
    // The window side needs the last block at once; the others only as progress.
    if (next == -1 || ProgressDue()) m_window->Post(WM_BLOCK_DONE, 0, next);
}

bool COstrelEngine::ProgressDue() {
    constexpr auto kProgressPeriod = std::chrono::milliseconds(33);
    const auto now = PacerClock::now();
    if (now - m_lastProgressPost < kProgressPeriod) return false;
    m_lastProgressPost = now;
    return true;
}

void COstrelEngine::IgnoreOtherBlockLocked(uint32_t number, bool windowed) {
    // TCP keeps the order, so in a window this is a request the DVR dropped (a gap) or
    // answered twice: one block in flight from here, the expected one asked again.
    if (windowed) FallBackToOneBlock(m_nNextBlock);
    // Otherwise ignored, and not held against the DVR: a block below the expected one is
    // a stale copy (the pacer asked for it again while it was on its way, and the DVR
    // answers every request). The pacer's timed repeats bound a DVR that keeps sending
    // other blocks; one above the expected number is noted so that the report can then
    // say what came instead.
    if (number > static_cast<uint32_t>(m_nNextBlock)) m_bWrongNumberSeen = true;
}

void COstrelEngine::RaiseBlockFaultLocked(BlockFault fault, uint32_t block) {
    if (m_eBlockFault != BlockFault::None || m_nNextBlock < 1) return;
    m_eBlockFault = fault;
    m_nFaultBlock = block;
    m_window->Post(WM_BLOCK_FAULT, static_cast<zelvo::WPARAM>(m_nFileSerial), 0);
}

void COstrelEngine::CountPacerRepeat() {
    bool stalled = false;
    {
        std::lock_guard lock(m_pacerMutex);
        stalled = ++m_nPacerRepeats > kStallRepeatLimit &&
                  PacerClock::now() - m_pacerFrom >= m_pacerStallTime;
    }
    if (!stalled) return;
    std::lock_guard lock(m_csFile);
    RaiseBlockFaultLocked(m_bWrongNumberSeen ? BlockFault::WrongNumber : BlockFault::Stalled,
                          static_cast<uint32_t>(m_nNextBlock));
}

void COstrelEngine::OnBlockDone(int nextBlock) {
    if (nextBlock != -1) {
        ShowProgress(nextBlock, false);
        return;
    }
    {
        // A stale completion (the file was stopped meanwhile) has nothing left to finish.
        std::lock_guard lock(m_csFile);
        if (m_nNextBlock != -1) return;
    }
    if (m_bAskingStop) {
        // The stop question's message loop got here: finishing the file and starting the
        // next one now would let the answer stop a file it was never asked about.
        m_bCompletedWhileAsking = true;
        return;
    }
    // The stop and the next file's requests go out first; the file is committed behind
    // them and its row is Completed once it is durable (OnFilesCommitted).
    const bool handedOver = !StopTransfer(false) && m_bLastFinishOk;
    if (!m_queue.empty()) {
        if (!handedOver) MarkRowCanceled(m_nFileIndex, m_params.Channel());
        StartNextFile();
        ShowProgress(0, true);
    } else {
        ShowProgress(0, true);
        if (m_committer.Idle()) {
            SetUiState(STATE_QUEUE_EMPTY);
            m_treeChannel.CheckAll(0);
        } else {
            m_bEndWhenCommitted = true;
        }
    }
}

void COstrelEngine::OnFilesCommitted() {
    for (FileCommitter::Done& done : m_committer.TakeDone()) {
        const auto row = static_cast<size_t>(done.row);
        if (done.row >= 0 && row < m_rowCommitting.size()) m_rowCommitting[row] = false;
        if (done.ok) {
            if (done.row >= 0 && row < m_arrRows.size()) SetRowState(row, FTP_COMPLETED);
            FileEndedBy(done.row, FileOutcome::Completed, {}, done.target, done.size, done.sha256);
        } else {
            AppendReport("FTP:File Save Error Occurred.\n");
            if (done.row >= 0 && row < m_arrRows.size()) SetRowState(row, FTP_CANCELED);
            FileEndedBy(done.row, FileOutcome::Canceled,
                        {.kind = EndKind::WriteFailed, .error = done.error, .path = done.target});
        }
        // A row that had ended otherwise meanwhile holds back no other.
        std::erase_if(m_pendingEnds, [&](const PendingEnd& p) {
            return p.awaitingCommit && p.event.row == done.row;
        });
        EmitReadyEnds();
    }
    RefreshTransferList();
    if (m_bEndWhenCommitted && m_committer.Idle()) {
        m_bEndWhenCommitted = false;
        if (m_bJobRunning && m_nUiState == STATE_TRANSFER_ENDED && m_queue.empty()) {
            SetUiState(STATE_QUEUE_EMPTY);
            m_treeChannel.CheckAll(0);
        }
    }
}

void COstrelEngine::SettleCommits() {
    if (m_committer.Idle()) return;
    m_committer.Flush();
    const bool endWhenCommitted = std::exchange(m_bEndWhenCommitted, false);
    OnFilesCommitted();
    m_bEndWhenCommitted = endWhenCommitted;
}

void COstrelEngine::RestartPacerTicks(int ackBlock, bool requested) {
    {
        std::lock_guard lock(m_pacerMutex);
        m_nAckBlock = ackBlock;
        m_pacerFrom = PacerClock::now();
        m_nPacerRepeats = 0;
        m_nPacerSends = requested ? 1 : 0;
        ++m_nPacerGeneration;
    }
    // A request already out needs no earlier wake: the pacer sleeps until its next repeat
    // and then plans from the new start, so the unpaced path costs no thread hop.
    if (!requested) m_pacerWake.notify_all();
}

bool COstrelEngine::UnpacedRequests() {
    std::lock_guard lock(m_pacerMutex);
    return m_bPacerRun && m_nPacerInterval == 0 && !m_bPacerHeld &&
           m_nUiState == STATE_TRANSFERRING;
}

void COstrelEngine::OnBlockWritten(int nextBlock) {
    // Unpaced, the reader thread asks for the block itself, with no hop to the pacer.
    // Never under the pacer's lock: a send can block on a full socket.
    const bool direct = UnpacedRequests();
    if (direct) SendOnDataLink(BuildBlockRequest(static_cast<uint32_t>(nextBlock)));
    RestartPacerTicks(nextBlock, direct);
}

void COstrelEngine::HoldPacer() {
    m_bPacerHeld = true;
}

void COstrelEngine::ReleasePacer() {
    {
        std::lock_guard lock(m_pacerMutex);
        m_bPacerHeld = false;
    }
    m_pacerWake.notify_all();
}

void COstrelEngine::StartPacer() {
    std::lock_guard lock(m_pacerMutex);
    if (m_bPacerRun) return;
    if (m_hPacerThread.joinable()) m_hPacerThread.join();  // it has left its loop already
    m_bPacerRun = 1;
    m_nPacerInterval = m_params.FtSpeed();
    m_pacerStallTime = std::chrono::seconds(m_params.BlockTimeout());
    try {
        m_hPacerThread = std::thread([this] { PacerLoop(); });
    } catch (const std::system_error&) {
        m_bPacerRun = 0;
    }
}

void COstrelEngine::StopPacer() {
    {
        std::lock_guard lock(m_pacerMutex);
        m_bPacerRun = 0;
    }
    m_pacerWake.notify_all();
    if (m_hPacerThread.joinable()) m_hPacerThread.join();
}

COstrelEngine::PacerClock::time_point COstrelEngine::PacerDue() const {
    // In ticks from the last block (or the file's start): the request at tick 2, repeats
    // at ticks 138, 277, 416, ... (tick % 139 == 138). Unpaced, the ticks after the first
    // request last a millisecond, so that repeats do not spin.
    const auto interval = std::chrono::milliseconds(m_nPacerInterval);
    const auto repeatTick = std::max(interval, std::chrono::milliseconds(1));
    if (m_nPacerSends == 0) return m_pacerFrom + 2 * interval;
    return m_pacerFrom + 2 * interval +
           (kPacerRepeatPeriod - 3 + kPacerRepeatPeriod * (m_nPacerSends - 1)) * repeatTick;
}

void COstrelEngine::BeginWindowLocked(int first, int lastBlock) {
    m_nFileWindow = std::min(m_params.RequestWindow(), std::max(lastBlock - first + 1, 1));
    m_nSendNext = first;
    m_nWindowExpected = first;
    m_nLastBlock = lastBlock;
    // The first request goes two pacing intervals after the file info, as with one block.
    m_lastRequestAt = PacerClock::now();
    m_bPacerWaitsForRoom = false;
}

bool COstrelEngine::WindowRoomLocked() const {
    if (m_nSendNext > m_nLastBlock || m_nSendNext < m_nWindowExpected) return false;
    // Beyond what the receive buffer holds only while the reader is seen to keep up: the
    // blocks then wait in the socket, not in the buffer.
    constexpr int kKeepsUpReceives = 8;
    const int bufferBlocks =
        kDataLinkCapacity / (int{m_wBlockSize} + static_cast<int>(kDataBlockHeaderSize));
    const int limit = m_nDrainedReceives.load() >= kKeepsUpReceives
                          ? m_nFileWindow.load()
                          : std::min(m_nFileWindow.load(), bufferBlocks);
    return m_nSendNext - m_nWindowExpected < limit;
}

void COstrelEngine::SendWindowRequests() {
    std::vector<uint32_t> numbers;
    {
        std::lock_guard lock(m_pacerMutex);
        if (!m_bPacerRun || m_bPacerHeld || m_nUiState != STATE_TRANSFERRING ||
            m_nFileWindow.load() <= 1) {
            return;
        }
        const auto interval = std::chrono::milliseconds(m_nPacerInterval);
        const auto now = PacerClock::now();
        while (WindowRoomLocked()) {
            // FT Speed still caps the rate: one request per two intervals.
            if (interval.count() > 0 && now < m_lastRequestAt + 2 * interval) break;
            numbers.push_back(static_cast<uint32_t>(m_nSendNext++));
            m_lastRequestAt = now;
            if (interval.count() > 0) break;
        }
        if (numbers.empty() && m_bPacerWaitsForRoom && WindowRoomLocked()) {
            m_pacerWake.notify_all();
        }
    }
    for (const uint32_t number : numbers) SendOnDataLink(BuildBlockRequest(number));
}

void COstrelEngine::OnWindowBlock(int nextBlock) {
    {
        std::lock_guard lock(m_pacerMutex);
        m_nWindowExpected = nextBlock == -1 ? m_nLastBlock + 1 : nextBlock;
        m_nAckBlock = m_nWindowExpected;
        // The silence that turns the window back counts from the last block.
        m_pacerFrom = PacerClock::now();
        m_nPacerRepeats = 0;
    }
    if (nextBlock != -1) SendWindowRequests();
}

void COstrelEngine::FallBackToOneBlock(int expected, bool ask) {
    {
        std::lock_guard lock(m_pacerMutex);
        if (m_nFileWindow.load() <= 1) return;
        m_nFileWindow = 1;
        m_nSendNext = expected;
        m_nWindowExpected = expected;
    }
    // The blocks still on their way are not the expected one and are ignored; the pacer
    // asks for it again two intervals from now, and repeats as with one block in flight.
    if (ask) RestartPacerTicks(expected);
}

void COstrelEngine::WindowPacerStep(std::unique_lock<std::mutex>& lock) {
    const uint64_t generation = m_nPacerGeneration;
    const auto interval = std::chrono::milliseconds(m_nPacerInterval);
    const auto repeatTick = std::max(interval, std::chrono::milliseconds(1));
    if (m_bPacerHeld) {
        m_pacerWake.wait(lock, [&] {
            return !m_bPacerHeld || m_nPacerGeneration != generation || !m_bPacerRun;
        });
        return;
    }
    const auto now = PacerClock::now();
    const bool room = WindowRoomLocked();
    const auto sendDue = m_lastRequestAt + 2 * interval;
    // Nothing came for as long as one block in flight waits before it asks again.
    const auto silentDue = m_pacerFrom + 2 * interval + (kPacerRepeatPeriod - 3) * repeatTick;
    if (room && now >= sendDue) {
        lock.unlock();
        SendWindowRequests();
        lock.lock();
        return;
    }
    if (m_nWindowExpected > m_nLastBlock) {
        // The file is whole: nothing more is asked until the next file starts.
        m_pacerWake.wait(lock, [&] { return m_nPacerGeneration != generation || !m_bPacerRun; });
        return;
    }
    if (now >= silentDue) {
        const int expected = m_nWindowExpected;
        lock.unlock();
        FallBackToOneBlock(expected);
        lock.lock();
        return;
    }
    m_bPacerWaitsForRoom = !room;
    m_pacerWake.wait_until(lock, room ? std::min(sendDue, silentDue) : silentDue, [&] {
        return m_nPacerGeneration != generation || !m_bPacerRun || m_bPacerHeld ||
               (m_bPacerWaitsForRoom && WindowRoomLocked());
    });
    m_bPacerWaitsForRoom = false;
}

void COstrelEngine::PacerLoop() {
    // The default timer slack (50 us) would stretch every pacing interval.
    prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
    std::unique_lock lock(m_pacerMutex);
    while (m_bPacerRun) {
        if (m_nUiState != STATE_TRANSFERRING) {
            m_bPacerRun = 0;
            return;
        }
        if (m_nFileWindow.load() > 1) {
            WindowPacerStep(lock);
            continue;
        }
        const uint64_t generation = m_nPacerGeneration;
        const auto due = PacerDue();
        if (PacerClock::now() < due) {
            // Only a restart, a stop or a release can make an earlier request due.
            m_pacerWake.wait_until(
                lock, due, [&] { return m_nPacerGeneration != generation || !m_bPacerRun; });
            continue;
        }
        if (m_bPacerHeld) {
            // A stop question is open: the request that falls due waits for the answer and
            // goes out at once when it is Cancel (the count does not run on without it).
            m_pacerWake.wait(lock, [&] {
                return !m_bPacerHeld || m_nPacerGeneration != generation || !m_bPacerRun;
            });
            continue;
        }
        {
            const bool repeat = m_nPacerSends > 0;
            const int block = m_nAckBlock;
            lock.unlock();  // never hold the pacer's lock while owning the send lock
            SendOnDataLink(BuildBlockRequest(static_cast<uint32_t>(block)));
            if (repeat) CountPacerRepeat();
            lock.lock();
        }
        if (m_nPacerGeneration != generation) continue;  // a block came meanwhile
        ++m_nPacerSends;
    }
}

bool COstrelEngine::StopTransfer(bool ask) {
    int outcome = 0;
    HoldPacer();
    if (ask) {
        m_bAskingStop = true;
        const Answer answer = Ask({.kind = QuestionKind::KeepPartialOnStop});
        m_bAskingStop = false;
        const bool completed = std::exchange(m_bCompletedWhileAsking, false);
        const bool faulted = std::exchange(m_bFaultWhileAsking, false);
        if (answer != Answer::Yes && answer != Answer::No) {
            ReleasePacer();
            if (completed) m_window->Post(WM_BLOCK_DONE, 0, -1);  // the file goes on to its end
            if (faulted) {
                std::lock_guard lock(m_csFile);
                m_window->Post(WM_BLOCK_FAULT, static_cast<zelvo::WPARAM>(m_nFileSerial), 0);
            }
            return true;
        }
        outcome = answer == Answer::Yes ? 1 : 2;
    }
    // Stored before the pacer is released, so that it sends nothing more for this file.
    m_nUiState = STATE_TRANSFER_ENDED;
    ReleasePacer();  // it sees the state and ends
    SendOnDataLink(BuildTransferStop());
    m_nAckBlock = 1;
    FinishFile(outcome, {.kind = EndKind::StoppedByUser});
    return false;
}

void COstrelEngine::FinishFile(int outcome, const EndCause& cause) {
    std::string target;
    int64_t size = 0;
    int error = 0;
    bool ok = true;
    {
        std::lock_guard lock(m_csFile);
        target = m_szTargetPath;
        size = m_nFileSize;
        if (outcome == 0) {
            ok = !target.empty() && m_hTmpFile.IsOpen();
            if (ok) {
                m_committer.Commit({.file = std::move(m_hTmpFile),
                                    .target = target,
                                    .row = m_nCurrentRow,
                                    .size = size,
                                    .sha256 = std::move(m_strFileDigest)});
                if (m_nCurrentRow >= 0 &&
                    static_cast<size_t>(m_nCurrentRow) < m_rowCommitting.size()) {
                    m_rowCommitting[static_cast<size_t>(m_nCurrentRow)] = true;
                    m_pendingEnds.push_back(
                        {.awaitingCommit = true, .event = FileEnded{.row = m_nCurrentRow}});
                }
            } else {
                error = errno;
                AppendReport("FTP:File Save Error Occurred.\n");
            }
            m_strFileDigest.clear();
        } else {
            m_digest.Abandon();
            m_strFileDigest.clear();
            // Removed while still held, so that no other run can have taken it meanwhile.
            if (outcome == 2 && !target.empty() && m_hTmpFile.IsOpen()) {
                std::remove(TmpFileName(target).c_str());
            }
            m_hTmpFile.Close();
        }
        m_szTargetPath.clear();
        m_nFileSize = 0;
        m_nNextBlock = 0;
        m_eBlockFault = BlockFault::None;
    }
    m_bLastFinishOk = ok;
    if (outcome != 0) ShowProgress(0, true);
    if (outcome == 0 && ok) {
        // Told by OnFilesCommitted once the file is durable.
    } else if (outcome == 0) {
        FileEndedBy(m_nCurrentRow, FileOutcome::Canceled,
                    {.kind = EndKind::WriteFailed, .error = error, .path = target});
    } else {
        FileEndedBy(m_nCurrentRow, FileOutcome::Canceled, cause, target);
    }
    m_strCurrentFile.clear();
}

void COstrelEngine::SetFileDigest(bool on) {
    std::lock_guard lock(m_csFile);
    m_bDigestFiles = on;
}

void COstrelEngine::OnStop() {
    if (StopTransfer(true)) return;
    m_jobEndCause = {.kind = EndKind::StoppedByUser};
    SetUiState(STATE_TRANSFER_ENDED);
}

EndCause COstrelEngine::BlockFaultCause() const {
    EndCause cause{.link = Link::Data,
                   .host = m_strSessionHost,
                   .port = m_nSessionPort + 2,
                   .path = TmpFileName(m_szTargetPath),
                   .block = m_nFaultBlock};
    switch (m_eBlockFault) {
        case BlockFault::WriteFailed:
            cause = {.kind = EndKind::WriteFailed, .error = m_nFaultErrno, .path = cause.path};
            break;
        case BlockFault::WrongLength:
            cause.kind = EndKind::BlocksWrongLength;
            break;
        case BlockFault::ZeroLength:
            cause.kind = EndKind::BlocksEmpty;
            break;
        case BlockFault::WrongNumber:
            cause.kind = EndKind::BlocksWrongNumber;
            break;
        case BlockFault::Stalled:
            cause.kind = EndKind::DvrSilent;
            break;
        case BlockFault::None:
            break;
    }
    return cause;
}

void COstrelEngine::OnBlockFault(int serial) {
    BlockFault fault = BlockFault::None;
    uint32_t block = 0;
    int error = 0;
    std::string tmp;
    EndCause cause;
    {
        std::lock_guard lock(m_csFile);
        if (serial != m_nFileSerial || m_nNextBlock < 1) return;  // that file has ended
        fault = m_eBlockFault;
        block = m_nFaultBlock;
        error = m_nFaultErrno;
        tmp = TmpFileName(m_szTargetPath);
        cause = BlockFaultCause();
    }
    if (fault == BlockFault::None || m_nUiState != STATE_TRANSFERRING) return;
    if (m_bAskingStop) {
        // Decided after the answer: a stop ends the file anyway.
        m_bFaultWhileAsking = true;
        return;
    }
    const std::string where = " (block " + std::to_string(block) + " of " + tmp + ")";
    switch (fault) {
        case BlockFault::WriteFailed:
            AppendReport("FTP:Write Error Occurred: " + tmp + ": " + std::strerror(error) + ".\n");
            break;
        case BlockFault::WrongLength:
            AppendReport("FTP:Blocks of the wrong length" + where + ", file given up.\n");
            break;
        case BlockFault::ZeroLength:
            AppendReport("FTP:Empty blocks" + where + ", file given up.\n");
            break;
        case BlockFault::WrongNumber:
            AppendReport("FTP:Blocks with the wrong number" + where + ", file given up.\n");
            break;
        case BlockFault::Stalled:
            AppendReport("FTP:No block from the DVR" + where + ", file given up.\n");
            break;
        case BlockFault::None:
            break;
    }
    const int fileIndex = m_nFileIndex;
    const int channelIndex = m_params.Channel();
    AbandonFile(cause);
    MarkRowCanceled(fileIndex, channelIndex);
    if (fault == BlockFault::WriteFailed) {
        // The next file would meet the same disk: the job stops here, and says why.
        CancelWaitingRows(cause);
        Ask({.kind = QuestionKind::WriteFailed, .path = tmp, .cause = cause});
        m_jobEndCause = cause;
        SetUiState(STATE_TRANSFER_ENDED);
        return;
    }
    if (m_queue.empty()) {
        SetUiState(STATE_TRANSFER_ENDED);
        return;
    }
    StartNextFile();
}

void COstrelEngine::AbandonFile(const EndCause& cause) {
    // Stored before anything else, so that the pacing thread sends nothing more for it.
    m_nUiState = STATE_TRANSFER_ENDED;
    SendOnDataLink(BuildTransferStop());
    m_nAckBlock = 1;
    FinishFile(1, cause);  // the ".tmp" file keeps its whole blocks for a later resume
}

void COstrelEngine::CancelWaitingRows(const EndCause& cause) {
    m_queue.clear();
    for (size_t index = 0; index < m_arrRows.size(); ++index) {
        if (m_arrRows[index].nState != FTP_WAITING) continue;
        // Through SetRowState, so that the list is told of the row.
        SetRowState(index, FTP_CANCELED);
        m_nJobTotal -= 1;
        FileEndedBy(static_cast<int>(index), FileOutcome::Canceled, cause);
    }
    RefreshTransferList();
}

void COstrelEngine::CancelSelectedRows() {
    for (const int item : m_pView->SelectedTransferItems()) {
        if (item < 0 || static_cast<size_t>(item) >= m_arrRows.size()) continue;
        const size_t index = static_cast<size_t>(item);
        const _tagFtp_Param row = m_arrRows[index];
        if (row.nState == FTP_COMPLETED || row.nState == FTP_CANCELED) continue;
        // Its file is whole and being saved: there is nothing left to cancel.
        if (index < m_rowCommitting.size() && m_rowCommitting[index]) continue;
        m_nJobTotal -= 1;
        const bool running = m_nUiState == STATE_TRANSFERRING &&
                             row.nChannel == m_params.Channel() + 1 &&
                             row.nFileIndex == m_nFileIndex;
        if (running && StopTransfer(true)) {
            // The user kept the file going: it stays in the job.
            m_nJobTotal += 1;
            SetRowState(index, FTP_TRANSMITTING);
            continue;
        }
        const EndCause canceled{.kind = EndKind::StoppedByUser, .detail = "canceled"};
        if (!running) FileEndedBy(item, FileOutcome::Canceled, canceled);
        if (m_queue.empty()) {
            m_jobEndCause = canceled;
            SetUiState(STATE_QUEUE_EMPTY);
            return;
        }
        SetRowState(index, FTP_CANCELED);
    }
    m_queue.clear();
    for (const _tagFtp_Param& row : m_arrRows) {
        if (row.nState == FTP_WAITING) m_queue.push(row);
    }
    if (m_nUiState == STATE_TRANSFER_ENDED) {
        if (!m_queue.empty()) {
            StartNextFile();
        } else {
            m_jobEndCause = {.kind = EndKind::StoppedByUser, .detail = "canceled"};
            SetUiState(STATE_QUEUE_EMPTY);  // the stopped file was the last of the job
            return;
        }
    }
    RefreshTransferList();
}

namespace {

uint64_t RowKey(int channel, int fileIndex) {
    return (static_cast<uint64_t>(static_cast<uint32_t>(channel)) << 32) |
           static_cast<uint32_t>(fileIndex);
}

TransferListRow ItemOfRow(const _tagFtp_Param& row) {
    return {row.szServerName, row.nChannel, row.szFileName, row.nState};
}

}  // namespace

void COstrelEngine::AppendRow(const _tagFtp_Param& row) {
    m_rowsByFile[RowKey(row.nChannel, row.nFileIndex)].push_back(m_arrRows.size());
    m_arrRows.push_back(row);
    if (row.nState == FTP_COMPLETED) ++m_nRowsCompleted;
}

void COstrelEngine::SetRowState(size_t index, int state) {
    int& current = m_arrRows[index].nState;
    if (current == state) return;
    m_nRowsCompleted += (state == FTP_COMPLETED) - (current == FTP_COMPLETED);
    current = state;
    m_changedRows.push_back(index);
}

const std::vector<size_t>* COstrelEngine::RowsOfFile(int channel, int fileIndex) const {
    const auto found = m_rowsByFile.find(RowKey(channel, fileIndex));
    return found == m_rowsByFile.end() ? nullptr : &found->second;
}

void COstrelEngine::RefreshTransferList() {
    if (const auto* running = RowsOfFile(m_params.Channel() + 1, m_nFileIndex)) {
        for (const size_t index : *running) {
            if (m_arrRows[index].nState != FTP_CANCELED) SetRowState(index, FTP_TRANSMITTING);
        }
    }
    if (static_cast<size_t>(m_nListItems) != m_arrRows.size()) {
        // A new job: the list shows every row once.
        std::vector<TransferListRow> items;
        items.reserve(m_arrRows.size());
        for (const _tagFtp_Param& row : m_arrRows) items.push_back(ItemOfRow(row));
        m_nListItems = static_cast<int>(items.size());
        m_changedRows.clear();
        m_pView->ShowTransferList(items);
        return;
    }
    // Otherwise only the rows that changed since: a job of N files costs O(N), not O(N^2).
    std::sort(m_changedRows.begin(), m_changedRows.end());
    m_changedRows.erase(std::unique(m_changedRows.begin(), m_changedRows.end()),
                        m_changedRows.end());
    for (const size_t index : m_changedRows) {
        const _tagFtp_Param& row = m_arrRows[index];
        m_pView->UpdateTransferItem(static_cast<int>(index), ItemOfRow(row));
    }
    m_changedRows.clear();
}

int COstrelEngine::CountCompleted() const {
    if (static_cast<size_t>(m_nListItems) == m_arrRows.size()) return m_nRowsCompleted;
    int count = 0;
    for (int i = 0; i < m_nListItems && static_cast<size_t>(i) < m_arrRows.size(); ++i) {
        if (m_arrRows[static_cast<size_t>(i)].nState == FTP_COMPLETED) ++count;
    }
    return count;
}

void COstrelEngine::MarkRowCompleted(int fileIndex) {
    if (const auto* rows = RowsOfFile(m_params.Channel() + 1, fileIndex)) {
        SetRowState(rows->front(), FTP_COMPLETED);
    }
}

void COstrelEngine::MarkRowCanceled(int fileIndex, int channelIndex) {
    if (const auto* rows = RowsOfFile(channelIndex + 1, fileIndex)) {
        for (const size_t index : *rows) SetRowState(index, FTP_CANCELED);
    }
    RefreshTransferList();
}

void COstrelEngine::ShowProgress(int64_t position, bool reset) {
    Progress progress{.reset = reset,
                      .range = m_nFileSize / m_wBlockSize,
                      .blockSize = m_wBlockSize,
                      .fileSize = m_nFileSize,
                      .filesCompleted = CountCompleted(),
                      .jobFiles = m_nJobTotal};
    m_nProgressPos = reset ? 0 : position;
    progress.position = m_nProgressPos;
    // The position is the block expected next: the blocks before it are in the file.
    progress.fileBytes =
        std::clamp<int64_t>(int64_t{m_wBlockSize} * (m_nProgressPos - 1), 0, m_nFileSize);
    progress.jobBytes = m_jobFigures.bytes + progress.fileBytes;
    Emit(progress);
}

}  // namespace zelvo::ostrel
