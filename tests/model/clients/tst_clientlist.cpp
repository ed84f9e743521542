/*
 * Exercises the client list from three sides: reading and writing the clients file, the entries
 * and groups it holds in memory, and its synchronisation with the address book. Records from the
 * file become clients and groups, which enter the list and a class-wide table keyed by identifier;
 * the tests compare list, table, stored files and address book after each operation. The list, the
 * table and the project table are shared by the process, so a test that wants to prove something
 * was read from disk empties them first. Tests that work on the list call loadClients early, since
 * that also puts the All Clients entry in the first row. A file that cannot be read in full blocks
 * later writes and synchronisation, which several tests rely on.
 */
#include "ClientTestSupport.h"

#include "foundation/contacts/ContactVCard.h"
#include "foundation/interface/UserInterfaceServices.h"
#include "foundation/io/FileIdentity.h"
#include "foundation/io/PathSafety.h"
#include "foundation/objects/ChangeNotifications.h"
#include "foundation/objects/UniqueIdentifier.h"
#include "foundation/plist/KeyedArchiver.h"
#include "foundation/plist/KeyedUnarchiver.h"
#include "foundation/plist/PropertyList.h"
#include "model/jobevents/JobEventFactory.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

const QDateTime March1(QDate(2009, 3, 1), QTime(9, 0), Qt::LocalTime);

// Answers alerts while it exists: it notes the title and returns 0 at once, so a test never waits
// for someone to press a button.
struct RecordingAlerts : UserInterfaceServices
{
    int runAlert(AlertStyle, const QString &title, const QString &, const QStringList &, int) override
    {
        titles.append(title);
        return 0;
    }
    QStringList titles;
    // Declared after titles, so the hook is installed once the list exists and removed before the
    // list is destroyed.
    const ScopedHook<UserInterfaceServices> installed{*this};
};

// A file that cannot be opened gives an empty array, so a comparison cannot tell a missing file
// from an empty one.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Opening for writing truncates the old contents, and the bytes are flushed when the QFile goes
// out of scope. A failing QVERIFY leaves only this helper: the failure is recorded, but the
// calling test carries on.
void writeAll(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// The identifier is stored under addressBookId; a client loaded from the record has it as its
// uniqueIdentifier.
QVariantMap clientRecord(const QString &identifier, const QString &lastName, const QStringList &projectIds = {})
{
    QVariantList projects;
    for (const QString &project : projectIds)
        projects.append(project);
    return {{u"addressBookId"_s, identifier}, {u"lastName"_s, lastName}, {u"firstName"_s, u""_s}, {u"clientAvailable"_s, true}, {u"projectIds"_s, projects}};
}

// A group holds its identifier under two keys, and its members as complete client records nested
// under children.
QVariantMap groupRecord(const QString &identifier, const QString &name, const QVariantList &members)
{
    return {{u"name"_s, name},       {u"uniqueIdentifier"_s, identifier}, {u"addressBookId"_s, identifier},
            {u"clientStatus"_s, 6},  {u"clientAvailable"_s, true},        {u"isClientGroup"_s, true},
            {u"children"_s, members}};
}

QStringList names(const QList<ClientEntryPtr> &entries)
{
    QStringList result;
    for (const ClientEntryPtr &entry : entries)
        result.append(entry->clientName());
    return result;
}

// A client with a last name, in the list.
std::shared_ptr<Client> listedClient(const QString &lastName, const QString &identifier = generateUniqueId())
{
    auto client = std::make_shared<Client>();
    client->setUniqueIdentifier(identifier);
    client->setLastName(lastName);
    ClientList::sharedInstance().insertInClients(client, -1);
    return client;
}

} // namespace

// Every test here builds its ClientFixture before it touches the shared list; new tests should
// keep that order.
class TestClientList : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void missingFile();
    void dataVersion_data();
    void dataVersion();
    void refusedFile_data();
    void refusedFile();
    void groupsInFile();
    void groupRecordSkipsMembersInGenericPass();
    void sortKeepsAllClientsFirst_data();
    void sortKeepsAllClientsFirst();
    void allClientJoinsEveryone();
    void allClientProjectFolder();
    void groupAggregates();
    void removingGroupRemovesMembers();
    void entryLists();
    void lookups();
    void syncMakesClientsOfNewPeople();
    void syncLinksMatchingClient();
    void deletedPersonUnlinksClient();
    void strandedClientsJoinGroup();
    void identifierLengths();
    void shortCardIdentifiersStayLinked();
    void matchesPerson_data();
    void matchesPerson();
    void matchesClient();
    void outsideChangeIsFollowed();
    void backupAndRestorePeople();
    void checkoutFlag();
    void writesOnlyWhatChanged_data();
    void writesOnlyWhatChanged();
};

void TestClientList::missingFile()
{
    ClientFixture fixture;
    ClientList &list = ClientList::sharedInstance();
    // A missing file is not an error: loading succeeds with only the All Clients entry.
    QVERIFY(list.loadClients());
    QCOMPARE(list.numberOfClients(), 1);
    QVERIFY(list.clients().first()->isAllClient());
    QCOMPARE(list.allClient()->clientName(), u"All Clients"_s);
    QCOMPARE(list.versionNumber(), 2u);
    QVERIFY(list.lastProjectNumber().isNull());

    QVERIFY(list.writeToDisk());
    const QVariantMap stored = PropertyList::readFile(ClientList::filePath())->toMap();
    // The project number is null in memory after loading, but the file receives 100, so writing
    // supplies the starting value.
    QCOMPARE(stored.value(u"lastProjectNumber"_s).toString(), u"100"_s);
    QCOMPARE(stored.value(u"clients"_s).toList().size(), 0);
    QVERIFY(!stored.contains(u"lastInvoiceNumber"_s));
    QCOMPARE(stored.value(u"uniqueIdentifier"_s).toString(), list.uniqueIdentifier());

    // Everything comes back; All Clients is made anew, never stored.
    list.allClient()->setClientAvailable(true, true);
    list.setLastInvoiceNumber(41);
    listedClient(u"Doe"_s);
    QVERIFY(list.writeToDisk());
    const QString identifier = list.uniqueIdentifier();
    // List and table are both reset, so the second load can only use the file. The identifier was
    // copied beforehand, and from here on the test uses the reloaded reference alone.
    ClientList::resetSharedInstance();
    Client::removeAllClients();
    ClientList &reloaded = ClientList::sharedInstance();
    QVERIFY(reloaded.loadClients());
    QCOMPARE(reloaded.uniqueIdentifier(), identifier);
    QCOMPARE(reloaded.numberOfClients(), 2);
    QCOMPARE(reloaded.allClient()->clientAvailable(), true);
    QCOMPARE(reloaded.lastInvoiceNumber().toInt(), 41);
    QCOMPARE(reloaded.lastProjectNumber(), u"100"_s);
}

