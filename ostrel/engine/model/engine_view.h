#pragma once
// What the backup engine needs from its front ends: it tells them what happened (events)
// and asks them what to do (questions), and it uses a few services of the main window
// (the server tree, the search-mode list, the trees' drawing, the transfer list). The
// main window implements it through its adapter, ostrel-backup with a terminal, the tests
// with a recorder. Every call comes on the engine's (user-interface) thread.

#include <cstdint>
#include <string>
#include <vector>

#include "engine_events.h"
#include "engine_questions.h"

namespace zelvo::ostrel {

// One row of the transfer list: the DVR, the channel (from 1), the file's start
// "HH_MM_SS" and its state (FtpState, 0..3).
struct TransferListRow {
    std::string serverName;
    int channel = 0;
    std::string fileName;
    int state = 0;
    bool operator==(const TransferListRow&) const = default;
};

class IEngineView {
  public:
    virtual ~IEngineView() = default;

    // Something happened (engine_events.h).
    virtual void OnEvent(const EngineEvent& event) = 0;
    // A question or a notice (engine_questions.h); the engine waits for the answer.
    virtual Answer Ask(const Question& question) = 0;

    // The transfer list shows exactly these rows, item i for row i (a new job).
    virtual void ShowTransferList(const std::vector<TransferListRow>& rows) = 0;
    // Item `index` of the list shows `row` now; the engine tells only the rows that
    // changed since the list was shown.
    virtual void UpdateTransferItem(int index, const TransferListRow& row) {
        (void)index;
        (void)row;
    }
    // Indexes of the selected transfer-list items, in list order.
    virtual std::vector<int> SelectedTransferItems() const = 0;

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
};

}  // namespace zelvo::ostrel
