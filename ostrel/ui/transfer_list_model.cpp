/*
 * Holds the rows of the transfer list and tells attached views what has changed. A reset replaces
 * the rows as a whole, while an update compares old and new texts and signals one span of columns.
 * Reads go through one bounds check, so a row outside the list yields no data.
 */
#include "transfer_list_model.h"

#include <algorithm>
#include <utility>

namespace zelvo::ostrel {
namespace {

// Any column but 0 to 2 yields the state, so callers have to check the column first.
const std::string& TextOf(const TransferListItem& item, int column) {
    switch (column) {
        case 0:
            return item.serverName;
        case 1:
            return item.channel;
        case 2:
            return item.fileName;
        default:
            return item.state;
    }
}

}  // namespace

CTransferListModel::CTransferListModel(QObject* parent) : QAbstractTableModel(parent) {}

void CTransferListModel::SetHeadings(std::vector<QString> headings) {
    m_headings = std::move(headings);
    emit headerDataChanged(Qt::Horizontal, 0, kColumns - 1);
}

void CTransferListModel::Reset(const std::vector<TransferListItem>& items) {
    // Views drop their indexes and selection on a reset, so the rows may change only between these
    // two calls.
    beginResetModel();
    m_items = items;
    endResetModel();
}

void CTransferListModel::Update(int row, const TransferListItem& item) {
    if (row < 0 || static_cast<size_t>(row) >= m_items.size()) return;
    TransferListItem& held = m_items[static_cast<size_t>(row)];
    // Finds the leftmost and rightmost changed columns. If columns 1 and 3 differ, the span is 1
    // to 3 and takes in the unchanged column 2; if none differs, last stays -1 and nothing is
    // signalled.
    int first = kColumns;
    int last = -1;
    for (int column = 0; column < kColumns; ++column) {
        if (TextOf(held, column) == TextOf(item, column)) continue;
        first = std::min(first, column);
        last = column;
    }
    if (last < 0) return;
    // The new texts must be in place before the signal, as views may read them while handling it.
    held = item;
    emit dataChanged(index(row, first), index(row, last), {Qt::DisplayRole});
}

// Null outside the list. The pointer refers into the vector and does not outlive the next Reset().
const TransferListItem* CTransferListModel::Item(int row) const {
    return row >= 0 && static_cast<size_t>(row) < m_items.size()
               ? &m_items[static_cast<size_t>(row)]
               : nullptr;
}

int CTransferListModel::rowCount(const QModelIndex& parent) const {
    // A valid parent is a cell, and cells of a table have no children.
    return parent.isValid() ? 0 : static_cast<int>(m_items.size());
}

int CTransferListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kColumns;
}

QVariant CTransferListModel::data(const QModelIndex& index, int role) const {
    // An invalid index has row -1, for which Item() returns null.
    const TransferListItem* item = Item(index.row());
    if (!item || index.column() < 0 || index.column() >= kColumns) return {};
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return QString::fromStdString(TextOf(*item, index.column()));
    if (role == Qt::TextAlignmentRole) return int(Qt::AlignCenter);
    return {};
}

QVariant CTransferListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // Row headers, and columns before SetHeadings() has run, fall back to Qt's numbering.
    if (orientation != Qt::Horizontal || section < 0 ||
        static_cast<size_t>(section) >= m_headings.size())
        return QAbstractTableModel::headerData(section, orientation, role);
    if (role == Qt::DisplayRole) return m_headings[static_cast<size_t>(section)];
    if (role == Qt::TextAlignmentRole) return int(Qt::AlignCenter);
    return {};
}

}  // namespace zelvo::ostrel
