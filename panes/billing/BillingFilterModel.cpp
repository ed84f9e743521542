/*
 * Filters and sorts the rows of a BillingActivityModel. The filter switches are kept as 0 or 1
 * under their keys in m_options; each change goes through updateFilterButtons, which makes them
 * consistent, and then applyFilters, which turns them into the list of active tags that
 * filterAcceptsRow reads. The sort code chooses both field and direction for lessThan, which
 * compares sort keys cached per source row.
 */
#include "panes/billing/BillingFilterModel.h"

#include "model/accounts/AccountActivity.h"
#include "model/accounts/ArchivedInvoice.h"
#include "panes/PanesLogging.h"
#include "panes/billing/BillingActivityModel.h"

using namespace Qt::StringLiterals;

namespace {

// -1, 0 or 1; nil values sort first.
template<typename T>
int compareOptional(const std::optional<T> &left, const std::optional<T> &right)
{
    // A missing left value against a present right one gives 0 - 1 = -1; two missing ones give 0
    // and count as equal.
    if (!left || !right)
        return int(bool(left)) - int(bool(right));
    return *left < *right ? -1 : *right < *left ? 1 : 0;
}

std::optional<qint64> dateKey(const QDateTime &date)
{
    return date.isValid() ? std::optional<qint64>(date.toMSecsSinceEpoch()) : std::nullopt;
}

} // namespace

BillingFilterModel::BillingFilterModel(QObject *parent)
    : QSortFilterProxyModel(parent)
{
    // Gives every filter key a 0 or 1 before the options are used.
    updateFilterButtons();
    setDynamicSortFilter(true);
    // The column plays no part in lessThan, but the proxy doesn't sort until it has been given
    // one.
    sort(0, Qt::AscendingOrder);
}

const QStringList &BillingFilterModel::filterKeys()
{
    // The position in the list is the filter's tag, so the order has to match the tags that
    // filterTakes switches on.
    static const QStringList keys{u"showAllAccountActivities"_s, u"showInvoices"_s,     u"showEstimates"_s,      u"showReminders"_s,
                                  u"showStatements"_s,           u"showPaidInvoices"_s, u"showUnpaidInvoices"_s, u"showOverdueInvoices"_s};
    return keys;
}

QString BillingFilterModel::keyForFilterType(int tag)
{
    return filterKeys().value(tag);
}

int BillingFilterModel::filterTypeForKey(const QString &key)
{
    const qsizetype tag = filterKeys().indexOf(key);
    if (tag < 0) {
        qCWarning(lcPanes).noquote() << u"couldn't find filter type for key %1"_s.arg(key);
        // An unknown key falls back to tag 0, the filter that shows everything.
        return 0;
    }
    return int(tag);
}

bool BillingFilterModel::filterTakes(int tag, const AccountActivity &activity)
{
    const QString type = activity.activityType();
    switch (tag) {
    case ShowAll:
        return true;
    case Invoices:
        return type == AccountActivity::ActivityTypeInvoice;
    case Estimates:
        return type == AccountActivity::ActivityTypeEstimate;
    case Reminders:
        return type == AccountActivity::ActivityTypeInvoiceReminder;
    case Statements:
        return type == AccountActivity::ActivityTypeStatement;
    case PaidInvoices:
        // Paid and unpaid test for one status each, so an invoice with some other status passes
        // neither filter.
        return type == AccountActivity::ActivityTypeInvoice && activity.status() == AccountActivity::Paid;
    case UnpaidInvoices:
        return type == AccountActivity::ActivityTypeInvoice && activity.status() == AccountActivity::Open;
    case OverdueInvoices:
        // A payment's own "overdue" means allocated otherwise than received.
        return type != AccountActivity::ActivityTypePayment && activity.overdue();
    default:
        return false;
    }
}

void BillingFilterModel::mergeOptions(const QVariantMap &options)
{
    for (auto it = options.cbegin(); it != options.cend(); ++it) {
        // Unknown keys are skipped, keys not mentioned keep their state, and any value other than
        // 1 switches a filter off.
        if (filterKeys().contains(it.key()))
            m_options.insert(it.key(), it.value().toInt() == 1 ? 1 : 0);
    }
    updateFilterButtons();
    applyFilters();
}

void BillingFilterModel::filterAccountActivities(int tag, bool on)
{
    if (tag < 0 || tag >= FilterCount)
        return;
    // Choosing "show all" clears the other filters. Even when it is switched off this way,
    // updateFilterButtons finds no other filter on and sets it again.
    if (tag == ShowAll) {
        for (const QString &key : filterKeys())
            m_options.insert(key, 0);
    }
    m_options.insert(keyForFilterType(tag), on ? 1 : 0);
    updateFilterButtons();
    applyFilters();
}

