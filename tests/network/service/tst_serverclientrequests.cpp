/*
 * Sends client-list requests through a registered client's proxy to a running service, then checks
 * four results: the answer, the list in memory, the files on disk and the pushes recorded for
 * connected users. Each test builds its own Session, which fills and saves the shared list and
 * address book before the service starts, so later differences come from the request. The list,
 * the client registry and the shared address book are global, so the tests reach them through
 * static calls as well as through the session. Checks of what was stored read the folder into a
 * fresh object, or reset the shared one first.
 */
#include "NetTestSupport.h"
#include "tests/model/ClientTestSupport.h"

#include "foundation/objects/UniqueIdentifier.h"
#include "foundation/plist/KeyedArchiver.h"
#include "foundation/plist/KeyedUnarchiver.h"
#include "network/rules/JUVPermissionsManager.h"
#include "transfer/ValueCopies.h"
#include "transfer/clients/ClientGroupSpec.h"
#include "transfer/clients/ClientSpec.h"

#include <QScopeGuard>
#include <QtTest>

#include <functional>

namespace {

// A client list of All Clients, Ann and the group Team holding Bob, on disk and in the
// address book, served to one registered client.
struct Session : ServiceClient
{
    // The order here matters: the list and the address book are filled and saved first, and the
    // service starts on the finished data. With network set, the tests also expect a listening
    // service that other users can join over TLS.
    explicit Session(bool network = false)
    {
        ClientSpec::registerArchiveClasses();
        ClientGroupSpec::registerArchiveClass();
        ClientList &list = ClientList::sharedInstance();
        list.loadClients();
        // A client made from a person carries that person's identifier. The tests depend on this
        // when they look up Ann's card with ann->uniqueIdentifier().
        ann = Client::initWithAddressBookRecord(data.addPerson(QStringLiteral("Ann"), QStringLiteral("Lee"), QStringLiteral("Acme")));
        bob = Client::initWithAddressBookRecord(data.addPerson(QStringLiteral("Bob"), QStringLiteral("Roe")));
        team = std::make_shared<ClientGroup>();
        team->setName(QStringLiteral("Team"));
        // Bob is placed in the group alone. He is a member of Team, not an entry of clients(),
        // whose order is therefore All Clients at 0, Ann at 1 and Team at 2.
        team->insertObjectInChildrenAtIndex(bob, 0);
        ann->setClientAvailable(true);
        team->setClientAvailable(true);
        list.insertInClients(ann, -1);
        list.insertInClients(team, -1);
        // Both stores are written before any request, so a test that compares files() before and
        // after sees just what its request wrote.
        list.writeToDisk();
        data.book().save();

        start(network);
    }

    // The destructor body runs before the members are destroyed, so the service stops while the
    // data folder, the address book and the clients still exist.
    ~Session() { stop(); }

    // Every file of the data folder and the address book with its content.
    QMap<QString, QByteArray> files() const { return fileStamps({data.root()}); }

    // Gives identifiers only, so comparing two results shows entries that were added, removed or
    // reordered, but not a changed field. Tests that care about fields check them separately.
    static QStringList rows()
    {
        QStringList ids;
        for (const ClientEntryPtr &entry : ClientList::sharedInstance().clientsAndChildrenClients())
            ids.append(entry->uniqueIdentifier());
        return ids;
    }

    // Declared before the clients and so destroyed after them: the fixture with the folder and the
    // address book outlives the pointers below.
    ClientFixture data;
    // These point to the same objects the list holds, so a test can read the effect of a request
    // directly from them, even after the client's identifier has changed.
    ClientPtr ann;
    ClientPtr bob;
    std::shared_ptr<ClientGroup> team;
};

// A request sent in a session; true when it answered NO, no data or nothing.
using Request = std::function<bool(Session &)>;

// A request that names a client by a copy takes its archived spec, not the Client itself. No list
// entry is needed to make one, so the refusal rows can also send a stranger.
QByteArray specData(const ClientPtr &client)
{
    return KeyedArchiver::archivedData(*clientSpec(*client));
}

// Gives null when the data can't be decrypted or holds something other than a ClientSpec: the
// missing value becomes an invalid QVariant, that an empty pointer, and the cast keeps it empty.
// Check the result before using it.
std::shared_ptr<ClientSpec> decryptedSpec(const QCborValue &data)
{
    const QVariant spec
        = ZYREncrypt::decryptData(data.toByteArray(), ZYREncrypt::password(ZYREncrypt::Role::ClientList), ClientSpec::archiveClassNames()).value_or(QVariant());
    return std::dynamic_pointer_cast<ClientSpec>(spec.value<ArchivablePtr>());
}

// What a client's copy shows of a key, its address and communication values included.
QVariant shownValue(const ClientSpec &spec, const QString &key)
{
    // The spec's own values win. The two property maps are asked only when the spec has no valid
    // value under the key; an empty string is valid and is returned as it is.
    const QVariant value = spec.valueForKey(key);
    if (value.isValid())
        return value;
    // The communication value is passed as the default of the address lookup, so it counts only
    // when the address map lacks the key.
    return spec.addressProperties().value(key, spec.communicationProperties().value(key));
}

// Returns the identifiers in the order they were sent, which the sorting test relies on. Data that
// can't be decrypted gives an empty list.
QStringList specIds(const QCborValue &data)
{
    QStringList ids;
    // A pushed list mixes clients and groups, so the class names of both have to be allowed for
    // decoding.
    const QVariantList specs = ZYREncrypt::decryptData(data.toByteArray(), ZYREncrypt::password(ZYREncrypt::Role::ClientList),
                                                       ClientSpec::archiveClassNames() + ClientGroupSpec::archiveClassNames())
                                   .value_or(QVariant())
                                   .toList();
    for (const QVariant &spec : specs) {
        const ArchivablePtr object = spec.value<ArchivablePtr>();
        // Clients and groups are separate spec types, so each is tried in turn; an object of
        // neither type is left out of the result.
        if (const auto *client = dynamic_cast<const ClientSpec *>(object.get()))
            ids.append(client->uniqueIdentifier());
        else if (const auto *group = dynamic_cast<const ClientGroupSpec *>(object.get()))
            ids.append(group->uniqueIdentifier());
    }
    return ids;
}

} // namespace

// Lets a QVariant carry the function type, which QTest::addColumn and QFETCH need. The macro has
// to stand at global scope, hence its place after the anonymous namespace.
Q_DECLARE_METATYPE(Request)

// The requests that read and change the client list, served through the real address book
// over the vCard folder.
class TestServerClientRequests : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs the private slots as tests. A slot ending in _data is not a test itself: it
    // fills the table for the slot of the same name, which then runs once for each row.
    void refusalsChangeNothing_data();
    void refusalsChangeNothing();
    void changingAClient_data();
    void changingAClient();
    void clearingThePrimaryValueLeavesItEmpty_data();
    void clearingThePrimaryValueLeavesItEmpty();
    void answersNoWhenNothingWasSaved_data();
    void answersNoWhenNothingWasSaved();
    void reassociatingAClient();
    void reassociatingTellsTheOtherUsers();
    void aChangeReachesEveryUserWhoSeesTheClient();
    void addingPeople();
    void insertingClientsAndGroups();
    void removingAClient_data();
    void removingAClient();
    void movingAClient_data();
    void movingAClient();
    void mergingClients();
    void mergingSparesCheckedOutClients_data();
    void mergingSparesCheckedOutClients();
    void networkClientsOverTls();
    void readsAndSorting();
};

