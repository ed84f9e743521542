/*
 * Tests a client record through its whole life: naming, project numbering, storing and loading,
 * address book exchange, project loading, merging, rates, archiving and change notifications. Each
 * test starts with a ClientFixture, since clients, projects and invoices are also held in static
 * tables, and the client list and defaults are shared too. Tests that must prove something reached
 * the disk empty these tables first, so that the next lookup has to read the files. Several tests
 * take two forms, where a _data slot supplies rows to the slot of the same name.
 */
#include "ClientTestSupport.h"

#include "foundation/interface/UserInterfaceServices.h"
#include "foundation/io/PathSafety.h"
#include "foundation/objects/ChangeNotifications.h"
#include "foundation/objects/DataManager.h"
#include "foundation/objects/UniqueIdentifier.h"
#include "foundation/plist/KeyedArchiver.h"
#include "foundation/plist/KeyedUnarchiver.h"
#include "foundation/plist/PropertyList.h"

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Test tables mark a nil text with this value.
const QString Nil = u"<nil>"_s;

// Turns the marker into a null string and leaves an empty string as it is. The name tests depend
// on the difference: three null names give "No name" in form 3, three empty ones give an empty
// text.
QString text(const QString &value)
{
    return value == Nil ? QString() : value;
}

// A rate group with one fixed rate that ignores the user info, so a returned rate tells which
// group was asked.
struct RateGroup : GroupRate
{
    RateGroup(const QString &identifier, double rate)
        : identifier(identifier)
        , rate(rate)
    {
    }
    QString uniqueIdentifier() const override { return identifier; }
    QVariant rateForConnectedUserInfo(const QVariantMap &) const override { return rate; }
    QString identifier;
    double rate;
};

// Supplies the rate groups for as long as the object lives, since the hook is a member. The rates
// differ, 80 for the named group and 50 for the default, so a test can tell which one answered.
struct RateGroups : GroupRateHooks
{
    const ScopedHook<GroupRateHooks> installed{*this};
    // Hands out pointers into this object, so they are valid only during its lifetime. An unknown
    // identifier gives null.
    const GroupRate *groupRateForId(const QString &identifier) const override { return identifier == own.identifier ? &own : nullptr; }
    const GroupRate *defaultGroupRate() const override { return hasDefault ? &fallback : nullptr; }
    RateGroup own{u"own-rates"_s, 80};
    RateGroup fallback{u"default-rates"_s, 50};
    // Set to false by a test to take the default group away while the hook stays installed.
    bool hasDefault = true;
};

// Lists the files under a folder, hidden ones included, whose content holds the identifier as
// UTF-8 bytes. It searches contents and not file names, and passes over files that can't be
// opened. The merge test uses it to find leftover references without knowing the file formats.
QStringList filesNaming(const QString &folder, const QString &identifier)
{
    QStringList found;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        if (file.open(QIODevice::ReadOnly) && file.readAll().contains(identifier.toUtf8()))
            found.append(path);
    }
    return found;
}

} // namespace

class TestClient : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void displayName_data();
    void displayName();
    void projectNumbers_data();
    void projectNumbers();
    void recordRoundTrip();
    void recordDefaults();
    void repeatedIdentifierGetsNewOne();
    void writtenProjectIdentifiers_data();
    void writtenProjectIdentifiers();
    void olderRecordDocumentsMoveToFolders();
    void addressBookProperties_data();
    void addressBookProperties();
    void newClientWithNewPerson();
    void loadProjects();
    void loadProjectsWhileClosedReportsBadFiles();
    void specProjectsAdoptOrphans();
    void sortProjects();
    void mergeLeavesNothingNamingTheOldClient();
    void shownFlagTellsConnectedUsers_data();
    void shownFlagTellsConnectedUsers();
    void rateGroups();
    void keyedArchive();
    void statusChangeNotification();
};

// The form is the value stored under clientsSortedByName. Form 0 gives the company, 1 "last,
// first", 2 "first last" and 3 "company (first last)", each with fallbacks when parts are missing.
// The Nil marker stands for null, which several rows tell apart from an empty text.
void TestClient::displayName_data()
{
    QTest::addColumn<int>("form");
    QTest::addColumn<QString>("company");
    QTest::addColumn<QString>("last");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("expected");

    QTest::newRow("0: company") << 0 << u"Acme"_s << u"Doe"_s << u"John"_s << u"Acme"_s;
    // An empty company in form 0 falls back to the form 1 layout, hence "Doe, John" with its
    // comma.
    QTest::newRow("0: empty company, as 1") << 0 << u""_s << u"Doe"_s << u"John"_s << u"Doe, John"_s;
    QTest::newRow("1: both names") << 1 << u"Acme"_s << u"Doe"_s << u"John"_s << u"Doe, John"_s;
    QTest::newRow("1: new client, never a bare comma") << 1 << u""_s << u""_s << u""_s << u""_s;
    QTest::newRow("1: empty names fall back to the company") << 1 << u"Acme"_s << u""_s << u""_s << u"Acme"_s;
    QTest::newRow("1: first name only") << 1 << u"Acme"_s << Nil << u"John"_s << u"John"_s;
    QTest::newRow("1: last name only") << 1 << u"Acme"_s << u"Doe"_s << u""_s << u"Doe"_s;
    // Expects a null text, whereas the row with three empty strings expects an empty one. Only the
    // separate null check in the test tells these two apart.
    QTest::newRow("1: nothing at all") << 1 << Nil << Nil << Nil << QString();
    QTest::newRow("2: first last") << 2 << u"Acme"_s << u"Doe"_s << u"John"_s << u"John Doe"_s;
    QTest::newRow("2: empty names") << 2 << u"Acme"_s << u""_s << u""_s << u"Acme"_s;
    QTest::newRow("3: company and names") << 3 << u"Acme"_s << u"Doe"_s << u"John"_s << u"Acme (John Doe)"_s;
    QTest::newRow("3: company, empty names") << 3 << u"Acme"_s << u""_s << u""_s << u"Acme"_s;
    QTest::newRow("3: company, nil names") << 3 << u"Acme"_s << Nil << Nil << u"Acme"_s;
    QTest::newRow("3: names only") << 3 << Nil << u"Doe"_s << u"John"_s << u"John Doe"_s;
    QTest::newRow("3: all nil") << 3 << Nil << Nil << Nil << u"No name"_s;
    QTest::newRow("3: all empty") << 3 << u""_s << u""_s << u""_s << u""_s;
    // Form 7 lies outside 0 to 3 and gives "No name" even though all three parts are filled.
    QTest::newRow("other forms") << 7 << u"Acme"_s << u"Doe"_s << u"John"_s << u"No name"_s;
}

