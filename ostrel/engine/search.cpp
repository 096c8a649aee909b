// Recording search: the day list and its calendar marks, the channels of a day, the
// file list of one channel after the other, and the ticks of the wanted span.

#include <algorithm>
#include <numeric>
#include <utility>

#include "file_key.h"
#include "ostrel_engine.h"
#include "report_file.h"
#include "span_stamp.h"

namespace zelvo::ostrel {

using namespace dvr;

namespace {

// The channel mask of a search mode; a mode outside 0..5 has no channels.
uint32_t MaskOfMode(const DayRecord& day, int mode) {
    return mode >= 0 && mode < kSearchModeCount ? day.masks[static_cast<size_t>(mode)] : 0;
}

CivilDate CivilOf(const DvrDate& date) {
    return {1970 + date.year, date.month, date.day};
}

DvrDate DvrDateFrom(const CivilDate& date) {
    return DvrDate{static_cast<uint8_t>(std::clamp(date.year - 1970, 1, 255)),
                   static_cast<uint8_t>(date.month), static_cast<uint8_t>(date.day)};
}

}  // namespace

void COstrelEngine::RequestDayList() {
    m_bSearchOpen = true;
    m_dayListAssembly.Reset();
    SendOnDataLink(BuildDayListRequest());
}

void COstrelEngine::RequestFileList(int channel, int phase) {
    m_nScanPhase = phase;
    {
        std::lock_guard lock(m_csFileList);
        m_fileListAssembly.Reset();
        m_bIncomingComplete = false;
    }
    const int selected = m_params.SearchMode();
    const int mode = selected >= 0 && selected < kSearchModeCount ? selected : 0;
    SendOnDataLink(BuildFileListRequest(mode, channel, DvrDateFrom(m_dateSearchDay)));
}

void COstrelEngine::ClearSearchLists(bool days, bool files) {
    if (days) m_listDays.clear();
    if (files) {
        m_listFiles.clear();
        m_partsHeld.clear();
    }
}

void COstrelEngine::ClearFileItems() {
    m_arrFileKeys.clear();
    m_arrFileChecked.clear();
    m_arrFileRecords.clear();
    m_nFileCount = 0;
}

bool COstrelEngine::ListCompleted(ListPartResult result, const ListAssembly& assembly,
                                  const char* kind) {
    if (result == ListPartResult::Refused) {
        AppendReport(std::string("DVR:") + kind + " list refused: " + assembly.Reason() + ".\n");
    }
    return result == ListPartResult::Complete;
}

void COstrelEngine::SearchEndedBy(const EndCause& cause) {
    if (!std::exchange(m_bSearchOpen, false)) return;
    SearchEnded ended{.cause = cause, .day = m_dateSearchDay};
    for (const DayRecord& day : m_listDays) {
        if (MaskOfMode(day, m_params.SearchMode()) != 0) ++ended.days;
    }
    ended.filesFound = m_nFileCount;
    ended.filesTicked =
        static_cast<int>(std::count(m_arrFileChecked.begin(), m_arrFileChecked.end(), 1));
    Emit(ended);
}

namespace {

EndCause ListRefusedCause(const char* kind, const ListAssembly& assembly, const std::string& host,
                          int port) {
    return {.kind = EndKind::ListRefused,
            .link = Link::Data,
            .host = host,
            .port = port,
            .detail = std::string(kind) + " list: " + assembly.Reason()};
}

}  // namespace

void COstrelEngine::OnDayListFrame(const uint8_t* frame) {
    const auto part = ReadDayListPart(frame, FrameLength(frame),
                                      DayListLayoutFor(m_params.DvrKind(), m_bWideMasks));
    if (!part) return;
    std::vector<DayRecord> records;
    records.reserve(part->entries.size());
    for (const DayEntry& entry : part->entries) records.push_back(ToDayRecord(entry));
    const ListPartResult added =
        m_dayListAssembly.Add(m_listDays, part->partIndex, part->lastPart, records);
    if (!ListCompleted(added, m_dayListAssembly, "day")) {
        // The DVR will not send a usable list: the search ends here, and says why.
        if (added == ListPartResult::Refused) {
            SearchEndedBy(
                ListRefusedCause("day", m_dayListAssembly, m_strSessionHost, m_nSessionPort + 2));
        }
        return;
    }

    // A mode change keeps the month of the day that the trees show.
    m_calendar.SetFollowMarks(m_bHaveSearchDay ? 0 : 1);
    if (m_listDays.empty()) {
        Ask({.kind = QuestionKind::NoRecordedInfo});
    } else {
        if (!MarkDaysForMode()) Ask({.kind = QuestionKind::NoRecordInMode});
        m_calendar.EnableInput(1);
    }
    if (m_bAutoSelect) m_window->Post(WM_DAYS_LOADED, 0, 0);
}

bool COstrelEngine::MarkDaysForMode() {
    m_calendar.ClearMarks();
    bool marked = false;
    for (const DayRecord& day : m_listDays) {
        if (MaskOfMode(day, m_params.SearchMode()) != 0) {
            m_calendar.MarkDay(CivilOf(day.date));
            marked = true;
        }
    }
    m_calendar.SetFollowMarks(0);
    m_pView->RepaintCalendar();
    return marked;
}

bool COstrelEngine::TakeFrame(const uint8_t* frame) {
    if (FrameType(frame) != DVR_FILE_LIST || m_nScanPhase != SCAN_PHASE_TRANSFER) return false;
    auto part = ReadFileListPart(frame, FrameLength(frame));
    if (!part) return true;  // the window side would drop it as well
    std::lock_guard lock(m_csFileList);
    const ListPartResult added = m_fileListAssembly.Add(
        m_partsIncoming, part->partIndex, part->lastPart, std::vector{std::move(*part)});
    if (added == ListPartResult::Complete) {
        // The window thread adopts the list when it gets this frame.
        m_bIncomingComplete = true;
        return false;
    }
    ListCompleted(added, m_fileListAssembly, "file");  // a refused list's report line
    return true;
}

void COstrelEngine::OnFileListFrame(const uint8_t* frame) {
    auto part = ReadFileListPart(frame, FrameLength(frame));
    if (!part) return;
    if (!part->day.IsValid() && part->listed != 0) {
        // Its files are not read: a file named from that day would have no date.
        AppendReport("DVR:file list part " + std::to_string(part->partIndex) + " for " +
                     DateText(m_dateSearchDay, '-') + " names no day (" + DvrDateText(part->day) +
                     "), its files left out.\n");
    }
    std::unique_lock lock(m_csFileList);
    if (m_nScanPhase == SCAN_PHASE_TRANSFER) {
        // Asked again at every file start only to set the DVR's context: the parts are
        // gathered aside as they came (on the reader thread, TakeFrame) and replace the
        // list held only when they differ from the parts it was made of (converting
        // every entry to local time at every file start would make a job of N files
        // cost O(N^2)).
        if (std::exchange(m_bIncomingComplete, false)) {
            AdoptIncomingFileList();
            return;
        }
        const ListPartResult added = m_fileListAssembly.Add(
            m_partsIncoming, part->partIndex, part->lastPart, std::vector{std::move(*part)});
        if (ListCompleted(added, m_fileListAssembly, "file")) AdoptIncomingFileList();
        return;
    }
    m_partsHeld.clear();  // m_listFiles no longer comes from the parts held
    const ListPartResult added =
        m_fileListAssembly.Add(m_listFiles, part->partIndex, part->lastPart, ToFileRecords(*part));
    lock.unlock();
    if (!ListCompleted(added, m_fileListAssembly, "file")) {
        if (added == ListPartResult::Refused) {
            SearchEndedBy(
                ListRefusedCause("file", m_fileListAssembly, m_strSessionHost, m_nSessionPort + 2));
            AbandonScan();
        }
        return;
    }
    if (m_nScanPhase == SCAN_PHASE_ALL) {
        AddFilesToChannel();
        m_window->Post(WM_NEXT_CHANNEL, static_cast<zelvo::WPARAM>(m_nScanChannel) + 1, 0);
    } else if (m_nScanPhase == SCAN_PHASE_FINAL) {
        m_window->Post(WM_SCAN_DONE, static_cast<zelvo::WPARAM>(m_nScanChannel) + 1, 0);
    }
}

void COstrelEngine::AdoptIncomingFileList() {
    const auto sameParts = [](const FileListPart& a, const FileListPart& b) {
        return a.day == b.day && a.entries == b.entries;
    };
    const bool same =
        !m_partsHeld.empty() && std::equal(m_partsIncoming.begin(), m_partsIncoming.end(),
                                           m_partsHeld.begin(), m_partsHeld.end(), sameParts);
    if (!same) {
        std::vector<FileRecord> files;
        for (const FileListPart& part : m_partsIncoming) {
            const std::vector<FileRecord> records = ToFileRecords(part);
            files.insert(files.end(), records.begin(), records.end());
        }
        m_listFiles.swap(files);
        m_partsHeld.swap(m_partsIncoming);
    }
    m_partsIncoming.clear();
}

void COstrelEngine::OnCalendarSelChange() {
    m_calendar.EnableInput(0);
    ControlStates c;
    c.state = m_nUiState;
    c.calendarWindow = Usable::Off;
    c.channelTree = Usable::On;
    Emit(ControlsChanged{c});

    m_dateSearchDay = m_calendar.SelectedDate();
    m_bHaveSearchDay = true;
    if (!BeginDayScan()) m_bAutoSelect = 0;
}

bool COstrelEngine::BeginDayScan() {
    if (m_bScanRunning) {
        // The file lists of the running scan are still on their way, and a list names no
        // channel: they would land in the new tree under whatever channel is asked then.
        // The new scan starts when the running one has ended (OnScanDone).
        m_bRescanWanted = true;
        return true;
    }
    ClearFileItems();
    ClearSearchLists(false, true);
    m_bSearchOpen = true;
    Emit(SearchStarted{m_dateSearchDay});
    m_bScanning = 1;
    if (!FillChannelsForDate()) {
        // Nothing of the mode on that day: no scan follows, so the wait cursor ends here.
        m_bScanning = 0;
        m_bBusyCursor = 0;
        // The handler takes no parameter: only the window knows its channel tree's id.
        m_window->Post(WM_SETCURSOR, 0, 0);
        SearchEndedBy({});
        return false;
    }
    m_nScanChannel = FirstChannelPresent();
    m_bScanning = 0;
    m_bScanRunning = true;
    RequestFileList(m_nScanChannel, SCAN_PHASE_ALL);
    return true;
}

bool COstrelEngine::FillChannelsForDate() {
    m_bBusyCursor = 1;
    m_pView->SetChannelTreeBusy(true);
    bool result = false;
    bool found = false;
    for (const DayRecord& day : m_listDays) {
        if (m_bScanning && CivilOf(day.date) == m_dateSearchDay) {
            result = ShowChannels(MaskOfMode(day, m_params.SearchMode()));
            found = true;
        }
    }
    // A day without recordings shows an empty tree: file items of an earlier day would
    // name entries of the file arrays that were emptied for this search.
    if (m_bScanning && !found) ShowChannels(0);
    return result;
}

bool COstrelEngine::ShowChannels(uint32_t mask) {
    ClearChannelTree();
    m_hChannelRoot = m_treeChannel.InsertRoot();
    bool added = false;
    for (int i = 0; i < kMaxChannels; ++i) {
        if (mask & (1u << i)) {
            AddChannelItem(i);
            added = true;
        }
    }
    if (added) m_treeChannel.Expand(m_hChannelRoot, true);
    return added;
}

void COstrelEngine::AddChannelItem(int index) {
    m_hChannelItems[static_cast<size_t>(index)] = m_treeChannel.InsertItem(
        ChannelItemText(index + 1), kTickImageOff, kTickImageOff, m_hChannelRoot, kTreeNoData);
}

bool COstrelEngine::FindChannelItem(int channel) const {
    return m_treeChannel.HasChannelNode(ChannelItemText(channel));
}

int COstrelEngine::FirstChannelPresent() const {
    int channel = 1;
    while (channel <= kMaxChannels && !FindChannelItem(channel)) ++channel;
    return channel;
}

void COstrelEngine::AddFilesToChannel() {
    TreeItem* parent = FindChildByText(m_hChannelRoot, ChannelItemText(m_nScanChannel));
    if (!parent) return;  // file items exist only under their channel
    const size_t first = m_arrFileKeys.size();
    std::vector<std::string> texts;
    texts.reserve(m_listFiles.size());
    for (size_t k = 0; k < m_listFiles.size(); ++k) {
        const DvrTime& time = m_listFiles[k].time;
        if (!time.IsValid()) {
            // No file may be named from it. The index k stays the file's place in the
            // DVR's list, so the files after it keep theirs.
            AppendReport("DVR:file " + std::to_string(k) + " of channel " +
                         std::to_string(m_nScanChannel) + " on " + DateText(m_dateSearchDay, '-') +
                         " has no start time (" + DvrTimeText(time) + "), left out.\n");
            continue;
        }
        // The label is of the DVR's own fields: a time that the local zone skips or
        // repeats keeps it, so no recording takes another one's name.
        texts.push_back(FileTimeText(time));
        m_arrFileKeys.push_back(
            FileKey{.start = time, .channel = m_nScanChannel, .index = static_cast<int>(k)}
                .Format());
        m_arrFileChecked.push_back(0);
        m_arrFileRecords.push_back(m_listFiles[k]);
    }
    // The items stand in sorted order under the channel; their data keeps the DVR's order.
    std::vector<size_t> order(texts.size());
    std::iota(order.begin(), order.end(), size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return texts[a] < texts[b]; });
    for (const size_t k : order) {
        m_treeChannel.InsertItem(texts[k], kTickImageOff, kTickImageOff, parent,
                                 static_cast<intptr_t>(first + k));
    }
    m_nFileCount = static_cast<int>(m_arrFileKeys.size());
    m_pView->RepaintChannelTree();
}

