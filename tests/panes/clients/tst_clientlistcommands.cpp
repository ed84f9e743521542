/*
 * Runs the client list's commands through a real ClientListController and checks what the user
 * would hear, see or lose. After init() has set up a fresh directory, address book and answer
 * script, most tests call startService() to fill the list, pick rows with select() and run a
 * command. Beeps and alerts are recorded in m_answers, which also supplies the answer to a
 * question; two tests hook in windowed services instead to raise real alerts. Changes come back
 * from the service through the event loop, so results are polled with the QTRY macros. Much of the
 * state is process-wide, so cleanup() has to undo it between tests.
 */
#include "AlertKeys.h"
#include "PanesTestSupport.h"
#include "ShellTestSupport.h"

#include "controls/lists/ClientsOutlineView.h"
#include "controls/windows/WindowedInterfaceServices.h"
#include "foundation/contacts/AddressBook.h"
#include "foundation/settings/DataFolder.h"
#include "foundation/settings/Defaults.h"
#include "model/clients/ClientGroup.h"
#include "model/clients/ClientKeys.h"
#include "model/clients/ClientList.h"
#include "model/hooks/ApplicationHooks.h"
#include "network/client/NetClientController.h"
#include "network/service/ServerController.h"
#include "panes/clients/ClientListCommands.h"
#include "panes/clients/ClientListController.h"
#include "panes/clients/ClientListFilter.h"
#include "panes/clients/ClientListModel.h"
#include "shell/registry/PaneRegistry.h"
#include "shell/registry/SubsystemEntries.h"
#include "shell/sheets/AddClientController.h"
#include "shell/sheets/AddClientGroupController.h"
#include "shell/sheets/AssociateClientController.h"
#include "shell/sheets/ContactCardEditor.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::StringLiterals;
using Entry = SubsystemEntries::Entry;

namespace {

// Makes the program count as the multi-user edition. guards() hooks it in only for the rows with
// an offline network client; the other rows run with the hooks already in place.
class NetworkEdition : public ApplicationHooks
{
public:
    bool singleUserVersion() const override { return false; }
};

// One value for each command that guards() can run. A new value needs its own case in the switch
// there, or its row would run nothing.
enum class Command { Invoice, Estimate, Statement, Reminder, CustomInvoice, ReportBuilder, BillingTab, Delete, AddClient, AddGroup, Merge };

} // namespace

// Lets the enum travel through addColumn and QFETCH. The macro specialises a Qt template, so it
// has to stand outside the anonymous namespace.
Q_DECLARE_METATYPE(Command)

// The client list's commands against the real in-process service: the guards of the
// user's rules, the check-out and the connection, the questions before deleting and
// merging, the group sheet typed into and mail links.
class TestClientListCommands : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void guards_data();
    void guards();
    void deleteActsOnlyOnDelete_data();
    void deleteActsOnlyOnDelete();
    void deletingAGroupedClientSaysItLeavesTheList_data();
    void deletingAGroupedClientSaysItLeavesTheList();
    void mergeAsksFirst();
    void questionsLeftWithoutAClickDestroyNothing_data();
    void questionsLeftWithoutAClickDestroyNothing();
    void addClients();
    void linkToAnotherPerson();
    void cards();
    void groupSheet();
    void mailUrl_data();
    void mailUrl();

private:
    // Three new clients of the in-process service, shown in the list.
    void startService(int clients = 3);
    // An empty result means that no client has this last name, which the tests use as the sign
    // that a client is gone.
    QString idOf(const QString &lastName) const;
    // Replaces the current selection; every identifier must belong to an entry that the filter
    // lets through.
    void select(const QStringList &identifiers);

    // Optional, so that each test gets a new directory from emplace() and loses it, files
    // included, on reset().
    std::optional<QTemporaryDir> m_root;
    // Null until startService() makes it, so a test that skips that call must not touch the list.
    std::unique_ptr<ClientListController> m_list;
    // Declared before the hook that is given it, so that on destruction the hook goes first.
    ScriptedAnswers m_answers;
    std::optional<ScopedHook<UserInterfaceServices>> m_answerHook;
};

// Runs before every test function and every data row. The two paths are stored before anything is
// loaded, and the shared address book is reset after its path is set, so a book opened for an
// earlier row is not kept.
void TestClientListCommands::init()
{
    // emplace() also drops a directory that is still held, so two rows cannot share one.
    m_root.emplace();
    Defaults::standard().setValue(DataFolder::RootDirectoryKey, m_root->path());
    // A book of people of this test's own.
    Defaults::standard().setValue(AddressBook::kDirectoryDefaultsKey, m_root->filePath(u"Contacts"_s));
    AddressBook::resetSharedAddressBook();
    // Starts on tab 0. The tab is a stored setting, and one left by the "billing tab" row could
    // otherwise reach the "billing tab, forbidden" row, which expects that tab not to be selected.
    Defaults::standard().setValue(ClientListCommands::MainTabKey, 0);
    // Clears the recorded sounds, alerts and texts as well as the answer. The tests compare whole
    // lists, so one leftover beep would fail the next row.
    m_answers = {};
    m_answerHook.emplace(m_answers);
    // Every class a group request carries is known in the process, as the service needs.
    ClientGroup::registerArchiveClass();
}

