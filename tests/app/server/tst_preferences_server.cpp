/*
 * Drives the server's preferences window over a service that listens on loopback, and checks the
 * result in the stored defaults, the password file, the service's timer or a fresh login. Every
 * test but the one for the first ping interval builds a PreferencesSession, finds controls by
 * object name, changes them and closes the window, since closing is what stores several of the
 * values. The same window and the same control pointers are used across closing and opening again.
 * Defaults and the chosen currency are shared by the whole process, so each test depends on keys
 * being cleared before it reads them.
 */
#include "tests/controls/Gallery.h"
#include "tests/network/NetTestSupport.h"

#include "app/server/Preferences_Server.h"
#include "foundation/numbers/CurrencyText.h"
#include "foundation/numbers/ShownCurrency.h"
#include "foundation/settings/DataFolder.h"
#include "network/service/ServerController.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QToolBar>
#include <QtTest>

namespace {

// One string does three jobs here: the key in the defaults, the object name of the slider, and the
// key of the value in the notification's user info.
const QString PingKey = QStringLiteral("pingConnectedUsersValue");

// A data folder of its own, the service listening on loopback TLS, and the server's
// preferences over it; alerts recorded.
struct PreferencesSession
{
    // The members are already built when this body runs, except the window, which is made last so
    // that it meets the redirected data folder and the cleared defaults.
    PreferencesSession()
    {
        // The defaults outlive a session. Without the removal below, the 12 minutes stored by the
        // ping test would still be there for the next session, where a slider at 3 is expected.
        Defaults &defaults = Defaults::standard();
        defaults.setValue(DataFolder::RootDirectoryKey, root.path());
        QDir().mkpath(DataFolder::savePath());
        for (const QString &key : {PingKey, ServerController::UsernameKey, ServerController::PasswordRequiredKey, QStringLiteral("clientsSortedByName"),
                                   QStringLiteral("projectNumbersIncrementSelection"), Preferences::CheckForUpdateKey})
            defaults.removeObjectForKey(key);
        preferences = std::make_unique<Preferences_Server>(services.service);
    }

    // Gives null when the window has no child of that type and name, so callers verify the pointer
    // before they use it.
    template<typename T>
    T *control(const QString &name) const
    {
        return preferences->findChild<T *>(name);
    }

    // Registers over TLS with the server's name and the password; whether it was let in.
    bool logsIn(const QString &username, const QString &password)
    {
        // Each attempt has a connection of its own, closed on return, so one login cannot lend its
        // state to the next. A connection that cannot be made and a call that fails both count as
        // not let in, which is why the refusals are read together with logins that succeed.
        std::unique_ptr<NetClientConnection> connection = services.connect(ServiceFixture::Transport::Tls);
        if (!connection)
            return false;
        const QByteArray login
            = registrationData(QStringLiteral("ann-id"), QStringLiteral("Ann"),
                               {{QStringLiteral("passwordRequired"), true}, {QStringLiteral("username"), username}, {QStringLiteral("password"), password}});
        return NetServerProxy(connection.get()).registerConnectedClient(login).valueOr(false);
    }

    // Members go in reverse order: first the window, then the service it was built over, then the
    // alert recorder, and the temporary folder last, when nothing here needs its files.
    QTemporaryDir root;
    RecordingAlerts alerts;
    // Must follow the recorder it refers to, so that the hook is taken out before the recorder is
    // destroyed.
    ScopedHook<UserInterfaceServices> recording{alerts};
    ServiceFixture services;
    std::unique_ptr<Preferences_Server> preferences;
};

} // namespace

// The server's preferences over the real service: its two panes, the port in use, the ping
// interval reaching the service at once, and the server's login, whose password never
// comes back into the window.
class TestPreferencesServer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void firstPingInterval_data();
    void firstPingInterval();
    void panesAndPort();
    void pingReschedulesTheService();
    void clientOptionsAreStored();
    void loginPassword();
    void currencyWhereTheLocaleNamesNone();
};

void TestPreferencesServer::firstPingInterval_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<float>("after");
    // An invalid QVariant stands for no stored value. The second row makes sure that filling in
    // the default leaves a value already stored alone.
    QTest::newRow("fresh machine") << QVariant() << 3.0F;
    QTest::newRow("kept") << QVariant(7.5F) << 7.5F;
}

