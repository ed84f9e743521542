/*
 * Checks how the shell connects its panes through hooks and two process-wide registries. A
 * question put to ShellInterfaceHooks goes to the pane registered for the matching role, or gets a
 * default answer when there is none; a change of rules fans out to the stored defaults, the panes
 * and an observer. CountingHooks stands behind a pane and records what reaches it, while ask()
 * turns a member name from the data table into the actual call. Since registries and rules outlive
 * a single test, cleanup() empties them after each one.
 */
#include "ShellTestSupport.h"

#include "controls/shared/SharedUndoStack.h"
#include "foundation/settings/Defaults.h"
#include "model/hooks/ApplicationHooks.h"
#include "shell/hooks/RuleColumnPermissions.h"
#include "shell/hooks/ShellApplicationHooks.h"
#include "shell/hooks/ShellInterfaceHooks.h"
#include "shell/registry/PaneRegistry.h"
#include "shell/registry/SubsystemEntries.h"
#include "transfer/projects/ProjectSpec.h"

#include <QAction>
#include <QtTest>

using namespace Qt::StringLiterals;
using Role = PaneRegistry::Role;
using Entry = SubsystemEntries::Entry;

namespace {

// Interface hooks of a pane that count the members asked of them.
class CountingHooks : public InterfaceHooks
{
public:
    QList<std::shared_ptr<JobEventGroupSpec>> jobEventListJobEvents() const override
    {
        // The comma operator runs count() first and then yields the empty list, so recording and
        // answering fit in one return statement. The one-line members below use the same form.
        return count(u"jobEventListJobEvents"_s), QList<std::shared_ptr<JobEventGroupSpec>>();
    }
    QList<std::shared_ptr<ProjectSpec>> projectListProjects() const override
    {
        count(u"projectListProjects"_s);
        return {std::make_shared<ProjectSpec>()};
    }
    std::shared_ptr<ClientSpec> clientSpecForId(const QString &) const override { return count(u"clientSpecForId"_s), nullptr; }
    bool timerRegistryKnowsJobEvent(const QString &) const override { return count(u"timerRegistryKnowsJobEvent"_s), true; }
    void updateTimeline() const override { count(u"updateTimeline"_s); }
    void reloadJobEventWithId(const QString &) const override { count(u"reloadJobEventWithId"_s); }
    void commitSelectedProjectEditing() const override { count(u"commitSelectedProjectEditing"_s); }
    void refreshJobEvents() const override { count(u"refreshJobEvents"_s); }
    std::shared_ptr<JobEventGroup> jobEventPresetMatchingName(const QString &) const override { return count(u"jobEventPresetMatchingName"_s), nullptr; }
    std::shared_ptr<ProjectSpec> jobEventListCurrentProject() const override { return count(u"jobEventListCurrentProject"_s), nullptr; }

    // Mutable because the hooks are const members yet must record. Names are kept in call order
    // with repeats, so comparing the whole list also catches a member asked twice or a wrong one
    // asked.
    mutable QStringList asked;

private:
    void count(const QString &member) const { asked.append(member); }
};

// Each forwarded member asked through the shell's hooks.
void ask(const ShellInterfaceHooks &hooks, const QString &member)
{
    // The lambdas hold `hooks` by reference and the table lives only for this call, so nothing
    // refers to the hooks once ask() returns.
    const QHash<QString, std::function<void()>> calls{
        {u"jobEventListJobEvents"_s, [&] { hooks.jobEventListJobEvents(); }},
        {u"projectListProjects"_s, [&] { hooks.projectListProjects(); }},
        {u"clientSpecForId"_s, [&] { hooks.clientSpecForId(u"C1"_s); }},
        {u"timerRegistryKnowsJobEvent"_s, [&] { hooks.timerRegistryKnowsJobEvent(u"E1"_s); }},
        {u"updateTimeline"_s, [&] { hooks.updateTimeline(); }},
        {u"reloadJobEventWithId"_s, [&] { hooks.reloadJobEventWithId(u"E1"_s); }},
        {u"commitSelectedProjectEditing"_s, [&] { hooks.commitSelectedProjectEditing(); }},
        {u"refreshJobEvents"_s, [&] { hooks.refreshJobEvents(); }},
        {u"jobEventPresetMatchingName"_s, [&] { hooks.jobEventPresetMatchingName(u"Design"_s); }},
        {u"jobEventListCurrentProject"_s, [&] { hooks.jobEventListCurrentProject(); }},
    };
    // value() gives an empty std::function for an unknown name, and calling that throws
    // std::bad_function_call. A new row in membersGoToTheirPane_data() therefore needs a key here
    // too, spelled the same.
    calls.value(member)();
}

} // namespace