// The column holds functions rather than arguments, because the identifiers of Ann, Bob and Team
// exist only once the body has built its Session. The lambdas capture by copy, as the local
// strings here are gone when a row runs.
void TestServerClientRequests::refusalsChangeNothing_data()
{
    QTest::addColumn<Request>("request");
    const QString me = QStringLiteral("me");
    const QString nobody = QStringLiteral("no-such-client");
    // All Clients is a real entry of the list, yet it can't be changed, removed, merged or
    // displaced. Several rows below hold this rule.
    const QString all = ClientSpec::AllClientIdentifier;

    QTest::newRow("change unknown client") << Request(
        [=](Session &s) { return refused(s.server.clientWithId(nobody, QVariant(QStringLiteral("x")), QStringLiteral("city"), me)); });
    QTest::newRow("change All Clients") << Request(
        [=](Session &s) { return refused(s.server.clientWithId(all, QVariant(QStringLiteral("x")), QStringLiteral("city"), me)); });
    // The value false differs from what Session set, so a change let through by mistake would show
    // in the clientAvailable() check of the body.
    QTest::newRow("availability is the server's") << Request(
        [=](Session &s) { return refused(s.server.clientWithId(s.ann->uniqueIdentifier(), QVariant(false), QStringLiteral("clientAvailable"), me)); });
    QTest::newRow("project ids are the server's") << Request([=](Session &s) {
        return refused(s.server.clientWithId(s.ann->uniqueIdentifier(), QVariant(QStringList{QStringLiteral("p")}), QStringLiteral("projectIds"), me));
    });
    QTest::newRow("unknown key") << Request(
        [=](Session &s) { return refused(s.server.clientWithId(s.ann->uniqueIdentifier(), QVariant(QStringLiteral("x")), QStringLiteral("noSuchKey"), me)); });
    // The key is valid and the client exists; the type of the value alone decides. The "city" row
    // of changingAClient sends a text under the same key and is accepted.
    QTest::newRow("number for a text") << Request(
        [=](Session &s) { return refused(s.server.clientWithId(s.ann->uniqueIdentifier(), QVariant(5), QStringLiteral("city"), me)); });
    // The value is a proper text, so the refusal comes from the key: street, city and the other
    // parts can be set, the address built from them can't.
    QTest::newRow("the formatted address follows its parts") << Request([=](Session &s) {
        return refused(s.server.clientWithId(s.ann->uniqueIdentifier(), QVariant(QStringLiteral("1 Main St")), QStringLiteral("addressFull"), me));
    });
    QTest::newRow("an address kept by no person") << Request([=](Session &s) {
        // The person is taken out of the book in memory without a save, so the card stays on disk
        // and the file comparison in the body still holds.
        s.data.book().removeRecord(s.ann->uniqueIdentifier());
        return refused(s.server.clientWithId(s.ann->uniqueIdentifier(), QVariant(QStringLiteral("Oslo")), QStringLiteral("city"), me));
    });
    // Its card would be larger than the address book reads back.
    QTest::newRow("a picture over the limit") << Request([=](Session &s) {
        // 10 * 1024 * 1024 + 1 is 10485761 bytes, one more than the "largest picture" row of
        // changingAClient, which is accepted. The two rows together fix the limit at exactly
        // 10485760 bytes.
        return refused(s.server.clientWithId(s.ann->uniqueIdentifier(), QVariant(QByteArray(10 * 1024 * 1024 + 1, 'x')), QStringLiteral("image"), me));
    });
    QTest::newRow("number for a person id") << Request(
        [=](Session &s) { return refused(s.server.clientWithId(s.ann->uniqueIdentifier(), QVariant(5), QStringLiteral("uniqueIdentifier"), me)); });
    // Bob's person exists but already belongs to a client, and two clients must not share an
    // identifier. This differs from a person that is gone, which reassociatingAClient shows
    // answered with YES and no change.
    QTest::newRow("another client's person") << Request([=](Session &s) {
        return refused(s.server.clientWithId(s.ann->uniqueIdentifier(), QVariant(s.bob->uniqueIdentifier()), QStringLiteral("uniqueIdentifier"), me));
    });
    QTest::newRow("group availability") << Request(
        [=](Session &s) { return refused(s.server.clientWithId(s.team->uniqueIdentifier(), QVariant(false), QStringLiteral("clientAvailable"), me)); });
    // Index 1 is Ann's place. The unknown identifier still refuses the request: the index never
    // stands in for the client it names.
    QTest::newRow("remove unknown") << Request([=](Session &s) { return refused(s.server.removeClientWithId(nobody, 1, me)); });
    QTest::newRow("remove All Clients") << Request([=](Session &s) { return refused(s.server.removeClientWithId(all, 0, me)); });
    // Empty data asks for a new, empty client. The same request with index 1 succeeds in
    // insertingClientsAndGroups; index 0 belongs to All Clients.
    QTest::newRow("insert before All Clients") << Request([=](Session &s) { return refused(s.server.insertInClients(QByteArray(), 0, me)); });
    QTest::newRow("insert at a negative index") << Request([=](Session &s) { return refused(s.server.insertInClients(QByteArray(), -5, me)); });
    // Here the payload is what is wrong: an archived Client instead of the empty data that makes a
    // new one.
    QTest::newRow("insert a peer's client") << Request(
        [=](Session &s) { return refused(s.server.insertInClients(KeyedArchiver::archivedData(Client()), -1, me)); });
    // A new ClientGroup has an identifier of its own and would be accepted, so Team's is put in
    // its place. The group keeps its sender's identifier, and a duplicate would make two entries
    // answer to one.
    QTest::newRow("group with a taken id") << Request([=](Session &s) {
        ClientGroup group;
        group.setUniqueIdentifier(s.team->uniqueIdentifier());
        return refused(s.server.insertClientGroupData(KeyedArchiver::archivedData(group), me));
    });
    QTest::newRow("group that is no archive") << Request([=](Session &s) { return refused(s.server.insertClientGroupData(QByteArray("junk"), me)); });
    QTest::newRow("new client from junk") << Request([=](Session &s) { return refused(s.server.createNewClientWithData(QByteArray("junk"), me)); });
    // Refused because no identifier in the list can be added. When some can, the others are
    // skipped instead, as addingPeople shows.
    QTest::newRow("unknown people") << Request(
        [=](Session &s) { return refused(s.server.addABPeopleWithIds(KeyedArchiver::archivedValue(QStringList{QStringLiteral("nobody:ABPerson")}), me)); });
    // Ann's identifier names a person in the book, so the lookup succeeds; she is refused because
    // she is a client already.
    QTest::newRow("a person who is a client") << Request(
        [=](Session &s) { return refused(s.server.addABPeopleWithIds(KeyedArchiver::archivedValue(QStringList{s.ann->uniqueIdentifier()}), me)); });
    // The group is a real one and the client is in no list. The next row turns this round, so each
    // side of the move is checked alone.
    QTest::newRow("move unknown client") << Request([=](Session &s) {
        auto stranger = std::make_shared<Client>();
        return refused(s.server.moveClient(specData(stranger), KeyedArchiver::archivedData(*clientGroupSpec(*s.team)), -1, me));
    });
    QTest::newRow("move into unknown group") << Request([=](Session &s) {
        ClientGroup stranger;
        return refused(s.server.moveClient(specData(s.ann), KeyedArchiver::archivedData(*clientGroupSpec(stranger)), -1, me));
    });
    // The destination is the spec of a client, and only a group can take members.
    QTest::newRow("move into a client") << Request([=](Session &s) { return refused(s.server.moveClient(specData(s.bob), specData(s.ann), -1, me)); });
    // Empty destination data means the top level. Bob could move there, but index 0 would put him
    // before All Clients.
    QTest::newRow("move out before All Clients") << Request([=](Session &s) { return refused(s.server.moveClient(specData(s.bob), QByteArray(), 0, me)); });
    QTest::newRow("merge into unknown client") << Request(
        [=](Session &s) { return refused(s.server.mergeClientsWithIds(QStringList{s.ann->uniqueIdentifier()}, nobody, me)); });
    // Neither source can be merged: one is unknown and the other is All Clients. Nothing is left
    // to merge, so the request is refused although the client to keep exists.
    QTest::newRow("merge nobody known") << Request([=](Session &s) {
        return refused(s.server.mergeClientsWithIds(QStringList{nobody, all}, s.ann->uniqueIdentifier(), me));
    });
    QTest::newRow("merge into a group") << Request(
        [=](Session &s) { return refused(s.server.mergeClientsWithIds(QStringList{s.ann->uniqueIdentifier()}, s.team->uniqueIdentifier(), me)); });
    // Compare "clientNameAscending:", the key readsAndSorting uses with success.
    QTest::newRow("sort by unknown key") << Request([=](Session &s) { return refused(s.server.sortClientsWithKey(QStringLiteral("system:"), me)); });
}

