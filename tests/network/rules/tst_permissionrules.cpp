/*
 * Checks the permission rules: that an edit reaches the rules file as it is made, which names a
 * user may take, and who may register while only listed users are let in. RulesFixture points the
 * data folder at a temporary directory and drops the shared manager before and after a test, so a
 * test that resets the manager midway reads back just what the file holds. The login test goes
 * through a service and a client connection. The quit test starts this same program a second time,
 * and main() then runs quitWithUsers() in place of the tests.
 */
#include "NetTestSupport.h"

#include "foundation/interface/UserInterfaceServices.h"
#include "foundation/objects/NotificationCenter.h"
#include "foundation/plist/KeyedArchiver.h"
#include "foundation/plist/PropertyList.h"
#include "foundation/settings/DataFolder.h"
#include "foundation/settings/Defaults.h"
#include "network/rules/JUVPermissionsManager.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::StringLiterals;
using Transport = ServiceFixture::Transport;

namespace {

// A data folder of its own and a fresh manager for each test.
struct RulesFixture
{
    // The folder setting has to come before the reset, so that the manager made by the next
    // manager() call looks in this fixture's directory. The save folder is created here because
    // two tests write the rules file themselves, and opening a file does not create its
    // directories.
    RulesFixture()
    {
        Defaults::standard().setValue(DataFolder::RootDirectoryKey, root.path());
        QDir().mkpath(DataFolder::savePath());
        JUVPermissionsManager::resetSharedPermissionsManager();
    }
    // The body runs before the member root is destroyed, so the manager is dropped while its
    // directory still exists.
    ~RulesFixture() { JUVPermissionsManager::resetSharedPermissionsManager(); }

    static JUVPermissionsManager &manager() { return JUVPermissionsManager::sharedPermissionsManager(); }
    static JUVPermissionUserSettingPtr user(const QString &name, const QVariantMap &rules = {})
    {
        auto setting = std::make_shared<JUVPermissionUserSetting>();
        setting->setName(name);
        setting->setRulesDictionary(rules);
        return setting;
    }
    // Lists the users without a save, as a file from an earlier run would.
    static void list(const QStringList &names)
    {
        QList<JUVPermissionUserSettingPtr> settings;
        for (const QString &name : names)
            settings.append(user(name));
        manager().setPermissionUserSettings(settings);
    }
    // What the next start reads, without any save at quit.
    static JUVPermissionsManager &reloaded()
    {
        // A reference taken from manager() before this call must not be used after it; use the one
        // returned here.
        JUVPermissionsManager::resetSharedPermissionsManager();
        return manager();
    }
    static QStringList names()
    {
        QStringList names;
        for (const JUVPermissionUserSettingPtr &setting : manager().permissionUserSettings())
            names.append(setting->name());
        return names;
    }

    QTemporaryDir root;
};

// The argument that makes the test program a server that quits with its users listed: the
// shared manager is made before any user is, as at a launch, and outlives the settings'
// table of names in the statics destroyed at exit.
constexpr char QuitWithUsers[] = "--quit-with-users";

// Runs in the child process, where argv[2] is the data folder root chosen by the parent. The
// return value only tells that both users were listed. What the parent is after happens later,
// when the statics are destroyed: a crash there turns the exit status abnormal.
int quitWithUsers(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    Defaults::standard().setValue(DataFolder::RootDirectoryKey, QFile::decodeName(argv[2]));
    JUVPermissionsManager &manager = JUVPermissionsManager::sharedPermissionsManager();
    manager.setPermissionUserSettings({RulesFixture::user(u"Ann"_s), RulesFixture::user(u"Bob"_s)});
    return manager.permissionUserSettings().size() == 2 ? 0 : 1;
}

} // namespace

// Qt Test runs each private slot, and once per row where a slot of the same name ending in _data
// fills a table. The tests that need a manager build a RulesFixture on their own stack, so no row
// sees the users of another.
class TestPermissionRules : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void everyChangeIsWrittenAtOnce_data();
    void everyChangeIsWrittenAtOnce();
    void rename_data();
    void rename();
    void restoreReloadsTheFile();
    void quitsCleanlyWithUsersListed();
    void aNamelessUserIsNobody();
    void missingOrDamagedFileAllowsEveryone();
    void listedUsersGateAtLogin_data();
    void listedUsersGateAtLogin();
};

