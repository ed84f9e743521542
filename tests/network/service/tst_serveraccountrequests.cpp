/*
 * Sends account requests to a running service through a client proxy and checks what they leave
 * behind: the answer, the pushes recorded at the connected clients, the model objects in memory
 * and the files on disk. A test builds its own Session, which stores the data first and then
 * starts the service on it. Requests and their checks share one process, so a test can look
 * straight at the objects the service changed. The client list and the client, document, project
 * and event tables are process-wide; a test that wants to see what a restart would read empties
 * them first and loads again.
 */
#include "NetTestSupport.h"
#include "tests/model/ClientTestSupport.h"

#include "foundation/objects/IdentifierRegistry.h"
#include "foundation/plist/KeyedArchiver.h"
#include "foundation/plist/KeyedUnarchiver.h"
#include "model/accounts/ArchivedStatement.h"
#include "model/accounts/InvoiceReminder.h"
#include "model/jobevents/JobEventFactory.h"
#include "transfer/ValueCopies.h"
#include "transfer/clients/ClientSpec.h"
#include "transfer/jobevents/JobEventSpecFactory.h"
#include "transfer/projects/ProjectSpec.h"

#include <QtTest>

namespace {

// Ann's account holds the invoice 41 (100, billing the invoiced events "Design" and
// "Build" of her project "Site"), an estimate (30) and a payment (-40, all of it paying the
// invoice); Bob's account is empty; Cy's holds an invoice and a payment of its own. All of
// it is on disk and served to the client "me", alone or with others on a network service.
struct Session : ServiceClient
{
    // The order matters: archive classes are registered before anything is loaded, clients exist
    // before work and documents refer to them, and the service starts last, on data that is
    // complete in memory and on disk. Pass true for network in tests that connect further clients
    // through the services member.
    explicit Session(bool network = false)
    {
        ArchivedInvoice::registerArchiveClasses();
        JobEventFactory::registerArchiveClasses();
        ClientSpec::registerArchiveClasses();
        ClientList::sharedInstance().loadClients();
        for (const ClientPtr &client : {ann, bob, cy}) {
            client->setLastName(client == ann ? QStringLiteral("Lee") : client == bob ? QStringLiteral("Roe") : QStringLiteral("Cy"));
            Client::addClient(client);
            ClientList::sharedInstance().insertInClients(client, -1);
        }
        site = ClientFixture::storedProject(QStringLiteral("Site"), ann->uniqueIdentifier());
        ann->insertInProjects(site, 0);
        for (const QString &name : {QStringLiteral("Design"), QStringLiteral("Build")}) {
            JobEventPtr event = JobEventFactory::jobEventByType(JobEventGroup::TimedType);
            event->setJobEventName(name);
            // Invoiced is what is set, but the events read back as Paid: refusals() compares the
            // events it left alone with Paid. A test that needs another starting state has to set
            // it itself.
            event->setJobEventPaid(JobEventGroup::Invoiced);
            site->insertInJobEvents(event, -1);
            events.append(event);
        }
        // Written after both events are inserted, so the project's file holds them;
        // invoiceStatus() later reads the project back from this file.
        site->writeProjectToDisk();

        // document() has already written the invoice, so the number, the event identifiers and the
        // project identifiers set below reach its folder with the write that pay() does.
        invoice = document(ann, 100);
        invoice->setInvoiceNumber(41);
        invoice->setJobEventIDs({events.at(0)->uniqueIdentifier(), events.at(1)->uniqueIdentifier()});
        invoice->setProjectIDs({site->uniqueIdentifier()});
        estimate = document(ann, 30);
        estimate->setIsEstimate(true);
        // The estimate was written by document() before it was marked as one, so it has to be
        // written a second time.
        estimate->writeToDisk();
        // Of the invoice's 100 this pays 40 and leaves 60 open, which is the amount
        // accountAnswer() pays to turn the invoice to Paid.
        payment = pay(ann, invoice, QStringLiteral("-40"));
        foreignInvoice = document(cy, 70);
        foreignPayment = pay(cy, foreignInvoice, QStringLiteral("-10"));
        // In spite of its name this value is the next number to give out: 42 follows the invoice
        // numbered 41. The tests of numbers, deletions and refusals all start from this 42.
        ClientList::sharedInstance().setLastInvoiceNumber(42);
        ClientList::sharedInstance().writeToDisk();
        start(network);
    }

    ~Session()
    {
        // The service stops before the job event table is emptied. The members, the data folder
        // among them, are destroyed after this body has run.
        stop();
        JobEventGroup::removeAllJobEvents();
    }

    // A document of the client, in its folder, its list and the document table.
    ArchivedInvoicePtr document(const ClientPtr &client, double amount)
    {
        // The document is complete, owner included, before it is written. The client itself
        // receives just the identifier, so the document must also be in the table for the account
        // to find the object.
        auto stored = ClientFixture::storedDocument(amount, kClientTestNow.addDays(-3));
        stored->setClientIdentifier(client->uniqueIdentifier());
        stored->writeToDisk();
        ArchivedInvoice::addArchivedInvoice(stored);
        client->insertInInvoiceIds(stored->uniqueIdentifier(), -1);
        return stored;
    }

    // A payment of the client paying `amount` of the invoice, stored on both sides.
    PaymentPtr pay(const ClientPtr &client, const ArchivedInvoicePtr &paid, const QString &amount)
    {
        // Amounts of payments are negative, and the allocation takes the same amount as the
        // payment, so nothing of the payment is left unallocated.
        PaymentPtr made = ClientFixture::payment(amount, kClientTestNow.addDays(-1));
        auto allocation = std::make_shared<JUVPaymentAllocation>();
        allocation->setAmount(Decimal::fromString(amount));
        allocation->setInvoiceIdentifier(paid->uniqueIdentifier());
        made->insertObjectInPaymentAllocationsAtIndex(allocation, 0);
        client->insertObjectInPaymentsAtIndex(made, -1);
        // The allocation reaches the invoice through the invoice identifier set above. Both writes
        // follow this step, so that the client's payments and the invoice's folder store the same
        // link.
        allocation->associateWithArchivedInvoice();
        client->writePaymentsToDisk();
        paid->writeToDisk();
        return made;
    }

    // A snapshot of the files below the test's root. Tests take one before and one after a
    // request: equal snapshots mean that the request left the disk alone.
    QMap<QString, QByteArray> files() const { return fileStamps({data.root()}); }

    // A second client of a network session, registered as "other".
    bool connectOther()
    {
        // The client is kept in the session so that its recorded pushes can still be read after
        // the request. It needs the services of a session started with network set to true.
        other = std::make_unique<RemoteClient>(*services, ServiceFixture::Transport::InProcess, QStringLiteral("other"), QStringLiteral("Bob"));
        return other->registered;
    }