void TestClient::displayName()
{
    QFETCH(int, form);
    QFETCH(QString, company);
    QFETCH(QString, last);
    QFETCH(QString, first);
    QFETCH(QString, expected);
    ClientFixture fixture;
    // The form is a shared default and not a property of the client, so it is set before a name is
    // asked for.
    Defaults::standard().setValue(u"clientsSortedByName"_s, form);
    Client client;
    client.setClientCompany(text(company));
    client.setLastName(text(last));
    client.setFirstName(text(first));
    QCOMPARE(client.clientName(), expected);
    // Needed beside the comparison above, because QString counts null and empty as equal there.
    QCOMPARE(client.clientName().isNull(), expected.isNull());
    QCOMPARE(client.displayClientName(), expected);
}

// Selection 1 counts per client; 0 and 2 use the one counter of the client list. A row either asks
// for the next number or passes a typed one, and "stored" is what the chosen counter must hold
// afterwards.
void TestClient::projectNumbers_data()
{
    QTest::addColumn<int>("selection");
    QTest::addColumn<QString>("counter");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("next");
    QTest::addColumn<QString>("stored");

    // An empty typed number asks for the next number instead.
    QTest::newRow("per client: next of 100") << 1 << u"100"_s << QString() << u"101"_s << u"101"_s;
    // "A12" is not read as 12: the whole text counts as 0, so the next number is 1.
    QTest::newRow("per client: letters count as 0") << 1 << u"A12"_s << QString() << u"1"_s << u"1"_s;
    // The typed text is stored as a number, which drops the leading zeros: "0042" becomes "42".
    QTest::newRow("per client: typed 0042") << 1 << u"100"_s << u"0042"_s << QString() << u"42"_s;
    QTest::newRow("per client: typed text changes nothing") << 1 << u"100"_s << u"abc"_s << QString() << u"100"_s;
    QTest::newRow("global: next of 100") << 0 << u"100"_s << QString() << u"101"_s << u"101"_s;
    // A typed number replaces the counter even when it is lower, so 500 goes back to 7.
    QTest::newRow("global: typed lower number") << 2 << u"500"_s << u"7"_s << QString() << u"7"_s;
}

void TestClient::projectNumbers()
{
    QFETCH(int, selection);
    QFETCH(QString, counter);
    QFETCH(QString, typed);
    QFETCH(QString, next);
    QFETCH(QString, stored);
    ClientFixture fixture;
    Defaults::standard().setValue(u"projectNumbersIncrementSelection"_s, selection);
    const bool perClient = selection == 1;
    Client client;
    ClientList &list = ClientList::sharedInstance();
    // Gives the list counter a value that the per-client rows don't use, so an accidental change
    // to it shows up. In the global rows it is overwritten just below, and the client's own
    // starting value of 100 is the one that must stay put.
    list.setLastProjectNumber(u"900"_s);
    if (perClient)
        client.setLastProjectNumber(counter);
    else
        list.setLastProjectNumber(counter);

    // Asking for the next number also stores it: from 100 the call returns 101, and the counter is
    // then expected to be 101.
    if (typed.isNull())
        QCOMPARE(client.nextProjectNumber(), next);
    else
        client.incrementLastProjectNumber(typed);
    QCOMPARE(perClient ? client.lastProjectNumber() : list.lastProjectNumber(), stored);
    // The other counter is left alone.
    QCOMPARE(perClient ? list.lastProjectNumber() : client.lastProjectNumber(), perClient ? u"900"_s : u"100"_s);

    // A new project takes its number from its client.
    if (typed.isNull()) {
        // Creating the project moves the counter on once more, so after 101 was handed out the
        // project gets 102.
        const ProjectPtr project = Project::initForClient(&client);
        QCOMPARE(project->projectNumber(), QString::number(next.toInt() + 1));
    }
}

