#pragma once
// What the backup engine needs from its windows. The main dialog implements it with
// widgets, ostrel-backup with a terminal, the tests with a recorder. Every call comes on
// the engine's (user-interface) thread.

#include <cstdint>
#include <string>
#include <vector>

namespace ostrel {

// Controls whose texts the engine sets.
inline constexpr int IDC_FILE_TEXT = 1017;     // "File - ..." of the running file
inline constexpr int IDC_PERCENT_TEXT = 1013;  // percent of the running file
inline constexpr int IDC_COUNTER_TEXT = 1031;  // "KB done/total KB - (files)"

inline constexpr int MSG_ID_PLAIN = 0;

// One control's usability in an engine state.
enum class Usable { Off, On, Unchanged };

// The row of the state table that SetUiState applies.
struct ControlStates {
    int state = 0;  // the engine state 100..106 being applied
    Usable serverTree = Usable::Unchanged;
    Usable calendarWindow = Usable::Unchanged;
    Usable channelTree = Usable::Unchanged;
    Usable transfer = Usable::Unchanged;
    Usable stop = Usable::Unchanged;
    Usable option = Usable::Unchanged;
    Usable searchModeList = Usable::Unchanged;
};

// How a file of a transfer job ended.
enum class FileOutcome {
    Completed,  // the ".avi" was written
    Existed,    // the ".avi" was there already; nothing was transferred
    Canceled,   // declined, failed, stopped or cancelled
};

// One item of the transfer list: the four column texts.
struct TransferListItem {
    std::string serverName;
    std::string channel;
    std::string fileName;
    std::string state;
};

class IEngineView {
  public:
    virtual ~IEngineView() = default;

    // Enables and disables the controls of an engine state.
    virtual void ApplyControlStates(const ControlStates& states) = 0;
    // Every message box of the engine: returns IDOK, IDYES, IDNO or IDCANCEL.
    // `messageId` is the text's key in section "Message" (105, 107, 113-116), or
    // MSG_ID_PLAIN for the plain boxes, so that a scripted front end can answer by id.
    virtual int ShowMessage(int messageId, const std::string& text, const std::string& caption,
                            int flags) = 0;

    // The transfer list shows exactly these items, item i for row i (a new job).
    virtual void ShowTransferList(const std::vector<TransferListItem>& items) = 0;
    // Item `index` of the list shows `item` now; the engine tells only the rows that
    // changed since the list was shown.
    virtual void UpdateTransferItem(int index, const TransferListItem& item) {
        (void)index;
        (void)item;
    }
    // Indexes of the selected transfer-list items, in list order.
    virtual std::vector<int> SelectedTransferItems() const = 0;

    // Text of IDC_FILE_TEXT, IDC_PERCENT_TEXT or IDC_COUNTER_TEXT.
    virtual void SetControlText(int controlId, const std::string& text) = 0;
    // The progress bar, in blocks of the running file (64-bit: files above 1 GiB too).
    virtual void SetProgress(int64_t position, int64_t range) = 0;

    // Server tree marks and selection.
    virtual void MarkServerConnected(const std::string& serverName) = 0;
    virtual void MarkAllServersDisconnected() = 0;
    virtual std::string SelectedServerName() const = 0;

    // Refills the search-mode list for a DVR kind (3 modes for kind 0, 6 for kind 1) and
    // selects `selected`.
    virtual void FillSearchModes(int dvrKind, int selected) = 0;
    virtual void FocusCalendar() = 0;
    // The wait cursor over the channel tree.
    virtual void SetChannelTreeBusy(bool busy) = 0;
    // The channel tree or the calendar model changed: redraw it.
    virtual void RepaintChannelTree() {}
    virtual void RepaintCalendar() {}

    // The search of a day has ended: the channel tree holds what was found (nothing
    // when the day has no recording of the mode).
    virtual void SearchFinished() {}

    // The DVR named the size of the file about to be sent; false declines the file (it
    // ends canceled, nothing is written), for a front end that only lists the files.
    virtual bool FileInfoArrived(int64_t size) {
        (void)size;
        return true;
    }

    // A file of the job ended: its target path (or its name when it has none).
    virtual void FileEnded(FileOutcome outcome, const std::string& pathOrName) {
        (void)outcome;
        (void)pathOrName;
    }
};

}  // namespace ostrel
