/*
 * Keeps one client's payments in memory and in a single property list file, and carries edits
 * through to the invoices they pay. The list is read on first use through payments(); the
 * index-based methods then change memory alone. insertPayment(), replacePayment(),
 * removePaymentWithId() and setAllocationsOfInvoice() load first, change the payments and
 * allocations, and end in writeAll(), which saves the payments file and the affected invoices. A
 * file that could not be read sets m_fileDamaged, which blocks writing until a later load clears
 * it.
 */
#include "model/accounts/ClientPayments.h"

#include "foundation/io/PathSafety.h"
#include "foundation/objects/UniqueIdentifier.h"
#include "foundation/plist/PropertyList.h"
#include "model/Logging.h"
#include "model/accounts/ArchivedInvoice.h"
#include "model/accounts/PaymentKeys.h"
#include "model/store/StoredDictionary.h"
#include "model/store/StoredValues.h"

#include <QDir>
#include <QFileInfo>

using namespace Qt::StringLiterals;
namespace PayK = PaymentKeys;

namespace {

const QString FileExtension = u"juvpayments"_s;

// Later failures leave the first message in place, so the caller's string has to be empty at the
// start for a message to arrive.
void keepFirstError(QString *error, const QString &message)
{
    if (error && error->isEmpty())
        *error = message;
}

void appendOnce(QList<std::shared_ptr<ArchivedInvoice>> &invoices, const QList<std::shared_ptr<ArchivedInvoice>> &more)
{
    // Compares pointers, not identifiers, and drops null entries, which writeAll() relies on
    // because it dereferences each invoice unchecked.
    for (const auto &invoice : more) {
        if (invoice && !invoices.contains(invoice))
            invoices.append(invoice);
    }
}

} // namespace

ClientPayments::ClientPayments(const QString &clientIdentifier, const QString &paymentsIdentifier)
    : m_clientIdentifier(clientIdentifier)
    , m_paymentsIdentifier(paymentsIdentifier)
{
}

void ClientPayments::setClientIdentifier(const QString &identifier)
{
    m_clientIdentifier = identifier;
}

std::optional<QString> ClientPayments::filePath() const
{
    return PathSafety::identifierPath(JUVPayment::savePath(), m_paymentsIdentifier, FileExtension);
}

const QList<PaymentPtr> &ClientPayments::payments()
{
    if (!m_loaded)
        loadPaymentsFromDisk();
    return m_payments;
}

bool ClientPayments::loadPaymentsFromDisk(QString *error)
{
    // Set before the outcome is known, so payments() does not retry a failed load on every call;
    // calling this method directly does read the file again.
    m_loaded = true;
    m_fileDamaged = false;
    m_payments.clear();
    const std::optional<QString> path = filePath();
    if (!path) {
        keepFirstError(error, u"\"%1\" is no payments identifier"_s.arg(m_paymentsIdentifier));
        return false;
    }
    // A client without a file has no payments yet: an empty list and success, not an error.
    if (!QFileInfo::exists(*path))
        return true;
    QString readError;
    const std::optional<QVariant> contents = PropertyList::readFile(*path, &readError);
    if (!contents || contents->typeId() != QMetaType::QVariantList) {
        m_fileDamaged = true;
        qCWarning(lcModel).noquote() << "the payments file" << *path << "cannot be read and is kept as it is:" << (contents ? u"not an array"_s : readError);
        keepFirstError(error, u"the payments of client %1 cannot be read: %2"_s.arg(m_clientIdentifier, contents ? u"not an array"_s : readError));
        return false;
    }
    for (const QVariant &element : contents->toList()) {
        if (element.typeId() != QMetaType::QVariantMap) {
            qCWarning(lcModel).noquote() << "the payments file" << *path << "holds an entry that is no payment";
            continue;
        }
        // Passing the current size appends, which keeps the file's order, and the insert also
        // stamps the client identifier on the payment.
        insertObjectInPaymentsAtIndex(JUVPayment::initWithDictionary(element.toMap()), m_payments.size());
    }
    return true;
}

