/*
 * Works out the invoice and report figures of one project. Event lists are taken from the project,
 * flattened, filtered and summed as decimals; discount, taxes and derived totals build on those
 * sums, and two methods pack the results into dictionaries. Invoice figures start from unbilled,
 * billable events of the list the project displays, while most report figures start from billable
 * events of the work list, billed or not. The totals call one another freely and ask for their
 * list anew, so the dictionary builders hold a Taking to have each list made once.
 */
#include "model/projects/ProjectReporting.h"

#include "foundation/numbers/CurrencyText.h"
#include "foundation/numbers/DecimalUtils.h"
#include "foundation/settings/Defaults.h"
#include "model/Logging.h"
#include "model/jobevents/JobEventKeys.h"
#include "model/jobevents/UserLog.h"
#include "model/projects/Project.h"

#include <QMap>
#include <QSet>

#include <cmath>

using namespace Qt::StringLiterals;

namespace K = JobEventKeys;

namespace {

// Holds one small map for each log entry that carried a rate; the average rate is worked out from
// it and it stays in the finished summary.
const QString RatesKey = u"rates"_s;
const QString AverageRateKey = u"averageRate"_s;
const QString TotalTimeAsStringKey = u"totalTimeAsString"_s;
const QString CostKey = u"cost"_s;

Decimal zero()
{
    return Decimal::fromInt(0);
}

Decimal decimalOf(double value)
{
    return Decimal::fromDouble(value);
}

// E, the earnings before the discount, of every event.
double earningsBeforeDiscount(const JobEventGroup &event)
{
    return event.jobEventEarningsWithoutDiscountApplied();
}

// Adds up value(event) in decimal, so that binary rounding errors don't build up from event to
// event. An empty list gives zero.
template<class Value>
Decimal sumOf(const QList<JobEventPtr> &events, Value value)
{
    Decimal sum = zero();
    for (const JobEventPtr &event : events)
        sum += value(*event);
    return sum;
}

// Sums earnings before the discount, so callers have to take the discount off themselves, and must
// do so just once.
Decimal earningsOf(const QList<JobEventPtr> &events)
{
    return sumOf(events, [](const JobEventGroup &event) { return decimalOf(earningsBeforeDiscount(event)); });
}

// Exactly 1 counts as taxable; any other value leaves the event out of the tax sums.
bool isTaxable(const JobEventGroup &event)
{
    return event.taxable() == 1;
}

// Groups with children give their children; everything else stands for itself.
QList<JobEventPtr> flattenedOneLevel(const QList<JobEventPtr> &events)
{
    // The group itself is dropped when its children are taken, or its earnings would count twice.
    // A group of three and a single event give four entries. Children that are groups themselves
    // are not opened further.
    QList<JobEventPtr> flat;
    flat.reserve(events.size());
    for (const JobEventPtr &event : events) {
        if (!event->children().isEmpty())
            flat.append(event->children());
        else
            flat.append(event);
    }
    return flat;
}

bool isUnbilled(const JobEventGroup &event)
{
    return event.jobEventPaid() == JobEventGroup::Unbilled;
}

// Together with isPositiveNonPayment this splits the events by type and sign. A payment belongs
// here even with positive earnings, and a non-payment with earnings of exactly 0 belongs to
// neither side.
bool isPaymentOrNegative(const JobEventGroup &event)
{
    return event.jobEventType() == JobEventGroup::PaymentType || event.jobEventEarnings() < 0;
}

bool isPositiveNonPayment(const JobEventGroup &event)
{
    return event.jobEventType() != JobEventGroup::PaymentType && event.jobEventEarnings() > 0;
}

// "(q) hh:mm" with a quantity, else "hh:mm"; minutes beyond 59 carried into the hours.
QString timeText(const QList<JobEventPtr> &events)
{
    // Hours and minutes are summed as fractions and cut to whole numbers once at the end, so
    // fractions of single events still add up: 10.5 and 10.5 minutes give 21.
    float quantity = 0;
    double hours = 0;
    double minutes = 0;
    for (const JobEventPtr &event : events) {
        quantity += event->quantity();
        hours += event->hours();
        minutes += event->minutes();
    }
    qint64 h = qint64(hours);
    qint64 m = qint64(minutes);
    // Events of 1 h 50 min and 2 h 30 min sum to 3 h 80 min; one pass makes that 4 h 20 min, shown
    // as "04:20".
    while (m > 59) {
        h += 1;
        m -= 60;
    }
    if (quantity > 0)
        return localizedQuantityPrefix(quantity) + QString::asprintf("%.2lld:%.2lld", h, m);
    return QString::asprintf("%.2lld:%.2lld", h, m);
}

// The time in seconds. As in timeText, the sums are cut to whole hours and whole minutes, not the
// single events: 1 h 50 min and 2 h 30 min give 3 * 3600 + 80 * 60 = 15600.
double timeInterval(const QList<JobEventPtr> &events)
{
    double hours = 0;
    double minutes = 0;
    for (const JobEventPtr &event : events) {
        hours += event->hours();
        minutes += event->minutes();
    }
    return double(qint64(hours) * 3600 + qint64(minutes) * 60);
}

Decimal quantityOf(const QList<JobEventPtr> &events)
{
    return sumOf(events, [](const JobEventGroup &event) { return Decimal::fromFloat(event.quantity()); });
}

// The distinct users of the timer logs of the events, by name.
QStringList usersOf(const QList<JobEventPtr> &events)
{
    // The set removes duplicates but has no dependable order, hence the sort before the names are
    // returned. Entries without a user name are left out.
    QSet<QString> users;
    for (const JobEventPtr &event : events) {
        for (const UserLogPtr &entry : event->userLog()) {
            if (!entry->user().isEmpty())
                users.insert(entry->user());
        }
    }
    QStringList sorted(users.cbegin(), users.cend());
    sorted.sort();
    return sorted;
}

// Wraps the Decimal itself, not a double, so the dictionaries keep its exact digits; a reader has
// to take it out as a Decimal.
QVariant decimalVariant(const Decimal &value)
{
    return QVariant::fromValue(value);
}

} // namespace

