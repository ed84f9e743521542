/*
 * Presents a list of account activities as a flat table. The list changes through setActivities,
 * appendActivity and replaceActivity, each of which sends the model signals that keep views and
 * proxies in step. data turns one activity into the text, icon, colour or alignment of a cell, and
 * ActivityRole hands out the activity itself. The column identifiers and the Column enum describe
 * the same order and have to change together.
 */
#include "panes/billing/BillingActivityModel.h"

#include "controls/drawing/Drawing.h"
#include "controls/shared/ImageLookup.h"
#include "foundation/dates/CalendarDate.h"
#include "foundation/numbers/CurrencyText.h"
#include "model/accounts/AccountActivity.h"

#include <QGuiApplication>
#include <QPalette>

using namespace Qt::StringLiterals;

namespace {

const QStringList &billingColumnIdentifiers()
{
    // The position in this list is the column number: "amount" is at 4, the value of AmountColumn.
    static const QStringList identifiers{u"kind"_s, u"date"_s, u"number"_s, u"dueDate"_s, u"amount"_s, u"status"_s, u"notes"_s};
    return identifiers;
}

QString activityDateText(const QDateTime &date)
{
    // An activity without a date gets an empty cell.
    return date.isValid() ? CalendarDate::localizedShortFormatString(date) : QString();
}

} // namespace

BillingActivityModel::BillingActivityModel(QObject *parent)
    : QAbstractTableModel(parent)
{
}

QString BillingActivityModel::columnIdentifier(int column)
{
    // value() answers an empty string for a column out of range.
    return billingColumnIdentifiers().value(column);
}

int BillingActivityModel::columnForIdentifier(const QString &identifier)
{
    return int(billingColumnIdentifiers().indexOf(identifier));
}

int BillingActivityModel::rowOfIdentifier(const QString &identifier) const
{
    // Searches from the top and answers the first match, or -1 when there is none.
    for (int row = 0; row < m_activities.size(); ++row) {
        if (m_activities.at(row)->uniqueIdentifier() == identifier)
            return row;
    }
    return -1;
}

void BillingActivityModel::setActivities(const QList<AccountActivityPtr> &activities)
{
    // BillingFilterModel drops its cached sort keys on the signal this sends, before the old
    // activities are released.
    beginResetModel();
    m_activities = activities;
    endResetModel();
}

void BillingActivityModel::appendActivity(const AccountActivityPtr &activity)
{
    const int row = int(m_activities.size());
    // Has to come before the append: the new row's number is the size the list has now.
    beginInsertRows({}, row, row);
    m_activities.append(activity);
    endInsertRows();
}

void BillingActivityModel::replaceActivity(int row, const AccountActivityPtr &activity)
{
    if (row < 0 || row >= m_activities.size())
        return;
    m_activities[row] = activity;
    // Spans the whole row, since a new copy may differ in any column, and lets a proxy filter and
    // sort the row again.
    Q_EMIT dataChanged(index(row, 0), index(row, ColumnCount - 1));
}

int BillingActivityModel::rowCount(const QModelIndex &parent) const
{
    // A table's cells have no children, so a valid parent has no rows.
    return parent.isValid() ? 0 : int(m_activities.size());
}

int BillingActivityModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant BillingActivityModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_activities.size())
        return {};
    const AccountActivity &activity = *m_activities.at(index.row());
    if (role == ActivityRole)
        return QVariant::fromValue(static_cast<void *>(m_activities.at(index.row()).get()));
    if (role == Qt::DecorationRole && index.column() == KindColumn) {
        const AccountActivity::Image image = activity.image();
        const QPixmap pixmap = ImageLookup::imageNamed(image.name);
        // Scaled to fit without distortion: a 20 by 20 image in a 32 by 16 box becomes 16 by 16.
        // An unknown image leaves the cell without an icon.
        return pixmap.isNull() ? QVariant() : QVariant(pixmap.scaled(image.size, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    }
    if (role == Qt::ForegroundRole && index.column() == StatusColumn) {
        // Plain black is the palette's text, which a dark palette turns light; the overdue
        // red stays legible on the list's ground.
        const QColor colour = activity.textColor();
        // An empty answer lets the view use its own text colour.
        if (!colour.isValid() || colour == QColor(Qt::black))
            return {};
        // Worked out on each call from the current palette, so a change of palette is followed at
        // the next repaint.
        return Drawing::readableOn(colour, QGuiApplication::palette().color(QPalette::Base));
    }
    if (role == Qt::TextAlignmentRole && index.column() == AmountColumn)
        return int(Qt::AlignRight | Qt::AlignVCenter);
    // The tooltip repeats the cell's text, which helps where a narrow column cuts it off.
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole)
        return {};
    switch (index.column()) {
    case KindColumn:
        return activity.typeName();
    case DateColumn:
        return activityDateText(activity.date());
    case NumberColumn:
        return activity.invoiceNumber();
    case DueDateColumn:
        return activityDateText(activity.dueDate());
    case AmountColumn: {
        const std::optional<Decimal> amount = activity.amount();
        // No amount gives an empty cell, while an amount of zero is still written out.
        return amount ? localizedString(*amount) : QString();
    }
    case StatusColumn:
        return activity.statusName();
    case NotesColumn:
        // Only the first line, so the row stays one line high: "Call back\nafter noon" shows "Call
        // back".
        return activity.notes().section(u'\n', 0, 0);
    default:
        return {};
    }
}

QVariant BillingActivityModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Rows get no header text; only the columns are named.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case KindColumn:
        return tr("Kind");
    case DateColumn:
        return tr("Date");
    case NumberColumn:
        return tr("Number");
    case DueDateColumn:
        return tr("Due");
    case AmountColumn:
        return tr("Amount");
    case StatusColumn:
        return tr("Status");
    case NotesColumn:
        return tr("Notes");
    default:
        return {};
    }
}