// Writes a client into a record and loads it back, comparing field by field. The values differ
// from those a bare record would give, such as project number 17 instead of 100, so a field that
// isn't stored can't pass by its default.
void TestClient::recordRoundTrip()
{
    ClientFixture fixture;
    auto client = std::make_shared<Client>();
    client->setLastName(u"Doe"_s);
    client->setFirstName(u"John"_s);
    client->setClientCompany(u"Acme"_s);
    client->setLastProjectNumber(u"17"_s);
    client->setGroupRateIdentifier(u"rates"_s);
    client->setClientStatus(Client::OpenWork);
    client->setClientAvailable(false);
    client->setBalance(QVariant::fromValue(Decimal::fromString(u"40.25"_s)));
    client->setNumberOverdueInvoices(2);
    client->setNumberOverdueStatements(1);
    client->insertInProjectIds(u"P1"_s, 0);
    const QString documentId = generateUniqueId();
    client->insertInInvoiceIds(documentId, 0);
    client->insertInDeletedProjectsIds(u"D1"_s, 0);
    // An empty identifier is slipped into the deleted list on purpose. After the round trip only
    // D1 may be left.
    client->insertInDeletedProjectsIds(QString(), 0);

    const QVariantMap record = client->dictionary();
    // An empty answer means that the record's form is accepted.
    QCOMPARE(Client::storedFormError(record), QString());
    // Only property-list values: the record writes as a property list.
    QVERIFY(!PropertyList::toXml(record).isEmpty());
    // The client's identifier is stored under the address book key, and loading takes it from
    // there.
    QCOMPARE(record.value(u"addressBookId"_s).toString(), client->uniqueIdentifier());

    // With the client table empty, the record's identifier can't already be taken. A taken
    // identifier would be replaced on loading, and the comparison below would fail.
    Client::removeAllClients();
    const ClientPtr loaded = Client::loadWithDictionary(record);
    QCOMPARE(loaded->uniqueIdentifier(), client->uniqueIdentifier());
    QCOMPARE(loaded->lastName(), u"Doe"_s);
    QCOMPARE(loaded->firstName(), u"John"_s);
    QCOMPARE(loaded->clientCompany(), u"Acme"_s);
    QCOMPARE(loaded->lastProjectNumber(), u"17"_s);
    QCOMPARE(loaded->groupRateIdentifier(), u"rates"_s);
    QCOMPARE(loaded->paymentsIdentifier(), client->paymentsIdentifier());
    QCOMPARE(loaded->clientStatus(), int(Client::OpenWork));
    QCOMPARE(loaded->clientAvailable(), false);
    QCOMPARE(loaded->balance(), Decimal::fromString(u"40.25"_s));
    QCOMPARE(loaded->numberOverdueInvoices(), 2);
    QCOMPARE(loaded->numberOverdueStatements(), 1);
    QCOMPARE(loaded->projectIds(), QStringList{u"P1"_s});
    QCOMPARE(loaded->invoiceIds(), QStringList{documentId});
    QCOMPARE(loaded->deletedProjectsIds(), QStringList{u"D1"_s});
    // Loading from a record also enters the client into the table, and it is the same object that
    // was returned.
    QCOMPARE(Client::clientForId(loaded->uniqueIdentifier()), ClientEntryPtr(loaded));
}

// Loads a record with nothing but an identifier to pin down the value that each missing key gives.
void TestClient::recordDefaults()
{
    ClientFixture fixture;
    const ClientPtr loaded = Client::loadWithDictionary({{u"addressBookId"_s, u"C1"_s}});
    QCOMPARE(loaded->clientStatus(), 0);
    QCOMPARE(loaded->clientAvailable(), false);
    QCOMPARE(loaded->balance(), Decimal::fromInt(0));
    QCOMPARE(loaded->lastName(), u""_s);
    QCOMPARE(loaded->lastProjectNumber(), u"100"_s);
    // The payments identifier is not left empty: a missing one is replaced by a new one in the
    // usual form.
    QVERIFY(PathSafety::isUniqueIdentifierForm(loaded->paymentsIdentifier()));
    QVERIFY(!loaded->numberOverdueInvoices());
    QVERIFY(loaded->groupRateIdentifier().isNull());

    // A value of the wrong type is named before anything is read.
    QVERIFY(Client::storedFormError({{u"lastName"_s, 5}}).contains(u"lastName"_s));
    // The elements of a list are checked as well as the list itself: a number among the project
    // identifiers is enough for the key to be named.
    QVERIFY(Client::storedFormError({{u"projectIds"_s, QVariantList{1}}}).contains(u"projectIds"_s));
    QVERIFY(Client::storedFormError({{u"openInvoicesInfo"_s, QVariantList{u"x"_s}}}).contains(u"openInvoicesInfo"_s));
}

// Loading one record twice must not put two clients under one identifier. The first keeps C1, and
// the second gets a new identifier and its own table entry.
void TestClient::repeatedIdentifierGetsNewOne()
{
    ClientFixture fixture;
    const QVariantMap record{{u"addressBookId"_s, u"C1"_s}, {u"lastName"_s, u"Doe"_s}};
    const ClientPtr first = Client::loadWithDictionary(record);
    // Must come before the load that prints the warning. QTest also fails the test if the
    // announced message never appears.
    QTest::ignoreMessage(QtWarningMsg, "find duplicate client ids, creating new client id");
    const ClientPtr second = Client::loadWithDictionary(record);
    QCOMPARE(first->uniqueIdentifier(), u"C1"_s);
    QVERIFY(second->uniqueIdentifier().startsWith(u"com.razavozizir.Juvo.client-"_s));
    // The prefix above has 28 characters and the generated part 36, which makes 64.
    QCOMPARE(second->uniqueIdentifier().size(), 64);
    QVERIFY(PathSafety::isPrefixedClientIdentifierForm(second->uniqueIdentifier()));
    QCOMPARE(Client::clientForId(u"C1"_s), ClientEntryPtr(first));
    QCOMPARE(Client::clientForId(second->uniqueIdentifier()), ClientEntryPtr(second));
}