void COstrelEngine::OnNextChannel(int channel) {
    m_nScanChannel = channel;
    // Channels above the DVR's count are never asked for, even when the day names them.
    if (channel <= m_nChannelCount && FindChannelItem(channel)) {
        RequestFileList(channel, SCAN_PHASE_ALL);
        return;
    }
    while (m_nScanChannel <= m_nChannelCount) {
        ++m_nScanChannel;
        if (m_nScanChannel <= m_nChannelCount && FindChannelItem(m_nScanChannel)) {
            RequestFileList(m_nScanChannel, SCAN_PHASE_ALL);
            return;
        }
    }
    // The start channel once more, so that m_listFiles holds its files for the ticks.
    RequestFileList(m_params.Channel() + 1, SCAN_PHASE_FINAL);
}

void COstrelEngine::AbandonScan() {
    // The scan cannot go on; a search that waited for it starts now, and a later one
    // need not wait.
    m_bScanRunning = false;
    if (std::exchange(m_bRescanWanted, false)) BeginDayScan();
}

void COstrelEngine::OnScanDone() {
    m_bScanRunning = false;
    if (std::exchange(m_bRescanWanted, false)) {
        // A newer search (a pick or a mode change) waited for this scan: its result is
        // out of date, the newer one takes its place.
        BeginDayScan();
        return;
    }
    if (m_bAutoSelect) {
        TreeItem* item = FindChildByText(m_hChannelRoot, ChannelItemText(m_params.Channel() + 1));
        if (item) {
            if (SelectFilesInRange(item)) m_treeChannel.Expand(item, true);
            m_bAutoSelect = 0;
        }
    }
    SetUiState(STATE_FILES_LOADED);
    m_bBusyCursor = 0;
    m_window->Post(WM_SETCURSOR, 0, 0);
    SearchEndedBy({});
}