// Takes things down from the users to what they use: the list controller first, while the shared
// objects it works with still exist, and the temporary directory last, once the client, server and
// address book objects have been reset.
void TestClientListCommands::cleanup()
{
    m_list.reset();
    m_answerHook.reset();
    // A rule set by guards() or addClients() would otherwise still forbid commands in the
    // following tests.
    InterfaceHooks::current().setPermissionSettings({});
    // The check-out flag is static, so it outlives the list controller and has to be put back by
    // hand.
    ClientList::setUserIsCheckedout(false);
    NetClientController::resetSharedInstance();
    ServerController::resetSharedInstance();
    ClientList::resetSharedInstance();
    Client::removeAllClients();
    AddressBook::resetSharedAddressBook();
    PaneRegistry::resetShared();
    SubsystemEntries::resetShared();
    m_root.reset();
}

// Brings up the list controller, then the service, then the connection, and returns only when the
// list shows the new clients. The controller comes first, so it is already there when entries
// arrive. Clients are named in a fixed order: startService(1) adds just Pat Ames, startService()
// adds Ames, Brook and Cole. More than three would read past the end of the names.
void TestClientListCommands::startService(int clients)
{
    m_list = std::make_unique<ClientListController>();
    ServerController::sharedInstance().setupSameMachineService();
    ServerController::sharedInstance().loadClientDataWhenLaunched();
    NetClientController &client = NetClientController::sharedInstance();
    QVERIFY(client.setUpForSameMachine());
    // The whole expression is evaluated again on each try, so the request is repeated until the
    // All Clients entry has reached the registry. The creations below wait for that.
    QTRY_VERIFY(client.requestAllClients() && m_list->registry().contains(ClientSpec::AllClientIdentifier));
    // The growth is measured from here, so clients that are already in the list do not upset the
    // count.
    const qsizetype before = m_list->nonGroupClients().size();
    const QStringList names{u"Ames"_s, u"Brook"_s, u"Cole"_s};
    for (int at = 0; at < clients; ++at)
        client.gateway().createNewClientWithInfo({{ClientDetailsKeys::FirstName, u"Pat"_s}, {ClientDetailsKeys::LastName, names.at(at)}});
    // The gateway call does not fill the list by itself. Polling lets the event loop deliver the
    // new clients, and without it idOf() could come back empty.
    QTRY_COMPARE(m_list->nonGroupClients().size(), before + clients);
}

// Walks the clients that are not groups and returns the first match, which is enough because the
// last names within a test differ.
QString TestClientListCommands::idOf(const QString &lastName) const
{
    for (const auto &client : m_list->nonGroupClients()) {
        if (client->lastName() == lastName)
            return client->uniqueIdentifier();
    }
    return {};
}