// A client holds both a list of project identifiers and the projects loaded so far, and the two
// can differ in length. The longer one is written, so that a project whose file could not be
// loaded isn't dropped from the record.
void TestClient::writtenProjectIdentifiers_data()
{
    QTest::addColumn<int>("listed");
    QTest::addColumn<int>("loaded");
    QTest::addColumn<int>("written");
    QTest::newRow("fewer loaded than listed: the listed ones") << 3 << 2 << 3;
    QTest::newRow("more loaded than listed: the loaded ones") << 2 << 3 << 3;
}

void TestClient::writtenProjectIdentifiers()
{
    QFETCH(int, listed);
    QFETCH(int, loaded);
    QFETCH(int, written);
    ClientFixture fixture;
    Client client;
    QStringList expected;
    for (int i = 0; i < loaded; ++i) {
        const ProjectPtr project = ClientFixture::storedProject(u"P%1"_s.arg(i));
        client.insertInProjects(project, i);
        expected.append(project->uniqueIdentifier());
    }
    // Takes the identifiers of loaded projects as far as they go and fills up with new ones that
    // belong to no project. With 3 listed and 2 loaded this gives two real identifiers and one
    // unknown; with 2 and 3 it gives the first two real ones.
    QStringList ids = expected.mid(0, std::min(listed, loaded));
    while (ids.size() < listed)
        ids.append(generateUniqueId());
    client.setProjectIds(ids);
    const QVariantList stored = client.dictionary().value(u"projectIds"_s).toList();
    QCOMPARE(stored.size(), written);
    QCOMPARE(stored.first().toString(), expected.first());
    // The last entry shows which list was written: the unknown identifier when more were listed,
    // the third loaded project otherwise.
    if (listed > loaded)
        QCOMPARE(stored.last().toString(), ids.last());
    else
        QCOMPARE(stored.last().toString(), expected.last());
}

// Older records held whole invoices and estimates inside the client. Loading such a record must
// store each as a document of its own and keep only its identifier in the client.
void TestClient::olderRecordDocumentsMoveToFolders()
{
    ClientFixture fixture;
    const QString storedFirst = generateUniqueId();
    const QString storedSecond = generateUniqueId();
    ArchivedInvoice invoice;
    invoice.setInvoiceAmount(100);
    invoice.setInvoiceNumber(u"7"_s);
    // Not marked as an estimate here. Its place under the estimates key of the record must be
    // enough to make it one.
    ArchivedInvoice estimate;
    estimate.setInvoiceAmount(50);
    const QVariantMap record{
        {u"addressBookId"_s, u"C1"_s},
        {u"invoices"_s, QVariantList{invoice.dictionary()}},
        {u"estimates"_s, QVariantList{estimate.dictionary()}},
        {u"invoiceIds"_s, QVariantList{storedFirst, storedSecond}},
    };
    QCOMPARE(Client::storedFormError(record), QString());
    const ClientPtr client = Client::loadWithDictionary(record);
    // The order is fixed: identifiers already listed come first, then the moved estimates, then
    // the moved invoices.
    QCOMPARE(client->invoiceIds(), (QStringList{storedFirst, storedSecond, estimate.uniqueIdentifier(), invoice.uniqueIdentifier()}));

    const ArchivedInvoicePtr storedInvoice = ArchivedInvoice::loadArchivedInvoiceWithId(invoice.uniqueIdentifier());
    QVERIFY(storedInvoice);
    // The embedded invoice was never given a client, so this identifier must have been set during
    // the move.
    QCOMPARE(storedInvoice->clientIdentifier(), u"C1"_s);
    const ArchivedInvoicePtr storedEstimate = ArchivedInvoice::loadArchivedInvoiceWithId(estimate.uniqueIdentifier());
    QVERIFY(storedEstimate);
    QVERIFY(storedEstimate->isEstimate());
    // Older records are never written again.
    QVERIFY(!client->dictionary().contains(u"invoices"_s));
    QVERIFY(!client->dictionary().contains(u"estimates"_s));
}

// The VAT number is read from a related name, but only under the exact labels "VAT" and "VAT #".
// In the other rows the number set beforehand, "kept", must stay.
void TestClient::addressBookProperties_data()
{
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("vatNumber");
    QTest::newRow("VAT") << u"VAT"_s << u"CHE-123"_s;
    QTest::newRow("VAT #") << u"VAT #"_s << u"CHE-123"_s;
    QTest::newRow("lower case is not the label") << u"vat"_s << u"kept"_s;
    QTest::newRow("other label") << u"assistant"_s << u"kept"_s;
}