void COstrelEngine::OnDaysLoaded() {
    m_pView->SetChannelTreeBusy(false);
    SetUiState(STATE_DAYS_LOADED);
    // The command line's start day is the first day of a session; after that the day
    // that the trees show stays theirs, through every new day list of a mode change.
    if (!m_bHaveSearchDay) {
        m_dateSearchDay = m_params.TimeStart() != 0 ? SpanDateAt(m_params.SpanFrom())
                                                    : LocalDateOf(m_params.TimeStart());
        m_bHaveSearchDay = m_params.TimeStart() != 0;
    }
    BeginDayScan();
}

void COstrelEngine::OnChannelChosen(const TreeItem* item) {
    m_params.SetChannel(ChannelIndexOfItem(item));
}

int COstrelEngine::ChannelIndexOfItem(const TreeItem* item) const {
    for (int i = 0; i < kMaxChannels; ++i) {
        if (item && m_hChannelItems[static_cast<size_t>(i)] == item) return i;
    }
    return -1;
}

void COstrelEngine::OnSearchModeChanged(int selection) {
    if (!m_bConnected) return;
    if (selection != m_params.SearchMode()) {
        m_params.SetSearchMode(selection);
        SetUiState(STATE_CONNECTED);
        RequestDayList();
        // One scan, once the new day list is complete (WM_DAYS_LOADED), for the day the
        // trees show. Scanning now from the old list as well would fill one tree from
        // two scans whose file lists interleave.
        m_bAutoSelect = 1;
    }
    m_pView->FocusCalendar();
}