// Runs one refused request and compares everything it could have touched: the order of the list,
// Ann's name and availability, the pushes and the bytes of the files.
void TestServerClientRequests::refusalsChangeNothing()
{
    QFETCH(Request, request);
    Session session;
    // Checked first, so that a NO comes from the request itself and not from a client that never
    // registered.
    QVERIFY(session.registered);
    const QMap<QString, QByteArray> files = session.files();
    const QStringList rows = Session::rows();
    const QString annName = session.ann->clientName();

    QVERIFY(request(session));
    QCOMPARE(Session::rows(), rows);
    // The rows hold identifiers only, so Ann's own fields need checks of their own.
    QCOMPARE(session.ann->clientName(), annName);
    QVERIFY(session.ann->clientAvailable());
    // A refused request must not be announced either, not even to the one who sent it.
    QCOMPARE(session.pushes->operations(), QStringList());
    QCOMPARE(session.files(), files);
}

// The pushed column is what the copy sent to the peer must show. It equals the value in most rows,
// but nil arrives as an empty string and the status as a number the service works out.
void TestServerClientRequests::changingAClient_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QVariant>("pushed");

    const auto text = [](const char *value) { return QVariant(QString::fromUtf8(value)); };
    QTest::newRow("company") << QStringLiteral("clientCompany") << text("Zeta") << text("Zeta");
    // The value sent is an invalid QVariant, while the copy shows a valid but empty string.
    QTest::newRow("nil clears") << QStringLiteral("firstName") << QVariant() << QVariant(QString());
    QTest::newRow("last name") << QStringLiteral("lastName") << text("Lund") << text("Lund");
    QTest::newRow("street") << QStringLiteral("street") << text("Storgata 1") << text("Storgata 1");
    QTest::newRow("city") << QStringLiteral("city") << text("Oslo") << text("Oslo");
    QTest::newRow("state") << QStringLiteral("state") << text("Viken") << text("Viken");
    QTest::newRow("zip code") << QStringLiteral("zipCode") << text("0150") << text("0150");
    QTest::newRow("country") << QStringLiteral("country") << text("Norway") << text("Norway");
    QTest::newRow("phone") << QStringLiteral("phone") << text("+47 22 00 00 00") << text("+47 22 00 00 00");
    QTest::newRow("e-mail") << QStringLiteral("email") << text("ann@example.org") << text("ann@example.org");
    QTest::newRow("VAT number") << QStringLiteral("VATNumber") << text("NO 123") << text("NO 123");
    // The first byte, 0x89, can't begin a UTF-8 character, so a picture handled as text on the way
    // would not come back the same.
    QTest::newRow("picture") << QStringLiteral("image") << QVariant(QByteArray("\x89PNG picture")) << QVariant(QByteArray("\x89PNG picture"));
    // Exactly 10485760 bytes, the largest size accepted.
    QTest::newRow("largest picture") << QStringLiteral("image") << QVariant(QByteArray(10 * 1024 * 1024, 'x')) << QVariant(QByteArray(10 * 1024 * 1024, 'x'));
    // The value is not used: the status is computed again (no projects: 1).
    QTest::newRow("status ignores the value") << QStringLiteral("clientStatus") << QVariant(QStringLiteral("junk"))
                                              << QVariant(int(ClientListEntry::NoProjects));
}

void TestServerClientRequests::changingAClient()
{
    QFETCH(QString, key);
    QFETCH(QVariant, value);
    QFETCH(QVariant, pushed);
    Session session;
    // Starts from a status other than the computed one. Without it the status row might have no
    // change to save, and the check that the files differ applies to every row.
    session.ann->setClientStatus(ClientListEntry::NeverComputed);
    const QMap<QString, QByteArray> files = session.files();

    // valueOr(false) makes a failed call count as NO, so this passes only on a real YES.
    QVERIFY(session.server.clientWithId(session.ann->uniqueIdentifier(), value, key, QStringLiteral("me")).valueOr(false));
    QCOMPARE(session.pushes->operations(), QStringList{QStringLiteral("clientChanged:")});
    // The push carries the whole client as an encrypted spec in its first argument, not just the
    // changed key.
    const std::shared_ptr<ClientSpec> spec = decryptedSpec(session.pushes->records.first().arguments.at(0));
    QVERIFY(spec);
    QCOMPARE(shownValue(*spec, key), pushed);
    QVERIFY(session.files() != files);

    // Kept where a restart reads it: the clients file for the names and the company of a
    // client without a person, the person for everything it holds.
    if (Client::isPersonKey(key)) {
        // A second address book read from the folder sees only what was saved; the shared one
        // would also show changes still in memory.
        const AddressBook stored(session.data.contactsFolder());
        const std::optional<ContactCard> person = stored.personForUniqueId(session.ann->uniqueIdentifier());
        QVERIFY(person);
        // The stored card is turned back into a client, so both sides are read through the same
        // mapping from key to card field.
        QCOMPARE(Client::initWithAddressBookRecord(*person)->valueForKey(key), session.ann->valueForKey(key));
        // Compared as text, where an unset value and an empty string are equal.
        QCOMPARE(session.ann->valueForKey(key).toString(), pushed.toString());

        // The same value again writes nothing.
        const QMap<QString, QByteArray> changed = session.files();
        QVERIFY(session.server.clientWithId(session.ann->uniqueIdentifier(), value, key, QStringLiteral("me")).valueOr(false));
        // The files are compared with those after the first change, not with the starting ones, so
        // even a rewrite with different content would show.
        QCOMPARE(session.files(), changed);
    }
}

// Clearing the primary of several numbers or e-mail addresses leaves it empty: the next one
// would otherwise show a value no peer set.
void TestServerClientRequests::clearingThePrimaryValueLeavesItEmpty_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("several");

    QTest::newRow("one phone") << QStringLiteral("phone") << false;
    QTest::newRow("the primary of several phones") << QStringLiteral("phone") << true;
    QTest::newRow("one e-mail") << QStringLiteral("email") << false;
    QTest::newRow("the primary of several e-mails") << QStringLiteral("email") << true;
}