void TestClient::addressBookProperties()
{
    QFETCH(QString, label);
    QFETCH(QString, vatNumber);
    ClientFixture fixture;
    ContactCard person;
    person.firstName = u"John"_s;
    person.lastName = u"Doe"_s;
    person.organization = u"Acme"_s;
    person.emails = {{u"home"_s, u"home@example.org"_s}, {u"work"_s, u"john@acme.example"_s}};
    // Index 1 makes the work address the primary one, so the client has to use this index and not
    // simply take the first e-mail.
    person.primaryEmailIndex = 1;
    person.phones = {{u"work"_s, u"555-1234"_s}};
    person.addresses = {{u"work"_s, u"1 Main St"_s, u"Springfield"_s, u"IL"_s, u"62701"_s, u"USA"_s, u"us"_s}};
    person.relatedNames = {{label, u"CHE-123"_s}};
    person.imageData = QByteArray("picture");
    // The person must be in the book first, because the client identifier written back to it is
    // looked up there afterwards.
    QVERIFY(fixture.book().addPerson(person));

    Client client;
    client.setVATNumber(u"kept"_s);
    client.setAddressBookPropertiesFromRecord(person);
    // The client takes over the person's identifier, which is what links the two from now on.
    QCOMPARE(client.uniqueIdentifier(), person.uniqueId);
    QCOMPARE(client.lastName(), u"Doe"_s);
    QCOMPARE(client.firstName(), u"John"_s);
    QCOMPARE(client.clientCompany(), u"Acme"_s);
    QCOMPARE(client.email(), u"john@acme.example"_s);
    QCOMPARE(client.phone(), u"555-1234"_s);
    QCOMPARE(client.street(), u"1 Main St"_s);
    QCOMPARE(client.city(), u"Springfield"_s);
    QCOMPARE(client.state(), u"IL"_s);
    QCOMPARE(client.zipCode(), u"62701"_s);
    QCOMPARE(client.country(), u"USA"_s);
    QVERIFY(client.addressFull().contains(u"Springfield"_s));
    QCOMPARE(client.VATNumber(), vatNumber);
    QCOMPARE(client.image(), QByteArray("picture"));
    QCOMPARE(client.clientImage().data, QByteArray("picture"));
    QCOMPARE(client.formattedClientName(), u"Doe, John"_s);
    // The person now names its client.
    QCOMPARE(fixture.book().personForUniqueId(person.uniqueId)->customFields.value(ClientAddressBook::ClientIdProperty), client.uniqueIdentifier());
    QVERIFY(client.backupInfo().value(u"vCardRepresentation"_s).toByteArray().contains("Doe"));
}

// Creates a client and its address book person in one step, once from given values and once
// without any. The person is then looked up by the client's identifier, in the live book and in a
// second one.
void TestClient::newClientWithNewPerson()
{
    ClientFixture fixture;
    const ClientPtr client = Client::initAndCreateAddressBookPersonWithInfo({{u"firstName"_s, u"Ann"_s},
                                                                             {u"lastName"_s, u"Lee"_s},
                                                                             {u"company"_s, u"Lee & Co"_s},
                                                                             {u"address"_s, u"2 High St"_s},
                                                                             {u"city"_s, u"Bath"_s},
                                                                             {u"email"_s, u"ann@lee.example"_s}});
    const std::optional<ContactCard> person = fixture.book().personForUniqueId(client->uniqueIdentifier());
    QVERIFY(person);
    QCOMPARE(person->emails.first().label, u"work"_s);
    // No phone was given, so the person must have no phone entry instead of one with an empty
    // number.
    QVERIFY(person->phones.isEmpty());
    QCOMPARE(client->city(), u"Bath"_s);
    QCOMPARE(client->email(), u"ann@lee.example"_s);
    QVERIFY(ClientList::clientExistsInTovakGroup(*person));
    // Saved: a fresh book of the same folder holds the person with its client id.
    AddressBook fresh(fixture.contactsFolder());
    // The client id is a custom property and is registered on this book separately from the
    // fixture's own.
    fresh.registerPersonProperty(ClientAddressBook::ClientIdProperty);
    QCOMPARE(fresh.personForUniqueId(client->uniqueIdentifier())->lastName, u"Lee"_s);

    const ClientPtr placeholder = Client::initAndCreateAddressBookPerson();
    QCOMPARE(placeholder->firstName(), u"Juvo"_s);
    QCOMPARE(placeholder->lastName(), u"Customer"_s);
    QCOMPARE(placeholder->clientCompany(), u"A Company"_s);
    // Both new persons, Ann Lee and the placeholder, have joined the clients group.
    QCOMPARE(fixture.book().members(ClientAddressBook::clientsGroup()->uniqueId).size(), 2);
}

void TestClient::loadProjects()
{
    ClientFixture fixture;
    Client client;
    // Nothing listed, nothing loaded.
    QVERIFY(!client.loadProjects());
    QVERIFY(client.projects().isEmpty());

    const ProjectPtr first = ClientFixture::storedProject(u"First"_s);
    const ProjectPtr second = ClientFixture::storedProject(u"Second"_s);
    const QString firstId = first->uniqueIdentifier();
    const QString secondId = second->uniqueIdentifier();
    // The projects were stored on disk as well as created in memory. Emptying the table makes the
    // client read them from their files.
    Project::removeAllProjects();
    // The identifier in the middle has no file. It must be skipped without failing the load or
    // changing the order of the other two.
    client.setProjectIds({firstId, generateUniqueId(), secondId});
    QVERIFY(client.loadProjects());
    QCOMPARE(client.numberOfProjects(), 2);
    QCOMPARE(client.projects().first()->projectName(), u"First"_s);
    QCOMPARE(client.projects().first()->delegate(), static_cast<ProjectDelegate *>(&client));
    QCOMPARE(client.projects().first()->clientIdentifier(), client.uniqueIdentifier());
    QCOMPARE(client.projectForId(secondId), client.projects().last());

    // All loaded that can be: loading again replaces each by itself.
    QVERIFY(client.loadProjects());
    QCOMPARE(client.numberOfProjects(), 2);

    // An insertion past the end is refused but still announced.
    QTest::ignoreMessage(QtWarningMsg, "can't insert project at index 7 when array size is only 2");
    // The size stays at 2, and the warning announced above must name both the index and the size.
    client.insertInProjects(std::make_shared<Project>(), 7);
    QCOMPARE(client.numberOfProjects(), 2);

    // Removing a project also takes its identifier off the client's list and its entry out of the
    // project table.
    client.removeInProjects(client.projects().first(), 0);
    // Three identifiers were listed, and one left with its project. The one without a file is
    // still among the remaining two.
    QCOMPARE(client.projectIds().size(), 2);
    QVERIFY(!client.projectIds().contains(firstId));
    QVERIFY(!Project::projectsDict().contains(firstId));
}