ProjectReporting::ProjectReporting(Project &project)
    : m_project(project)
{
}

// --- Event lists ---

// While one lives, the lists the reporting takes are kept for the totals that follow.
class ProjectReporting::Taking
{
public:
    explicit Taking(const ProjectReporting &reporting)
        : m_reporting(reporting)
    {
        // Takings must not nest: a second one on the same reporting would empty the lists kept so
        // far, and its end would switch the keeping off for the outer one.
        m_reporting.m_taken.emplace();
    }
    ~Taking() { m_reporting.m_taken.reset(); }
    Taking(const Taking &) = delete;
    Taking &operator=(const Taking &) = delete;

private:
    const ProjectReporting &m_reporting;
};

// Hands out the list of one slot. Without a Taking it is made afresh on every call, so changes to
// the events show at once; with one, the first call fills the slot and later calls get that same
// list.
ProjectReporting::EventList ProjectReporting::taken(std::optional<EventList> TakenLists::*slot, const std::function<EventList()> &take) const
{
    if (!m_taken)
        return take();
    // The slot is a pointer to a member of TakenLists. Making one list may fill another slot, as
    // the invoice list does with the flattened one, which leaves this reference valid.
    std::optional<EventList> &kept = *m_taken.*slot;
    if (!kept)
        kept = take();
    return *kept;
}

QList<JobEventPtr> ProjectReporting::jobEventsWithoutChildren() const
{
    // Follows the list the project displays. With any other display code, such as the retainer
    // list, the result is empty, so invoice totals summed from it become zero. The return type is
    // spelled out because the bare braces below give the compiler nothing to deduce from.
    return taken(&TakenLists::withoutChildren, [this]() -> EventList {
        switch (m_project.projectDisplayCode()) {
        case Project::WorkList:
            return flattenedOneLevel(m_project.jobEvents());
        case Project::EstimateList:
            return flattenedOneLevel(m_project.estimateJobEvents());
        default:
            qCWarning(lcModel, "server: can't get job events for retainer for invoice");
            return {};
        }
    });
}

QList<JobEventPtr> ProjectReporting::filtered(const QList<JobEventPtr> &events, const Filter &filter) const
{
    QList<JobEventPtr> kept;
    for (const JobEventPtr &event : events) {
        if (filter(*event))
            kept.append(event);
    }
    return kept;
}

