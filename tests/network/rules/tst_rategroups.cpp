/*
 * Checks the rate groups: which group sets a user's rate, which group is the default, what a new
 * group starts with, and how edits, undo and a restore agree with the file. Groups are built
 * through GroupsFixture, which appends them to the shared manager, and the tests then ask a
 * project, a group or the manager for the result. Saves can still be under way when a setter
 * returns, so a test that touches the file itself waits for them first. Where the next start is
 * meant, the shared manager is reset and the list is read anew.
 */
#include "tests/model/ClientTestSupport.h"

#include "network/rules/JUVGroupRate.h"
#include "network/rules/JUVPermissionsManager.h"

#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// A data folder of its own (the client fixture's) and fresh managers.
struct GroupsFixture
{
    // The member clients is built before this body runs, so its data folder is already in place
    // when the old managers are dropped.
    GroupsFixture()
    {
        JUVPermissionsManager::resetSharedPermissionsManager();
        JUVGroupRateManager::resetSharedGroupRateManager();
    }
    // The managers go first, in the reverse order of their setup, while the client fixture and its
    // folder still exist.
    ~GroupsFixture()
    {
        JUVGroupRateManager::resetSharedGroupRateManager();
        JUVPermissionsManager::resetSharedPermissionsManager();
    }

    static JUVGroupRateManager &manager() { return JUVGroupRateManager::sharedGroupRateManager(); }
    static JUVUserSettingPtr user(const QString &name, int rate)
    {
        auto setting = std::make_shared<JUVUserSetting>();
        setting->setName(name);
        setting->setRate(Decimal::fromInt(rate));
        return setting;
    }
    // A group of the given users, appended to the list.
    static JUVGroupRatePtr group(const QString &name, const QList<JUVUserSettingPtr> &users, bool isDefault = false)
    {
        // The Empty tag matters: a group made without it starts with copied users, as
        // newGroupStartsWithRecentUsers() shows, and those would mix with the ones a test counts
        // on.
        auto group = std::make_shared<JUVGroupRate>(JUVGroupRate::Empty{});
        group->setName(name);
        group->setUsers(users);
        // Sets this group's flag and leaves the other groups alone, unlike makeDefault(). That is
        // how a test can set up two defaults at once.
        group->setIsDefault(isDefault);
        manager().insertObjectInGroupRatesAtIndex(group, manager().groupRates().size());
        return group;
    }
    static QVariantMap connected(const QString &name) { return {{u"clientName"_s, name}}; }

    ClientFixture clients;
};

// An invalid variant means that no rate applies, which the tables write as "none" to keep it apart
// from a rate of 0.
QString rateText(const QVariant &rate)
{
    return rate.isValid() ? rate.value<Decimal>().toString() : u"none"_s;
}

} // namespace

class TestRateGroups : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void rateChain_data();
    void rateChain();
    void defaultGroup_data();
    void defaultGroup();
    void quickChangesEndWithTheLastStateInTheFile();
    void newGroupStartsWithRecentUsers();
    void undoOfAddAndDelete();
    void restoreReloadsTheFile();
};

// The group columns hold keys of the test's ids map, not group names, and an empty key means that
// no group is set. The project's group is asked first, then the client's, then the default. The
// first one set decides alone: Cat is missing from the project's group and gets no rate, although
// the default group has 40 for her.
void TestRateGroups::rateChain_data()
{
    QTest::addColumn<QString>("projectGroup");
    QTest::addColumn<QString>("clientGroup");
    QTest::addColumn<bool>("hasDefault");
    QTest::addColumn<bool>("usesGroupRates");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("rate");

    QTest::newRow("project's group") << u"team"_s << u"other"_s << true << true << u"Ann"_s << u"80"_s;
    QTest::newRow("not in the project's group, though in the default") << u"team"_s << QString() << true << true << u"Cat"_s << u"none"_s;
    QTest::newRow("client's group") << QString() << u"other"_s << true << true << u"Ann"_s << u"70"_s;
    QTest::newRow("default group") << QString() << QString() << true << true << u"Ann"_s << u"50"_s;
    QTest::newRow("no default group") << QString() << QString() << false << true << u"Ann"_s << u"none"_s;
    QTest::newRow("unlisted user") << QString() << QString() << true << true << u"Zed"_s << u"none"_s;
    QTest::newRow("name in another case") << u"team"_s << QString() << true << true << u"ann"_s << u"none"_s;
    QTest::newRow("rate groups off") << u"team"_s << QString() << true << false << u"Ann"_s << u"none"_s;
    // An identifier that matches no group still counts as set, so the default group's 50 for Ann
    // is not used.
    QTest::newRow("project names a deleted group") << u"gone"_s << QString() << true << true << u"Ann"_s << u"none"_s;
}

