/*
 * Sums a client's invoice figures over its project copies and lays them out as tab separated text,
 * a report dictionary and an XML node. Project sums go through invoiceTotal, which translates the
 * client's operation name and then asks each project for that value; reportDictionary gathers such
 * sums, and the client's text row is read back out of it. Balance and last payment values come
 * from m_invoiceValues instead, and statement totals are added up from account activity rows. The
 * methods are const and the sums are worked out again on each call, so a change in the projects
 * shows at the next call.
 */
#include "transfer/clients/ClientSpec.h"

#include "foundation/dates/CalendarDate.h"
#include "foundation/dates/Clock.h"
#include "foundation/dates/DurationText.h"
#include "foundation/io/ZYRFTabularDataWriter.h"
#include "foundation/numbers/CurrencyText.h"
#include "foundation/numbers/DecimalUtils.h"
#include "foundation/settings/Defaults.h"
#include "model/accounts/AccountActivity.h"
#include "model/clients/ClientKeys.h"
#include "transfer/Logging.h"
#include "transfer/jobevents/TimedJobEventSpec.h"
#include "transfer/projects/ProjectSpec.h"

#include <QHash>

#include <algorithm>
#include <iterator>

// A client copy's report rows and totals, summed over its project copies.

using namespace Qt::StringLiterals;

// ---- Reporting

namespace {

// Client operation to the project value it sums.
const QHash<QString, QString> &clientTotalSources()
{
    // Built once, on first use. The table has two readers: invoiceTotal takes the project's name
    // for a value from it, and valueForUndefinedKey answers a summed key only if it is listed
    // here, so adding an entry also opens that key to lookups by name.
    static const QHash<QString, QString> sources = [] {
        QHash<QString, QString> table;
        for (const char *same :
             {"invoiceTotalEarnings", "invoiceTotalEarningsWithoutPayments", "invoiceTotalEarningsWithPayments", "invoiceExpensesTotal", "invoicePaymentsTotal",
              "invoiceFlatRateTotal", "invoiceDiscountAmount", "invoiceSubTotalAndTaxes", "invoiceTaxableAmount", "invoiceAmountAfterDeductions",
              "invoiceAmountWithoutTaxesAfterDiscount", "invoiceAmountWithoutTaxes", "invoiceTotalTimeInterval"})
            table.insert(QString::fromLatin1(same), QString::fromLatin1(same));
        // From here on the client's name differs from the project's: asking the client for
        // invoiceTax1 sums invoiceTaxes1 over the projects. invoiceTotalAmount and
        // invoiceTotalEarnings both read the same project value, so they give equal sums.
        table.insert(u"invoiceTotalAmount"_s, u"invoiceTotalEarnings"_s);
        table.insert(u"invoiceExpenseAmount"_s, u"invoiceExpensesTotal"_s);
        table.insert(u"invoiceTax1"_s, u"invoiceTaxes1"_s);
        table.insert(u"invoiceTax2"_s, u"invoiceTaxes2"_s);
        return table;
    }();
    return sources;
}

// Nine columns, in the order in which clientsTabSeparatedString writes its values; a column added
// or moved here must be added or moved there too.
const QString ClientRowHeader = u"Client Name\tTime\tTaxes 1\tTaxes 2\tDiscount\tGross\tDeductions\tExpenses\tNet\n"_s;

} // namespace

// Starts from zero, so a client without projects totals 0.
Decimal ClientSpec::invoiceTotal(const QString &operation) const
{
    // An operation missing from the table is passed to the projects under its own name, which is
    // how invoiceTotalTime gets invoiceTotalQuantity.
    const QString source = clientTotalSources().value(operation, operation);
    Decimal sum = Decimal::fromInt(0);
    for (const ProjectSpecPtr &project : m_projectSpecs)
        sum += makeDecimalFromNumber(project->invoiceValue(source));
    return sum;
}

Decimal ClientSpec::invoiceTotalTax() const
{
    return invoiceTotal(u"invoiceTax1"_s) + invoiceTotal(u"invoiceTax2"_s);
}

QString ClientSpec::invoiceTotalTime() const
{
    // The summed interval is in seconds: 5400 becomes 1.5 when divided by 3600 for the decimal
    // form, while the other form takes the seconds as they are.
    const double seconds = invoiceTotal(u"invoiceTotalTimeInterval"_s).toDouble();
    const Decimal quantity = invoiceTotal(u"invoiceTotalQuantity"_s);
    const bool decimal = Defaults::standard().boolForKey(u"showTimeInDecimal"_s);
    const QString time = decimal ? decimalHoursText(seconds / 3600) : TimedJobEventSpec::stringFromTimeInterval(seconds);
    // The quantity is put in front of the time only when it is not zero, so clients without
    // quantities show the plain time.
    if (quantity == Decimal::fromInt(0))
        return time;
    return localizedQuantityPrefix(float(quantity.toDouble())) + time;
}

