#include "model/accounts/ArchivedInvoice.h"
#include "foundation/Error.h"

#include "foundation/SharedInstances.h"
#include "foundation/dates/CalendarDate.h"
#include "foundation/dates/Clock.h"
#include "foundation/io/PathSafety.h"
#include "foundation/numbers/CurrencyText.h"
#include "foundation/numbers/DecimalUtils.h"
#include "foundation/numbers/LeadingNumber.h"
#include "foundation/objects/UniqueIdentifier.h"
#include "foundation/plist/FolderSync.h"
#include "foundation/plist/KeyedArchiver.h"
#include "foundation/plist/KeyedUnarchiver.h"
#include "foundation/plist/PropertyList.h"
#include "foundation/richtext/RichTextPackage.h"
#include "foundation/settings/DataFolder.h"
#include "model/Logging.h"
#include "model/accounts/ArchivedStatement.h"
#include "model/accounts/FormatText.h"
#include "model/accounts/InvoiceReminder.h"
#include "model/hooks/ConnectionHooks.h"
#include "model/hooks/DocumentProductionHooks.h"
#include "model/jobevents/JobEventGroup.h"
#include "model/projects/Project.h"
#include "model/store/StoredDictionary.h"
#include "model/store/StoredValues.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

constexpr const char *Owner = "archived invoice";

const QString InvoicesFolderName = u"Invoices"_s;
const QString DeletedFolderName = u"Deleted"_s;
const QString FolderExtension = u"invoice"_s;
const QString AttributesFileName = u"Attributes"_s;
const QString RichTextFileName = u"RichText.rtfd"_s;
const QString XMLFileName = u"Invoice.xml"_s;
const QString PDFFileName = u"PDF.pdf"_s;
const QString DictionaryKey = u"dictionary"_s;
const QString ClassName = u"ArchivedInvoice"_s;

const QString InvoiceDataKey = u"invoiceData"_s;
const QString PersistentPDFDataKey = u"persistentPDFData"_s;
const QString WebArchiveDataKey = u"webArchiveData"_s;
const QString DateKey = u"date"_s;
const QString DocumentIdentifierKey = u"uniqueIdentifier"_s;
const QString InvoiceNumberKey = u"invoiceNumber"_s;
const QString InvoiceAmountKey = u"invoiceAmount"_s;
const QString ProjectNumberKey = u"projectNumber"_s;
const QString PrintAttributesKey = u"printAttributes"_s;
const QString JobEventIDsKey = u"jobEventIDs"_s;
const QString ProjectIDsKey = u"projectIDs"_s;
const QString ClientIdentifierKey = u"clientIdentifier"_s;
const QString BalanceKey = u"balance"_s;
const QString Taxes1Key = u"taxes1"_s;
const QString Taxes2Key = u"taxes2"_s;
const QString PrintInfoDataKey = u"printInfoData"_s;
const QString DueDateKey = u"dueDate"_s;
const QString PaymentAllocationsKey = u"paymentAllocations"_s;
const QString StatusKey = u"status"_s;
const QString PaidKey = u"paid"_s;
const QString IsEstimateKey = u"isEstimate"_s;
const QString NotesKey = u"notes"_s;
const QString OverdueKey = u"overdue"_s;
const QString XMLStringKey = u"XMLString"_s;
const QString ActivityTypeKey = u"activityType"_s;
const QString ReminderIDsKey = u"reminderIDs"_s;
const QString TypeKey = u"type"_s;

const QString PreviewTabViewIdentifier = u"PDFTabViewItem"_s;

const QStringList StatementInfoKeys{
    u"typeName"_s,        u"activityType"_s, u"overdue"_s, u"taxes1"_s,        u"taxes2"_s,     u"totalTaxes"_s,  u"amount"_s, u"notes"_s,
    u"shortDateString"_s, u"balance"_s,      u"date"_s,    u"invoiceNumber"_s, u"statusName"_s, u"daysOverdue"_s, u"status"_s,
};

QHash<QString, ArchivedInvoicePtr> &invoiceTable()
{
    static constinit SharedInstance<QHash<QString, ArchivedInvoicePtr>> table(SharedInstances::Stage::Tables);
    return table.ensure();
}

// A web archive as this program stores it: MHTML, a MIME message. The platform's own
// archive format (a binary property list) cannot be shown here.
bool isMhtml(const QByteArray &data)
{
    const QByteArray head = data.left(8192).toLower();
    return head.contains("mime-version:") && head.contains("content-type:");
}

Decimal sumOfAllocations(const QList<PaymentAllocationPtr> &allocations)
{
    Decimal sum = Decimal::fromInt(0);
    for (const PaymentAllocationPtr &allocation : allocations) {
        const std::optional<Decimal> amount = allocation->amount();
        if (amount && !amount->isNaN())
            sum += *amount;
    }
    return sum;
}

// Whether the allocations pay the amount in full or beyond, at the currency's precision.
bool settledBy(const QList<PaymentAllocationPtr> &allocations, const std::optional<Decimal> &amount)
{
    const Decimal allocated = sumOfAllocations(allocations);
    const Decimal owed = amount.value_or(Decimal::fromInt(0));
    const Decimal remaining = atCurrencyPrecision(owed + allocated);
    return (owed < allocated && !allocated.isZero()) || (!owed.isZero() && (remaining.isZero() || (!allocated.isZero() && remaining.isNegative())));
}