bool COstrelEngine::SelectFilesInRange(TreeItem* channelItem) {
    if (m_params.TimeStart() == 0 || m_params.TimeEnd() == 0 || !channelItem) return false;
    // The span ticks files only on its own day.
    if (!m_bHaveSearchDay || m_dateSearchDay != SpanDateAt(m_params.SpanFrom())) return false;
    // Wall-clock seconds of the DVR's fields: the span and the files compare as the
    // DVR's clock and the command line wrote them, whatever the zone did that day (a
    // span that starts in a skipped hour still starts there).
    int64_t from = m_params.SpanFrom();
    const int64_t to = m_params.SpanTo();
    for (const FileRecord& file : m_listFiles) {
        if (!file.time.IsValid()) continue;  // not in the tree: no span moves to it
        const int64_t start =
            CivilSeconds(m_dateSearchDay, file.time.hour, file.time.minute, file.time.second);
        const int64_t finish = start + static_cast<int64_t>(file.duration);
        // A span start inside a file moves back to that file's start.
        if ((start <= from && from <= finish && finish <= to) || (start <= from && to < finish)) {
            from = start;
        }
    }
    bool ticked = false;
    for (const auto& child : channelItem->children) {
        const std::string& text = child->text;
        if (text.size() < 8) continue;
        const int hour = std::atoi(text.substr(0, 2).c_str());
        const int minute = std::atoi(text.substr(3, 2).c_str());
        const int second = std::atoi(text.substr(6, 2).c_str());
        const int64_t at = CivilSeconds(m_dateSearchDay, hour, minute, second);
        if (from <= at && at <= to) {
            m_treeChannel.SetCheck(child.get(), 1);
            ticked = true;
        }
    }
    return ticked;
}

void COstrelEngine::OnSetCursor() {
    m_pView->SetChannelTreeBusy(m_bBusyCursor != 0);
}

}  // namespace zelvo::ostrel
