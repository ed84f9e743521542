/*
 * Keeps a client's archived documents in four lists (invoices, estimates, statements and
 * reminders), built from one list of identifiers the first time they are needed, and derives the
 * money figures from them. Those lists and the payments merge into one dated account with a
 * running balance, which gives the client's balance, its status and the values offered to an
 * invoice. Overdue counts and sums come either from the documents themselves or from a stored
 * summary of open ones, which saves reading the documents. The results stay in members that the
 * display functions at the end turn into optional values, colours, image names and tool tips.
 * Those functions show what the last update call left behind, so an update has to run after
 * documents or payments change.
 */
#include "model/clients/Client.h"

#include "foundation/dates/Clock.h"
#include "foundation/numbers/CurrencyRounding.h"
#include "foundation/numbers/CurrencyText.h"
#include "foundation/numbers/DecimalUtils.h"
#include "foundation/objects/ChangeNotifications.h"
#include "foundation/objects/UniqueIdentifier.h"
#include "model/Logging.h"
#include "model/accounts/ArchivedInvoice.h"
#include "model/accounts/ClientPayments.h"
#include "model/clients/ClientKeys.h"
#include "model/clients/ListIndex.h"
#include "model/projects/Project.h"

#include <algorithm>

// The client's documents, payments and account: balances, overdue figures and status.

using namespace Qt::StringLiterals;
using ListIndex::clampedIndex;
namespace CK = ClientKeys;

namespace {

// Open-documents summary and invoice values.
const QString InvoiceType = u"Invoice"_s;
const QString StatementType = u"Statement"_s;
const QString GreenImageName = u"green.tif"_s;
const QString YellowImageName = u"yellow.tif"_s;
const QString RedImageName = u"red.tif"_s;

// Statements are excluded by activity type, because neither of the other two tests would catch
// them and they would be counted among the invoices.
bool isInvoiceKind(const ArchivedInvoice &document)
{
    return !document.isEstimate() && !document.isReminder() && document.activityType() != AccountActivity::ActivityTypeStatement;
}

bool isEstimateKind(const ArchivedInvoice &document)
{
    return document.isEstimate() && !document.isReminder();
}

bool isStatementKind(const ArchivedInvoice &document)
{
    return document.activityType() == AccountActivity::ActivityTypeStatement;
}

bool isReminderKind(const ArchivedInvoice &document)
{
    return document.isReminder();
}

bool isPayment(const AccountActivity &activity)
{
    return activity.activityType() == AccountActivity::ActivityTypePayment;
}

// An archived document that is not an estimate (statements and reminders included).
const ArchivedInvoice *billingDocument(const AccountActivity &activity)
{
    // The cast gives null for an activity that is not an archived document, such as a payment, so
    // callers can pass in any entry of the account.
    const auto *document = dynamic_cast<const ArchivedInvoice *>(&activity);
    return document && !document->isEstimate() ? document : nullptr;
}

// An absent value becomes an invalid QVariant rather than zero, so a reader can tell "not known"
// from an amount of 0.
QVariant optionalDecimal(const std::optional<Decimal> &value)
{
    return value ? QVariant::fromValue(*value) : QVariant();
}

QVariant optionalInteger(const std::optional<qint64> &value)
{
    return value ? QVariant(*value) : QVariant();
}

// The variant holds a plain pointer to the base class, so a receiver must ask for KeyValueObject *
// and not for the derived type. It does not share ownership: the document lives only as long as
// some ArchivedInvoicePtr holds it.
QVariant documentVariant(const ArchivedInvoicePtr &document)
{
    return QVariant::fromValue(static_cast<KeyValueObject *>(document.get()));
}
} // namespace

// --- Documents ---

void Client::insertInInvoiceIds(const QString &identifier, qsizetype index)
{
    // Duplicates are not checked here: an identifier inserted twice makes rebuild() put its
    // document in the list twice.
    m_invoiceIds.insert(clampedIndex(index, m_invoiceIds.size()), identifier);
}

// Takes out every occurrence of the identifier and returns false when there was none. The document
// lists are left as they are.
bool Client::removeFromInvoiceIds(const QString &identifier)
{
    return m_invoiceIds.removeAll(identifier) > 0;
}