bool writeFileAtomically(const QString &path, const QByteArray &bytes, QString *error)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.flush() || !file.commit()) {
        if (error)
            *error = writeFailure(file);
        return false;
    }
    return true;
}

} // namespace

ArchivedInvoice::ArchivedInvoice()
{
    initialise();
}

ArchivedInvoice::ArchivedInvoice(const QByteArray &invoiceData)
{
    initialise();
    m_invoiceData = invoiceData;
}

ArchivedInvoice::~ArchivedInvoice() = default;

void ArchivedInvoice::initialise()
{
    m_invoiceData = {};
    m_persistentPDFData = {};
    m_webArchiveData = {};
    m_printInfoData = {};
    m_unreadableData.clear();
    m_balance = Decimal::fromInt(0);
    m_status = Open;
    m_paymentAllocations.clear();
    m_date = Clock::current().now();
    m_dueDate = {};
    m_uniqueIdentifier = generateUniqueId();
    m_clientIdentifier = QString();
    m_invoiceNumber = u""_s;
    m_projectNumber = u""_s;
    m_notes = QString();
    m_XMLString = QString();
    m_taxes1.reset();
    m_taxes2.reset();
    setInvoiceAmount(0);
    m_printAttributes.reset();
    m_isEstimate = false;
    m_storedOverdue = false;
    m_cachedPDFData = {};
    m_tempPDFFilePath = QString();
    m_jobEventIDs = QStringList();
    m_projectIDs = QStringList();
    m_reminderIDs.reset();
}

// --- The class-wide table and the stored folders ---

void ArchivedInvoice::addArchivedInvoice(const ArchivedInvoicePtr &invoice)
{
    if (invoice && !invoice->uniqueIdentifier().isEmpty())
        invoiceTable().insert(invoice->uniqueIdentifier(), invoice);
}

ArchivedInvoicePtr ArchivedInvoice::archivedInvoiceForId(const QString &identifier)
{
    if (ArchivedInvoicePtr invoice = invoiceTable().value(identifier))
        return invoice;
    return loadArchivedInvoiceWithId(identifier);
}

ArchivedInvoicePtr ArchivedInvoice::loadArchivedInvoiceWithId(const QString &identifier, QString *error)
{
    if (identifier.isNull()) {
        setErrorText(error, u"no invoice identifier given"_s);
        return nullptr;
    }
    std::optional<QString> folder = PathSafety::identifierPath(savePath(), identifier, FolderExtension);
    if (!folder) {
        setErrorText(error, u"\"%1\" is no stored identifier"_s.arg(identifier));
        qCWarning(lcModel).noquote() << "server: invoice identifier" << identifier << "is no stored identifier";
        return nullptr;
    }
    // Older versions stored the folder without the extension.
    if (!QFileInfo::exists(*folder))
        folder = PathSafety::identifierPath(savePath(), identifier);

    QString readError;
    const std::optional<QVariant> attributes = PropertyList::readFile(QDir(*folder).filePath(AttributesFileName), &readError);
    if (!attributes || attributes->typeId() != QMetaType::QVariantMap) {
        qCWarning(lcModel).noquote() << fillFormat(u"server: dictionary in invoice file %@ appears to be bad or missing"_s, {identifier});
        setErrorText(error, u"the invoice %1 cannot be read: %2"_s.arg(identifier, attributes ? u"not a dictionary"_s : readError));
        return nullptr;
    }
    const QVariantMap dictionary = attributes->toMap();
    const QString storedIdentifier = StoredDictionary(dictionary, Owner).string(DocumentIdentifierKey);
    if (!storedIdentifier.isNull() && storedIdentifier != identifier) {
        qCWarning(lcModel).noquote() << "server: invoice file" << identifier << "holds the invoice" << storedIdentifier;
        setErrorText(error, u"the invoice %1 holds another invoice's identifier"_s.arg(identifier));
        return nullptr;
    }

    const QString activityType = dictionary.value(ActivityTypeKey).toString();
    ArchivedInvoicePtr invoice;
    if (activityType == ActivityTypeInvoiceReminder)
        invoice = std::make_shared<InvoiceReminder>();
    else if (activityType == ActivityTypeStatement)
        invoice = std::make_shared<ArchivedStatement>();
    else
        invoice = std::make_shared<ArchivedInvoice>();
    QString loadError;
    if (!invoice->loadWithDictionary(dictionary, AllocationLinking::Stored, &loadError)) {
        qCWarning(lcModel).noquote() << "server: invoice" << identifier << "cannot be loaded:" << loadError;
        setErrorText(error, u"the invoice %1 cannot be read: %2"_s.arg(identifier, loadError));
        return nullptr;
    }
    invoice->setUniqueIdentifier(identifier);
    return invoice;
}

bool ArchivedInvoice::removeArchivedInvoice(const ArchivedInvoicePtr &invoice, QString *error)
{
    if (!invoice)
        return false;
    if (!invoice->writeToDeleteDirectory(error))
        return false;
    const auto it = invoiceTable().constFind(invoice->uniqueIdentifier());
    if (it != invoiceTable().cend() && it.value() == invoice)
        invoiceTable().erase(it);
    return true;
}