bool ClientPayments::writePaymentsToDisk(QString *error) const
{
    const std::optional<QString> path = filePath();
    if (!path) {
        keepFirstError(error, u"\"%1\" is no payments identifier"_s.arg(m_paymentsIdentifier));
        return false;
    }
    // The list in memory is empty after a failed read, so writing it would replace the unreadable
    // file and lose its contents.
    if (m_fileDamaged) {
        keepFirstError(error, u"the payments file %1 could not be read and is not overwritten"_s.arg(*path));
        return false;
    }
    const QString folder = JUVPayment::savePath();
    // mkdir() makes one level only, so the parent folder must already exist.
    if (!QFileInfo::exists(folder) && !QDir().mkdir(folder)) {
        keepFirstError(error, u"cannot make the folder %1"_s.arg(folder));
        return false;
    }
    QVariantList dictionaries;
    for (const PaymentPtr &payment : m_payments)
        dictionaries.append(StoredValues::toPropertyList(payment->dictionary()));
    QString writeError;
    if (!PropertyList::writeFile(*path, dictionaries, PropertyList::Format::Xml, &writeError)) {
        qCWarning(lcModel).noquote() << "cannot write the payments file" << *path << writeError;
        keepFirstError(error, u"cannot write %1: %2"_s.arg(*path, writeError));
        return false;
    }
    return true;
}

void ClientPayments::insertObjectInPaymentsAtIndex(const PaymentPtr &payment, qsizetype index)
{
    if (!payment)
        return;
    // An empty client identifier is not passed on, so the payment keeps the one it has.
    if (!m_clientIdentifier.isEmpty())
        payment->setClientIdentifier(m_clientIdentifier);
    // An index out of range appends: with three payments, both -1 and 7 become 3.
    if (index < 0 || index > m_payments.size())
        index = m_payments.size();
    m_payments.insert(index, payment);
}

void ClientPayments::replaceObjectInPaymentsAtIndex(qsizetype index, const PaymentPtr &payment)
{
    // Unlike the insert, an index out of range changes nothing here. The allocations of the
    // payment being replaced are not unlinked; replacePayment() does that.
    if (!payment || index < 0 || index >= m_payments.size())
        return;
    if (!m_clientIdentifier.isEmpty())
        payment->setClientIdentifier(m_clientIdentifier);
    m_payments[index] = payment;
}

void ClientPayments::removeObjectFromPaymentsAtIndex(qsizetype index)
{
    if (index >= 0 && index < m_payments.size())
        m_payments.removeAt(index);
}

bool ClientPayments::writeAll(const QList<std::shared_ptr<ArchivedInvoice>> &invoices, QString *error) const
{
    // A failure does not stop the loop: the remaining invoices are still written, the result
    // becomes false and the first message is kept.
    bool written = writePaymentsToDisk(error);
    for (const auto &invoice : invoices) {
        QString invoiceError;
        if (!invoice->writeToDisk(&invoiceError)) {
            keepFirstError(error, invoiceError);
            written = false;
        }
    }
    return written;
}

PaymentPtr ClientPayments::insertPayment(const QVariantMap &dictionary, QString *error)
{
    // Loading has to come before the change: a later first load would clear the list and drop the
    // new payment, and a write without it would save a list lacking the stored ones.
    payments();
    QList<std::shared_ptr<ArchivedInvoice>> linked;
    QVariantMap values = dictionary;
    // Tests for the key, not its value, so an identifier the caller supplies is kept as given.
    if (!values.contains(PayK::UniqueIdentifier))
        values.insert(PayK::UniqueIdentifier, generateUniqueId());
    const PaymentPtr payment = JUVPayment::initWithDictionary(values, AllocationLinking::Stored, &linked);
    insertObjectInPaymentsAtIndex(payment, m_payments.size());
    // Null reports a failed write; the payment stays in the list in memory.
    return writeAll(linked, error) ? payment : nullptr;
}

