/*
 * Tests the copy of a client that is passed between the parts of the program: its name, figures,
 * title, colour, icon, sorting, archive and projects. Most tests decode a FakeArchive holding just
 * the keys they need, then compare what the copy derives from them. Permissions, the undo stack
 * and the project list are answered by Rules, which init installs and cleanup removes; the
 * connection is replaced just in the tests that need a service. Defaults, the locale, the client
 * list and the address book are shared by the process, so tests that change them depend on the
 * resets in init or do their own.
 */
#include "SpecTestSupport.h"

#include "foundation/contacts/AddressBook.h"
#include "foundation/numbers/Decimal.h"
#include "foundation/objects/NotificationCenter.h"
#include "foundation/settings/Defaults.h"
#include "model/clients/AllClient.h"
#include "model/clients/Client.h"
#include "model/hooks/ConnectionHooks.h"
#include "transfer/InterfaceHooks.h"
#include "transfer/ValueCopies.h"
#include "transfer/clients/AllClientSpec.h"
#include "transfer/clients/ClientListSpec.h"
#include "transfer/clients/ClientSpec.h"
#include "transfer/projects/ProjectSpec.h"

#include <QTemporaryDir>
#include <QTest>
#include <QUndoStack>

#include <optional>

using namespace Qt::StringLiterals;

namespace {

// A null result means that the archive was refused. The class name can be that of AllClientSpec,
// because ClientSpec::initWithData creates the class named in the archive.
ClientSpecPtr decodedClient(const QVariantMap &values, const QString &className = ClientSpec::ArchiveClassName)
{
    return ClientSpec::initWithData(FakeArchive(className, values).data());
}

// Returned as an archivable so that it can be nested in a client's projectSpecs. Tests that need a
// real ProjectSpec cast it back to FakeArchive, which is what this function creates, and decode
// its data.
ArchivablePtr project(const QVariantMap &values)
{
    return std::make_shared<FakeArchive>(ProjectSpec::ArchiveClassName, values);
}

// What the code under test asks of the interface. The settings hide a figure when its key is true;
// the stack stays null except where a test lends one.
class Rules : public InterfaceHooks
{
public:
    QVariantMap permissionSettings() const override { return settings; }
    QUndoStack *undoStack() const override { return stack; }
    QVariantMap settings;
    QUndoStack *stack = nullptr;
};

// A data service that knows every client. Its balance of 12.5 differs from the one in the outdated
// copy, which shows where a result came from.
class FreshCopies : public ConnectionHooks
{
public:
    QByteArray clientSpecForId(const QString &identifier) const override
    {
        return FakeArchive(ClientSpec::ArchiveClassName, {{u"uniqueIdentifier"_s, identifier}, {u"balance"_s, 12.5}}).data();
    }
};

// Builds the number from its text, so a value such as 10.05 does not pass through a double.
Decimal decimal(const char *text)
{
    return Decimal::fromString(QString::fromLatin1(text));
}

} // namespace

class TestClientSpec : public QObject
{
    Q_OBJECT

private:
    // Declared before the hook that refers to it, so it is destroyed after the hook.
    Rules m_rules;
    // Optional, so that the hook can be put in place in init and taken away in cleanup for every
    // test instead of lasting as long as the test object.
    std::optional<ScopedHook<InterfaceHooks>> m_installedRules;

private Q_SLOTS:
    void init()
    {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        Defaults::standard().removeObjectForKey(u"clientsSortedByName"_s);
        Defaults::standard().removeObjectForKey(u"clientDisplayOption"_s);
        // Drops settings and a stack left by the test before, such as a hidden balance, which
        // would change the titles in the next one.
        m_rules = {};
        // The hook refers to m_rules itself, so a test can change the settings later without
        // installing them again.
        m_installedRules.emplace(m_rules);
    }

    // Qt Test calls this after a failed test too, so the rules do not stay installed.
    void cleanup() { m_installedRules.reset(); }

