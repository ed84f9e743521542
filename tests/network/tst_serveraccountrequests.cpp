/*
 * Checks the requests that read client accounts, stored documents and the next invoice number
 * against a service with two clients, one with three activities and one with none. Each test
 * builds a Session, which writes its data to disk and fills the shared client list before the
 * service starts. Account lists come encrypted, some as the answer to a request and some as
 * pushes, and activityIds reduces such a list to identifiers that can be compared. The client list
 * is a single shared instance, so the number tests reset it and load it again to see what was
 * really written.
 */
#include "NetTestSupport.h"
#include "tests/model/ClientTestSupport.h"

#include "foundation/KeyedArchiver.h"
#include "foundation/KeyedUnarchiver.h"
#include "spec/ClientSpec.h"

#include <QtTest>

namespace {

// Ann's account holds the invoice 41 (100), an estimate (30) and a payment (-40); Bob's
// account is empty. Both are in the class-wide table and served to the client "me".
struct Session : ServiceClient
{
    Session()
    {
        ArchivedInvoice::registerArchiveClasses();
        ClientList::sharedInstance().loadClients();
        // Both clients already exist here, because their member initialisers run before the
        // constructor's body. They come first because the documents below need Ann's identifier.
        for (const ClientPtr &client : {ann, bob}) {
            client->setLastName(client == ann ? QStringLiteral("Lee") : QStringLiteral("Roe"));
            Client::addClient(client);
            ClientList::sharedInstance().insertInClients(client, -1);
        }
        invoice = document(100);
        invoice->setInvoiceNumber(41);
        // The document was already written when it was created, but without its number, so it is
        // written again. The same goes for the estimate and its flag.
        invoice->writeToDisk();
        estimate = document(30);
        estimate->setIsEstimate(true);
        estimate->writeToDisk();
        payment = ClientFixture::payment(QStringLiteral("-40"), kClientTestNow);
        ann->insertObjectInPaymentsAtIndex(payment, -1);
        ann->writePaymentsToDisk();
        // This is the number that the rows of nextInvoiceNumber expect to find when the value they
        // send is refused.
        ClientList::sharedInstance().setLastInvoiceNumber(42);
        ClientList::sharedInstance().writeToDisk();
        start(false);
    }

    // Stops the service while the clients and documents it serves still exist; the members are
    // destroyed only after this body has run.
    ~Session() { stop(); }

    // The account receives the document's identifier and not the document itself. The owner is set
    // after the fixture made the document, so the document is written once more.
    ArchivedInvoicePtr document(double amount)
    {
        auto stored = ClientFixture::storedDocument(amount, kClientTestNow.addDays(-3));
        stored->setClientIdentifier(ann->uniqueIdentifier());
        stored->writeToDisk();
        ann->insertInInvoiceIds(stored->uniqueIdentifier(), -1);
        return stored;
    }

    QMap<QString, QByteArray> files() const { return fileStamps({data.root()}); }