// The edit a row applies to a manager that already lists Ann. The table carries it as an int and
// the test casts it back.
enum class Change { Insert, TightenRule, Rename, OnlyListed, Remove, Replace };

// The names are the ones expected after the reload, and annMayDelete speaks of the first of them,
// whoever that is by then. In the row that removes Ann it is not looked at, since nobody is left.
void TestPermissionRules::everyChangeIsWrittenAtOnce_data()
{
    QTest::addColumn<int>("change");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<bool>("annMayDelete");
    QTest::addColumn<bool>("onlyListed");

    QTest::newRow("user added") << int(Change::Insert) << QStringList{u"Ann"_s, u"Bob"_s} << true << false;
    QTest::newRow("rule tightened") << int(Change::TightenRule) << QStringList{u"Ann"_s} << false << false;
    QTest::newRow("user renamed") << int(Change::Rename) << QStringList{u"Anna"_s} << true << false;
    QTest::newRow("only listed users") << int(Change::OnlyListed) << QStringList{u"Ann"_s} << true << true;
    QTest::newRow("user removed") << int(Change::Remove) << QStringList{} << true << false;
    QTest::newRow("user replaced") << int(Change::Replace) << QStringList{u"Cat"_s} << true << false;
}

void TestPermissionRules::everyChangeIsWrittenAtOnce()
{
    QFETCH(int, change);
    QFETCH(QStringList, names);
    QFETCH(bool, annMayDelete);
    QFETCH(bool, onlyListed);

    RulesFixture fixture;
    JUVPermissionsManager &manager = RulesFixture::manager();
    // A rule set to true forbids, so Ann starts without the right to create clients. The insertion
    // is itself one of the changes that must reach the file.
    manager.insertObjectInPermissionUserSettingsAtIndex(RulesFixture::user(u"Ann"_s, {{u"createClients"_s, true}}), 0);
    // Taken back from the manager's list, so that the rule and name edits below are made on the
    // listed user and not through the manager, and still have to be written.
    const JUVPermissionUserSettingPtr ann = manager.permissionUserSettings().first();
    switch (Change(change)) {
    case Change::Insert:
        manager.insertObjectInPermissionUserSettingsAtIndex(RulesFixture::user(u"Bob"_s), 1);
        break;
    case Change::TightenRule:
        ann->setRule(u"deleteClients"_s, true);
        break;
    case Change::Rename:
        QVERIFY(ann->setName(u"Anna"_s));
        break;
    case Change::OnlyListed:
        manager.setOnlyAllowListedUsers(true);
        break;
    case Change::Remove:
        manager.removeObjectFromPermissionUserSettingsAtIndex(0);
        break;
    case Change::Replace:
        // Cat carries the same createClients rule as Ann, because the check after the reload
        // expects it of the first user in each row that has one.
        manager.replaceObjectInPermissionUserSettingsAtIndex(0, RulesFixture::user(u"Cat"_s, {{u"createClients"_s, true}}));
        break;
    }

    // Nothing is saved between the edit and this reload, so an edit that only changed memory would
    // show up here as the old names, rules or flag.
    JUVPermissionsManager &next = RulesFixture::reloaded();
    QCOMPARE(RulesFixture::names(), names);
    QCOMPARE(next.onlyAllowListedUsers(), onlyListed);
    if (!names.isEmpty()) {
        const QVariantMap rules = next.permissionUserSettings().first()->rulesDictionary();
        QVERIFY(JUVPermissionsManager::forbids(rules, u"createClients"_s));
        QCOMPARE(JUVPermissionsManager::forbids(rules, u"deleteClients"_s), !annMayDelete);
    }
}

// An empty refusal stands for an accepted name; the test derives its expectation from that alone.
void TestPermissionRules::rename_data()
{
    QTest::addColumn<QString>("newName");
    QTest::addColumn<QString>("refusal");

    const QString inUse = u"Name In Use / Please choose a different name."_s;
    const QString required = u"Name Required / A user needs a name to log in with."_s;
    QTest::newRow("its own name") << u"Ann"_s << QString();
    QTest::newRow("another user's name") << u"Bob"_s << inUse;
    // Names are compared with their case, so "bob" may stand beside "Bob". The login test relies
    // on the same rule when it turns "bob" away.
    QTest::newRow("differs in case only") << u"bob"_s << QString();
    QTest::newRow("a new name") << u"Cat"_s << QString();
    // A nameless user would be the one a registration without "clientName" matches.
    QTest::newRow("no name") << QString() << required;
    QTest::newRow("blanks only") << u"  "_s << required;
}