// Goes from identifier to registry entry, to the index in the source model, to the index in the
// filter, which is what the view's selection model works with. A source index handed to the view
// directly would belong to the wrong model.
void TestClientListCommands::select(const QStringList &identifiers)
{
    m_list->outlineView()->selectionModel()->clearSelection();
    for (const QString &identifier : identifiers) {
        const QModelIndex index = m_list->filter()->mapFromSource(m_list->model()->indexOfEntry(m_list->registry().entryForId(identifier)));
        // An entry that is unknown or filtered out maps to an invalid index; the identifier is
        // printed to show which one.
        QVERIFY2(index.isValid(), qPrintable(identifier));
        // Select adds to what is already picked, so the rows pile up over the loop; the clearing
        // above is what makes the call a replacement.
        m_list->outlineView()->selectionModel()->select(index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
}

// Each row sets the state before the command and names the outcome. An empty rule forbids nothing,
// "said" is the full record of beeps and alerts, and "done" is what ran, empty if the command was
// stopped.
void TestClientListCommands::guards_data()
{
    QTest::addColumn<Command>("command");
    QTest::addColumn<QString>("rule");
    QTest::addColumn<bool>("checkedOut");
    QTest::addColumn<bool>("offlineNetworkClient");
    QTest::addColumn<bool>("selected");
    QTest::addColumn<QStringList>("said");
    QTest::addColumn<QString>("done");

    const QStringList restricted{u"alert:Restricted Permission"_s};
    const QStringList notConnected{u"alert:Not Connected To Juvo Server"_s};
    const QStringList beep{u"beep"_s};
    QTest::newRow("invoice") << Command::Invoice << QString() << false << false << true << QStringList() << u"CreateInvoice"_s;
    QTest::newRow("invoice, forbidden") << Command::Invoice << u"createInvoices"_s << false << false << true << restricted << QString();
    QTest::newRow("invoice, checked out") << Command::Invoice << QString() << true << false << true << notConnected << QString();
    // With nothing selected the command beeps instead of raising an alert, unlike the two refusals
    // above.
    QTest::newRow("invoice, nothing selected") << Command::Invoice << QString() << false << false << false << beep << QString();
    QTest::newRow("estimate, forbidden") << Command::Estimate << u"createEstimates"_s << false << false << true << restricted << QString();
    // Estimates have a rule of their own: forbidding invoices does not stop them.
    QTest::newRow("estimate, invoices forbidden") << Command::Estimate << u"createInvoices"_s << false << false << true << QStringList() << u"CreateEstimate"_s;
    QTest::newRow("statement, checked out") << Command::Statement << QString() << true << false << true << notConnected << QString();
    QTest::newRow("reminder, checked out") << Command::Reminder << QString() << true << false << true << notConnected << QString();
    // Both guards apply here, and only the permission alert is expected. That pins two things: the
    // rule is looked at before the check-out, and reminders fall under the rule for invoices.
    QTest::newRow("reminder, forbidden") << Command::Reminder << u"createInvoices"_s << true << false << true << restricted << QString();
    // The custom invoice maker opens without a client, where a plain invoice would beep.
    QTest::newRow("custom invoice, nothing selected") << Command::CustomInvoice << QString() << false << false << false << QStringList()
                                                      << u"OpenCustomInvoiceMaker"_s;
    // The report builder still runs while checked out, unlike statements and reminders.
    QTest::newRow("report builder, checked out") << Command::ReportBuilder << QString() << true << false << true << QStringList() << u"OpenReportsBuilder"_s;
    QTest::newRow("report builder, forbidden") << Command::ReportBuilder << u"createReports"_s << false << false << true << restricted << QString();
    QTest::newRow("billing tab") << Command::BillingTab << QString() << false << false << true << QStringList() << u"billing"_s;
    QTest::newRow("billing tab, forbidden") << Command::BillingTab << u"clientBilling"_s << false << false << true << restricted << QString();
    // The question is asked, and the answer that a fresh script gives leaves the client in place;
    // the end of guards() checks that.
    QTest::newRow("delete") << Command::Delete << QString() << false << false << true << QStringList{u"alert:Delete Client"_s} << QString();
    QTest::newRow("delete, forbidden") << Command::Delete << u"deleteClients"_s << false << false << true << restricted << QString();
    QTest::newRow("delete, nothing selected") << Command::Delete << QString() << false << false << false << beep << QString();
    QTest::newRow("add client") << Command::AddClient << QString() << false << false << false << QStringList() << u"sheet"_s;
    QTest::newRow("add client, forbidden") << Command::AddClient << u"createClients"_s << false << false << false << restricted << QString();
    // A network client without a connection gets a beep and no sheet, and no alert either.
    QTest::newRow("add client, network client offline") << Command::AddClient << QString() << false << true << false << beep << QString();
    QTest::newRow("add group") << Command::AddGroup << QString() << false << false << false << QStringList() << u"sheet"_s;
    QTest::newRow("add group, network client offline") << Command::AddGroup << QString() << false << true << false << beep << QString();
    // Merging needs more than one client. With a single one the command stays silent: no question,
    // no beep.
    QTest::newRow("merge, one selected") << Command::Merge << QString() << false << false << true << QStringList() << QString();
}

// The service is started and the row selected before the rule, the check-out and the disconnection
// are applied, so these bear on the command alone and not on the setup.
void TestClientListCommands::guards()
{
    QFETCH(Command, command);
    QFETCH(QString, rule);
    QFETCH(bool, checkedOut);
    QFETCH(bool, offlineNetworkClient);
    QFETCH(bool, selected);
    QFETCH(QStringList, said);
    QFETCH(QString, done);
    startService(1);
    QStringList ran;
    // Puts a recorder in place of each subsystem, so that a command that gets through leaves the
    // name of its entry, such as "CreateInvoice", in "ran". The entry is captured by value because
    // the loop variable changes; "ran" is captured by reference and lives until the test ends.
    for (Entry entry :
         {Entry::CreateInvoice, Entry::CreateEstimate, Entry::CreateStatement, Entry::CreateReminder, Entry::OpenCustomInvoiceMaker, Entry::OpenReportsBuilder})
        SubsystemEntries::shared().registerEntry(entry,
                                                 [&ran, entry] { ran.append(QString::fromLatin1(QMetaEnum::fromType<Entry>().valueToKey(int(entry)))); });
    if (selected)
        select({idOf(u"Ames"_s)});
    if (!rule.isEmpty())
        InterfaceHooks::current().setPermissionSettings({{rule, true}});
    ClientList::setUserIsCheckedout(checkedOut);
    NetworkEdition network;
    // Declared after the edition it is given, so the hook is taken off before that object is
    // destroyed.
    std::optional<ScopedHook<ApplicationHooks>> edition;
    if (offlineNetworkClient) {
        edition.emplace(network);
        NetClientController::sharedInstance().disconnectFromServer();
    }

    ClientListCommands &commands = m_list->commands();
    switch (command) {
    case Command::Invoice:
        commands.runDocumentEntry(Entry::CreateInvoice);
        break;
    case Command::Estimate:
        commands.runDocumentEntry(Entry::CreateEstimate);
        break;
    case Command::Statement:
        commands.runDocumentEntry(Entry::CreateStatement);
        break;
    case Command::Reminder:
        commands.runDocumentEntry(Entry::CreateReminder);
        break;
    case Command::CustomInvoice:
        commands.runDocumentEntry(Entry::OpenCustomInvoiceMaker);
        break;
    case Command::ReportBuilder:
        commands.runDocumentEntry(Entry::OpenReportsBuilder);
        break;
    case Command::BillingTab:
        // Opening the tab runs no subsystem entry, so the outcome is read back from the commands
        // and recorded by hand.
        commands.selectBillingTab();
        if (commands.billingTabSelected())
            ran.append(u"billing"_s);
        break;
    case Command::Delete:
        commands.deleteClient();
        break;
    case Command::AddClient:
        commands.addNewClient();
        // The add client sheet is kept and reused between openings, so its existence alone does
        // not prove that it is open; it must also be visible.
        if (commands.addClientSheet() && commands.addClientSheet()->isVisible())
            ran.append(u"sheet"_s);
        break;
    case Command::AddGroup:
        commands.addNewClientGroup();
        // A group sheet is gone once it is closed, so a pointer that is not null is enough here.
        if (commands.groupSheet())
            ran.append(u"sheet"_s);
        break;
    case Command::Merge:
        commands.combineClients();
        break;
    }
    // Compares the full record, so a second beep or alert on top of the expected one fails the row
    // too.
    QCOMPARE(m_answers.said, said);
    QCOMPARE(ran.join(u','), done);
    // Nothing was deleted by a question answered Cancel or by a guard.
    QVERIFY(offlineNetworkClient || m_list->registry().contains(idOf(u"Ames"_s)));
}

// Answer 1 is the Delete button and the only value that may delete. 0 is Cancel, while -1 and 2
// match no button and must count as a refusal. "left" holds the last names still in the list
// afterwards.
void TestClientListCommands::deleteActsOnlyOnDelete_data()
{
    QTest::addColumn<QStringList>("lastNames");
    QTest::addColumn<int>("answer");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("left");

    const QString three = u"Delete 3 selected clients? Doing so will delete all associated projects. This action can not be undone."_s;
    QTest::newRow("Delete") << QStringList{u"Ames"_s, u"Brook"_s, u"Cole"_s} << 1 << three << QStringList();
    QTest::newRow("Cancel") << QStringList{u"Ames"_s, u"Brook"_s} << 0
                            << u"Delete 2 selected clients? Doing so will delete all associated projects. This action can not be undone."_s
                            << QStringList{u"Ames"_s, u"Brook"_s, u"Cole"_s};
    QTest::newRow("closed otherwise") << QStringList{u"Cole"_s} << -1
                                      << u"Delete 1 selected client? Doing so will delete all associated projects. This action can not be undone."_s
                                      << QStringList{u"Ames"_s, u"Brook"_s, u"Cole"_s};
    QTest::newRow("an answer past the buttons") << QStringList{u"Cole"_s} << 2
                                                << u"Delete 1 selected client? Doing so will delete all associated projects. This action can not be undone."_s
                                                << QStringList{u"Ames"_s, u"Brook"_s, u"Cole"_s};
}

// Selects the named clients, presses Delete in the view and checks the question, its wording, the
// list and the shared client list in turn.
void TestClientListCommands::deleteActsOnlyOnDelete()
{
    QFETCH(QStringList, lastNames);
    QFETCH(int, answer);
    QFETCH(QString, text);
    QFETCH(QStringList, left);
    startService();
    QStringList identifiers;
    for (const QString &name : std::as_const(lastNames))
        identifiers.append(idOf(name));
    select(identifiers);
    // Has to be set before the key press, because the scripted question is asked and answered
    // within it.
    m_answers.answer = answer;
    // The Delete key asks the same question.
    QTest::keyClick(m_list->outlineView(), Qt::Key_Delete);
    QCOMPARE(m_answers.said, QStringList{u"alert:Delete Client"_s});
    QCOMPARE(m_answers.texts, QStringList{text});
    // Asks for the names in a fixed order, so the result can be compared directly with "left"
    // whatever the order of the list.
    const auto remaining = [this] {
        QStringList names;
        for (const QString &name : {u"Ames"_s, u"Brook"_s, u"Cole"_s}) {
            if (!idOf(name).isEmpty())
                names.append(name);
        }
        return names;
    };
    QTRY_COMPARE(remaining(), left);
    // "left" is empty only in the row that deletes all three clients. So for "Cancel", with three
    // names left, both selected clients must still be found, and for "Delete" none may be. A row
    // that deleted only some of the clients would need another check.
    for (const QString &identifier : std::as_const(identifiers))
        QCOMPARE(ClientList::sharedInstance().clientWithId(identifier) != nullptr, !left.isEmpty());
}

// Covers the three wordings. A single grouped client is named together with its group; several
// clients with at least one in a group are counted and spoken of in general; with no grouped
// client selected the plain text is used, even though a group exists.
void TestClientListCommands::deletingAGroupedClientSaysItLeavesTheList_data()
{
    QTest::addColumn<QStringList>("grouped");
    QTest::addColumn<QStringList>("selected");
    QTest::addColumn<QString>("text");

    QTest::newRow("one client in a group")
        << QStringList{u"Ames"_s, u"Brook"_s} << QStringList{u"Ames"_s}
        << u"Delete the client \"Ames, Pat\"? It leaves the whole client list, not only the group \"Key accounts\", and all its projects are deleted. "
           "To take it out of the group alone, drag it out of the group instead. This action can not be undone."_s;
    QTest::newRow("a grouped client with another")
        << QStringList{u"Ames"_s} << QStringList{u"Ames"_s, u"Cole"_s}
        << u"Delete 2 selected clients? They leave the whole client list, not only their groups, and all their projects are deleted. "
           "To take clients out of a group alone, drag them out of the group instead. This action can not be undone."_s;
    QTest::newRow("no client in a group") << QStringList{u"Ames"_s} << QStringList{u"Cole"_s}
                                          << u"Delete 1 selected client? Doing so will delete all associated projects. This action can not be undone."_s;
}

// The question before deleting a client picked in a group says that it leaves the whole
// list, as the service then deletes it; the real alert is grabbed.
void TestClientListCommands::deletingAGroupedClientSaysItLeavesTheList()
{
    QFETCH(QStringList, grouped);
    QFETCH(QStringList, selected);
    QFETCH(QString, text);
    startService();
    ClientGroup group;
    group.setName(u"Key accounts"_s);
    const NetClientGateway gateway = NetClientController::sharedInstance().gateway();
    QVERIFY(gateway.insertClientGroup(group));
    // The moves below look the group up in the registry, so its entry has to arrive first.
    QTRY_VERIFY(m_list->registry().contains(group.uniqueIdentifier()));
    // A client at the top level has no parent. The specification is dereferenced unchecked, so the
    // client must be in the registry.
    const auto inGroup = [this](const QString &lastName) { return m_list->registry().clientSpecForId(idOf(lastName))->parent() != nullptr; };
    for (const QString &name : std::as_const(grouped)) {
        gateway.moveClient(*m_list->registry().clientSpecForId(idOf(name)), m_list->registry().entryForId(group.uniqueIdentifier()).get(), 0);
        // Waits for each move to come back before the next is sent, so that the question is built
        // from the finished groups.
        QTRY_VERIFY(inGroup(name));
    }
    QStringList identifiers;
    for (const QString &name : std::as_const(selected))
        identifiers.append(idOf(name));
    // Grouped clients are child rows, shown only while their group is open.
    m_list->outlineView()->expandAll();
    select(identifiers);
    WindowedInterfaceServices windowed;
    // Lies over the scripted answers until the test returns, so this question comes up as a real
    // alert and is not recorded in m_answers.
    const ScopedHook<UserInterfaceServices> asking(windowed);
    // Must be in place before the key press that raises the alert. The name of the grabbed picture
    // comes from the row's tag with blanks turned into dashes, for example
    // "clients-delete-one-client-in-a-group".
    AlertLeaver leaver(AlertExit::Escape, u"clients-delete-"_s + QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-'));
    QTest::keyClick(m_list->outlineView(), Qt::Key_Delete);
    QVERIFY(leaver.left());
    QCOMPARE(leaver.title, u"Delete Client"_s);
    QCOMPARE(leaver.text, text);
    // Left by Escape: every client stays, in its group.
    for (const QString &name : std::as_const(grouped))
        QVERIFY(inGroup(name));
}

// Goes through three rounds on one list: refused, not possible, and accepted. Ames is in all three
// selections and is the client that survives the merge.
void TestClientListCommands::mergeAsksFirst()
{
    startService();
    const QString kept = idOf(u"Ames"_s);
    select({kept, idOf(u"Brook"_s), idOf(u"Cole"_s)});
    m_answers.answer = 0;
    m_list->commands().combineClients();
    QCOMPARE(m_answers.said, QStringList{u"alert:Merge Clients"_s});
    QVERIFY(!idOf(u"Brook"_s).isEmpty());
    // All Clients stands alone in a selection, so it never merges.
    select({ClientSpec::AllClientIdentifier, kept});
    m_list->commands().combineClients();
    // Still only the alert of the first round, so this attempt brought neither a question nor a
    // beep.
    QCOMPARE(m_answers.said.size(), 1);

    // Selecting All Clients replaced the earlier selection, so the three clients are picked again.
    select({kept, idOf(u"Brook"_s), idOf(u"Cole"_s)});
    m_answers.answer = 1;
    m_list->commands().combineClients();
    QTRY_VERIFY(idOf(u"Brook"_s).isEmpty() && idOf(u"Cole"_s).isEmpty());
    QVERIFY(!idOf(u"Ames"_s).isEmpty());
}

// Crosses the two questions with the three ways out, which makes six rows with tags such as "Merge
// Clients, Escape".
void TestClientListCommands::questionsLeftWithoutAClickDestroyNothing_data()
{
    QTest::addColumn<bool>("merge");
    QTest::addColumn<AlertExit>("exit");
    for (const auto &[name, merge] : {std::pair{"Delete Client", false}, std::pair{"Merge Clients", true}}) {
        QTest::addRow("%s, Return", name) << merge << AlertExit::Return;
        QTest::addRow("%s, Escape", name) << merge << AlertExit::Escape;
        QTest::addRow("%s, closed", name) << merge << AlertExit::Close;
    }
}

// The real alerts of the program, left by a key or a close: every client stays.
void TestClientListCommands::questionsLeftWithoutAClickDestroyNothing()
{
    QFETCH(bool, merge);
    QFETCH(AlertExit, exit);
    WindowedInterfaceServices windowed;
    const ScopedHook<UserInterfaceServices> asking(windowed);
    startService();
    const QStringList identifiers{idOf(u"Ames"_s), idOf(u"Brook"_s), idOf(u"Cole"_s)};
    select(identifiers);
    // Created before the command, since it has to be waiting when the alert opens.
    AlertLeaver leaver(exit);
    if (merge)
        m_list->commands().combineClients();
    else
        QTest::keyClick(m_list->outlineView(), Qt::Key_Delete);
    QVERIFY(leaver.left());
    // Even Return must end in Cancel, so the destructive button may not be the one that Return
    // presses.
    QCOMPARE(leaver.chosen, u"Cancel"_s);
    // That nothing happens cannot be polled for. The wait gives a wrongly sent deletion or merge
    // time to arrive before the clients are checked.
    QTest::qWait(50);
    for (const QString &identifier : identifiers) {
        QVERIFY(ClientList::sharedInstance().clientWithId(identifier));
        QVERIFY(m_list->registry().contains(identifier));
    }
}

// Starts with no clients of its own, since the sheet is to make them: one from a card in the
// address book and one typed in.
void TestClientListCommands::addClients()
{
    startService(0);
    ContactCard dee;
    dee.firstName = u"Dee"_s;
    dee.lastName = u"Hale"_s;
    QVERIFY(AddressBook::sharedAddressBook().addPerson(dee));
    QWidget window;
    // A child widget counts as visible only when its parents are shown, so the pane is put into a
    // visible window before the sheet is checked.
    m_list->paneView()->setParent(&window);
    window.show();
    ClientListCommands &commands = m_list->commands();

    // From the address book: the new client comes back selected.
    commands.addNewClient();
    AddClientController *sheet = commands.addClientSheet();
    QVERIFY(sheet && sheet->isVisible());
    // Typed in lower case, so the search has to find "Hale" regardless of case. Selecting all then
    // picks what the search has left.
    QTest::keyClicks(sheet->searchField(), u"hale"_s);
    sheet->peopleView()->selectAll();
    sheet->findChild<QPushButton *>(u"add"_s)->click();
    // A client made from a card takes the card's identifier as its own; linkToAnotherPerson()
    // relies on the same rule.
    QTRY_COMPARE(idOf(u"Hale"_s), dee.uniqueId);
    QCOMPARE(ClientListModel::identifierOf(m_list->selectedClient()), dee.uniqueId);

    // A new person, typed in.
    commands.addNewClient();
    // The second opening shows the same sheet object again, which is why the pointer stays usable
    // to the end of the test.
    QCOMPARE(commands.addClientSheet(), sheet);
    sheet->findChild<QPushButton *>(u"newPerson"_s)->click();
    QTest::keyClicks(sheet->detailField(u"firstName"_s), u"Eli"_s);
    QTest::keyClicks(sheet->detailField(u"lastName"_s), u"Moss"_s);
    sheet->findChild<QPushButton *>(u"create"_s)->click();
    QTRY_VERIFY(!idOf(u"Moss"_s).isEmpty());
    QCOMPARE(ClientListModel::identifierOf(m_list->selectedClient()), idOf(u"Moss"_s));

    // Forbidden: only the alert.
    InterfaceHooks::current().setPermissionSettings({{u"createClients"_s, true}});
    m_answers.said.clear();
    commands.addNewClient();
    QCOMPARE(m_answers.said, QStringList{u"alert:Restricted Permission"_s});
    QVERIFY(!sheet->isVisible());
}

// Linking changes the client's identifier to that of the chosen card. The test therefore follows
// both identifiers: the old one must stay through the refused attempts and vanish after the
// accepted one.
void TestClientListCommands::linkToAnotherPerson()
{
    startService(1);
    ContactCard zed;
    zed.firstName = u"Zed"_s;
    zed.lastName = u"Kay"_s;
    AddressBook &book = AddressBook::sharedAddressBook();
    QVERIFY(book.addPerson(zed));
    // The sheet lists groups next to people, so a group can be picked by mistake; this one is
    // there to be refused.
    book.addGroup(u"Team"_s);
    QWidget window;
    m_list->paneView()->setParent(&window);
    window.show();
    const QString ames = idOf(u"Ames"_s);
    select({ames});
    ClientListCommands &commands = m_list->commands();
    commands.associateABPersonWithClient();
    AssociateClientController *sheet = commands.associateSheet();
    QVERIFY(sheet && sheet->isVisible());
    QVERIFY(sheet->clientNameField()->text().contains(u"Ames"_s));
    // Picks the row whose shown text equals the name and drops the earlier pick. If no row
    // matches, the selection stays as it was.
    const auto pick = [sheet](const QString &name) {
        QAbstractItemModel *people = sheet->peopleView()->model();
        for (int row = 0; row < people->rowCount(); ++row) {
            if (people->index(row, 0).data().toString() == name)
                sheet->peopleView()->selectionModel()->select(people->index(row, 0), QItemSelectionModel::ClearAndSelect);
        }
    };

    // Nothing picked, then a group: nothing is sent.
    sheet->ok();
    pick(u"Team"_s);
    grabLightAndDark(*sheet, u"associate-sheet-group"_s);
    sheet->ok();
    // The beep belongs to the attempt with nothing picked, the alert to the one with the group.
    // The extra parentheses keep the comma in the list from splitting the macro's arguments.
    QCOMPARE(m_answers.said, (QStringList{u"beep"_s, u"alert:Choose a Person"_s}));
    QVERIFY(sheet->isVisible());
    QCOMPARE(idOf(u"Ames"_s), ames);

    // A person, found by a typed search: the client takes the person's card.
    QTest::keyClicks(sheet->searchField(), u"kay"_s);
    // People are listed as first name, then last name, so the text to match differs from the typed
    // "kay".
    pick(u"Zed Kay"_s);
    sheet->ok();
    QTRY_VERIFY(m_list->registry().contains(zed.uniqueId));
    QVERIFY(!m_list->registry().contains(ames));
    QVERIFY(!sheet->isVisible());
}

// Opens the card of one client read-only, then for editing, then after the card has been removed.
// The editor is held in a QPointer, which turns null when the editor is deleted.
void TestClientListCommands::cards()
{
    startService(1);
    QWidget window;
    m_list->paneView()->setParent(&window);
    window.show();
    ClientListCommands &commands = m_list->commands();
    const QString ames = idOf(u"Ames"_s);
    select({ames});

    // Shown: nothing can be typed.
    commands.openInAddressBook(false);
    QPointer<ContactCardEditor> card = commands.cardEditor();
    QVERIFY(card);
    QCOMPARE(card->field(u"lastName"_s)->text(), u"Ames"_s);
    QVERIFY(card->field(u"lastName"_s)->isReadOnly());
    card->reject();
    // The editor is deleted through the event loop after it closes, so its end is waited for
    // before the next one is opened.
    QTRY_VERIFY(!card);

    // Edited: typed and pasted values reach the card in the book, the rest stays.
    commands.openInAddressBook(true);
    card = commands.cardEditor();
    QVERIFY(!card->field(u"email"_s)->isReadOnly());
    QTest::keyClicks(card->field(u"email"_s), u"pat@example.org"_s);
    // insert() puts the text in at once, as a paste does. The blanks around it must be gone from
    // the saved card, where "Oslo" is expected.
    card->field(u"city"_s)->insert(u" Oslo "_s);
    grabLightAndDark(*card, u"card-editor"_s);
    card->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Save)->click();
    QTRY_VERIFY(!card);
    // The client's identifier is also that of its card, so it finds the record in the book.
    const std::optional<ContactCard> saved = AddressBook::sharedAddressBook().personForUniqueId(ames);
    QVERIFY(saved);
    QCOMPARE(saved->primaryEmail(), u"pat@example.org"_s);
    QCOMPARE(saved->primaryAddress()->city, u"Oslo"_s);
    QCOMPARE(saved->firstName, u"Pat"_s);

    // A card that is gone, and a client not made from one.
    QVERIFY(AddressBook::sharedAddressBook().removeRecord(ames));
    // The client is still selected although its card has been removed, so the command gets as far
    // as the lookup and must then answer with an alert instead of an empty editor.
    commands.openInAddressBook(true);
    QVERIFY(!commands.cardEditor());
    QCOMPARE(m_answers.said, QStringList{u"alert:Client Not Found"_s});
    select({ClientSpec::AllClientIdentifier});
    commands.openInAddressBook(false);
    // All Clients has no card to look for, so the command beeps and does not claim that a client
    // was not found.
    QCOMPARE(m_answers.said.last(), u"beep"_s);
}

// Takes one group through its life: a cancelled sheet, a new group, a rename, and at the end the
// edit command on something that is no group.
void TestClientListCommands::groupSheet()
{
    startService(1);
    QWidget window;
    m_list->paneView()->setParent(&window);
    window.show();
    ClientListCommands &commands = m_list->commands();

    // Cancelled: nothing is sent.
    const qsizetype entries = m_list->clients().size();
    commands.addNewClientGroup();
    QPointer<AddClientGroupController> sheet = commands.groupSheet();
    QVERIFY(sheet);
    QCOMPARE(sheet->mainTitle(), u"Add Client Group"_s);
    QTest::keyClicks(sheet->nameField(), u"Never"_s);
    sheet->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Cancel)->click();
    QTRY_VERIFY(!sheet);
    // Gives a group sent by mistake time to show up before the count is compared.
    QTest::qWait(150);
    QCOMPARE(m_list->clients().size(), entries);

    // Typed, then OK: the service makes the group and the list selects it.
    commands.addNewClientGroup();
    sheet = commands.groupSheet();
    QPushButton *ok = sheet->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok);
    // OK stays disabled while the name is empty, so a group without a name cannot be sent.
    QVERIFY(!ok->isEnabled());
    QTest::keyClicks(sheet->nameField(), u"Key accounts"_s);
    grabLightAndDark(*sheet, u"clientgroup-sheet-add"_s);
    ok->click();
    QTRY_COMPARE(m_list->clients().size(), entries + 1);
    // groupOf() gives nothing for an entry that is not a group, so this waits until the new group
    // itself is selected and not merely listed.
    QTRY_VERIFY(ClientListModel::groupOf(m_list->selectedClient()));
    const auto group = ClientListModel::groupOf(m_list->selectedClient());
    QCOMPARE(group->clientName(), u"Key accounts"_s);

    // A double click on the group opens it for a rename.
    const QModelIndex row = m_list->filter()->mapFromSource(m_list->model()->indexOfEntry(group));
    // The row's rectangle is in viewport coordinates and is turned into those of the window.
    // mapTo() needs the window to be an ancestor of the viewport, which holds because the pane was
    // moved into it.
    QVERIFY(m_list->showPopUpInspectorAtPoint(m_list->outlineView()->viewport()->mapTo(&window, m_list->outlineView()->visualRect(row).center())));
    sheet = commands.groupSheet();
    QVERIFY(sheet);
    QCOMPARE(sheet->mainTitle(), u"Edit Client Group"_s);
    QCOMPARE(sheet->name(), u"Key accounts"_s);
    // The field opens with the old name, and inserted text would be added to it. The text put in
    // below is "Top accounts" with two blanks after it, and the stored name must come without
    // them.
    sheet->nameField()->clear();
    // Pasted, with the blanks a paste brings.
    sheet->nameField()->insert(u"  Top accounts \n"_s.trimmed() + u"  "_s);
    grabLightAndDark(*sheet, u"clientgroup-sheet-edit"_s);
    sheet->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
    // Looks the entry up afresh on each try, so the check also holds if the rename replaces the
    // entry in the registry.
    QTRY_COMPARE(ClientListModel::nameOf(m_list->registry().entryForId(group->uniqueIdentifier())), u"Top accounts"_s);

    // A client is no group: the edit command only beeps.
    QTRY_VERIFY(!commands.groupSheet());
    select({idOf(u"Ames"_s)});
    commands.editClientGroup();
    QVERIFY(!commands.groupSheet());
    // The one beep is the whole record of the test, so cancelling, adding and renaming went
    // through without any sound or alert.
    QCOMPARE(m_answers.said, QStringList{u"beep"_s});
}

