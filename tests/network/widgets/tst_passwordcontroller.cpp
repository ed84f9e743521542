/*
 * Drives the password panel through its widgets, then checks the keychain item and the defaults it
 * leaves behind. Before each test function or data row, init() puts the account name in the
 * defaults, clears the storing preference and deletes that account's item, so one row cannot feed
 * the next. The helpers build the item themselves, which lets a test seed or read the password
 * without going through the panel. The panel is run in two ways: built and clicked directly, or
 * through the blocking prompt, where a timer has to do the typing and clicking.
 */
#include "../../controls/Gallery.h"

#include "foundation/security/ZYRFKeychainGenericPassword.h"
#include "foundation/settings/Defaults.h"
#include "network/widgets/PasswordController.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <QtTest>
#include <functional>

namespace {

const QString Account = QStringLiteral("ann");

// Service, kind and account together pick out the item. They must match what the panel uses, or a
// seeded password would not be found by it.
ZYRFKeychainGenericPassword rememberedItem(const QString &account = Account)
{
    ZYRFKeychainGenericPassword item(QStringLiteral("JuvoSecurity"));
    item.setKind(QStringLiteral("JuvoClientPassword"));
    item.setAccount(account);
    return item;
}

// Builds a new item for each read, so it reports what the keychain holds at that moment. An empty
// optional means nothing is stored.
std::optional<QString> remembered(const QString &account = Account)
{
    ZYRFKeychainGenericPassword item = rememberedItem(account);
    return item.secureDataAsString();
}

void remember(const QString &password)
{
    ZYRFKeychainGenericPassword item = rememberedItem();
    item.setSecureDataAsString(password);
    QVERIFY2(item.store(), qPrintable(item.errorString()));
}

void forget()
{
    ZYRFKeychainGenericPassword item = rememberedItem();
    // Looks before deleting, so that having nothing to forget does not count as a failure.
    if (item.secureData())
        QVERIFY(item.deleteItem());
}

// Acts on the panel once it runs modally; the keychain read before it spins the event loop.
void whenPanelRuns(std::function<void(PasswordController &)> act)
{
    auto *poll = new QTimer;
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, [poll, act] {
        auto *panel = qobject_cast<PasswordController *>(QApplication::activeModalWidget());
        if (!panel)
            return;
        // Stopped before acting, because the action may itself process events and a further tick
        // would run it twice. The timer is inside its own signal here, so it is deleted later and
        // not at once.
        poll->stop();
        poll->deleteLater();
        act(*panel);
    });
    poll->start();
}

} // namespace

// The password panel and the remembered password, on a private keyring daemon (see
// with-keyring.sh) and offscreen.
class TestPasswordController : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void keychainFollowsThePanel_data();
    void keychainFollowsThePanel();
    void promptFillsInTheRememberedPassword_data();
    void promptFillsInTheRememberedPassword();
    void panelEditsTheDefaults();
};

void TestPasswordController::init()
{
    Defaults::standard().setValue(QStringLiteral("username"), Account);
    // With the key gone the box starts unticked, which panelEditsTheDefaults relies on.
    Defaults::standard().removeObjectForKey(QStringLiteral("storeInKeychain"));
    forget();
}

void TestPasswordController::keychainFollowsThePanel_data()
{
    QTest::addColumn<bool>("storeInKeychain");
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("after");

    // A null string stands for "no item": as "before" it skips the seeding, as "after" it demands
    // that no item is left.
    const QString none;
    const QString connect = QStringLiteral("connect");
    const QString cancel = QStringLiteral("cancel");
    QTest::newRow("connect remembers") << true << none << connect << QStringLiteral("typed");
    QTest::newRow("connect replaces") << true << QStringLiteral("old") << connect << QStringLiteral("typed");
    // Cancel never writes what was typed, remembered or not.
    QTest::newRow("cancel keeps the old") << true << QStringLiteral("old") << cancel << QStringLiteral("old");
    QTest::newRow("cancel stores nothing") << true << none << cancel << none;
    // With the box unticked, either button removes a stored password. Here "old" is seeded, and
    // afterwards remembered() must have no value.
    QTest::newRow("connect without remembering forgets") << false << QStringLiteral("old") << connect << none;
    QTest::newRow("cancel without remembering forgets") << false << QStringLiteral("old") << cancel << none;
    QTest::newRow("connect without remembering stores nothing") << false << none << connect << none;
}

void TestPasswordController::keychainFollowsThePanel()
{
    QFETCH(bool, storeInKeychain);
    QFETCH(QString, before);
    QFETCH(QString, button);
    QFETCH(QString, after);

    if (!before.isNull())
        remember(before);
    PasswordController panel;
    panel.findChild<QCheckBox *>(QStringLiteral("storeInKeychain"))->setChecked(storeInKeychain);
    panel.setClientPassword(QStringLiteral("typed"));
    panel.show();
    // Connected before the click, since the dialog finishes during it and the count is read
    // straight after.
    QSignalSpy finished(&panel, &QDialog::finished);
    panel.findChild<QPushButton *>(button)->click();

    QCOMPARE(finished.size(), 1);
    // These are the QDialog result codes: 1 is Accepted, 0 is Rejected.
    QCOMPARE(finished.first().first().toInt(), button == QStringLiteral("connect") ? 1 : 0);
    QCOMPARE(remembered().value_or(QString()), after);
    // QString compares null and empty as equal, so the line above would let an item with an empty
    // password pass for no item. This one tells them apart.
    QCOMPARE(remembered().has_value(), !after.isNull());
}