// The shell's interface hooks, the column rules and the two registries.
class TestShellHooks : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void membersGoToTheirPane_data();
    void membersGoToTheirPane();
    void rulesReachStoreAndPanes();
    void undoStackIsTheSharedOne();
    void guardedColumns_data();
    void guardedColumns();
    void absentEntriesDisableTheirCommands();
};

void TestShellHooks::init()
{
    // Rules are kept in the defaults as well as in memory, so a map left there by an earlier test
    // or run is removed before the next test starts.
    Defaults::standard().removeObjectForKey(u"permissionSettings"_s);
}

void TestShellHooks::cleanup()
{
    PaneRegistry::resetShared();
    SubsystemEntries::resetShared();
    // The temporary is enough because the rules outlive the object they are set through:
    // guardedColumns() sets its own in the same way and expects them to hold afterwards. An empty
    // map clears them for the next test.
    InterfaceHooks().setPermissionSettings({});
}

void TestShellHooks::membersGoToTheirPane_data()
{
    QTest::addColumn<QString>("member");
    QTest::addColumn<Role>("role");

    // The member string is used three times over: as the key in ask(), as the name recorded by
    // CountingHooks and as the expected list. The role is the one whose pane has to receive the
    // call.
    QTest::newRow("job events") << u"jobEventListJobEvents"_s << Role::JobEventList;
    QTest::newRow("current project") << u"jobEventListCurrentProject"_s << Role::JobEventList;
    QTest::newRow("reload row") << u"reloadJobEventWithId"_s << Role::JobEventList;
    QTest::newRow("refresh events") << u"refreshJobEvents"_s << Role::JobEventList;
    QTest::newRow("timer registry") << u"timerRegistryKnowsJobEvent"_s << Role::JobEventList;
    QTest::newRow("projects") << u"projectListProjects"_s << Role::ProjectList;
    QTest::newRow("project edit") << u"commitSelectedProjectEditing"_s << Role::ProjectList;
    QTest::newRow("client copy") << u"clientSpecForId"_s << Role::ClientList;
    QTest::newRow("timeline") << u"updateTimeline"_s << Role::Workday;
    QTest::newRow("preset") << u"jobEventPresetMatchingName"_s << Role::Presets;
}

void TestShellHooks::membersGoToTheirPane()
{
    QFETCH(QString, member);
    QFETCH(Role, role);
    ShellInterfaceHooks hooks;
    CountingHooks paneHooks;
    RecordingPane pane;
    // The pane only points at the hooks, so paneHooks is declared before it and is destroyed after
    // it.
    pane.hooks = &paneHooks;

    // No pane yet: the default answers.
    ask(hooks, member);
    QCOMPARE(paneHooks.asked, QStringList());
    // A pane of another role is not asked.
    const Role other = role == Role::Billing ? Role::ToDoList : Role::Billing;
    {
        ScopedPane registered(other, pane);
        ask(hooks, member);
        QCOMPARE(paneHooks.asked, QStringList());
    }
    {
        ScopedPane registered(role, pane);
        ask(hooks, member);
        QCOMPARE(paneHooks.asked, QStringList{member});
    }
    // Gone again: the default answers.
    ask(hooks, member);
    QCOMPARE(paneHooks.asked, QStringList{member});
}