// Amounts are stored as Decimal inside the QVariant, not as text or double.
// clientsTabSeparatedString takes them out with value<Decimal>(), so the key names and the stored
// type must stay in step with it.
QVariantMap ClientSpec::reportDictionary() const
{
    const QString name = clientName();
    const Decimal earnings = invoiceTotal(u"invoiceTotalEarnings"_s);
    const QString time = invoiceTotalTime();
    const Decimal projects = Decimal::fromInt(m_projectSpecs.size());
    const auto decimal = [](const Decimal &value) { return QVariant::fromValue(value); };
    return {
        {u"name"_s, name},
        {u"totalEarnings"_s, decimal(earnings)},
        {u"earningsInfo"_s, QString(name + u'\n' + localizedString(earnings))},
        {u"totalEarningsWithoutPayments"_s, decimal(invoiceTotal(u"invoiceTotalEarningsWithoutPayments"_s))},
        {u"paymentsTotal"_s, decimal(invoiceTotal(u"invoicePaymentsTotal"_s))},
        {u"expensesTotal"_s, decimal(invoiceTotal(u"invoiceExpensesTotal"_s))},
        {u"totalTimeValue"_s, decimal(invoiceTotal(u"invoiceTotalTimeInterval"_s))},
        {u"totalTimeInfo"_s, time},
        {u"timeInfo"_s, QString(name + u'\n' + time)},
        {u"tax1"_s, decimal(invoiceTotal(u"invoiceTax1"_s))},
        {u"tax2"_s, decimal(invoiceTotal(u"invoiceTax2"_s))},
        {u"discountAmount"_s, decimal(invoiceTotal(u"invoiceDiscountAmount"_s))},
        {u"numberOfProjects"_s, decimal(projects)},
        {u"earningsPerProject"_s, decimal(m_projectSpecs.isEmpty() ? Decimal::fromInt(0) : earnings / projects)},
    };
}

// Gives the header line and one client row, with no line break at the end; callers add their own
// separator.
QString ClientSpec::clientsTabSeparatedString() const
{
    const QVariantMap report = reportDictionary();
    ZYRFTabularDataWriter writer;
    writer.writeColumnValue(report.value(u"name"_s).toString());
    writer.writeColumnValue(report.value(u"totalTimeInfo"_s).toString());
    // The order fills the header's last seven columns: totalEarningsWithoutPayments goes under
    // Gross, paymentsTotal under Deductions and totalEarnings under Net.
    for (const char *key : {"tax1", "tax2", "discountAmount", "totalEarningsWithoutPayments", "paymentsTotal", "expensesTotal", "totalEarnings"})
        writer.writeColumnValue(plainDecimalText(report.value(QString::fromLatin1(key)).value<Decimal>()));
    // If the writer yields no text the row is empty, chop leaves it empty, and the header alone is
    // returned.
    QString row = writer.string().value_or(QString());
    row.chop(1); // the last value ends the row
    return ClientRowHeader + row;
}

// Each project's block ends with two line breaks, the last one included, so the text of a client
// with projects always ends in a blank line. Without projects the text is empty.
QString ClientSpec::projectsTabSeparatedStringByIncludingJobEvents(bool includeJobEvents) const
{
    QString text;
    for (const ProjectSpecPtr &project : m_projectSpecs) {
        text += project->projectsTabSeparatedString();
        if (includeJobEvents)
            text += u'\n' + project->jobEventsTabSeparatedString();
        text += u"\n\n"_s;
    }
    return text;
}

QString ClientSpec::jobEventsTabSeparatedString() const
{
    QString text;
    for (const ProjectSpecPtr &project : m_projectSpecs)
        text += project->jobEventsTabSeparatedString() + u'\n';
    return text;
}

// includeProjects decides first. With both flags set, job events stand under their own project;
// with includeJobEvents alone they follow the client row without any project rows; with neither,
// only the client row is returned.
QString ClientSpec::tabSeparatedStringByIncludingProjects(bool includeProjects, bool includeJobEvents) const
{
    if (includeProjects)
        return clientsTabSeparatedString() + u'\n' + projectsTabSeparatedStringByIncludingJobEvents(includeJobEvents);
    if (includeJobEvents)
        return clientsTabSeparatedString() + u'\n' + jobEventsTabSeparatedString();
    return clientsTabSeparatedString();
}