void TestPermissionRules::rename()
{
    QFETCH(QString, newName);
    QFETCH(QString, refusal);
    const bool accepted = refusal.isEmpty();

    RulesFixture fixture;
    RulesFixture::list({u"Ann"_s, u"Bob"_s});
    RecordingAlerts alerts;
    // Installed before the rename, so that an alert shown by setName() lands in the recorded list.
    const ScopedHook<UserInterfaceServices> installed(alerts);
    const JUVPermissionUserSettingPtr ann = RulesFixture::manager().permissionUserSettings().first();

    QCOMPARE(ann->setName(newName), accepted);
    // A refused name leaves the old one in place and shows exactly one alert; an accepted one
    // shows none.
    QCOMPARE(ann->name(), accepted ? newName : u"Ann"_s);
    QCOMPARE(alerts.alerts, accepted ? QStringList() : QStringList{refusal});
    // The user itself is passed along so that its own name does not count as taken: after an
    // accepted rename to "Cat", Ann's setting already has that name and must still be allowed it.
    QCOMPARE(JUVPermissionsManager::canUseName(newName, ann.get()), accepted);
    if (accepted) {
        // list() saved nothing, so finding Bob after the reload shows that the rename wrote the
        // whole list and not just the renamed user.
        RulesFixture::reloaded();
        QCOMPARE(RulesFixture::names(), (QStringList{newName, u"Bob"_s}));
    }
}