    // The setting chooses how the name is put together: 0 takes the company, or else "last,
    // first"; 2 takes "first last"; 3 takes the company with the names in brackets. Each row gives
    // the names that are present and the expected result.
    void displayName_data()
    {
        QTest::addColumn<int>("setting");
        QTest::addColumn<QVariantMap>("names");
        QTest::addColumn<QString>("name");
        const QVariantMap all{{u"clientCompany"_s, u"Acme"_s}, {u"firstName"_s, u"John"_s}, {u"lastName"_s, u"Smith"_s}};
        // The company is present but empty, which is not the same as absent: the rows for setting
        // 3 tell the two apart.
        const QVariantMap noCompany{{u"clientCompany"_s, u""_s}, {u"firstName"_s, u"John"_s}, {u"lastName"_s, u"Smith"_s}};
        QTest::newRow("0: company") << 0 << all << u"Acme"_s;
        // An empty company does not count as a name here, so the person's names are used.
        QTest::newRow("0: empty company, last, first") << 0 << noCompany << u"Smith, John"_s;
        QTest::newRow("1: first name alone") << 1 << QVariantMap{{u"firstName"_s, u"John"_s}} << u"John"_s;
        // With nothing to show, setting 1 gives a null string and not "No name", as setting 3
        // does.
        QTest::newRow("1: nothing") << 1 << QVariantMap{} << QString();
        QTest::newRow("1: last name alone") << 1 << QVariantMap{{u"lastName"_s, u"Smith"_s}} << u"Smith"_s;
        QTest::newRow("2: first last") << 2 << all << u"John Smith"_s;
        QTest::newRow("3: company with names") << 3 << all << u"Acme (John Smith)"_s;
        QTest::newRow("3: names") << 3 << noCompany << u"John Smith"_s;
        // The company key alone decides here: since it is set, the empty string is taken as the
        // name and the "No name" fallback is not used.
        QTest::newRow("3: empty company is set") << 3 << QVariantMap{{u"clientCompany"_s, u""_s}} << u""_s;
        QTest::newRow("3: nothing") << 3 << QVariantMap{} << u"No name"_s;
        // A value outside the known settings gives "No name", even though all names are present.
        QTest::newRow("7: whatever is stored") << 7 << all << u"No name"_s;
    }

    void displayName()
    {
        QFETCH(int, setting);
        QFETCH(QVariantMap, names);
        QFETCH(QString, name);
        // Stored before decoding, because basicClientName and the title are filled in when the
        // copy is decoded.
        Defaults::standard().setValue(u"clientsSortedByName"_s, setting);
        const auto client = decodedClient(names);
        QCOMPARE(client->clientName(), name);
        // Compared separately, because a null and an empty QString count as equal in the line
        // above.
        QCOMPARE(client->clientName().isNull(), name.isNull());
        QCOMPARE(client->basicClientName(), name);
        // A null name becomes an empty title, so the text is compared with an empty string in that
        // case.
        QCOMPARE(client->displayClientNameAttributedString().toPlainText(), name.isNull() ? u""_s : name);
    }

    void copiesOfStoredClients()
    {
        Client stored;
        stored.setFirstName(u"John"_s);
        stored.setLastName(u"Smith"_s);
        stored.setClientCompany(u"Acme"_s);
        stored.setVATNumber(u"GB1"_s);
        stored.setStreet(u"1 Main St"_s);
        stored.setEmail(u"john@example.com"_s);
        stored.setAddressFull(u"1 Main St\nSpringfield"_s);
        stored.setLinkedToAB(true);
        stored.setTimerRunning(true);
        stored.setBalance(QVariant::fromValue(decimal("120.40")));
        stored.setOverdueBalance(decimal("20"));
        stored.setNumberOverdueInvoices(1);
        stored.setLastProjectNumber(u"104"_s);

        // Built straight from the stored client, without going through an archive. This copy has
        // its raw values but not yet the texts derived from them.
        const auto built = clientSpec(stored);
        QCOMPARE(built->archiveClassName(), ClientSpec::ArchiveClassName);
        QCOMPARE(built->uniqueIdentifier(), stored.uniqueIdentifier());
        QCOMPARE(built->clientName(), u"Acme"_s);
        QVERIFY(built->basicClientName().isNull()); // the receiving side names it
        QVERIFY(built->displayClientNameAttributedString().isEmpty());
        QCOMPARE(built->clientStreet(), u"1 Main St"_s);
        QCOMPARE(built->clientEmail(), u"john@example.com"_s);
        QCOMPARE(built->balance(), decimal("120.40"));
        QCOMPARE(built->numberOverdueInvoices(), 1);
        QVERIFY(built->projectSpecs().isEmpty());

        const auto received = ClientSpec::initWithData(built->data());
        QVERIFY(received);
        // The received copy now has a name and a title and still writes the same bytes, so these
        // derived texts are not part of the archive.
        QCOMPARE(received->data(), built->data());
        QCOMPARE(received->basicClientName(), u"Acme"_s);
        // The total balance of 120.40 is shown and not the overdue 20. One invoice alone is named
        // in the singular.
        QCOMPARE(received->displayClientNameAttributedString().toPlainText(), u"Acme\n1 overdue invoice, balance 120.40"_s);

        AllClient all;
        const auto allCopy = clientSpec(all);
        // The one function serves both kinds: given an AllClient, it makes the copy that belongs
        // to it, and the class must survive the archive as well.
        QCOMPARE(allCopy->archiveClassName(), AllClientSpec::ArchiveClassName);
        QVERIFY(ClientSpec::initWithData(allCopy->data())->isAllClient());
    }

