// Transfer of the ticked files: the queue and its rows, the target and ".tmp" files, the
// block writer on the data link's reader thread, the pacing thread that asks for each
// next block, stop, cancel and progress.

#include <sys/prctl.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <system_error>
#include <utility>

#include "lang_texts.h"
#include "ostrel_engine.h"
#include "report_file.h"
#include "zelvo/message_box_codes.h"

namespace ostrel {
namespace {

constexpr uint16_t kPacerRepeatPeriod = 139;  // ticks between repeated block requests

void CopyText(char* field, size_t size, const std::string& text) {
    std::snprintf(field, size, "%s", text.c_str());
}

bool PathExists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

std::string DayText(std::time_t day) {
    std::tm local{};
    localtime_r(&day, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y_%m_%d", &local);
    return text;
}

}  // namespace

void COstrelEngine::OnTransfer() {
    SetUiState(STATE_TRANSFERRING);
    m_nJobTotal = static_cast<int>(m_queue.size());
    StartNextFile();
}

void COstrelEngine::BuildQueueFromSelection() {
    m_queue.clear();
    EmptyRows();
    m_nFileIndex = -1;
    for (size_t i = 0; i < m_arrFileKeys.size() && i < m_arrFileChecked.size(); ++i) {
        if (m_arrFileChecked[i] != 1) continue;
        const std::string& key = m_arrFileKeys[i];
        const auto hash = key.find('#');
        const auto dash = key.find('-', hash == std::string::npos ? 0 : hash);
        if (hash == std::string::npos || dash == std::string::npos) continue;
        _tagFtp_Param row{};
        CopyText(row.szServerName, sizeof row.szServerName, m_strServerName);
        CopyText(row.szFileName, sizeof row.szFileName, key.substr(0, hash));
        row.nChannel = std::atoi(key.c_str() + hash + 1);
        row.nFileIndex = std::atoi(key.c_str() + dash + 1);
        row.nState = FTP_WAITING;
        m_queue.push(row);
        AppendRow(row);
    }
    if (m_queue.empty()) {
        ShowMessage(MSG_NO_SELECTION, zelvo::MB_OK);
        SetUiState(STATE_FILES_LOADED);
        return;
    }
    m_pView->ApplyControlStates({STATE_TRANSFERRING, Usable::Off, Usable::Off, Usable::Off,
                                 Usable::Off, Usable::On, Usable::Off, Usable::Off});
}

std::string COstrelEngine::JobFileName(const _tagFtp_Param& row) const {
    char name[128];
    std::snprintf(name, sizeof name, "%s-%s-%02d.avi", DayText(m_timeSearchDay).c_str(),
                  row.szFileName, row.nChannel);
    return name;
}

void COstrelEngine::StartNextFile() {
    if (m_queue.empty()) return;
    const _tagFtp_Param row = m_queue.pop();
    m_nFileIndex = row.nFileIndex;
    RequestFileList(row.nChannel, SCAN_PHASE_TRANSFER);
    m_nChannel = row.nChannel - 1;
    m_strCurrentFile = JobFileName(row);
    SendOnDataLink(BuildTransferStart(static_cast<uint32_t>(m_nFileIndex), m_wBlockSize));
    m_nUiState = STATE_TRANSFERRING;
    m_pView->SetControlText(IDC_FILE_TEXT,
                            "File - " + DayText(m_timeSearchDay) + "-" + row.szFileName + ".avi");
    RefreshTransferList();
}

void COstrelEngine::SkipCurrentFile(int prepared) {
    if (prepared == -1) {
        MarkRowCompleted(m_nFileIndex);
        m_pView->FileEnded(FileOutcome::Existed, m_szTargetPath);
    } else {
        MarkRowCanceled(m_nFileIndex, m_nChannel);
        m_pView->FileEnded(FileOutcome::Canceled, m_strCurrentFile);
    }
    {
        std::lock_guard lock(m_csFile);
        m_szTargetPath.clear();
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
    const auto info = ReadFileInfo(frame, FrameLength(frame));
    if (!info) {
        // Size 0: the DVR has no such file. Waiting for its blocks would never end.
        if (FrameLength(frame) >= kFileInfoSize) {
            AppendReport("FTP:No File Info.\n");
            SkipCurrentFile(0);
        }
        return;
    }
    if (!m_pView->FileInfoArrived(info->size)) {
        SkipCurrentFile(0);
        return;
    }
    const int prepared = PrepareTargetFile(m_timeSearchDay, m_nChannel, frame);
    if (prepared != 1) {
        SkipCurrentFile(prepared);
        return;
    }
    int first = 0;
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
    }
    RestartPacerTicks(first);
    StartPacer();
}

int COstrelEngine::PrepareTargetFile(std::time_t day, int channelIndex, const uint8_t* frame) {
    const auto info = ReadFileInfo(frame, FrameLength(frame));
    if (!info) return 0;
    const std::string folder = m_strBackupPath + "/" + SafeFolderName(m_strServerName);
    if (!EnsureFolder(folder)) {
        AppendReport("FTP:Backup Folder Error Occurred.\n");
        return 0;
    }
    const std::string target = TargetFileName(folder, day, info->start.hour, info->start.minute,
                                              info->start.second, channelIndex + 1);
    {
        std::lock_guard lock(m_csFile);
        m_szTargetPath = target;
    }
    if (PathExists(target)) return -1;
    const std::string tmp = TmpFileName(target);
    bool restart = false;
    if (PathExists(tmp)) {
        const int answer = ShowMessage(MSG_UNCOMPLETED_FILE, zelvo::MB_YESNOCANCEL);
        if (answer == zelvo::IDNO) {
            restart = true;
        } else if (answer != zelvo::IDYES) {
            return 0;
        }
    }
    std::lock_guard lock(m_csFile);
    m_hTmpFile.Close();
    m_digest.Abandon();
    // The old content is dropped only once the file is ours: unlinking it instead would
    // pull the ".tmp" file from under another run that is writing it.
    if (!m_hTmpFile.Open(tmp, m_wBlockSize) || (restart && !m_hTmpFile.Truncate(0))) {
        m_hTmpFile.Close();
        AppendReport("FTP:Temporary File Error Occurred.\n");
        return 0;
    }
    m_nFileSize = m_hTmpFile.Size();
    m_nNextBlock = static_cast<int>(m_nFileSize / m_wBlockSize + 1);
    return 1;
}

void COstrelEngine::WriteBlock(const uint8_t* frame) {
    const auto block = ReadDataBlock(frame, FrameLength(frame));
    if (!block) return;
    int next = 0;
    bool requestedNext = false;
    {
        std::lock_guard lock(m_csFile);
        if (m_nNextBlock < 1 || block->blockNumber != static_cast<uint32_t>(m_nNextBlock)) return;
        const auto number = static_cast<uint32_t>(m_nNextBlock);
        const uint32_t blocks = BlockCount(static_cast<uint64_t>(m_nFileSize), m_wBlockSize);
        const uint32_t expected =
            BlockPayloadLength(static_cast<uint64_t>(m_nFileSize), m_wBlockSize, number);
        const int after = number == blocks ? -1 : m_nNextBlock + 1;
        // The digest starts with the first block, from the part of the file kept so far.
        if (m_bDigestFiles && !m_digest.Running() && m_hTmpFile.IsOpen()) {
            m_digest.Begin(TmpFileName(m_szTargetPath), m_hTmpFile.Size());
        }
        const bool acceptable = block->payloadLength == expected && m_hTmpFile.IsOpen();
        // Unpaced, the next block is asked for before this one goes to disk, so that the
        // DVR sends it meanwhile. (Under m_csFile: nothing that holds the send lock
        // waits for it.)
        requestedNext = acceptable && after != -1 && UnpacedRequests();
        if (requestedNext) SendOnDataLink(BuildBlockRequest(static_cast<uint32_t>(after)));
        if (acceptable && m_hTmpFile.Append(block->payload, block->payloadLength)) {
            m_digest.Add(block->payload, block->payloadLength);
            m_nNextBlock = after;
            // Flushed here, on the reader thread, so that the commit on the window's
            // thread finds nothing left to write and never stalls the window.
            if (after == -1) m_hTmpFile.Flush();
        } else {
            AppendReport("FTP:Recv Packet Error Occurred.\n");
        }
        next = m_nNextBlock;
    }
    // The pace counts from the arrival of the block, not from when the window side gets
    // to it: the next request goes out two pacing intervals from now.
    if (requestedNext && next != -1 && next == static_cast<int>(block->blockNumber) + 1) {
        RestartPacerTicks(next, true);
    } else if (next != -1) {
        OnBlockWritten(next);
    }
    m_window->Post(WM_BLOCK_DONE, 0, next);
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
    const bool saved = !StopTransfer(false) && m_bLastFinishOk;
    ShowProgress(0, true);
    if (!m_queue.empty()) {
        if (saved) {
            MarkRowCompleted(m_nFileIndex);
        } else {
            MarkRowCanceled(m_nFileIndex, m_nChannel);
        }
        StartNextFile();
    } else {
        SetUiState(STATE_QUEUE_EMPTY);
        m_treeChannel.CheckAll(0);
    }
}

void COstrelEngine::RestartPacerTicks(int ackBlock, bool requested) {
    {
        std::lock_guard lock(m_pacerMutex);
        m_nAckBlock = ackBlock;
        m_wPacerTick = 0;
        m_pacerFrom = PacerClock::now();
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

bool COstrelEngine::IsPacerHeld() const {
    return m_bPacerHeld;
}

void COstrelEngine::StartPacer() {
    std::lock_guard lock(m_pacerMutex);
    if (m_bPacerRun) return;
    if (m_hPacerThread.joinable()) m_hPacerThread.join();  // it has left its loop already
    m_bPacerRun = 1;
    m_nPacerInterval = m_wFtSpeed;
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

void COstrelEngine::PacerLoop() {
    // The default timer slack (50 us) would stretch every pacing interval.
    prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
    const auto tickLength = std::chrono::milliseconds(std::max<int>(m_nPacerInterval, 1));
    std::unique_lock lock(m_pacerMutex);
    while (m_bPacerRun) {
        if (m_nUiState != STATE_TRANSFERRING) {
            m_bPacerRun = 0;
            return;
        }
        const uint64_t generation = m_nPacerGeneration;
        const auto due = PacerDue();
        if (PacerClock::now() < due) {
            // Only a restart, a stop or a release can make an earlier request due.
            m_pacerWake.wait_until(
                lock, due, [&] { return m_nPacerGeneration != generation || !m_bPacerRun; });
            continue;
        }
        // While held the request is left out; the count goes on as if it had been sent.
        if (!m_bPacerHeld) {
            const int block = m_nAckBlock;
            lock.unlock();  // never hold the pacer's lock while owning the send lock
            SendOnDataLink(BuildBlockRequest(static_cast<uint32_t>(block)));
            lock.lock();
        }
        if (m_nPacerGeneration != generation) continue;  // a block came meanwhile
        ++m_nPacerSends;
        m_wPacerTick = static_cast<uint16_t>((PacerClock::now() - m_pacerFrom) / tickLength);
    }
}

bool COstrelEngine::StopTransfer(bool ask) {
    int outcome = 0;
    HoldPacer();
    if (ask) {
        m_bAskingStop = true;
        const int answer = ShowMessage(MSG_TRANSFER_NOT_COMPLETED, zelvo::MB_YESNOCANCEL);
        m_bAskingStop = false;
        const bool completed = std::exchange(m_bCompletedWhileAsking, false);
        if (answer != zelvo::IDYES && answer != zelvo::IDNO) {
            ReleasePacer();
            if (completed) m_window->Post(WM_BLOCK_DONE, 0, -1);  // the file goes on to its end
            return true;
        }
        outcome = answer == zelvo::IDYES ? 1 : 2;
    }
    // Stored before the pacer is released, so that it sends nothing more for this file.
    m_nUiState = STATE_TRANSFER_ENDED;
    ReleasePacer();  // it sees the state and ends
    SendOnDataLink(BuildTransferStop());
    m_nAckBlock = 1;
    FinishFile(outcome);
    return false;
}

void COstrelEngine::FinishFile(int outcome) {
    std::string target;
    bool ok = true;
    {
        std::lock_guard lock(m_csFile);
        target = m_szTargetPath;
        m_strCompletedDigest.clear();
        if (outcome == 0) {
            ok = !target.empty() && m_hTmpFile.CommitTo(target);
            if (!ok) AppendReport("FTP:File Save Error Occurred.\n");
            m_strCompletedDigest = m_digest.Finish();
        } else {
            m_digest.Abandon();
            // Removed while still held, so that no other run can have taken it meanwhile.
            if (outcome == 2 && !target.empty() && m_hTmpFile.IsOpen()) {
                std::remove(TmpFileName(target).c_str());
            }
            m_hTmpFile.Close();
        }
        m_szTargetPath.clear();
        m_nFileSize = 0;
        m_nNextBlock = 0;
    }
    m_bLastFinishOk = ok;
    if (outcome != 0) ShowProgress(0, true);
    if (outcome == 0 && ok) {
        m_pView->FileEnded(FileOutcome::Completed, target);
    } else if (!m_strCurrentFile.empty()) {
        m_pView->FileEnded(FileOutcome::Canceled, m_strCurrentFile);
    }
    m_strCurrentFile.clear();
}

void COstrelEngine::SetFileDigest(bool on) {
    std::lock_guard lock(m_csFile);
    m_bDigestFiles = on;
}

void COstrelEngine::OnStop() {
    if (!StopTransfer(true)) SetUiState(STATE_TRANSFER_ENDED);
}

void COstrelEngine::CancelSelectedRows() {
    for (const int item : m_pView->SelectedTransferItems()) {
        if (item < 0 || static_cast<size_t>(item) >= m_arrRows.size()) continue;
        const size_t index = static_cast<size_t>(item);
        const _tagFtp_Param row = m_arrRows[index];
        if (row.nState == FTP_COMPLETED || row.nState == FTP_CANCELED) continue;
        m_nJobTotal -= 1;
        const bool running = m_nUiState == STATE_TRANSFERRING && row.nChannel == m_nChannel + 1 &&
                             row.nFileIndex == m_nFileIndex;
        if (running && StopTransfer(true)) {
            // The user kept the file going: it stays in the job.
            m_nJobTotal += 1;
            SetRowState(index, FTP_TRANSMITTING);
            continue;
        }
        if (!running) m_pView->FileEnded(FileOutcome::Canceled, JobFileName(row));
        if (m_queue.empty()) {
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
            SetUiState(STATE_QUEUE_EMPTY);  // the stopped file was the last of the job
            return;
        }
    }
    RefreshTransferList();
}

std::string COstrelEngine::TransferStateText(int state) const {
    const int index = state >= FTP_WAITING && state <= FTP_COMPLETED ? state : FTP_CANCELED;
    return m_langTexts.Text(SECTION_LISTBOX, TRANSFER_STATE_TEXTS[index]);
}

namespace {

uint64_t RowKey(int channel, int fileIndex) {
    return (static_cast<uint64_t>(static_cast<uint32_t>(channel)) << 32) |
           static_cast<uint32_t>(fileIndex);
}

TransferListItem ItemOfRow(const _tagFtp_Param& row, std::string state) {
    return {row.szServerName, std::to_string(row.nChannel), row.szFileName, std::move(state)};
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
    if (const auto* running = RowsOfFile(m_nChannel + 1, m_nFileIndex)) {
        for (const size_t index : *running) {
            if (m_arrRows[index].nState != FTP_CANCELED) SetRowState(index, FTP_TRANSMITTING);
        }
    }
    if (static_cast<size_t>(m_nListItems) != m_arrRows.size()) {
        // A new job: the list shows every row once.
        std::vector<TransferListItem> items;
        items.reserve(m_arrRows.size());
        for (const _tagFtp_Param& row : m_arrRows) {
            items.push_back(ItemOfRow(row, TransferStateText(row.nState)));
        }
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
        m_pView->UpdateTransferItem(static_cast<int>(index),
                                    ItemOfRow(row, TransferStateText(row.nState)));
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
    if (const auto* rows = RowsOfFile(m_nChannel + 1, fileIndex)) {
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
    const int64_t range = m_nFileSize / m_wBlockSize;
    char counter[128];
    if (reset) {
        m_nProgressPos = 0;
        m_pView->SetProgress(0, range);
        m_pView->SetControlText(IDC_PERCENT_TEXT, "");
        std::snprintf(counter, sizeof counter, "%lld/%lld KB - (%d/%d)",
                      static_cast<long long>(m_wBlockSize * m_nProgressPos / 1024),
                      static_cast<long long>(m_nFileSize / 1024), CountCompleted(), m_nJobTotal);
        m_pView->SetControlText(IDC_COUNTER_TEXT, counter);
        return;
    }
    m_nProgressPos = position;
    m_pView->SetProgress(position, range);
    double percent =
        range > 0 ? static_cast<double>(position) / static_cast<double>(range) * 100.0 : 100.0;
    if (percent > 100.0) percent = 100.0;
    char text[32];
    std::snprintf(text, sizeof text, "%3.2f %%", percent);
    m_pView->SetControlText(IDC_PERCENT_TEXT, text);
    std::snprintf(counter, sizeof counter, "%lld/%lld KB - (%d/%d)",
                  static_cast<long long>(m_wBlockSize * m_nProgressPos / 1024),
                  static_cast<long long>(m_nFileSize / 1024), CountCompleted() + 1, m_nJobTotal);
    m_pView->SetControlText(IDC_COUNTER_TEXT, counter);
}

}  // namespace ostrel
