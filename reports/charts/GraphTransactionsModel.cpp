/*
 * Presents a list of transaction maps as a flat, read-only table of date, name and amount.
 * setItems takes the whole list and sorts it once; data then reads the maps in that order and
 * formats them when asked.
 */
#include "reports/charts/GraphTransactionsModel.h"

#include "foundation/numbers/CurrencyText.h"
#include "foundation/numbers/Decimal.h"

#include <QDate>
#include <QLocale>

#include <algorithm>

const QString GraphTransactionsModel::DateKey = QStringLiteral("date");
const QString GraphTransactionsModel::NameKey = QStringLiteral("name");
const QString GraphTransactionsModel::AmountKey = QStringLiteral("amount");

void GraphTransactionsModel::setItems(const QVariantList &items)
{
    beginResetModel();
    m_items = items;
    // Undated items come first, then the oldest: 3 May, none, 1 May becomes none, 1 May, 3 May.
    // The validity test keeps the order consistent when just one side has a date, and items of
    // equal date keep the order they came in. Sorting inside the reset keeps views from seeing
    // rows move.
    std::stable_sort(m_items.begin(), m_items.end(), [](const QVariant &a, const QVariant &b) {
        const QDateTime left = a.toMap().value(DateKey).toDateTime(), right = b.toMap().value(DateKey).toDateTime();
        return left.isValid() != right.isValid() ? !left.isValid() : left < right;
    });
    endResetModel();
}

int GraphTransactionsModel::rowCount(const QModelIndex &parent) const
{
    // Rows have no children, so a valid parent gets 0.
    return parent.isValid() ? 0 : int(m_items.size());
}

int GraphTransactionsModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant GraphTransactionsModel::data(const QModelIndex &index, int role) const
{
    // Turns away indexes of another model or outside the table, which the row lookup below relies
    // on.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid))
        return {};
    const QVariantMap item = m_items.at(index.row()).toMap();
    if (role == Qt::TextAlignmentRole && index.column() == AmountColumn)
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    if (role != Qt::DisplayRole)
        return {};
    switch (index.column()) {
    case DateColumn: {
        // The time of day counts in sorting but is not shown, so rows of the same day can look
        // equal.
        const QDate date = item.value(DateKey).toDate();
        return date.isValid() ? QLocale().toString(date, QLocale::ShortFormat) : QString();
    }
    case NameColumn:
        return item.value(NameKey).toString();
    case AmountColumn: {
        const QVariant amount = item.value(AmountKey);
        // A Decimal is formatted for the locale; an amount of another type appears as its plain
        // text.
        if (amount.metaType() == QMetaType::fromType<Decimal>())
            return localizedString(amount.value<Decimal>());
        return amount.toString();
    }
    default:
        return {};
    }
}

QVariant GraphTransactionsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case DateColumn:
        return tr("Date");
    case NameColumn:
        return tr("Name");
    case AmountColumn:
        return tr("Amount");
    default:
        return {};
    }
}