// Without a stored version, a file with no clients counts as version 2 and one with clients as
// version 1. Synchronising raises anything below 3 to 3 and leaves higher versions alone.
void TestClientList::dataVersion_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<int>("clients");
    QTest::addColumn<uint>("loaded");
    QTest::addColumn<uint>("afterSync");
    QTest::newRow("no version, no clients") << QVariant() << 0 << 2u << 3u;
    QTest::newRow("no version, one client") << QVariant() << 1 << 1u << 3u;
    QTest::newRow("version 3 stays") << QVariant(3) << 1 << 3u << 3u;
    QTest::newRow("version 5 stays") << QVariant(5) << 0 << 5u << 5u;
}

void TestClientList::dataVersion()
{
    QFETCH(QVariant, stored);
    QFETCH(int, clients);
    QFETCH(uint, loaded);
    QFETCH(uint, afterSync);
    ClientFixture fixture;
    QVariantList records;
    for (int i = 0; i < clients; ++i)
        records.append(clientRecord(generateUniqueId(), u"Doe"_s));
    QVariantMap file{{u"clients"_s, records}};
    // An invalid variant leaves the key out, which is how the rows without a version are made.
    if (stored.isValid())
        file.insert(u"versionNumber"_s, stored);
    QVERIFY(PropertyList::writeFile(ClientList::filePath(), file, PropertyList::Format::Xml));

    ClientList &list = ClientList::sharedInstance();
    QVERIFY(list.loadClients());
    QCOMPARE(list.versionNumber(), loaded);
    list.doSyncWithAddressBookSequence();
    QCOMPARE(list.versionNumber(), afterSync);
    // The synchronisation also writes the file, so the raised version must be found on disk and
    // not just in memory.
    QCOMPARE(PropertyList::readFile(ClientList::filePath())->toMap().value(u"versionNumber"_s).toUInt(), loaded < 3 ? 3u : loaded);
}

// A single bad part refuses the whole file, wherever it sits: at the top level, in a later record
// next to a good one, or inside a group member.
void TestClientList::refusedFile_data()
{
    QTest::addColumn<QByteArray>("contents");
    const auto plist = [](const QVariant &value) { return PropertyList::toXml(value); };
    const QByteArray good = plist(QVariantMap{{u"clients"_s, QVariantList{clientRecord(generateUniqueId(), u"Doe"_s)}}});

    QTest::newRow("truncated") << good.left(good.size() / 2);
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("not a dictionary") << plist(QVariantList{1, 2});
    QTest::newRow("clients not a list") << plist(QVariantMap{{u"clients"_s, u"Doe"_s}});
    QTest::newRow("record of the wrong type") << plist(QVariantMap{{u"clients"_s, QVariantList{QVariantMap{{u"lastName"_s, 5}}}}});
    QTest::newRow("second record damaged") << plist(
        QVariantMap{{u"clients"_s, QVariantList{clientRecord(generateUniqueId(), u"Doe"_s), QVariantMap{{u"projectIds"_s, u"P"_s}}}}});
    QTest::newRow("group member damaged") << plist(
        QVariantMap{{u"clients"_s, QVariantList{groupRecord(generateUniqueId(), u"G"_s, {QVariantMap{{u"invoiceIds"_s, QVariantList{7}}}})}}});
    // Version 5 loads in the dataVersion test, so 6 is the first value refused as too new.
    QTest::newRow("newer data version") << plist(QVariantMap{{u"clients"_s, QVariantList{}}, {u"versionNumber"_s, 6}});
    // A version stored as text is refused although the text would convert to a number: the stored
    // type has to be right.
    QTest::newRow("version not a number") << plist(QVariantMap{{u"versionNumber"_s, u"5"_s}});
}

void TestClientList::refusedFile()
{
    QFETCH(QByteArray, contents);
    ClientFixture fixture;
    // Must exist before loadClients, because the refusal raises an alert.
    RecordingAlerts alerts;
    // The person is saved in the book so that a synchronisation running in spite of the refusal
    // would leave a trace: a client-id property on this card.
    const ContactCard person = fixture.addPerson(u"John"_s, u"Doe"_s);
    QVERIFY(fixture.book().save());
    writeAll(ClientList::filePath(), contents);

    ClientList &list = ClientList::sharedInstance();
    QString error;
    // An expected message has to be announced before the call that logs it; if it then fails to
    // appear, the test fails. Each such line below is therefore a check of its own.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"refused the clients file"_s));
    QVERIFY(!list.loadClients(&error));
    QVERIFY(!error.isEmpty());
    QCOMPARE(list.fileError(), error);
    QCOMPARE(alerts.titles, QStringList{u"Could Not Read Clients"_s});
    QCOMPARE(list.numberOfClients(), 1);
    // Only All Clients is in the table. In the row with a damaged second record, the good first
    // one must not be left behind either.
    QCOMPARE(Client::clientsDict().size(), 1);

    // Nothing is written over the file, and the address book is left alone.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"address book is left alone"_s));
    list.doSyncWithAddressBookSequence();
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"couldn't write clients file"_s));
    QVERIFY(!list.writeToDisk());
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"couldn't write clients file"_s));
    // No write is requested here, yet the expected warning shows that adding the client and
    // changing its availability leads to one. It must fail too and leave the file's bytes as they
    // were.
    listedClient(u"Late"_s)->setClientAvailable(false);
    QCOMPARE(readAll(ClientList::filePath()), contents);
    QCOMPARE(list.numberOfClients(), 2);
    QVERIFY(fixture.book().personForUniqueId(person.uniqueId)->customFields.isEmpty());
    QVERIFY(!ClientList::checkoutFromDisk());
}

void TestClientList::groupsInFile()
{
    ClientFixture fixture;
    const QString groupId = generateUniqueId();
    const QVariantMap file{{u"clients"_s,
                            QVariantList{clientRecord(u"C0"_s, u"Alone"_s),
                                         groupRecord(groupId, u"Friends"_s, {clientRecord(u"C1"_s, u"First"_s), clientRecord(u"C2"_s, u"Second"_s)})}},
                           {u"versionNumber"_s, 5}};
    // Written in binary form here and as XML in the version test, so loading has to cope with
    // both.
    QVERIFY(PropertyList::writeFile(ClientList::filePath(), file, PropertyList::Format::Binary));
    ClientList &list = ClientList::sharedInstance();
    QVERIFY(list.loadClients());
    // Three top-level rows: All Clients, the single client and the group. The two members do not
    // count as rows.
    QCOMPARE(list.numberOfClients(), 3);
    const auto group = std::dynamic_pointer_cast<ClientGroup>(list.clients().last());
    QVERIFY(group);
    QCOMPARE(group->name(), u"Friends"_s);
    QCOMPARE(group->uniqueIdentifier(), groupId);
    QCOMPARE(group->clientStatus(), 6);
    QCOMPARE(group->children().size(), 2);
    QCOMPARE(group->childAtIndex(1)->lastName(), u"Second"_s);
    QCOMPARE(group->childAtIndex(0)->parent(), group.get());
    // The list is the delegate of the group but not of its members, which reach upwards through
    // their parent pointer.
    QVERIFY(!group->childAtIndex(0)->delegate());
    QCOMPARE(group->delegate(), &list);
    // Members can be looked up in the class-wide table just like top-level entries. The cast to
    // ClientEntryPtr is there because QCOMPARE needs the same type on both sides.
    QCOMPARE(Client::clientForId(u"C2"_s), ClientEntryPtr(group->childAtIndex(1)));
    QCOMPARE(Client::clientForId(groupId), ClientEntryPtr(group));

    // Written and read again: the same rows and members, in order.
    QVERIFY(list.writeToDisk());
    const QVariantMap stored = PropertyList::readFile(ClientList::filePath())->toMap();
    const QVariantMap storedGroup = stored.value(u"clients"_s).toList().last().toMap();
    QCOMPARE(storedGroup.value(u"isClientGroup"_s).toBool(), true);
    QCOMPARE(storedGroup.value(u"clientStatus"_s).toInt(), 6);
    QCOMPARE(storedGroup.value(u"addressBookId"_s).toString(), groupId);
    QCOMPARE(storedGroup.keys(),
             (QStringList{u"addressBookId"_s, u"children"_s, u"clientAvailable"_s, u"clientStatus"_s, u"isClientGroup"_s, u"name"_s, u"uniqueIdentifier"_s}));
    // Loading into a list that is already filled replaces its entries; the three names below would
    // otherwise appear twice.
    QVERIFY(list.loadClients());
    QCOMPARE(names(list.clients()), (QStringList{u"All Clients"_s, u"Alone"_s, u"Friends"_s}));
    // Real clients are counted with the group opened up: Alone, First and Second, without the
    // group itself or All Clients.
    QCOMPARE(list.realClients().size(), 3);
    QCOMPARE(list.realClients().last()->uniqueIdentifier(), u"C2"_s);
}