// Applies the project's own selection of events; without a predicate the list passes unchanged.
QList<JobEventPtr> ProjectReporting::filteredByProject(const QList<JobEventPtr> &events) const
{
    const std::optional<KeyPredicate> &predicate = m_project.invoiceJobEventsPredicate();
    return predicate ? predicate->filtered(events) : events;
}

QList<JobEventPtr> ProjectReporting::jobEventsForInvoice() const
{
    return taken(&TakenLists::forInvoice, [this] {
        return filteredByProject(filtered(jobEventsWithoutChildren(), [](const JobEventGroup &event) { return isUnbilled(event) && !event.nonBillable(); }));
    });
}

QList<JobEventPtr> ProjectReporting::jobEventsForReport() const
{
    // The work list whatever the project shows: the same as the list of display code 0.
    return taken(&TakenLists::forReport, [this] {
        // Does not test for unbilled, so events already invoiced stay in the report.
        return filtered(filteredByProject(flattenedOneLevel(m_project.jobEvents())), [](const JobEventGroup &event) { return !event.nonBillable(); });
    });
}

// Tests just for unbilled: neither the project's predicate nor the non-billable mark is looked at
// here.
QList<JobEventPtr> ProjectReporting::retainerEventsForInvoice() const
{
    return filtered(flattenedOneLevel(m_project.retainerJobEvents()), isUnbilled);
}

QList<JobEventPtr> ProjectReporting::jobEventsAndRetainerEventsForInvoice() const
{
    // Retainer events join only while the work list is displayed; an invoice from the estimate
    // list goes without them.
    QList<JobEventPtr> events = jobEventsForInvoice();
    if (m_project.projectDisplayCode() == Project::WorkList)
        events.append(retainerEventsForInvoice());
    return filtered(events, isUnbilled);
}

// The report flag adds the project's predicate. Billed events are kept either way, unlike in the
// invoice list.
QList<JobEventPtr> ProjectReporting::nonBillables(bool report) const
{
    const QList<JobEventPtr> events = filtered(jobEventsWithoutChildren(), [](const JobEventGroup &event) { return event.nonBillable(); });
    return report ? filteredByProject(events) : events;
}

// --- Plain totals ---

Decimal ProjectReporting::invoiceAmountWithoutTaxes() const
{
    // Payments and negative items are included, so this is a net sum: items of 300 and -50 give
    // 250. The derived totals below start from it.
    return earningsOf(jobEventsForInvoice());
}

Decimal ProjectReporting::invoiceFlatRateTotal() const
{
    return earningsOf(filtered(jobEventsForInvoice(), [](const JobEventGroup &e) { return e.jobEventType() == JobEventGroup::FlatRateType; }));
}

Decimal ProjectReporting::invoiceNonFlatRateTotal() const
{
    return earningsOf(filtered(jobEventsForInvoice(), [](const JobEventGroup &e) { return e.jobEventType() != JobEventGroup::FlatRateType; }));
}

// Picks events by the sign of their actual earnings but sums their earnings before the discount.
Decimal ProjectReporting::invoicePaymentsTotal() const
{
    return earningsOf(filtered(jobEventsForInvoice(), isPaymentOrNegative));
}

Decimal ProjectReporting::invoiceNonPaymentsTotal() const
{
    return earningsOf(filtered(jobEventsForInvoice(), isPositiveNonPayment));
}

Decimal ProjectReporting::invoiceTotalEarningsWithoutPayments() const
{
    return earningsOf(filtered(jobEventsForInvoice(), isPositiveNonPayment));
}

Decimal ProjectReporting::invoiceExpensesTotal() const
{
    return earningsOf(filtered(jobEventsForInvoice(), [](const JobEventGroup &e) { return e.isExpense(); }));
}

// Zero or negative, since just items below zero are summed. The derived totals rely on this sign
// when they subtract it to take deductions out and add it to bring them back.
Decimal ProjectReporting::invoiceDeductionsTotal() const
{
    return earningsOf(filtered(jobEventsForInvoice(), [](const JobEventGroup &e) { return earningsBeforeDiscount(e) < 0; }));
}

Decimal ProjectReporting::invoiceNonBillablesTotal() const
{
    return earningsOf(nonBillables(false));
}

