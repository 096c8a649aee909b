#include "transfer_list_ctrl.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QMenu>
#include <algorithm>

#include "ostrel_engine.h"
#include "ostrel_ids.h"

namespace ostrel {

CTransferListCtrl::CTransferListCtrl(QWidget* parent) : QTableWidget(parent) {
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

CTransferListCtrl::~CTransferListCtrl() {
    delete m_menu;
}

void CTransferListCtrl::InsertColumns() {
    setShowGrid(true);
    setColumnCount(static_cast<int>(std::size(TRANSFER_COLUMNS)));
    int column = 0;
    for (const TransferColumn& spec : TRANSFER_COLUMNS) {
        auto* header = new QTableWidgetItem(QString::fromUtf8(spec.heading));
        header->setTextAlignment(Qt::AlignCenter);
        setHorizontalHeaderItem(column, header);
        setColumnWidth(column, spec.width);
        ++column;
    }
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
}

void CTransferListCtrl::ShowItems(const std::vector<TransferListItem>& items) {
    clearContents();
    setRowCount(static_cast<int>(items.size()));
    const int columns = columnCount();
    for (int row = 0; row < static_cast<int>(items.size()); ++row) {
        const TransferListItem& item = items[static_cast<size_t>(row)];
        const std::string* texts[] = {&item.serverName, &item.channel, &item.fileName, &item.state};
        for (int column = 0; column < columns && column < 4; ++column) {
            auto* cell = new QTableWidgetItem(QString::fromStdString(*texts[column]));
            cell->setTextAlignment(Qt::AlignCenter);
            setItem(row, column, cell);
        }
    }
    viewport()->repaint();
}

std::vector<int> CTransferListCtrl::SelectedRows() const {
    std::vector<int> rows;
    for (const QModelIndex& index : selectionModel()->selectedRows()) rows.push_back(index.row());
    std::sort(rows.begin(), rows.end());
    return rows;
}

QMenu* CTransferListCtrl::ShowPopupMenu(const QPoint& viewportPos, const QPoint& globalPos) {
    // With full-row select every cell of a row is the item's label; empty space below
    // the last row is not.
    if (!itemAt(viewportPos)) return nullptr;
    delete m_menu;
    m_menu = new QMenu(this);
    m_menu->setObjectName(ControlName(IDR_TRANSFER_MENU));
    m_menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction* cancel = m_menu->addAction(QString::fromUtf8(TRANSFER_MENU_CANCEL));
    cancel->setObjectName(ControlName(ID_TRANSFER_CANCEL));
    connect(cancel, &QAction::triggered, this, &CTransferListCtrl::OnCancel);
    m_menu->popup(globalPos);
    return m_menu;
}

void CTransferListCtrl::contextMenuEvent(QContextMenuEvent* event) {
    ShowPopupMenu(viewport()->mapFromGlobal(event->globalPos()), event->globalPos());
    event->accept();
}

void CTransferListCtrl::OnCancel() {
    if (m_owner) m_owner->Post(WM_CANCEL_SELECTED, 0, 0);
}

}  // namespace ostrel