void BillingFilterModel::updateFilterButtons()
{
    bool anyOther = false;
    for (int tag = ShowAll + 1; tag < FilterCount; ++tag)
        anyOther = anyOther || isOn(tag);
    // "Show all" is derived, on exactly when no other filter is. Switching on invoices therefore
    // clears it, and switching off the last filter brings it back.
    m_options.insert(keyForFilterType(ShowAll), anyOther ? 0 : 1);
    for (int tag = ShowAll + 1; tag < FilterCount; ++tag)
        m_options.insert(keyForFilterType(tag), !anyOther ? 0 : isOn(tag) ? 1 : 0);
}

void BillingFilterModel::applyFilters()
{
    // A reset rather than a layout change: the views then rebuild their rows once instead
    // of moving every persistent row, which takes seconds over thousands of activities.
    beginResetModel();
    // Changed inside the reset, because filterAcceptsRow reads the list as soon as the rows are
    // rebuilt.
    m_activeTags.clear();
    // When everything is shown the list stays empty, which filterAcceptsRow takes as no
    // restriction.
    for (int tag = ShowAll + 1; !showsAll() && tag < FilterCount; ++tag) {
        if (isOn(tag))
            m_activeTags.append(tag);
    }
    endResetModel();
}

void BillingFilterModel::setSourceModel(QAbstractItemModel *model)
{
    QSortFilterProxyModel::setSourceModel(model);
    // A new list may reuse the addresses of the old one's activities.
    connect(model, &QAbstractItemModel::modelAboutToBeReset, this, [this] { m_keys.clear(); });
}

const AccountActivity *BillingFilterModel::activityAt(int sourceRow) const
{
    // The cast is unchecked: the source model has to be a BillingActivityModel.
    const auto *activities = static_cast<const BillingActivityModel *>(sourceModel());
    return sourceRow >= 0 && sourceRow < activities->activities().size() ? activities->activities().at(sourceRow).get() : nullptr;
}

const BillingFilterModel::SortKey &BillingFilterModel::keyOf(int sourceRow) const
{
    if (m_keys.size() <= size_t(sourceRow))
        m_keys.resize(size_t(sourceModel()->rowCount()) + 1);
    SortKey &key = m_keys[size_t(sourceRow)];
    const AccountActivity *activity = activityAt(sourceRow);
    // The keys are read again only when the row holds another activity, so a sort, which compares
    // each row many times, doesn't fetch dates and amounts each time. lessThan has made sure that
    // the activity isn't null.
    if (key.activity != activity) {
        key.activity = activity;
        key.dueDate = dateKey(activity->dueDate());
        key.number = activity->number();
        key.amount = activity->amount();
        key.date = dateKey(activity->date());
    }
    return key;
}

void BillingFilterModel::sortWithSortOrder(int code)
{
    // Half the code is the field and its remainder the direction: 5 is field 2, the amount,
    // descending. Codes out of range become 6, the date ascending.
    m_sortCode = code >= 0 && code <= 7 ? code : 6;
    // The arguments of sort() are the same for every code, so this is what makes the proxy compare
    // the rows again.
    invalidate();
    sort(0, Qt::AscendingOrder);
}

bool BillingFilterModel::filterAcceptsRow(int sourceRow, const QModelIndex &) const
{
    if (m_activeTags.isEmpty())
        return true;
    const AccountActivity *activity = activityAt(sourceRow);
    // One matching filter is enough: with paid invoices and estimates both on, the list shows the
    // two kinds together.
    return activity && std::any_of(m_activeTags.cbegin(), m_activeTags.cend(), [activity](int tag) { return filterTakes(tag, *activity); });
}

bool BillingFilterModel::lessThan(const QModelIndex &left, const QModelIndex &right) const
{
    // Rows without an activity have no keys to compare.
    if (!activityAt(left.row()) || !activityAt(right.row()))
        return false;
    const SortKey &a = keyOf(left.row());
    const SortKey &b = keyOf(right.row());
    int order = 0;
    switch (m_sortCode / 2) {
    case 0:
        order = compareOptional(a.dueDate, b.dueDate);
        break;
    case 1:
        order = compareOptional(a.number, b.number);
        break;
    case 2:
        order = compareOptional(a.amount, b.amount);
        break;
    default:
        order = compareOptional(a.date, b.date);
        break;
    }
    // Equal keys keep the order the service sent.
    if (order == 0)
        return left.row() < right.row();
    // The direction is applied here and the proxy stays ascending; a descending proxy would also
    // turn round the rows with equal keys.
    return m_sortCode % 2 == 0 ? order < 0 : order > 0;
}