void TestRateGroups::rateChain()
{
    QFETCH(QString, projectGroup);
    QFETCH(QString, clientGroup);
    QFETCH(bool, hasDefault);
    QFETCH(bool, usesGroupRates);
    QFETCH(QString, user);
    QFETCH(QString, rate);

    GroupsFixture fixture;
    QMap<QString, QString> ids;
    // Ann has a different rate in each group, 80, 70 and 50, so the rate found tells which group
    // answered.
    ids.insert(u"team"_s, GroupsFixture::group(u"Team"_s, {GroupsFixture::user(u"Ann"_s, 80), GroupsFixture::user(u"Bob"_s, 60)})->uniqueIdentifier());
    ids.insert(u"other"_s, GroupsFixture::group(u"Other"_s, {GroupsFixture::user(u"Ann"_s, 70)})->uniqueIdentifier());
    // Without a default the group is still in the list with Ann in it, so the "none" expected
    // there depends on the flag and not on a missing group.
    GroupsFixture::group(u"Default"_s, {GroupsFixture::user(u"Ann"_s, 50), GroupsFixture::user(u"Cat"_s, 40)}, hasDefault);
    ids.insert(u"gone"_s, u"9B2E-not-a-group"_s);
    GroupsFixture::manager().setUsesGroupRates(usesGroupRates);

    ClientList::sharedInstance().loadClients();
    Client client;
    // The map has no entry for an empty key and returns an empty identifier, which leaves the
    // client without a group. The project below is treated the same way.
    client.setGroupRateIdentifier(ids.value(clientGroup));
    const ProjectPtr project = ClientFixture::storedProject(u"Rated"_s);
    // The project has to belong to the client before the rate is asked for, as the client's group
    // is the second one tried.
    client.insertInProjects(project, 0);
    project->setGroupRateIdentifier(ids.value(projectGroup));

    QCOMPARE(rateText(project->rateForConnectedUserInfo(GroupsFixture::connected(user))), rate);
}

// The flags are listed by position in the group list. defaultBefore is the position the manager
// reports, or -1 for none, and made is the position of the group on which makeDefault() is called.
void TestRateGroups::defaultGroup_data()
{
    QTest::addColumn<QList<bool>>("before");
    QTest::addColumn<int>("defaultBefore");
    QTest::addColumn<int>("made");
    QTest::addColumn<QList<bool>>("after");

    QTest::newRow("two defaults: the later counts; either made default is the only one") << QList<bool>{true, true} << 1 << 0 << QList<bool>{true, false};
    QTest::newRow("another group made default") << QList<bool>{false, true} << 1 << 0 << QList<bool>{true, false};
    // makeDefault() works as a switch: called on position 1, which is the default already, it
    // clears the flag and leaves no default at all.
    QTest::newRow("the default made default again stops being one") << QList<bool>{false, true} << 1 << 1 << QList<bool>{false, false};
    QTest::newRow("first default") << QList<bool>{false, false} << -1 << 1 << QList<bool>{false, true};
}