    // Declared before the model objects, so it is constructed before them and destroyed after
    // them.
    ClientFixture data;
    ClientPtr ann = std::make_shared<Client>();
    ClientPtr bob = std::make_shared<Client>();
    ClientPtr cy = std::make_shared<Client>();
    ProjectPtr site;
    QList<JobEventPtr> events;
    ArchivedInvoicePtr invoice, estimate, foreignInvoice;
    PaymentPtr payment, foreignPayment;
    std::unique_ptr<RemoteClient> other;
};

// The requester's identifier handed to the requests. It has to be the one the session itself is
// registered with, or the answers would not arrive in its pushes.
const QString kMe = QStringLiteral("me");

QByteArray encryptedInfo(const QVariantMap &info)
{
    // Info dictionaries travel under the AccountActivity password, the same one that activityIds()
    // uses for the lists coming back.
    return ZYREncrypt::encryptObject(info, ZYREncrypt::password(ZYREncrypt::Role::AccountActivity));
}

QByteArray encryptedDocument(const ArchivedInvoicePtr &document)
{
    // Whole documents use the Project password, unlike the info dictionaries. The pointer is
    // wrapped as an ArchivablePtr because the encryption takes a variant, and the receiver gets an
    // object of the document's own class.
    return ZYREncrypt::encryptObject(QVariant::fromValue<ArchivablePtr>(document), ZYREncrypt::password(ZYREncrypt::Role::Project));
}

// Whether a request failed: a failure or a NO reached the requester.
template<typename R>
bool failed(const NetResult<R> &result)
{
    if constexpr (std::is_same_v<R, bool>)
        return !result.valueOr(true);
    else
        return !result.ok();
}

QVariantMap allocationInfo(const QString &identifier, const QString &invoiceId, const QString &amount)
{
    // The amount goes out as a double, after being read as an exact decimal from its text.
    return {{QStringLiteral("uniqueIdentifier"), identifier},
            {QStringLiteral("invoiceIdentifier"), invoiceId},
            {QStringLiteral("amount"), Decimal::fromString(amount).toDouble()}};
}

QVariantMap paymentInfo(const QString &amount, const QVariantList &allocations, const QString &identifier = {})
{
    QVariantMap info{{QStringLiteral("activityType"), AccountActivity::ActivityTypePayment},
                     {QStringLiteral("amount"), Decimal::fromString(amount).toDouble()},
                     {QStringLiteral("dateReceived"), kClientTestNow},
                     {QStringLiteral("paymentAllocations"), allocations}};
    // Without an identifier the info describes a payment that is still to be created. Replacing a
    // payment, or trying a taken identifier, needs the key.
    if (!identifier.isEmpty())
        info.insert(QStringLiteral("uniqueIdentifier"), identifier);
    return info;
}

qsizetype positionOfActivity(const QList<AccountActivityPtr> &activities, const QString &identifier)
{
    // The search goes by identifier and not by pointer, since a request may have put another
    // object in the place of the old one. An identifier the account lacks gives -1.
    for (qsizetype i = 0; i < activities.size(); ++i) {
        if (activities.at(i)->uniqueIdentifier() == identifier)
            return i;
    }
    return -1;
}

QStringList activityIdsOf(const QList<AccountActivityPtr> &activities)
{
    QStringList ids;
    for (const AccountActivityPtr &activity : activities)
        ids.append(activity->uniqueIdentifier());
    // Sorted, so that two lists compare equal whatever order the account returned them in;
    // refusals() wants to know which activities are there, not where.
    ids.sort();
    return ids;
}

QList<int> paidStates(const QList<JobEventPtr> &events)
{
    QList<int> states;
    for (const JobEventPtr &event : events)
        states.append(event->jobEventPaid());
    return states;
}

QStringList activityClasses()
{
    // Documents and payments share one account list, so a reader has to allow the classes of both
    // kinds.
    return ArchivedInvoice::archiveClassNames() + JUVPayment::archiveClassNames();
}

// The identifiers of the activities in an encrypted list; nothing for no list.
std::optional<QStringList> activityIds(const QByteArray &data)
{
    // Data that does not decrypt and data that holds something other than a list both give
    // nullopt. An empty list gives an empty QStringList, which lets the tests tell an empty
    // account from no answer.
    const std::optional<QVariant> list = ZYREncrypt::decryptData(data, ZYREncrypt::password(ZYREncrypt::Role::AccountActivity), activityClasses());
    if (!list || list->typeId() != QMetaType::QVariantList)
        return std::nullopt;
    QStringList ids;
    for (const QVariant &entry : list->toList()) {
        // An entry that is no activity adds an empty string instead of being skipped, so the count
        // stays that of the list and a comparison with real identifiers fails.
        const auto *activity = dynamic_cast<const AccountActivity *>(entry.value<ArchivablePtr>().get());
        ids.append(activity ? activity->uniqueIdentifier() : QString());
    }
    return ids;
}

} // namespace

// The account reads and the next invoice number.
class TestServerAccountRequests : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls these slots in the order of their declaration. They do not build on one
    // another, as each creates a fresh Session.
    void readingAnAccount();
    void accountsOfSeveralClients();
    void storedDocumentData();
    // A slot whose name ends in _data fills the table for the slot of the same name without it,
    // which then runs once for each row.
    void nextInvoiceNumber_data();
    void nextInvoiceNumber();
    void invoiceStatus_data();
    void invoiceStatus();
    void deletingDocuments_data();
    void deletingDocuments();
    void accountAnswer_data();
    void accountAnswer();
    void replacingPayment();
    void singleValues_data();
    void singleValues();
    void settingDocuments_data();
    void settingDocuments();
    void archivedDocumentChanges();
    void aPaidInvoiceReachesThoseWhoSeeItsClient_data();
    void aPaidInvoiceReachesThoseWhoSeeItsClient();
    void refusals_data();
    void refusals();
    void overTls();
};

// Reads Ann's account in three ways, as one encrypted list, as a series of pushes and as the
// invoice history, and checks that they agree on what she has.
void TestServerAccountRequests::readingAnAccount()
{
    Session session;
    QVERIFY(session.registered);
    const auto first = session.server.accountActivitiesForClientWithId(session.ann->uniqueIdentifier());
    QVERIFY2(first.ok(), qPrintable(first.error()));
    const QString me = QStringLiteral("me");
    const QStringList all{session.invoice->uniqueIdentifier(), session.estimate->uniqueIdentifier(), session.payment->uniqueIdentifier()};

    const std::optional<QStringList> ann = activityIds(session.server.accountActivitiesForClientWithId(session.ann->uniqueIdentifier()).valueOr({}));
    QVERIFY(ann);
    // Compared as sets, because the order in which the account lists its activities is not fixed
    // here. That order is kept in ann and checked against the pushes further down.
    QCOMPARE(QSet<QString>(ann->cbegin(), ann->cend()), QSet<QString>(all.cbegin(), all.cend()));
    // An empty account is an empty list; an unknown client is no answer.
    QCOMPARE(activityIds(session.server.accountActivitiesForClientWithId(session.bob->uniqueIdentifier()).valueOr({})), QStringList());
    QVERIFY(refused(session.server.accountActivitiesForClientWithId(QStringLiteral("no-such-client"))));
    // The identifier standing for all clients names no single account, so this request refuses it
    // like an unknown one.
    QVERIFY(refused(session.server.accountActivitiesForClientWithId(ClientSpec::AllClientIdentifier)));

    // One push a activity, in the account's order, each with the client's id.
    session.server.beginFetchForAccountActivitiesForClientWithId(session.ann->uniqueIdentifier(), me);
    // Three pushes for the invoice, the estimate and the payment. They are there as soon as the
    // call returns, so the test does not wait.
    QCOMPARE(session.pushes->operations(), QStringList(3, QStringLiteral("insertAccountActivity:withClientId:")));
    QStringList fetched;
    for (const RecordingPushes::Record &record : std::as_const(session.pushes->records)) {
        QCOMPARE(record.arguments.at(1).toString(), session.ann->uniqueIdentifier());
        const QVariant activity
            = ZYREncrypt::decryptData(record.arguments.at(0).toByteArray(), ZYREncrypt::password(ZYREncrypt::Role::AccountActivity), activityClasses())
                  .value_or(QVariant());
        fetched.append(dynamic_cast<const AccountActivity *>(activity.value<ArchivablePtr>().get())->uniqueIdentifier());
    }
    // This is a comparison of lists and not of sets: the pushes have to come in the same order as
    // the list read above.
    QCOMPARE(fetched, *ann);

    // The invoice history: the invoices and the estimates apart.
    const QVariantMap history
        = KeyedUnarchiver::unarchivedDictionary(session.server.archivedInvoicesAndEstimatesForClientWithId(session.ann->uniqueIdentifier(), me).valueOr({}),
                                                nullptr, ArchivedInvoice::archiveClassNames())
              .value_or(QVariantMap());
    // The payment appears in neither list, and each document in one: of Ann's three activities the
    // history holds one invoice and one estimate.
    QCOMPARE(history.value(QStringLiteral("invoices")).toList().size(), 1);
    QCOMPARE(history.value(QStringLiteral("estimates")).toList().size(), 1);
    const auto *estimate = dynamic_cast<const ArchivedInvoice *>(history.value(QStringLiteral("estimates")).toList().first().value<ArchivablePtr>().get());
    QVERIFY(estimate);
    // Both kinds are of class ArchivedInvoice, so the cast alone does not show that the right
    // document is in the list; the identifier does.
    QCOMPARE(estimate->uniqueIdentifier(), session.estimate->uniqueIdentifier());
}