// Gives Ann's card one or two values, clears the primary through a request and checks the live
// client first, then the card read back from disk.
void TestServerClientRequests::clearingThePrimaryValueLeavesItEmpty()
{
    QFETCH(QString, key);
    QFETCH(bool, several);
    Session session;
    const QString ann = session.ann->uniqueIdentifier();
    // This is a copy of the card. The edits below reach the book only through updatePerson, and
    // the disk only through save.
    std::optional<ContactCard> person = session.data.book().personForUniqueId(ann);
    QVERIFY(person);
    const bool phone = key == QStringLiteral("phone");
    // A reference into the copied card, so one set of lines can fill either the phones or the
    // e-mail addresses.
    QList<ContactCard::LabeledValue> &values = phone ? person->phones : person->emails;
    values = {{QStringLiteral("work"), phone ? QStringLiteral("111") : QStringLiteral("ann@work.example")}};
    if (several)
        values.append({QStringLiteral("home"), phone ? QStringLiteral("222") : QStringLiteral("ann@home.example")});
    (phone ? person->primaryPhoneIndex : person->primaryEmailIndex) = 0;
    QVERIFY(session.data.book().updatePerson(*person));
    QVERIFY(session.data.book().save());

    QVERIFY(session.server.clientWithId(ann, QVariant(), key, QStringLiteral("me")).valueOr(false));
    // With 111 as primary and 222 after it, the answer must be empty and not 222.
    QCOMPARE(session.ann->valueForKey(key).toString(), QString());
    const AddressBook stored(session.data.contactsFolder());
    const std::optional<ContactCard> reread = stored.personForUniqueId(ann);
    QVERIFY(reread);
    QCOMPARE(Client::initWithAddressBookRecord(*reread)->valueForKey(key).toString(), QString());
    // The other value stays in the card.
    const QList<ContactCard::LabeledValue> &kept = phone ? reread->phones : reread->emails;
    // Starting from work 111 and home 222, the card must still hold more than one value, the last
    // being 222: the cleared entry keeps its place instead of letting 222 move up. With a single
    // value, at most one entry may remain.
    QCOMPARE(kept.size() > 1, several);
    if (several)
        QCOMPARE(kept.last().value, values.last().value);
}

// The answer says whether the clients file and the address book both took the change.
void TestServerClientRequests::answersNoWhenNothingWasSaved_data()
{
    QTest::addColumn<bool>("clientsFile");
    QTest::newRow("clients file") << true;
    QTest::newRow("address book") << false;
}

void TestServerClientRequests::answersNoWhenNothingWasSaved()
{
    QFETCH(bool, clientsFile);
    // Built before anything is blocked, because its constructor has to write both stores.
    Session session;
    // A folder where a file is written, or a file where the cards' folder was: neither
    // can be written, whoever runs the test.
    const QString blocked = clientsFile ? ClientList::filePath() : session.data.contactsFolder();
    // The old file or folder has to go first: a folder can't be made over a file, nor a file
    // opened for writing where a folder stands.
    QVERIFY(clientsFile ? QFile::remove(blocked) : QDir(blocked).removeRecursively());
    // Opening the temporary QFile for writing creates an empty file, which is closed at the end of
    // the expression and stays in the folder's place.
    QVERIFY(clientsFile ? QDir().mkpath(blocked) : QFile(blocked).open(QIODevice::WriteOnly));

    // One request serves both rows. Whichever store fails, the answer is NO, even if the other
    // could be written.
    QVERIFY(
        refused(session.server.clientWithId(session.ann->uniqueIdentifier(), QVariant(QStringLiteral("Oslo")), QStringLiteral("city"), QStringLiteral("me"))));
    // A change that could not be saved is not announced to the peer either.
    QCOMPARE(session.pushes->operations(), QStringList());
}

// Setting the key uniqueIdentifier links a client to another person. The Client object stays the
// same and takes over that person's identifier and fields, and whatever refers to the old
// identifier has to follow.
void TestServerClientRequests::reassociatingAClient()
{
    Session session;
    const QString old = session.ann->uniqueIdentifier();
    // A stored project names its client by identifier, so it would lose its client if the new link
    // did not update it.
    ProjectPtr project = ClientFixture::storedProject(QStringLiteral("Site"), old);
    session.ann->insertInProjects(project, 0);
    const ContactCard other = session.data.addPerson(QStringLiteral("Ann"), QStringLiteral("Moss"), QStringLiteral("Moss Ltd"), false);

    QVERIFY(session.server.clientWithId(old, QVariant(other.uniqueId), QStringLiteral("uniqueIdentifier"), QStringLiteral("me")).valueOr(false));
    QCOMPARE(session.ann->uniqueIdentifier(), other.uniqueId);
    QCOMPARE(session.ann->lastName(), QStringLiteral("Moss"));
    QVERIFY(session.ann->linkedToAB());
    QCOMPARE(project->clientIdentifier(), other.uniqueId);
    // The registry must find the same object under the new identifier and nothing under the old
    // one; a leftover entry would keep the old identifier taken.
    QCOMPARE(Client::clientForId(other.uniqueId), ClientEntryPtr(session.ann));
    QVERIFY(!Client::clientForId(old));
    QVERIFY(session.data.book().isMember(ClientAddressBook::clientsGroup()->uniqueId, other.uniqueId));
    // Peers get a replacement and not clientChanged:, since they know the client by an identifier
    // that no longer exists.
    QCOMPARE(session.pushes->operations(), QStringList{QStringLiteral("replaceClientWithId:withClient:")});
    // The first argument is the old identifier, the one the receiver has to look for in its own
    // list.
    QCOMPARE(session.pushes->records.first().arguments.at(0).toString(), old);

    // A person that is gone leaves the client as it was, and the answer is still YES.
    session.pushes->records.clear();
    QVERIFY(session.server.clientWithId(other.uniqueId, QVariant(QStringLiteral("gone:ABPerson")), QStringLiteral("uniqueIdentifier"), QStringLiteral("me"))
                .valueOr(false));
    QCOMPARE(session.ann->uniqueIdentifier(), other.uniqueId);
    QCOMPARE(session.pushes->operations(), QStringList());
}