// With the tables closed, the client reads its projects through the project loader: a bad
// file is reported as the loader reports it, and nothing enters the table.
void TestClient::loadProjectsWhileClosedReportsBadFiles()
{
    ClientFixture fixture;
    // Stands in for the user interface: it records the title of each alert and answers 0 at once,
    // so no dialog waits for a user.
    struct Alerts : UserInterfaceServices
    {
        int runAlert(AlertStyle, const QString &title, const QString &, const QStringList &, int) override
        {
            titles.append(title);
            return 0;
        }
        QStringList titles;
    } alerts;
    const ScopedHook<UserInterfaceServices> installed(alerts);
    const QString goodId = ClientFixture::storedProject(u"Good"_s)->uniqueIdentifier();
    const QString badId = generateUniqueId();
    // An older file, without extension, whose name is of the wrong type.
    QFile bad(QDir(Project::projectSavePath()).filePath(badId));
    QVERIFY(bad.open(QIODevice::WriteOnly));
    // The number 7 stands where a text is expected. The file is a valid property list, so it is
    // the type of the value that gets it rejected.
    bad.write(PropertyList::toXml(QVariantMap{{u"projectName"_s, 7}}));
    bad.close();
    Project::removeAllProjects();

    Client client;
    client.setProjectIds({goodId, badId});
    {
        // The inner block limits the closed state to this one load, so it is over before the
        // checks below.
        const DataManager::ClosedToAdditions closed;
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"server: dictionary in file .* appears to be bad.*"_s));
        // One unreadable project doesn't fail the whole load: the result is still true, and the
        // good project is kept.
        QVERIFY(client.loadProjects());
    }
    QCOMPARE(client.numberOfProjects(), 1);
    QCOMPARE(client.projects().first()->projectName(), u"Good"_s);
    QVERIFY(!Project::projectsDict().contains(goodId));
    QCOMPARE(alerts.titles, QStringList{u"Could Not Read Project"_s});
}

// A listed project may name a client that doesn't exist. The client that lists it takes it over,
// and an identifier without a project is passed over.
void TestClient::specProjectsAdoptOrphans()
{
    ClientFixture fixture;
    auto client = std::make_shared<Client>();
    Client::addClient(client);
    // No client with this identifier is created here, which makes the project an orphan.
    const ProjectPtr orphan = ClientFixture::storedProject(u"Orphan"_s, u"gone-client"_s);
    const ProjectPtr own = ClientFixture::storedProject(u"Own"_s, client->uniqueIdentifier());
    client->setProjectIds({own->uniqueIdentifier(), generateUniqueId(), orphan->uniqueIdentifier()});
    const QList<ProjectPtr> projects = client->specProjects();
    // The result keeps the order of the listed identifiers, without the unknown one between them.
    QCOMPARE(projects, (QList<ProjectPtr>{own, orphan}));
    QCOMPARE(client->projects(), (QList<ProjectPtr>{own, orphan}));
    // The orphan now names the client, also in its file.
    Project::removeAllProjects();
    QCOMPARE(Project::projectForId(orphan->uniqueIdentifier())->clientIdentifier(), client->uniqueIdentifier());
}

void TestClient::sortProjects()
{
    ClientFixture fixture;
    Client client;
    for (const QString &name : {u"b"_s, u"c"_s, u"a"_s})
        client.insertInProjects(ClientFixture::storedProject(name), client.numberOfProjects());
    // Captures the client by reference, so each call reads the order as it is at that moment.
    const auto names = [&client] {
        QStringList names;
        for (const ProjectPtr &project : client.projects())
            names.append(project->projectName());
        return names;
    };
    // Sorting by this key must leave the projects in the order they were inserted: b, c, a.
    client.sortProjectsWithKey(u"clientIdentifierAscending:"_s);
    QCOMPARE(names(), (QStringList{u"b"_s, u"c"_s, u"a"_s}));
    client.sortProjectsWithKey(u"projectNameDescending:"_s);
    QCOMPARE(names(), (QStringList{u"a"_s, u"b"_s, u"c"_s}));
    // An unknown key must change nothing, so the order from the previous sort is still there.
    client.sortProjectsWithKey(u"noSuchComparison:"_s);
    QCOMPARE(names(), (QStringList{u"a"_s, u"b"_s, u"c"_s}));
}