// Empties the list and refills it in the order of m_invoiceIds, skipping identifiers without a
// document and documents of another kind. Each document goes through the given insert method, so
// it also gets that method's side effects, such as the client identifier and, for invoices, the
// notification. Passing the current size as the index appends it.
void Client::rebuild(QList<ArchivedInvoicePtr> &list, bool (*accepts)(const ArchivedInvoice &), void (Client::*insert)(const ArchivedInvoicePtr &, qsizetype))
{
    list = {};
    for (const QString &identifier : std::as_const(m_invoiceIds)) {
        const ArchivedInvoicePtr document = ArchivedInvoice::archivedInvoiceForId(identifier);
        if (document && accepts(*document))
            (this->*insert)(document, list.size());
    }
}

// An empty list counts as not loaded yet, so a client without invoices goes through the
// identifiers again on each call. The other three list getters work the same way.
QList<ArchivedInvoicePtr> Client::invoices()
{
    if (m_invoices.isEmpty())
        reloadInvoices();
    return m_invoices;
}

QList<ArchivedInvoicePtr> Client::estimates()
{
    if (m_estimates.isEmpty())
        updateEstimates();
    return m_estimates;
}

QList<ArchivedInvoicePtr> Client::statements()
{
    if (m_statements.isEmpty())
        updateStatements();
    return m_statements;
}

QList<ArchivedInvoicePtr> Client::invoiceReminders()
{
    if (m_invoiceReminders.isEmpty())
        updateInvoiceReminders();
    return m_invoiceReminders;
}

void Client::reloadInvoices()
{
    rebuild(m_invoices, isInvoiceKind, &Client::insertInInvoices);
    // Set even when no invoice was found, so that updateOpenInvoicesInfo() can tell a client
    // without invoices from one whose invoices were not read.
    m_invoicesLoaded = true;
}

void Client::updateEstimates()
{
    rebuild(m_estimates, isEstimateKind, &Client::insertInEstimates);
}

void Client::updateStatements()
{
    rebuild(m_statements, isStatementKind, &Client::insertInStatements);
}

void Client::updateInvoiceReminders()
{
    rebuild(m_invoiceReminders, isReminderKind, &Client::insertInInvoiceReminders);
}

// Searches only the invoices already in memory. Being const it cannot load them, so invoices() has
// to run first if the list may still be empty.
ArchivedInvoicePtr Client::invoiceForId(const QString &identifier) const
{
    return objectWithIdentifier(m_invoices, identifier);
}

// Common part of the four insert methods: registers the document, marks it as belonging to this
// client and puts it at the index, brought into the list's range. The caller must rule out a null
// document, since it is dereferenced here.
void Client::insertDocument(QList<ArchivedInvoicePtr> &list, const ArchivedInvoicePtr &document, qsizetype index)
{
    ArchivedInvoice::addArchivedInvoice(document);
    document->setClientIdentifier(m_uniqueIdentifier);
    list.insert(clampedIndex(index, list.size()), document);
}

// The only one of the four insert methods that sends a notification, which goes out after the list
// has changed.
void Client::insertInInvoices(const ArchivedInvoicePtr &document, qsizetype index)
{
    if (!document)
        return;
    insertDocument(m_invoices, document, index);
    m_invoicesLoaded = true;
    notifyKeyedRelationshipValueAdded(this, ChangeNotifications::RelationshipValueAdded, documentVariant(document), quint32(index));
}

void Client::insertInEstimates(const ArchivedInvoicePtr &document, qsizetype index)
{
    if (document)
        insertDocument(m_estimates, document, index);
}

void Client::insertInStatements(const ArchivedInvoicePtr &document, qsizetype index)
{
    if (document)
        insertDocument(m_statements, document, index);
}

void Client::insertInInvoiceReminders(const ArchivedInvoicePtr &document, qsizetype index)
{
    if (document)
        insertDocument(m_invoiceReminders, document, index);
}

// Does nothing for a null document or an index outside the list; unlike an insertion, the index is
// not clamped. The notification carries the key of the list concerned and is sent while the old
// document is still in place. The client identifier is not set here.
void Client::replaceDocument(QList<ArchivedInvoicePtr> &list, const QString &key, qsizetype index, const ArchivedInvoicePtr &document)
{
    if (!document || index < 0 || index >= list.size())
        return;
    notifyKeyedRelationshipValueAdded(this, key, documentVariant(document), quint32(index));
    // The entry alone is replaced: the folder of the same identifier stays where it is.
    ArchivedInvoice::addArchivedInvoice(document);
    list[index] = document;
}