void TestClientList::groupRecordSkipsMembersInGenericPass()
{
    ClientFixture fixture;
    // The group's own keys are set by key; its members only through the group.
    QVariantMap record = groupRecord(u"G1"_s, u"Team"_s, {clientRecord(u"M1"_s, u"Member"_s)});
    // The group is hidden while its member's record says shown. Calling setClientAvailable on a
    // group spreads to the members, so this checks that loading leaves each member's own value in
    // place.
    record.insert(u"clientAvailable"_s, false);
    // A key the group does not know must be passed over without harm to the rest of the record.
    record.insert(u"somethingElse"_s, 3);
    const ClientGroupPtr group = ClientGroup::loadWithDictionary(record);
    QCOMPARE(group->children().size(), 1);
    QCOMPARE(group->childAtIndex(0)->uniqueIdentifier(), u"M1"_s);
    QCOMPARE(group->clientAvailable(), false);
    QCOMPARE(group->childAtIndex(0)->clientAvailable(), true);
    QCOMPARE(group->dictionary().value(u"children"_s).toList().size(), 1);

    // The keyed archive holds the record under "dictionary".
    const QByteArray archive = KeyedArchiver::archivedData(*group);
    // With the table emptied, the name and member checked below have to come from the archive.
    Client::removeAllClients();
    const auto copy = std::dynamic_pointer_cast<ClientGroup>(KeyedUnarchiver::unarchivedObject(archive, {ClientGroup::ArchiveClassName}));
    QVERIFY(copy);
    QCOMPARE(copy->name(), u"Team"_s);
    QCOMPARE(copy->children().size(), 1);
    QCOMPARE(copy->childAtIndex(0)->lastName(), u"Member"_s);
}

// The rows fix the direction of each comparison. Ascending by name gives Zeta, mid, alpha
// regardless of case, and descending the reverse. All Clients stays in front in every row.
void TestClientList::sortKeepsAllClientsFirst_data()
{
    QTest::addColumn<QString>("comparison");
    QTest::addColumn<QStringList>("expected");
    const QString all = u"All Clients"_s;
    QTest::newRow("name ascending") << u"clientNameAscending:"_s << QStringList{all, u"Zeta"_s, u"mid"_s, u"alpha"_s};
    QTest::newRow("name descending") << u"clientNameDescending:"_s << QStringList{all, u"alpha"_s, u"mid"_s, u"Zeta"_s};
    QTest::newRow("image ascending, case-sensitive") << u"clientImageAscending:"_s << QStringList{all, u"mid"_s, u"alpha"_s, u"Zeta"_s};
    // Both shown clients come before the hidden one, and the tied pair stays as inserted: mid,
    // then Zeta.
    QTest::newRow("shown ascending") << u"clientAvailableAscending:"_s << QStringList{all, u"mid"_s, u"Zeta"_s, u"alpha"_s};
    QTest::newRow("status descending") << u"clientStatusImageDescending:"_s << QStringList{all, u"mid"_s, u"Zeta"_s, u"alpha"_s};
    QTest::newRow("unknown comparison") << u"noSuchComparison:"_s << QStringList{all, u"mid"_s, u"Zeta"_s, u"alpha"_s};
}

void TestClientList::sortKeepsAllClientsFirst()
{
    QFETCH(QString, comparison);
    QFETCH(QStringList, expected);
    ClientFixture fixture;
    Defaults::standard().setValue(u"clientsSortedByName"_s, 1);
    ClientList &list = ClientList::sharedInstance();
    list.loadClients();
    // The names mix upper and lower case on purpose. Ignoring case Zeta is the greatest, but by
    // character code it is the least, so the two kinds of comparison give different orders.
    const auto mid = listedClient(u"mid"_s);
    const auto zeta = listedClient(u"Zeta"_s);
    const auto alpha = listedClient(u"alpha"_s);
    mid->setClientAvailable(true);
    zeta->setClientAvailable(true);
    alpha->setClientAvailable(false);
    mid->setClientStatus(1);
    zeta->setClientStatus(2);
    alpha->setClientStatus(5);
    list.sortClientsWithKey(comparison);
    QCOMPARE(names(list.clients()), expected);
}

void TestClientList::allClientJoinsEveryone()
{
    ClientFixture fixture;
    ClientList &list = ClientList::sharedInstance();
    list.loadClients();
    const auto first = listedClient(u"First"_s);
    auto group = std::make_shared<ClientGroup>();
    group->setName(u"Group"_s);
    auto member = std::make_shared<Client>();
    // The member joins the group before the group joins the list. The combined collections checked
    // below must still reach it.
    group->insertObjectInChildrenAtIndex(member, 0);
    list.insertInClients(group, -1);
    QStringList expected;
    // Each of the two clients gets two invoices. The growing size of expected serves as the day
    // offset, so the dates run from March 1 to March 4 in the order the identifiers are noted.
    for (const auto &client : {first, first, member, member}) {
        const auto invoice = ClientFixture::storedDocument(10, March1.addDays(expected.size()));
        client->insertInInvoiceIds(invoice->uniqueIdentifier(), -1);
        expected.append(invoice->uniqueIdentifier());
    }
    first->insertInProjectIds(u"P1"_s, 0);
    member->insertInProjectIds(u"P2"_s, 0);
    member->insertObjectInPaymentsAtIndex(ClientFixture::payment(u"-15"_s, March1.addDays(7)), 0);

    const std::shared_ptr<AllClient> all = list.allClient();
    QStringList invoices;
    for (const ArchivedInvoicePtr &invoice : all->invoices())
        invoices.append(invoice->uniqueIdentifier());
    QCOMPARE(invoices, expected);
    QCOMPARE(all->projectIds(), (QStringList{u"P1"_s, u"P2"_s}));
    QCOMPARE(all->payments().size(), 1);
    QVERIFY(all->estimates().isEmpty());
    // All Clients has no figures of its own: the optionals are empty rather than zero.
    QVERIFY(!all->balance());
    QVERIFY(!all->overdueBalance());
    QVERIFY(!all->numberOverdueInvoices());
    QVERIFY(all->children().isEmpty());
    QVERIFY(!all->expandable());
    QCOMPARE(all->clientImage().name, u"all_client_small"_s);
    // One running balance across every client.
    const QList<AccountActivityPtr> activities = all->accountActivities();
    QCOMPARE(activities.size(), 5);
    // Four invoices of 10 and the payment of 15 dated March 8 leave 40 - 15 = 25.
    QCOMPARE(*activities.last()->balance(), Decimal::fromInt(25));
}

