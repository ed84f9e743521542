/*
 * Turns a project copy into report values, tab-separated text, an XML node and lists of job event
 * rows. Totals come from m_invoiceInfo through invoiceValue, while the row dictionaries come
 * either from that map or, once setReportRows has run, from m_reportRows, with m_rowsApart telling
 * which. The text exports build on reportDictionary and invoiceValue. The named row lists filter
 * the events the copy already holds, whereas the invoice and report lists are read anew from the
 * data service through ConnectionHooks, put in the user's sort order and reduced to the rows that
 * belong there.
 */
#include "transfer/projects/ProjectSpec.h"

#include "foundation/dates/CalendarDate.h"
#include "foundation/dates/DurationText.h"
#include "foundation/io/ZYRFTabularDataWriter.h"
#include "foundation/numbers/CurrencyText.h"
#include "foundation/numbers/Decimal.h"
#include "foundation/numbers/DecimalUtils.h"
#include "foundation/objects/ChangeNotifications.h"
#include "foundation/objects/KeyPredicate.h"
#include "foundation/objects/Ordering.h"
#include "foundation/settings/Defaults.h"
#include "model/hooks/ConnectionHooks.h"
#include "model/projects/ProjectKeys.h"
#include "model/projects/ProjectReporting.h"
#include "transfer/Logging.h"
#include "transfer/clients/ClientSpec.h"
#include "transfer/jobevents/JobEventSpecFactory.h"
#include "transfer/projects/JobEventSortOrder.h"
#include "transfer/projects/ProjectSpecShared.h"

#include <QHash>

#include <algorithm>

// A project copy's report values, its tab-separated rows and the job event rows of its
// documents.

using namespace Qt::StringLiterals;
using namespace ProjectSpecShared;