// A sum of quantities, not of money.
Decimal ProjectReporting::invoiceMileage() const
{
    return quantityOf(filtered(jobEventsForInvoice(), [](const JobEventGroup &e) { return e.jobEventType() == JobEventGroup::MileageType; }));
}

double ProjectReporting::invoiceTotalQuantity() const
{
    return quantityOf(jobEventsForInvoice()).toDouble();
}

double ProjectReporting::invoiceTotalTimeInterval() const
{
    return timeInterval(jobEventsForInvoice());
}

// Read straight from the project, so neither the predicate nor the billing state of events affects
// it.
Decimal ProjectReporting::invoiceRetainerBalance() const
{
    return decimalOf(m_project.retainerBalance());
}

// The report's net sum; negative items lower it just as they do on the invoice side.
Decimal ProjectReporting::reportAmountWithoutTaxes() const
{
    return earningsOf(jobEventsForReport());
}

Decimal ProjectReporting::reportFlatRateTotal() const
{
    return earningsOf(filtered(jobEventsForReport(), [](const JobEventGroup &e) { return e.jobEventType() == JobEventGroup::FlatRateType; }));
}

Decimal ProjectReporting::reportNonFlatRateTotal() const
{
    return earningsOf(filtered(jobEventsForReport(), [](const JobEventGroup &e) { return e.jobEventType() != JobEventGroup::FlatRateType; }));
}

Decimal ProjectReporting::reportPaymentsTotal() const
{
    return earningsOf(filtered(jobEventsForReport(), isPaymentOrNegative));
}

Decimal ProjectReporting::reportNonPaymentsTotal() const
{
    return earningsOf(filtered(jobEventsForReport(), isPositiveNonPayment));
}

Decimal ProjectReporting::reportTotalEarningsWithoutPayments() const
{
    return earningsOf(filtered(jobEventsForReport(), isPositiveNonPayment));
}

Decimal ProjectReporting::reportExpensesTotal() const
{
    return earningsOf(filtered(jobEventsForReport(), [](const JobEventGroup &e) { return e.isExpense(); }));
}

Decimal ProjectReporting::reportNonBillablesTotal() const
{
    return earningsOf(nonBillables(true));
}

double ProjectReporting::reportTotalQuantity() const
{
    return quantityOf(jobEventsForReport()).toDouble();
}

double ProjectReporting::reportTotalTimeInterval() const
{
    return timeInterval(jobEventsForReport());
}

Decimal ProjectReporting::reportRetainerBalance() const
{
    return decimalOf(m_project.retainerBalance());
}

// --- Discount and taxes ---

std::optional<Decimal> ProjectReporting::discountRate() const
{
    // No value means no discount at all, which lets callers skip the step. A rate of 12.5 becomes
    // the factor 0.125.
    if (m_project.projectDiscounted() == 0)
        return std::nullopt;
    return Decimal::fromFloat(m_project.projectDiscountRate() / 100.0f);
}

// Multiplying by one leaves the value as it is and serves to apply the project's decimal behavior
// to it.
Decimal ProjectReporting::roundedForProject(const Decimal &amount) const
{
    return amount.multiply(Decimal::one(), m_project.decimalBehavior());
}

Decimal ProjectReporting::invoiceDiscountAmount() const
{
    const std::optional<Decimal> rate = discountRate();
    if (!rate)
        return zero();
    // Payments and negative items earn no discount. With items of 300 and -50 at 10 percent the
    // discount is 30, not 25.
    const Decimal discounted = earningsOf(filtered(
        jobEventsForInvoice(), [](const JobEventGroup &e) { return e.jobEventType() != JobEventGroup::PaymentType && earningsBeforeDiscount(e) > 0; }));
    return discounted.multiply(*rate, m_project.decimalBehavior());
}

// Unlike the invoice's discount, this product is not put through the project's decimal behavior,
// so the two can differ in the last digits.
Decimal ProjectReporting::reportDiscountAmount() const
{
    const std::optional<Decimal> rate = discountRate();
    if (!rate)
        return zero();
    return earningsOf(filtered(jobEventsForReport(), isPositiveNonPayment)) * *rate;
}

// Negative taxable items lower the amount. The discount is taken from the whole sum: 200 at 10
// percent leaves 180.
Decimal ProjectReporting::taxableAmount(const QList<JobEventPtr> &events) const
{
    const Decimal taxable = earningsOf(filtered(events, isTaxable));
    const std::optional<Decimal> rate = discountRate();
    return rate ? taxable - taxable * *rate : taxable;
}