void ArchivedInvoice::removeAllInvoices()
{
    // Moved out first: releasing a document may release allocations that look into the table.
    const QHash<QString, ArchivedInvoicePtr> released = std::exchange(invoiceTable(), {});
    Q_UNUSED(released);
}

QList<ArchivedInvoicePtr> ArchivedInvoice::archivedInvoices()
{
    return invoiceTable().values();
}

QString ArchivedInvoice::savePath()
{
    return QDir(DataFolder::savePath()).filePath(InvoicesFolderName);
}

QString ArchivedInvoice::deletedPath()
{
    return QDir(savePath()).filePath(DeletedFolderName);
}

std::optional<QString> ArchivedInvoice::folderPath() const
{
    return PathSafety::identifierPath(savePath(), m_uniqueIdentifier, FolderExtension);
}

// --- Filters ---

KeyPredicate ArchivedInvoice::invoicePredicate()
{
    return KeyPredicate::withFormat(u"activityType==%@"_s, {ActivityTypeInvoice});
}

KeyPredicate ArchivedInvoice::paidInvoicePredicate()
{
    return KeyPredicate::withFormat(u"activityType==%@ && status==1"_s, {ActivityTypeInvoice});
}

KeyPredicate ArchivedInvoice::unpaidInvoicePredicate()
{
    return KeyPredicate::withFormat(u"activityType==%@ && status==0"_s, {ActivityTypeInvoice});
}

KeyPredicate ArchivedInvoice::estimatePredicate()
{
    return KeyPredicate::withFormat(u"activityType==%@ && isEstimate==YES"_s, {ActivityTypeEstimate});
}

KeyPredicate ArchivedInvoice::statementPredicate()
{
    return KeyPredicate::withFormat(u"activityType==%@"_s, {ActivityTypeStatement});
}

KeyPredicate ArchivedInvoice::reminderPredicate()
{
    return KeyPredicate::withFormat(u"activityType==%@"_s, {ActivityTypeInvoiceReminder});
}

KeyPredicate ArchivedInvoice::overduePredicate()
{
    return KeyPredicate::withFormat(u"overdue==YES"_s);
}

KeyPredicate ArchivedInvoice::overdueAndUnpaidPredicate()
{
    return KeyPredicate::conjunction({overduePredicate(), unpaidInvoicePredicate()});
}

KeyPredicate ArchivedInvoice::overdueAndUnpaidStatementsPredicate()
{
    return KeyPredicate::conjunction({statementPredicate(), overduePredicate(), KeyPredicate::withFormat(u"status==0"_s)});
}

KeyPredicate ArchivedInvoice::statementCompatiblePredicate()
{
    return KeyPredicate::withFormat(u"activityType==%@ || activityType==%@ || activityType==%@"_s,
                                    {ActivityTypeInvoice, ActivityTypePayment, ActivityTypeStatement});
}

// --- Stored form ---

