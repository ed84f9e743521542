// The requests that read a client's account (its documents and payments) and the number
// the next invoice takes.

#include "network/ServerController.h"

#include "foundation/KeyedArchiver.h"
#include "foundation/KeyedUnarchiver.h"
#include "model/AccountActivity.h"
#include "model/ArchivedInvoice.h"
#include "model/Client.h"
#include "model/ClientList.h"
#include "network/ZYREncrypt.h"
#include "spec/ClientSpec.h"

namespace {

// The copy of an activity that travels, kept alive by the activity that holds it.
ArchivablePtr travellingCopy(const AccountActivityPtr &activity)
{
    // A null activity, or a network version that is not Archivable, gives null. The pointer
    // returned points at the copy but shares the activity's ownership count, so the copy must
    // belong to the activity and is not deleted on its own.
    auto *copy = activity ? dynamic_cast<Archivable *>(activity->networkVersion()) : nullptr;
    return copy ? ArchivablePtr(activity, copy) : nullptr;
}

QByteArray encryptedActivities(const QList<AccountActivityPtr> &activities)
{
    QVariantList copies;
    for (const AccountActivityPtr &activity : activities) {
        // An activity without an archivable version is left out, so the list sent can be shorter
        // than the one given.
        if (const ArchivablePtr copy = travellingCopy(activity))
            copies.append(QVariant::fromValue(copy));
    }
    return ZYREncrypt::encryptObject(copies, ZYREncrypt::password(ZYREncrypt::Role::AccountActivity));
}

// A client of the table; never All Clients nor a group.
ClientPtr accountClient(const QString &identifier)
{
    ClientEntryPtr entry = identifier.isEmpty() ? nullptr : Client::clientForId(identifier);
    // All Clients is refused by its own test; another entry that is no Client becomes null in the
    // cast below.
    if (!entry || entry->isAllClient())
        return nullptr;
    return std::dynamic_pointer_cast<Client>(entry);
}

QVariantList archivedDocuments(const QList<ArchivedInvoicePtr> &documents)
{
    QVariantList list;
    for (const ArchivedInvoicePtr &document : documents)
        list.append(QVariant::fromValue<ArchivablePtr>(document));
    return list;
}

// An invoice number as a peer sends it: a whole number or the text of one.
bool isInvoiceNumber(const QVariant &value)
{
    // Text must parse as a whole number: "42" passes, "4.2" does not. Bool is kept out because it
    // would convert to 0 or 1 and pass. A double passes when it equals its own conversion to a
    // whole number, so 12.0 does and 12.5 does not. The last line refuses negatives such as -1.
    bool whole = false;
    if (value.typeId() == QMetaType::QString)
        value.toString().toLongLong(&whole);
    else if (value.typeId() != QMetaType::Bool)
        whole = value.canConvert<qlonglong>() && value.toDouble() == double(value.toLongLong());
    return whole && value.toLongLong() >= 0;
}

} // namespace

void ServerController::registerAccountRequests()
{
    namespace Ops = NetServerOps;

    m_dispatch.handle<Ops::accountActivitiesForClientWithId>([](NetRequestContext &, const QString &clientId) {
        const ClientPtr client = accountClient(clientId);
        // An unknown client gives no bytes, while a known one without activities still gets an
        // encrypted empty list.
        return client ? encryptedActivities(client->accountActivities()) : QByteArray();
    });

    m_dispatch.handle<Ops::accountActivitiesForClientsWithIdData>([this](NetRequestContext &context, const QByteArray &data, const QString &) {
        const QVariant identifiers = data.isEmpty() ? QVariant() : KeyedUnarchiver::unarchivedValue(data).value_or(QVariant());
        // Tested before toStringList, which would turn a single string into a list of one. Data
        // that is empty, does not unarchive or holds another type ends the request without a call
        // to the requester.
        if (identifiers.typeId() != QMetaType::QVariantList && identifiers.typeId() != QMetaType::QStringList)
            return;
        const QList<AccountActivityPtr> activities = ClientList::sharedInstance().activitiesForClientsWithIds(identifiers.toStringList());
        // The answer goes back as a call on the requester's proxy, not as this handler's result;
        // when no activities are found it carries empty bytes.
        requester(context).answering().setAccountActivities(activities.isEmpty() ? QByteArray() : encryptedActivities(activities));
    });

    m_dispatch.handle<Ops::beginFetchForAccountActivitiesForClientWithId>([this](NetRequestContext &context, const QString &clientId, const QString &) {
        const ClientPtr client = accountClient(clientId);
        if (!client)
            return;
        const NetClientProxy proxy = requester(context).answering();
        const QString password = ZYREncrypt::password(ZYREncrypt::Role::AccountActivity);
        // Sends one call per activity instead of one list, each encrypted alone and accompanied by
        // the client's identifier. A client without activities causes no call.
        for (const AccountActivityPtr &activity : client->accountActivities()) {
            if (const ArchivablePtr copy = travellingCopy(activity))
                proxy.insertAccountActivity(ZYREncrypt::encryptObject(QVariant::fromValue(copy), password), clientId);
        }
    });

    m_dispatch.handle<Ops::invoiceDataForArchivedInvoiceWithId>([](NetRequestContext &, const QString &documentId, const QString &) {
        const ArchivedInvoicePtr document = documentId.isEmpty() ? nullptr : ArchivedInvoice::archivedInvoiceForId(documentId);
        if (!document)
            return QByteArray();
        const QVariantMap data{{QStringLiteral("invoiceData"), document->invoiceData()},
                               {QStringLiteral("webArchiveData"), document->webArchiveData()},
                               {QStringLiteral("persistentPDFData"), document->persistentPDFData()}};
        return ZYREncrypt::encryptObject(data, ZYREncrypt::password(ZYREncrypt::Role::AccountActivity));
    });

    m_dispatch.handle<Ops::archivedInvoicesAndEstimatesForClientWithId>([](NetRequestContext &, const QString &clientId, const QString &) {
        const ClientPtr client = accountClient(clientId);
        if (!client)
            return QByteArray();
        const QVariantMap history{{QStringLiteral("invoices"), archivedDocuments(client->invoices())},
                                  {QStringLiteral("estimates"), archivedDocuments(client->estimates())}};
        return KeyedArchiver::archivedDictionary(history);
    });

    m_dispatch.handle<Ops::nextInvoiceNumberData>([](NetRequestContext &) {
        // The number goes out as lastInvoiceNumber holds it, with nothing added; an invalid value
        // is answered with empty bytes.
        const QVariant number = ClientList::sharedInstance().lastInvoiceNumber();
        return number.isValid() ? KeyedArchiver::archivedValue(number) : QByteArray();
    });

    m_dispatch.handle<Ops::setNextInvoiceNumberData>([](NetRequestContext &, const QByteArray &data, const QString &) {
        const QVariant number = data.isEmpty() ? QVariant() : KeyedUnarchiver::unarchivedValue(data).value_or(QVariant());
        // Data that is empty or does not unarchive has become an invalid value by now, which this
        // test refuses, so the stored number stays as it was.
        if (!isInvoiceNumber(number))
            return;
        ClientList &list = ClientList::sharedInstance();
        // A number sent as text is stored as a number, "0042" as 42, and the list is written out
        // at once.
        list.setLastInvoiceNumber(number.toLongLong());
        list.writeToDisk();
    });
}