void TestClientList::allClientProjectFolder()
{
    ClientFixture fixture;
    ClientList &list = ClientList::sharedInstance();
    list.loadClients();
    const auto client = listedClient(u"Owner"_s);
    const ProjectPtr owned = ClientFixture::storedProject(u"Owned"_s, client->uniqueIdentifier());
    client->insertInProjectIds(owned->uniqueIdentifier(), 0);
    // Its client identifier belongs to nobody, so this project can only turn up if the folder
    // itself is read, not by going through the clients' project lists.
    const ProjectPtr orphan = ClientFixture::storedProject(u"Orphan"_s, u"nobody"_s);
    // The folder, the .DS_Store file and the redo log are decoys: none may be counted as a
    // project, or the result would exceed two.
    QDir(Project::projectSavePath()).mkdir(u"Deleted"_s);
    writeAll(QDir(Project::projectSavePath()).filePath(u".DS_Store"_s), "finder");
    // A save's redo log lies hidden beside its project file and is no project of its own.
    writeAll(QDir(Project::projectSavePath()).filePath(u'.' + owned->uniqueIdentifier() + u".juvo.redo"_s), "log");
    // So do a whole save's files before they replace theirs: one a killed process left goes,
    // one a save still writes (and holds) stays.
    const QString left = QDir(Project::projectSavePath()).filePath(u'.' + owned->uniqueIdentifier() + u".juvo.1x.saving"_s);
    const QString held = QDir(Project::projectSavePath()).filePath(u'.' + orphan->uniqueIdentifier() + u".juvo.2y.saving"_s);
    writeAll(left, "killed");
    writeAll(held, "under way");
    // The lock plays the part of a save in progress. flock locks belong to the open file
    // description, so code in this same process that opens the file again and tries for the lock
    // is still turned away.
    const int holder = ::open(QFile::encodeName(held).constData(), O_RDONLY | O_CLOEXEC);
    QVERIFY(holder >= 0 && ::flock(holder, LOCK_EX) == 0);
    // Closing the descriptor releases the lock, also when a failing check returns from the test
    // early.
    const auto release = qScopeGuard([holder] { ::close(holder); });
    // From here a matching warning fails the test, so the decoys must be skipped without an
    // attempt to read them as projects.
    QTest::failOnWarning(QRegularExpression(u"refused to read"_s));
    // Empties the project table so that the projects have to be read from their files.
    Project::removeAllProjects();

    QList<ProjectPtr> projects = list.allClient()->specProjects();
    // Listing the projects has a side effect: it clears away the unlocked leftover and spares the
    // one that is locked.
    QVERIFY(!QFileInfo::exists(left));
    QVERIFY(QFileInfo::exists(held));
    QCOMPARE(projects.size(), 2);
    // Nothing here fixes the order in which the folder is read, so the result is sorted by name
    // before the first and last entries are checked.
    std::sort(projects.begin(), projects.end(), [](const ProjectPtr &a, const ProjectPtr &b) { return a->projectName() < b->projectName(); });
    QCOMPARE(projects.first()->projectName(), u"Orphan"_s);
    QVERIFY(!Client::clientForId(projects.first()->clientIdentifier()));
    QCOMPARE(projects.last()->clientIdentifier(), client->uniqueIdentifier());
    QCOMPARE(list.specProjectsForClientId(AllClient::Identifier)->size(), 2);
}

void TestClientList::groupAggregates()
{
    ClientFixture fixture;
    auto group = std::make_shared<ClientGroup>();
    QVERIFY(PathSafety::isUniqueIdentifierForm(group->uniqueIdentifier()));
    QCOMPARE(group->clientStatus(), 6);
    QVERIFY(group->isClientGroup());
    QVERIFY(group->expandable());
    auto ten = std::make_shared<Client>();
    auto five = std::make_shared<Client>();
    ten->setBalance(10);
    // A balance may be given as a plain integer or as a Decimal; 10 and 5.00 add up to 15.00.
    five->setBalance(QVariant::fromValue(Decimal::fromString(u"5.00"_s)));
    five->setNumberOverdueInvoices(2);
    group->insertObjectInChildrenAtIndex(ten, 0);
    group->insertObjectInChildrenAtIndex(five, 1);
    QCOMPARE(*group->displayBalance(), Decimal::fromString(u"15.00"_s));
    // The other member has had no overdue count set and adds nothing to the sum.
    QCOMPARE(*group->displayNumberOverdueInvoices(), 2);
    QVERIFY(!group->childAtIndex(5));

    auto third = std::make_shared<Client>();
    // An index past the end is accepted and appends: the group has two members, so index 9 puts
    // the third at position 2. Reading past the end, as checked just above, gives null.
    group->insertObjectInChildrenAtIndex(third, 9);
    QCOMPARE(group->childAtIndex(2), third);
    QCOMPARE(Client::clientForId(third->uniqueIdentifier()), ClientEntryPtr(third));

    for (int i = 0; i < 2; ++i)
        ten->insertInProjectIds(ClientFixture::storedProject(u"T%1"_s.arg(i))->uniqueIdentifier(), i);
    for (int i = 0; i < 3; ++i)
        five->insertInProjectIds(ClientFixture::storedProject(u"F%1"_s.arg(i))->uniqueIdentifier(), i);
    // Two projects of one member and three of the other give five, whether asked for as specs, as
    // projects or as identifiers.
    QCOMPARE(group->specProjects().size(), 5);
    QCOMPARE(group->projects().size(), 5);
    QCOMPARE(group->projectIds().size(), 5);

    group->setClientAvailable(false);
    QCOMPARE(ten->clientAvailable(), false);
    QCOMPARE(third->clientAvailable(), false);

    // Removing a client that is not a member changes nothing and is merely reported.
    QTest::ignoreMessage(QtWarningMsg, "couldn't find child in client group, can't delete");
    group->removeObjectInChildren(std::make_shared<Client>());
    QCOMPARE(group->children().size(), 3);
    // No clients group has been made in the address book here, so taking the member out of it is
    // reported as impossible. The removal itself still goes through, clearing the parent pointer
    // and the table entry.
    QTest::ignoreMessage(QtWarningMsg, "couldn't find address book group 'Juvo Clients' to remove client from it");
    group->removeObjectInChildren(third);
    QCOMPARE(group->children().size(), 2);
    QVERIFY(!third->parent());
    QVERIFY(!Client::clientForId(third->uniqueIdentifier()));
}

