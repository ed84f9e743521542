/*
 * Tests the copy of a client group: how its status, balance, overdue counts, colour and title
 * follow from its members, and how it survives archiving. Members are mostly decoded from a
 * FakeArchive with chosen keys, then put into a group by setChildren, by insertion or by decoding
 * a whole group. Other groups are copied from a stored ClientGroup or read from a file. Before
 * each test, init resets the locale and the display option, because both are shared by the whole
 * process and would change the results.
 */
#include "SpecTestSupport.h"

#include "foundation/numbers/Decimal.h"
#include "foundation/settings/Defaults.h"
#include "model/clients/Client.h"
#include "model/clients/ClientGroup.h"
#include "transfer/InterfaceHooks.h"
#include "transfer/ValueCopies.h"
#include "transfer/clients/ClientGroupSpec.h"
#include "transfer/clients/ClientSpec.h"

#include <QFile>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Goes through a real archive instead of setters, so a key left out of values is truly absent from
// the member. The result is null if the archive is refused.
ClientSpecPtr member(const QVariantMap &values)
{
    return ClientSpec::initWithData(FakeArchive(ClientSpec::ArchiveClassName, values).data());
}

ClientSpecPtr withStatus(int status)
{
    return member({{u"clientStatus"_s, status}});
}

// Setting the children also makes the group their parent, which decodingRestoresTheMembers relies
// on. The name is the first line of every title expected from these groups.
ClientGroupSpecPtr groupOf(const QList<ClientSpecPtr> &members)
{
    auto group = std::make_shared<ClientGroupSpec>();
    group->setName(u"Friends"_s);
    group->setChildren(members);
    return group;
}

// Permission answers for the code under test. A key set to true hides that figure, so an empty map
// hides nothing.
class Rules : public InterfaceHooks
{
public:
    QVariantMap permissionSettings() const override { return settings; }
    QVariantMap settings;
};

} // namespace