// The full form: projects and job events are both included, and two line breaks set them off from
// the client row where tabSeparatedStringByIncludingProjects uses one.
QString ClientSpec::tabSeparatedString() const
{
    return clientsTabSeparatedString() + u"\n\n"_s + projectsTabSeparatedStringByIncludingJobEvents(true);
}

// Read from the values held on this copy, not summed over the projects.
Decimal ClientSpec::invoiceBalance() const
{
    return makeDecimalFromNumber(m_invoiceValues.value(ClientKeys::Balance));
}

Decimal ClientSpec::previousInvoiceAmount() const
{
    return makeDecimalFromNumber(m_invoiceValues.value(ClientKeys::PreviousInvoiceAmount));
}

Decimal ClientSpec::invoiceLastPaymentAmount() const
{
    return makeDecimalFromNumber(m_invoiceValues.value(ClientKeys::LastPaymentAmount));
}

QString ClientSpec::invoiceLastPaymentNotes() const
{
    return m_invoiceValues.value(ClientKeys::LastPaymentNotes).toString();
}

QDateTime ClientSpec::invoiceLastPaymentDate() const
{
    return m_invoiceValues.value(ClientKeys::LastPaymentDate).toDateTime();
}

QString ClientSpec::invoiceLastPaymentDateAsShortString() const
{
    return CalendarDate::localizedShortFormatString(invoiceLastPaymentDate());
}

// Adds the projects' total to the held balance: a balance of 200 and projects worth 500 give 700.
Decimal ClientSpec::invoiceFinalBalance() const
{
    return invoiceBalance() + invoiceTotal(u"invoiceTotalAmount"_s);
}

namespace {
// The rows of one activity type, or every row without a type.
QList<QVariantMap> rowsOfType(const QList<QVariantMap> &rows, const QString &type)
{
    QList<QVariantMap> matching;
    // The match is exact. A row without an activityType reads as an empty string, so it is kept
    // only when the type asked for is empty too.
    std::copy_if(rows.cbegin(), rows.cend(), std::back_inserter(matching),
                 [&type](const QVariantMap &row) { return row.value(u"activityType"_s).toString() == type; });
    return matching;
}

// Rows without the value summed are left out.
Decimal sumOfPresent(const QList<QVariantMap> &rows, const QString &key)
{
    Decimal sum = Decimal::fromInt(0);
    for (const QVariantMap &row : rows) {
        const QVariant value = row.value(key);
        // A missing key gives an invalid QVariant and a stored null a null one; both are skipped
        // before the conversion, so rows with amounts 100, none and 50 sum to 150.
        if (value.isValid() && !value.isNull())
            sum += makeDecimalFromNumber(value);
    }
    return sum;
}
} // namespace

Decimal ClientSpec::invoicesTotal() const
{
    return sumOfPresent(rowsOfType(m_statementActivities, AccountActivity::ActivityTypeInvoice), u"amount"_s);
}

Decimal ClientSpec::paymentsTotal() const
{
    return sumOfPresent(rowsOfType(m_statementActivities, AccountActivity::ActivityTypePayment), u"amount"_s);
}

// Filters by status and not by type, so invoices and payments land in one sum. Amounts are added
// with the sign they are stored with; nothing is subtracted here.
Decimal ClientSpec::invoicesPaymentsTotal() const
{
    QList<QVariantMap> open;
    std::copy_if(m_statementActivities.cbegin(), m_statementActivities.cend(), std::back_inserter(open),
                 [](const QVariantMap &row) { return row.value(u"status"_s).toInt() != AccountActivity::Canceled; });
    return sumOfPresent(open, u"amount"_s);
}

// overdueStatementActivities chooses the rows; this only adds up their amounts.
Decimal ClientSpec::overdueInvoicesTotal() const
{
    return sumOfPresent(overdueStatementActivities(), u"amount"_s);
}

Decimal ClientSpec::invoicesTaxes1Total() const
{
    return sumOfPresent(rowsOfType(m_statementActivities, AccountActivity::ActivityTypeInvoice), u"taxes1"_s);
}

Decimal ClientSpec::invoicesTaxes2Total() const
{
    return sumOfPresent(rowsOfType(m_statementActivities, AccountActivity::ActivityTypeInvoice), u"taxes2"_s);
}

