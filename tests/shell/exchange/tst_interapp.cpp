/*
 * Checks how InterAppCommunication trades notifications with a finance application over D-Bus, and
 * which menus result. Each BusPeer opens its own named connection to the session bus, so one
 * process can play several programs. A peer posts broadcast signals and stores those it hears; the
 * tests then compare the exchange's state, the messages heard and the menu texts. Signals arrive
 * through the event loop, so expected changes are polled for. A peer has to own the finance name
 * before its notifications count or anything is sent to it.
 */
#include "controls/buttons/ZYRMenuItem.h"
#include "foundation/numbers/Decimal.h"
#include "foundation/objects/NotificationCenter.h"
#include "shell/exchange/InterAppCommunication.h"
#include "shell/main/AppController.h"
#include "shell/main/MainMenus.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// One program on the private session bus: it may own the finance application's name, and
// it records the notifications that reach it.
class BusPeer : public QObject
{
    Q_OBJECT

public:
    // The name has to differ between live peers: connectToBus hands back the existing connection
    // for a name already in use, and two peers would then be one sender on the bus.
    explicit BusPeer(const QString &name)
        : m_bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, name))
    {
        // Empty service and path match any sender and any object path, so a peer hears every
        // broadcast of this signal as well as signals addressed to it.
        m_bus.connect(QString(), QString(), InterAppCommunication::Interface, u"Notification"_s, this, SLOT(heard(QDBusMessage)));
    }
    // Once the connection closes, the bus frees any name it owned, so a later test's peer can
    // claim the finance name again.
    ~BusPeer() override { QDBusConnection::disconnectFromBus(m_bus.name()); }

    // False if another connection already holds the name.
    bool ownFinanceName() { return m_bus.registerService(InterAppCommunication::BusName); }
    // Gives up only the name. The connection stays open, so the peer can still post, now as an
    // ordinary program.
    void leave() { m_bus.unregisterService(InterAppCommunication::BusName); }
    // Broadcasts a notification, as the finance application does.
    void post(const QString &name, const QVariantMap &userInfo)
    {
        // No destination is set, so the bus delivers the signal to every connection subscribed to
        // it.
        QDBusMessage signal = QDBusMessage::createSignal(InterAppCommunication::ObjectPath, InterAppCommunication::Interface, u"Notification"_s);
        signal << name << userInfo;
        m_bus.send(signal);
    }
    QStringList namesHeard() const
    {
        QStringList names;
        for (const QDBusMessage &each : heardMessages)
            names.append(each.arguments().value(0).toString());
        return names;
    }

    // Whole messages in order of arrival, so that a test can also unpack the second argument, the
    // user info.
    QList<QDBusMessage> heardMessages;

public Q_SLOTS:
    void heard(const QDBusMessage &message) { heardMessages.append(message); }

private:
    QDBusConnection m_bus;
};

// The order matters: Checking is at index 1, which menus() expects as its item's data.
const QVariantMap TwoAccounts{{u"DNAccounts"_s,
                               QVariantList{QVariantMap{{u"DNAccountName"_s, u"Cash"_s}, {u"DNAccountIdentifier"_s, u"A-1"_s}},
                                            QVariantMap{{u"DNAccountName"_s, u"Checking"_s}, {u"DNAccountIdentifier"_s, u"A-2"_s}}}}};

QStringList titles(const QMenu &menu)
{
    QStringList all;
    for (const QAction *item : menu.actions())
        all.append(item->text());
    return all;
}

} // namespace

// The exchange with the finance application on a private session bus, with the application
// played by one peer and an impostor by another.
class TestInterApp : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void accountsOnlyFromTheFinanceApplication();
    void transactionsGoToItAlone();
    void nothingIsSentWithoutIt();
    void menus_data();
    void menus();
    void toolbarMenuFollowsTheFinanceApplication();
};

void TestInterApp::initTestCase()
{
    // A failure here makes Qt Test skip the remaining test functions.
    QVERIFY2(QDBusConnection::sessionBus().isConnected(), "the test runs on a private session bus");
}