void TestPreferencesServer::firstPingInterval()
{
    QFETCH(QVariant, stored);
    QFETCH(float, after);
    // Cleared first, so that a value left by the row before does not pass for a stored one: "fresh
    // machine" must find nothing and end at 3.
    Defaults::standard().removeObjectForKey(PingKey);
    if (stored.isValid())
        Defaults::standard().setValue(PingKey, stored);
    Preferences_Server::initializeDefaults();
    QCOMPARE(Defaults::standard().floatForKey(PingKey), after);
}

void TestPreferencesServer::panesAndPort()
{
    PreferencesSession session;
    QVERIFY(session.services.listening);
    Preferences_Server &window = *session.preferences;
    QStringList items;
    for (QAction *item : window.paneToolbar()->actions())
        items.append(item->text());
    // Compared as a list, so the order of the toolbar items counts as well as their names.
    QCOMPARE(items, (QStringList{QStringLiteral("Clients"), QStringLiteral("Network")}));

    window.openPreferences();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Read before any pane is asked for, so this is the pane a first opening lands on.
    QCOMPARE(window.currentPane(), int(Preferences::Clients));
    // Only the order and the numbering: the server has no card of its own.
    QVERIFY(!window.control(QStringLiteral("usersABUniqueID")));
    auto *port = session.control<QLabel>(QStringLiteral("activeServerPort"));
    QVERIFY(port);
    QCOMPARE(port->text(), session.services.service.currentPort());
    // The literals decay to plain character pointers, so both tuples have the same type whatever
    // the length of the titles. The loop ends on the network pane, which the check of unknown tags
    // below relies on.
    for (const auto &[tag, title, grab] : {std::tuple{int(Preferences::Clients), "Client Options", "server-preferences-clients"},
                                           std::tuple{int(Preferences::ServerNetwork), "Network Preferences", "server-preferences-network"}}) {
        window.showPane(tag);
        QCOMPARE(window.windowTitle(), QString::fromLatin1(title));
        // Runs the event loop for a moment, so that the layout and paint events of the new pane
        // are handled before the window is grabbed.
        QTest::qWait(200);
        window.setPalette(Gallery::lightPalette());
        Gallery::grab(window, QString::fromLatin1(grab) + QStringLiteral("-light"));
        window.setPalette(Gallery::darkPalette());
        Gallery::grab(window, QString::fromLatin1(grab) + QStringLiteral("-dark"));
    }
    // Unknown tags show the first pane.
    window.showPane(Preferences::General);
    // The network pane was showing before this, so landing on Clients is a real switch and not a
    // request that was ignored.
    QCOMPARE(window.currentPane(), int(Preferences::Clients));

    // Opened again it stays on its pane and shows the port the service has now.
    window.showPane(Preferences::ServerNetwork);
    // The window is still open here. Opening it again has to refresh the port label, found earlier
    // and still the same object, without moving to another pane.
    session.services.service.stopService();
    window.openPreferences();
    QCOMPARE(window.currentPane(), int(Preferences::ServerNetwork));
    QCOMPARE(port->text(), QStringLiteral("Not listening"));
}

void TestPreferencesServer::pingReschedulesTheService()
{
    PreferencesSession session;
    QVERIFY(session.services.listening);
    ServerController &service = session.services.service;
    QVERIFY(service.pingTimer().isActive());
    // The observer writes into this local variable, so it is removed below, as soon as the slider
    // has moved and before the variable goes out of scope.
    QVariantMap told;
    NotificationCenter::defaultCenter().addObserver(this, ServerController::PingChangedNotification, nullptr,
                                                    [&told](const Notification &posted) { told = posted.userInfo; });
    session.preferences->openPreferences();
    auto *slider = session.control<QSlider>(PingKey);
    QVERIFY(slider);
    // The session removed the stored interval, so the slider stands at the default of 3.
    QCOMPARE(slider->value(), 3);
    // The slider's change is handled before this call returns, so the notification, the stored
    // value and the timer can be checked straight after it without waiting.
    slider->setValue(12);
    NotificationCenter::defaultCenter().removeObserver(this);
    QCOMPARE(told.value(PingKey).toFloat(), 12.0F);
    QCOMPARE(Defaults::standard().floatForKey(PingKey), 12.0F);
    // The setting is in minutes and the timer in milliseconds: 12 * 60 * 1000 gives 720000.
    QCOMPARE(service.pingTimer().interval(), 12 * 60 * 1000);
    // Saving stores the same value; an interval the slider cannot show stays until moved.
    session.preferences->close();
    QCOMPARE(Defaults::standard().floatForKey(PingKey), 12.0F);
    // Stored behind the window's back. The slider holds whole numbers only, so a close that wrote
    // the slider's position would turn 2.5 into a whole number; it may write only after the slider
    // was moved.
    Defaults::standard().setValue(PingKey, 2.5F);
    session.preferences->openPreferences();
    session.preferences->close();
    QCOMPARE(Defaults::standard().floatForKey(PingKey), 2.5F);
}