// Asks for several accounts in one request, whose answer arrives as a push and not as a return
// value.
void TestServerAccountRequests::accountsOfSeveralClients()
{
    Session session;
    const QString me = QStringLiteral("me");
    session.server.accountActivitiesForClientsWithIdData(
        KeyedArchiver::archivedValue(QStringList{session.bob->uniqueIdentifier(), session.ann->uniqueIdentifier()}), me);
    QCOMPARE(session.pushes->operations(), QStringList{QStringLiteral("setAccountActivities:")});
    // Bob adds nothing, so the three are Ann's invoice, estimate and payment, joined into one
    // list.
    QCOMPARE(activityIds(session.pushes->records.first().arguments.at(0).toByteArray()).value_or(QStringList()).size(), 3);

    // No activities: the push carries none; no list at all: nothing happens.
    session.pushes->records.clear();
    session.server.accountActivitiesForClientsWithIdData(KeyedArchiver::archivedValue(QStringList{session.bob->uniqueIdentifier()}), me);
    QCOMPARE(session.pushes->operations(), QStringList{QStringLiteral("setAccountActivities:")});
    // The argument may arrive as a null variant or as empty bytes; both count as carrying no
    // activities.
    QVERIFY(session.pushes->records.first().arguments.at(0).isNull() || session.pushes->records.first().arguments.at(0).toByteArray().isEmpty());
    session.pushes->records.clear();
    session.server.accountActivitiesForClientsWithIdData(QByteArray(), me);
    // The data unarchives well but holds a string. It is treated like missing data, so not even an
    // empty push goes out.
    session.server.accountActivitiesForClientsWithIdData(KeyedArchiver::archivedValue(QStringLiteral("not a list")), me);
    QCOMPARE(session.pushes->operations(), QStringList());
}

// Fetches the bulky parts of a document, which are asked for by the document's identifier alone,
// without a client.
void TestServerAccountRequests::storedDocumentData()
{
    Session session;
    const QVariant data
        = ZYREncrypt::decryptData(session.server.invoiceDataForArchivedInvoiceWithId(session.invoice->uniqueIdentifier(), QStringLiteral("me")).valueOr({}),
                                  ZYREncrypt::password(ZYREncrypt::Role::AccountActivity))
              .value_or(QVariant());
    // QVariantMap keeps its keys sorted, so the list can be compared as it stands. Another key in
    // the answer would fail the comparison as well as a missing one.
    QCOMPARE(data.toMap().keys(), (QStringList{QStringLiteral("invoiceData"), QStringLiteral("persistentPDFData"), QStringLiteral("webArchiveData")}));
    QVERIFY(refused(session.server.invoiceDataForArchivedInvoiceWithId(QStringLiteral("no-such-document"), QStringLiteral("me"))));
}

void TestServerAccountRequests::nextInvoiceNumber_data()
{
    QTest::addColumn<QVariant>("sent");
    // The number in force after the request. A row with 42, the session's starting value, is one
    // where the sent value must change nothing.
    QTest::addColumn<QVariant>("kept");

    QTest::newRow("a number") << QVariant(57) << QVariant(57);
    // Text is accepted if it reads as a whole number, so "60" is kept as the number 60, while
    // "next" below leaves 42.
    QTest::newRow("the text of a number") << QVariant(QStringLiteral("60")) << QVariant(60);
    QTest::newRow("a word") << QVariant(QStringLiteral("next")) << QVariant(42);
    QTest::newRow("a negative number") << QVariant(-3) << QVariant(42);
    QTest::newRow("a fraction") << QVariant(4.5) << QVariant(42);
    // A flag would convert to the number 1; it must not be taken for one.
    QTest::newRow("a flag") << QVariant(true) << QVariant(42);
    QTest::newRow("the same number") << QVariant(42) << QVariant(42);
    // The next number never moves back through this request: 41 is below 42 and is ignored.
    // Deleting the last invoice is what lowers it, see deletingDocuments().
    QTest::newRow("a number below the next one") << QVariant(41) << QVariant(42);
}

void TestServerAccountRequests::nextInvoiceNumber()
{
    QFETCH(QVariant, sent);
    QFETCH(QVariant, kept);
    Session session;
    const QMap<QString, QByteArray> files = session.files();

    // The request gives no verdict that is checked here; whether the value was taken shows in the
    // number read back and in the files.
    session.server.setNextInvoiceNumberData(KeyedArchiver::archivedValue(sent), QStringLiteral("me"));
    const QVariant read = KeyedUnarchiver::unarchivedValue(session.server.nextInvoiceNumberData().valueOr({})).value_or(QVariant());
    QCOMPARE(read.toLongLong(), kept.toLongLong());
    // Both directions are checked: a kept number has to change a file, and an ignored one, such as
    // 41 or the unchanged 42, must not write at all.
    QCOMPARE(session.files() != files, kept != QVariant(42));
    if (kept != QVariant(42)) {
        // The list's file holds the number for the next start.
        ClientList::resetSharedInstance();
        // A new instance knows nothing of the number set above, so the value compared next can
        // come only from the file.
        QVERIFY(ClientList::sharedInstance().loadClients());
        QCOMPARE(ClientList::sharedInstance().lastInvoiceNumber().toLongLong(), kept.toLongLong());
    }
}

// Replacing an invoice with a new status: its own status and its billed events. The stored
// events keep invoiced as paid, so they read back billed (1) or unbilled (0).
void TestServerAccountRequests::invoiceStatus_data()
{
    QTest::addColumn<int>("before");
    QTest::addColumn<int>("eventsBefore");
    QTest::addColumn<QVariant>("sent");
    QTest::addColumn<int>("after");
    QTest::addColumn<int>("eventsAfter");
    QTest::addColumn<bool>("eventsPushed");

    // The columns are declared as int, so the enumeration values are stored in int variables
    // before they are streamed into the rows.
    const int open = AccountActivity::Open, paid = AccountActivity::Paid, canceled = AccountActivity::Canceled;
    const int billed = JobEventGroup::Paid, unbilled = JobEventGroup::Unbilled;
    // Their events stay billed; the panes showing them and their project hear of them all the same.
    QTest::newRow("open to paid") << open << billed << QVariant(paid) << paid << billed << true;
    QTest::newRow("paid to open") << paid << billed << QVariant(open) << open << billed << true;
    // Canceling frees the work: the events go from billed to unbilled and can be billed again.
    // Re-opening the invoice, two rows below, takes them back to billed.
    QTest::newRow("open canceled") << open << billed << QVariant(canceled) << canceled << unbilled << true;
    QTest::newRow("paid canceled") << paid << billed << QVariant(canceled) << canceled << unbilled << true;
    QTest::newRow("canceled re-opened") << canceled << unbilled << QVariant(open) << open << billed << true;
    QTest::newRow("canceled to paid") << canceled << unbilled << QVariant(paid) << paid << billed << true;
    // Without a status the invoice works it out: its amount lowered to the 40 paid, it is paid.
    QTest::newRow("no status") << open << billed << QVariant() << paid << billed << false;
}

void TestServerAccountRequests::invoiceStatus()
{
    QFETCH(int, before);
    QFETCH(int, eventsBefore);
    QFETCH(QVariant, sent);
    QFETCH(int, after);
    QFETCH(int, eventsAfter);
    QFETCH(bool, eventsPushed);
    Session session;
    // The starting state is set on the objects the service works with, after the session has
    // stored its own. It is not written, so what is read from disk at the end was put there by the
    // request.
    session.invoice->setStatus(before);
    for (const JobEventPtr &event : std::as_const(session.events))
        event->setJobEventPaid(eventsBefore);

    QVariantMap info{{QStringLiteral("activityType"), AccountActivity::ActivityTypeInvoice},
                     {QStringLiteral("uniqueIdentifier"), session.invoice->uniqueIdentifier()},
                     {QStringLiteral("notes"), QStringLiteral("checked")}};
    // Without a status the amount is lowered from 100 to 40 instead. The payment of 40 then covers
    // all of it, 40 - 40 = 0, and the invoice becomes paid by itself.
    if (sent.isValid())
        info.insert(QStringLiteral("status"), sent);
    else
        info.insert(QStringLiteral("invoiceAmount"), 40);
    QVERIFY(session.server.replaceAccountActivityWithId(session.invoice->uniqueIdentifier(), encryptedInfo(info), session.ann->uniqueIdentifier(), kMe).ok());

    QCOMPARE(session.invoice->status(), after);
    QCOMPARE(session.invoice->notes(), QStringLiteral("checked"));
    // Exactly two entries are expected, one for each event of the invoice, both in the same state.
    QCOMPARE(paidStates(session.events), QList<int>(2, eventsAfter));
    // Each event of a changed status is answered first, then their project, the changed
    // invoice and the client.
    QStringList expected(eventsPushed ? 2 : 0, QStringLiteral("replaceJobEventWithId:inParentWithId:atIndex:withNewEvent:"));
    if (eventsPushed)
        expected << QStringLiteral("projectChanged:inClientWithId:");
    expected << QStringLiteral("replaceAccountActivitiesWithData:") << QStringLiteral("clientChanged:");
    QCOMPARE(session.pushes->operations(), expected);
    // The list of activities is the last push but one. With the events pushed there are 2 + 1 + 2
    // = 5 records and it is at index 3; without them there are 2 and it is at index 0.
    QCOMPARE(activityIds(session.pushes->records.at(expected.size() - 2).arguments.at(0).toByteArray()), QStringList{session.invoice->uniqueIdentifier()});
    // The invoice's folder and the project hold the change for the next start.
    QCOMPARE(ArchivedInvoice::loadArchivedInvoiceWithId(session.invoice->uniqueIdentifier())->status(), after);
    // The tables still hold the changed objects. They are emptied so that the project is built
    // anew from its file and the comparison is about what was stored.
    Project::removeAllProjects();
    JobEventGroup::removeAllJobEvents();
    const ProjectPtr stored = Project::loadProjectWithId(session.site->uniqueIdentifier());
    QCOMPARE(paidStates(stored->jobEvents()), QList<int>(2, eventsAfter));
}