namespace {

// The order here must match the order in which projectsTabSeparatedString writes its columns: four
// leading columns, seven amounts, then the notes. Gross is filled from
// totalEarningsWithoutPayments, Deductions from paymentsTotal and Net from totalEarnings.
const QString ProjectRowHeader = u"Project Name\tStart Date\tEnd Date\tTime\tTaxes 1\tTaxes 2\tDiscount\tGross\tDeductions\tExpenses\tNet\tNotes\n"_s;
const QString JobEventRowsHeader = u"Event Name\tStart Date\tEnd Date\tTime\tRate\tEarnings\tTaxes 1\t Taxes 2\tNotes\n"_s;

// The decimal's plain text without trailing zeros; empty when absent.
QString plainAmountText(const QVariant &value)
{
    // An absent amount becomes an empty cell, which keeps it apart from a real zero.
    if (!value.isValid() || value.isNull())
        return {};
    return plainDecimalText(makeDecimalFromNumber(value));
}

Decimal decimalOf(const QVariant &value)
{
    return makeDecimalFromNumber(value);
}

// The sort descriptors of documents' job events; empty when there are none to use.
QList<JobEventSortOrder::Step> jobEventSortDescriptors()
{
    const QVariant stored = Defaults::standard().objectForKey(ProjectSpec::JobEventsSortDescriptorsKey);
    if (!stored.isValid())
        return {};
    // A stored value that cannot be read is logged and then treated like a missing one, so a
    // damaged setting costs the user the ordering but not the rows.
    const auto steps = JobEventSortOrder::read(stored);
    if (!steps)
        qCWarning(lcSpec) << "cannot read the job event sort order; documents keep the data service's order";
    return steps.value_or(QList<JobEventSortOrder::Step>());
}

void sortJobEvents(QList<JobEventGroupSpecPtr> &events, const QList<JobEventSortOrder::Step> &descriptors)
{
    if (descriptors.isEmpty())
        return;
    // Descriptors are tried in turn and the first that tells the two events apart decides. If the
    // first key compares equal and the second is descending with an order of 1, a goes before b.
    // Events equal on every key yield false both ways, as the sort requires, and the stable sort
    // leaves them in their incoming order.
    std::stable_sort(events.begin(), events.end(), [&descriptors](const JobEventGroupSpecPtr &a, const JobEventGroupSpecPtr &b) {
        for (const auto &[key, ascending] : descriptors) {
            const int order = compareKeyValues(a->valueForKey(key), b->valueForKey(key));
            if (order != 0)
                return ascending ? order < 0 : order > 0;
        }
        return false;
    });
}

// The copies, each level ordered by the user's sort descriptors.
QList<JobEventGroupSpecPtr> sortedJobEvents(QList<JobEventGroupSpecPtr> events)
{
    // The descriptors are read once and used for both levels, so a group's children follow the
    // same order as the top rows. The list is this function's own, but its pointers are shared:
    // reordering children changes the event objects the caller passed in.
    const auto descriptors = jobEventSortDescriptors();
    sortJobEvents(events, descriptors);
    for (const JobEventGroupSpecPtr &event : std::as_const(events)) {
        if (event->expandable() && !descriptors.isEmpty()) {
            // Sorting happens on a separate list, and the result is then written back slot by
            // slot, because the group changes its children through its own method. The count stays
            // the same, so each index is valid.
            QList<JobEventGroupSpecPtr> children = event->children();
            sortJobEvents(children, descriptors);
            for (qsizetype i = 0; i < children.size(); ++i)
                event->replaceObjectInChildrenAtIndex(i, children.at(i));
        }
    }
    return events;
}

QList<JobEventGroupSpecPtr> sortedJobEvents(const QByteArray &data)
{
    return sortedJobEvents(JobEventSpecFactory::jobEventsWithData(data));
}

bool isGroup(const JobEventGroupSpec &event)
{
    return event.expandable();
}

bool isUnbilled(const JobEventGroupSpec &event)
{
    return event.jobEventPaid() == JobEventGroupSpec::Unbilled;
}

// The unbilled retainers of the copies; an expanded group's rows come before the group.
QList<JobEventGroupSpecPtr> retainerRows(const QList<JobEventGroupSpecPtr> &events)
{
    // Single events enter when unbilled. A group enters only with uninvoiced children, loses those
    // that are not unbilled, and lists the remaining ones as rows of their own only when expanded.
    // Non-billable state plays no part here, unlike in the work event lists.
    QList<JobEventGroupSpecPtr> rows;
    for (const JobEventGroupSpecPtr &event : events) {
        if (!isGroup(*event)) {
            if (isUnbilled(*event))
                rows.append(event);
            continue;
        }
        if (!event->containsUninvoicedChildren())
            continue;
        event->formatForInvoice();
        // The loop walks a separate list because removeFromChildren alters the group's own list
        // during the iteration.
        for (const JobEventGroupSpecPtr &child : QList<JobEventGroupSpecPtr>(event->children())) {
            if (!isUnbilled(*child))
                event->removeFromChildren(child);
            else if (event->expanded())
                rows.append(child);
        }
        rows.append(event);
    }
    return rows;
}

} // namespace

// ---- Reporting

QVariant ProjectSpec::invoiceValue(const QString &operation) const
{
    // An operation without an entry in the table is used as the key itself. Rows kept apart are
    // turned into dictionaries on every such call, so callers that need only their number should
    // take it from m_reportRows.
    const QString key = invoiceInfoKeys().value(operation, operation);
    if (m_rowsApart && key == ProjectReporting::RowDictionariesKey)
        return ProjectReporting::dictionariesOf(m_reportRows);
    return m_invoiceInfo.value(key);
}

QVariantMap ProjectSpec::invoiceInfo() const
{
    if (!m_rowsApart)
        return m_invoiceInfo;
    // The rows go into a local copy of the map, so m_invoiceInfo never holds a second version of
    // them beside m_reportRows.
    QVariantMap info = m_invoiceInfo;
    info.insert(ProjectReporting::RowDictionariesKey, ProjectReporting::dictionariesOf(m_reportRows));
    return info;
}

void ProjectSpec::setReportRows(QList<JobEventReportRow> rows)
{
    // From here on the typed rows are the only source. The flag makes invoiceValue and invoiceInfo
    // build the dictionaries from them, and removing the old entry keeps outdated rows from
    // staying in the map. An empty list also counts as set, and then means no rows.
    m_reportRows = std::move(rows);
    m_rowsApart = true;
    m_invoiceInfo.remove(ProjectReporting::RowDictionariesKey);
}