// Merging hands everything over from one client to another, in memory and on disk. The test gives
// the leaving client one thing of each kind, merges, searches all files for the old identifier and
// finally reads everything again as after a restart.
void TestClient::mergeLeavesNothingNamingTheOldClient()
{
    ClientFixture fixture;
    auto leaving = std::make_shared<Client>();
    auto staying = std::make_shared<Client>();
    Client::addClient(leaving);
    Client::addClient(staying);
    const QString oldId = leaving->uniqueIdentifier();

    // The leaving client: a project (not loaded), an invoice, an estimate and a payment
    // allocated to the invoice.
    const ProjectPtr project = ClientFixture::storedProject(u"Moving"_s, oldId);
    leaving->setProjectIds({project->uniqueIdentifier()});
    // The merge must load this project by itself; if it moved only loaded projects, the file would
    // go on naming the old client.
    Project::removeAllProjects();
    const auto invoice = ClientFixture::storedDocument(100, kClientTestNow.addDays(-10));
    const auto estimate = ClientFixture::storedDocument(30, kClientTestNow.addDays(-9));
    estimate->setIsEstimate(true);
    for (const ArchivedInvoicePtr &document : {ArchivedInvoicePtr(invoice), ArchivedInvoicePtr(estimate)}) {
        leaving->insertInInvoiceIds(document->uniqueIdentifier(), -1);
        document->setClientIdentifier(oldId);
        // Written with the old identifier inside, so the merge has to rewrite the document's file
        // and not just the object.
        QVERIFY(document->writeToDisk());
    }
    ArchivedInvoice::addArchivedInvoice(invoice);
    // Ties 40 of the payment to the invoice. Amounts received are negative here, in the payment as
    // well as in its allocation.
    const QVariantMap allocation{{u"uniqueIdentifier"_s, generateUniqueId()},
                                 {u"invoiceIdentifier"_s, invoice->uniqueIdentifier()},
                                 {u"amount"_s, QVariant::fromValue(Decimal::fromString(u"-40"_s))}};
    QVERIFY(leaving->clientPayments().insertPayment({{u"uniqueIdentifier"_s, generateUniqueId()},
                                                     {u"amount"_s, QVariant::fromValue(Decimal::fromString(u"-40"_s))},
                                                     {u"dateReceived"_s, kClientTestNow.addDays(-5)},
                                                     {u"paymentAllocations"_s, QVariantList{allocation}}}));
    // The staying client has a payment of its own.
    staying->insertObjectInPaymentsAtIndex(ClientFixture::payment(u"-5"_s, kClientTestNow), 0);
    QVERIFY(staying->writePaymentsToDisk());
    // Confirms that the old identifier is on disk before the merge. Otherwise finding no such file
    // afterwards would prove nothing.
    QVERIFY(!filesNaming(fixture.root(), oldId).isEmpty());

    QVERIFY(staying->mergeWithClient(*leaving));

    QCOMPARE(staying->projectIds(), QStringList{project->uniqueIdentifier()});
    QCOMPARE(staying->projects().first()->delegate(), static_cast<ProjectDelegate *>(staying.get()));
    QCOMPARE(staying->invoiceIds().size(), 2);
    // The two identifiers lead to one invoice and one estimate, so the estimate flag must survive
    // the move.
    QCOMPARE(staying->invoices().size(), 1);
    QCOMPARE(staying->estimates().size(), 1);
    // The leaving client must let go of everything. Otherwise both clients would claim the same
    // projects and documents.
    QVERIFY(leaving->projectIds().isEmpty());
    QVERIFY(leaving->invoiceIds().isEmpty());
    QVERIFY(leaving->payments().isEmpty());

    // What a restart reads: every file now names the staying client.
    QCOMPARE(filesNaming(fixture.root(), oldId), QStringList());
    // Empties the tables so that the lookups below come from the files and not from objects
    // already corrected in memory.
    Project::removeAllProjects();
    ArchivedInvoice::removeAllInvoices();
    QCOMPARE(Project::projectForId(project->uniqueIdentifier())->clientIdentifier(), staying->uniqueIdentifier());
    QCOMPARE(ArchivedInvoice::archivedInvoiceForId(invoice->uniqueIdentifier())->clientIdentifier(), staying->uniqueIdentifier());
    // The live payment still holds the allocation that the second reading finds again.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"both hold the allocation"_s));
    // A separate object that reads the staying client's payments from disk, independent of the
    // ones the client holds.
    ClientPayments reread(staying->uniqueIdentifier(), staying->paymentsIdentifier());
    QVERIFY(reread.loadPaymentsFromDisk());
    // One payment came from each client. The moved one is last, recognizable by its allocation to
    // the invoice.
    QCOMPARE(reread.payments().size(), 2);
    QCOMPARE(reread.payments().last()->paymentAllocations().size(), 1);
    QCOMPARE(reread.payments().last()->paymentAllocations().first()->invoiceIdentifier(), invoice->uniqueIdentifier());
    QCOMPARE(reread.payments().last()->clientIdentifier(), staying->uniqueIdentifier());

    // Removing the merged client afterwards deletes nothing that moved.
    leaving->deleteProjects();
    // The project moved, so deleting the projects of the merged client must leave it alone.
    QVERIFY(Project::projectForId(project->uniqueIdentifier()));
}

// A change of the flag must send one refresh to connected users in the network edition and none in
// the single-user edition.
void TestClient::shownFlagTellsConnectedUsers_data()
{
    QTest::addColumn<bool>("singleUser");
    QTest::addColumn<int>("refreshes");
    QTest::newRow("network edition") << false << 1;
    QTest::newRow("single-user edition") << true << 0;
}

void TestClient::shownFlagTellsConnectedUsers()
{
    QFETCH(bool, singleUser);
    QFETCH(int, refreshes);
    ClientFixture fixture;
    // Counts the refreshes requested, so the test needs no real connection.
    RecordingDataService service;
    FakeApplication application(singleUser);
    ClientList &list = ClientList::sharedInstance();
    list.loadClients();
    auto client = std::make_shared<Client>();
    // The client has to be in the list before its flag changes, since it is the list that writes
    // the change to the file.
    list.insertInClients(client, -1);
    client->setClientAvailable(false);
    QCOMPARE(service.refreshes, refreshes);
    // The list wrote the flag.
    const QVariantMap stored = PropertyList::readFile(ClientList::filePath())->toMap();
    // The flag is read back from the clients file, because the object alone would not show that it
    // was saved.
    QCOMPARE(stored.value(u"clients"_s).toList().first().toMap().value(u"clientAvailable"_s).toBool(), false);
}