bool ArchivedInvoice::loadWithDictionary(const QVariantMap &dictionary, AllocationLinking linking, QString *error)
{
    initialise();
    const StoredDictionary stored(dictionary, Owner);

    // Allocations first: a damaged list fails the document before anything else changes.
    QList<PaymentAllocationPtr> allocations;
    bool hasAllocations = false;
    if (dictionary.contains(PaymentAllocationsKey)) {
        const QByteArray archive = stored.data(PaymentAllocationsKey);
        QString archiveError;
        const std::optional<QVariant> root = KeyedUnarchiver::unarchivedValue(archive, &archiveError, {u"JUVPaymentAllocation"_s});
        if (!root || root->typeId() != QMetaType::QVariantList) {
            setErrorText(error, u"its payment allocations cannot be read: %1"_s.arg(root ? u"not a list"_s : archiveError));
            return false;
        }
        for (const QVariant &element : root->toList()) {
            auto allocation = std::dynamic_pointer_cast<JUVPaymentAllocation>(element.value<ArchivablePtr>());
            if (!allocation) {
                setErrorText(error, u"its payment allocations hold something else"_s);
                return false;
            }
            allocations.append(allocation);
        }
        hasAllocations = true;
    }

    const QDateTime storedDate = stored.date(DateKey);
    m_date = storedDate.isValid() ? CalendarDate::calendarDate(storedDate) : QDateTime();
    if (const QString identifier = stored.string(DocumentIdentifierKey); !identifier.isNull())
        m_uniqueIdentifier = identifier;

    // Data in a format this program cannot read stays out of use but is written back as
    // it came, so that nothing of the document is lost.
    m_unreadableData.clear();
    const auto keepUnreadable = [this](const QString &key, QByteArray &data, const char *what) {
        qCWarning(lcModel).noquote() << "the" << what << "of invoice" << m_uniqueIdentifier << "is in a format this program cannot read; it is kept as it is";
        m_unreadableData.insert(key, std::exchange(data, QByteArray()));
    };
    m_invoiceData = stored.data(InvoiceDataKey);
    if (!m_invoiceData.isEmpty() && !RichTextPackage::isRtf(m_invoiceData))
        keepUnreadable(InvoiceDataKey, m_invoiceData, "rich text");
    m_persistentPDFData = stored.data(PersistentPDFDataKey);
    m_webArchiveData = stored.data(WebArchiveDataKey);
    if (!m_webArchiveData.isEmpty() && !isMhtml(m_webArchiveData))
        keepUnreadable(WebArchiveDataKey, m_webArchiveData, "web archive");

    m_invoiceNumber = QString();
    if (dictionary.contains(InvoiceNumberKey))
        setInvoiceNumber(dictionary.value(InvoiceNumberKey));
    setInvoiceAmount(stored.real(InvoiceAmountKey));
    m_taxes1 = stored.decimal(Taxes1Key);
    m_taxes2 = stored.decimal(Taxes2Key);
    m_projectNumber = stored.string(ProjectNumberKey);
    m_printAttributes = stored.map(PrintAttributesKey);

    // Older versions kept a paid flag instead of the status.
    if (dictionary.contains(PaidKey))
        m_status = int(stored.integer(PaidKey));
    else
        m_status = int(stored.integer(StatusKey));
    m_isEstimate = stored.boolean(IsEstimateKey);
    if (m_isEstimate && m_status == Paid)
        m_status = Open; // estimates are never paid

    m_clientIdentifier = stored.string(ClientIdentifierKey);
    m_balance = stored.decimal(BalanceKey);
    m_dueDate = stored.date(DueDateKey);
    m_storedOverdue = stored.boolean(OverdueKey);

    m_printInfoData = stored.data(PrintInfoDataKey);
    if (!m_printInfoData.isEmpty() && !PageSetup::fromData(m_printInfoData))
        keepUnreadable(PrintInfoDataKey, m_printInfoData, "page set-up");

    if (hasAllocations) {
        for (PaymentAllocationPtr &allocation : allocations) {
            if (linking != AllocationLinking::Stored)
                continue;
            // One object serves the payment and the invoice: join the one already loaded.
            JUVPaymentAllocation *entered = JUVPaymentAllocation::paymentAllocationWithIdentifier(allocation->uniqueIdentifier());
            if (entered && entered != allocation.get() && (entered->invoiceIdentifier().isEmpty() || entered->invoiceIdentifier() == m_uniqueIdentifier))
                allocation = entered->shared_from_this();
            else if (!entered)
                JUVPaymentAllocation::addPaymentAllocation(allocation.get());
        }
        m_paymentAllocations = allocations;
    }
    // Not stored: a paid document its stored allocations settle was paid by them, so it
    // reopens when they shrink, as it would have before the reload.
    m_paidByAllocations = m_status == Paid && settledBy(m_paymentAllocations, amount());

    if (const auto identifiers = stored.strings(JobEventIDsKey))
        m_jobEventIDs = *identifiers;
    if (const auto identifiers = stored.strings(ProjectIDsKey))
        m_projectIDs = *identifiers;
    m_notes = stored.string(NotesKey);
    m_XMLString = stored.string(XMLStringKey);
    return true;
}

QVariantMap ArchivedInvoice::dictionary() const
{
    QVariantMap dictionary;
    const auto insertData = [&dictionary](const QString &key, const QByteArray &data) {
        if (!data.isNull())
            dictionary.insert(key, data);
    };
    const auto insertText = [&dictionary](const QString &key, const QString &text) {
        if (!text.isNull())
            dictionary.insert(key, text);
    };
    const auto insertDecimal = [&dictionary](const QString &key, const std::optional<Decimal> &value) {
        if (value)
            dictionary.insert(key, QVariant::fromValue(*value));
    };

    insertData(InvoiceDataKey, m_invoiceData);
    insertData(PersistentPDFDataKey, m_persistentPDFData);
    insertData(WebArchiveDataKey, m_webArchiveData);
    if (m_date.isValid())
        dictionary.insert(DateKey, m_date);
    dictionary.insert(DocumentIdentifierKey, m_uniqueIdentifier);
    insertText(InvoiceNumberKey, m_invoiceNumber);
    dictionary.insert(InvoiceAmountKey, m_invoiceAmount);
    insertText(ProjectNumberKey, m_projectNumber);
    if (m_printAttributes)
        dictionary.insert(PrintAttributesKey, *m_printAttributes);
    dictionary.insert(JobEventIDsKey, QVariant(m_jobEventIDs).toList());
    dictionary.insert(ProjectIDsKey, QVariant(m_projectIDs).toList());
    insertText(ClientIdentifierKey, m_clientIdentifier);
    insertDecimal(BalanceKey, m_balance);
    insertDecimal(Taxes1Key, m_taxes1);
    insertDecimal(Taxes2Key, m_taxes2);
    insertData(PrintInfoDataKey, m_printInfoData);
    for (auto it = m_unreadableData.cbegin(); it != m_unreadableData.cend(); ++it) {
        if (!dictionary.contains(it.key()))
            dictionary.insert(it.key(), it.value());
    }
    if (m_dueDate.isValid())
        dictionary.insert(DueDateKey, m_dueDate);
    QVariantList allocations;
    for (const PaymentAllocationPtr &allocation : m_paymentAllocations)
        allocations.append(QVariant::fromValue(ArchivablePtr(allocation)));
    dictionary.insert(PaymentAllocationsKey, KeyedArchiver::archivedValue(allocations));
    dictionary.insert(StatusKey, status());
    dictionary.insert(IsEstimateKey, m_isEstimate);
    insertText(NotesKey, notes());
    dictionary.insert(OverdueKey, overdue());
    insertText(XMLStringKey, XMLString());
    dictionary.insert(ActivityTypeKey, activityType());
    if (m_reminderIDs)
        dictionary.insert(ReminderIDsKey, *m_reminderIDs);
    return dictionary;
}