// The amount one event is taxed on: its earnings less the project's discount, when there is one.
// Both taxes start from it when they are worked out here and not by the events.
Decimal ProjectReporting::taxBase(const JobEventGroup &event) const
{
    Decimal base = decimalOf(earningsBeforeDiscount(event));
    if (const std::optional<Decimal> discount = discountRate())
        base -= base * *discount;
    return base;
}

Decimal ProjectReporting::firstTax(const QList<JobEventPtr> &events, bool rounded) const
{
    const QList<JobEventPtr> taxable = filtered(events, isTaxable);
    // With this setting the events' own tax figures are summed as they are, and the rounded flag
    // has no effect.
    if (Defaults::standard().boolForKey(SumEachEventTaxKey))
        return sumOf(taxable, [](const JobEventGroup &e) { return decimalOf(e.earningsFromTaxes1()); });
    // Each event's taxable amount at its own rate, so mixed rates each count.
    Decimal tax = zero();
    // An event of 100 at 10 percent and one of 50 at 20 percent give 10 + 10 = 20. Rounding, where
    // asked for, happens once on the sum, so differences from single events don't add up.
    for (const JobEventPtr &event : taxable)
        tax += taxBase(*event) * Decimal::fromFloat(event->tax1() / 100.0f);
    return rounded ? roundedForProject(tax) : tax;
}

// Works like firstTax but on the second rate, and never rounds. The compound setting holds for
// both ways of reckoning.
Decimal ProjectReporting::secondTax(const QList<JobEventPtr> &events) const
{
    const QList<JobEventPtr> taxable = filtered(events, isTaxable);
    const bool compound = Defaults::standard().boolForKey(CompoundTaxesKey);
    if (Defaults::standard().boolForKey(SumEachEventTaxKey)) {
        return sumOf(taxable, [compound](const JobEventGroup &e) { return decimalOf(compound ? e.earningsFromCompoundedTaxes2() : e.earningsFromTaxes2()); });
    }
    // Like the first tax, each event at its own rate; compounded on the event's own
    // first tax.
    Decimal tax = zero();
    for (const JobEventPtr &event : taxable) {
        Decimal base = taxBase(*event);
        // With a base of 100, a first tax of 10 percent and a second of 5, compounding raises the
        // base to 110 and the tax to 5.5; without it the tax is 5.
        if (compound)
            base += base * Decimal::fromFloat(event->tax1() / 100.0f);
        tax += base * Decimal::fromFloat(event->tax2() / 100.0f);
    }
    return tax;
}

Decimal ProjectReporting::invoiceTaxableAmount() const
{
    return taxableAmount(jobEventsForInvoice());
}

// Rounded by the project's decimal behavior, whereas the report's first tax is passed on
// unrounded.
Decimal ProjectReporting::invoiceTaxes1() const
{
    return firstTax(jobEventsForInvoice(), true);
}

Decimal ProjectReporting::invoiceTaxes2() const
{
    return secondTax(jobEventsForInvoice());
}

Decimal ProjectReporting::reportTaxableAmount() const
{
    return taxableAmount(jobEventsForReport());
}

Decimal ProjectReporting::reportTaxes1() const
{
    return firstTax(jobEventsForReport(), false);
}

Decimal ProjectReporting::reportTaxes2() const
{
    return secondTax(jobEventsForReport());
}

// --- Derived totals ---

Decimal ProjectReporting::invoiceTaxes1PlusTaxes2() const
{
    return invoiceTaxes1() + invoiceTaxes2();
}

// Subtracting the negative deductions takes them out of the net sum: with items of 300 and -50,
// 250 - (-50) = 300.
Decimal ProjectReporting::invoiceAmountBeforeTaxesAndBeforeDeductions() const
{
    return invoiceAmountWithoutTaxes() - invoiceDeductionsTotal();
}

// Continues from the sum without deductions, so that the discount applies to positive items: 300
// less 10 percent is 270.
Decimal ProjectReporting::invoiceAmountWithoutTaxesAfterDiscount() const
{
    return invoiceAmountBeforeTaxesAndBeforeDeductions() - invoiceDiscountAmount();
}