void Client::replaceObjectInInvoicesAtIndex(qsizetype index, const ArchivedInvoicePtr &document)
{
    replaceDocument(m_invoices, CK::Invoices, index, document);
}

void Client::replaceObjectInEstimatesAtIndex(qsizetype index, const ArchivedInvoicePtr &document)
{
    replaceDocument(m_estimates, CK::Estimates, index, document);
}

void Client::replaceObjectInStatementsAtIndex(qsizetype index, const ArchivedInvoicePtr &document)
{
    replaceDocument(m_statements, CK::Statements, index, document);
}

void Client::replaceObjectInInvoiceRemindersAtIndex(qsizetype index, const ArchivedInvoicePtr &document)
{
    replaceDocument(m_invoiceReminders, CK::InvoiceReminders, index, document);
}

// The list entry goes even if the file could not be moved; the failure is only logged. The
// identifier stays in m_invoiceIds, so removeFromInvoiceIds() is needed as well, or the next
// rebuild looks the document up again. The index serves the notification alone, as the entry is
// found by the document itself.
void Client::removeInInvoices(const ArchivedInvoicePtr &document, qsizetype index)
{
    if (!document)
        return;
    QString error;
    if (!ArchivedInvoice::removeArchivedInvoice(document, &error))
        qCWarning(lcModel).noquote() << u"server: couldn't move document %1 to the deleted folder: %2"_s.arg(document->uniqueIdentifier(), error);
    notifyKeyedRelationshipValueRemoved(this, ChangeNotifications::RelationshipValueRemoved, documentVariant(document), quint32(index));
    m_invoices.removeOne(document);
}

// Changes the list only: unlike the removal of an invoice, it moves no file and sends no
// notification. The same holds for statements and reminders.
void Client::removeInEstimates(const ArchivedInvoicePtr &document, qsizetype)
{
    m_estimates.removeOne(document);
}

void Client::removeInStatements(const ArchivedInvoicePtr &document, qsizetype)
{
    m_statements.removeOne(document);
}

void Client::removeInInvoiceReminders(const ArchivedInvoicePtr &document, qsizetype)
{
    m_invoiceReminders.removeOne(document);
}

// --- Payments ---

ClientPayments &Client::clientPayments()
{
    // Created on first use with the two identifiers the client has at that moment; later changes
    // to them are not passed on here.
    if (!m_payments)
        m_payments = std::make_unique<ClientPayments>(m_uniqueIdentifier, m_paymentsIdentifier);
    return *m_payments;
}

QList<PaymentPtr> Client::payments()
{
    return clientPayments().payments();
}

void Client::insertObjectInPaymentsAtIndex(const PaymentPtr &payment, qsizetype index)
{
    // Read first: a file read after the insertion would replace the list.
    clientPayments().payments();
    clientPayments().insertObjectInPaymentsAtIndex(payment, index);
}

void Client::replaceObjectInPaymentsAtIndex(qsizetype index, const PaymentPtr &payment)
{
    // The list is read first here too, so that the index refers to the payments on file.
    clientPayments().payments();
    clientPayments().replaceObjectInPaymentsAtIndex(index, payment);
}

void Client::removeObjectFromPaymentsAtIndex(qsizetype index)
{
    clientPayments().payments();
    clientPayments().removeObjectFromPaymentsAtIndex(index);
}

bool Client::writePaymentsToDisk()
{
    QString error;
    if (clientPayments().writePaymentsToDisk(&error))
        return true;
    qCWarning(lcModel).noquote() << u"server: couldn't write the payments of client %1: %2"_s.arg(m_uniqueIdentifier, error);
    return false;
}

bool Client::loadPaymentsFromDisk()
{
    return clientPayments().loadPaymentsFromDisk();
}

// --- Account, balance and status ---

