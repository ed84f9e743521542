#pragma once

#include <QAbstractTableModel>
#include <QVariant>

// The line items of a slice as the rows of its transactions list, sorted by date (items
// without a date first, in their own order). An item is a map; the columns show its "date",
// "name" and "amount" (a Decimal as money, anything else as text).
class GraphTransactionsModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column { DateColumn, NameColumn, AmountColumn, ColumnCount };
    static const QString DateKey;
    static const QString NameKey;
    static const QString AmountKey;

    using QAbstractTableModel::QAbstractTableModel;

    QVariantList items() const { return m_items; }
    void setItems(const QVariantList &items);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    QVariantList m_items;
};