QString ArchivedInvoice::archiveClassName() const
{
    return ClassName;
}

void ArchivedInvoice::encodeWithCoder(KeyedArchiver &coder) const
{
    coder.encodeValue(dictionary(), DictionaryKey);
}

bool ArchivedInvoice::initWithCoder(KeyedUnarchiver &coder)
{
    const std::optional<QVariantMap> dictionary = StoredValues::decodeDictionary(coder, Owner);
    QString error;
    if (!dictionary)
        return false;
    if (!loadWithDictionary(*dictionary, AllocationLinking::Copy, &error)) {
        coder.fail(error);
        return false;
    }
    refreshAttributedInfo();
    return true;
}

void ArchivedInvoice::registerArchiveClasses()
{
    Archivable::registerClass<ArchivedInvoice>(ClassName);
    Archivable::registerClass<ArchivedStatement>(u"ArchivedStatement"_s, {ClassName, u"NSObject"_s});
    Archivable::registerClass<InvoiceReminder>(u"InvoiceReminder"_s, {ClassName, u"NSObject"_s});
    JUVPaymentAllocation::registerArchiveClass();
}

QStringList ArchivedInvoice::archiveClassNames()
{
    return {ClassName, u"ArchivedStatement"_s, u"InvoiceReminder"_s, u"JUVPaymentAllocation"_s};
}

bool ArchivedInvoice::writeToDisk(QString *error) const
{
    const std::optional<QString> folder = folderPath();
    if (!folder) {
        setErrorText(error, u"the invoice identifier \"%1\" is no stored identifier"_s.arg(m_uniqueIdentifier));
        return false;
    }
    if (!QFileInfo::exists(savePath()) && !QDir().mkdir(savePath())) {
        setErrorText(error, u"cannot make the folder %1"_s.arg(savePath()));
        return false;
    }
    return writeToDiskAtPath(*folder, error);
}

bool ArchivedInvoice::writeToDiskAtPath(const QString &folder, QString *error) const
{
    if (!QDir().mkpath(folder)) {
        setErrorText(error, u"cannot make the folder %1"_s.arg(folder));
        return false;
    }
    const QDir dir(folder);
    QString writeError;
    const QString attributesPath = dir.filePath(AttributesFileName);
    if (!PropertyList::writeFile(attributesPath, StoredValues::toPropertyList(dictionary()), PropertyList::Format::Xml, &writeError)) {
        qCWarning(lcModel).noquote() << fillFormat(u"Couldn't write invoice with cliend ID %@ to path %@"_s, {m_clientIdentifier, attributesPath});
        setErrorText(error, u"cannot write %1: %2"_s.arg(attributesPath, writeError));
        return false;
    }
    if (!RichTextPackage::write(dir.filePath(RichTextFileName), m_invoiceData, &writeError)) {
        qCWarning(lcModel).noquote() << fillFormat(u"Couldn't write invoice data %@ to disk"_s, {m_clientIdentifier});
        setErrorText(error, u"cannot write the rich text of invoice %1: %2"_s.arg(m_uniqueIdentifier, writeError));
        return false;
    }
    // The XML copy and the PDF are renderings of the dictionary's data; a failure is logged only.
    if (!XMLString().isNull() && !writeFileAtomically(dir.filePath(XMLFileName), XMLString().toUtf8(), &writeError))
        qCWarning(lcModel).noquote() << "cannot write the XML copy of invoice" << m_uniqueIdentifier << writeError;
    if (!m_persistentPDFData.isNull() && !writeFileAtomically(dir.filePath(PDFFileName), m_persistentPDFData, &writeError))
        qCWarning(lcModel).noquote() << "cannot write the PDF of invoice" << m_uniqueIdentifier << writeError;
    return true;
}

bool ArchivedInvoice::writeToDeleteDirectory(QString *error) const
{
    const std::optional<QString> folder = folderPath();
    const std::optional<QString> deletedFolder = PathSafety::identifierPath(deletedPath(), m_uniqueIdentifier, FolderExtension);
    if (!folder || !deletedFolder) {
        setErrorText(error, u"the invoice identifier \"%1\" is no stored identifier"_s.arg(m_uniqueIdentifier));
        return false;
    }
    if (!QDir().mkpath(deletedPath())) {
        setErrorText(error, u"cannot make the folder %1"_s.arg(deletedPath()));
        return false;
    }
    if (!writeToDiskAtPath(*deletedFolder, error))
        return false;
    // The folder of an older version, without the extension, would otherwise be read again.
    bool removed = true;
    for (const std::optional<QString> &original : {folder, PathSafety::identifierPath(savePath(), m_uniqueIdentifier)}) {
        QDir dir(*original);
        if (dir.exists() && !dir.removeRecursively())
            removed = false;
    }
    if (!removed)
        qCWarning(lcModel).noquote() << "deleted an invoice, couldn't remove original file";
    return true;
}

ArchivedInvoice *ArchivedInvoice::networkVersion()
{
    return refreshNetworkVersion(m_networkVersion ? m_networkVersion : std::make_shared<ArchivedInvoice>(), true);
}