// Deleting a document gives its number again when it was the last one given out.
void TestServerAccountRequests::deletingDocuments_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("number");
    QTest::addColumn<qint64>("next");

    // The next number is 42, so 41 is the last one given out and deleting it brings the next
    // number back to 41. Deleting number 40 leaves 42, since 41 would still follow it.
    QTest::newRow("the last invoice") << AccountActivity::ActivityTypeInvoice << 41 << qint64(41);
    QTest::newRow("an earlier invoice") << AccountActivity::ActivityTypeInvoice << 40 << qint64(42);
    // A reminder carries the number of an invoice that stays.
    QTest::newRow("the last invoice's reminder") << AccountActivity::ActivityTypeInvoiceReminder << 41 << qint64(42);
}

void TestServerAccountRequests::deletingDocuments()
{
    QFETCH(QString, kind);
    QFETCH(int, number);
    QFETCH(qint64, next);
    Session session;
    ArchivedInvoicePtr deleted = session.invoice;
    // The session has no reminder, so one is built here in the way Session::document() stores a
    // document: owner, folder, table, then the client's list. It refers to the invoice, which has
    // to outlive it.
    if (kind == AccountActivity::ActivityTypeInvoiceReminder) {
        auto reminder = ClientFixture::storedDocument<InvoiceReminder>(0, kClientTestNow);
        reminder->setClientIdentifier(session.ann->uniqueIdentifier());
        reminder->setAttachedActivityID(session.invoice->uniqueIdentifier());
        reminder->writeToDisk();
        ArchivedInvoice::addArchivedInvoice(reminder);
        session.ann->insertInInvoiceIds(reminder->uniqueIdentifier(), -1);
        deleted = reminder;
    }
    deleted->setInvoiceNumber(number);
    // The identifier and the folder are noted before the request, because the document's place in
    // the account and on disk is gone afterwards.
    const QString identifier = deleted->uniqueIdentifier();
    const QString folder = *deleted->folderPath();

    // The record of the document itself serves as the info, so kind and identifier agree with what
    // is stored; refusals_data() covers infos that do not agree.
    QVERIFY(session.server.deleteActivityWithInfo(encryptedInfo(deleted->recordInfo()), session.ann->uniqueIdentifier(), kMe).ok());
    QCOMPARE(ClientList::sharedInstance().lastInvoiceNumber().toLongLong(), next);
    QVERIFY(!session.ann->invoiceIds().contains(identifier));
    QVERIFY(!QFileInfo::exists(folder));
    // The folder is moved and not erased: it must turn up under the same name among the deleted
    // documents.
    QVERIFY(QFileInfo::exists(QDir(ArchivedInvoice::deletedPath()).filePath(QFileInfo(folder).fileName())));
    // A deleted invoice's events are open for billing again, and the requester hears of
    // each and of their project.
    const bool invoiceGone = kind == AccountActivity::ActivityTypeInvoice;
    QStringList expected(invoiceGone ? 2 : 0, QStringLiteral("replaceJobEventWithId:inParentWithId:atIndex:withNewEvent:"));
    if (invoiceGone)
        expected << QStringLiteral("projectChanged:inClientWithId:");
    expected << QStringLiteral("setAccountActivities:") << QStringLiteral("clientChanged:");
    QCOMPARE(session.pushes->operations(), expected);
    // Again the last push but one, the whole account without the deleted document: index 3 of 5
    // for an invoice, index 0 of 2 for a reminder.
    QVERIFY(!activityIds(session.pushes->records.at(expected.size() - 2).arguments.at(0).toByteArray()).value_or(QStringList()).contains(identifier));
    // Removing a reminder bills and frees no work, so in that row the events still read as Paid.
    QCOMPARE(paidStates(session.events), QList<int>(2, invoiceGone ? JobEventGroup::Unbilled : JobEventGroup::Paid));

    // What the next start reads: the list without the document, the number.
    ClientList::resetSharedInstance();
    // The list alone is not enough: clients and documents are in tables of their own, and any left
    // there could hide what is missing on disk.
    Client::removeAllClients();
    ArchivedInvoice::removeAllInvoices();
    QVERIFY(ClientList::sharedInstance().loadClients());
    QCOMPARE(ClientList::sharedInstance().lastInvoiceNumber().toLongLong(), next);
    const auto reloaded = std::dynamic_pointer_cast<Client>(Client::clientForId(session.ann->uniqueIdentifier()));
    QVERIFY(reloaded);
    // Ann's estimate is still stored but does not count among invoices(), so 0 remain once the
    // invoice is deleted. After a deleted reminder the invoice itself is still there, which makes
    // 1.
    QCOMPARE(reloaded->invoices().size(), invoiceGone ? 0 : 1);
}

// A change of the account answers the requester; others who show the client hear of it.
void TestServerAccountRequests::accountAnswer_data()
{
    QTest::addColumn<bool>("twoClients");
    QTest::newRow("one client") << false;
    QTest::newRow("two clients") << true;
}

// Inserts a payment that settles the invoice and follows it through memory, the pushes to both
// clients and the files.
void TestServerAccountRequests::accountAnswer()
{
    QFETCH(bool, twoClients);
    Session session(true);
    QVERIFY(session.registered);
    if (twoClients)
        QVERIFY(session.connectOther());

    // The new payment pays the rest of the invoice.
    const QVariantList allocations{allocationInfo(QStringLiteral("alloc-new"), session.invoice->uniqueIdentifier(), QStringLiteral("-60"))};
    const auto inserted = session.server.insertNewPayment(encryptedInfo(paymentInfo(QStringLiteral("-60"), allocations)), session.ann->uniqueIdentifier(), kMe);
    QVERIFY2(inserted.ok(), qPrintable(inserted.error()));
    QCOMPARE(session.ann->payments().size(), 2);
    QCOMPARE(session.invoice->status(), int(AccountActivity::Paid));
    QCOMPARE(session.pushes->operations(), (QStringList{QStringLiteral("setAccountActivities:"), QStringLiteral("clientChanged:")}));
    // The invoice, the estimate, the old payment and the new one. The requester gets the whole
    // account, not just the added payment.
    QCOMPARE(activityIds(session.pushes->records.first().arguments.at(0).toByteArray()).value_or(QStringList()).size(), 4);
    // The other client gets no list of activities, just word that the client changed. Pushes meant
    // for the requester alone must not reach it.
    if (twoClients)
        QCOMPARE(session.other->pushes->operations(), QStringList{QStringLiteral("clientChanged:")});

    // Both sides of the allocation are stored: the payments file and the invoice's folder.
    Client::removeAllClients();
    ArchivedInvoice::removeAllInvoices();
    // Allocations have a table of their own. It is emptied along with the others, so that the
    // reloaded payments and invoice link to allocations read from disk.
    JUVPaymentAllocation::table().clear();
    // The session still holds the old Ann through its own pointer, so her dictionary can be used
    // to load a second, separate object from the stored data.
    const ClientPtr reloaded = Client::loadWithDictionary(session.ann->dictionary());
    QCOMPARE(reloaded->payments().size(), 2);
    QCOMPARE(reloaded->invoices().first()->status(), int(AccountActivity::Paid));
    // The two allocations are the -40 of the session and the -60 inserted here.
    QCOMPARE(ArchivedInvoice::loadArchivedInvoiceWithId(session.invoice->uniqueIdentifier())->paymentAllocations().size(), 2);
}