    void nameForInvoice()
    {
        // The person's names come first, in natural order and whatever part of them exists; the
        // company is used when there are none.
        QCOMPARE(decodedClient({{u"firstName"_s, u"John"_s}, {u"lastName"_s, u"Smith"_s}})->clientNameForInvoice(), u"John Smith"_s);
        QCOMPARE(decodedClient({{u"lastName"_s, u"Smith"_s}})->clientNameForInvoice(), u"Smith"_s);
        QCOMPARE(decodedClient({{u"firstName"_s, u"John"_s}})->clientNameForInvoice(), u"John"_s);
        // A company's documents are addressed to the company, not to "no name".
        QCOMPARE(decodedClient({{u"clientCompany"_s, u"Acme"_s}})->clientNameForInvoice(), u"Acme"_s);
        // The last resort is in lower case here, unlike the "No name" of the client list.
        QCOMPARE(decodedClient({})->clientNameForInvoice(), u"no name"_s);
    }

    // Each row gives the figures, whether balances are hidden, the expected text, the format of
    // its last piece, and whether the client counts as overdue or not settled.
    void outlineTitle_data()
    {
        QTest::addColumn<QVariantMap>("figures");
        QTest::addColumn<bool>("hideBalances");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("lastFormat");
        QTest::addColumn<bool>("flagged");
        // An overdue statement is shown as an alert but does not flag the client; flagging takes
        // an overdue invoice or a balance other than zero.
        QTest::newRow("one overdue statement") << QVariantMap{{u"numberOverdueStatements"_s, 1}} << false << u"Acme\n1 overdue statement"_s << u"alert"_s
                                               << false;
        QTest::newRow("statements") << QVariantMap{{u"numberOverdueStatements"_s, 2}} << false << u"Acme\n2 overdue statements"_s << u"alert"_s << false;
        QTest::newRow("one overdue invoice") << QVariantMap{{u"numberOverdueInvoices"_s, 1}} << false << u"Acme\n1 overdue invoice"_s << u"alert"_s << true;
        // Mixed kinds are added up under a common word: 2 invoices + 1 statement = 3 items.
        QTest::newRow("items") << QVariantMap{{u"numberOverdueInvoices"_s, 2}, {u"numberOverdueStatements"_s, 1}} << false << u"Acme\n3 overdue items"_s
                               << u"alert"_s << true;
        // A credit counts as a balance other than zero, so the client is flagged, but it is drawn
        // in the low alert format.
        QTest::newRow("credit") << QVariantMap{{u"balance"_s, QVariant::fromValue(decimal("-25"))}} << false << u"Acme\nbalance -25.00"_s << u"low"_s << true;
        // The overdue part comes before the balance, so the last piece has the balance's format.
        // The thousands separator in 1,250.50 comes from the locale set in init.
        QTest::newRow("owed after overdue") << QVariantMap{{u"balance"_s, QVariant::fromValue(decimal("1250.5"))}, {u"numberOverdueInvoices"_s, 2}} << false
                                            << u"Acme\n2 overdue invoices, balance 1,250.50"_s << u"moderate"_s << true;
        // Hiding the balance also takes away the flag, which would otherwise give away that there
        // is one.
        QTest::newRow("balance hidden") << QVariantMap{{u"balance"_s, QVariant::fromValue(decimal("25"))}} << true << u"Acme"_s << u"main"_s << false;
        // A balance that is present but zero gives the same title as none at all.
        QTest::newRow("nothing due") << QVariantMap{{u"balance"_s, 0}} << false << u"Acme"_s << u"main"_s << false;
    }

    void outlineTitle()
    {
        QFETCH(QVariantMap, figures);
        QFETCH(bool, hideBalances);
        QFETCH(QString, text);
        QFETCH(QString, lastFormat);
        QFETCH(bool, flagged);
        if (hideBalances)
            m_rules.settings.insert(u"displayBalance"_s, true);
        // Added to every row, so that the first line is the same and the rows differ in the
        // figures alone.
        figures.insert(u"clientCompany"_s, u"Acme"_s);
        const auto client = decodedClient(figures);
        const AttributedText title = client->displayClientNameAttributedString();
        QCOMPARE(title.toPlainText(), text);
        // Rows name their format by a short key that is looked up here. A misspelled key would
        // give a default format.
        const QHash<QString, QTextCharFormat> formats{{u"main"_s, ClientSpec::mainTitleAttributes()},
                                                      {u"alert"_s, ClientSpec::subtitleAlertAttributes()},
                                                      {u"low"_s, ClientSpec::subtitleLowAlertAttributes()},
                                                      {u"moderate"_s, ClientSpec::subtitleModerateAlertAttributes()}};
        // The last piece is the one that varies: alone after the name, or after the overdue count.
        // Without a second line it is the name itself, so "main" is expected.
        QCOMPARE(title.runs().last().format, formats.value(lastFormat));
        QCOMPARE(title.runs().first().format, ClientSpec::mainTitleAttributes());
        QCOMPARE(client->hasOverdueInvoicesOrNonZeroBalance(), flagged);
    }