void TestClientList::removingGroupRemovesMembers()
{
    ClientFixture fixture;
    ClientList &list = ClientList::sharedInstance();
    list.loadClients();
    auto group = std::make_shared<ClientGroup>();
    // The group is put in the list before it has members, so the members added below join a group
    // that is already listed and are entered into the address book's clients group too.
    list.insertInClients(group, -1);
    QStringList projectIds;
    QList<ContactCard> people;
    for (const QString &name : {u"One"_s, u"Two"_s}) {
        const ContactCard person = fixture.addPerson(name, u"Member"_s);
        const ClientPtr member = Client::initWithAddressBookRecord(person);
        const ProjectPtr project = ClientFixture::storedProject(name, member->uniqueIdentifier());
        member->insertInProjectIds(project->uniqueIdentifier(), 0);
        group->insertObjectInChildrenAtIndex(member, -1);
        projectIds.append(project->uniqueIdentifier());
        people.append(person);
    }
    const QString groupId = ClientAddressBook::clientsGroup()->uniqueId;
    QCOMPARE(fixture.book().members(groupId).size(), 2);
    QStringList removed;
    // Listens on the list alone. The entry travels in the notification's userInfo, and its name is
    // noted at once.
    ScopedObserver observer(ChangeNotifications::RelationshipValueRemoved, &list, [&removed](const Notification &n) {
        removed.append(n.userInfo.value(ChangeNotifications::ValueUserInfoKey).value<ClientEntryPtr>()->clientName());
    });

    // Index 1 is the group, as All Clients holds row 0.
    list.removeInClients(group, 1);
    QCOMPARE(list.numberOfClients(), 1);
    // Three removals are announced: the group and each of its two members.
    QCOMPARE(removed.size(), 3);
    QCOMPARE(Client::clientsDict().size(), 1);
    QVERIFY(fixture.book().members(groupId).isEmpty());
    // The people stay in the book; only their membership goes.
    QVERIFY(fixture.book().personForUniqueId(people.first().uniqueId));
    for (const QString &identifier : projectIds) {
        // The project files are not erased but moved from the save folder to the delete folder.
        QVERIFY(!QFileInfo::exists(QDir(Project::projectSavePath()).filePath(identifier + u".juvo"_s)));
        QVERIFY(QFileInfo::exists(QDir(Project::projectDeletePath()).filePath(identifier + u".juvo"_s)));
    }
}

void TestClientList::entryLists()
{
    ClientFixture fixture;
    ClientList &list = ClientList::sharedInstance();
    list.loadClients();
    QStringList changes;
    ScopedObserver observer(ChangeNotifications::PropertyValueChanged, &list,
                            [&changes](const Notification &n) { changes.append(n.userInfo.value(ChangeNotifications::KeyPathUserInfoKey).toString()); });
    const auto a = listedClient(u"A"_s, u"CA"_s);
    auto group = std::make_shared<ClientGroup>();
    group->setName(u"G"_s);
    auto member = std::make_shared<Client>();
    member->setUniqueIdentifier(u"CM"_s);
    member->setLastName(u"M"_s);
    group->insertObjectInChildrenAtIndex(member, 0);
    // Inserted at index 1, the group pushes client A to index 2. This is why the lists below begin
    // with G although A was added first.
    list.insertInClients(group, 1);
    // One change per insertion into the list. The member was added while its group stood outside
    // the list, so it causes none.
    QCOMPARE(changes, (QStringList{u"realClients"_s, u"realClients"_s}));

    QCOMPARE(names(list.clients()), (QStringList{u"All Clients"_s, u"G"_s, u"A"_s}));
    QCOMPARE(names(list.clientsExceptAllClient()), (QStringList{u"G"_s, u"A"_s}));
    // The members follow after all top-level entries here, while realClients below puts them in
    // their group's place and leaves the group out.
    QCOMPARE(names(list.clientsAndChildrenClients()), (QStringList{u"G"_s, u"A"_s, u"M"_s}));
    QCOMPARE(list.realClients(), (QList<ClientPtr>{member, a}));
    QCOMPARE(list.clientWithId(u"CA"_s), ClientEntryPtr(a));
    // This lookup covers only the top-level rows; a client inside a group is not found by it.
    QVERIFY(!list.clientWithId(u"CM"_s));

    // Empties the class-wide table so that the three entries counted next must have been put back
    // by refreshClientInstances.
    Client::removeAllClients();
    list.refreshClientInstances();
    QCOMPARE(Client::clientsDict().size(), 3);

    list.removeObjectInClients(a);
    QCOMPARE(list.numberOfClients(), 2);
    // removeObjectInClients takes the client out of the list only; it stays in the table.
    // removeInClients, used to remove a group, clears the table entries as well.
    QVERIFY(Client::clientForId(u"CA"_s));
}

void TestClientList::lookups()
{
    ClientFixture fixture;
    ClientList &list = ClientList::sharedInstance();
    list.loadClients();
    auto group = std::make_shared<ClientGroup>();
    auto member = std::make_shared<Client>();
    // The client sits inside a group, so the lookups by project, job event and client below have
    // to search group members too.
    group->insertObjectInChildrenAtIndex(member, 0);
    list.insertInClients(group, -1);
    const ProjectPtr project = ClientFixture::storedProject(u"Deep"_s);
    JobEventPtr event = JobEventFactory::jobEventByType(JobEventGroup::FlatRateType);
    project->insertInJobEvents(event, 0);
    member->insertInProjects(project, 0);
    member->insertInProjectIds(project->uniqueIdentifier(), 0);

    QCOMPARE(list.projectWithId(project->uniqueIdentifier()), project);
    QCOMPARE(list.jobEventWithId(event->uniqueIdentifier()), event.get());
    QVERIFY(!list.jobEventWithId(u"none"_s));
    QCOMPARE(list.jobEventsForProject(project->uniqueIdentifier(), u"Deep"_s)->size(), 1);
    QCOMPARE(*list.projectsForClientId(member->uniqueIdentifier()), QList<ProjectPtr>{project});
    // An unknown client gives no result at all, which callers can tell from a client with an empty
    // project list.
    QVERIFY(!list.projectsForClientId(u"nobody"_s));
    QCOMPARE(list.allProjects(), QList<ProjectPtr>{project});
    QTest::ignoreMessage(QtWarningMsg, "server: couldn't find project for projectSpec with id P0");
    QVERIFY(!list.projectWithId(u"P0"_s));
    QTest::ignoreMessage(QtWarningMsg, "server: couldn't find job events for project titled Gone with id P0");
    QVERIFY(!list.jobEventsForProject(u"P0"_s, u"Gone"_s));

    const auto invoice = ClientFixture::storedDocument(10, March1);
    member->insertInInvoiceIds(invoice->uniqueIdentifier(), 0);
    // Unknown identifiers in the request are passed over, leaving the one invoice of the known
    // client.
    QCOMPARE(list.activitiesForClientsWithIds({member->uniqueIdentifier(), u"nobody"_s}).size(), 1);
    QCOMPARE(member->objectSpecifier(), std::nullopt);
    // The specifier is the position in the list: All Clients is 0, the group 1 and the new client
    // 2. A client inside a group has none.
    QCOMPARE(*std::dynamic_pointer_cast<Client>(listedClient(u"Top"_s))->objectSpecifier(), 2);
}