PaymentPtr ClientPayments::replacePayment(const QVariantMap &dictionary, QString *error)
{
    payments();
    const QString identifier = StoredDictionary(dictionary, "payments").string(PayK::UniqueIdentifier);
    const qsizetype index = indexOfObjectWithIdentifier(m_payments, identifier);
    if (index < 0) {
        keepFirstError(error, u"client %1 has no payment %2"_s.arg(m_clientIdentifier, identifier));
        return nullptr;
    }
    // The old payment's allocations are unlinked before the new dictionary is read, because Stored
    // linking joins an allocation already in the class-wide table under the same identifier.
    QList<std::shared_ptr<ArchivedInvoice>> changed = m_payments.at(index)->unlinkAllocations();
    QList<std::shared_ptr<ArchivedInvoice>> linked;
    const PaymentPtr payment = JUVPayment::initWithDictionary(dictionary, AllocationLinking::Stored, &linked);
    // Invoices of the old and the new payment both need saving. If the old one touched A and B and
    // the new one B and C, A, B and C are written, B once.
    appendOnce(changed, linked);
    if (!m_clientIdentifier.isEmpty())
        payment->setClientIdentifier(m_clientIdentifier);
    m_payments.replace(index, payment);
    return writeAll(changed, error) ? payment : nullptr;
}

bool ClientPayments::removePaymentWithId(const QString &identifier, QString *error)
{
    payments();
    const qsizetype index = indexOfObjectWithIdentifier(m_payments, identifier);
    if (index < 0) {
        keepFirstError(error, u"client %1 has no payment %2"_s.arg(m_clientIdentifier, identifier));
        return false;
    }
    // Unlinking needs the payment still in the list, and yields the invoices to write after it is
    // gone.
    const QList<std::shared_ptr<ArchivedInvoice>> changed = m_payments.at(index)->unlinkAllocations();
    m_payments.removeAt(index);
    return writeAll(changed, error);
}

bool ClientPayments::setAllocationsOfInvoice(const std::shared_ptr<ArchivedInvoice> &invoice, const QList<QVariantMap> &allocations, QString *error)
{
    if (!invoice)
        return false;
    // writeAll() saves the whole payments list, so it must be loaded even though this method edits
    // allocations.
    payments();
    QList<PaymentAllocationPtr> kept;
    QStringList listed;
    for (const QVariantMap &values : allocations) {
        const QString identifier = StoredDictionary(values, "payments").string(PayK::UniqueIdentifier);
        JUVPaymentAllocation *entered = JUVPaymentAllocation::paymentAllocationWithIdentifier(identifier);
        if (!entered) {
            qCWarning(lcModel).noquote() << "invoice" << invoice->uniqueIdentifier() << "leaves out the allocation" << identifier
                                         << "that belongs to no payment";
            continue;
        }
        // Shares ownership with the existing holders of the allocation instead of making a second
        // object, so new values show on the payment's side too.
        PaymentAllocationPtr allocation = entered->shared_from_this();
        allocation->takeValuesFromDictionary(values);
        allocation->setInvoiceIdentifier(invoice->uniqueIdentifier());
        allocation->addPaymentAllocationToPayment();
        kept.append(allocation);
        listed.append(identifier);
    }
    // Runs while the invoice still has its former list: whatever is not listed any more leaves its
    // payment. An empty input therefore detaches all of them.
    for (const PaymentAllocationPtr &allocation : invoice->paymentAllocations()) {
        if (!listed.contains(allocation->uniqueIdentifier()))
            allocation->removePaymentAllocationFromPayment();
    }
    invoice->setPaymentAllocations(kept);
    // setPaymentAllocations() merely stores the list, so the status has to be evaluated here,
    // before the invoice is written.
    invoice->updateStatus();
    return writeAll({invoice}, error);
}