    void balancesAndPermissions()
    {
        // Without any figures the plain getters give default values, while the display getters
        // have nothing to show. This keeps "no figure" apart from "zero".
        const auto absent = decodedClient({});
        QCOMPARE(absent->balance(), Decimal());
        QVERIFY(!absent->displayBalance());
        QVERIFY(!absent->hasBalance());
        QVERIFY(!absent->displayNumberOverdueInvoices());
        QVERIFY(!absent->numberOfOverdueInvoices());
        QCOMPARE(absent->numberOverdueInvoices(), 0);

        // Two projects, of which the second has status 1 and so counts as not open. Open projects
        // are therefore 1 and the unbilled total is 30, while the total earnings include both: 30
        // + 5 = 35.
        const auto owing = decodedClient({{u"balance"_s, 40},
                                          {u"overdueBalance"_s, 15.5},
                                          {u"numberOverdueInvoices"_s, 2},
                                          {u"numberOverdueStatements"_s, 1},
                                          {u"clientCompany"_s, u"Acme"_s},
                                          {u"projectSpecs"_s,
                                           QVariantList{QVariant::fromValue(project({{u"projectEarnings"_s, 30.0}})),
                                                        QVariant::fromValue(project({{u"projectEarnings"_s, 5.0}, {u"projectStatus"_s, 1}}))}}});
        QCOMPARE(owing->displayBalance(), Decimal::fromInt(40));
        QCOMPARE(owing->permissionsOverdueBalance(), decimal("15.5"));
        QVERIFY(owing->hasOverdueBalance());
        // 2 invoices + 1 statement.
        QCOMPARE(owing->numberOverdueItems(), 3);
        QCOMPARE(owing->numberOfOpenProjects(), 1);
        QCOMPARE(owing->unbilledProjectsTotal(), 30.0);
        QCOMPARE(owing->permissionsUnbilledProjectsTotal(), 30.0);
        QCOMPARE(owing->totalEarnings(), 35.0);
        QCOMPARE(owing->tableViewToolTipForBalance(), u"Acme has a balance of 40.00."_s);
        QCOMPARE(owing->tableViewToolTipForOverdueInvoices(), u"Acme has 2 overdue invoices."_s);
        // Access by key gives the same Decimal as the getter, wrapped in a variant.
        QCOMPARE(owing->valueForKey(u"displayBalance"_s).value<Decimal>(), Decimal::fromInt(40));

        // Changed after the client was decoded: the permission getters consult the settings at
        // each call, so the same copy now withholds its figures.
        m_rules.settings = {{u"displayBalance"_s, true}, {u"projectEarnings"_s, true}};
        QVERIFY(!owing->permissionsBalance());
        QVERIFY(!owing->permissionsOverdueBalance());
        QVERIFY(!owing->permissionsUnbilledProjectsTotal());
        // A withheld figure read by key is an invalid variant and not zero, so a view can leave
        // the cell empty.
        QVERIFY(!owing->valueForKey(u"permissionsBalance"_s).isValid());
        // The value counts and not the presence of the key: false hides nothing.
        m_rules.settings = {{u"displayBalance"_s, false}};
        QVERIFY(owing->permissionsBalance());
    }

    // Option 1 turns on the colours: red for overdue invoices, blue for a balance without them,
    // and black otherwise. Icon and status image do not depend on the option, as the first two
    // rows show.
    void colourIconAndStatusImage_data()
    {
        QTest::addColumn<int>("option");
        QTest::addColumn<QVariantMap>("values");
        QTest::addColumn<QColor>("colour");
        QTest::addColumn<QString>("icon");
        QTest::addColumn<QString>("statusImage");
        const QVariantMap overdue{{u"numberOverdueInvoices"_s, 1}, {u"balance"_s, 10}, {u"clientStatus"_s, 5}};
        // The same overdue client as in the next row, but black, because the option is 0.
        QTest::newRow("plain option") << 0 << overdue << QColor(Qt::black) << u"client_unlinked.png"_s << u"red.png"_s;
        QTest::newRow("overdue") << 1 << overdue << QColor(Qt::red) << u"client_unlinked.png"_s << u"red.png"_s;
        // A running timer takes the place of the usual icon. Status 4 has the same red image as
        // status 5.
        QTest::newRow("owed, timer running") << 1 << QVariantMap{{u"balance"_s, 10}, {u"timerRunning"_s, true}, {u"clientStatus"_s, 4}} << QColor(Qt::blue)
                                             << u"TimerForTable.tif"_s << u"red.png"_s;
        QTest::newRow("linked without picture") << 1 << QVariantMap{{u"linkedToAB"_s, true}, {u"clientStatus"_s, 2}} << QColor(Qt::black) << u"NSUser"_s
                                                << u"green.png"_s;
        // The client's own picture is used as data, so the image has no name. Without a picture,
        // the row above falls back to a named icon.
        QTest::newRow("linked with picture") << 1 << QVariantMap{{u"linkedToAB"_s, true}, {u"image"_s, QByteArray("png")}, {u"clientStatus"_s, 3}}
                                             << QColor(Qt::black) << QString() << u"yellow.png"_s;
        // Status 1 has no image, so the expected name is null.
        QTest::newRow("no projects") << 1 << QVariantMap{{u"clientStatus"_s, 1}} << QColor(Qt::black) << u"client_unlinked.png"_s << QString();
    }