void TestClientList::syncMakesClientsOfNewPeople()
{
    ClientFixture fixture;
    RecordingDataService service;
    const ContactCard person = fixture.addPerson(u"Ann"_s, u"Lee"_s, u"Lee & Co"_s);
    // Saved beforehand, so a change left over after the synchronisation could only be its own; the
    // check further down demands that there is none.
    QVERIFY(fixture.book().save());
    ClientList &list = ClientList::sharedInstance();
    list.loadClients();
    listedClient(u"Existing"_s);

    QTest::ignoreMessage(QtInfoMsg, QRegularExpression(u"going to create one from an AB record"_s));
    list.doSyncWithAddressBookSequence();
    // All Clients, the existing client and the one made from the card.
    QCOMPARE(list.numberOfClients(), 3);
    const auto made = std::dynamic_pointer_cast<Client>(list.clients().last());
    QCOMPARE(made->uniqueIdentifier(), person.uniqueId);
    QCOMPARE(made->lastName(), u"Lee"_s);
    QVERIFY(made->linkedToAB());
    QCOMPARE(service.refreshes, 1);
    // The link is kept on both sides: the client takes over the card's identifier, and the card
    // notes it in its client-id property.
    QCOMPARE(fixture.book().personForUniqueId(person.uniqueId)->customFields.value(ClientAddressBook::ClientIdProperty), person.uniqueId);
    QVERIFY(!fixture.book().hasUnsavedChanges());
    // Written with the raised version.
    const QVariantMap stored = PropertyList::readFile(ClientList::filePath())->toMap();
    QCOMPARE(stored.value(u"versionNumber"_s).toInt(), 3);

    // A second run finds the client by the person's identifier and makes no other.
    list.synchronizeWithAddressBook();
    QCOMPARE(list.numberOfClients(), 3);
}

void TestClientList::syncLinksMatchingClient()
{
    ClientFixture fixture;
    const ContactCard person = fixture.addPerson(u"John"_s, u"Doe"_s);
    ClientList &list = ClientList::sharedInstance();
    list.loadClients();
    auto client = std::make_shared<Client>();
    client->setLastName(u"Doe"_s);
    client->setFirstName(u"John"_s);
    client->setClientCompany(QString());
    list.insertInClients(client, -1);
    list.synchronizeWithAddressBook();
    // The card is matched to the existing client by name, so no second John Doe is made.
    QCOMPARE(list.numberOfClients(), 2);
    QCOMPARE(client->uniqueIdentifier(), person.uniqueId);
    // The client entered the list under another identifier. When it takes over the card's, the
    // table must be keyed anew, or lookups by the new identifier would fail.
    QCOMPARE(Client::clientForId(person.uniqueId), ClientEntryPtr(client));
    QCOMPARE(fixture.book().personForUniqueId(person.uniqueId)->customFields.value(ClientAddressBook::ClientIdProperty), person.uniqueId);
}

void TestClientList::deletedPersonUnlinksClient()
{
    ClientFixture fixture;
    const ContactCard person = fixture.addPerson(u"John"_s, u"Doe"_s);
    ClientList &list = ClientList::sharedInstance();
    list.loadClients();
    const ClientPtr client = Client::initWithAddressBookRecord(person);
    client->insertInProjectIds(ClientFixture::storedProject(u"Kept"_s)->uniqueIdentifier(), 0);
    list.insertInClients(client, -1);
    list.synchronizeWithAddressBook();
    QVERIFY(client->linkedToAB());

    QVERIFY(fixture.book().removeRecord(person.uniqueId));
    // With the card gone the client only loses its link and changes its image; the client and its
    // project list stay.
    list.synchronizeWithAddressBook();
    QVERIFY(!client->linkedToAB());
    QCOMPARE(client->clientImage().name, u"client_unlinked.png"_s);
    QCOMPARE(client->projectIds().size(), 1);
    QCOMPARE(list.numberOfClients(), 2);
}

void TestClientList::strandedClientsJoinGroup()
{
    ClientFixture fixture;
    const ContactCard person = fixture.addPerson(u"Outside"_s, u"Group"_s, {}, false);
    ClientList &list = ClientList::sharedInstance();
    list.loadClients();
    list.insertInClients(Client::initWithAddressBookRecord(person), -1);
    list.addStrandedClientsToAddressBookGroup();
    QVERIFY(ClientList::clientExistsInTovakGroup(person));
    // Joining the group merely marks the book as needing a save. saveAddressBookIfNecessary writes
    // it and clears both this flag and the book's own unsaved state.
    QVERIFY(list.needToSaveAddressBook());
    list.saveAddressBookIfNecessary();
    QVERIFY(!list.needToSaveAddressBook());
    QVERIFY(!fixture.book().hasUnsavedChanges());
    // The name is given in lower case, so group names are matched without regard to case, and
    // exactly one such group may exist.
    QCOMPARE(fixture.book().groupsNamed(u"juvo clients"_s).size(), 1);
}

void TestClientList::identifierLengths()
{
    ClientFixture fixture;
    ClientList &list = ClientList::sharedInstance();
    list.loadClients();
    const QString uuid = generateUniqueId();
    // One character more than a generated identifier is what it takes to pass the length check:
    // the bare one is turned down below even though a card carries it.
    const QString longer = uuid + u'X';
    ContactCard holder = fixture.addPerson(u"Holder"_s, u"Card"_s);
    holder.customFields.insert(ClientAddressBook::ClientIdProperty, uuid);
    QVERIFY(fixture.book().updatePerson(holder));

    QTest::ignoreMessage(QtWarningMsg, "id length is too short, can't get AB");
    QVERIFY(!list.recordForIdentifier(uuid));
    // Stored in lower case and looked up with a capital X, so the comparison has to ignore case.
    holder.customFields.insert(ClientAddressBook::ClientIdProperty, longer.toLower());
    QVERIFY(fixture.book().updatePerson(holder));
    QCOMPARE(list.recordForIdentifier(longer)->uniqueId, holder.uniqueId);
    QCOMPARE(list.recordForIdentifier(holder.uniqueId)->uniqueId, holder.uniqueId);

    Client client;
    client.setUniqueIdentifier(longer);
    QTest::ignoreMessage(QtWarningMsg, "client id not less than 37, didn't get client from AB");
    list.addClientToAddressBookGroup(client, *ClientAddressBook::clientsGroup());
}