void TestRateGroups::defaultGroup()
{
    QFETCH(QList<bool>, before);
    QFETCH(int, defaultBefore);
    QFETCH(int, made);
    QFETCH(QList<bool>, after);

    GroupsFixture fixture;
    for (qsizetype i = 0; i < before.size(); ++i)
        GroupsFixture::group(u"Group %1"_s.arg(i), {}, before.at(i));
    JUVGroupRateManager &manager = GroupsFixture::manager();
    // Finds the position by comparing pointers and gives -1 when the manager names no group of its
    // list.
    const auto indexOfDefault = [&manager] {
        const JUVGroupRate *group = manager.defaultGroupRate();
        for (qsizetype i = 0; i < manager.groupRates().size(); ++i)
            if (manager.groupRates().at(i).get() == group)
                return int(i);
        return -1;
    };
    QCOMPARE(indexOfDefault(), defaultBefore);

    manager.groupRates().at(made)->makeDefault();
    QList<bool> flags;
    for (const JUVGroupRatePtr &group : manager.groupRates())
        flags.append(group->isDefault());
    QCOMPARE(flags, after);
    // What was written.
    JUVGroupRateManager::resetSharedGroupRateManager();
    flags.clear();
    // Read from a new manager this time. The flags are compared by position, so the order of the
    // groups has to survive the file as well.
    for (const JUVGroupRatePtr &group : GroupsFixture::manager().groupRates())
        flags.append(group->isDefault());
    QCOMPARE(flags, after);
}

// Sends many edits in quick succession, to the group and to a user inside it, so that an older
// state written late would be caught.
void TestRateGroups::quickChangesEndWithTheLastStateInTheFile()
{
    GroupsFixture fixture;
    const JUVUserSettingPtr ann = GroupsFixture::user(u"Ann"_s, 1);
    const JUVGroupRatePtr group = GroupsFixture::group(u"Team"_s, {ann});
    GroupsFixture::manager().setUsesGroupRates(true);
    for (int i = 0; i < 500; ++i) {
        ann->setRate(Decimal::fromInt(i));
        group->setName(u"Team %1"_s.arg(i));
        // True for i = 0, 50 and so on up to 450, which adds 10 users to Ann and makes 11. Each
        // goes in at position 1, right behind Ann, so the first one added, "User 0", ends up last.
        if (i % 50 == 0)
            group->insertObjectInUsersAtIndex(GroupsFixture::user(u"User %1"_s.arg(i), i), 1);
    }
    const QString id = group->uniqueIdentifier();

    // The next start reads the last state; the old manager is gone without a save of its own.
    JUVGroupRateManager::resetSharedGroupRateManager();
    // There was no waitForSaves() before the reset, so the reset must not lose the newest state or
    // let an older one land after it.
    const QList<JUVGroupRatePtr> loaded = GroupsFixture::manager().groupRates();
    QCOMPARE(loaded.size(), 1);
    QCOMPARE(loaded.first()->name(), u"Team 499"_s);
    QCOMPARE(loaded.first()->uniqueIdentifier(), id);
    QCOMPARE(loaded.first()->users().size(), 11);
    QCOMPARE(loaded.first()->users().last()->name(), u"User 0"_s);
    QCOMPARE(rateText(loaded.first()->rateForConnectedUserInfo(GroupsFixture::connected(u"Ann"_s))), u"499"_s);
    // The old group is still held by this test under the same identifier, yet the lookup has to
    // give the loaded one.
    QCOMPARE(JUVGroupRate::groupRateForId(id), loaded.first().get());
}