    // Declared before the clients and documents, so it is destroyed after them.
    ClientFixture data;
    ClientPtr ann = std::make_shared<Client>();
    ClientPtr bob = std::make_shared<Client>();
    ArchivedInvoicePtr invoice, estimate;
    PaymentPtr payment;
};

// An account mixes invoices with payments, so the decoder has to be given the class names of both.
QStringList activityClasses()
{
    return ArchivedInvoice::archiveClassNames() + JUVPayment::archiveClassNames();
}

// The identifiers of the activities in an encrypted list; nothing for no list.
std::optional<QStringList> activityIds(const QByteArray &data)
{
    const std::optional<QVariant> list = ZYREncrypt::decryptData(data, ZYREncrypt::password(ZYREncrypt::Role::AccountActivity), activityClasses());
    // Data that cannot be decrypted and data that is not a list both give nullopt, which stays
    // distinct from the empty list of an empty account.
    if (!list || list->typeId() != QMetaType::QVariantList)
        return std::nullopt;
    QStringList ids;
    for (const QVariant &entry : list->toList()) {
        const auto *activity = dynamic_cast<const AccountActivity *>(entry.value<ArchivablePtr>().get());
        // An entry that is not an activity keeps its place as an empty string, so it shows up as a
        // difference instead of vanishing.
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
    void readingAnAccount();
    void accountsOfSeveralClients();
    void storedDocumentData();
    void nextInvoiceNumber_data();
    void nextInvoiceNumber();
};

void TestServerAccountRequests::readingAnAccount()
{
    Session session;
    QVERIFY(session.registered);
    // This first read keeps the whole result, so that a failure prints the error of the service;
    // the reads below only take the value.
    const auto first = session.server.accountActivitiesForClientWithId(session.ann->uniqueIdentifier());
    QVERIFY2(first.ok(), qPrintable(first.error()));
    const QString me = QStringLiteral("me");
    const QStringList all{session.invoice->uniqueIdentifier(), session.estimate->uniqueIdentifier(), session.payment->uniqueIdentifier()};

    const std::optional<QStringList> ann = activityIds(session.server.accountActivitiesForClientWithId(session.ann->uniqueIdentifier()).valueOr({}));
    QVERIFY(ann);
    // Compared as sets, because the order of the activities is not laid down here. The list read
    // is used further down as the order that the pushes have to follow.
    QCOMPARE(QSet<QString>(ann->cbegin(), ann->cend()), QSet<QString>(all.cbegin(), all.cend()));
    // An empty account is an empty list; an unknown client is no answer.
    QCOMPARE(activityIds(session.server.accountActivitiesForClientWithId(session.bob->uniqueIdentifier()).valueOr({})), QStringList());
    QVERIFY(refused(session.server.accountActivitiesForClientWithId(QStringLiteral("no-such-client"))));
    QVERIFY(refused(session.server.accountActivitiesForClientWithId(ClientSpec::AllClientIdentifier)));

    // One push a activity, in the account's order, each with the client's id.
    session.server.beginFetchForAccountActivitiesForClientWithId(session.ann->uniqueIdentifier(), me);
    // One push each for the invoice, the estimate and the payment.
    QCOMPARE(session.pushes->operations(), QStringList(3, QStringLiteral("insertAccountActivity:withClientId:")));
    QStringList fetched;
    for (const RecordingPushes::Record &record : std::as_const(session.pushes->records)) {
        QCOMPARE(record.arguments.at(1).toString(), session.ann->uniqueIdentifier());
        const QVariant activity
            = ZYREncrypt::decryptData(record.arguments.at(0).toByteArray(), ZYREncrypt::password(ZYREncrypt::Role::AccountActivity), activityClasses())
                  .value_or(QVariant());
        fetched.append(dynamic_cast<const AccountActivity *>(activity.value<ArchivablePtr>().get())->uniqueIdentifier());
    }
    // Both ways of reading the account have to give the same activities in the same order.
    QCOMPARE(fetched, *ann);

    // The invoice history: the invoices and the estimates apart.
    const QVariantMap history
        = KeyedUnarchiver::unarchivedDictionary(session.server.archivedInvoicesAndEstimatesForClientWithId(session.ann->uniqueIdentifier(), me).valueOr({}),
                                                nullptr, ArchivedInvoice::archiveClassNames())
              .value_or(QVariantMap());
    // Ann has two documents, so a single entry in each list shows that the estimate is not counted
    // among the invoices as well.
    QCOMPARE(history.value(QStringLiteral("invoices")).toList().size(), 1);
    QCOMPARE(history.value(QStringLiteral("estimates")).toList().size(), 1);
    const auto *estimate = dynamic_cast<const ArchivedInvoice *>(history.value(QStringLiteral("estimates")).toList().first().value<ArchivablePtr>().get());
    QVERIFY(estimate);
    QCOMPARE(estimate->uniqueIdentifier(), session.estimate->uniqueIdentifier());
}

void TestServerAccountRequests::accountsOfSeveralClients()
{
    Session session;
    const QString me = QStringLiteral("me");
    // Two clients are asked for at once, and the answer is a single push with one joined list:
    // none from Bob and three from Ann, which makes 3.
    session.server.accountActivitiesForClientsWithIdData(
        KeyedArchiver::archivedValue(QStringList{session.bob->uniqueIdentifier(), session.ann->uniqueIdentifier()}), me);
    QCOMPARE(session.pushes->operations(), QStringList{QStringLiteral("setAccountActivities:")});
    QCOMPARE(activityIds(session.pushes->records.first().arguments.at(0).toByteArray()).value_or(QStringList()).size(), 3);

    // No activities: the push carries none; no list at all: nothing happens.
    session.pushes->records.clear();
    session.server.accountActivitiesForClientsWithIdData(KeyedArchiver::archivedValue(QStringList{session.bob->uniqueIdentifier()}), me);
    QCOMPARE(session.pushes->operations(), QStringList{QStringLiteral("setAccountActivities:")});
    // A null argument and an empty byte array both count as no activities; the test does not
    // settle which of the two is sent.
    QVERIFY(session.pushes->records.first().arguments.at(0).isNull() || session.pushes->records.first().arguments.at(0).toByteArray().isEmpty());
    session.pushes->records.clear();
    session.server.accountActivitiesForClientsWithIdData(QByteArray(), me);
    // Unlike the empty bytes above, this is a readable archive, but it holds text where a list of
    // identifiers is needed.
    session.server.accountActivitiesForClientsWithIdData(KeyedArchiver::archivedValue(QStringLiteral("not a list")), me);
    QCOMPARE(session.pushes->operations(), QStringList());
}

void TestServerAccountRequests::storedDocumentData()
{
    Session session;
    const QVariant data
        = ZYREncrypt::decryptData(session.server.invoiceDataForArchivedInvoiceWithId(session.invoice->uniqueIdentifier(), QStringLiteral("me")).valueOr({}),
                                  ZYREncrypt::password(ZYREncrypt::Role::AccountActivity))
              .value_or(QVariant());
    // The keys of a QVariantMap come out sorted, so the expected list is in alphabetical order,
    // whatever order the service filled the map in.
    QCOMPARE(data.toMap().keys(), (QStringList{QStringLiteral("invoiceData"), QStringLiteral("persistentPDFData"), QStringLiteral("webArchiveData")}));
    QVERIFY(refused(session.server.invoiceDataForArchivedInvoiceWithId(QStringLiteral("no-such-document"), QStringLiteral("me"))));
}

void TestServerAccountRequests::nextInvoiceNumber_data()
{
    // The first column is the value sent and the second the number expected afterwards. A session
    // starts with 42, so 42 in the second column means that the value was refused.
    QTest::addColumn<QVariant>("sent");
    QTest::addColumn<QVariant>("kept");

    QTest::newRow("a number") << QVariant(57) << QVariant(57);
    // Text is taken if it is a whole number, and the number is what counts afterwards.
    QTest::newRow("the text of a number") << QVariant(QStringLiteral("60")) << QVariant(60);
    QTest::newRow("a word") << QVariant(QStringLiteral("next")) << QVariant(42);
    QTest::newRow("a negative number") << QVariant(-3) << QVariant(42);
    // A plain conversion to an integer would round this value and accept it, so the service has to
    // check that it is whole.
    QTest::newRow("a fraction") << QVariant(4.5) << QVariant(42);
    // A flag would convert to 1, which would pass as a number if its type were not checked.
    QTest::newRow("a flag") << QVariant(true) << QVariant(42);
}

void TestServerAccountRequests::nextInvoiceNumber()
{
    QFETCH(QVariant, sent);
    QFETCH(QVariant, kept);
    Session session;
    const QMap<QString, QByteArray> files = session.files();

    session.server.setNextInvoiceNumberData(KeyedArchiver::archivedValue(sent), QStringLiteral("me"));
    // The answer to the change is not looked at; reading the number back shows whether it was
    // taken.
    const QVariant read = KeyedUnarchiver::unarchivedValue(session.server.nextInvoiceNumberData().valueOr({})).value_or(QVariant());
    // Compared as integers, because the number may come back in another numeric type than the one
    // the row holds.
    QCOMPARE(read.toLongLong(), kept.toLongLong());
    // The files have to change exactly when the number does. A refused value that still causes a
    // write fails here, and so does an accepted one that is not written.
    QCOMPARE(session.files() != files, kept != QVariant(42));
    if (kept != QVariant(42)) {
        // The list's file holds the number for the next start.
        ClientList::resetSharedInstance();
        // The reset above dropped the instance in memory, so the number read next can only come
        // from the file.
        QVERIFY(ClientList::sharedInstance().loadClients());
        QCOMPARE(ClientList::sharedInstance().lastInvoiceNumber().toLongLong(), kept.toLongLong());
    }
}

QTEST_GUILESS_MAIN(TestServerAccountRequests)
#include "tst_serveraccountrequests.moc"