// Both parts count invoice rows only, so taxes1 of 19 and taxes2 of 5 on an invoice give 24, and
// tax values on other rows are ignored.
Decimal ClientSpec::invoicesTaxesTotal() const
{
    return invoicesTaxes1Total() + invoicesTaxes2Total();
}

QVariantMap ClientSpec::statementInfoForAccountActivities() const
{
    const Defaults &defaults = Defaults::standard();
    const QString daysKey = u"daysUntilInvoiceIsDue"_s;
    // The 14 days apply only when the setting has no value at all. A stored 0 is kept and makes
    // the invoice due today.
    const qint64 days = defaults.objectForKey(daysKey).isValid() ? defaults.integerForKey(daysKey) : 14;
    // Read once, so that the due date and both texts for today start from the same moment even
    // around midnight.
    const QDateTime now = Clock::current().now();
    const QDateTime due = now.addDays(days);
    return {
        {u"isEstimate"_s, false},
        {u"clientIdentifier"_s, m_uniqueIdentifier},
        {u"clientName"_s, clientName()},
        {u"dueDate"_s, due},
        {u"invoiceDueDate"_s, due},
        {u"todaysDateShort"_s, CalendarDate::localizedShortFormatString(now)},
        {u"todaysDateLong"_s, CalendarDate::localizedLongFormatString(now)},
    };
}

// Three amounts from different sources: clientbalance is the client's own balance, unpaidbalance
// the one held in the invoice values, and total the sum over the projects.
ReportXmlElement ClientSpec::XMLReportNode() const
{
    const std::optional<Decimal> ownBalance = balance();
    ReportXmlElement node(u"clientinfo"_s);
    node.addChild(ReportXmlElement(u"clientfirstname"_s, firstName()));
    node.addChild(ReportXmlElement(u"clientlastname"_s, lastName()));
    node.addChild(ReportXmlElement(u"clientcompany"_s, m_clientCompany));
    node.addChild(ReportXmlElement(u"clientaddress"_s, clientStreet()));
    node.addChild(ReportXmlElement(u"clientcity"_s, clientCity()));
    node.addChild(ReportXmlElement(u"clientstate"_s, clientState()));
    node.addChild(ReportXmlElement(u"clientzip"_s, clientZipCode()));
    // An unset balance still writes the element, with empty text, so it can be told apart from a
    // balance of zero.
    node.addChild(ReportXmlElement(u"clientbalance"_s, ownBalance ? localizedString(*ownBalance) : QString()));
    node.addChild(ReportXmlElement(u"unpaidbalance"_s, localizedString(invoiceBalance())));
    node.addChild(ReportXmlElement(u"total"_s, localizedString(invoiceTotal(u"invoiceTotalAmount"_s))));
    return node;
}

// ---- Key-value access

QVariant ClientSpec::valueForUndefinedKey(const QString &key) const
{
    // Tested apart from the table because it is the sum of two operations and has no single
    // project value behind it.
    if (key == u"invoiceTotalTax"_s)
        return QVariant::fromValue(invoiceTotalTax());
    if (clientTotalSources().contains(key))
        return QVariant::fromValue(invoiceTotal(key));
    // An unknown key is logged and answered with an invalid QVariant; it is not treated as an
    // error.
    qCInfo(lcSpec).noquote() << u"called nil key %1 on client spec, returning nil"_s.arg(key);
    return {};
}

namespace {
// Turns an unset optional into an invalid QVariant, so readers can tell "not set" from a real 0.
// The Value methods below rely on it.
template<typename T>
QVariant optionalValue(const std::optional<T> &value)
{
    return value ? QVariant::fromValue(*value) : QVariant();
}
} // namespace

QVariant ClientSpec::balanceValue() const
{
    return optionalValue(balance());
}

QVariant ClientSpec::numberOverdueInvoicesValue() const
{
    return optionalValue(numberOverdueInvoices());
}

QVariant ClientSpec::numberOverdueStatementsValue() const
{
    return optionalValue(m_numberOverdueStatements);
}

QVariant ClientSpec::displayBalanceValue() const
{
    return optionalValue(displayBalance());
}

QVariant ClientSpec::displayNumberOverdueInvoicesValue() const
{
    return optionalValue(displayNumberOverdueInvoices());
}

QVariant ClientSpec::permissionsBalanceValue() const
{
    return optionalValue(permissionsBalance());
}

QVariant ClientSpec::permissionsOverdueBalanceValue() const
{
    return optionalValue(permissionsOverdueBalance());
}

QVariant ClientSpec::permissionsUnbilledProjectsTotalValue() const
{
    return optionalValue(permissionsUnbilledProjectsTotal());
}