Decimal ProjectReporting::invoiceAmountAfterDeductions() const
{
    // The deductions come back after the discount was taken from the positive items.
    return invoiceAmountWithoutTaxesAfterDiscount() + invoiceDeductionsTotal();
}

// Deductions are not in this figure. If the 300 item alone is taxed, at 10 percent, the tax is 27
// and the result 270 + 27 = 297.
Decimal ProjectReporting::invoiceSubTotalAndTaxes() const
{
    return invoiceAmountWithoutTaxesAfterDiscount() + invoiceTaxes1() + invoiceTaxes2();
}

Decimal ProjectReporting::invoiceSubTotalAndTaxesAmountAfterDiscount() const
{
    return invoiceSubTotalAndTaxes();
}

// The invoice's final figure, with the deductions back in: 270 - 50 = 220, and with a tax of 27 it
// comes to 247.
Decimal ProjectReporting::invoiceTotalEarnings() const
{
    return invoiceAmountAfterDeductions() + invoiceTaxes1PlusTaxes2();
}

Decimal ProjectReporting::reportTaxes1PlusTaxes2() const
{
    return reportTaxes1() + reportTaxes2();
}

// Deductions are never taken out here, so no step brings them back: 250 - 30 = 220 for the same
// items.
Decimal ProjectReporting::reportAmountWithoutTaxesAfterDiscount() const
{
    return reportAmountWithoutTaxes() - reportDiscountAmount();
}

Decimal ProjectReporting::reportSubTotalAndTaxes() const
{
    return reportAmountWithoutTaxesAfterDiscount() + reportTaxes1() + reportTaxes2();
}

// The project's retainer balance is added on top, which the invoice's total does not do.
Decimal ProjectReporting::reportTotalEarnings() const
{
    return reportAmountWithoutTaxesAfterDiscount() + reportTaxes1() + reportTaxes2() + reportRetainerBalance();
}

// --- Times and employees ---

QString ProjectReporting::invoiceTotalTime() const
{
    return timeText(jobEventsForInvoice());
}

QString ProjectReporting::invoiceNonBillablesTime() const
{
    return timeText(nonBillables(false));
}

QString ProjectReporting::reportTotalTime() const
{
    return timeText(jobEventsForReport());
}

QString ProjectReporting::reportNonBillablesTime() const
{
    return timeText(nonBillables(true));
}

QStringList ProjectReporting::invoiceEmployees() const
{
    return usersOf(jobEventsForInvoice());
}

QStringList ProjectReporting::reportEmployees() const
{
    return usersOf(m_project.jobEvents());
}

// --- User log summaries ---

QList<JobEventReportRow> ProjectReporting::reportRows() const
{
    QList<JobEventReportRow> rows;
    for (const JobEventPtr &event : jobEventsForReport())
        rows.append(event->reportRow());
    return rows;
}

QVariantList ProjectReporting::dictionariesOf(const QList<JobEventReportRow> &rows)
{
    QVariantList dictionaries;
    dictionaries.reserve(rows.size());
    for (const JobEventReportRow &row : rows)
        dictionaries.append(row.dictionary());
    return dictionaries;
}

// Makes its own rows; a caller that already has them should pass them to userLogSummaries and
// spare the second round.
QVariantList ProjectReporting::userLogReportDictionaries() const
{
    return userLogSummaries(reportRows());
}

QVariantList ProjectReporting::userLogSummaries(const QList<JobEventReportRow> &rows)
{
    // Keyed by user name, which merges a user's entries from different events and puts the result
    // in name order. Entries without a name share the group of the empty name.
    QMap<QString, QVariantMap> groups;
    for (const JobEventReportRow &row : rows) {
        if (!row.has(JobEventReportRow::UserLog))
            continue;
        for (const QVariant &element : row.userLog.toList()) {
            const QVariantMap entry = element.toMap();
            const QString name = entry.value(K::ReportName).toString();
            QVariantMap &group = groups[name];
            // The lookup has just created an empty map if the name is new, so an empty group marks
            // the first entry and gets its starting values.
            if (group.isEmpty())
                group = {{K::ReportName, name}, {K::ReportTotalTimeInterval, 0.0}, {RatesKey, QVariantList()}};
            group.insert(K::ReportTotalTimeInterval,
                         group.value(K::ReportTotalTimeInterval).toDouble() + makeDecimalFromNumber(entry.value(K::ReportTotalTimeInterval)).toDouble());
            // An entry without a rate adds its time but no rate, so it doesn't pull the average
            // down.
            if (entry.contains(K::ReportRate)) {
                // This is a copy of the stored list, so it must be put back after the append or
                // the rate is lost.
                QVariantList rates = group.value(RatesKey).toList();
                rates.append(QVariantMap{{K::ReportRate, entry.value(K::ReportRate)}});
                group.insert(RatesKey, rates);
            }
        }
    }
    QVariantList result;
    for (const QVariantMap &group : std::as_const(groups))
        result.append(group);
    return result;
}

