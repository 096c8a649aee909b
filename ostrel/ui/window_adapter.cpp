/*
 * Translates between the engine's view interface and the main window. Events are sorted by type
 * into control states, progress and texts, and then passed to the observer; questions go through
 * BoxOf to a message box, and the button pressed comes back as an Answer. Transfer rows are turned
 * into column texts, with the state worded from m_texts, so SetLangFile has to come before the
 * first text that needs the language file. The remaining calls go to the window unchanged.
 */
#include "window_adapter.h"

#include <type_traits>
#include <variant>

#include "ostrel_dlg.h"
#include "ostrel_engine.h"
#include "ostrel_ids.h"
#include "window_texts.h"
#include "zelvo/message_box_codes.h"

namespace zelvo::ostrel {
namespace {

// Results other than Yes, No and OK count as Cancel, so an unknown code is not read as consent.
Answer AnswerOf(int result) {
    switch (result) {
        case zelvo::IDYES:
            return Answer::Yes;
        case zelvo::IDNO:
            return Answer::No;
        case zelvo::IDOK:
            return Answer::Ok;
        default:
            return Answer::Cancel;
    }
}

}  // namespace

void CWindowAdapter::OnEvent(const EngineEvent& event) {
    // The lambda is compiled for each event type in the variant. A type without a branch compiles
    // too and does nothing, so a new event that the window should show needs its own branch here.
    std::visit(
        [this](const auto& e) {
            using E = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<E, StateChanged>) {
                OnState(e);
            } else if constexpr (std::is_same_v<E, ControlsChanged>) {
                m_window.ApplyControlStates(e.usable);
            } else if constexpr (std::is_same_v<E, FileRequested>) {
                m_window.SetControlText(IDC_FILE_TEXT, FileText(e));
            } else if constexpr (std::is_same_v<E, Progress>) {
                OnProgress(e);
            }
            // The window shows the rest through the transfer list and the boxes.
        },
        event);
    // Comes last so that the observer finds the window already updated. It is empty until
    // SetObserver is called, and calling an empty std::function would throw.
    if (m_observer) m_observer(event);
}

void CWindowAdapter::OnState(const StateChanged& changed) {
    m_window.ApplyControlStates(changed.usable);
    // The "Also" column of the state table: idle and a job's end clear the progress line.
    switch (changed.usable.state) {
        // Idle leaves the percent text standing; only the end of a transfer or of the queue clears
        // it as well. The bar itself is not touched in either case.
        case STATE_IDLE:
            m_window.SetControlText(IDC_FILE_TEXT, "");
            m_window.SetControlText(IDC_COUNTER_TEXT, "");
            break;
        case STATE_TRANSFER_ENDED:
        case STATE_QUEUE_EMPTY:
            m_window.SetControlText(IDC_FILE_TEXT, "");
            m_window.SetControlText(IDC_COUNTER_TEXT, "");
            m_window.SetControlText(IDC_PERCENT_TEXT, "");
            break;
        default:
            break;
    }
}

// The bar receives position and range as they come, while PercentText and CounterText limit their
// figures, so the texts stay within the file even if position runs past range.
void CWindowAdapter::OnProgress(const Progress& progress) {
    m_window.SetProgress(progress.position, progress.range);
    m_window.SetControlText(IDC_PERCENT_TEXT, PercentText(progress));
    m_window.SetControlText(IDC_COUNTER_TEXT, CounterText(progress));
}

Answer CWindowAdapter::Ask(const Question& question) {
    const BoxText box = BoxOf(question, m_texts);
    // A question without a box is answered Yes without asking the user. TakeFile takes this path,
    // and so would a kind that BoxOf has no case for.
    if (!box.shown) return Answer::Yes;
    return AnswerOf(m_window.ShowMessageBox(box.text, box.caption, box.flags));
}

// Items keep the order of the rows. The four columns are server, channel, file and state, and
// UpdateTransferItem must build them in the same order.
void CWindowAdapter::ShowTransferList(const std::vector<TransferListRow>& rows) {
    std::vector<TransferListItem> items;
    items.reserve(rows.size());
    for (const TransferListRow& row : rows) {
        items.push_back({row.serverName, std::to_string(row.channel), row.fileName,
                         StateText(row.state, m_texts)});
    }
    m_window.ShowTransferItems(items);
}

void CWindowAdapter::UpdateTransferItem(int index, const TransferListRow& row) {
    m_window.UpdateTransferItem(index, {row.serverName, std::to_string(row.channel), row.fileName,
                                        StateText(row.state, m_texts)});
}

std::vector<int> CWindowAdapter::SelectedTransferItems() const {
    return m_window.SelectedTransferItems();
}

void CWindowAdapter::MarkServerConnected(const std::string& serverName) {
    m_window.MarkServerConnected(serverName);
}

void CWindowAdapter::MarkAllServersDisconnected() {
    m_window.MarkAllServersDisconnected();
}

std::string CWindowAdapter::SelectedServerName() const {
    return m_window.SelectedServerName();
}

void CWindowAdapter::FillSearchModes(int dvrKind, int selected) {
    m_window.FillSearchModes(dvrKind, selected);
}

void CWindowAdapter::FocusCalendar() {
    m_window.FocusCalendar();
}

void CWindowAdapter::SetChannelTreeBusy(bool busy) {
    m_window.SetChannelTreeBusy(busy);
}

void CWindowAdapter::RepaintChannelTree() {
    m_window.RepaintChannelTree();
}

void CWindowAdapter::RepaintCalendar() {
    m_window.RepaintCalendar();
}

}  // namespace zelvo::ostrel