// Pairs a raw address with the link it must give. A question mark becomes %3F and a number sign
// %23, so that what follows them stays part of the address, while "=" and "&" may stay as they
// are. Blanks and line ends around the address are dropped.
void TestClientListCommands::mailUrl_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("url");

    QTest::newRow("plain") << u"ann@example.com"_s << u"mailto:ann@example.com"_s;
    QTest::newRow("headers smuggled in") << u"ann@example.com?cc=eve@example.net&body=hi"_s << u"mailto:ann@example.com%3Fcc=eve@example.net&body=hi"_s;
    QTest::newRow("a fragment") << u"ann@example.com#x"_s << u"mailto:ann@example.com%23x"_s;
    QTest::newRow("blanks around") << u" ann@example.com\n"_s << u"mailto:ann@example.com"_s;
}

// Needs no service and no list, since mailUrl() is called on the class.
void TestClientListCommands::mailUrl()
{
    QFETCH(QString, address);
    QFETCH(QString, url);
    const QUrl made = ClientListCommands::mailUrl(address);
    // Compared in the fully encoded form, so the percent codes are matched as they would be handed
    // on.
    QCOMPARE(made.toString(QUrl::FullyEncoded), url);
    // The comparison of texts does not show how the link is split up. These two checks make sure
    // that no part of the address is taken for mail headers or a fragment.
    QVERIFY(!made.hasQuery());
    QVERIFY(!made.hasFragment());
}

// Creates the application object that the widgets need and runs the tests. The moc output is
// included below because the class with Q_OBJECT is declared in a source file and not in a header.
QTEST_MAIN(TestClientListCommands)
#include "tst_clientlistcommands.moc"