void TestShellHooks::rulesReachStoreAndPanes()
{
    ShellInterfaceHooks hooks;
    // From here to the end of the test InterfaceHooks::current() answers with `hooks`, which is
    // how the calls below reach the shell's version.
    ScopedHook<InterfaceHooks> installed(hooks);
    RecordingPane clients;
    RecordingPane jobEvents;
    ScopedPane clientsRegistered(Role::ClientList, clients);
    ScopedPane jobEventsRegistered(Role::JobEventList, jobEvents);
    QList<QVariantMap> observed;
    hooks.setRulesObserver([&](const QVariantMap &rules) { observed.append(rules); });

    const QVariantMap rules{{u"clientBilling"_s, true}, {u"jobEventRate"_s, false}};
    // One call has to reach five places: the current rules, the defaults, two panes and the
    // observer. The lists compared below hold exactly one map, so a second delivery would fail as
    // well as a lost one.
    InterfaceHooks::current().setPermissionSettings(rules);

    QCOMPARE(InterfaceHooks::current().permissionSettings(), rules);
    QVERIFY(InterfaceHooks::current().permissionRuleIsSet(u"clientBilling"_s));
    // The rule is present in the map with the value false, so this shows that the value counts and
    // not the mere presence of the key.
    QVERIFY(!InterfaceHooks::current().permissionRuleIsSet(u"jobEventRate"_s));
    // Kept for a checked-out client, which goes by the default offline.
    QCOMPARE(Defaults::standard().dictionaryForKey(u"permissionSettings"_s), rules);
    QCOMPARE(clients.receivedRules, QList<QVariantMap>{rules});
    QCOMPARE(jobEvents.receivedRules, QList<QVariantMap>{rules});
    QCOMPARE(observed, QList<QVariantMap>{rules});
}

void TestShellHooks::undoStackIsTheSharedOne()
{
    // Addresses are compared, so a separate stack that merely looks the same would fail.
    QCOMPARE(ShellInterfaceHooks().undoStack(), &sharedUndoStack());
    QCOMPARE(ShellApplicationHooks().undoManager(), &sharedUndoStack());
}

void TestShellHooks::guardedColumns_data()
{
    // A rule that is set forbids the column. On the network true hides it and false shows it; in
    // the single-user edition it stays visible even with the rule set.
    QTest::addColumn<bool>("singleUser");
    QTest::addColumn<bool>("ruleSet");
    QTest::addColumn<bool>("shown");

    QTest::newRow("network, forbidden") << false << true << false;
    QTest::newRow("network, allowed") << false << false << true;
    QTest::newRow("single-user knows no rules") << true << true << true;
}

void TestShellHooks::guardedColumns()
{
    QFETCH(bool, singleUser);
    QFETCH(bool, ruleSet);
    QFETCH(bool, shown);
    ShellApplicationHooks edition(singleUser);
    ScopedHook<ApplicationHooks> editionInstalled(edition);
    RecordedAlerts alerts;
    ScopedHook<UserInterfaceServices> alertsInstalled(alerts);
    InterfaceHooks().setPermissionSettings({{u"projectBalance"_s, ruleSet}});
    RuleColumnPermissions permissions;

    // Asking about a refused column raises the alert by itself. The question about projectName
    // adds none, so the forbidden row ends with exactly one title.
    QCOMPARE(permissions.mayShowColumn(u"projectBalance"_s), shown);
    QCOMPARE(permissions.mayShowColumn(u"projectName"_s), true);
    QCOMPARE(alerts.titles, shown ? QStringList() : QStringList{u"Restricted Permission"_s});
}

void TestShellHooks::absentEntriesDisableTheirCommands()
{
    SubsystemEntries &entries = SubsystemEntries::shared();
    QAction command;
    // Bound before an entry exists, the action is disabled at once. The checks below show that it
    // then follows registration and removal without being bound again.
    entries.bind(&command, Entry::SyncCalendars);
    QVERIFY(!entries.available(Entry::SyncCalendars));
    QVERIFY(!entries.run(Entry::SyncCalendars));
    QVERIFY(!command.isEnabled());

    int runs = 0;
    entries.registerEntry(Entry::SyncCalendars, [&] { ++runs; });
    QVERIFY(command.isEnabled());
    command.trigger();
    QVERIFY(entries.run(Entry::SyncCalendars));
    // One run came from command.trigger() and one from entries.run(), so the binding also connects
    // the action to its entry.
    QCOMPARE(runs, 2);

    // The entry holds `runs` by reference, so it is removed before that variable goes out of
    // scope.
    entries.unregister(Entry::SyncCalendars);
    QVERIFY(!command.isEnabled());
    QCOMPARE(entries.makeMenu(SubsystemEntries::Menu::QuickTimers), nullptr);
}

QTEST_MAIN(TestShellHooks)
#include "tst_shellhooks.moc"