Client::Account Client::computeAccount()
{
    // Builds the account anew on each call. balances[i] is the running balance after
    // activities[i], so the two lists must keep the same length and order.
    Account account;
    const auto gather = [&account](const auto &activities) {
        for (const auto &activity : activities)
            account.activities.append(activity);
    };
    gather(invoices());
    gather(estimates());
    gather(invoiceReminders());
    gather(payments());
    gather(statements());
    // The sort is stable, so entries with equal dates keep the order in which they were gathered:
    // an invoice comes before a payment of the same date, and a statement after both. The running
    // balances depend on this order.
    std::stable_sort(account.activities.begin(), account.activities.end(),
                     [](const AccountActivityPtr &a, const AccountActivityPtr &b) { return a->date() < b->date(); });

    // Exact decimal sums at the currency's precision; the locale's currency text never
    // takes part, so grouping marks cannot change a balance.
    const DecimalBehavior behavior{Decimal::RoundingMode::Plain, currencyFractionDigits(), DecimalBehavior::OnError::ReturnNaN};
    Decimal running = Decimal::fromInt(0);
    account.balances.reserve(account.activities.size());
    for (const AccountActivityPtr &activity : std::as_const(account.activities)) {
        // An entry without an amount for the balance counts as zero and repeats the balance before
        // it. Amounts of 100, none and -40 give balances of 100, 100 and 60. Each sum is rounded
        // to the currency's digits before the next is added.
        running = running.add(activity->amountForBalance().value_or(Decimal::fromInt(0)), behavior);
        // The balance is also written into the shared activity object, so computing the account
        // changes the documents and payments themselves.
        activity->setBalance(running);
        account.balances.append(running);
    }
    return account;
}

QList<AccountActivityPtr> Client::accountActivities()
{
    return computeAccount().activities;
}

void Client::setBalance(const QVariant &balance)
{
    m_balance = makeDecimalFromNumber(balance);
}

// Asks each invoice for overdue(), whereas the stored count and sum below use the overdue and
// unpaid predicates.
QList<ArchivedInvoicePtr> Client::overdueInvoices()
{
    QList<ArchivedInvoicePtr> overdue;
    for (const ArchivedInvoicePtr &invoice : invoices()) {
        if (invoice->overdue())
            overdue.append(invoice);
    }
    return overdue;
}

void Client::updateNumberOfOverdueInvoices()
{
    m_numberOverdueInvoices = ArchivedInvoice::overdueAndUnpaidPredicate().filtered(invoices()).size();
}

void Client::updateNumberOfOverdueStatements()
{
    m_numberOverdueStatements = ArchivedInvoice::overdueAndUnpaidStatementsPredicate().filtered(statements()).size();
}

// Adds overdue, unpaid invoices and statements. Invoice amounts arrive as doubles and are
// converted one by one, so the addition itself is decimal. A statement without an amount adds
// nothing.
void Client::updateOverdueBalance()
{
    Decimal sum = Decimal::fromInt(0);
    for (const ArchivedInvoicePtr &invoice : ArchivedInvoice::overdueAndUnpaidPredicate().filtered(invoices()))
        sum += Decimal::fromDouble(invoice->invoiceAmount());
    for (const ArchivedInvoicePtr &statement : ArchivedInvoice::overdueAndUnpaidStatementsPredicate().filtered(statements()))
        sum += statement->amount().value_or(Decimal::fromInt(0));
    m_overdueBalance = sum;
}