// Covers both ways to link a client to another person: a request from a connected user, and a
// direct call on the service. They differ in who is told and in how a bad identifier is answered.
void TestServerClientRequests::reassociatingTellsTheOtherUsers()
{
    Session session(true);
    QVERIFY(session.services->listening);
    RemoteClient other(*session.services, ServiceFixture::Transport::Tls, QStringLiteral("other"), QStringLiteral("Bob"));
    QVERIFY(other.registered);
    const QString old = session.ann->uniqueIdentifier();
    const ContactCard moss = session.data.addPerson(QStringLiteral("Ann"), QStringLiteral("Moss"), QStringLiteral("Moss Ltd"), false);

    // A connected user's re-link: the requester has the answer, the other user the push.
    QVERIFY(session.server.clientWithId(old, QVariant(moss.uniqueId), QStringLiteral("uniqueIdentifier"), QStringLiteral("me")).valueOr(false));
    QCOMPARE(session.pushes->operations(), QStringList{QStringLiteral("replaceClientWithId:withClient:")});
    // The requester's push is there when its request returns, but the other user's arrives in its
    // own time, so this comparison waits for it.
    QTRY_COMPARE(other.pushes->operations(), QStringList{QStringLiteral("replaceClientWithId:withClient:")});
    QCOMPARE(other.pushes->records.first().arguments.at(0).toString(), old);

    // The service's own windows re-link through the service: everyone is told; an
    // identifier of no client, a group, a person not in the book or another client's changes
    // nothing.
    session.pushes->records.clear();
    other.pushes->records.clear();
    // The name is that of Ann's first person, but this is a new card with its own identifier, so a
    // match by name would not be enough.
    const ContactCard lee = session.data.addPerson(QStringLiteral("Ann"), QStringLiteral("Lee"), {}, false);
    // Taken after the new person was added, so that card does not count as a change.
    const QMap<QString, QByteArray> files = session.files();
    // The first two pairs have a valid person and a wrong client, the last two a valid client and
    // a wrong person, so each side is refused on its own account.
    for (const auto &[client, person] : {std::pair{QStringLiteral("nobody"), lee.uniqueId}, std::pair{session.team->uniqueIdentifier(), lee.uniqueId},
                                         std::pair{moss.uniqueId, QStringLiteral("gone:ABPerson")}, std::pair{moss.uniqueId, session.bob->uniqueIdentifier()}})
        QVERIFY(!session.service().reassociateClient(client, person));
    QCOMPARE(session.ann->uniqueIdentifier(), moss.uniqueId);
    QCOMPARE(session.files(), files);
    QVERIFY(session.service().reassociateClient(moss.uniqueId, lee.uniqueId));
    QCOMPARE(session.ann->uniqueIdentifier(), lee.uniqueId);
    QTRY_COMPARE(other.pushes->operations(), QStringList{QStringLiteral("replaceClientWithId:withClient:")});
    // No request of this session is open whose answer could bring the push along, so even its own
    // recorder has to be waited for.
    QTRY_COMPARE(session.pushes->operations(), QStringList{QStringLiteral("replaceClientWithId:withClient:")});
    // The client is linked for the second time, so the identifier being replaced is now Moss's,
    // not the first one.
    QCOMPARE(session.pushes->records.first().arguments.at(0).toString(), moss.uniqueId);
}

// A change of a client's fields answers its requester and reaches every other connected
// user who sees the client, each copy without the figures that user's rules hide; of a
// client the workgroup does not see, only the requester hears.
void TestServerClientRequests::aChangeReachesEveryUserWhoSeesTheClient()
{
    auto bobsRules = std::make_shared<JUVPermissionUserSetting>();
    bobsRules->setName(QStringLiteral("Bob"));
    // With this rule set, the copy Bob receives shows no balance, as the comparison with Cy's
    // further down confirms.
    bobsRules->setRulesDictionary({{QStringLiteral("displayBalance"), true}});
    JUVPermissionsManager::sharedPermissionsManager().setPermissionUserSettings({bobsRules});
    // A failed QVERIFY returns from the function at once, so the rules are reset by a guard;
    // otherwise they would stay for the tests that follow. It is declared before the Session and
    // therefore runs after the service has stopped.
    const auto forgetRules = qScopeGuard([] { JUVPermissionsManager::resetSharedPermissionsManager(); });
    Session session(true);
    QVERIFY(session.services->listening);
    QVERIFY(giveOwnPasswords({QStringLiteral("Bob")}));
    RemoteClient bob(*session.services, ServiceFixture::Transport::Tls, QStringLiteral("bob"), QStringLiteral("Bob"),
                     {{QStringLiteral("password"), passwordOf(QStringLiteral("Bob"))}});
    RemoteClient cy(*session.services, ServiceFixture::Transport::Tls, QStringLiteral("cy"), QStringLiteral("Cy"));
    QVERIFY2(bob.registered && cy.registered, qPrintable(bob.error + cy.error));
    const QString ann = session.ann->uniqueIdentifier();
    // Without a balance the two copies would look alike and the hidden figure could not be
    // noticed.
    session.ann->setBalance(QVariant(125));
    // Reads the first recorded push, so it may be called only once the user has received one.
    const auto pushedSpec = [](const RemoteClient &user) { return decryptedSpec(user.pushes->records.first().arguments.at(0)); };

    QVERIFY(session.server.clientWithId(ann, QVariant(QStringLiteral("Oslo")), QStringLiteral("city"), QStringLiteral("me")).valueOr(false));
    QCOMPARE(session.pushes->operations(), QStringList{QStringLiteral("clientChanged:")});
    for (const RemoteClient *other : {&bob, &cy}) {
        QTRY_COMPARE(other->pushes->operations(), QStringList{QStringLiteral("clientChanged:")});
        const std::shared_ptr<ClientSpec> spec = pushedSpec(*other);
        QVERIFY(spec);
        QCOMPARE(spec->uniqueIdentifier(), ann);
        QCOMPARE(shownValue(*spec, QStringLiteral("city")), QVariant(QStringLiteral("Oslo")));
    }
    // A hidden figure may be missing or zero; value_or lets both read as 0. Cy, who has no such
    // rule, must get the full 125 in the next check.
    QCOMPARE(pushedSpec(bob)->balance().value_or(Decimal()).toDouble(), 0.0);
    QCOMPARE(pushedSpec(cy)->balance().value_or(Decimal()).toDouble(), 125.0);

    // Taken out of the workgroup's sight: a change answers its requester, and another
    // user's next answer finds nothing pushed before it.
    for (const RemoteClient *user : {&bob, &cy})
        user->pushes->records.clear();
    session.pushes->records.clear();
    // Set on the object directly, since the service refuses a request that changes availability.
    session.ann->setClientAvailable(false);
    // The requester is now Cy, a user at the far end of a connection, who must hear of the change
    // even though the client is hidden from the workgroup.
    QVERIFY(cy.server.clientWithId(ann, QVariant(QStringLiteral("Bergen")), QStringLiteral("city"), QStringLiteral("cy")).valueOr(false));
    QCOMPARE(cy.pushes->operations(), QStringList{QStringLiteral("clientChanged:")});
    QVERIFY(!bob.server.clientSpecForId(ann, QStringLiteral("bob")).valueOr(QByteArray()).isEmpty());
    QCOMPARE(bob.pushes->operations(), QStringList());
    // The session's own user did not send this request, so it counts among the others and hears
    // nothing.
    QCOMPARE(session.pushes->operations(), QStringList());
    QCOMPARE(session.ann->city(), QStringLiteral("Bergen"));
}

// Adds people of the address book as clients. The middle one of the three identifiers is unknown
// and must be skipped without stopping the one after it.
void TestServerClientRequests::addingPeople()
{
    Session session;
    const ContactCard first = session.data.addPerson(QStringLiteral("Cy"), QStringLiteral("One"), {}, false);
    const ContactCard third = session.data.addPerson(QStringLiteral("Di"), QStringLiteral("Two"), {}, false);
    // Counts All Clients, Ann and Team, so 3; the new clients are expected at 3 and 4.
    const qsizetype before = ClientList::sharedInstance().clients().size();

    session.server.addABPeopleWithIds(KeyedArchiver::archivedValue(QStringList{first.uniqueId, QStringLiteral("missing:ABPerson"), third.uniqueId}),
                                      QStringLiteral("me"));
    // Three identifiers were sent and two pushes follow: one for each client added, none for the
    // unknown person.
    QCOMPARE(session.pushes->operations(), (QStringList{QStringLiteral("insertInClientSpecs:atIndex:"), QStringLiteral("insertInClientSpecs:atIndex:")}));
    // Each at the place it takes, at the end of the list.
    QCOMPARE(session.pushes->records.at(0).arguments.at(1).toInteger(), before);
    QCOMPARE(session.pushes->records.at(1).arguments.at(1).toInteger(), before + 1);
    // The rows leave out All Clients, which the count includes, hence one less: the new clients
    // stand at rows 2 and 3, right after Ann and Team and ahead of any group member.
    QCOMPARE(Session::rows().mid(int(before) - 1, 2), (QStringList{first.uniqueId, third.uniqueId}));
    const QString group = ClientAddressBook::clientsGroup()->uniqueId;
    QVERIFY(session.data.book().isMember(group, first.uniqueId));
    QVERIFY(session.data.book().isMember(group, third.uniqueId));

    // What was written comes back.
    ClientList::resetSharedInstance();
    // The registry is emptied along with the list. Otherwise clientForId could still find the
    // objects from before, and the checks below would not show that they came from disk.
    Client::removeAllClients();
    QVERIFY(ClientList::sharedInstance().loadClients());
    QVERIFY(Client::clientForId(first.uniqueId));
    QVERIFY(Client::clientForId(third.uniqueId));
}

