/*
 * Shows the transfer job as a read-only table of whole-row selections and offers a popup menu to
 * cancel rows. The view owns its model: new jobs and changed rows are handed on to it, and its
 * signals bring about the redrawing. The menu's command cancels nothing itself but posts a message
 * to the owner window.
 */
#include "transfer_list_ctrl.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QMenu>
#include <algorithm>

#include "ostrel_engine.h"
#include "ostrel_ids.h"

namespace zelvo::ostrel {

CTransferListCtrl::CTransferListCtrl(QWidget* parent) : QTableView(parent) {
    setModel(&m_model);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSortingEnabled(false);
    setWordWrap(false);
    verticalHeader()->hide();
    horizontalHeader()->setSectionsClickable(false);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setStretchLastSection(false);
    setShowGrid(false);
}

// The menu deletes itself on closing, and the QPointer is null from then on, so this deletes only
// a menu that still exists.
CTransferListCtrl::~CTransferListCtrl() {
    delete m_menu;
}

void CTransferListCtrl::InsertColumns() {
    setShowGrid(true);
    std::vector<QString> headings;
    for (const TransferColumn& spec : kTransferColumns) headings.push_back(spec.heading);
    m_model.SetHeadings(std::move(headings));
    int column = 0;
    for (const TransferColumn& spec : kTransferColumns) setColumnWidth(column++, spec.width);
    // Rows of one height: the view then never measures rows to lay them out.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
}

// repaint() draws before it returns, so a new job's rows are visible even if the event loop is not
// reached for a while.
void CTransferListCtrl::ShowItems(const std::vector<TransferListItem>& items) {
    m_model.Reset(items);
    viewport()->repaint();
}

void CTransferListCtrl::UpdateItem(int row, const TransferListItem& item) {
    // The model's change signal redraws just that row, with the next paint.
    m_model.Update(row, item);
}

// Outside the table index() returns an invalid index, for which the model has no data, hence the
// empty text.
QString CTransferListCtrl::CellText(int row, int column) const {
    return m_model.data(m_model.index(row, column), Qt::DisplayRole).toString();
}

std::vector<int> CTransferListCtrl::SelectedRows() const {
    std::vector<int> rows;
    // The selection model promises no order, so the rows are sorted below.
    for (const QModelIndex& index : selectionModel()->selectedRows()) rows.push_back(index.row());
    std::sort(rows.begin(), rows.end());
    return rows;
}

QMenu* CTransferListCtrl::ShowPopupMenu(const QPoint& viewportPos, const QPoint& globalPos) {
    // With full-row select every cell of a row is the item's label; empty space below
    // the last row is not.
    if (!indexAt(viewportPos).isValid()) return nullptr;
    // An earlier menu may still be open or waiting for its deletion; removing it first leaves one
    // menu at a time.
    delete m_menu;
    m_menu = new QMenu(this);
    m_menu->setObjectName(ControlName(IDR_TRANSFER_MENU));
    m_menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction* cancel = m_menu->addAction(QString::fromUtf8(kTransferMenuCancel));
    cancel->setObjectName(ControlName(ID_TRANSFER_CANCEL));
    connect(cancel, &QAction::triggered, this, &CTransferListCtrl::OnCancel);
    m_menu->popup(globalPos);
    return m_menu;
}

void CTransferListCtrl::contextMenuEvent(QContextMenuEvent* event) {
    // indexAt() works in the viewport's coordinates, which leave out the header, so the global
    // position is converted.
    ShowPopupMenu(viewport()->mapFromGlobal(event->globalPos()), event->globalPos());
    event->accept();
}

void CTransferListCtrl::OnCancel() {
    // The message carries no row numbers. Without an owner the command does nothing.
    if (m_owner) m_owner->Post(WM_CANCEL_SELECTED, 0, 0);
}

}  // namespace zelvo::ostrel