// A payment replaced takes its allocations off the invoices it paid before.
void TestServerAccountRequests::replacingPayment()
{
    Session session;
    const QString id = session.payment->uniqueIdentifier();
    // The replacement reuses the identifier of the existing allocation, the one case in which a
    // taken allocation identifier is in order: it belongs to the payment being replaced.
    const QString allocationId = session.payment->paymentAllocations().first()->uniqueIdentifier();
    QCOMPARE(session.invoice->paymentAllocations().size(), 1);

    // The same allocation, now paying all of the invoice.
    const QVariantList allocations{allocationInfo(allocationId, session.invoice->uniqueIdentifier(), QStringLiteral("-100"))};
    QVERIFY(session.server
                .replaceAccountActivityWithId(id, encryptedInfo(paymentInfo(QStringLiteral("-100"), allocations, id)), session.ann->uniqueIdentifier(), kMe)
                .ok());
    const PaymentPtr replaced = session.ann->payments().first();
    QCOMPARE(replaced->uniqueIdentifier(), id);
    QCOMPARE(replaced->amount(), Decimal::fromString(u"-100"));
    // Still one allocation: the -100 took the place of the -40 under the same identifier. Had it
    // been added to it, the invoice would hold two and count 140 as paid.
    QCOMPARE(session.invoice->paymentAllocations().size(), 1);
    QCOMPARE(session.invoice->status(), int(AccountActivity::Paid));
    QCOMPARE(session.pushes->operations(), (QStringList{QStringLiteral("replaceAccountActivitiesWithData:"), QStringLiteral("clientChanged:")}));
    // The replaced payment comes first, then the invoice whose balance changed with it. The
    // estimate is untouched and is not sent.
    QCOMPARE(activityIds(session.pushes->records.first().arguments.at(0).toByteArray()), (QStringList{id, session.invoice->uniqueIdentifier()}));

    // Without allocations the invoice holds none; deleting the payment leaves none stored.
    QVERIFY(
        session.server.replaceAccountActivityWithId(id, encryptedInfo(paymentInfo(QStringLiteral("-5"), {}, id)), session.ann->uniqueIdentifier(), kMe).ok());
    // The payment of -5 names no invoice, so the allocation of -100 from the step before has to
    // come off the invoice.
    QVERIFY(session.invoice->paymentAllocations().isEmpty());
    // The record is taken from the account at this point and not from session.payment, as the
    // replacements may have put another object there.
    QVERIFY(session.server.deleteActivityWithInfo(encryptedInfo(session.ann->payments().first()->recordInfo()), session.ann->uniqueIdentifier(), kMe).ok());
    QVERIFY(session.ann->payments().isEmpty());
    ClientList::resetSharedInstance();
    Client::removeAllClients();
    // Checks the stored payments: a fresh client list and a fresh Ann must not bring the deleted
    // payment back.
    QVERIFY(ClientList::sharedInstance().loadClients());
    QVERIFY(std::dynamic_pointer_cast<Client>(Client::clientForId(session.ann->uniqueIdentifier()))->payments().isEmpty());
}

// Single values of an activity change and are written; nothing is pushed.
void TestServerAccountRequests::singleValues_data()
{
    QTest::addColumn<bool>("onPayment");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("value");
    // The value as the activity holds it after storing, which can differ in type from the one that
    // was sent.
    QTest::addColumn<QVariant>("stored");

    QTest::newRow("a payment's notes") << true << QStringLiteral("notes") << QVariant(QStringLiteral("cheque")) << QVariant(QStringLiteral("cheque"));
    // The number is sent as 77 and kept as the text "77", so the expected value is a string.
    QTest::newRow("an invoice's number as a number") << false << QStringLiteral("invoiceNumber") << QVariant(77) << QVariant(QStringLiteral("77"));
    QTest::newRow("an invoice's due date") << false << QStringLiteral("dueDate") << QVariant(kClientTestNow.addDays(30))
                                           << QVariant(kClientTestNow.addDays(30));
}

void TestServerAccountRequests::singleValues()
{
    QFETCH(bool, onPayment);
    QFETCH(QString, key);
    QFETCH(QVariant, value);
    QFETCH(QVariant, stored);
    Session session;
    const QString id = onPayment ? session.payment->uniqueIdentifier() : session.invoice->uniqueIdentifier();
    QVERIFY(session.server.accountActivityWithId(id, value, key, session.ann->uniqueIdentifier(), kMe).ok());
    QCOMPARE(session.pushes->operations(), QStringList());
    // Payments are stored with their client and documents in folders of their own, so the two
    // kinds are read back in different ways.
    if (onPayment) {
        Client::removeAllClients();
        const ClientPtr reloaded = Client::loadWithDictionary(session.ann->dictionary());
        QCOMPARE(reloaded->payments().first()->valueForKey(key), stored);
    } else {
        QCOMPARE(ArchivedInvoice::loadArchivedInvoiceWithId(id)->valueForKey(key), stored);
    }
}

// A document set whole: a new one is added to the account, one there is replaced in place.
void TestServerAccountRequests::settingDocuments_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("existing");
    QTest::addColumn<QStringList>("pushes");

    const QString activities = QStringLiteral("setAccountActivities:");
    const QString changed = QStringLiteral("clientChanged:");
    QTest::newRow("new invoice") << AccountActivity::ActivityTypeInvoice << false << QStringList{activities};
    QTest::newRow("invoice replaced") << AccountActivity::ActivityTypeInvoice << true << QStringList{activities};
    // Setting an estimate is silent, whether it is new or replaced; the requester learns of
    // success from the answer alone.
    QTest::newRow("new estimate") << AccountActivity::ActivityTypeEstimate << false << QStringList();
    QTest::newRow("estimate replaced") << AccountActivity::ActivityTypeEstimate << true << QStringList();
    // Statements and reminders are announced as a change of the client too, which setting an
    // invoice is not.
    QTest::newRow("new statement") << AccountActivity::ActivityTypeStatement << false << QStringList{activities, changed};
    QTest::newRow("new reminder") << AccountActivity::ActivityTypeInvoiceReminder << false << QStringList{activities, changed};
}

void TestServerAccountRequests::settingDocuments()
{
    QFETCH(QString, kind);
    QFETCH(bool, existing);
    QFETCH(QStringList, pushes);
    Session session;
    ArchivedInvoicePtr sent;
    if (kind == AccountActivity::ActivityTypeStatement)
        sent = std::make_shared<ArchivedStatement>();
    else if (kind == AccountActivity::ActivityTypeInvoiceReminder)
        sent = std::make_shared<InvoiceReminder>();
    else
        sent = std::make_shared<ArchivedInvoice>();
    // Estimates and invoices share one class, and the sent object is not marked as an estimate.
    // The request it is sent with settles the kind, which the check of activityType() below
    // confirms.
    const bool estimate = kind == AccountActivity::ActivityTypeEstimate;
    // Taking over the identifier of a stored document is what makes the request replace it;
    // otherwise the new object's own identifier makes it an addition.
    if (existing)
        sent->setUniqueIdentifier((estimate ? session.estimate : session.invoice)->uniqueIdentifier());
    sent->setInvoiceAmount(55);
    sent->setDate(kClientTestNow);
    const QString id = sent->uniqueIdentifier();
    // A replaced invoice comes with a copy of the allocation its payment holds.
    const PaymentAllocationPtr allocation = session.payment->paymentAllocations().first();
    const bool paidInvoice = existing && kind == AccountActivity::ActivityTypeInvoice;
    // The copy has the identifier and amount of the payment's allocation but is a separate object,
    // as it would be after travelling through an archive. The last check of this test tells the
    // two apart.
    if (paidInvoice) {
        auto copy = std::make_shared<JUVPaymentAllocation>();
        copy->setUniqueIdentifier(allocation->uniqueIdentifier());
        copy->setAmount(allocation->amount());
        copy->setInvoiceIdentifier(id);
        sent->setPaymentAllocations({copy});
    }
    const QString annId = session.ann->uniqueIdentifier();
    if (kind == AccountActivity::ActivityTypeInvoice)
        QVERIFY(session.server.setArchivedInvoice(encryptedDocument(sent), annId, kMe).ok());
    else if (estimate)
        QVERIFY(session.server.setArchivedEstimate(encryptedDocument(sent), annId, kMe).ok());
    else if (kind == AccountActivity::ActivityTypeStatement)
        QVERIFY(session.server.setArchivedStatement(encryptedDocument(sent), annId, kMe).ok());
    else
        QVERIFY(session.server.setInvoiceReminder(encryptedDocument(sent), annId, kMe).ok());

    QCOMPARE(session.pushes->operations(), pushes);
    const QList<AccountActivityPtr> activities = session.ann->accountActivities();
    // The session gives Ann three activities. A replaced document keeps that count, and a new one
    // makes it four.
    QCOMPARE(activities.size(), existing ? 3 : 4);
    const AccountActivityPtr held = activities.at(positionOfActivity(activities, id));
    QCOMPARE(held->activityType(), kind);
    // All kinds are sent with the amount 55, yet a reminder counts for 0 in the account, since the
    // invoice it refers to already carries the debt.
    QCOMPARE(held->amount().value_or(Decimal()), Decimal::fromInt(kind == AccountActivity::ActivityTypeInvoiceReminder ? 0 : 55));
    // The identifier must be in the client's list once: a replaced document must not be entered a
    // second time.
    QCOMPARE(session.ann->invoiceIds().count(id), 1);
    QCOMPARE(ArchivedInvoice::loadArchivedInvoiceWithId(id)->clientIdentifier(), annId);
    // Pointers are compared here. The invoice must end up with the very allocation its payment
    // holds and not with the copy that was sent, or later changes of the payment would miss the
    // invoice.
    if (paidInvoice)
        QCOMPARE(session.ann->invoiceForId(id)->paymentAllocations().first().get(), allocation.get());
}