// Runs the three ways to add an entry one after another in the same session, so each expected
// index depends on the inserts before it.
void TestServerClientRequests::insertingClientsAndGroups()
{
    Session session;
    const QString me = QStringLiteral("me");
    const qsizetype people = session.data.book().people().size();

    // A new, empty client at the index, made available, with a person of its own.
    QVERIFY(session.server.insertInClients(QByteArray(), 1, me).valueOr(false));
    // Index 1 is the first place after All Clients; Ann moves on to 2.
    const ClientEntryPtr inserted = ClientList::sharedInstance().clients().at(1);
    QVERIFY(inserted->clientAvailable());
    QVERIFY(ClientAddressBook::book().personForUniqueId(inserted->uniqueIdentifier()));

    // A client made from the details sent, appended.
    const QVariantMap info{{QStringLiteral("firstName"), QStringLiteral("Eve")},
                           {QStringLiteral("lastName"), QStringLiteral("Park")},
                           {QStringLiteral("city"), QStringLiteral("Oslo")}};
    session.server.createNewClientWithData(KeyedArchiver::archivedDictionary(info), me);
    auto created = std::dynamic_pointer_cast<Client>(ClientList::sharedInstance().clients().last());
    QVERIFY(created);
    QCOMPARE(created->lastName(), QStringLiteral("Park"));
    QCOMPARE(created->city(), QStringLiteral("Oslo"));
    // One person for the empty client and one for Eve. Neither adds to the other's card, and the
    // group below gets none.
    QCOMPARE(session.data.book().people().size(), people + 2);

    // A new group keeps its sender's identifier.
    ClientGroup group;
    group.setName(QStringLiteral("Key accounts"));
    session.server.insertClientGroupData(KeyedArchiver::archivedData(group), me);
    const ClientEntryPtr last = ClientList::sharedInstance().clients().last();
    // Peers refer to the group by the identifier its sender gave it, so the service must not
    // replace it.
    QCOMPARE(last->uniqueIdentifier(), group.uniqueIdentifier());
    QCOMPARE(last->clientName(), QStringLiteral("Key accounts"));
    QVERIFY(last->clientAvailable());

    // The list grows from 3 entries to 6. The empty client went to 1, Eve to 4 and the group to 5,
    // which is why the last two pushes are expected at count - 2 and count - 1.
    const qint64 count = ClientList::sharedInstance().clients().size();
    QCOMPARE(session.pushes->operations(), QStringList(3, QStringLiteral("insertInClientSpecs:atIndex:")));
    QCOMPARE(session.pushes->records.at(0).arguments.at(1).toInteger(), 1);
    QCOMPARE(session.pushes->records.at(1).arguments.at(1).toInteger(), count - 2);
    QCOMPARE(session.pushes->records.at(2).arguments.at(1).toInteger(), count - 1);
    // The copy in this push is a plain archive and is decoded without a password, unlike those of
    // clientChanged: and setClients:.
    const auto groupSpec = std::dynamic_pointer_cast<ClientGroupSpec>(
        KeyedUnarchiver::unarchivedObject(session.pushes->records.at(2).arguments.at(0).toByteArray(), ClientGroupSpec::archiveClassNames()));
    QVERIFY(groupSpec);
    QCOMPARE(groupSpec->uniqueIdentifier(), group.uniqueIdentifier());
    // The people are in the vCard folder.
    AddressBook::resetSharedAddressBook();
    QVERIFY(ClientAddressBook::book().personForUniqueId(created->uniqueIdentifier()));
}

void TestServerClientRequests::removingAClient_data()
{
    QTest::addColumn<bool>("network");
    QTest::addColumn<QString>("which");
    QTest::addColumn<QStringList>("pushes");

    // A single user is told which entry went and from where; in the network edition the whole new
    // list is sent instead.
    const QStringList single{QStringLiteral("removeInClientSpecsClientWithId:atIndex:")};
    const QStringList broadcast{QStringLiteral("setClients:")};
    QTest::newRow("member, single user") << false << QStringLiteral("bob") << single;
    QTest::newRow("group, single user") << false << QStringLiteral("team") << single;
    QTest::newRow("top level, network") << true << QStringLiteral("ann") << broadcast;
    QTest::newRow("member, network") << true << QStringLiteral("bob") << broadcast;
}

void TestServerClientRequests::removingAClient()
{
    QFETCH(bool, network);
    QFETCH(QString, which);
    QFETCH(QStringList, pushes);
    Session session(network);
    QVERIFY(session.registered);
    // Null stands for the group, which is not a Client; the identifier and the index below are
    // then taken from Team.
    const ClientPtr client = which == QLatin1String("ann") ? session.ann : which == QLatin1String("bob") ? session.bob : nullptr;
    const QString identifier = client ? client->uniqueIdentifier() : session.team->uniqueIdentifier();
    // A member's index counts within its group, so Bob's is 0, while an entry of the top level has
    // its place in clients(), where Team is at 2. It is worked out before the request, as the
    // entry is gone afterwards.
    const qsizetype index
        = which == QLatin1String("bob") ? 0 : ClientList::sharedInstance().clients().indexOf(client ? ClientEntryPtr(client) : ClientEntryPtr(session.team));

    // The index sent is wrong: the named client goes, and the push names where it was. The
    // network edition's list goes to everyone and answers nothing, whatever its receiver says.
    session.pushes->answer = !network;
    QVERIFY(session.server.removeClientWithId(identifier, 99, QStringLiteral("me")).valueOr(false));
    QVERIFY(!Session::rows().contains(identifier));
    QVERIFY(!Client::clientForId(identifier));
    QCOMPARE(session.pushes->operations(), pushes);
    if (!network) {
        QCOMPARE(session.pushes->records.first().arguments.at(0).toString(), identifier);
        QCOMPARE(session.pushes->records.first().arguments.at(1).toInteger(), index);
    } else {
        // The requester is told through the broadcast too.
        QVERIFY(!specIds(session.pushes->records.first().arguments.at(0)).contains(identifier));
    }
    // Removing the last member leaves the group itself in the list, empty. The person also leaves
    // the address book's group of clients.
    if (which == QLatin1String("bob")) {
        QVERIFY(Session::rows().contains(session.team->uniqueIdentifier()));
        QVERIFY(session.team->children().isEmpty());
        QVERIFY(!session.data.book().isMember(ClientAddressBook::clientsGroup()->uniqueId, identifier));
    }
    // A group takes its members along: Bob can no longer be found either, though the request named
    // only Team.
    if (which == QLatin1String("team"))
        QVERIFY(!Client::clientForId(session.bob->uniqueIdentifier()));
}

