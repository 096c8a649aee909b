#pragma once
// The transfer list: one row per file of the transfer job with the DVR, the channel,
// the file and its state, in four centred columns. Several rows can be selected; the
// popup menu "&Cancel", offered only over a row, asks the main window to cancel them.

#include <QMenu>
#include <QPointer>
#include <QTableView>
#include <vector>

#include "engine_view.h"
#include "transfer_list_model.h"
#include "zelvo/window_message.h"

namespace zelvo::ostrel {

inline constexpr char kTransferMenuCancel[] = "&Cancel";

// Column headings and widths in pixels, in column order.
struct TransferColumn {
    const char* heading;
    int width;
};
inline constexpr TransferColumn kTransferColumns[] = {
    {"Server Name", 120}, {"Channel", 80}, {"File Name", 150}, {"State", 150}};

class CTransferListCtrl final : public QTableView {
    Q_OBJECT
  public:
    explicit CTransferListCtrl(QWidget* parent = nullptr);
    ~CTransferListCtrl() override;

    // Grid lines, full-row select and the four columns (the window's set-up).
    void InsertColumns();
    // Shows exactly `items`, item i in row i.
    void ShowItems(const std::vector<TransferListItem>& items);
    // Row `row` shows `item`; only that row is redrawn.
    void UpdateItem(int row, const TransferListItem& item);
    CTransferListModel& Rows() { return m_model; }
    // The text of a cell, empty outside the rows.
    QString CellText(int row, int column) const;
    // Selected rows in list order.
    std::vector<int> SelectedRows() const;

    // Where WM_CANCEL_SELECTED goes (the main window's message window).
    void SetOwner(zelvo::MessageWindow* owner) { m_owner = owner; }

    // The popup menu at `globalPos` when `viewportPos` lies on a row; the menu shown
    // (open without blocking), or null.
    QMenu* ShowPopupMenu(const QPoint& viewportPos, const QPoint& globalPos);
    QMenu* PopupMenu() const { return m_menu; }
    // The menu's command.
    void OnCancel();

  protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

  private:
    CTransferListModel m_model;
    zelvo::MessageWindow* m_owner = nullptr;
    QPointer<QMenu> m_menu;
};

}  // namespace zelvo::ostrel