// Recomputes the balance, the overdue figures and the status together. The overdue counts must be
// updated before the status is set, because the last line reads them.
void Client::updateClientStatus()
{
    const Account account = computeAccount();
    Decimal balance = Decimal::fromInt(0);
    // Walks back from the newest entry to the first payment or billing document that is neither
    // cancelled nor a reminder, and takes the balance there. If an invoice leaves 100, a payment
    // 60 and an estimate comes last, the estimate is passed over and the balance is 60. Without
    // such an entry it stays 0.
    for (qsizetype i = account.activities.size() - 1; i >= 0; --i) {
        const AccountActivity &activity = *account.activities[i];
        const ArchivedInvoice *document = billingDocument(activity);
        if (isPayment(activity)
            || (document && document->status() != AccountActivity::Canceled && document->activityType() != AccountActivity::ActivityTypeInvoiceReminder)) {
            balance = account.balances[i];
            break;
        }
    }
    setBalance(QVariant::fromValue(balance));

    int status = NoProjects;
    // A client without projects keeps NoProjects even if money is owed, unless an invoice is
    // overdue.
    if (!m_projectIds.isEmpty()) {
        const bool openProject
            = std::any_of(m_projects.cbegin(), m_projects.cend(), [](const ProjectPtr &project) { return project->projectStatus() == Project::Open; });
        // Uses the balance after the very last entry, not the one chosen above. A negative
        // balance, a credit, does not count as unpaid.
        const bool unpaid = !account.balances.isEmpty() && !account.balances.last().isZero() && float(account.balances.last().toDouble()) > 0;
        status = openProject || unpaid ? OpenWork : Settled;
    }
    updateNumberOfOverdueInvoices();
    updateNumberOfOverdueStatements();
    updateOverdueBalance();
    // An overdue invoice overrides whatever was found above. Overdue statements are counted but do
    // not change the status.
    setClientStatus(m_numberOverdueInvoices.value_or(0) > 0 ? Overdue : status);
}

bool Client::hasUnpaidBalance()
{
    const Account account = computeAccount();
    if (account.balances.isEmpty() || account.balances.last().isZero())
        return false;
    return float(account.balances.last().toDouble()) > 0;
}

void Client::updateOpenInvoicesInfo()
{
    // Without loaded invoices the summary kept so far is left alone, since an unread list would
    // look like a client with nothing open.
    if (!m_invoicesLoaded)
        return;
    if (m_invoices.isEmpty()) {
        m_openInvoicesInfo.reset();
        return;
    }
    QVariantList info;
    for (const ArchivedInvoicePtr &invoice : std::as_const(m_invoices)) {
        if (invoice->status() == AccountActivity::Open)
            info.append(invoice->openStatusInfo());
    }
    for (const ArchivedInvoicePtr &statement : statements()) {
        if (statement->status() == AccountActivity::Open)
            info.append(statement->openStatusInfo());
    }
    m_openInvoicesInfo = info;
}

// Works out the overdue figures from the summary, without reading the documents. With an invoice
// of 80 and a statement of 20 already due and an invoice of 50 due tomorrow, the counts are 1 and
// 1 and the sum is 100. If no entry is due yet, all three figures become zero and replace the
// earlier ones. The client status itself is not set here.
void Client::updateStatusBasedOnOpenInvoicesInfo()
{
    if (m_openInvoicesInfo && !m_openInvoicesInfo->isEmpty()) {
        const QDateTime now = Clock::current().now();
        qint64 invoicesDue = 0;
        qint64 statementsDue = 0;
        Decimal sum = Decimal::fromInt(0);
        for (const QVariant &element : std::as_const(*m_openInvoicesInfo)) {
            const QVariantMap entry = element.toMap();
            const QDateTime due = entry.value(CK::OpenDueDate).toDateTime();
            // An entry due exactly now counts as overdue; one without a readable date is left out.
            if (!due.isValid() || due > now)
                continue;
            const QVariant type = entry.value(CK::OpenType);
            // An entry without a type counts as an invoice. One with an unknown type is skipped
            // before its amount is read, so it affects neither the counts nor the sum.
            if (!type.isValid() || type.toString() == InvoiceType)
                ++invoicesDue;
            else if (type.toString() == StatementType)
                ++statementsDue;
            else
                continue;
            const Decimal amount = makeDecimalFromNumber(entry.value(CK::OpenInvoiceAmount));
            // NaN would spread to the whole sum, so an unreadable amount is left out, though its
            // entry has already been counted.
            if (!amount.isNaN())
                sum += amount;
        }
        m_numberOverdueInvoices = invoicesDue;
        m_numberOverdueStatements = statementsDue;
        m_overdueBalance = sum;
    }
    // Reached with no value only if the summary was absent or empty and no overdue balance was
    // ever worked out; then the documents have to be read. An earlier figure, even zero, is kept.
    if (!m_overdueBalance) {
        invoices();
        loadPaymentsFromDisk();
        updateOverdueBalance();
    }
}