void TestPreferencesServer::clientOptionsAreStored()
{
    PreferencesSession session;
    // Set before the window opens, so the buttons have to show it. The sort order was removed by
    // the session and shows what an unset value means.
    Defaults::standard().setValue(QStringLiteral("projectNumbersIncrementSelection"), 2);
    session.preferences->openPreferences();
    // The search covers the whole window and so returns both groups of buttons in one list; one
    // checked button is expected from each.
    QList<QRadioButton *> radios = session.preferences->findChildren<QRadioButton *>();
    QStringList checked;
    for (QRadioButton *radio : radios) {
        if (radio->isChecked())
            checked.append(radio->text());
    }
    QCOMPARE(checked, (QStringList{QStringLiteral("Company, then name"), QStringLiteral("Not at all")}));
    for (QRadioButton *radio : radios) {
        if (radio->text() == QStringLiteral("Name") || radio->text() == QStringLiteral("Across all clients"))
            radio->click();
    }
    // The order applies at once, the numbering when the window closes.
    QCOMPARE(Defaults::standard().integerForKey(QStringLiteral("clientsSortedByName")), 1);
    // Still the 2 from the start, although another button is already chosen; only the close below
    // turns it into 1.
    QCOMPARE(Defaults::standard().integerForKey(QStringLiteral("projectNumbersIncrementSelection")), 2);
    session.preferences->close();
    QCOMPARE(Defaults::standard().integerForKey(QStringLiteral("projectNumbersIncrementSelection")), 1);

    // The version check at launch, off until chosen, stored as 1 or 0 when the window closes.
    session.preferences->openPreferences();
    auto *checkForUpdate = session.control<QCheckBox>(Preferences::CheckForUpdateKey);
    QVERIFY(checkForUpdate && !checkForUpdate->isChecked());
    checkForUpdate->click();
    session.preferences->close();
    QCOMPARE(Defaults::standard().integerForKey(Preferences::CheckForUpdateKey), 1);
    session.preferences->openPreferences();
    QVERIFY(checkForUpdate->isChecked());
    checkForUpdate->click();
    session.preferences->close();
    // An integer of 0 alone would not tell a stored "off" from a missing key, so the presence of
    // the value is checked too.
    QVERIFY(Defaults::standard().objectForKey(Preferences::CheckForUpdateKey).isValid());
    QCOMPARE(Defaults::standard().integerForKey(Preferences::CheckForUpdateKey), 0);
}