QVariantList ProjectReporting::formattedUserLogReportDictionaries() const
{
    return formattedUserLogSummaries(reportRows());
}

QVariantList ProjectReporting::formattedUserLogSummaries(const QList<JobEventReportRow> &rows)
{
    QVariantList formatted;
    for (const QVariant &element : userLogSummaries(rows)) {
        QVariantMap group = element.toMap();
        const QVariantList rates = group.value(RatesKey).toList();
        // Stays zero when no entry had a rate, which avoids a division by zero and makes the cost
        // zero too.
        Decimal average = zero();
        if (!rates.isEmpty()) {
            for (const QVariant &rate : rates)
                average += makeDecimalFromNumber(rate.toMap().value(K::ReportRate));
            // A plain mean over the entries, not weighted by their time: rates of 40 and 60
            // average 50 however long each was worked.
            average = average / Decimal::fromInt(rates.size());
        }
        const double total = group.value(K::ReportTotalTimeInterval).toDouble();
        // Time is cut to full minutes: 5430 seconds give 1 hour and 30 minutes, shown as "1:30",
        // and the last 30 seconds drop out of the cost as well.
        const qint64 hours = qint64(total / 3600);
        const qint64 minutes = qint64((total - double(hours) * 3600) / 60);
        group.insert(AverageRateKey, decimalVariant(average));
        group.insert(TotalTimeAsStringKey, QString::asprintf("%lld:%02lld", hours, minutes));
        // The minutes as part of an hour, fixed to four decimals: 20 minutes become 0.3333. For
        // 1:30 at an average of 50 the cost is 50 + 50 * 0.5 = 75.
        const Decimal fraction = Decimal::fromString(QString::asprintf("%.4f", double(float(minutes) / 60.0f)));
        group.insert(CostKey, decimalVariant(average * Decimal::fromInt(hours) + average * fraction));
        formatted.append(group);
    }
    return formatted;
}

// --- Information dictionaries ---

QVariantMap ProjectReporting::currentInvoiceInfo() const
{
    // Has to be a named local: it lives until the returned map is complete, so the totals below
    // share their lists. An unnamed one would end with its own statement.
    const Taking lists(*this);
    return {
        {u"invoiceTotalEarnings"_s, decimalVariant(invoiceTotalEarnings())},
        {u"invoiceTotalEarningsWithoutPayments"_s, decimalVariant(invoiceTotalEarningsWithoutPayments())},
        {u"invoicePaymentsTotal"_s, decimalVariant(invoicePaymentsTotal())},
        {u"invoiceNonPaymentsTotal"_s, decimalVariant(invoiceNonPaymentsTotal())},
        {u"invoiceFlatRateTotal"_s, decimalVariant(invoiceFlatRateTotal())},
        {u"invoiceExpensesTotal"_s, decimalVariant(invoiceExpensesTotal())},
        {u"invoiceNonFlatRateTotal"_s, decimalVariant(invoiceNonFlatRateTotal())},
        {u"invoiceNonbillableTotal"_s, decimalVariant(invoiceNonBillablesTotal())},
        {u"invoiceNonbillableTime"_s, invoiceNonBillablesTime()},
        {u"invoiceAmountWithoutTaxes"_s, decimalVariant(invoiceAmountWithoutTaxes())},
        {u"invoiceAmountAfterDeductions"_s, decimalVariant(invoiceAmountAfterDeductions())},
        {u"invoiceTaxableAmount"_s, decimalVariant(invoiceTaxableAmount())},
        {u"invoiceTaxes1"_s, decimalVariant(invoiceTaxes1())},
        {u"invoiceTaxes2"_s, decimalVariant(invoiceTaxes2())},
        {u"invoiceTaxes1PlusTaxes2"_s, decimalVariant(invoiceTaxes1PlusTaxes2())},
        {u"invoiceSubTotalAndTaxes"_s, decimalVariant(invoiceSubTotalAndTaxes())},
        {u"invoiceTotalTime"_s, invoiceTotalTime()},
        {u"invoiceDiscountAmount"_s, decimalVariant(invoiceDiscountAmount())},
        {u"invoiceAmountWithoutTaxesAfterDiscount"_s, decimalVariant(invoiceAmountWithoutTaxesAfterDiscount())},
        {u"invoiceTotalTimeInterval"_s, invoiceTotalTimeInterval()},
        {u"invoiceTotalQuantity"_s, invoiceTotalQuantity()},
        {u"retainerJobEventsBalance"_s, decimalVariant(invoiceRetainerBalance())},
        {u"employees"_s, invoiceEmployees()},
    };
}