    void colourIconAndStatusImage()
    {
        QFETCH(int, option);
        QFETCH(QVariantMap, values);
        QFETCH(QColor, colour);
        QFETCH(QString, icon);
        QFETCH(QString, statusImage);
        Defaults::standard().setValue(u"clientDisplayOption"_s, option);
        const auto client = decodedClient(values);
        QCOMPARE(client->color(), colour);
        QCOMPARE(client->clientImage().name, icon);
        // Just the row with a null icon name carries picture bytes; in the others a named image
        // must have no data.
        QCOMPARE(client->clientImage().data, icon.isNull() ? QByteArray("png") : QByteArray());
        QCOMPARE(client->clientStatusImage(), statusImage);
    }

    void projectTotals()
    {
        // One project states its time in minutes and the other in hours. The client's minutes()
        // sums the minute fields alone, 130, while the total time converts both: 130 + 60 = 190
        // minutes, shown as 03:10.
        const auto client = decodedClient(
            {{u"projectSpecs"_s, QVariantList{QVariant::fromValue(project({{u"minutes"_s, 130}})), QVariant::fromValue(project({{u"hours"_s, 1}}))}}});
        QCOMPARE(client->minutes(), 130);
        QCOMPARE(client->totalTime(), u"03:10"_s);
        QCOMPARE(client->projectTime(), u"03:10"_s);
        // Inserted at the front, so the last project is still the one with the hour. A quantity is
        // not time, so it stands in brackets before an unchanged 03:10.
        client->insertInProjectSpecs(ProjectSpec::initWithData(std::static_pointer_cast<FakeArchive>(project({{u"quantity"_s, 2.5}}))->data()), 0);
        QCOMPARE(client->totalTime(), u"(2.5) 03:10"_s);

        // The marks of check-out and reports are the projects'; the client derives its own.
        QCOMPARE(client->shouldCheckout(), 0);
        // Marking a single project is enough to mark the client.
        client->projectSpecs().last()->setShouldCheckout(1);
        QCOMPARE(client->shouldCheckout(), 1);
        QCOMPARE(client->includeInAnalysis(), 1u);
        // Set on the client and read back from the client; since its own mark is derived, the new
        // value has to reach the projects.
        client->setIncludeInAnalysis(0);
        QCOMPARE(client->includeInAnalysis(), 0u);
        // Takes back the mark that was put on one project above.
        client->setShouldCheckout(0);
        QCOMPARE(client->shouldCheckout(), 0);
    }

    void timersOfTheProjectList()
    {
        // Adds a project list to the rules. For the length of the block below it answers in place
        // of m_rules.
        class Lists : public Rules
        {
        public:
            QList<ProjectSpecPtr> projectListProjects() const override { return projects; }
            QList<ProjectSpecPtr> projects;
        } lists;
        bool before = false;
        bool after = false;
        {
            const ScopedHook<InterfaceHooks> installed(lists);
            // The client has no projects of its own, so a running timer can come from the project
            // list alone.
            const auto client = decodedClient({});
            before = client->checkTimerRunning();
            lists.projects = {ProjectSpec::initWithData(std::static_pointer_cast<FakeArchive>(project({{u"timerRunning"_s, true}}))->data())};
            // Asked again on the same client, so the answer must be worked out from the current
            // list and not kept from the first call.
            after = client->checkTimerRunning();
        }
        QVERIFY(!before);
        QVERIFY(after);
    }