ArchivedInvoice *ArchivedInvoice::refreshNetworkVersion(const ArchivedInvoicePtr &copy, bool keepPDF)
{
    m_networkVersion = copy;
    copy->loadWithDictionary(dictionary(), AllocationLinking::Copy);
    copy->m_invoiceData = QByteArray();
    copy->m_webArchiveData = QByteArray();
    copy->m_unreadableData.remove(InvoiceDataKey);
    copy->m_unreadableData.remove(WebArchiveDataKey);
    if (!keepPDF)
        copy->m_persistentPDFData = QByteArray();
    return copy.get();
}

// --- Account activity ---

QString ArchivedInvoice::activityType() const
{
    return isEstimate() ? ActivityTypeEstimate : ActivityTypeInvoice;
}

void ArchivedInvoice::setInvoiceNumber(const QVariant &number)
{
    if (number.typeId() == QMetaType::QString)
        m_invoiceNumber = number.toString();
    else if (!number.isValid() || number.isNull())
        m_invoiceNumber = QString();
    else
        m_invoiceNumber = QString::number(qint64(std::trunc(number.toDouble())));
}

std::optional<qint64> ArchivedInvoice::number() const
{
    return leadingIntValue(m_invoiceNumber);
}

void ArchivedInvoice::setNumber(qint64 number)
{
    m_invoiceNumber = QString::number(number);
}

QString ArchivedInvoice::displayNumber() const
{
    return QString::number(number().value_or(0));
}

void ArchivedInvoice::setInvoiceAmount(double amount)
{
    m_invoiceAmount = std::isfinite(amount) ? amount : 0.0;
    m_amount = Decimal::fromDouble(m_invoiceAmount);
}

std::optional<Decimal> ArchivedInvoice::amount() const
{
    return m_amount;
}

std::optional<Decimal> ArchivedInvoice::amountForBalance() const
{
    if (isEstimate() || isCancelled())
        return Decimal::fromInt(0);
    return amount();
}

std::optional<Decimal> ArchivedInvoice::balance() const
{
    if (isEstimate() || isCancelled())
        return Decimal::fromInt(0);
    return m_balance;
}

std::optional<Decimal> ArchivedInvoice::displayBalance() const
{
    if (isEstimate() || isCancelled())
        return std::nullopt;
    return balance();
}

Decimal ArchivedInvoice::unpaidBalance() const
{
    if (status() == Paid)
        return Decimal::fromInt(0);
    const Decimal owed = amount().value_or(Decimal::fromInt(0));
    if (m_paymentAllocations.isEmpty())
        return owed;
    return owed + sumOfAllocations(m_paymentAllocations);
}

Decimal ArchivedInvoice::payments() const
{
    return sumOfAllocations(m_paymentAllocations);
}

std::optional<Decimal> ArchivedInvoice::totalTaxes() const
{
    return taxes1().value_or(Decimal::fromInt(0)) + taxes2().value_or(Decimal::fromInt(0));
}

void ArchivedInvoice::setTaxes1Value(const QVariant &value)
{
    m_taxes1 = value.isValid() ? std::optional<Decimal>(makeDecimalFromNumber(value)) : std::nullopt;
}

void ArchivedInvoice::setTaxes2Value(const QVariant &value)
{
    m_taxes2 = value.isValid() ? std::optional<Decimal>(makeDecimalFromNumber(value)) : std::nullopt;
}

void ArchivedInvoice::updateStatus()
{
    // A canceled document bills nothing: no allocation makes it paid again.
    if (m_status == Canceled)
        return;
    if (settledBy(m_paymentAllocations, amount())) {
        m_status = Paid;
        m_paidByAllocations = true;
    } else if (m_paidByAllocations) {
        // Its allocations paid it and no longer do: it is open again.
        m_status = Open;
        m_paidByAllocations = false;
    } else if (m_paymentAllocations.isEmpty() || m_status == Paid) {
        return; // a document marked paid by hand stays as it is
    } else {
        m_status = Open;
    }
}

void ArchivedInvoice::setPaid(bool paid)
{
    if (paid)
        setStatus(Paid);
    else if (status() == Paid)
        setStatus(Open);
}

bool ArchivedInvoice::overdue() const
{
    if (isEstimate())
        return false;
    const QDateTime due = dueDate();
    if (!due.isValid() || due >= Clock::current().now())
        return false;
    return status() == Open;
}

int ArchivedInvoice::daysOverdue() const
{
    const QDateTime due = dueDate();
    if (!due.isValid())
        return 0;
    const QDate dueDay = CalendarDate::calendarDate(due).date();
    return int(dueDay.daysTo(Clock::current().now().toLocalTime().date()));
}

void ArchivedInvoice::insertObjectInPaymentAllocationsAtIndex(const PaymentAllocationPtr &allocation, qsizetype index)
{
    if (!allocation)
        return;
    if (index < 0 || index > m_paymentAllocations.size())
        index = m_paymentAllocations.size();
    m_paymentAllocations.insert(index, allocation);
    updateStatus();
}

bool ArchivedInvoice::removePaymentAllocationWithId(const QString &identifier)
{
    const qsizetype index = indexOfObjectWithIdentifier(m_paymentAllocations, identifier);
    if (index < 0)
        return false;
    m_paymentAllocations.removeAt(index);
    return true;
}