QString ProjectSpec::invoiceTotalTime() const
{
    // Without the decimal setting the ready-made text is returned as stored. Otherwise the time is
    // computed from seconds: 5400 gives 1.5 hours, which decimalHoursText formats, and a missing
    // interval counts as 0.
    if (!Defaults::standard().boolForKey(u"showTimeInDecimal"_s))
        return m_invoiceInfo.value(u"invoiceTotalTime"_s).toString();
    const QVariant interval = invoiceValue(u"invoiceTotalTimeInterval"_s);
    const float hours = interval.isValid() ? float(decimalOf(interval).toDouble()) / 3600.0f : 0.0f;
    const float quantity = float(decimalOf(invoiceValue(u"invoiceTotalQuantity"_s)).toDouble());
    const QString time = decimalHoursText(double(hours));
    // A quantity other than zero goes in front in parentheses, so 2 puts "(2.00) " before the
    // time.
    return quantity == 0 ? time : QString::asprintf("(%.2f) ", double(quantity)) + time;
}

QVariantMap ProjectSpec::reportDictionary() const
{
    const QVariant earnings = invoiceValue(u"invoiceTotalEarnings"_s);
    const QString time = invoiceTotalTime();
    // With rows kept apart their number is read directly, which avoids building dictionaries just
    // to count them. It also guards the division below: earnings of 300 over 4 rows give 75, while
    // 0 rows give 300 back undivided.
    const qsizetype count = m_rowsApart ? m_reportRows.size() : invoiceValue(ProjectReporting::RowDictionariesKey).toList().size();
    const Decimal jobEvents = Decimal::fromInt(count);
    const Decimal total = decimalOf(earnings);
    return {
        {u"name"_s, m_projectName},
        {u"projectNumber"_s, m_projectNumber},
        {u"totalEarnings"_s, earnings},
        {u"earningsInfo"_s, QString(m_projectName + u'\n' + localizedString(total))},
        {u"totalEarningsWithoutPayments"_s, invoiceValue(u"invoiceTotalEarningsWithoutPayments"_s)},
        {u"paymentsTotal"_s, invoiceValue(u"invoicePaymentsTotal"_s)},
        {u"expensesTotal"_s, invoiceValue(u"invoiceExpensesTotal"_s)},
        {u"totalTimeValue"_s, invoiceValue(u"invoiceTotalTimeInterval"_s)},
        {u"totalTimeInfo"_s, time},
        {u"timeInfo"_s, QString(m_projectName + u'\n' + time)},
        {u"tax1"_s, invoiceValue(u"invoiceTaxes1"_s)},
        {u"tax2"_s, invoiceValue(u"invoiceTaxes2"_s)},
        {u"discountAmount"_s, invoiceValue(u"invoiceDiscountAmount"_s)},
        {u"numberOfJobEvents"_s, QVariant::fromValue(jobEvents)},
        // With no rows the total itself, unlike a client's per-project figure.
        {u"earningsPerJobEvent"_s, count == 0 ? earnings : QVariant::fromValue(total / jobEvents)},
    };
}

QString ProjectSpec::projectsTabSeparatedString() const
{
    const QVariantMap report = reportDictionary();
    ZYRFTabularDataWriter writer;
    writer.writeColumnValue(m_projectName);
    writer.writeColumnValue(CalendarDate::localizedShortFormatString(m_projectStartDate));
    writer.writeColumnValue(CalendarDate::localizedShortFormatString(m_projectDueDate));
    writer.writeColumnValue(report.value(u"totalTimeInfo"_s).toString());
    // The keys are listed in header order, from Taxes 1 to Net. Amounts are written as plain
    // decimals, not as the localized currency text used in earningsInfo.
    for (const char *key : {"tax1", "tax2", "discountAmount", "totalEarningsWithoutPayments", "paymentsTotal", "expensesTotal", "totalEarnings"})
        writer.writeColumnValue(plainAmountText(report.value(QString::fromLatin1(key))));
    writer.writeColumnValue(m_projectNotes);
    // If the writer yields no string, the result is the header alone.
    return ProjectRowHeader + writer.string().value_or(QString());
}