// The table starts from Ann, then Team with Bob inside. Index counts All Clients as 0, while the
// expected rows leave it out.
void TestServerClientRequests::movingAClient_data()
{
    QTest::addColumn<QString>("which");
    QTest::addColumn<bool>("intoGroup");
    QTest::addColumn<qint64>("index");
    QTest::addColumn<QStringList>("topLevel");

    // Rows after the move, All Clients left out; "team:" lists the group's members.
    QTest::newRow("into a group, index ignored") << QStringLiteral("ann") << true << qint64(0) << QStringList{QStringLiteral("team:bob,ann")};
    // Index 1 is the place right after All Clients, so Bob lands in front of Ann.
    QTest::newRow("out of a group to an index") << QStringLiteral("bob") << false << qint64(1)
                                                << QStringList{QStringLiteral("bob"), QStringLiteral("ann"), QStringLiteral("team:")};
    QTest::newRow("out of a group, -1 appends") << QStringLiteral("bob") << false << qint64(-1)
                                                << QStringList{QStringLiteral("ann"), QStringLiteral("team:"), QStringLiteral("bob")};
    // An index far past the end of the list appends, just as -1 does.
    QTest::newRow("out of a group, not found appends")
        << QStringLiteral("bob") << false << qint64(2147483647) << QStringList{QStringLiteral("ann"), QStringLiteral("team:"), QStringLiteral("bob")};
    // Ann is on the top level already, so the request is no reordering: index 2 is ignored and the
    // rows stay as they are.
    QTest::newRow("top level stays") << QStringLiteral("ann") << false << qint64(2) << QStringList{QStringLiteral("ann"), QStringLiteral("team:bob")};
}

void TestServerClientRequests::movingAClient()
{
    QFETCH(QString, which);
    QFETCH(bool, intoGroup);
    QFETCH(qint64, index);
    QFETCH(QStringList, topLevel);
    Session session;
    const QMap<QString, QByteArray> files = session.files();
    const ClientPtr client = which == QLatin1String("ann") ? session.ann : session.bob;
    // Only two clients exist in this session, so whatever is not Ann is Bob.
    const auto name = [&](const ClientEntryPtr &entry) { return entry == session.ann ? QStringLiteral("ann") : QStringLiteral("bob"); };

    // The list pushed meanwhile answers nothing: the move itself answers.
    QVERIFY(
        session.server
            .moveClient(specData(client), intoGroup ? KeyedArchiver::archivedData(*clientGroupSpec(*session.team)) : QByteArray(), index, QStringLiteral("me"))
            .ok());
    // Writes the list in the notation of the table, for example "ann", "team:bob" at the start, so
    // one comparison checks both the order and the members.
    QStringList rows;
    for (const ClientEntryPtr &entry : ClientList::sharedInstance().clientsExceptAllClient()) {
        if (entry == session.team) {
            QStringList members;
            for (const ClientPtr &member : session.team->children())
                members.append(name(member));
            rows.append(QStringLiteral("team:") + members.join(QLatin1Char(',')));
        } else {
            rows.append(name(entry));
        }
    }
    QCOMPARE(rows, topLevel);
    // The link from member to group has to agree with the list of children: Team for a client
    // moved in, null for one on the top level.
    QCOMPARE(client->parent(),
             intoGroup ? session.team.get() : (which == QLatin1String("bob") && topLevel.contains(QStringLiteral("team:bob")) ? session.team.get() : nullptr));
    // A move changes the place only. The client keeps its identifier, its object and its
    // membership in the address book's group of clients.
    QCOMPARE(Client::clientForId(client->uniqueIdentifier()), ClientEntryPtr(client));
    QVERIFY(session.data.book().isMember(ClientAddressBook::clientsGroup()->uniqueId, client->uniqueIdentifier()));
    // Written when a row moved, and only then; broadcast in every case.
    const bool moved = topLevel != QStringList{QStringLiteral("ann"), QStringLiteral("team:bob")};
    QCOMPARE(session.files() != files, moved);
    QCOMPARE(session.pushes->operations(), QStringList{QStringLiteral("setClients:")});
}

// Merges Bob into Ann. Ann's object stays and receives Bob's projects and payments, but under a
// new identifier, so both old identifiers disappear.
void TestServerClientRequests::mergingClients()
{
    Session session;
    const QString annId = session.ann->uniqueIdentifier();
    const QString bobId = session.bob->uniqueIdentifier();
    // Each client gets one project: Ann's must follow her to the new identifier, Bob's must change
    // its client.
    const ProjectPtr own = ClientFixture::storedProject(QStringLiteral("Own"), annId);
    session.ann->insertInProjects(own, 0);
    const ProjectPtr moved = ClientFixture::storedProject(QStringLiteral("Moved"), bobId);
    session.bob->insertInProjects(moved, 0);
    session.bob->insertObjectInPaymentsAtIndex(ClientFixture::payment(QStringLiteral("25.00"), kClientTestNow), 0);
    // The payments and the list are saved before the merge, so it starts from data that is on disk
    // as well as in memory.
    QVERIFY(session.bob->writePaymentsToDisk());
    ClientList::sharedInstance().writeToDisk();

    // The unknown identifier is skipped as long as another source can be merged; a request with no
    // usable source at all is refused.
    session.server.mergeClientsWithIds(QStringList{bobId, QStringLiteral("no-such-client")}, annId, QStringLiteral("me"));
    // Read from the object kept, since the answer is not used to learn the new identifier.
    const QString newId = session.ann->uniqueIdentifier();
    QVERIFY(newId.startsWith(Client::UniqueClientIdPrefix));
    QVERIFY(!Client::clientForId(annId));
    QVERIFY(!Client::clientForId(bobId));
    QCOMPARE(Client::clientForId(newId), ClientEntryPtr(session.ann));
    QVERIFY(session.team->children().isEmpty());
    // Only the last push is fixed: whatever was sent during the merge, the peer ends with the
    // complete new list.
    QCOMPARE(session.pushes->operations().last(), QStringLiteral("setClients:"));

    // Both projects name the client that stays and are still on disk.
    for (const ProjectPtr &project : {own, moved}) {
        QCOMPARE(project->clientIdentifier(), newId);
        // Empties the projects held in memory, so the next line has to load from disk. The
        // pointers own and moved keep their objects alive, so the second round can still read its
        // identifier.
        Project::removeAllProjects();
        const ProjectPtr stored = Project::loadProjectWithId(project->uniqueIdentifier());
        QVERIFY2(stored, qPrintable(project->projectName()));
        QCOMPARE(stored->clientIdentifier(), newId);
    }
    QCOMPARE(session.ann->payments().size(), 1);

    // What was written comes back under the new identifier, still linked to Ann's person.
    ClientList::resetSharedInstance();
    // As in addingPeople, list and registry are both emptied, so what is found afterwards was
    // loaded from disk.
    Client::removeAllClients();
    QVERIFY(ClientList::sharedInstance().loadClients());
    const auto reloaded = std::dynamic_pointer_cast<Client>(Client::clientForId(newId));
    QVERIFY(reloaded);
    // Compared as sets, because the order of the projects does not matter here.
    QCOMPARE(QSet<QString>(reloaded->projectIds().cbegin(), reloaded->projectIds().cend()),
             (QSet<QString>{own->uniqueIdentifier(), moved->uniqueIdentifier()}));
    QCOMPARE(reloaded->payments().size(), 1);
    QVERIFY(ClientList::sharedInstance().recordForIdentifier(newId));
}

