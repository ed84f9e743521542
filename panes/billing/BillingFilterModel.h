#pragma once

#include "foundation/numbers/Decimal.h"

#include <QSortFilterProxyModel>
#include <QStringList>
#include <QVariantMap>

#include <optional>
#include <vector>

class AccountActivity;

// The billing pane's filters and order over its activities. The eight filter flags are
// stored by key ("showAllAccountActivities", "showInvoices", ...), 1 on and 0 off; an
// activity is shown when show-all is on or when any flag that is on takes it, so
// payments show only under show-all. Sort codes: 0/1 due date, 2/3 number, 4/5 amount,
// 6/7 date, even ascending and odd descending; any other code sorts by date ascending.
class BillingFilterModel : public QSortFilterProxyModel
{
    Q_OBJECT

public:
    enum Filter { ShowAll, Invoices, Estimates, Reminders, Statements, PaidInvoices, UnpaidInvoices, OverdueInvoices, FilterCount };

    explicit BillingFilterModel(QObject *parent = nullptr);

    // The key of a filter tag, and the tag of a key (0 with a log line for a key of no
    // filter).
    static QString keyForFilterType(int tag);
    static int filterTypeForKey(const QString &key);
    static const QStringList &filterKeys();
    // Whether the filter of that tag takes the activity.
    static bool filterTakes(int tag, const AccountActivity &activity);

    // Key to 0/1, as stored under "accountActivitiesFilterOptions".
    QVariantMap options() const { return m_options; }
    // Takes the stored flags, then restores the rules of the buttons.
    void mergeOptions(const QVariantMap &options);
    bool isOn(int tag) const { return m_options.value(keyForFilterType(tag)).toInt() == 1; }
    // The user's toggle of a filter button: show-all on turns every other one off; the
    // last one off turns show-all on again; any other on turns show-all off.
    void filterAccountActivities(int tag, bool on);
    // Whether no filter but show-all is on: every activity shows.
    bool showsAll() const { return isOn(ShowAll); }

    int sortCode() const { return m_sortCode; }
    void sortWithSortOrder(int code);

    void setSourceModel(QAbstractItemModel *model) override;

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;
    bool lessThan(const QModelIndex &left, const QModelIndex &right) const override;

private:
    // The values a row sorts by, read once: local dates are slow to compare.
    struct SortKey
    {
        const AccountActivity *activity = nullptr;
        std::optional<qint64> dueDate;
        std::optional<qint64> number;
        std::optional<Decimal> amount;
        std::optional<qint64> date;
    };
    const AccountActivity *activityAt(int sourceRow) const;
    // The row's key, read again when another activity sits in the row.
    const SortKey &keyOf(int sourceRow) const;
    // Show-all off while another flag is on; on (the others off) when none is.
    void updateFilterButtons();
    void applyFilters();

    mutable std::vector<SortKey> m_keys;
    QVariantMap m_options;
    QList<int> m_activeTags;
    int m_sortCode = 6;
};