// Opens no Taking of its own, since the call below does. That call must come first, because it
// fills the rows that are then turned into dictionaries.
QVariantMap ProjectReporting::currentReportInfo() const
{
    QList<JobEventReportRow> rows;
    QVariantMap info = currentReportInfoApart(rows);
    info.insert(RowDictionariesKey, dictionariesOf(rows));
    return info;
}

// Gives the rows back through the parameter, replacing what it held, and leaves them out of the
// map, for callers that want them as objects.
QVariantMap ProjectReporting::currentReportInfoApart(QList<JobEventReportRow> &rows) const
{
    const Taking lists(*this);
    // Each event's row is made once, for the rows and for the users' summaries.
    rows = reportRows();
    // The keys are those of the invoice dictionary although the values are the report's, so the
    // two maps can't be merged without one overwriting the other. The amount after deductions is
    // absent here, and the users' summaries are added.
    return {
        {u"invoiceTotalEarnings"_s, decimalVariant(reportTotalEarnings())},
        {u"invoiceTotalEarningsWithoutPayments"_s, decimalVariant(reportTotalEarningsWithoutPayments())},
        {u"invoicePaymentsTotal"_s, decimalVariant(reportPaymentsTotal())},
        {u"invoiceNonPaymentsTotal"_s, decimalVariant(reportNonPaymentsTotal())},
        {u"invoiceFlatRateTotal"_s, decimalVariant(reportFlatRateTotal())},
        {u"invoiceExpensesTotal"_s, decimalVariant(reportExpensesTotal())},
        {u"invoiceNonFlatRateTotal"_s, decimalVariant(reportNonFlatRateTotal())},
        {u"invoiceNonbillableTotal"_s, decimalVariant(reportNonBillablesTotal())},
        {u"invoiceNonbillableTime"_s, reportNonBillablesTime()},
        {u"invoiceAmountWithoutTaxes"_s, decimalVariant(reportAmountWithoutTaxes())},
        {u"invoiceTaxableAmount"_s, decimalVariant(reportTaxableAmount())},
        {u"invoiceTaxes1"_s, decimalVariant(reportTaxes1())},
        {u"invoiceTaxes2"_s, decimalVariant(reportTaxes2())},
        {u"invoiceTaxes1PlusTaxes2"_s, decimalVariant(reportTaxes1PlusTaxes2())},
        {u"invoiceSubTotalAndTaxes"_s, decimalVariant(reportSubTotalAndTaxes())},
        {u"invoiceTotalTime"_s, reportTotalTime()},
        {u"invoiceDiscountAmount"_s, decimalVariant(reportDiscountAmount())},
        {u"invoiceAmountWithoutTaxesAfterDiscount"_s, decimalVariant(reportAmountWithoutTaxesAfterDiscount())},
        {u"invoiceTotalTimeInterval"_s, reportTotalTimeInterval()},
        {u"invoiceTotalQuantity"_s, reportTotalQuantity()},
        {u"retainerJobEventsBalance"_s, decimalVariant(reportRetainerBalance())},
        {u"formattedUserLogReportDictionaries"_s, formattedUserLogSummaries(rows)},
        {u"employees"_s, reportEmployees()},
    };
}