void TestPreferencesServer::loginPassword()
{
    PreferencesSession session;
    QVERIFY(session.services.listening);
    Preferences_Server &window = *session.preferences;
    window.openPreferences();
    auto *required = session.control<QCheckBox>(ServerController::PasswordRequiredKey);
    auto *username = session.control<QLineEdit>(ServerController::UsernameKey);
    auto *password = session.control<QLineEdit>(QStringLiteral("password"));
    QVERIFY(required && username && password);
    QCOMPARE(password->echoMode(), QLineEdit::Password);
    QCOMPARE(password->placeholderText(), QStringLiteral("None set"));

    // Required without a password: said so, and no one gets in with the server's name.
    required->setChecked(true);
    // The blanks around the name are there to be trimmed: the stored name must be "office", and
    // the logins below use that form.
    username->setText(QStringLiteral(" office "));
    window.close();
    // The count is checked again at the end of the test and must still be 1, so none of the later
    // saves raised an alert.
    QCOMPARE(session.alerts.alerts.size(), 1);
    QVERIFY(session.alerts.alerts.first().startsWith(QStringLiteral("No Password")));
    QCOMPARE(Preferences_Server::serverUsername(), QStringLiteral("office"));
    QVERIFY(!session.logsIn(QStringLiteral("office"), QString()));

    window.openPreferences();
    password->setText(QStringLiteral("first secret"));
    window.close();
    QVERIFY(Preferences_Server::hasServerPassword());
    // The three logins differ in one thing at a time: the right pair gets in, then a wrong
    // password with the right name, then a wrong name with the right password.
    QVERIFY(session.logsIn(QStringLiteral("office"), QStringLiteral("first secret")));
    QVERIFY(!session.logsIn(QStringLiteral("office"), QStringLiteral("wrong")));
    QVERIFY(!session.logsIn(QStringLiteral("other"), QStringLiteral("first secret")));
    QFile stored(QDir(DataFolder::savePath()).filePath(ServerController::PasswordFileName));
    QVERIFY(stored.open(QIODevice::ReadOnly));
    // Kept to compare with the file after a save that leaves the password field empty.
    const QByteArray hash = stored.readAll();
    stored.close();
    QVERIFY(!hash.contains("first secret"));

    // Opened again, nothing of it shows; an empty field keeps it.
    window.openPreferences();
    QVERIFY(password->text().isEmpty());
    QCOMPARE(password->placeholderText(), QStringLiteral("Unchanged"));
    window.close();
    QVERIFY(stored.open(QIODevice::ReadOnly));
    QCOMPARE(stored.readAll(), hash);
    stored.close();

    // A new one replaces it.
    window.openPreferences();
    password->setText(QStringLiteral("second secret"));
    window.close();
    // The field is emptied by the close itself, before the window is opened again.
    QVERIFY(password->text().isEmpty());
    QVERIFY(session.logsIn(QStringLiteral("office"), QStringLiteral("second secret")));
    QVERIFY(!session.logsIn(QStringLiteral("office"), QStringLiteral("first secret")));
    QCOMPARE(session.alerts.alerts.size(), 1);
}

// The server shows client balances too: where the locale names no currency, the one chosen
// in its Clients pane shows.
void TestPreferencesServer::currencyWhereTheLocaleNamesNone()
{
    // A default-constructed QLocale takes the current default, which is put back at the end of the
    // test.
    const QLocale before;
    // A changed default only reaches QLocale objects made afterwards, so it is set before the
    // session builds its window.
    QLocale::setDefault(QLocale(QStringLiteral("C")));
    // The choice is held both in the defaults and through setChosenCurrency, so both are cleared
    // here and again at the end.
    Defaults::standard().removeObjectForKey(Preferences::ChosenCurrencyKey);
    setChosenCurrency(QString());
    PreferencesSession session;
    session.preferences->openPreferences();
    session.preferences->showPane(Preferences::Clients);
    auto *currency = session.control<QComboBox>(Preferences::ChosenCurrencyKey);
    QVERIFY(currency && currency->isVisible() && currency->isEnabled());
    currency->setFocus();
    // Home puts the box on its first row, so that pressing Down as many times as the row's index
    // lands exactly on it: index 5 takes five presses.
    QTest::keyClick(currency, Qt::Key_Home);
    const int row = currency->findData(QStringLiteral("EUR"));
    // Rules out -1, where the currency is not offered, and 0, where the loop would press nothing
    // and choose nothing.
    QVERIFY(row > 0);
    for (int i = 0; i < row; ++i)
        QTest::keyClick(currency, Qt::Key_Down);
    // Read while the window is still open, so the choice is stored as it is made and not on
    // closing.
    QCOMPARE(Defaults::standard().stringForKey(Preferences::ChosenCurrencyKey), QStringLiteral("EUR"));
    // The C locale groups no digits and uses a point for decimals; the sign is followed by a
    // no-break space, which an ordinary space would not match.
    QCOMPARE(formattedCurrencyValue(1234567.89), QStringLiteral("€\u00A01234567.89"));
    session.preferences->setPalette(Gallery::lightPalette());
    Gallery::grab(*session.preferences, QStringLiteral("server-preferences-currency-light"));
    session.preferences->setPalette(Gallery::darkPalette());
    Gallery::grab(*session.preferences, QStringLiteral("server-preferences-currency-dark"));
    session.preferences->close();
    Defaults::standard().removeObjectForKey(Preferences::ChosenCurrencyKey);
    setChosenCurrency(QString());
    QLocale::setDefault(before);
}

// Runs the private slots in the order of their declaration. The generated moc code is included
// below because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestPreferencesServer)
#include "tst_preferences_server.moc"