void TestRateGroups::newGroupStartsWithRecentUsers()
{
    GroupsFixture fixture;
    auto listed = std::make_shared<JUVPermissionUserSetting>();
    listed->setName(u"Ann"_s);
    // A user of the permission rules carries a rate too, and the new group is expected to take it
    // over with the name.
    listed->setRate(Decimal::fromInt(30));
    JUVPermissionsManager::sharedPermissionsManager().insertObjectInPermissionUserSettingsAtIndex(listed, 0);
    GroupsFixture::manager().setUsesGroupRates(true);

    // With no group yet, the users of the permission rules, as copies.
    const auto first = std::make_shared<JUVGroupRate>();
    QCOMPARE(first->users().size(), 1);
    QCOMPARE(first->users().first()->name(), u"Ann"_s);
    QVERIFY(first->users().first() != listed);
    QCOMPARE(rateText(first->rateForConnectedUserInfo(GroupsFixture::connected(u"Ann"_s))), u"30"_s);
    // Changing the copy to 45 must leave the listed user at 30; a shared object would change the
    // permission rules from within a group.
    first->users().first()->setRate(Decimal::fromInt(45));
    QCOMPARE(listed->rate()->toString(), u"30"_s);

    // Then the users of the last group, rates included.
    GroupsFixture::manager().insertObjectInGroupRatesAtIndex(first, 0);
    first->insertObjectInUsersAtIndex(GroupsFixture::user(u"Bob"_s, 60), 1);
    // Made after the first group was listed and changed, so it takes Ann's 45 and not the 30 of
    // the permission rules, along with Bob, who joined later.
    const auto second = std::make_shared<JUVGroupRate>();
    QStringList names;
    for (const JUVUserSettingPtr &user : second->users())
        names.append(user->name() + u' ' + user->rate()->toString());
    QCOMPARE(names, (QStringList{u"Ann 45"_s, u"Bob 60"_s}));
}

void TestRateGroups::undoOfAddAndDelete()
{
    GroupsFixture fixture;
    QStringList names;
    QList<std::function<void()>> undos;
    JUVGroupRateManager &manager = GroupsFixture::manager();
    // The lambda refers to names and undos, which are destroyed before the fixture. The registrar
    // is therefore cleared before the test ends, so that no later change calls into them.
    manager.setUndoRegistrar([&](const QString &name, std::function<void()> undo) {
        names.append(name);
        undos.append(std::move(undo));
    });
    const JUVGroupRatePtr a = GroupsFixture::group(u"A"_s, {});
    const JUVGroupRatePtr b = GroupsFixture::group(u"B"_s, {});
    manager.removeObjectFromGroupRatesAtIndex(0);
    QCOMPARE(names, (QStringList{u"Add Group Rate"_s, u"Add Group Rate"_s, u"Delete Group Rate"_s}));
    QCOMPARE(manager.groupRates(), QList<JUVGroupRatePtr>{b});

    // Undoing registers its own inverse; only the first three are undone here.
    const std::function<void()> undoDelete = undos.at(2);
    // Both functions are copied out of the list before they run, because an undo adds its inverse
    // to that list, which may move the stored functions while one of them is executing.
    const std::function<void()> undoAddB = undos.at(1);
    undoDelete();
    // The undone deletion puts the same object back at its old first position rather than at the
    // end. B is then second again, as it was when its addition was registered, so the next undo
    // finds it there.
    QCOMPARE(manager.groupRates(), (QList<JUVGroupRatePtr>{a, b}));
    undoAddB();
    QCOMPARE(manager.groupRates(), QList<JUVGroupRatePtr>{a});
    manager.setUndoRegistrar({});
    JUVGroupRateManager::resetSharedGroupRateManager();
    // The undos have to be written like other edits: the file must hold A alone.
    QCOMPARE(GroupsFixture::manager().groupRates().size(), 1);
}

void TestRateGroups::restoreReloadsTheFile()
{
    GroupsFixture fixture;
    GroupsFixture::group(u"Kept"_s, {GroupsFixture::user(u"Ann"_s, 10)});
    // The file is complete only after the pending saves, and at this point it holds the group
    // "Kept" alone.
    GroupsFixture::manager().waitForSaves();
    QFile file(QDir(DataFolder::savePath()).filePath(JUVGroupRateManager::FileName));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray restored = file.readAll();
    file.close();
    GroupsFixture::group(u"Later"_s, {});
    GroupsFixture::manager().waitForSaves();

    // The second wait above has to come before this, or a late save could overwrite the restored
    // bytes. Truncating matters because the file with two groups may be longer than the one put
    // back.
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(restored);
    file.close();
    NotificationCenter::defaultCenter().post(u"RestoreDidFinish"_s);
    QCOMPARE(GroupsFixture::manager().groupRates().size(), 1);
    QCOMPARE(GroupsFixture::manager().groupRates().first()->name(), u"Kept"_s);
}

QTEST_GUILESS_MAIN(TestRateGroups)
#include "tst_rategroups.moc"