QString ProjectSpec::jobEventsTabSeparatedString() const
{
    // The header stands even when there are no rows. Each row's text comes from JobEventGroupSpec,
    // whose column order has to agree with JobEventRowsHeader.
    QString text = JobEventRowsHeader;
    for (const QVariant &report : invoiceValue(ProjectReporting::RowDictionariesKey).toList())
        text += JobEventGroupSpec::tabDelimitedStringFromJobEventReportDictionary(report.toMap());
    return text;
}

QString ProjectSpec::tabSeparatedString() const
{
    return projectsTabSeparatedString() + u"\n\n"_s + jobEventsTabSeparatedString();
}

QString ProjectSpec::tabSeparatedStringByIncludingJobEvents(bool includeJobEvents) const
{
    return includeJobEvents ? tabSeparatedString() : projectsTabSeparatedString();
}

Decimal ProjectSpec::balance() const
{
    // The figure belongs to the client, not to this project. A copy without a delegate reports
    // zero, so callers need no check of their own.
    const auto client = delegate();
    return client ? client->invoiceBalance() : Decimal::fromInt(0);
}

Decimal ProjectSpec::previousInvoiceAmount() const
{
    const auto client = delegate();
    return client ? client->previousInvoiceAmount() : Decimal::fromInt(0);
}

Decimal ProjectSpec::invoiceFinalBalance() const
{
    // Adds this project's total to the client's balance: a balance of 200 and earnings of 150 give
    // 350. Without a client the result is just the project's earnings.
    return balance() + makeDecimalFromNumber(invoiceValue(u"invoiceTotalEarnings"_s));
}

QString ProjectSpec::invoiceDiscount() const
{
    return QString::asprintf("%.2f", double(m_projectDiscountRate));
}

QString ProjectSpec::projectStartDateAsString() const
{
    return CalendarDate::localizedMediumFormatString(m_projectStartDate);
}

QString ProjectSpec::projectDueDateAsString() const
{
    return CalendarDate::localizedMediumFormatString(m_projectDueDate);
}

QString ProjectSpec::projectShortStartDateAsString() const
{
    return CalendarDate::localizedShortFormatString(m_projectStartDate);
}

QString ProjectSpec::projectShortDueDateAsString() const
{
    return CalendarDate::localizedShortFormatString(m_projectDueDate);
}

QString ProjectSpec::employeesAsString() const
{
    // Each entry is followed by a space, the last one too, so a list that isn't empty ends in a
    // space.
    QString text;
    for (const QVariant &employee : invoiceValue(u"employees"_s).toList())
        text += employee.toString() + u' ';
    return text;
}

namespace {
QList<JobEventGroupSpecPtr> filteredRows(const QList<JobEventGroupSpecPtr> &rows, const QString &format)
{
    // The formats name event properties as text, so the compiler does not notice when a property
    // is renamed. Such a change has to be carried into each format string below.
    return KeyPredicate::withFormat(format).filtered(rows);
}
} // namespace

QList<JobEventGroupSpecPtr> ProjectSpec::flatRateJobEvents() const
{
    return filteredRows(m_jobEvents, u"jobEventType==1"_s);
}

QList<JobEventGroupSpecPtr> ProjectSpec::nonFlatRateJobEvents() const
{
    return filteredRows(m_jobEvents, u"jobEventType!=1"_s);
}

QList<JobEventGroupSpecPtr> ProjectSpec::paymentJobEvents() const
{
    return filteredRows(m_jobEvents, u"jobEventType==3"_s);
}

QList<JobEventGroupSpecPtr> ProjectSpec::nonPaymentFlatRateJobEvents() const
{
    // Narrows the flat rate rows a second time, by sign: a flat rate row of -50 is left out, while
    // one of 0 stays.
    return filteredRows(flatRateJobEvents(), u"jobEventEarnings>=0"_s);
}

QList<JobEventGroupSpecPtr> ProjectSpec::billableJobEvents() const
{
    // Zero earnings count as billable here. Flat rate rows are excluded, so this list and
    // nonPaymentFlatRateJobEvents share no row.
    return filteredRows(m_jobEvents, u"jobEventEarnings>=0 && jobEventType!=1"_s);
}