void TestServerAccountRequests::aPaidInvoiceReachesThoseWhoSeeItsClient_data()
{
    QTest::addColumn<bool>("seen");
    QTest::newRow("the workgroup sees the client") << true;
    QTest::newRow("the client is kept from the workgroup") << false;
}

// Work an invoice pays is paid in every list that shows it: another user who sees the client
// hears of each event and of their project as the requester does; one who does not, of none.
void TestServerAccountRequests::aPaidInvoiceReachesThoseWhoSeeItsClient()
{
    QFETCH(bool, seen);
    Session session(true);
    // Set on the client the service works with before the second user connects, so it applies from
    // that user's registration on.
    session.ann->setClientAvailable(seen);
    RemoteClient other(*session.services, ServiceFixture::Transport::Tls, QStringLiteral("other"), QStringLiteral("Bob"));
    QVERIFY2(other.registered, qPrintable(other.error));
    const QString annId = session.ann->uniqueIdentifier();
    QVERIFY(session.server.archivedInvoiceWithId(session.invoice->uniqueIdentifier(), annId, QVariant(true), QStringLiteral("paid"), kMe).ok());
    // This question and its answer travel over the other client's own connection, after the change
    // was made. They give earlier pushes time to arrive, which matters most in the row that
    // expects none.
    QVERIFY(other.server.queryConnectedClient(QStringLiteral("other")).valueOr(false));

    const QString replaced = QStringLiteral("replaceJobEventWithId:inParentWithId:atIndex:withNewEvent:");
    const QString changed = QStringLiteral("projectChanged:inClientWithId:");
    // Just the first three are compared, as the requester also gets the answer about the invoice
    // itself; archivedDocumentChanges() checks the full sequence.
    QCOMPARE(session.pushes->operations().mid(0, 3), (QStringList{replaced, replaced, changed}));
    QCOMPARE(other.pushes->operations(), seen ? (QStringList{replaced, replaced, changed}) : QStringList());
    if (seen) {
        // The last push to the other client is the changed project, with the archived project as
        // its first argument.
        const auto copy = std::dynamic_pointer_cast<ProjectSpec>(
            KeyedUnarchiver::unarchivedObject(other.pushes->records.last().arguments.at(0).toByteArray(), ProjectSpec::archiveClassNames()));
        QVERIFY(copy);
        QCOMPARE(copy->projectStatus(), session.site->projectStatus());
        // In the push of a replaced event the new event is the fourth argument, after the
        // identifiers of event and parent and the index.
        const JobEventGroupSpecPtr event = JobEventSpecFactory::initWithData(other.pushes->records.first().arguments.at(3).toByteArray());
        QVERIFY(event);
        QCOMPARE(int(event->jobEventPaid()), int(JobEventGroup::Paid));
    }
}

// The edits of an invoice's values and its removal, each answered to the requester.
void TestServerAccountRequests::archivedDocumentChanges()
{
    Session session;
    const QString annId = session.ann->uniqueIdentifier();
    const QString id = session.invoice->uniqueIdentifier();
    // The session's events already read as Paid. They are set back to Unbilled so that a change
    // made by the request can be seen.
    for (const JobEventPtr &event : std::as_const(session.events))
        event->setJobEventPaid(JobEventGroup::Unbilled);
    QVERIFY(session.server.archivedInvoiceWithId(id, annId, QVariant(true), QStringLiteral("paid"), kMe).ok());
    QVERIFY(session.invoice->paid());
    QCOMPARE(paidStates(session.events), QList<int>(2, JobEventGroup::Paid));
    QCOMPARE(session.pushes->operations(),
             (QStringList{QStringLiteral("replaceJobEventWithId:inParentWithId:atIndex:withNewEvent:"),
                          QStringLiteral("replaceJobEventWithId:inParentWithId:atIndex:withNewEvent:"), QStringLiteral("projectChanged:inClientWithId:"),
                          QStringLiteral("replaceArchivedInvoiceWithId:inClientWithId:withArchivedInvoice:"), QStringLiteral("clientChanged:")}));
    // The record at index 3 follows two events and the project, and names the invoice by its
    // identifier.
    QCOMPARE(session.pushes->records.at(3).arguments.at(0).toString(), id);
    QVERIFY(session.server.archivedInvoiceWithId(id, annId, QVariant(false), QStringLiteral("paid"), kMe).ok());
    // Read from the folder, so this shows that taking back the paid mark is stored and not just
    // changed in memory.
    QVERIFY(!ArchivedInvoice::loadArchivedInvoiceWithId(id)->paid());

    // Removal: the folder moves into "Deleted" and the account forgets the document.
    session.pushes->records.clear();
    const QString estimateId = session.estimate->uniqueIdentifier();
    // The third argument says that the document is an estimate. It has to match the stored kind:
    // refusals_data() passes false for the same estimate and expects a refusal.
    QVERIFY(session.server.removeArchivedInvoiceOnServerWithId(estimateId, annId, true, kMe).valueOr(false));
    QCOMPARE(session.pushes->operations(), QStringList{QStringLiteral("removeArchivedInvoiceWithId:isEstimate:")});
    QVERIFY(session.ann->estimates().isEmpty());
    QVERIFY(!session.ann->invoiceIds().contains(estimateId));
    QVERIFY(!ArchivedInvoice::loadArchivedInvoiceWithId(estimateId));

    // An invoice inserted whole is in the account at the next start; allocations its copy
    // brings are no payment's and pay nothing of it.
    auto added = std::make_shared<ArchivedInvoice>();
    added->setInvoiceAmount(12);
    auto brought = std::make_shared<JUVPaymentAllocation>();
    brought->setInvoiceIdentifier(added->uniqueIdentifier());
    // If the -500 were counted, the balance would be 12 - 500 = -488. The allocation belongs to no
    // payment of the client, so it is dropped and the full 12 stays open.
    brought->setAmount(Decimal::fromInt(-500));
    added->setPaymentAllocations({brought});
    // The client is passed as an archived spec and not as an identifier, and both archives go
    // unencrypted, unlike the documents in settingDocuments().
    QVERIFY(session.server.insertInInvoices(KeyedArchiver::archivedData(*added), KeyedArchiver::archivedData(*clientSpec(*session.ann)), kMe).valueOr(false));
    Client::removeAllClients();
    ArchivedInvoice::removeAllInvoices();
    const ClientPtr reloaded = Client::loadWithDictionary(session.ann->dictionary());
    // The session's invoice and the added one; the estimate was removed above.
    QCOMPARE(reloaded->invoices().size(), 2);
    QVERIFY(reloaded->invoiceForId(added->uniqueIdentifier()));
    QVERIFY(reloaded->invoiceForId(added->uniqueIdentifier())->paymentAllocations().isEmpty());
    QCOMPARE(reloaded->invoiceForId(added->uniqueIdentifier())->unpaidBalance(), Decimal::fromInt(12));
}