    void archiveRoundTrip()
    {
        // Fills values of many types at once, including the nested dictionaries for address,
        // communication and invoices, and zeros that must not be dropped as if they were absent.
        const auto client = decodedClient({{u"firstName"_s, u"John"_s},
                                           {u"lastName"_s, u"Smith"_s},
                                           {u"uniqueIdentifier"_s, u"C-1"_s},
                                           {u"clientCompany"_s, u"Acme"_s},
                                           {u"VATNumber"_s, u"GB1"_s},
                                           {u"addressFull"_s, u"1 Main St\nSpringfield"_s},
                                           {u"timerRunning"_s, true},
                                           {u"clientAvailable"_s, true},
                                           {u"shouldCheckout"_s, 1},
                                           {u"lastProjectNumber"_s, u"7"_s},
                                           {u"clientStatus"_s, 4},
                                           {u"linkedToAB"_s, true},
                                           {u"image"_s, QByteArray("png")},
                                           {u"balance"_s, QVariant::fromValue(decimal("10.05"))},
                                           {u"overdueBalance"_s, 0},
                                           {u"numberOverdueInvoices"_s, 0},
                                           {u"addressProperties"_s, QVariantMap{{u"street"_s, u"1 Main St"_s}, {u"city"_s, u"Springfield"_s}}},
                                           {u"communicationProperties"_s, QVariantMap{{u"email"_s, u"john@example.com"_s}}},
                                           {u"invoiceValues"_s, QVariantMap{{u"lastPaymentNotes"_s, u"cheque"_s}}},
                                           {u"projectSpecs"_s, QVariantList{QVariant::fromValue(project({{u"projectName"_s, u"Web"_s}}))}}});
        QVERIFY(client);
        // Street, city and email are read out of the nested dictionaries and have no keys of their
        // own in the archive.
        QCOMPARE(client->clientStreet(), u"1 Main St"_s);
        QCOMPARE(client->clientCity(), u"Springfield"_s);
        QCOMPARE(client->clientEmail(), u"john@example.com"_s);
        QCOMPARE(client->attributedClientEmail().runs().first().format.foreground().color(), QColor(Qt::blue));
        // Without an email there is no text to colour, and the result is empty.
        QVERIFY(decodedClient({})->attributedClientEmail().isEmpty());
        // Decoding links each project back to its client through the delegate.
        QCOMPARE(client->projectSpecs().first()->delegate(), client);

        const QByteArray data = client->data();
        const auto decoded = ClientSpec::initWithData(data);
        QVERIFY(decoded);
        // Equal bytes cover every key above, including those without a getter check in this test.
        QCOMPARE(decoded->data(), data);
        const auto copy = client->copy();
        // The copy is deep: it has projects of its own with the same content, so an edit in one
        // does not show in the other.
        QVERIFY(copy->projectSpecs().first() != client->projectSpecs().first());
        QCOMPARE(copy->projectSpecs().first()->projectName(), u"Web"_s);
    }