void TestPasswordController::promptFillsInTheRememberedPassword_data()
{
    // A null "typed" leaves the field as the panel filled it in, and a null "answer" means that
    // the prompt gives no value.
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("answer");

    QTest::newRow("remembered, connect") << QStringLiteral("s3cret") << QString() << QStringLiteral("connect") << QStringLiteral("s3cret");
    QTest::newRow("typed over, connect") << QStringLiteral("s3cret") << QStringLiteral("other") << QStringLiteral("connect") << QStringLiteral("other");
    QTest::newRow("nothing remembered, connect") << QString() << QStringLiteral("typed") << QStringLiteral("connect") << QStringLiteral("typed");
    QTest::newRow("cancel") << QStringLiteral("s3cret") << QString() << QStringLiteral("cancel") << QString();
}

void TestPasswordController::promptFillsInTheRememberedPassword()
{
    QFETCH(QString, before);
    QFETCH(QString, typed);
    QFETCH(QString, button);
    QFETCH(QString, answer);

    // Set in the defaults because the panel cannot be reached to tick its box until the prompt is
    // running.
    Defaults::standard().setValue(QStringLiteral("storeInKeychain"), true);
    if (!before.isNull())
        remember(before);
    QCOMPARE(PasswordController::clientPasswordFromKeychain().has_value(), !before.isNull());

    // Turns the row name into a file name: "remembered, connect" becomes "remembered-connect".
    const QString grabName = QStringLiteral("passwordpanel-") + QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-').remove(u',');
    // Must be armed before the prompt, which does not return until the panel is answered.
    whenPanelRuns([typed, button, grabName](PasswordController &panel) {
        auto *password = panel.findChild<QLineEdit *>(QStringLiteral("password"));
        if (!typed.isNull()) {
            // Selecting first makes the typing replace the filled-in text: "s3cret" becomes
            // "other", not "s3cretother".
            password->selectAll();
            QTest::keyClicks(password, typed);
        }
        Gallery::grab(panel, grabName);
        panel.findChild<QPushButton *>(button)->click();
    });
    // The first call yields a callable, the second runs it and blocks until the timer's action has
    // clicked a button.
    const std::optional<QString> given = PasswordController::prompt()();

    QCOMPARE(given.has_value(), !answer.isNull());
    QCOMPARE(given.value_or(QString()), answer);
    // What the panel answered is what is remembered, after a connect.
    QCOMPARE(remembered().value_or(QString()), button == QStringLiteral("connect") ? answer : before);
}

void TestPasswordController::panelEditsTheDefaults()
{
    remember(QStringLiteral("ann's"));
    PasswordController panel;
    QCOMPARE(panel.findChild<QLineEdit *>(QStringLiteral("username"))->text(), Account);
    QVERIFY(!panel.findChild<QCheckBox *>(QStringLiteral("storeInKeychain"))->isChecked());
    QCOMPARE(panel.findChild<QLineEdit *>(QStringLiteral("password"))->echoMode(), QLineEdit::Password);

    // Another name is another account: its password goes under it, and ann's stays.
    auto *username = panel.findChild<QLineEdit *>(QStringLiteral("username"));
    username->selectAll();
    // Typed and not set, so that the field emits the signals of a user's edit, textEdited among
    // them.
    QTest::keyClicks(username, QStringLiteral("bob"));
    QTest::mouseClick(panel.findChild<QCheckBox *>(QStringLiteral("storeInKeychain")), Qt::LeftButton);
    // Read before any button is pressed: name and box go to the defaults as they are edited.
    QCOMPARE(Defaults::standard().stringForKey(QStringLiteral("username")), QStringLiteral("bob"));
    QVERIFY(Defaults::standard().boolForKey(QStringLiteral("storeInKeychain")));
    panel.setClientPassword(QStringLiteral("bob's"));
    panel.show();
    Gallery::grab(panel, QStringLiteral("passwordpanel-remembering"));
    panel.findChild<QPushButton *>(QStringLiteral("connect"))->click();

    QCOMPARE(remembered(QStringLiteral("bob")), std::optional<QString>(QStringLiteral("bob's")));
    QCOMPARE(remembered(Account), std::optional<QString>(QStringLiteral("ann's")));
    // init() only clears ann's item, so bob's has to be removed here or it would stay for later
    // runs.
    ZYRFKeychainGenericPassword bob = rememberedItem(QStringLiteral("bob"));
    QVERIFY(bob.deleteItem());
}

QTEST_MAIN(TestPasswordController)
#include "tst_passwordcontroller.moc"