// Requests that must be refused: they fail for the requester, change and push nothing.
void TestServerAccountRequests::refusals_data()
{
    // A row is a function and not a set of values, because its arguments depend on identifiers
    // that exist only once refusals() has built its Session. It returns true when the request was
    // turned down.
    QTest::addColumn<std::function<bool(Session &)>>("request");

    using R = std::function<bool(Session &)>;
    // The rows run long after this function has returned. The lambdas therefore capture these
    // helpers by value; a reference to them would dangle.
    const auto ann = [](Session &s) { return s.ann->uniqueIdentifier(); };
    const auto invoiceInfo = [](Session &s, const QVariantMap &extra) {
        QVariantMap info{{QStringLiteral("activityType"), AccountActivity::ActivityTypeInvoice},
                         {QStringLiteral("uniqueIdentifier"), s.invoice->uniqueIdentifier()}};
        // Entries of extra replace those of the same key above, so a row can send a wrong kind or
        // an unknown identifier and keep the rest valid.
        info.insert(extra);
        return encryptedInfo(info);
    };
    const auto replaceInvoice = [=](Session &s, const QVariantMap &extra) {
        return failed(s.server.replaceAccountActivityWithId(s.invoice->uniqueIdentifier(), invoiceInfo(s, extra), ann(s), kMe));
    };
    const auto newPayment = [=](Session &s, const QVariantMap &info) { return failed(s.server.insertNewPayment(encryptedInfo(info), ann(s), kMe)); };

    QTest::newRow("payment: unknown client") << R(
        [](Session &s) { return failed(s.server.insertNewPayment(encryptedInfo(paymentInfo(QStringLiteral("-1"), {})), QStringLiteral("nobody"), kMe)); });
    QTest::newRow("payment: not decrypting") << R([=](Session &s) { return failed(s.server.insertNewPayment("garbage", ann(s), kMe)); });
    // The payment is Ann's but its allocation names Cy's invoice, and a payment may pay invoices
    // of its own client only.
    QTest::newRow("payment: another client's invoice") << R([=](Session &s) {
        return newPayment(s,
                          paymentInfo(QStringLiteral("-1"), {allocationInfo(QStringLiteral("a"), s.foreignInvoice->uniqueIdentifier(), QStringLiteral("-1"))}));
    });
    // Here the invoice is Ann's and just the allocation's identifier is in use, by Cy's payment.
    // Accepting it would take that allocation away from its owner.
    QTest::newRow("payment: an allocation that is taken") << R([=](Session &s) {
        const QString taken = s.foreignPayment->paymentAllocations().first()->uniqueIdentifier();
        return newPayment(s, paymentInfo(QStringLiteral("-1"), {allocationInfo(taken, s.invoice->uniqueIdentifier(), QStringLiteral("-1"))}));
    });
    QTest::newRow("payment: an identifier that is taken")
        << R([=](Session &s) { return newPayment(s, paymentInfo(QStringLiteral("-1"), {}, s.payment->uniqueIdentifier())); });
    QTest::newRow("value: unknown activity") << R(
        [=](Session &s) { return failed(s.server.accountActivityWithId(QStringLiteral("none"), QVariant(1), QStringLiteral("notes"), ann(s), kMe)); });
    QTest::newRow("value: another client's activity") << R([=](Session &s) {
        return failed(
            s.server.accountActivityWithId(s.foreignInvoice->uniqueIdentifier(), QVariant(QStringLiteral("x")), QStringLiteral("notes"), ann(s), kMe));
    });
    // The activity's identifier links the client's list, the folder and the allocations, so it
    // cannot be changed as a single value.
    QTest::newRow("value: the service's own key") << R([=](Session &s) {
        return failed(
            s.server.accountActivityWithId(s.invoice->uniqueIdentifier(), QVariant(QStringLiteral("x")), QStringLiteral("uniqueIdentifier"), ann(s), kMe));
    });
    // The key is one that may be set, as singleValues() shows with a date; the text "soon" cannot
    // become one.
    QTest::newRow("value: wrong kind") << R([=](Session &s) {
        return failed(s.server.accountActivityWithId(s.invoice->uniqueIdentifier(), QVariant(QStringLiteral("soon")), QStringLiteral("dueDate"), ann(s), kMe));
    });
    QTest::newRow("replace: unknown activity") << R(
        [=](Session &s) { return failed(s.server.replaceAccountActivityWithId(QStringLiteral("none"), invoiceInfo(s, {}), ann(s), kMe)); });
    QTest::newRow("replace: wrong kind") << R([=](Session &s) {
        return replaceInvoice(s, {{QStringLiteral("activityType"), AccountActivity::ActivityTypeStatement}});
    });
    QTest::newRow("replace: a status that is none") << R([=](Session &s) { return replaceInvoice(s, {{QStringLiteral("status"), 7}}); });
    // The request names one of the invoice's two billed events. A replacement cannot change which
    // work an invoice bills, or the dropped event would stay billed without an invoice.
    QTest::newRow("replace: the billed events") << R([=](Session &s) {
        return replaceInvoice(s, {{QStringLiteral("jobEventIDs"), QStringList{s.events.first()->uniqueIdentifier()}}});
    });
    QTest::newRow("replace: another client's allocation") << R([=](Session &s) {
        const QString foreign = s.foreignPayment->paymentAllocations().first()->uniqueIdentifier();
        return replaceInvoice(
            s, {{QStringLiteral("paymentAllocations"), QVariantList{allocationInfo(foreign, s.invoice->uniqueIdentifier(), QStringLiteral("-1"))}}});
    });
    // The activity to replace is Cy's, while the client given is Ann and the info carries the
    // identifier of Ann's invoice.
    QTest::newRow("replace: for another client") << R(
        [=](Session &s) { return failed(s.server.replaceAccountActivityWithId(s.foreignInvoice->uniqueIdentifier(), invoiceInfo(s, {}), ann(s), kMe)); });
    QTest::newRow("delete: unknown activity") << R([=](Session &s) {
        return failed(s.server.deleteActivityWithInfo(invoiceInfo(s, {{QStringLiteral("uniqueIdentifier"), QStringLiteral("none")}}), ann(s), kMe));
    });
    // The identifier is right but the kind says payment, so the info does not describe the stored
    // invoice and nothing is deleted.
    QTest::newRow("delete: wrong kind") << R([=](Session &s) {
        return failed(s.server.deleteActivityWithInfo(invoiceInfo(s, {{QStringLiteral("activityType"), AccountActivity::ActivityTypePayment}}), ann(s), kMe));
    });
    QTest::newRow("delete: another client's invoice") << R(
        [=](Session &s) { return failed(s.server.deleteActivityWithInfo(encryptedInfo(s.foreignInvoice->recordInfo()), ann(s), kMe)); });
    QTest::newRow("set: a statement as an invoice") << R(
        [=](Session &s) { return failed(s.server.setArchivedInvoice(encryptedDocument(std::make_shared<ArchivedStatement>()), ann(s), kMe)); });
    QTest::newRow("set: another client's invoice") << R([=](Session &s) {
        auto copy = std::make_shared<ArchivedInvoice>();
        copy->setUniqueIdentifier(s.foreignInvoice->uniqueIdentifier());
        return failed(s.server.setArchivedInvoice(encryptedDocument(copy), ann(s), kMe));
    });
    // The sent object is an ordinary invoice; what makes it wrong is its identifier, which belongs
    // to Ann's stored estimate. An estimate is not turned into an invoice this way.
    QTest::newRow("set: an estimate as an invoice") << R([=](Session &s) {
        auto copy = std::make_shared<ArchivedInvoice>();
        copy->setUniqueIdentifier(s.estimate->uniqueIdentifier());
        return failed(s.server.setArchivedInvoice(encryptedDocument(copy), ann(s), kMe));
    });
    // Read as a path, this identifier climbs two folders up. Documents are kept in folders, so the
    // comparison of files in refusals() also covers that nothing was written below the root.
    QTest::newRow("set: an identifier that is no file name") << R([=](Session &s) {
        auto copy = std::make_shared<ArchivedInvoice>();
        copy->setUniqueIdentifier(QStringLiteral("../../escape"));
        return failed(s.server.setArchivedInvoice(encryptedDocument(copy), ann(s), kMe));
    });
    // A document names only its client's work, whatever the peer sent or once stored.
    QTest::newRow("set: naming another client's work") << R([](Session &s) {
        auto copy = std::make_shared<ArchivedInvoice>();
        copy->setJobEventIDs({s.events.first()->uniqueIdentifier()});
        copy->setProjectIDs({s.site->uniqueIdentifier()});
        return failed(s.server.setArchivedInvoice(encryptedDocument(copy), s.cy->uniqueIdentifier(), kMe));
    });
    // Makes Cy's stored invoice name Ann's events and project, directly on the object the service
    // uses and without writing it. The request that follows must refuse to act on this work, even
    // though the invoice itself is Cy's.
    const auto foreignWork = [](Session &s) {
        s.foreignInvoice->setJobEventIDs({s.events.first()->uniqueIdentifier()});
        s.foreignInvoice->setProjectIDs({s.site->uniqueIdentifier()});
        QVariantMap info{{QStringLiteral("activityType"), AccountActivity::ActivityTypeInvoice},
                         {QStringLiteral("uniqueIdentifier"), s.foreignInvoice->uniqueIdentifier()}};
        return info;
    };
    QTest::newRow("cancel: a document naming another client's work") << R([=](Session &s) {
        QVariantMap info = foreignWork(s);
        // Canceling normally turns the billed events to unbilled. Carried out here it would free
        // Ann's events through Cy's invoice, which the check of the events in refusals() would
        // show.
        info.insert(QStringLiteral("status"), int(AccountActivity::Canceled));
        return failed(s.server.replaceAccountActivityWithId(s.foreignInvoice->uniqueIdentifier(), encryptedInfo(info), s.cy->uniqueIdentifier(), kMe));
    });
    QTest::newRow("delete: a document naming another client's work")
        << R([=](Session &s) { return failed(s.server.deleteActivityWithInfo(encryptedInfo(foreignWork(s)), s.cy->uniqueIdentifier(), kMe)); });
    QTest::newRow("paid: a document naming another client's work") << R([=](Session &s) {
        // Called for its effect on the stored invoice; the info it returns is not needed, as this
        // request takes a single value.
        foreignWork(s);
        return failed(
            s.server.archivedInvoiceWithId(s.foreignInvoice->uniqueIdentifier(), s.cy->uniqueIdentifier(), QVariant(false), QStringLiteral("paid"), kMe));
    });
    QTest::newRow("document value: unknown document") << R(
        [=](Session &s) { return failed(s.server.archivedInvoiceWithId(QStringLiteral("none"), ann(s), QVariant(true), QStringLiteral("paid"), kMe)); });
    // Through this request the paid mark can be set but not the status number, which
    // replaceAccountActivityWithId changes together with the events.
    QTest::newRow("document value: the service's own key") << R(
        [=](Session &s) { return failed(s.server.archivedInvoiceWithId(s.invoice->uniqueIdentifier(), ann(s), QVariant(2), QStringLiteral("status"), kMe)); });
    QTest::newRow("document value: paid as a word") << R([=](Session &s) {
        return failed(s.server.archivedInvoiceWithId(s.invoice->uniqueIdentifier(), ann(s), QVariant(QStringLiteral("yes")), QStringLiteral("paid"), kMe));
    });
    QTest::newRow("remove: an estimate as an invoice")
        << R([=](Session &s) { return failed(s.server.removeArchivedInvoiceOnServerWithId(s.estimate->uniqueIdentifier(), ann(s), false, kMe)); });
    QTest::newRow("remove: another client's invoice") << R(
        [=](Session &s) { return failed(s.server.removeArchivedInvoiceOnServerWithId(s.foreignInvoice->uniqueIdentifier(), ann(s), false, kMe)); });
    // The client is Ann while the identifier is that of Cy's invoice: identifiers have to be free
    // across all clients, not just within one account.
    QTest::newRow("insert: an identifier that is taken") << R([](Session &s) {
        auto copy = std::make_shared<ArchivedInvoice>();
        copy->setUniqueIdentifier(s.foreignInvoice->uniqueIdentifier());
        return failed(s.server.insertInInvoices(KeyedArchiver::archivedData(*copy), KeyedArchiver::archivedData(*clientSpec(*s.ann)), kMe));
    });
    QTest::newRow("insert: no client") << R(
        [](Session &s) { return failed(s.server.insertInInvoices(KeyedArchiver::archivedData(ArchivedInvoice()), QByteArray(), kMe)); });
}