class TestClientGroupSpec : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs this before each test function and each data row. The English locale fixes the
    // decimal point in titles such as "balance 24.50".
    void init()
    {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        Defaults::standard().removeObjectForKey(u"clientDisplayOption"_s);
    }

    void groupWithoutMembers()
    {
        const auto group = groupOf({});
        // With nobody to derive a status from, the group reports 1, the same value that a member
        // without projects has in the rows below.
        QCOMPARE(group->clientStatus(), 1);
        QCOMPARE(group->balance(), Decimal());
        QCOMPARE(group->displayClientNameAttributedString().toPlainText(), u"Friends"_s);
        QCOMPARE(group->color(), QColor(Qt::black));
        // An index past the end gives null, so callers can ask for a child of an empty group.
        QVERIFY(!group->childAtIndex(0));
        QVERIFY(!group->hasOverdueInvoicesOrNonZeroBalance());
        QVERIFY(group->expandable());
        QVERIFY(!group->canAddProject());
    }

    // The rows show that the rank is not the numeric order: 3 wins over 4, 4 over 2, 2 over 1, and
    // 1 over 6. A plain maximum would fail the rows with 3 and with 6.
    void statusIsTheMostUrgentAmongTheMembers_data()
    {
        QTest::addColumn<QList<int>>("statuses");
        QTest::addColumn<int>("status");
        QTest::newRow("settled before overdue") << QList<int>{2, 5} << 5;
        // The same pair in the other order, so that neither the first nor the last member can win
        // by its position.
        QTest::newRow("overdue before settled") << QList<int>{5, 2} << 5;
        QTest::newRow("settled before open") << QList<int>{2, 4} << 4;
        QTest::newRow("open before pending") << QList<int>{4, 3} << 3;
        QTest::newRow("groups and clients without projects") << QList<int>{6, 1} << 1;
        QTest::newRow("settled") << QList<int>{1, 2} << 2;
    }

    void statusIsTheMostUrgentAmongTheMembers()
    {
        QFETCH(QList<int>, statuses);
        QFETCH(int, status);
        QList<ClientSpecPtr> members;
        for (int s : statuses)
            members.append(withStatus(s));
        QCOMPARE(groupOf(members)->clientStatus(), status);
    }

    void figuresOfTheMembers()
    {
        Defaults::standard().setValue(u"clientDisplayOption"_s, 0); // a group's colour ignores it
        // The balances add up to 30 - 5.5 = 24.5, and the overdue items to 1 invoice + 2
        // statements = 3. The third member has no keys at all and must add nothing to the sums.
        const auto group
            = groupOf({member({{u"balance"_s, 30}, {u"overdueBalance"_s, 10}, {u"numberOverdueInvoices"_s, 1}, {u"timerRunning"_s, true}}),
                       member({{u"balance"_s, QVariant::fromValue(Decimal::fromString(u"-5.5"))}, {u"numberOverdueStatements"_s, 2}}), member({})});
        QCOMPARE(group->balance(), Decimal::fromString(u"24.5"));
        QCOMPARE(group->overdueBalance(), Decimal::fromInt(10));
        QCOMPARE(group->numberOverdueInvoices(), 1);
        QCOMPARE(group->numberOverdueItems(), 3);
        // One running member is enough.
        QVERIFY(group->timerRunning());
        QVERIFY(group->hasOverdueInvoicesOrNonZeroBalance());
        // A single client with overdue invoices is black under display option 0, so red here shows
        // that the group does not consult the option.
        QCOMPARE(group->color(), QColor(Qt::red));
        // Invoices and statements together are called "items"; a group with one kind alone names
        // that kind.
        QCOMPARE(group->displayClientNameAttributedString().toPlainText(), u"Friends\n3 overdue items, balance 24.50"_s);
        QCOMPARE(group->valueForKey(u"displayBalance"_s).value<Decimal>(), Decimal::fromString(u"24.5"));

        Rules rules;
        // True means hidden for both keys.
        rules.settings = {{u"displayBalance"_s, true}, {u"projectEarnings"_s, true}};
        QString hidden;
        bool balanceShown = false;
        bool totalShown = false;
        {
            const ScopedHook<InterfaceHooks> installed(rules);
            // The title is built again explicitly, so that it is drawn under the rules just
            // installed.
            group->refreshDisplayClientNameAttributedString();
            hidden = group->displayClientNameAttributedString().toPlainText();
            // The permission getters answer by the rules in force at the call, so they are read
            // inside the scope and checked after it.
            balanceShown = group->permissionsBalance().has_value();
            totalShown = group->permissionsUnbilledProjectsTotal().has_value();
        }
        QCOMPARE(hidden, u"Friends\n3 overdue items"_s);
        QVERIFY(!balanceShown);
        QVERIFY(!totalShown);
    }

    void decodingRestoresTheMembers()
    {
        const auto group = groupOf({withStatus(2), withStatus(4)});
        group->setUniqueIdentifier(u"G-1"_s);
        group->setIsClientGroup(true);
        group->setClientAvailable(true);
        for (const auto &m : group->children())
            QCOMPARE(m->parent(), group);

        const QByteArray data = group->data();
        const auto decoded = ClientGroupSpec::initWithData(data);
        QVERIFY(decoded);
        // Writing the decoded group again must give the same bytes, which covers the keys that
        // have no check of their own here.
        QCOMPARE(decoded->data(), data);
        QCOMPARE(decoded->children().size(), 2);
        QCOMPARE(decoded->uniqueIdentifier(), u"G-1"_s);
        QVERIFY(decoded->isClientGroup());
        for (const auto &m : decoded->children())
            QCOMPARE(m->parent(), decoded);
        // The members have statuses but no overdue counts or balances, so the title has no second
        // line.
        QCOMPARE(decoded->displayClientNameAttributedString().toPlainText(), u"Friends"_s);

        // The whole group travels as one dictionary; its address-book identifier is its identifier.
        const QVariantList members{
            QVariant::fromValue(ArchivablePtr(std::make_shared<FakeArchive>(ClientSpec::ArchiveClassName, QVariantMap{{u"clientStatus"_s, 5}})))};
        // The dictionary states the status 2 while its one member has 5, so that a stored status
        // and a computed one can be told apart.
        const auto sent = ClientGroupSpec::initWithData(
            FakeArchive(
                ClientGroupSpec::ArchiveClassName,
                {{u"dictionary"_s, QVariantMap{{u"addressBookId"_s, u"G-2"_s}, {u"name"_s, u"Team"_s}, {u"clientStatus"_s, 2}, {u"children"_s, members}}}})
                .data());
        QVERIFY(sent);
        QCOMPARE(sent->uniqueIdentifier(), u"G-2"_s);
        QCOMPARE(sent->clientStatus(), 5); // computed from the members
        // Members that arrive inside the dictionary get their parent as well, not just those set
        // through setChildren.
        QCOMPARE(sent->childAtIndex(0)->parent(), sent);
    }

    void copyOfAStoredGroup()
    {
        ClientGroup stored;
        stored.setName(u"Friends"_s);
        stored.setIsClientGroup(true);
        auto late = std::make_shared<Client>();
        late->setClientCompany(u"Late Ltd"_s);
        late->setClientStatus(5);
        late->setNumberOverdueInvoices(2);
        late->setBalance(40);
        auto settled = std::make_shared<Client>();
        settled->setClientStatus(2);
        // The settled client comes first, so the status 5 below has to come from the second
        // member.
        stored.setChildren({settled, late});

        const auto copy = clientGroupSpec(stored);
        QCOMPARE(copy->uniqueIdentifier(), stored.uniqueIdentifier());
        QCOMPARE(copy->name(), u"Friends"_s);
        QVERIFY(copy->isClientGroup());
        QCOMPARE(copy->children().size(), 2);
        QCOMPARE(copy->childAtIndex(1)->clientCompany(), u"Late Ltd"_s);
        QCOMPARE(copy->childAtIndex(1)->parent(), copy);
        QCOMPARE(copy->clientStatus(), 5);
        // Unlike the copy of a single client, which is left without a title until it is decoded, a
        // group's copy has its title at once.
        QCOMPARE(copy->displayClientNameAttributedString().toPlainText(), u"Friends\n2 overdue invoices, balance 40.00"_s);
        QCOMPARE(ClientGroupSpec::initWithData(copy->data())->data(), copy->data());
    }

    // A peer's copy whose member and project hold keys of no copy: what it writes reads back the same.
    void aPeersCopyWritesWhatReadsBack()
    {
        // The directory comes from the environment. If the variable is not set or the file is
        // absent, the open check fails and ends the test.
        QFile file(qEnvironmentVariable("JUVO_TEST_DATA") + u"/clientgroup-peer.keyedarchive"_s);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const auto copy = ClientGroupSpec::initWithData(file.readAll());
        QVERIFY(copy);
        const QByteArray written = copy->data();
        const auto again = ClientGroupSpec::initWithData(written);
        QVERIFY(again);
        // Compares the first writing with the second and not with the file, whose bytes may differ
        // because of the extra keys.
        QCOMPARE(again->data(), written);
    }

    void unreadableArchives()
    {
        // An expected message must be announced before the call that logs it, and Qt Test fails
        // the test if it does not arrive. Here the archive has no dictionary at all.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"cannot read a client group copy:.*"_s));
        QVERIFY(!ClientGroupSpec::initWithData(FakeArchive(ClientGroupSpec::ArchiveClassName, {}).data()));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"cannot read a client group copy:.*wrong type.*"_s));
        QVERIFY(!ClientGroupSpec::initWithData(FakeArchive(ClientGroupSpec::ArchiveClassName, {{u"dictionary"_s, QVariantMap{{u"name"_s, 3}}}}).data()));
        // A child of a registered class that is not a client copy makes the whole group
        // unreadable; it is not skipped.
        const QVariantList foreign{QVariant::fromValue(ArchivablePtr(std::make_shared<FakeArchive>(u"ProjectSpec"_s, QVariantMap())))};
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"cannot read a client group copy:.*no client copy.*"_s));
        QVERIFY(
            !ClientGroupSpec::initWithData(FakeArchive(ClientGroupSpec::ArchiveClassName, {{u"dictionary"_s, QVariantMap{{u"children"_s, foreign}}}}).data()));
        // An unknown key is milder than a wrong type: it is reported, and the group is still
        // decoded.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"a client group copy takes no value for \"colour\""_s));
        const auto lenient
            = ClientGroupSpec::initWithData(FakeArchive(ClientGroupSpec::ArchiveClassName, {{u"dictionary"_s, QVariantMap{{u"colour"_s, u"red"_s}}}}).data());
        QVERIFY(lenient);
    }

    void statusComparison()
    {
        const auto calm = groupOf({withStatus(4)});
        const auto late = groupOf({withStatus(5)});
        // The sign is that of the group's status against the argument: -1 when the group is less
        // urgent, 1 when it is more urgent, 0 when they are equal. The group with status 4 is
        // below 5 but above 2.
        QCOMPARE(calm->compareClientStatus(5), -1);
        QCOMPARE(late->compareClientStatus(4), 1);
        QCOMPARE(calm->compareClientStatus(2), 1);
        QCOMPARE(calm->compareClientStatus(4), 0);
    }

    void insertingAMember()
    {
        const auto group = groupOf({withStatus(2)});
        const auto late = member({{u"clientStatus"_s, 5}, {u"numberOverdueInvoices"_s, 1}, {u"balance"_s, 3}});
        // Insertion has to do the same work as setChildren: link the parent, and bring status and
        // title up to date with no refresh call from outside.
        group->insertObjectInChildrenAtIndex(late, 0);
        QCOMPARE(group->childAtIndex(0), late);
        QCOMPARE(late->parent(), group);
        QCOMPARE(group->clientStatus(), 5);
        QCOMPARE(group->displayClientNameAttributedString().toPlainText(), u"Friends\n1 overdue invoice, balance 3.00"_s);
    }
};

// Runs the tests with a core application and without a GUI one, so no window system is needed.
QTEST_GUILESS_MAIN(TestClientGroupSpec)
#include "tst_clientgroupspec.moc"