void TestInterApp::accountsOnlyFromTheFinanceApplication()
{
    BusPeer fenro(u"fenro"_s);
    BusPeer impostor(u"impostor"_s);
    QVERIFY(fenro.ownFinanceName());
    InterAppCommunication exchange(QDBusConnection::sessionBus());
    int updates = 0;
    NotificationCenter::defaultCenter().addObserver(&exchange, InterAppCommunication::UpdateInterAppMenuNotification, &exchange,
                                                    [&](const Notification &) { ++updates; });
    // The account request goes out at creation, to the finance application alone.
    QTRY_COMPARE(fenro.namesHeard(), QStringList{u"DNRequestAccounts"_s});
    QCOMPARE(impostor.namesHeard(), QStringList());

    // The impostor's accounts and state are not believed.
    impostor.post(u"DNAccounts"_s, TwoAccounts);
    impostor.post(u"DBFenroRunning"_s, {{u"DNAppRunning"_s, true}});
    // Nothing should change, and that cannot be polled for: QTRY_VERIFY would pass at once, before
    // the messages had arrived. A fixed pause gives them time.
    QTest::qWait(300);
    QVERIFY(!exchange.fenroRunning());
    QVERIFY(exchange.availableAccounts().isEmpty());
    QCOMPARE(updates, 0);

    fenro.post(u"DNAccounts"_s, TwoAccounts);
    // No running notification was accepted before this; the accounts message alone marks the
    // application as running.
    QTRY_VERIFY(exchange.fenroRunning());
    QCOMPARE(exchange.availableAccounts(), TwoAccounts.value(u"DNAccounts"_s).toList());
    QCOMPARE(updates, 1);
    // Not running any more: the accounts stay.
    fenro.post(u"DBFenroRunning"_s, {{u"DNAppRunning"_s, false}});
    QTRY_VERIFY(!exchange.fenroRunning());
    QCOMPARE(exchange.availableAccounts().size(), 2);
    // Accounts without the key: an empty list, still running.
    fenro.post(u"DNAccounts"_s, {});
    // Running was false just before, so its change to true shows that this message has been
    // handled and the list can be checked without another wait.
    QTRY_VERIFY(exchange.fenroRunning());
    QVERIFY(exchange.availableAccounts().isEmpty());
    // The name taken over by another program: its word counts, the old owner's does not.
    fenro.leave();
    // No notification announces this change; losing the name's owner is enough to end the running
    // state.
    QTRY_VERIFY(!exchange.fenroRunning());
    fenro.post(u"DNAccounts"_s, TwoAccounts);
    QTest::qWait(300);
    QVERIFY(!exchange.fenroRunning());
}

void TestInterApp::transactionsGoToItAlone()
{
    BusPeer fenro(u"fenro2"_s);
    BusPeer impostor(u"impostor2"_s);
    QVERIFY(fenro.ownFinanceName());
    InterAppCommunication exchange(QDBusConnection::sessionBus());
    // Waits for the account request first, so that the transaction is the second message and
    // last() picks it.
    QTRY_COMPARE(fenro.heardMessages.size(), 1);
    const QVariantMap transaction{{u"DNtransactionAmount"_s, QVariant::fromValue(Decimal::fromString(u"1234.50"_s))},
                                  {u"DNTransactionName"_s, u"Logo design"_s},
                                  {u"DNtransactionMemo"_s, u"March"_s},
                                  {u"DNtransactionDate"_s, QDateTime(QDate(2026, 3, 2), QTime(9, 30), Qt::UTC)}};
    QVERIFY(exchange.addTransaction(transaction, u"A-2"_s));
    QTRY_COMPARE(fenro.heardMessages.size(), 2);
    const QDBusMessage sent = fenro.heardMessages.last();
    QCOMPARE(sent.arguments().value(0).toString(), u"DNAddTransaction"_s);
    QVariantMap userInfo;
    // A map nested in a received message arrives still packed as a QDBusArgument and has to be
    // streamed out.
    sent.arguments().value(1).value<QDBusArgument>() >> userInfo;
    QCOMPARE(userInfo.value(u"DNAccountIdentifier"_s).toString(), u"A-2"_s);
    // The Decimal travels as text and keeps its trailing zero; the date below likewise becomes ISO
    // text in UTC.
    QCOMPARE(userInfo.value(u"DNtransactionAmount"_s).toString(), u"1234.50"_s);
    QCOMPARE(userInfo.value(u"DNtransactionDate"_s).toString(), u"2026-03-02T09:30:00Z"_s);
    QCOMPARE(userInfo.value(u"DNTransactionName"_s).toString(), u"Logo design"_s);
    QTest::qWait(300);
    QCOMPARE(impostor.namesHeard(), QStringList());
}

void TestInterApp::nothingIsSentWithoutIt()
{
    // This peer never claims the finance name, so it would hear a broadcast while the exchange has
    // nobody to address.
    BusPeer listener(u"listener"_s);
    InterAppCommunication exchange(QDBusConnection::sessionBus());
    QVERIFY(!exchange.requestAccounts());
    QVERIFY(!exchange.addTransaction({{u"DNTransactionName"_s, u"Logo"_s}}, u"A-1"_s));
    QTest::qWait(300);
    QCOMPARE(listener.namesHeard(), QStringList());
}