QList<JobEventGroupSpecPtr> ProjectSpec::expenseJobEvents() const
{
    return filteredRows(m_jobEvents, u"isExpense==YES"_s);
}

QList<JobEventGroupSpecPtr> ProjectSpec::nonBillableJobEvents() const
{
    // Starts from jobEventSpecs() rather than from m_jobEvents, which the other lists in this
    // group use.
    return filteredRows(jobEventSpecs(), u"nonBillable==1"_s);
}

QList<JobEventGroupSpecPtr> ProjectSpec::filterExpenseEvents(bool separateExpenses, const QString &key) const
{
    using Rows = QList<JobEventGroupSpecPtr> (ProjectSpec::*)() const;
    // Maps list names to member functions, so only the requested list is computed. The table is
    // built on the first call and shared by all project copies, which works because it holds no
    // object, only pointers to members.
    static const QHash<QString, Rows> lists = {
        {u"nonPaymentFlatRateJobEvents"_s, &ProjectSpec::nonPaymentFlatRateJobEvents},
        {u"paymentFlatRateJobEvents"_s, &ProjectSpec::paymentFlatRateJobEvents},
        {u"billableJobEvents"_s, &ProjectSpec::billableJobEvents},
        {u"flatRateJobEvents"_s, &ProjectSpec::flatRateJobEvents},
        {u"nonFlatRateJobEvents"_s, &ProjectSpec::nonFlatRateJobEvents},
        {u"expenseJobEvents"_s, &ProjectSpec::expenseJobEvents},
        {u"nonBillableJobEvents"_s, &ProjectSpec::nonBillableJobEvents},
    };
    // An unknown name gives a null member pointer and ends in an empty list. "jobEvents" is
    // handled apart because it is a field rather than a method. Separating expenses applies last,
    // so asking for "expenseJobEvents" with it leaves nothing.
    const Rows rows = lists.value(key);
    const QList<JobEventGroupSpecPtr> list = rows ? (this->*rows)() : key == u"jobEvents"_s ? m_jobEvents : QList<JobEventGroupSpecPtr>();
    return separateExpenses ? filteredRows(list, u"isExpense==NO"_s) : list;
}

ReportXmlElement ProjectSpec::XMLReportNode() const
{
    // A missing amount leaves the element present but empty, so the node has the same children
    // whatever the totals hold.
    const auto money = [this](const QString &operation) {
        const QVariant amount = invoiceValue(operation);
        return amount.isValid() ? localizedString(makeDecimalFromNumber(amount)) : QString();
    };
    ReportXmlElement node(u"projectinfo"_s);
    node.addChild(ReportXmlElement(u"projectname"_s, m_projectName));
    node.addChild(ReportXmlElement(u"projectID"_s, m_projectNumber));
    node.addChild(ReportXmlElement(u"earnings"_s, money(u"invoiceTotalEarnings"_s)));
    node.addChild(ReportXmlElement(u"tax"_s, money(u"invoiceTaxes1PlusTaxes2"_s)));
    return node;
}

// ---- Job event rows

void ProjectSpec::insertInJobEvents(const JobEventGroupSpecPtr &event, qsizetype index)
{
    if (!event)
        return;
    // weak_from_this().lock() gives a null pointer instead of throwing when no shared pointer owns
    // this copy. An index out of range means append: index 5 in a list of 3 inserts at 3.
    event->setProjectSpec(weak_from_this().lock());
    if (index < 0 || index > m_jobEvents.size())
        index = m_jobEvents.size();
    m_jobEvents.insert(index, event);
}

void ProjectSpec::removeInJobEvents(const JobEventGroupSpecPtr &event, qsizetype)
{
    // The index is ignored. The event is found by pointer identity, so a different copy of the
    // same job event is not removed.
    m_jobEvents.removeOne(event);
}