bool ArchivedInvoice::setInvoicedJobEventsStatus(int paidState) const
{
    // Looked up first so that the projects' job events are in the class-wide table.
    QList<ProjectPtr> projects;
    for (const QString &identifier : m_projectIDs) {
        if (ProjectPtr project = Project::projectForId(identifier))
            projects.append(project);
    }
    for (const QString &identifier : m_jobEventIDs) {
        if (JobEventGroup *event = JobEventGroup::jobEventForId(identifier))
            event->setJobEventPaid(paidState);
    }
    bool written = true;
    for (const ProjectPtr &project : std::as_const(projects))
        written = project->writeProjectToDisk() && written;
    return written;
}

bool ArchivedInvoice::setInvoicedJobEventsPaidStatus(bool paid) const
{
    return setInvoicedJobEventsStatus(paid ? JobEventGroup::Paid : JobEventGroup::Invoiced);
}

// --- Document data ---

PageSetup ArchivedInvoice::printInfo() const
{
    if (!m_printInfoData.isEmpty()) {
        if (std::optional<PageSetup> setup = PageSetup::fromData(m_printInfoData))
            return *setup;
    }
    return PageSetup::shared();
}

void ArchivedInvoice::setPrintInfo(const std::optional<PageSetup> &setup)
{
    m_printInfoData = setup ? setup->data() : QByteArray();
    m_unreadableData.remove(PrintInfoDataKey);
}

void ArchivedInvoice::setInvoiceData(const QByteArray &data)
{
    m_invoiceData = data;
    m_unreadableData.remove(InvoiceDataKey);
}

void ArchivedInvoice::setWebArchiveData(const QByteArray &data)
{
    m_webArchiveData = data;
    m_unreadableData.remove(WebArchiveDataKey);
}

// --- Display and export texts ---

QString ArchivedInvoice::typeName() const
{
    return isEstimate() ? tr("Estimate") : tr("Invoice");
}

QString ArchivedInvoice::statusName() const
{
    if (isEstimate())
        return {};
    if (overdue())
        return tr("Overdue");
    switch (status()) {
    case Paid:
        return tr("Paid");
    case Open:
        return tr("Open");
    default:
        return tr("Canceled");
    }
}

QString ArchivedInvoice::amountText(const std::optional<Decimal> &amount)
{
    return amount ? localizedString(*amount) : QString();
}

QString ArchivedInvoice::headerText() const
{
    if (isEstimate())
        return fillFormat(tr("%@ :: %@"), {typeName(), amountText(amount())});
    return fillFormat(tr("%@ :: %@ :: %@"), {typeName(), statusName(), amountText(amount())});
}

QString ArchivedInvoice::shortDateString() const
{
    return CalendarDate::localizedShortFormatString(date());
}

QString ArchivedInvoice::allocateDisplayInfo() const
{
    return fillFormat(tr("%@ %@ %@"), {typeName(), displayNumber(), amountText(amount())});
}

QColor ArchivedInvoice::textColor() const
{
    return overdue() ? QColor(Qt::red) : QColor(Qt::black);
}

AccountActivity::Image ArchivedInvoice::image() const
{
    if (overdue())
        return {u"alert.png"_s, QSize(20, 20)};
    return {isEstimate() ? u"template_editor.png"_s : u"Invoice_simple.png"_s, QSize(20, 20)};
}

QString ArchivedInvoice::deleteMessageTitle() const
{
    return tr("Delete Invoice");
}

QString ArchivedInvoice::deleteMessage() const
{
    return tr("Are you sure you want to delete the selected invoice?  This action can not be undone.");
}

QString ArchivedInvoice::previewTabViewIdentifier() const
{
    return PreviewTabViewIdentifier;
}

QTextCharFormat ArchivedInvoice::mainTitleAttributes()
{
    static const QTextCharFormat format = [] {
        QTextCharFormat f;
        f.setFontPointSize(11);
        f.setFontWeight(QFont::Bold);
        f.setForeground(QColor(Qt::black));
        return f;
    }();
    return format;
}

namespace {
QTextCharFormat labelFormat(const QColor &color)
{
    QTextCharFormat format;
    format.setFontPointSize(11);
    format.setForeground(color);
    return format;
}
} // namespace

QTextCharFormat ArchivedInvoice::subTitleAttributes()
{
    static const QTextCharFormat format = labelFormat(QColor::fromRgbF(0.5f, 0.5f, 0.5f));
    return format;
}

QTextCharFormat ArchivedInvoice::blueSubTitleAttributes()
{
    static const QTextCharFormat format = labelFormat(QColor::fromRgbF(0.1f, 0.3f, 0.8f, 1.0f));
    return format;
}

QTextCharFormat ArchivedInvoice::alertSubTitleAttributes()
{
    static const QTextCharFormat format = labelFormat(QColor::fromRgbF(0.8f, 0.2f, 0.2f, 1.0f));
    return format;
}

AttributedText ArchivedInvoice::balanceText(const QDateTime &date, const std::optional<Decimal> &balance)
{
    AttributedText text(CalendarDate::localizedShortFormatString(date), blueSubTitleAttributes());
    if (balance)
        text.append(fillFormat(u"\n%@"_s, {localizedString(*balance)}), subTitleAttributes());
    return text;
}

void ArchivedInvoice::refreshAttributedBalance()
{
    setAttributedBalance(balanceText(date(), displayBalance()));
}

