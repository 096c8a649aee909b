#pragma once
// The rows of the transfer list as a table model: four texts per row, centred. A new job
// replaces every row at once; a row that changes afterwards signals only its own cells,
// so that a job of many files costs the window one small repaint per change.

#include <QAbstractTableModel>
#include <string>
#include <vector>

namespace zelvo::ostrel {

// One item of the transfer list: its four column texts.
struct TransferListItem {
    std::string serverName;
    std::string channel;
    std::string fileName;
    std::string state;
};

class CTransferListModel final : public QAbstractTableModel {
    Q_OBJECT
  public:
    static constexpr int kColumns = 4;

    explicit CTransferListModel(QObject* parent = nullptr);

    // Column headings (horizontal header) in column order.
    void SetHeadings(std::vector<QString> headings);
    // Exactly `items`, item i in row i.
    void Reset(const std::vector<TransferListItem>& items);
    // Row `row` shows `item`; cells whose text is unchanged are not signalled.
    void Update(int row, const TransferListItem& item);
    const TransferListItem* Item(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  private:
    std::vector<TransferListItem> m_items;
    std::vector<QString> m_headings;
};

}  // namespace zelvo::ostrel
