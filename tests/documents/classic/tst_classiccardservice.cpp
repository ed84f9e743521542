#include "documents/classic/ClassicInvoiceText.h"
#include "network/client/NetClientGateway.h"
#include "network/client/NetConnectionHooks.h"
#include "tests/network/NetTestSupport.h"
#include "transfer/clients/ClientSpec.h"
#include "transfer/projects/ProjectSpec.h"

#include <QObject>
#include <QTest>
#include <QTextDocument>

using namespace Qt::StringLiterals;

namespace {

const QString Body = u"To:\n<CLIENT NAME>\n<CLIENT COMPANY>\n<CLIENT ADDRESS>\n<CLIENT CITY>, <CLIENT STATE> <CLIENT ZIP>\n<CLIENT COUNTRY>\n"
                     "<CLIENT EMAIL>\n<CLIENT PHONE>\nTotal <TOTAL AMOUNT>"_s;

// The service in this process with one client, whose card the address book holds; the
// connection is registered as a client of it.
struct Service : ServiceClient
{
    explicit Service(ContactCard card)
    {
        ClientSpec::registerArchiveClasses();
        ClientList &list = ClientList::sharedInstance();
        list.loadClients();
        data.book().addPerson(card);
        std::optional<ContactGroup> group = ClientAddressBook::clientsGroup();
        if (!group)
            group = data.book().addGroup(ClientAddressBook::GroupName);
        data.book().addMember(group->uniqueId, card.uniqueId);
        client = Client::initWithAddressBookRecord(card);
        client->setClientAvailable(true);
        list.insertInClients(client, -1);
        list.writeToDisk();
        data.book().save();
        start(false);
    }

    ~Service() { stop(); }

    ClientFixture data;
    ClientPtr client;
};

ContactCard card(const QString &organization)
{
    ContactCard person;
    person.firstName = u"Ada"_s;
    person.lastName = u"Lovelace"_s;
    person.organization = organization;
    person.addresses.append({u"work"_s, u"12 Analytical Row"_s, u"London"_s, u"LDN"_s, u"W1"_s, u"United Kingdom"_s, u"gb"_s});
    person.emails.append({u"work"_s, u"ada@engines.example"_s});
    person.phones.append({u"work"_s, u"+44 20 7946 0000"_s});
    return person;
}

} // namespace

// The client's card of a classic invoice as a network client gets it: asked of the service
// through the connection, sent as a vCard and read back.
class TestClassicCardService : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cardThroughTheService_data()
    {
        QTest::addColumn<QString>("organization");
        QTest::addColumn<bool>("knownClient");
        QTest::addColumn<QString>("expected");
        const QString address = u"12 Analytical Row\nLondon, LDN W1\nUnited Kingdom\nada@engines.example\n+44 20 7946 0000\n"_s;
        QTest::newRow("whole card") << u"Engines Ltd"_s << true << u"To:\nAda Lovelace\nEngines Ltd\n"_s + address;
        // The tag goes with its line break, so no blank line is left.
        QTest::newRow("no company") << QString() << true << u"To:\nAda Lovelace\n"_s + address;
        // A card's value holding a tag prints as typed and adds nothing to the total.
        QTest::newRow("company holding a tag") << u"<TOTAL AMOUNT> <CLIENT NAME>"_s << true << u"To:\nAda Lovelace\n<TOTAL AMOUNT> <CLIENT NAME>\n"_s + address;
        // A client the service does not know has no card: every client tag goes.
        QTest::newRow("unknown client") << u"Engines Ltd"_s << false << u"To:\n  "_s;
    }

    void cardThroughTheService()
    {
        QFETCH(QString, organization);
        QFETCH(bool, knownClient);
        QFETCH(QString, expected);
        Service service(card(organization));
        QVERIFY(service.registered);
        const NetClientGateway gateway(service.connection.get(), u"me"_s);
        const NetConnectionHooks connection([&gateway] { return gateway; });
        const ScopedHook<ConnectionHooks> hooks(connection);

        QTextDocument document;
        document.setPlainText(Body);
        ClassicInvoiceText text(document, {}, nullptr);
        text.build({}, knownClient ? service.client->uniqueIdentifier() : u"4a0f7c1e-0000-4000-8000-000000000000"_s);
        QCOMPARE(document.toPlainText(), expected + u"Total $0.00"_s);
        QCOMPARE(text.invoiceAmount(), Decimal::fromInt(0));
        // Asking for the card changes nothing of the service's.
        QCOMPARE(service.pushes->operations(), QStringList());
    }
};

QTEST_MAIN(TestClassicCardService)
#include "tst_classiccardservice.moc"