void TestInterApp::menus_data()
{
    QTest::addColumn<bool>("installed");
    QTest::addColumn<bool>("withAccounts");
    QTest::addColumn<QStringList>("items");

    QTest::newRow("running with accounts") << true << true << QStringList{u"Accounts:"_s, u"   Cash"_s, u"   Checking"_s};
    QTest::newRow("running with none") << true << false << QStringList{u"Accounts:"_s};
    // Same inputs as the row above; only the expected items differ, and menus() reads from them
    // whether to post accounts.
    QTest::newRow("installed, not running") << true << false << QStringList{u"Launch Fenro"_s};
    // Running takes precedence: the accounts are shown even with installed set to false.
    QTest::newRow("running without a desktop entry") << false << true << QStringList{u"Accounts:"_s, u"   Cash"_s, u"   Checking"_s};
    QTest::newRow("not installed") << false << false << QStringList{u"Learn About Fenro..."_s};
}

void TestInterApp::menus()
{
    QFETCH(bool, installed);
    QFETCH(bool, withAccounts);
    QFETCH(QStringList, items);
    BusPeer fenro(u"fenro3"_s);
    QVERIFY(fenro.ownFinanceName());
    InterAppCommunication exchange(QDBusConnection::sessionBus());
    // Set explicitly, so the rows do not depend on what the machine has installed.
    exchange.setFenroInstalled(installed);
    const bool running = items.first() == u"Accounts:"_s;
    if (running) {
        // An empty account list is still posted, because the message itself is what turns running
        // on.
        fenro.post(u"DNAccounts"_s, withAccounts ? TwoAccounts : QVariantMap{{u"DNAccounts"_s, QVariantList()}});
        QTRY_VERIFY(exchange.fenroRunning());
    }
    QStringList chosen;
    // The caller owns the returned menu; the callback receives the chosen account's identifier.
    std::unique_ptr<QMenu> menu(exchange.availableAccountsMenu([&](const QString &account) { chosen.append(account); }));
    QCOMPARE(menu->title(), u"Fenro"_s);
    QCOMPARE(titles(*menu), items);
    // Three items means the heading plus both accounts. Checking is action 2, but its data is 1,
    // its position in the account list without the heading.
    if (items.size() == 3) {
        auto *checking = qobject_cast<ZYRMenuItem *>(menu->actions().at(2));
        QVERIFY(checking);
        QCOMPARE(checking->uniqueIdentifier(), u"A-2"_s);
        QCOMPARE(checking->data().toInt(), 1);
        checking->trigger();
        QCOMPARE(chosen, QStringList{u"A-2"_s});
        QVERIFY(!menu->actions().first()->isEnabled());
    }
}

// The toolbar's finance item over the shared exchange on the bus: the accounts menu while
// the application is away, the transaction menu with its accounts once it tells them, and
// back when it leaves the bus.
void TestInterApp::toolbarMenuFollowsTheFinanceApplication()
{
    // Drops any exchange left from earlier use before the controller is built, so the toolbar
    // starts without old accounts.
    InterAppCommunication::resetSharedInstance();
    BusPeer fenro(u"fenro4"_s);
    AppController controller({});
    auto *button = controller.menus()->toolbar()->findChild<QToolButton *>(u"FenroToolbarItemIdentifier"_s);
    QVERIFY(button && button->menu());
    // Either text is accepted, since it depends on the machine; the one found is kept to compare
    // with after the application leaves.
    const QStringList away = titles(*button->menu());
    QVERIFY(away == QStringList{u"Launch Fenro"_s} || away == QStringList{u"Learn About Fenro..."_s});

    QVERIFY(fenro.ownFinanceName());
    fenro.post(u"DNAccounts"_s, TwoAccounts);
    // button->menu() is read anew on each poll, so a replaced menu is noticed too. The extra
    // parentheses keep the macro from splitting the list at its comma.
    QTRY_COMPARE(titles(*button->menu()), (QStringList{u"Make Transaction In Fenro From:"_s, u"   Selected Project To"_s}));
    QAction *selection = button->menu()->actions().at(1);
    QCOMPARE(selection->data().toInt(), -13);
    QVERIFY(selection->menu());
    QCOMPARE(titles(*selection->menu()), (QStringList{u"Accounts:"_s, u"   Cash"_s, u"   Checking"_s}));
    // Opened with no list in focus, the item offers nothing to send.
    Q_EMIT button->menu()->aboutToShow();
    // Emitting aboutToShow stands in for a user opening the menu, and the item is brought up to
    // date at that moment: its text was "   Selected Project To" until then.
    QVERIFY(!selection->isEnabled());
    QCOMPARE(selection->text(), u"   No Selection"_s);

    fenro.leave();
    QTRY_COMPARE(titles(*button->menu()), away);
    InterAppCommunication::resetSharedInstance();
}

// The moc output is included below because the Q_OBJECT classes are defined in this source file
// itself.
QTEST_MAIN(TestInterApp)
#include "tst_interapp.moc"