// A card whose UID another program wrote short, as the desktop's address book and many
// vCard files do: its client is found, stays linked across a synchronisation and joins the
// clients group.
void TestClientList::shortCardIdentifiersStayLinked()
{
    ClientFixture fixture;
    ClientList &list = ClientList::sharedInstance();
    list.loadClients();
    ContactCard person;
    // At 17 characters this is far shorter than the generated identifier that identifierLengths
    // sees refused, yet a card's own identifier must be accepted whatever its length.
    person.uniqueId = u"pas-id-1"_s + ContactVCard::kPersonSuffix;
    person.organization = u"Acme Renovations Ltd"_s;
    QVERIFY(fixture.book().addPerson(person));
    // The book has to keep an identifier the card already has instead of giving it a new one.
    QCOMPARE(person.uniqueId, u"pas-id-1:ABPerson"_s);
    QCOMPARE(list.recordForIdentifier(person.uniqueId)->uniqueId, person.uniqueId);
    const ClientPtr client = Client::initWithAddressBookRecord(person);
    list.insertInClients(client, -1);
    client->setLinkedToAB(true);
    list.addStrandedClientsToAddressBookGroup();
    QVERIFY(ClientList::clientExistsInTovakGroup(person));
    list.synchronizeWithAddressBook();
    QVERIFY(client->linkedToAB());
    QVERIFY(client->clientImage().name != u"client_unlinked.png"_s);
}

// First names must agree in every matching row. After that either equal last names or a shared
// e-mail address is enough, and the company only stands in the way when both sides have one and
// the two differ.
void TestClientList::matchesPerson_data()
{
    QTest::addColumn<QString>("clientFirst");
    QTest::addColumn<QString>("clientLast");
    QTest::addColumn<QString>("clientCompany");
    QTest::addColumn<QString>("clientEmail");
    QTest::addColumn<QString>("personFirst");
    QTest::addColumn<QString>("personLast");
    QTest::addColumn<QString>("personOrganization");
    QTest::addColumn<bool>("matches");
    const QString nil;
    QTest::newRow("same names, no companies") << u"John"_s << u"Doe"_s << nil << nil << u"John"_s << u"Doe"_s << u""_s << true;
    // The e-mail agrees here, but the differing first name still rules the match out.
    QTest::newRow("first names differ") << u"John"_s << u"Doe"_s << nil << u"j@d.example"_s << u"Jane"_s << u"Doe"_s << u""_s << false;
    QTest::newRow("e-mail decides") << u"John"_s << u"Other"_s << nil << u"j@d.example"_s << u"John"_s << u"Doe"_s << u""_s << true;
    QTest::newRow("last names differ") << u"John"_s << u"Roe"_s << nil << nil << u"John"_s << u"Doe"_s << u""_s << false;
    // A client without a last name does not match by name alone.
    QTest::newRow("nil last name") << u"John"_s << nil << nil << nil << u"John"_s << u"Doe"_s << u""_s << false;
    QTest::newRow("same company") << u"John"_s << u"Doe"_s << u"Acme"_s << nil << u"John"_s << u"Doe"_s << u"Acme"_s << true;
    QTest::newRow("nil company") << u"John"_s << u"Doe"_s << nil << nil << u"John"_s << u"Doe"_s << u"Acme"_s << true;
    // A company on one side only is no contradiction, whichever side lacks it.
    QTest::newRow("company against none") << u"John"_s << u"Doe"_s << u"Acme"_s << nil << u"John"_s << u"Doe"_s << u""_s << true;
    QTest::newRow("companies differ") << u"John"_s << u"Doe"_s << u"Acme"_s << nil << u"John"_s << u"Doe"_s << u"Other"_s << false;
}

void TestClientList::matchesPerson()
{
    QFETCH(QString, clientFirst);
    QFETCH(QString, clientLast);
    QFETCH(QString, clientCompany);
    QFETCH(QString, clientEmail);
    QFETCH(QString, personFirst);
    QFETCH(QString, personLast);
    QFETCH(QString, personOrganization);
    QFETCH(bool, matches);
    ClientFixture fixture;
    Client client;
    client.setFirstName(clientFirst);
    client.setLastName(clientLast);
    client.setClientCompany(clientCompany);
    client.setEmail(clientEmail);
    ContactCard person;
    person.uniqueId = generateUniqueId() + u":ABPerson"_s;
    person.firstName = personFirst;
    person.lastName = personLast;
    person.organization = personOrganization;
    // Every row's person has this address, so the client's e-mail column alone decides whether it
    // can help a match.
    person.emails = {{u"work"_s, u"j@d.example"_s}};
    QCOMPARE(ClientList::clientMatchesAttributesOfABRecord(client, person), matches);

    // The identifier, or the person's client-id property, always decides for a match.
    person.customFields.insert(ClientAddressBook::ClientIdProperty, client.uniqueIdentifier());
    QVERIFY(ClientList::clientMatchesAttributesOfABRecord(client, person));
    // Cleared so that the last check rests on the equal identifier alone and not on the property
    // as well. Both checks hold in rows whose names do not match, too.
    person.customFields.clear();
    client.setUniqueIdentifier(person.uniqueId);
    QVERIFY(ClientList::clientMatchesAttributesOfABRecord(client, person));
}

void TestClientList::matchesClient()
{
    ClientFixture fixture;
    ClientList &list = ClientList::sharedInstance();
    list.loadClients();
    const auto doe = listedClient(u"Doe"_s);
    doe->setFirstName(u"John"_s);
    doe->setClientCompany(QString());
    Client twin;
    twin.setLastName(u"Doe"_s);
    twin.setFirstName(u"John"_s);
    twin.setClientCompany(u"Acme"_s);
    // The listed client has no company, so "Acme" on the other side is no obstacle. Once it is set
    // to "Other", the two companies contradict each other and the match is gone.
    QCOMPARE(list.clientMatchingClient(twin), doe);
    doe->setClientCompany(u"Other"_s);
    QVERIFY(!list.clientMatchingClient(twin));
    // A client is never returned as its own match, although it agrees with itself in everything.
    QVERIFY(!list.clientMatchingClient(*doe));
}

void TestClientList::outsideChangeIsFollowed()
{
    ClientFixture fixture;
    RecordingDataService service;
    const ContactCard person = fixture.addPerson(u"John"_s, u"Doe"_s);
    QVERIFY(fixture.book().save());
    ClientList &list = ClientList::sharedInstance();
    list.loadClients();
    const ClientPtr client = Client::initWithAddressBookRecord(person);
    list.insertInClients(client, -1);
    // This run saves the book and starts the list's observation of outside changes, so it has to
    // come before the second book is opened.
    list.doSyncWithAddressBookSequence();
    QVERIFY(!fixture.book().hasUnsavedChanges());
    // Taken after the first synchronisation, so that only the refresh caused by the outside change
    // is counted.
    const int refreshesBefore = service.refreshes;

    // Another program renames the person and takes it out of the group.
    AddressBook other(fixture.contactsFolder());
    ContactCard renamed = *other.personForUniqueId(person.uniqueId);
    renamed.lastName = u"Smith"_s;
    QVERIFY(other.updatePerson(renamed));
    QVERIFY(other.removeMember(other.groupsNamed(ClientAddressBook::GroupName).first().uniqueId, person.uniqueId));
    QVERIFY(other.save());

    // The change arrives through the event loop, so this keeps processing events and retrying
    // until the new name shows or the time runs out.
    QTRY_COMPARE(client->lastName(), u"Smith"_s);
    // The other program removed the person from the group; following the change puts the person
    // back.
    QVERIFY(ClientList::clientExistsInTovakGroup(*fixture.book().personForUniqueId(person.uniqueId)));
    // The renaming and the removal came with one save and cause a single refresh.
    QCOMPARE(service.refreshes, refreshesBefore + 1);
    const QVariantMap stored = PropertyList::readFile(ClientList::filePath())->toMap();
    QCOMPARE(stored.value(u"clients"_s).toList().first().toMap().value(u"lastName"_s).toString(), u"Smith"_s);

    // The list observes once, however often the sequence runs.
    list.doSyncWithAddressBookSequence();
    // The handler is called directly with nothing new in the book. Neither this nor the repeated
    // sequence may cause another refresh.
    list.addressBookChangedExternally({AddressBook::kDatabaseChangedExternallyNotification, &fixture.book(), {}});
    QCOMPARE(service.refreshes, refreshesBefore + 1);
}