// Either side being held has to stop the merge: the client kept would get a new identifier, and
// the one merged away would vanish.
void TestServerClientRequests::mergingSparesCheckedOutClients_data()
{
    QTest::addColumn<bool>("keptHeld");
    QTest::newRow("the client kept is checked out") << true;
    QTest::newRow("a client merged away is checked out") << false;
}

void TestServerClientRequests::mergingSparesCheckedOutClients()
{
    QFETCH(bool, keptHeld);
    Session session(true);
    QVERIFY(session.registered);
    const QString annId = session.ann->uniqueIdentifier();
    const QString bobId = session.bob->uniqueIdentifier();
    // A check-out names its clients by their specs, so the copy is made from the one this row
    // holds.
    const ArchivablePtr held = clientSpec(keptHeld ? *session.ann : *session.bob);
    // A list with the one client is sent, and an empty list as the second argument. An answer with
    // content means the check-out was granted.
    QVERIFY(!session.server
                 .checkoutClients(KeyedArchiver::archivedValue(QVariantList{QVariant::fromValue(held)}), KeyedArchiver::archivedValue(QVariantList()),
                                  generateUniqueId(), QStringLiteral("me"))
                 .valueOr({})
                 .isEmpty());
    // Makes sure the client is really held; otherwise the merge would be tested under the wrong
    // condition.
    QVERIFY(session.service().checkedOutBy(keptHeld ? annId : bobId));
    const QStringList rows = Session::rows();
    // Clears whatever the check-out pushed, so the empty list expected at the end speaks of the
    // merge alone.
    session.pushes->records.clear();

    // The check-in will look for both by these identifiers.
    session.server.mergeClientsWithIds(QStringList{bobId}, annId, QStringLiteral("me"));
    QCOMPARE(session.ann->uniqueIdentifier(), annId);
    QCOMPARE(Client::clientForId(annId), ClientEntryPtr(session.ann));
    // Bob is the only source sent, so one held client on either side leaves the whole list as it
    // was.
    QCOMPARE(Client::clientForId(bobId), ClientEntryPtr(session.bob));
    QCOMPARE(Session::rows(), rows);
    QCOMPARE(session.pushes->operations(), QStringList());
}

// Sends the requests from a second user over TLS, while the session's own client is the one who
// must be told.
void TestServerClientRequests::networkClientsOverTls()
{
    Session session(true);
    QVERIFY(session.registered);
    QVERIFY2(session.services->listening, qPrintable(session.service().serviceError()));
    RemoteClient remote(*session.services, ServiceFixture::Transport::Tls, QStringLiteral("remote"), QStringLiteral("Bob"));
    QVERIFY2(remote.registered, qPrintable(remote.error));
    NetServerProxy &server = remote.server;
    RecordingPushes &remotePushes = *remote.pushes;

    // A change answers its sender and reaches the other user; a wrong type is refused over
    // the wire as well.
    QVERIFY(server.clientWithId(session.ann->uniqueIdentifier(), QVariant(QStringLiteral("Oslo")), QStringLiteral("city"), QStringLiteral("remote"))
                .valueOr(false));
    QCOMPARE(session.ann->city(), QStringLiteral("Oslo"));
    QCOMPARE(remotePushes.operations(), QStringList{QStringLiteral("clientChanged:")});
    // Arrives separately from the answer to the remote user, so it is waited for, while the
    // sender's own push can be compared at once.
    QTRY_COMPARE(session.pushes->operations(), QStringList{QStringLiteral("clientChanged:")});
    session.pushes->records.clear();
    // valueOr(true) makes a failed call count as YES, so the check passes only when the service
    // really answered NO.
    QVERIFY(!server.clientWithId(session.ann->uniqueIdentifier(), QVariant(true), QStringLiteral("city"), QStringLiteral("remote")).valueOr(true));
    QCOMPARE(session.ann->city(), QStringLiteral("Oslo"));

    // A removal reaches every connected client, the requester included.
    remotePushes.records.clear();
    QVERIFY(server.removeClientWithId(session.ann->uniqueIdentifier(), 1, QStringLiteral("remote")).valueOr(false));
    QCOMPARE(remotePushes.operations(), QStringList{QStringLiteral("setClients:")});
    // The requester's list has been compared directly; this user's copy comes on its own and needs
    // the wait.
    QTRY_COMPARE(session.pushes->operations(), QStringList{QStringLiteral("setClients:")});
    QVERIFY(!specIds(remotePushes.records.first().arguments.at(0)).contains(session.ann->uniqueIdentifier()));
}

// Reading must leave the list and the pushes untouched, and sorting must answer with a push
// without the sender asking for the list again.
void TestServerClientRequests::readsAndSorting()
{
    Session session;
    const QString me = QStringLiteral("me");
    const QStringList order = Session::rows().mid(0, 3);

    // Every row in order, without the availability filter.
    session.ann->setClientAvailable(false);
    const QVariantList all = KeyedUnarchiver::unarchivedValue(session.server.allClientsFrom(me).valueOr(QByteArray()), nullptr,
                                                              ClientSpec::archiveClassNames() + ClientGroupSpec::archiveClassNames())
                                 .value_or(QVariant())
                                 .toList();
    // All Clients, Ann and Team: Ann is counted although she was just made unavailable, and Bob is
    // not an entry of his own because he is inside Team.
    QCOMPARE(all.size(), 3);

    // Bob is found by his identifier although he is a member of a group, and the copy is a plain
    // archive.
    const ArchivablePtr one = KeyedUnarchiver::unarchivedObject(session.server.clientSpecForId(session.bob->uniqueIdentifier(), me).valueOr(QByteArray()),
                                                                ClientSpec::archiveClassNames());
    QVERIFY(one);
    QCOMPARE(std::dynamic_pointer_cast<ClientSpec>(one)->uniqueIdentifier(), session.bob->uniqueIdentifier());

    // One copy a person, nothing added to the list.
    const QVariantList people
        = KeyedUnarchiver::unarchivedValue(session.server.clientSpecsForAllAddressBookPeopleFromRequestingClient(me).valueOr(QByteArray()), nullptr,
                                           ClientSpec::archiveClassNames())
              .value_or(QVariant())
              .toList();
    // People who are clients already are included, as the count is that of the whole address book.
    QCOMPARE(people.size(), session.data.book().people().size());
    QCOMPARE(Session::rows().mid(0, 3), order);

    const QByteArray card = session.server.addressBookClientForClientId(session.ann->uniqueIdentifier()).valueOr(QByteArray());
    QVERIFY(card.contains("Lee"));
    // The fallback is a non-empty "x", so a failed call would not pass: the service has to answer,
    // and with no data.
    QVERIFY(session.server.addressBookClientForClientId(QString()).valueOr(QByteArray("x")).isEmpty());
    QCOMPARE(session.pushes->operations(), QStringList());

    // Sorting goes to the requester alone, All Clients first.
    session.server.sortClientsWithKey(QStringLiteral("clientNameAscending:"), me);
    QCOMPARE(session.pushes->operations(), QStringList{QStringLiteral("setClients:")});
    // The list itself has Ann before Team, so this order shows that sorting took place. Bob, as a
    // group member, has no entry of his own.
    QCOMPARE(specIds(session.pushes->records.first().arguments.at(0)),
             (QStringList{ClientSpec::AllClientIdentifier, session.team->uniqueIdentifier(), session.ann->uniqueIdentifier()}));
}

// Supplies a main function with a QCoreApplication and no GUI. The .moc file after it is included
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestServerClientRequests)
#include "tst_serverclientrequests.moc"