// Runs one refused request and compares the state around it. A new row needs no checks of its own,
// as long as its function returns true for a refusal.
void TestServerAccountRequests::refusals()
{
    QFETCH(std::function<bool(Session &)>, request);
    Session session;
    QVERIFY(session.registered);
    // Taken once the session is registered, so that writes made while starting do not count as the
    // request's.
    const QMap<QString, QByteArray> files = session.files();
    const QStringList activities = activityIdsOf(session.ann->accountActivities());
    const qint64 paid = session.invoice->paymentAllocations().size();

    // The snapshots above must be taken before this call, the one that sends the request.
    QVERIFY(request(session));
    QCOMPARE(session.files(), files);
    QCOMPARE(session.pushes->operations(), QStringList());
    QCOMPARE(activityIdsOf(session.ann->accountActivities()), activities);
    QCOMPARE(session.invoice->paymentAllocations().size(), paid);
    // Paid is how the session's untouched events read back, although they were set to Invoiced.
    QCOMPARE(paidStates(session.events), QList<int>(2, JobEventGroup::Paid));
    QCOMPARE(ClientList::sharedInstance().lastInvoiceNumber().toLongLong(), 42);
}

// A client on the network meets the same answers, and refusals as failures.
void TestServerAccountRequests::overTls()
{
    Session session(true);
    QVERIFY2(session.services->listening, qPrintable(session.service().serviceError()));
    const QString remoteId = QStringLiteral("remote");
    RemoteClient remote(*session.services, ServiceFixture::Transport::Tls, remoteId, QStringLiteral("Bob"));
    QVERIFY2(remote.registered, qPrintable(remote.error));
    NetServerProxy &server = remote.server;
    RecordingPushes &remotePushes = *remote.pushes;
    const QString annId = session.ann->uniqueIdentifier();

    // Two clients are connected: the change reaches both as the client's change.
    QVERIFY(server.insertNewPayment(encryptedInfo(paymentInfo(QStringLiteral("-5"), {})), annId, remoteId).ok());
    // Pushes to this client cross a real connection and may arrive after the answer to the
    // request, so the comparison is repeated until it holds or times out.
    QTRY_COMPARE(remotePushes.operations(), (QStringList{QStringLiteral("setAccountActivities:"), QStringLiteral("clientChanged:")}));
    // The session's client did not ask for the change, so it is told that the client changed but
    // gets no list of activities.
    QCOMPARE(session.pushes->operations(), QStringList{QStringLiteral("clientChanged:")});
    QCOMPARE(session.ann->payments().size(), 2);

    // Taken after the accepted payment has been written, so the two refusals that follow are
    // measured against that state.
    const QMap<QString, QByteArray> files = session.files();
    // The info carries a status of 9 and neither kind nor identifier; the identifier is given by
    // the request's first argument alone.
    const NetResult<NetWire::Void> refusedReplace
        = server.replaceAccountActivityWithId(session.invoice->uniqueIdentifier(), encryptedInfo({{QStringLiteral("status"), 9}}), annId, remoteId);
    QVERIFY(!refusedReplace.ok());
    QVERIFY(failed(server.removeArchivedInvoiceOnServerWithId(QStringLiteral("none"), annId, false, remoteId)));
    QCOMPARE(session.files(), files);

    QVERIFY(server.deleteActivityWithInfo(encryptedInfo(session.invoice->recordInfo()), annId, remoteId).ok());
    // The deleted invoice had number 41, the last one given out before 42, so 41 is the next
    // number again, just as for a local requester.
    QCOMPARE(ClientList::sharedInstance().lastInvoiceNumber().toLongLong(), 41);
    QVERIFY(session.ann->invoices().isEmpty());
}

// Provides a main function with a core application and no GUI. The generated moc code is included
// below because the test class, with its Q_OBJECT, is declared in this source and not in a header.
QTEST_GUILESS_MAIN(TestServerAccountRequests)
#include "tst_serveraccountrequests.moc"