// Collects the values by walking the account from the newest entry to the oldest. The map is
// cleared first, so a value not found now is missing rather than left over from an earlier run.
void Client::updateInvoiceValues()
{
    m_invoiceValues.clear();
    const Account account = computeAccount();
    const auto setOrRemove = [this](const QString &key, const QVariant &value) {
        // A null string still makes a valid QVariant, so it needs its own test. An empty string
        // that is not null is kept.
        if (value.isValid() && !(value.typeId() == QMetaType::QString && value.toString().isNull()))
            m_invoiceValues.insert(key, value);
        else
            m_invoiceValues.remove(key);
    };
    for (qsizetype i = account.activities.size() - 1; i >= 0; --i) {
        const AccountActivity &activity = *account.activities[i];
        const ArchivedInvoice *document = billingDocument(activity);
        const bool payment = isPayment(activity);
        // The contains() test keeps the first balance met, which is that of the newest billing
        // document or payment.
        if ((document || payment) && !m_invoiceValues.contains(CK::Balance))
            m_invoiceValues.insert(CK::Balance, QVariant::fromValue(account.balances[i]));
        if (document)
            setOrRemove(CK::PreviousInvoiceAmount, optionalDecimal(document->amount()));
        if (payment) {
            setOrRemove(CK::LastPaymentAmount, optionalDecimal(activity.amount()));
            setOrRemove(CK::LastPaymentNotes, activity.notes());
            setOrRemove(CK::LastPaymentDate, activity.date());
        }
        // Notes and date are not waited for, as they are set along with the payment amount and may
        // be missing. A client without payments is walked to the oldest entry.
        if (m_invoiceValues.contains(CK::PreviousInvoiceAmount) && m_invoiceValues.contains(CK::Balance) && m_invoiceValues.contains(CK::LastPaymentAmount))
            break;
    }
}

// Zero and unknown both give no value, so neither is displayed as an amount.
std::optional<Decimal> Client::displayBalance() const
{
    const std::optional<Decimal> value = balance();
    if (!value || value->isZero())
        return std::nullopt;
    return value;
}

std::optional<qint64> Client::displayNumberOverdueInvoices() const
{
    const std::optional<qint64> count = numberOverdueInvoices();
    if (!count || *count == 0)
        return std::nullopt;
    return count;
}

// Red needs both a balance other than zero and an overdue invoice. The balance is tested first, so
// the invoices, which may have to be loaded, are not read for a settled client. A negative balance
// without overdue invoices gives black.
QColor Client::color()
{
    const std::optional<Decimal> value = balance();
    const bool owing = value && !value->isZero();
    if (owing && !overdueInvoices().isEmpty())
        return Qt::red;
    if (value && value->isPositive())
        return Qt::blue;
    return Qt::black;
}

// NoProjects falls to the default and gets a null string, meaning no image.
QString Client::clientStatusImage() const
{
    switch (m_clientStatus) {
    case Settled:
        return GreenImageName;
    case NeverComputed:
        return YellowImageName;
    case OpenWork:
    case Overdue:
        return RedImageName;
    default:
        return {};
    }
}

QString Client::tableViewToolTipForBalance() const
{
    // Passing both texts to one arg() call fills the places in a single pass, so a "%2" inside the
    // client's name is not replaced by the balance.
    return tr("%1 has a balance of %2.").arg(clientName(), localizedString(balance().value_or(Decimal::fromInt(0))));
}

QString Client::tableViewToolTipForOverdueInvoices() const
{
    return tr("%1 has %2 overdue invoices.").arg(clientName()).arg(numberOverdueInvoices().value_or(0));
}

// --- Key values ---

QVariant Client::balanceValue() const
{
    // These getters give an invalid QVariant while a figure has not been worked out. The two
    // display variants do so for zero as well.
    return optionalDecimal(balance());
}

QVariant Client::overdueBalanceValue() const
{
    return optionalDecimal(m_overdueBalance);
}

QVariant Client::numberOverdueInvoicesValue() const
{
    return optionalInteger(numberOverdueInvoices());
}

QVariant Client::numberOverdueStatementsValue() const
{
    return optionalInteger(m_numberOverdueStatements);
}

QVariant Client::displayBalanceValue() const
{
    return optionalDecimal(displayBalance());
}

QVariant Client::displayNumberOverdueInvoicesValue() const
{
    return optionalInteger(displayNumberOverdueInvoices());
}