AttributedText ArchivedInvoice::openDetailLine(const QString &amountText) const
{
    if (overdue()) {
        const int days = daysOverdue();
        if (days == 0)
            return AttributedText(fillFormat(tr("%@ due today"), {amountText}), alertSubTitleAttributes());
        const QString format = days == 1 ? tr("%@ %d day overdue") : tr("%@ %d days overdue");
        return AttributedText(fillFormat(format, {amountText, QString::number(days)}), alertSubTitleAttributes());
    }
    if (dueDate().isValid())
        return AttributedText(fillFormat(tr("%@ due on %@"), {amountText, CalendarDate::localizedShortFormatString(dueDate())}), subTitleAttributes());
    return AttributedText(fillFormat(tr("%@ has no due date"), {amountText}), subTitleAttributes());
}

void ArchivedInvoice::refreshAttributedInfo()
{
    refreshAttributedBalance();
    if (isEstimate()) {
        refreshAttributedInfoForEstimate();
        return;
    }
    const QString type = typeName();
    const QString number = invoiceNumber();
    const QString amount = amountText(this->amount());
    AttributedText info;
    switch (status()) {
    case Paid:
        info.append(fillFormat(tr("%@ %@\n"), {type, number}), mainTitleAttributes());
        info.append(fillFormat(tr("%@ paid"), {amount}), subTitleAttributes());
        break;
    case Open:
        info.append(fillFormat(tr("%@ %@ (%@)\n"), {type, number, statusName()}), mainTitleAttributes());
        info.append(openDetailLine(amount));
        break;
    default:
        info.append(fillFormat(tr("%@ %@ %@"), {type, number, statusName()}), mainTitleAttributes());
        break;
    }
    setAttributedInfo(info);
}

void ArchivedInvoice::refreshAttributedInfoForEstimate()
{
    const QString type = typeName();
    const QString number = invoiceNumber().isNull() ? u""_s : invoiceNumber();
    const QString amount = amountText(this->amount());
    AttributedText info;
    if (status() == Canceled) {
        info.append(fillFormat(tr("%@ %@"), {type, number}), mainTitleAttributes());
    } else {
        info.append(fillFormat(tr("%@ %@\n"), {type, number}), mainTitleAttributes());
        info.append(status() == Paid ? fillFormat(tr("%@ paid"), {amount}) : amount, subTitleAttributes());
    }
    setAttributedInfo(info);
}

QString ArchivedInvoice::IIFTrnsType() const
{
    return u"INVOICE"_s;
}

QString ArchivedInvoice::IIFDate() const
{
    return CalendarDate::localizedShortFormatString(date());
}

QString ArchivedInvoice::IIFAccount() const
{
    return tr("Accounts Receivable");
}

QString ArchivedInvoice::IIFClientName() const
{
    return billedClientName();
}

QString ArchivedInvoice::IIFAmount() const
{
    return amountText(amount());
}

QString ArchivedInvoice::IIFPaid() const
{
    return paid() ? u"Y"_s : u"N"_s;
}

QString ArchivedInvoice::IIFDueDate() const
{
    return CalendarDate::localizedShortFormatString(dueDate());
}

QVariantMap ArchivedInvoice::recordInfo() const
{
    QVariantMap info{
        {DocumentIdentifierKey, uniqueIdentifier()},
        {ActivityTypeKey, activityType()},
        {InvoiceNumberKey, invoiceNumber().isNull() ? u""_s : invoiceNumber()},
    };
    if (!clientIdentifier().isNull())
        info.insert(ClientIdentifierKey, clientIdentifier());
    return info;
}

QVariantMap ArchivedInvoice::statementInfo() const
{
    return valuesForKeysWithNullMarkers(StatementInfoKeys);
}

QVariantMap ArchivedInvoice::openStatusInfo() const
{
    QVariantMap info{{TypeKey, u"Invoice"_s}};
    if (dueDate().isValid())
        info.insert(DueDateKey, dueDate());
    if (!uniqueIdentifier().isNull())
        info.insert(DocumentIdentifierKey, uniqueIdentifier());
    if (const std::optional<Decimal> value = amount())
        info.insert(InvoiceAmountKey, QVariant::fromValue(*value));
    return info;
}

// --- Scripting ---

void ArchivedInvoice::setInvoiceNumberFromScript(const QString &number) const
{
    ConnectionHooks::current().accountActivityWithId(uniqueIdentifier(), number, InvoiceNumberKey, clientIdentifier());
}

QVariant ArchivedInvoice::handleEmailAsPDFUsingMail() const
{
    DocumentProductionHooks::current().emailAsPDFAttachmentUsingMail(*this);
    return {};
}

QString ArchivedInvoice::XMLPath() const
{
    if (XMLString().isNull()) {
        qCWarning(lcModel).noquote() << fillFormat(u"xml string is nil for the invoice with id %@"_s, {uniqueIdentifier()});
        return {};
    }
    const std::optional<QString> path = PathSafety::identifierPath(PathSafety::privateTemporaryFolder(), uniqueIdentifier(), u"xml"_s);
    QString error;
    if (!path || !writeFileAtomically(*path, XMLString().toUtf8(), &error)) {
        qCWarning(lcModel).noquote() << "cannot write the XML copy of invoice" << uniqueIdentifier() << error;
        return {};
    }
    return *path;
}