void TestClientList::backupAndRestorePeople()
{
    ClientFixture fixture;
    ClientList &list = ClientList::sharedInstance();
    list.loadClients();
    const ContactCard person = fixture.addPerson(u"Ann"_s, u"Lee"_s);
    const ClientPtr client = Client::initWithAddressBookRecord(person);
    list.insertInClients(client, -1);
    const QVariantList backup = list.clientsBackupInfo();
    QCOMPARE(backup.size(), 1);
    // The backup must consist of property list types only, or it could not be stored.
    QVERIFY(!PropertyList::toXml(backup).isEmpty());

    list.removeAllClientsFromAddressBook();
    QVERIFY(fixture.book().people().isEmpty());
    // Removing the people saves the book itself; the caller has nothing left to write.
    QVERIFY(!fixture.book().hasUnsavedChanges());

    list.replaceABPeopleWithBackupedInfo(backup);
    QCOMPARE(fixture.book().people().size(), 1);
    const ContactCard restored = fixture.book().people().first();
    QCOMPARE(restored.lastName, u"Lee"_s);
    // Compared with the restored card and not the original one, because the card may come back
    // under another identifier. The client and its table entry have to follow it.
    QCOMPARE(client->uniqueIdentifier(), restored.uniqueId);
    QCOMPARE(Client::clientForId(restored.uniqueId), ClientEntryPtr(client));
    QVERIFY(ClientList::clientExistsInTovakGroup(restored));
    QVERIFY(list.clientExistsInAddressBook(*client));
    QVERIFY(list.clientExistsForABRecord(restored));
    QVERIFY(!fixture.book().hasUnsavedChanges());
}

void TestClientList::checkoutFlag()
{
    ClientFixture fixture;
    QVERIFY(!ClientList::checkoutFromDisk());
    int posted = 0;
    // The null sender makes the observer hear the notification whoever posts it.
    ScopedObserver observer(ClientList::UserIsCheckedoutStatusChangedNotification, nullptr, [&posted](const Notification &) { ++posted; });
    ClientList::setUserIsCheckedout(true);
    ClientList::setUserIsCheckedout(true);
    // Setting the flag posts every time, even when the value stays the same.
    QCOMPARE(posted, 2);
    ClientList &list = ClientList::sharedInstance();
    QVERIFY(list.writeToDisk());
    QVERIFY(ClientList::checkoutFromDisk());

    // Loading takes the flag from the file; a checked-out copy leaves the address book alone.
    ClientList::setUserIsCheckedout(false);
    fixture.addPerson(u"Not"_s, u"Synced"_s);
    QVERIFY(list.loadClients());
    QVERIFY(ClientList::userIsCheckedout());
    list.doSyncWithAddressBookSequence();
    // The person just added would have become a second entry if the synchronisation had run.
    QCOMPARE(list.numberOfClients(), 1);
}

enum class ListChange { None, SameValue, Value, ClientAdded, FileRemoved, OtherFolder, UnwritableThenFreed };

void TestClientList::writesOnlyWhatChanged_data()
{
    QTest::addColumn<ListChange>("change");
    QTest::addColumn<bool>("written");

    QTest::newRow("nothing changed") << ListChange::None << false;
    QTest::newRow("a client given the value it has") << ListChange::SameValue << false;
    QTest::newRow("a client's value changed") << ListChange::Value << true;
    QTest::newRow("a client added") << ListChange::ClientAdded << true;
    // Here the list itself is unchanged, so the decision to write must also look at the file and
    // not merely at the data last written. The row with another data folder makes the same point
    // for the path.
    QTest::newRow("the file taken away") << ListChange::FileRemoved << true;
    QTest::newRow("another data folder") << ListChange::OtherFolder << true;
    QTest::newRow("a change whose write failed") << ListChange::UnwritableThenFreed << true;
}

// A write that would leave the clients file as it is touches nothing; every other one
// writes the list as it stands.
void TestClientList::writesOnlyWhatChanged()
{
    QFETCH(ListChange, change);
    QFETCH(bool, written);

    ClientFixture fixture;
    QTemporaryDir elsewhere;
    ClientList &list = ClientList::sharedInstance();
    QVERIFY(list.loadClients());
    const std::shared_ptr<Client> client = listedClient(u"Doe"_s);
    // Sets the starting point: every row then changes something, or nothing, relative to a file
    // that matches the list.
    QVERIFY(list.writeToDisk());
    switch (change) {
    case ListChange::None:
        break;
    case ListChange::SameValue:
        client->setLastName(u"Doe"_s);
        break;
    case ListChange::Value:
        client->setLastName(u"Poe"_s);
        break;
    case ListChange::ClientAdded:
        listedClient(u"Roe"_s);
        break;
    case ListChange::FileRemoved:
        QVERIFY(QFile::remove(ClientList::filePath()));
        break;
    case ListChange::OtherFolder:
        // The path of the clients file now leads into the empty folder, so there is no stamp
        // before the write.
        Defaults::standard().setValue(DataFolder::RootDirectoryKey, elsewhere.path());
        break;
    case ListChange::UnwritableThenFreed: {
        // A folder where the file goes fails the write, which leaves the file as it was.
        client->setLastName(u"Poe"_s);
        const QString path = ClientList::filePath();
        const QByteArray kept = readAll(path);
        QVERIFY(QFile::remove(path) && QDir().mkdir(path));
        QVERIFY(!list.writeToDisk());
        QVERIFY(QDir().rmdir(path));
        // The old bytes are put back, so the file looks like the last good write. The failed
        // attempt must not be remembered as done, or the change to "Poe" would never reach the
        // disk.
        writeAll(path, kept);
        break;
    }
    }
    const std::optional<FileStamp> before = fileStamp(ClientList::filePath());
    QVERIFY(list.writeToDisk());
    const std::optional<FileStamp> after = fileStamp(ClientList::filePath());
    QVERIFY(after);
    // A write puts a new file in place of the old one, so a changed inode shows that it happened
    // even when the contents are equal. With no file there before, as after its removal or in the
    // new folder, any file now present counts as written.
    QCOMPARE(!before || before->inode != after->inode, written);
    // Holds for every row, written or not: the file on disk always matches the list as it stands.
    QCOMPARE(readAll(ClientList::filePath()), PropertyList::toXml(list.dictionary()));
}

// The core application it creates also supplies the event processing that outsideChangeIsFollowed
// waits on.
QTEST_GUILESS_MAIN(TestClientList)
#include "tst_clientlist.moc"