// A process of its own is needed, because statics are destroyed only when a process ends. The
// program started is this test itself, with the argument that main() looks for and a folder that
// lives until the child has finished.
void TestPermissionRules::quitsCleanlyWithUsersListed()
{
    QTemporaryDir root;
    QProcess server;
    server.setProcessChannelMode(QProcess::SeparateChannels);
    server.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(QuitWithUsers), root.path()});
    QVERIFY(server.waitForFinished(60'000));
    // Both parts count: a crash is reported by the exit status, and the exit code means something
    // only after a normal exit. The child's error output becomes the failure message, which is why
    // the channels are kept apart.
    QVERIFY2(server.exitStatus() == QProcess::NormalExit && server.exitCode() == 0, server.readAllStandardError().constData());
}

void TestPermissionRules::restoreReloadsTheFile()
{
    RulesFixture fixture;
    // Writes a file that lists Ann, which the restored one below replaces while the manager still
    // holds her.
    RulesFixture::manager().insertObjectInPermissionUserSettingsAtIndex(RulesFixture::user(u"Ann"_s), 0);
    // The file as a restore leaves it.
    const JUVPermissionUserSettingPtr bob = RulesFixture::user(u"Bob"_s, {{u"createProjects"_s, true}});
    // The users are an archive nested inside the property list, while the flag is a plain value
    // beside it.
    const QVariantMap restored{{u"permissionUserSettings"_s, KeyedArchiver::archivedValue(QVariantList{QVariant::fromValue<ArchivablePtr>(bob)})},
                               {u"onlyAllowListedUsers"_s, true}};
    QVERIFY(PropertyList::writeFile(QDir(DataFolder::savePath()).filePath(JUVPermissionsManager::FileName), restored, PropertyList::Format::Binary));

    // The checks follow without a turn of the event loop, so the new file has to be in effect as
    // soon as post() returns.
    NotificationCenter::defaultCenter().post(u"RestoreDidFinish"_s);
    QCOMPARE(RulesFixture::names(), QStringList{u"Bob"_s});
    QVERIFY(RulesFixture::manager().onlyAllowListedUsers());
    QCOMPARE(RulesFixture::manager().permissionSettingsForConnectedUserInfo({{u"clientName"_s, u"Bob"_s}}), std::optional(bob->rulesDictionary()));
}

void TestPermissionRules::aNamelessUserIsNobody()
{
    RulesFixture fixture;
    // As the file of an earlier version may list one.
    RulesFixture::manager().setPermissionUserSettings({std::make_shared<JUVPermissionUserSetting>()});
    RulesFixture::manager().setOnlyAllowListedUsers(true);
    // A missing "clientName" reads as an empty string, just like an empty one, and would equal the
    // name of the nameless user if names were simply compared.
    QVERIFY(!RulesFixture::manager().mayRegister({}));
    QVERIFY(!RulesFixture::manager().mayRegister({{u"clientName"_s, QString()}}));
    QVERIFY(!RulesFixture::manager().permissionSettingsForConnectedUserInfo({}));
}

void TestPermissionRules::missingOrDamagedFileAllowsEveryone()
{
    // A null array stands for no file at all, the other for a file that cannot be parsed. The
    // fixture is built inside the loop, so each case gets an empty folder.
    for (const QByteArray &content : {QByteArray(), QByteArray("not a property list")}) {
        RulesFixture fixture;
        if (!content.isNull()) {
            // The file object ends with this block, which flushes and closes it before the first
            // manager() call below makes the manager that reads it.
            QFile file(QDir(DataFolder::savePath()).filePath(JUVPermissionsManager::FileName));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(content);
        }
        JUVPermissionsManager &manager = RulesFixture::manager();
        QVERIFY(manager.permissionUserSettings().isEmpty());
        QVERIFY(!manager.onlyAllowListedUsers());
        QVERIFY(manager.mayRegister({{u"clientName"_s, u"Anyone"_s}}));
        // An unlisted user gets no settings at all, which is not the same as an empty set of
        // rules.
        QVERIFY(!manager.permissionSettingsForConnectedUserInfo({{u"clientName"_s, u"Anyone"_s}}));
    }
}

void TestPermissionRules::listedUsersGateAtLogin_data()
{
    QTest::addColumn<Transport>("transport");
    QTest::addColumn<bool>("onlyListed");
    QTest::addColumn<QStringList>("listed");
    QTest::addColumn<QString>("clientName");
    QTest::addColumn<bool>("registers");

    const QStringList annAndBob{u"Ann"_s, u"Bob"_s};
    QTest::newRow("anyone while off") << Transport::Tls << false << annAndBob << u"Zed"_s << true;
    QTest::newRow("a listed user") << Transport::Tls << true << annAndBob << u"Bob"_s << true;
    QTest::newRow("an unlisted user") << Transport::Tls << true << annAndBob << u"Zed"_s << false;
    QTest::newRow("a name in another case") << Transport::Tls << true << annAndBob << u"bob"_s << false;
    // With the flag on, an empty list shuts everybody out; it does not mean that no limit was set.
    QTest::newRow("nobody with an empty list") << Transport::Tls << true << QStringList() << u"Ann"_s << false;
    // The single-user edition's own client is never a network user.
    QTest::newRow("in-process") << Transport::InProcess << true << QStringList() << u"Ann"_s << true;
}

void TestPermissionRules::listedUsersGateAtLogin()
{
    QFETCH(Transport, transport);
    QFETCH(bool, onlyListed);
    QFETCH(QStringList, listed);
    QFETCH(QString, clientName);
    QFETCH(bool, registers);

    RulesFixture fixture;
    RulesFixture::list(listed);
    // Passwords go to the listed names alone, so Zed has none of his own and still registers in
    // the row where the flag is off.
    QVERIFY(giveOwnPasswords(listed));
    RulesFixture::manager().setOnlyAllowListedUsers(onlyListed);
    ServiceFixture service;
    QVERIFY(service.listening);
    QString error;
    const std::unique_ptr<NetClientConnection> connection = service.connect(transport, &error);
    // The connection has to succeed in the refused rows too, since the refusal is expected from
    // the registration and not from the transport.
    QVERIFY2(connection, qPrintable(error));
    // A failed call counts as not registered. The service's own record is compared next, so a
    // refused client must not linger there under its id.
    QCOMPARE(NetServerProxy(connection.get()).registerConnectedClient(loginData(u"client-1"_s, clientName)).valueOr(false), registers);
    QCOMPARE(service.service.queryConnectedClient(u"client-1"_s), registers);
}

int main(int argc, char *argv[])
{
    // Looked at before Qt Test sees the arguments, as its own parser would reject the unknown
    // option. The count of 3 is the program, the option and the folder.
    if (argc == 3 && qstrcmp(argv[1], QuitWithUsers) == 0)
        return quitWithUsers(argc, argv);
    QTEST_QAPP_SETUP(QCoreApplication)
    TestPermissionRules test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_permissionrules.moc"