// Follows the search for a rate: the client's own group first, then the default group, then
// nothing.
void TestClient::rateGroups()
{
    ClientFixture fixture;
    RateGroups groups;
    ClientList::sharedInstance().loadClients();
    Client client;
    // No group is set yet, so the default group answers with 50.
    QCOMPARE(client.rateForConnectedUserInfo({}).toDouble(), 50.0);
    client.setGroupRate(&groups.own);
    QCOMPARE(client.groupRateIdentifier(), u"own-rates"_s);
    // Compares addresses: looking up the stored identifier must lead back to the very group that
    // was set.
    QCOMPARE(client.groupRate(), &groups.own);
    QCOMPARE(client.rateForConnectedUserInfo({}).toDouble(), 80.0);
    // A project without its own rate asks its client.
    const ProjectPtr project = ClientFixture::storedProject(u"Rated"_s);
    // Inserting the project links it to the client, which lets its question about the rate reach
    // the client's group and return 80.
    client.insertInProjects(project, 0);
    QCOMPARE(project->rateForConnectedUserInfo({}).toDouble(), 80.0);
    client.removeGroupRate();
    QVERIFY(client.groupRateIdentifier().isNull());
    groups.hasDefault = false;
    // Without any group the answer is an invalid value, not a rate of 0, so callers can tell "no
    // rate" from "free".
    QVERIFY(!client.rateForConnectedUserInfo({}).isValid());
    // setGroupRate writes the clients file.
    QVERIFY(QFileInfo::exists(ClientList::filePath()));
}

// Archives a client together with its projects and invoices and restores it as a separate copy.
// Unlike loading from a record, restoring must not enter the copy into the client table.
void TestClient::keyedArchive()
{
    ClientFixture fixture;
    auto client = std::make_shared<Client>();
    client->setLastName(u"Doe"_s);
    client->setFirstName(u"John"_s);
    client->setClientCompany(u"Acme"_s);
    client->setStreet(u"1 Main St"_s);
    client->setCity(u"Springfield"_s);
    client->setState(u"IL"_s);
    client->setZipCode(u"62701"_s);
    client->setCountry(u"USA"_s);
    client->setAddressFull(u"1 Main St\nSpringfield"_s);
    client->setBalance(QVariant::fromValue(Decimal::fromString(u"12.50"_s)));
    client->setNumberOverdueInvoices(1);
    client->insertInProjects(ClientFixture::storedProject(u"Archived"_s), 0);
    // The project's identifier is given here as well as the project itself. The copy must end up
    // with a single identifier.
    client->insertInProjectIds(client->projects().first()->uniqueIdentifier(), 0);
    client->insertInInvoices(ClientFixture::storedDocument(10, kClientTestNow), 0);
    const QByteArray archive = KeyedArchiver::archivedData(*client);
    QVERIFY(!archive.isEmpty());

    // Empties all three tables, so the copy can't be put together from the live objects that were
    // just archived.
    Client::removeAllClients();
    Project::removeAllProjects();
    ArchivedInvoice::removeAllInvoices();
    // The unarchiver is given the class names for a client archive, and the cast checks that the
    // outermost object is a client.
    const auto copy = std::dynamic_pointer_cast<Client>(KeyedUnarchiver::unarchivedObject(archive, Client::archiveClassNames()));
    QVERIFY(copy);
    QCOMPARE(copy->uniqueIdentifier(), client->uniqueIdentifier());
    // The archive keeps the composed display name as a stored text, so it is compared with the
    // name the original composes now.
    QCOMPARE(copy->storedClientName(), client->clientName());
    QCOMPARE(copy->lastName(), u"Doe"_s);
    QCOMPARE(copy->addressProperties(), client->addressProperties());
    QCOMPARE(copy->addressFull(), u"1 Main St\nSpringfield"_s);
    QCOMPARE(copy->balance(), Decimal::fromString(u"12.50"_s));
    QCOMPARE(copy->numberOverdueInvoices(), 1);
    QCOMPARE(copy->numberOfProjects(), 1);
    QCOMPARE(copy->projectIds().size(), 1);
    QCOMPARE(copy->invoices().size(), 1);
    QCOMPARE(copy->projects().first()->clientIdentifier(), client->uniqueIdentifier());
    // The copy has the original's identifier but stays out of the table, where looking up that
    // identifier must still find nothing.
    QVERIFY(!Client::clientForId(copy->uniqueIdentifier()));
}

void TestClient::statusChangeNotification()
{
    ClientFixture fixture;
    Client client;
    QStringList keys;
    // Observes this one client only. It is declared after the list it fills, so it is gone before
    // the list is destroyed.
    ScopedObserver observer(ChangeNotifications::PropertyValueChanged, &client,
                            [&keys](const Notification &n) { keys.append(n.userInfo.value(ChangeNotifications::KeyPathUserInfoKey).toString()); });
    client.setClientStatus(Client::NoProjects);
    client.setClientStatus(Client::Settled);
    client.setLastName(u"Doe"_s);
    // Three setters ran, but only two keys are expected: one of the two status calls announces a
    // change, and the last name follows. A setter that announced every call would give three.
    QCOMPARE(keys, (QStringList{u"clientStatus"_s, u"lastName"_s}));
}

// Runs with a QCoreApplication and no GUI. The moc include that follows supplies the meta-object
// code for the class defined above.
QTEST_GUILESS_MAIN(TestClient)
#include "tst_client.moc"