void ProjectSpec::replaceObjectInJobEventsAtIndex(qsizetype index, const JobEventGroupSpecPtr &event)
{
    // Unlike an insertion, a bad index is refused and logged, since there is no row to take the
    // place of.
    if (!event || index < 0 || index >= m_jobEvents.size()) {
        qCWarning(lcSpec) << "project" << m_uniqueIdentifier << "has no job event at" << index << "to replace";
        return;
    }
    notifyKeyedRelationshipValueAdded(this, ProjectKeys::JobEvents, QVariant::fromValue(event), quint32(index));
    m_jobEvents[index] = event;
    event->setProjectSpec(weak_from_this().lock());
}

QList<JobEventGroupSpecPtr> ProjectSpec::jobEventsForInvoice() const
{
    QList<JobEventGroupSpecPtr> rows;
    // The events come from the data service at each call, not from m_jobEvents, so the formatting
    // and child removal below work on the events read here.
    for (const JobEventGroupSpecPtr &event : sortedJobEvents(ConnectionHooks::current().jobEventsForProjectWithId(m_uniqueIdentifier))) {
        if (!isGroup(*event)) {
            if (isUnbilled(*event) && !event->nonBillable())
                rows.append(event);
            continue;
        }
        if (!event->containsUninvoicedChildren())
            continue;
        event->formatForInvoice();
        QList<JobEventGroupSpecPtr> childRows;
        for (const JobEventGroupSpecPtr &child : QList<JobEventGroupSpecPtr>(event->children())) {
            if (isUnbilled(*child) && !child->nonBillable()) {
                // Children of a collapsed group get no rows but stay inside the group, so its sums
                // still include them.
                if (event->expanded())
                    childRows.append(child);
            } else {
                // Out of the group copy, so its sums count only what is billed now.
                event->removeFromChildren(child);
            }
        }
        // A non-billable group is kept only for the child rows it brings along. As those exist
        // only when it is expanded, a collapsed non-billable group is left out.
        if (event->nonBillable() && childRows.isEmpty())
            continue;
        // The group precedes its children here, whereas retainerRows puts the children first.
        rows.append(event);
        rows.append(childRows);
    }
    rows.append(retainerEventsForInvoice());
    return rows;
}

QList<JobEventGroupSpecPtr> ProjectSpec::jobEventsForReport() const
{
    return jobEventsForReport(JobEventSpecFactory::jobEventsWithData(ConnectionHooks::current().workJobEventsForProject(m_uniqueIdentifier)),
                              JobEventSpecFactory::jobEventsWithData(ConnectionHooks::current().retainerJobEventsForProjectWithId(m_uniqueIdentifier)));
}

QList<JobEventGroupSpecPtr> ProjectSpec::jobEventsForReport(const QList<JobEventGroupSpecPtr> &workEvents, const QList<JobEventGroupSpecPtr> &retainers) const
{
    QList<JobEventGroupSpecPtr> rows;
    // The events passed in are changed on the way: their children are reordered and groups are
    // formatted.
    for (const JobEventGroupSpecPtr &event : sortedJobEvents(workEvents)) {
        if (!isGroup(*event)) {
            if (!event->nonBillable())
                rows.append(event);
            continue;
        }
        // Billed and paid work stays in reports: a group enters whatever its children's
        // paid states.
        if (event->children().isEmpty())
            continue;
        event->formatForInvoice();
        QList<JobEventGroupSpecPtr> childRows;
        // Children are listed whether or not the group is expanded, and none are removed from it,
        // so the group copy still contains the non-billable ones that get no row.
        for (const JobEventGroupSpecPtr &child : event->children()) {
            if (!child->nonBillable())
                childRows.append(child);
        }
        if (event->nonBillable() && childRows.isEmpty())
            continue;
        rows.append(event);
        rows.append(childRows);
    }
    // Retainers always come last and skip the user's sort order. They are still limited to
    // unbilled ones, although billed work stays in the report.
    rows.append(retainerRows(retainers));
    return rows;
}

QList<JobEventGroupSpecPtr> ProjectSpec::retainerEventsForInvoice() const
{
    return retainerRows(JobEventSpecFactory::jobEventsWithData(ConnectionHooks::current().retainerJobEventsForProjectWithId(m_uniqueIdentifier)));
}