    void unreadableArchives()
    {
        // Each expected message is announced just before the call that logs it. The balance is
        // text that is no number, and one bad value is enough to refuse the whole client.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"cannot read a client copy:.*balance.*"_s));
        QVERIFY(!decodedClient({{u"balance"_s, u"a lot"_s}}));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"cannot read a client copy:.*"_s));
        // A client copy is readable in itself but is not a project, so it is refused as a child.
        QVERIFY(
            !decodedClient({{u"projectSpecs"_s,
                             QVariantList{QVariant::fromValue(ArchivablePtr(std::make_shared<FakeArchive>(ClientSpec::ArchiveClassName, QVariantMap())))}}}));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"cannot read a client copy:.*"_s));
        // The address has to be a dictionary; a plain string is of the wrong type.
        QVERIFY(!decodedClient({{u"addressProperties"_s, u"1 Main St"_s}}));
        const auto client = decodedClient({});
        // An unknown key in a lookup is just reported as information and gives an invalid value,
        // unlike bad archive values, which cost the whole copy.
        QTest::ignoreMessage(QtInfoMsg, "called nil key clientColour on client spec, returning nil");
        QVERIFY(!client->valueForKey(u"clientColour"_s).isValid());
    }

    void projectsAreRemovedByIdentity()
    {
        const auto client = std::make_shared<ClientSpec>();
        const auto first = ProjectSpec::initWithData(std::static_pointer_cast<FakeArchive>(project({{u"uniqueIdentifier"_s, u"P"_s}}))->data());
        // The copy has the same identifier "P" and the same content as the original, so a removal
        // that compared either could take out the wrong project.
        const auto second = first->copy();
        client->insertInProjectSpecs(first, 0);
        client->insertInProjectSpecs(second, 1);
        client->removeInProjectSpecs(second, 1);
        QCOMPARE(client->projectSpecs(), QList<ProjectSpecPtr>{first});
        // A project that leaves the client loses its link back to it.
        QVERIFY(!second->delegate());
        const auto third = first->copy();
        // Replacing does both halves: the new project gets the client as its delegate and the old
        // one loses it.
        client->replaceObjectInProjectSpecsAtIndex(0, third);
        QCOMPARE(third->delegate(), client);
        QVERIFY(!first->delegate());
    }

    void comparisons()
    {
        // The lower-case "alpha" and the capital of "Beta" matter: by character codes "Beta" would
        // come first, so the expected order shows that case is ignored.
        const auto alpha = decodedClient({{u"clientCompany"_s, u"alpha"_s}, {u"clientStatus"_s, 2}, {u"balance"_s, 5}});
        const auto beta = decodedClient({{u"clientCompany"_s, u"Beta"_s}, {u"clientStatus"_s, 4}, {u"balance"_s, 50}});
        const auto late = decodedClient({{u"clientCompany"_s, u"late"_s}, {u"clientStatus"_s, 5}, {u"numberOverdueInvoices"_s, 3}});
        const auto settled = decodedClient({{u"clientStatus"_s, 2}});
        const auto open = decodedClient({{u"clientStatus"_s, 4}});
        // The comparison named descending is the one that puts alpha before Beta; the one named
        // ascending gives the reverse.
        QCOMPARE(ClientSpec::comparisonNamed(u"clientNameDescending:"_s)(*alpha, *beta), -1);
        QCOMPARE(ClientSpec::comparisonNamed(u"clientNameAscending:"_s)(*alpha, *beta), 1);
        QCOMPARE(ClientSpec::comparisonNamed(u"clientStatusImageAscending:"_s)(*alpha, *beta), 1);
        QCOMPARE(alpha->compareClientStatus(*beta), -1); // by balance
        // Overdue invoices weigh more than a balance: the late client has 3 and no balance at all,
        // yet ranks above alpha, which has a balance of 5.
        QCOMPARE(late->compareClientStatus(*alpha), 1); // by overdue invoices
        QCOMPARE(settled->compareClientStatus(*open), -1); // no balances: by status
        // The status comparison can also be looked up by name, so that a stored sort order can
        // refer to it.
        QVERIFY(ClientSpec::comparisonNamed(u"compareClientStatus:"_s));

        const auto all = decodedClient({{u"uniqueIdentifier"_s, u"all_client_identifier"_s}}, AllClientSpec::ArchiveClassName);
        // "All Clients" comes first in both directions, so the two comparisons cannot be mere
        // opposites of each other.
        QCOMPARE(ClientSpec::comparisonNamed(u"clientNameAscending:"_s)(*all, *alpha), -1);
        QCOMPARE(ClientSpec::comparisonNamed(u"clientNameDescending:"_s)(*all, *alpha), -1);
    }

    void allClients()
    {
        // The archive states a balance of 99, which the copy must ignore: this entry stands for
        // all clients and shows no figures.
        const auto all = decodedClient({{u"uniqueIdentifier"_s, u"all_client_identifier"_s}, {u"balance"_s, 99}}, AllClientSpec::ArchiveClassName);
        QCOMPARE(all->archiveClassName(), AllClientSpec::ArchiveClassName);
        QVERIFY(all->isAllClient());
        QCOMPARE(all->clientName(), u"All Clients"_s);
        QCOMPARE(all->displayClientName(), u"All Clients"_s);
        QCOMPARE(all->displayClientNameAttributedString().toPlainText(), u"All Clients"_s);
        QVERIFY(!all->balance());
        // Together with the missing balance, this keeps the entry from being flagged or getting a
        // second line in its title.
        QVERIFY(!all->numberOverdueInvoices());
        QVERIFY(!all->canAddProject());
        QVERIFY(!all->hasOverdueInvoicesOrNonZeroBalance());
        QCOMPARE(all->clientImage().name, u"all_client_small"_s);
        QVERIFY(all->tableViewToolTipForBalance().isNull());
        // The class name is written to the archive, so the special behaviour is still there after
        // sending.
        QCOMPARE(ClientSpec::initWithData(all->data())->archiveClassName(), AllClientSpec::ArchiveClassName);
    }

    void clientListWithUndo()
    {
        QUndoStack stack;
        // The list registers its undo steps on the stack that the interface hook hands out, so the
        // stack has to be lent before the first change.
        m_rules.stack = &stack;
        // The shared list outlives single tests, so it is started afresh here and again at the
        // end.
        ClientListSpec::resetSharedInstance();
        const auto list = ClientListSpec::sharedInstance();
        QCOMPARE(ClientListSpec::sharedInstance(), list);
        QList<quint32> added;
        // Observes this list alone and collects the index that each change reports in its user
        // info.
        const ScopedObserver observer(u"clientSpecs"_s, list.get(),
                                      [&added](const Notification &n) { added.append(n.userInfo.value(u"kANObjectUtilsIndexUserInfoKey"_s).toUInt()); });
        const auto a = std::make_shared<ClientSpec>();
        const auto b = std::make_shared<ClientSpec>();
        list->insertInClientSpecs(a, 0);
        // Also at index 0, so b moves in front of a, and the list becomes b, a.
        list->insertInClientSpecs(b, 0);
        QCOMPARE(list->clientSpecs(), (QList<ClientSpecPtr>{b, a}));
        list->removeInClientSpecs(a, 1);
        QCOMPARE(list->clientSpecs(), QList<ClientSpecPtr>{b});
        // Takes back the removal: a returns to index 1, its old place, and not simply to the
        // front.
        stack.undo();
        QCOMPARE(list->clientSpecs(), (QList<ClientSpecPtr>{b, a}));
        // Takes back the insertion of b, which leaves a alone.
        stack.undo();
        QCOMPARE(list->clientSpecs(), QList<ClientSpecPtr>{a});
        // In order: a inserted at 0, b inserted at 0, a removed at 1, a put back at 1, b removed
        // at 0. Undo steps are announced just like direct changes.
        QCOMPARE(added, (QList<quint32>{0, 0, 1, 1, 0}));
        // The stack is local to this test while m_rules lives on, so the pointer is cleared before
        // the stack goes away.
        m_rules.stack = nullptr;
        ClientListSpec::resetSharedInstance();
    }

    void freshCopiesForInvoices()
    {
        FreshCopies service;
        ClientSpecPtr stale;
        ProjectSpecPtr chosen;
        QList<ClientSpecPtr> fresh;
        {
            const ScopedHook<ConnectionHooks> installed(service);
            // An outdated copy with a balance of 1, holding the one project that was chosen for
            // the invoice.
            stale = decodedClient({{u"uniqueIdentifier"_s, u"C-1"_s}, {u"balance"_s, 1}});
            chosen = ProjectSpec::initWithData(std::static_pointer_cast<FakeArchive>(project({{u"projectName"_s, u"Web"_s}}))->data());
            stale->insertInProjectSpecs(chosen, 0);
            // Asks the service for a current copy of each client and moves the chosen projects
            // over to it.
            fresh = ClientSpec::clientSpecsForInvoiceFromClientSpecs({stale});
        }
        QCOMPARE(fresh.size(), 1);
        QCOMPARE(fresh.first()->balance(), decimal("12.5"));
        // The very same project object and not a copy, so choices made on it are kept.
        QCOMPARE(fresh.first()->projectSpecs(), QList<ProjectSpecPtr>{chosen});
        QCOMPARE(chosen->delegate(), fresh.first());
        // The project is moved and not shared, because it can have just one client as its
        // delegate.
        QVERIFY(stale->projectSpecs().isEmpty());
        // The service is no longer installed at this point. Without an answer the client is left
        // out of the result, not returned in its outdated form.
        QVERIFY(ClientSpec::clientSpecsForInvoiceFromClientSpecs({stale}).isEmpty()); // no service, no copy
    }

    // The street comes from the local address book's card of the client; the record
    // itself from the data service's book.
    void addressFromTheAddressBook()
    {
        QTemporaryDir contacts;
        // The directory has to be set before the reset, so that the next use of the shared address
        // book opens the temporary one.
        Defaults::standard().setValue(AddressBook::kDirectoryDefaultsKey, contacts.path());
        AddressBook::resetSharedAddressBook();
        ContactCard card;
        card.lastName = u"Lane"_s;
        card.addresses = {{u"home"_s, u"1 First St"_s, {}, {}, {}, {}, {}}, {u"work"_s, u"9 Main St"_s, {}, {}, {}, {}, {}}};
        // Points to the second address, so the expected street shows that the primary address is
        // taken and not simply the first.
        card.primaryAddressIndex = 1;
        QVERIFY(AddressBook::sharedAddressBook().addPerson(card));

        // The client's identifier is the card's own; this is how the two are matched.
        const ClientSpecPtr known = decodedClient({{u"uniqueIdentifier"_s, card.uniqueId}});
        QCOMPARE(known->clientAddress(), std::optional<QString>(u"9 Main St"_s));
        QCOMPARE(known->valueForKey(u"clientAddress"_s).toString(), u"9 Main St"_s);
        const ClientSpecPtr unknown = decodedClient({{u"uniqueIdentifier"_s, u"nobody:ABPerson"_s}});
        // No card gives no value at all, and the access by key below turns that into an invalid
        // variant.
        QVERIFY(!unknown->clientAddress());
        QVERIFY(!unknown->valueForKey(u"clientAddress"_s).isValid());

        // Stands for the data service's book and remembers which identifier it was asked for.
        class Service : public ConnectionHooks
        {
        public:
            std::optional<ContactCard> addressBookClientForClientId(const QString &identifier) const override
            {
                asked = identifier;
                // An empty card is still a card: the optional has a value, which is what the check
                // below looks for.
                return ContactCard{};
            }
            mutable QString asked;
        } service;
        QVERIFY(!ClientSpec::addressBookRecordForClientWithId(u"x"_s)); // no service: none
        {
            const ScopedHook<ConnectionHooks> installed(service);
            QVERIFY(ClientSpec::addressBookRecordForClientWithId(u"x"_s));
            // The identifier reaches the service unchanged.
            QCOMPARE(service.asked, u"x"_s);
        }
        // Lets go of the book in the temporary directory, so that later users do not keep working
        // with a folder that is deleted when this test ends.
        AddressBook::resetSharedAddressBook();
        Defaults::standard().removeObjectForKey(AddressBook::kDirectoryDefaultsKey);
    }
};

// A core application is enough: colours, text formats and the undo stack are used here without any
// window.
QTEST_GUILESS_MAIN(TestClientSpec)
#include "tst_clientspec.moc"
