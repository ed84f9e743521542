/*
 * Drives the server's client outline over a stored list and checks what each change does to the
 * outline rows, the shared list, the clients file and the messages sent to connected clients. A
 * test builds a ServerSession, connects RemoteClient objects where it needs listeners, acts
 * through the controller or its model, and compares names written in one common form. Messages
 * cross a real connection, so tests wait for them, while rows and the shared list are compared at
 * once. The client list is shared by the whole process, and reading the file back replaces it, so
 * a test destroys the controller first and asks nothing more of the outline afterwards.
 */
#include "tests/controls/AlertKeys.h"
#include "tests/controls/Gallery.h"
#include "tests/model/ClientTestSupport.h"
#include "tests/network/NetTestSupport.h"

#include "app/server/ClientListController_Server.h"
#include "app/server/ConnectedUsers.h"
#include "app/server/ServerClientOutlineModel.h"
#include "controls/lists/Server_ClientsTableView.h"
#include "controls/windows/WindowedInterfaceServices.h"
#include "foundation/objects/UniqueIdentifier.h"
#include "foundation/plist/KeyedArchiver.h"
#include "model/clients/AllClient.h"
#include "model/clients/ClientAddressBook.h"
#include "model/clients/ClientGroup.h"
#include "shell/sheets/AssociateClientController.h"
#include "shell/sheets/ContactCardEditor.h"
#include "transfer/ValueCopies.h"
#include "transfer/clients/ClientGroupSpec.h"
#include "transfer/clients/ClientSpec.h"

#include <QAbstractItemModelTester>
#include <QDialogButtonBox>
#include <QDockWidget>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QtTest>

namespace {

// The stored list of All Clients, Ann, Cy and the group Team holding Bob, the service
// listening on loopback TLS, and the server's window over them.
struct ServerSession
{
    // Builds in order of dependence: archive classes before the list is read or written, entries
    // before both saves, user flags before the service starts, and the controller after the
    // service and list it is given.
    ServerSession()
    {
        ClientSpec::registerArchiveClasses();
        ClientGroupSpec::registerArchiveClass();
        ClientList &list = ClientList::sharedInstance();
        // All Clients is not inserted below, yet every expected list starts with it: it comes with
        // the list itself.
        list.loadClients();
        ann = Client::initWithAddressBookRecord(data.addPerson(QStringLiteral("Ann"), QStringLiteral("Lee")));
        cy = Client::initWithAddressBookRecord(data.addPerson(QStringLiteral("Cy"), QStringLiteral("Ode")));
        bob = Client::initWithAddressBookRecord(data.addPerson(QStringLiteral("Bob"), QStringLiteral("Roe")));
        team = std::make_shared<ClientGroup>();
        team->setName(QStringLiteral("Team"));
        // Bob goes into Team and is not inserted in the list himself, so he shows up only as a
        // member.
        team->insertObjectInChildrenAtIndex(bob, 0);
        for (const ClientEntryPtr &entry : QList<ClientEntryPtr>{ann, cy, team}) {
            entry->setClientAvailable(true);
            // Index -1 puts the entry at the end, which gives the top-level order All Clients,
            // Ann, Cy, Team that the expected lists rely on.
            list.insertInClients(entry, -1);
        }
        list.writeToDisk();
        data.book().save();
        // The users of the tests may change what they see.
        setRestrictedUsers({{QStringLiteral("Dee"), false}, {QStringLiteral("Eve"), false}});
        services = std::make_unique<ServiceFixture>();
        controller = std::make_unique<ClientListController_Server>(services->service, list);
        // The tester listens to the model's signals for the whole session, so a change announced
        // wrongly fails the running test even where that test compares only names.
        tester = std::make_unique<QAbstractItemModelTester>(controller->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    }

    // Takes things down against the order of building: the tester watches the controller's model,
    // and the controller works on the service. Tests that have already reset the controller lose
    // nothing, since resetting an empty pointer does nothing.
    ~ServerSession()
    {
        tester.reset();
        controller.reset();
        services.reset();
    }

    // Needs a live controller, as do row(), shown() and drop(), which go through it. None of them
    // may be called after a test has reset the controller.
    ServerClientOutlineModel &model() { return *controller->model(); }
    // Looks the entry up anew at each call. Plain model indexes do not survive moves and removals,
    // so tests ask again after a change instead of keeping the result.
    QModelIndex row(const ClientListEntry &entry, int column = 0) { return model().indexOf(&entry, column); }

    // The names the outline shows, members indented by a space.
    QStringList shown()
    {
        QStringList names;
        for (int top = 0; top < model().rowCount(); ++top) {
            const QModelIndex index = model().index(top, 0);
            names.append(index.data().toString());
            // Goes one level below the top and no deeper. The session as built gives "All
            // Clients", "Lee, Ann", "Ode, Cy", "Team", " Roe, Bob".
            for (int member = 0; member < model().rowCount(index); ++member)
                names.append(u' ' + model().index(member, 0, index).data().toString());
        }
        return names;
    }

    // Dragging the rows and dropping them on the target (top level when invalid).
    bool drop(const QList<ClientListEntry *> &dragged, const QModelIndex &target)
    {
        QModelIndexList indexes;
        for (ClientListEntry *entry : dragged)
            indexes.append(row(*entry));
        // The model hands over a new object that the caller must delete, hence the owning pointer.
        std::unique_ptr<QMimeData> data(model().mimeData(indexes));
        // Asks permission before dropping, as a view does, and stops at the first refusal, so a
        // false result may come from no data, a forbidden target or a failed drop. Row -1 means on
        // the target itself and not between two of its rows.
        return data && model().canDropMimeData(data.get(), Qt::MoveAction, -1, 0, target) && model().dropMimeData(data.get(), Qt::MoveAction, -1, 0, target);
    }

    // Declared first so that it is destroyed last, after the clients, the service and the
    // controller made over its address book.
    ClientFixture data;
    ClientPtr ann;
    ClientPtr cy;
    ClientPtr bob;
    std::shared_ptr<ClientGroup> team;
    std::unique_ptr<ServiceFixture> services;
    std::unique_ptr<ClientListController_Server> controller;
    std::unique_ptr<QAbstractItemModelTester> tester;
};

// "<name>-light.png" and "<name>-dark.png".
void grabInBothPalettes(QWidget &window, const QString &name)
{
    // The palette is set before each picture because the same window serves for both. The window
    // keeps the dark palette afterwards.
    window.setPalette(Gallery::lightPalette());
    Gallery::grab(window, name + QStringLiteral("-light"));
    window.setPalette(Gallery::darkPalette());
    Gallery::grab(window, name + QStringLiteral("-dark"));
}

// Reads the shared list directly, not through the model, but in the same form as shown(), so one
// expected list can be compared with both.
QStringList storedNames()
{
    QStringList names;
    for (const ClientEntryPtr &entry : ClientList::sharedInstance().clients()) {
        names.append(entry->clientName());
        for (const ClientPtr &member : entry->children())
            names.append(u' ' + member->clientName());
    }
    return names;
}

// What a new reading of the clients file holds, by the same names.
QStringList namesOnDisk()
{
    // Both the shared list and the clients kept by id are dropped before loading, so that the
    // names come from the file and not from objects still in memory. A controller built on the old
    // list must be gone by now.
    ClientList::resetSharedInstance();
    Client::removeAllClients();
    ClientList::sharedInstance().loadClients();
    return storedNames();
}

} // namespace

// The server's outline over the stored model with the service on loopback TLS: what it
// shows, what dragging, deleting and cell edits change on disk and tell connected clients,
// edits of a connected client shown, and the connected users' restricted flag.
class TestClientListControllerServer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void showsTheStoredRows();
    // QtTest runs a slot ending in _data first, then calls the slot of the same name once for each
    // row it added. Each row therefore gets a session of its own.
    void selectionStandsForItsClients_data();
    void selectionStandsForItsClients();
    void dropsMoveClients_data();
    void dropsMoveClients();
    void deletingTellsConnectedClients_data();
    void deletingTellsConnectedClients();
    void deleteQuestionLeftWithoutAClick_data();
    void deleteQuestionLeftWithoutAClick();
    void addingAndRenamingAGroup();
    void addingClients();
    void editingACard();
    void showingACard();
    void aConnectedClientsEditIsShown();
    void restrictingReachesOnlyThatUser();
    void associating_data();
    void associating();
};

void TestClientListControllerServer::showsTheStoredRows()
{
    ServerSession session;
    QCOMPARE(session.shown(),
             (QStringList{QStringLiteral("All Clients"), QStringLiteral("Lee, Ann"), QStringLiteral("Ode, Cy"), QStringLiteral("Team"),
                          QStringLiteral(" Roe, Bob")}));
    // A member shows its group's flag and cannot change it there.
    const QModelIndex bobShown = session.row(*session.bob, ServerClientOutlineModel::AvailableColumn);
    // The session marks Ann, Cy and Team as available but not Bob, so the check mark here can only
    // come from Team.
    QCOMPARE(bobShown.data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
    QVERIFY(!(bobShown.flags() & Qt::ItemIsEnabled));
    // Group names can be typed over in the outline. A client's name follows its address book card
    // and changes through the card instead.
    QVERIFY(session.row(*session.team).flags() & Qt::ItemIsEditable);
    QVERIFY(!(session.row(*session.ann).flags() & Qt::ItemIsEditable));

    QMainWindow &window = *session.controller->window();
    window.resize(520, 320);
    session.controller->outlineView()->expandAll();
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    grabInBothPalettes(window, QStringLiteral("server-outline"));
}

void TestClientListControllerServer::selectionStandsForItsClients_data()
{
    // The first column names top-level entries to select, the second the clients the controller
    // must announce, in that order. A group is replaced by its members, whereas All Clients is
    // announced along with everyone.
    QTest::addColumn<QStringList>("selected");
    QTest::addColumn<QStringList>("announced");

    QTest::newRow("a client") << QStringList{QStringLiteral("Lee, Ann")} << QStringList{QStringLiteral("Lee, Ann")};
    QTest::newRow("a group stands for its members") << QStringList{QStringLiteral("Team")} << QStringList{QStringLiteral("Roe, Bob")};
    QTest::newRow("All Clients stands for everyone and itself")
        << QStringList{QStringLiteral("All Clients")}
        << QStringList{QStringLiteral("All Clients"), QStringLiteral("Lee, Ann"), QStringLiteral("Ode, Cy"), QStringLiteral("Roe, Bob")};
}

void TestClientListControllerServer::selectionStandsForItsClients()
{
    QFETCH(QStringList, selected);
    QFETCH(QStringList, announced);
    ServerSession session;
    QStringList heard;
    connect(session.controller.get(), &ClientListController_Server::clientSelectionChanged, this, [&heard](const QList<ClientEntryPtr> &clients) {
        // Each signal replaces what was heard before, so the comparison below sees the last
        // announcement and not a sum of several.
        heard.clear();
        for (const ClientEntryPtr &client : clients)
            heard.append(client->clientName());
    });
    QItemSelectionModel &selection = *session.controller->outlineView()->selectionModel();
    // Only top-level entries are looked through, so a row of data cannot select a member of a
    // group. Signals are sent while selecting, which is why the connection is made first.
    for (const ClientEntryPtr &entry : ClientList::sharedInstance().clients()) {
        if (selected.contains(entry->clientName()))
            selection.select(session.row(*entry), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    QCOMPARE(heard, announced);
    // The delete command's title follows the selection; All Clients is never deleted.
    QCOMPARE(session.controller->clientsMenu()->findChild<QAction *>(QStringLiteral("deleteClient"))->text(),
             selected == QStringList{QStringLiteral("Team")} ? QStringLiteral("Delete Client Group...") : QStringLiteral("Delete Client..."));
}

void TestClientListControllerServer::dropsMoveClients_data()
{
    // The first two columns hold keys that the test turns into entries, an empty target standing
    // for the top level. Where no move is expected, the last column repeats the order the session
    // starts with.
    QTest::addColumn<QString>("dragged");
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("moved");
    QTest::addColumn<QStringList>("after");

    const QString all = QStringLiteral("All Clients");
    // The dropped client joins behind the members already there: Team held Bob, so Ann comes after
    // him.
    QTest::newRow("into a group") << QStringLiteral("ann") << QStringLiteral("team") << true
                                  << QStringList{all, QStringLiteral("Ode, Cy"), QStringLiteral("Team"), QStringLiteral(" Roe, Bob"),
                                                 QStringLiteral(" Lee, Ann")};
    // Bob lands at the end of the top level, behind Team, which stays in the list although it is
    // now empty.
    QTest::newRow("out of a group") << QStringLiteral("bob") << QString() << true
                                    << QStringList{all, QStringLiteral("Lee, Ann"), QStringLiteral("Ode, Cy"), QStringLiteral("Team"),
                                                   QStringLiteral("Roe, Bob")};
    QTest::newRow("top level onto the top level") << QStringLiteral("ann") << QString() << false
                                                  << QStringList{all, QStringLiteral("Lee, Ann"), QStringLiteral("Ode, Cy"), QStringLiteral("Team"),
                                                                 QStringLiteral(" Roe, Bob")};
    QTest::newRow("a member onto its own group") << QStringLiteral("bob") << QStringLiteral("team") << false
                                                 << QStringList{all, QStringLiteral("Lee, Ann"), QStringLiteral("Ode, Cy"), QStringLiteral("Team"),
                                                                QStringLiteral(" Roe, Bob")};
    QTest::newRow("onto a client") << QStringLiteral("ann") << QStringLiteral("cy") << false
                                   << QStringList{all, QStringLiteral("Lee, Ann"), QStringLiteral("Ode, Cy"), QStringLiteral("Team"),
                                                  QStringLiteral(" Roe, Bob")};
}

void TestClientListControllerServer::dropsMoveClients()
{
    QFETCH(QString, dragged);
    QFETCH(QString, target);
    QFETCH(bool, moved);
    QFETCH(QStringList, after);
    ServerSession session;
    QVERIFY(session.services->listening);
    // Connected before the drop, so that the message about the move has someone to reach.
    RemoteClient remote(*session.services, ServiceFixture::Transport::Tls, QStringLiteral("remote"), QStringLiteral("Dee"));
    QVERIFY(remote.registered);
    const QHash<QString, ClientListEntry *> rows{{QStringLiteral("ann"), session.ann.get()},
                                                 {QStringLiteral("bob"), session.bob.get()},
                                                 {QStringLiteral("cy"), session.cy.get()},
                                                 {QStringLiteral("team"), session.team.get()}};
    // The target is looked up before the drop, while the rows are still in their first order. The
    // invalid index is Qt's way of naming the top level.
    const QModelIndex onto = target.isEmpty() ? QModelIndex() : session.row(*rows.value(target));
    QCOMPARE(session.drop({rows.value(dragged)}, onto), moved);
    QCOMPARE(session.shown(), after);
    QCOMPARE(storedNames(), after);
    // The message arrives through the event loop some time after the drop, so it is waited for.
    // For refused drops the unchanged names are the proof, and no message is looked for.
    if (moved)
        QTRY_VERIFY(remote.pushes->operations().contains(QStringLiteral("setClients:")));
    // The controller must go before the file is read, because namesOnDisk() throws away the list
    // it was built on.
    session.controller.reset();
    QCOMPARE(namesOnDisk(), after);
}

void TestClientListControllerServer::deletingTellsConnectedClients_data()
{
    QTest::addColumn<QString>("deleted");
    QTest::addColumn<QStringList>("after");

    const QString all = QStringLiteral("All Clients");
    // Bob was listed only under Team, so he disappears from the outline altogether and does not
    // move up to the top level.
    QTest::newRow("a member leaves its group only") << QStringLiteral("bob")
                                                    << QStringList{all, QStringLiteral("Lee, Ann"), QStringLiteral("Ode, Cy"), QStringLiteral("Team")};
    QTest::newRow("a client leaves the list") << QStringLiteral("ann")
                                              << QStringList{all, QStringLiteral("Ode, Cy"), QStringLiteral("Team"), QStringLiteral(" Roe, Bob")};
    // Bob goes too: deleting a group does not release its members to the top level.
    QTest::newRow("a group goes with its members") << QStringLiteral("team") << QStringList{all, QStringLiteral("Lee, Ann"), QStringLiteral("Ode, Cy")};
}

void TestClientListControllerServer::deletingTellsConnectedClients()
{
    QFETCH(QString, deleted);
    QFETCH(QStringList, after);
    ServerSession session;
    QVERIFY(session.services->listening);
    RemoteClient remote(*session.services, ServiceFixture::Transport::Tls, QStringLiteral("remote"), QStringLiteral("Dee"));
    QVERIFY(remote.registered);
    const QHash<QString, ClientEntryPtr> rows{
        {QStringLiteral("ann"), session.ann}, {QStringLiteral("bob"), session.bob}, {QStringLiteral("team"), session.team}};
    // Deletes exactly the entries passed in. Nothing has been selected here, so the result does
    // not depend on the selection, unlike the delete command tested further down.
    session.controller->deleteEntries({rows.value(deleted)});
    QCOMPARE(session.shown(), after);
    QTRY_VERIFY(remote.pushes->operations().contains(QStringLiteral("setClients:")));
    session.controller.reset();
    QCOMPARE(namesOnDisk(), after);
}

void TestClientListControllerServer::deleteQuestionLeftWithoutAClick_data()
{
    QTest::addColumn<AlertExit>("exit");
    QTest::newRow("Return") << AlertExit::Return;
    QTest::newRow("Escape") << AlertExit::Escape;
    QTest::newRow("closed") << AlertExit::Close;
}

// The server's real alert, left by a key or a close, deletes nothing.
void TestClientListControllerServer::deleteQuestionLeftWithoutAClick()
{
    QFETCH(AlertExit, exit);
    ServerSession session;
    const QStringList before = session.shown();
    // Replaces the interface services for this scope, so that the question appears as a window
    // that can receive keys. The hook is declared after the services it points to and is therefore
    // undone before they are destroyed.
    WindowedInterfaceServices windowed;
    const ScopedHook<UserInterfaceServices> asking(windowed);
    session.controller->outlineView()->selectionModel()->select(session.row(*session.ann), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // Must exist before the question is asked: deleteClient() returns only once the alert has been
    // left, so nothing after that call could close it.
    AlertLeaver leaver(exit);
    session.controller->deleteClient();
    QVERIFY(leaver.left());
    // This holds for Return as well as for Escape and closing, so the Return key must not lead to
    // the button that deletes.
    QCOMPARE(leaver.chosen, QStringLiteral("Cancel"));
    QCOMPARE(session.shown(), before);
    session.controller.reset();
    QCOMPARE(namesOnDisk(), before);
}

void TestClientListControllerServer::addingAndRenamingAGroup()
{
    ServerSession session;
    QVERIFY(session.services->listening);
    RemoteClient remote(*session.services, ServiceFixture::Transport::Tls, QStringLiteral("remote"), QStringLiteral("Dee"));
    QVERIFY(remote.registered);
    // A name made only of spaces is refused, and no group comes back.
    QVERIFY(!session.controller->addClientGroup(QStringLiteral("  ")));
    const std::shared_ptr<ClientGroup> added = session.controller->addClientGroup(QStringLiteral("Key accounts"));
    QVERIFY(added);
    QCOMPARE(session.shown().last(), QStringLiteral("Key accounts"));
    // The new group becomes the whole selection, replacing whatever was selected before.
    QCOMPARE(session.controller->selectedEntries(), QList<ClientEntryPtr>{added});
    // Adding sends only the inserted entry, while the rename below sends the whole list.
    QTRY_VERIFY(remote.pushes->operations().contains(QStringLiteral("insertInClientSpecs:atIndex:")));

    // A renamed group is written and sent at once, not at quit.
    remote.pushes->records.clear();
    QVERIFY(session.model().setData(session.row(*added), QStringLiteral("Major accounts")));
    // An empty name is refused and must leave the earlier one in place, which the next comparison
    // confirms.
    QVERIFY(!session.model().setData(session.row(*added), QString()));
    QCOMPARE(session.row(*added).data().toString(), QStringLiteral("Major accounts"));
    QTRY_VERIFY(remote.pushes->operations().contains(QStringLiteral("setClients:")));
    session.controller.reset();
    QCOMPARE(namesOnDisk().last(), QStringLiteral("Major accounts"));
}

void TestClientListControllerServer::addingClients()
{
    ServerSession session;
    QVERIFY(session.services->listening);
    // Collects alerts as text instead of showing them, so that a refusal cannot stop the test at
    // an open window.
    RecordingAlerts alerts;
    const ScopedHook<UserInterfaceServices> recording(alerts);
    RemoteClient remote(*session.services, ServiceFixture::Transport::Tls, QStringLiteral("remote"), QStringLiteral("Dee"));
    QVERIFY(remote.registered);

    // Names are shown last name first, so these two fields appear as "Moe, Fay".
    const ClientPtr fay
        = session.controller->createClient({{QStringLiteral("firstName"), QStringLiteral("Fay")}, {QStringLiteral("lastName"), QStringLiteral("Moe")}});
    QVERIFY(fay);
    QCOMPARE(session.shown().last(), QStringLiteral("Moe, Fay"));
    QTRY_VERIFY(remote.pushes->operations().contains(QStringLiteral("insertInClientSpecs:atIndex:")));
    // A person who is a client already is not added twice; a new one is.
    const ContactCard gus = session.data.addPerson(QStringLiteral("Gus"), QStringLiteral("Poe"));
    // Three ids go in and one client comes out: Ann is a client already, Gus is new, and "nobody"
    // belongs to no person. The ids that cannot be used are passed over without failing the whole
    // call.
    const QList<ClientPtr> added = session.controller->addPeople({session.ann->uniqueIdentifier(), gus.uniqueId, QStringLiteral("nobody")});
    QCOMPARE(added.size(), 1);
    QCOMPARE(session.shown().last(), QStringLiteral("Poe, Gus"));

    // Not while a copy is checked out.
    ClientList::setUserIsCheckedout(true);
    const QStringList before = session.shown();
    QVERIFY(!session.controller->createClient({{QStringLiteral("firstName"), QStringLiteral("Hal")}}));
    QVERIFY(session.controller->addPeople({session.data.addPerson(QStringLiteral("Ivy"), QStringLiteral("Roy")).uniqueId}).isEmpty());
    QCOMPARE(session.shown(), before);
    // One alert for each of the two refused calls. The total also shows that passing over Ann and
    // the unknown id earlier raised none.
    QCOMPARE(alerts.alerts.size(), 2);
    QVERIFY(alerts.alerts.first().startsWith(QStringLiteral("Can Not Add Client / ")));
    ClientList::setUserIsCheckedout(false);
    session.controller.reset();
    QVERIFY(namesOnDisk().contains(QStringLiteral("Poe, Gus")));
}

void TestClientListControllerServer::editingACard()
{
    ServerSession session;
    QVERIFY(session.services->listening);
    RemoteClient remote(*session.services, ServiceFixture::Transport::Tls, QStringLiteral("remote"), QStringLiteral("Dee"));
    QVERIFY(remote.registered);
    QItemSelectionModel &selection = *session.controller->outlineView()->selectionModel();
    selection.select(session.row(*session.cy), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // Works on the selected row and returns with the editor still open, so the test can fill it in
    // afterwards.
    session.controller->editInAddressBook();
    auto *editor = session.controller->window()->findChild<ContactCardEditor *>();
    QVERIFY(editor);
    QVERIFY(QTest::qWaitForWindowExposed(editor));
    editor->field(QStringLiteral("lastName"))->setText(QStringLiteral("Odell"));
    editor->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Save)->click();
    // The outline and the address book have the new name as soon as Save has been handled. Only
    // the message to the connected client needs waiting for.
    QCOMPARE(session.row(*session.cy).data().toString(), QStringLiteral("Odell, Cy"));
    QCOMPARE(ClientAddressBook::book().personForUniqueId(session.cy->uniqueIdentifier())->lastName, QStringLiteral("Odell"));
    QTRY_VERIFY(remote.pushes->operations().contains(QStringLiteral("clientChanged:")));
    // A group has no card.
    selection.select(session.row(*session.team), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    QVERIFY(!session.controller->clientsMenu()->findChild<QAction *>(QStringLiteral("editInAddressBook"))->isEnabled());
}

void TestClientListControllerServer::showingACard()
{
    ServerSession session;
    RecordingAlerts alerts;
    ScopedHook<UserInterfaceServices> recording(alerts);
    QItemSelectionModel &selection = *session.controller->outlineView()->selectionModel();
    QAction *show = session.controller->clientsMenu()->findChild<QAction *>(QStringLiteral("openInAddressBook"));
    QVERIFY(show);
    // With nothing selected there is no card to show.
    QVERIFY(!show->isEnabled());
    // Neither a group nor All Clients has a card.
    const QList<const ClientListEntry *> withoutCards{session.team.get(), ClientList::sharedInstance().allClient().get()};
    for (const ClientListEntry *entry : withoutCards) {
        selection.select(session.row(*entry), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        QVERIFY(!show->isEnabled());
    }
    // A member of a group has one: shown, not to be changed.
    selection.select(session.row(*session.bob), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    QVERIFY(show->isEnabled());
    show->trigger();
    auto *shown = session.controller->window()->findChild<ContactCardEditor *>();
    QVERIFY(shown);
    QVERIFY(QTest::qWaitForWindowExposed(shown));
    QCOMPARE(shown->field(QStringLiteral("lastName"))->text(), QStringLiteral("Roe"));
    QVERIFY(shown->field(QStringLiteral("lastName"))->isReadOnly());
    QVERIFY(!shown->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Save));
    shown->window()->resize(360, 300);
    grabInBothPalettes(*shown, QStringLiteral("server-show-card"));
    shown->reject();
    // The closed editor is removed a little later, not within reject(). Without this wait the next
    // search could find the old read-only editor instead of the new one.
    QTRY_VERIFY(!session.controller->window()->findChild<ContactCardEditor *>());
    // The tag 1 edits.
    show->setData(1);
    show->trigger();
    auto *edited = session.controller->window()->findChild<ContactCardEditor *>();
    QVERIFY(edited);
    QVERIFY(!edited->field(QStringLiteral("lastName"))->isReadOnly());
    edited->reject();
    QTRY_VERIFY(!session.controller->window()->findChild<ContactCardEditor *>());
    show->setData(0);
    // A card gone from the book is told, not opened.
    QVERIFY(ClientAddressBook::book().removeRecord(session.cy->uniqueIdentifier()));
    selection.select(session.row(*session.cy), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // Triggering a disabled action does nothing, so the single alert counted below also proves
    // that the command was still enabled for Cy.
    show->trigger();
    QVERIFY(!session.controller->window()->findChild<ContactCardEditor *>());
    QCOMPARE(alerts.alerts.size(), 1);
    QVERIFY(alerts.alerts.first().startsWith(QStringLiteral("Client Not Found / ")));
}

void TestClientListControllerServer::aConnectedClientsEditIsShown()
{
    ServerSession session;
    QVERIFY(session.services->listening);
    RemoteClient remote(*session.services, ServiceFixture::Transport::Tls, QStringLiteral("remote"), QStringLiteral("Dee"));
    QVERIFY(remote.registered);
    // Set up before the remote edit, so that no change signal can be missed.
    QSignalSpy changed(&session.model(), &QAbstractItemModel::dataChanged);
    // A connected user renames Cy; the outline shows the new name.
    QVERIFY(remote.server.clientWithId(session.cy->uniqueIdentifier(), QStringLiteral("Oder"), QStringLiteral("lastName"), QStringLiteral("remote"))
                .valueOr(false));
    QTRY_COMPARE(session.row(*session.cy).data().toString(), QStringLiteral("Oder, Cy"));
    QVERIFY(!changed.isEmpty());

    // A new client added by a connected client appears in the outline.
    remote.server.insertInClients(QByteArray(), 1, QStringLiteral("remote"));
    // The top level had four rows, All Clients, Ann, Cy and Team, so five means that the new
    // client was added and nothing else was lost.
    QTRY_COMPARE(session.model().rowCount(), 5);
}

void TestClientListControllerServer::restrictingReachesOnlyThatUser()
{
    ServerSession session;
    QVERIFY(session.services->listening);
    RemoteClient dee(*session.services, ServiceFixture::Transport::Tls, QStringLiteral("dee-id"), QStringLiteral("Dee"));
    RemoteClient eve(*session.services, ServiceFixture::Transport::Tls, QStringLiteral("eve-id"), QStringLiteral("Eve"));
    QVERIFY(dee.registered && eve.registered);
    ConnectedUsers &users = *session.controller->connectedUsers();
    // Users enter this list through the event loop, and the row of each depends on who came first.
    // Dee's row is therefore searched by client id and not assumed.
    QTRY_COMPARE(users.rowCount(), 2);
    int deeRow = users.clientIds().indexOf(QStringLiteral("dee-id"));
    QVERIFY(deeRow >= 0);
    QCOMPARE(users.index(deeRow, ConnectedUsers::NameColumn).data().toString(), QStringLiteral("Dee"));
    const QModelIndex check = users.index(deeRow, ConnectedUsers::RestrictedColumn);
    QCOMPARE(check.data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
    // The name comes from the connected client and cannot be changed here; the restricted flag is
    // the column that can.
    QVERIFY(!users.setData(users.index(deeRow, ConnectedUsers::NameColumn), QStringLiteral("Mallory")));
    QVERIFY(users.setData(check, Qt::Checked, Qt::CheckStateRole));
    QCOMPARE(check.data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
    QTRY_VERIFY(dee.pushes->operations().contains(QStringLiteral("setRestrictedPermission:")));
    // Read only after the wait above, since before it there might be no record at all.
    QCOMPARE(dee.pushes->records.last().arguments.at(0).toBool(), true);
    // Checked once Dee's message has arrived, so that a message sent to everyone would have had
    // time to reach Eve too.
    QVERIFY(!eve.pushes->operations().contains(QStringLiteral("setRestrictedPermission:")));

    QMainWindow &window = *session.controller->window();
    window.resize(640, 320);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    grabInBothPalettes(window, QStringLiteral("server-connected-users"));

    // A client that goes leaves the list.
    dee.connection.reset();
    QTRY_COMPARE(users.rowCount(), 1);
    QCOMPARE(users.clientIds(), QStringList{QStringLiteral("eve-id")});
}

void TestClientListControllerServer::associating_data()
{
    // The first column is a key that the test turns into a person's id. An empty alert text means
    // that the link must succeed.
    QTest::addColumn<QString>("person");
    QTest::addColumn<bool>("checkedOut");
    QTest::addColumn<QString>("alert");
    QTest::newRow("another person") << QStringLiteral("new") << false << QString();
    QTest::newRow("another client's person") << QStringLiteral("cy") << false << QStringLiteral("That person is already another client.");
    QTest::newRow("gone from the book") << QStringLiteral("gone") << false << QStringLiteral("That person is no longer in the address book.");
    QTest::newRow("checked out") << QStringLiteral("new") << true
                                 << QStringLiteral("Lee, Ann is checked out by Dee. Link the client once the data is synchronized.");
}

void TestClientListControllerServer::associating()
{
    QFETCH(QString, person);
    QFETCH(bool, checkedOut);
    QFETCH(QString, alert);
    ServerSession session;
    QVERIFY(session.services->listening);
    RecordingAlerts alerts;
    const ScopedHook<UserInterfaceServices> recording(alerts);
    // Moss is in the address book but is no client, which makes this the one person Ann may be
    // linked to.
    const ContactCard moss = session.data.addPerson(QStringLiteral("Ann"), QStringLiteral("Moss"));
    RemoteClient dee(*session.services, ServiceFixture::Transport::Tls, QStringLiteral("dee-id"), QStringLiteral("Dee"));
    QVERIFY(dee.registered);
    if (checkedOut) {
        const ArchivablePtr spec = clientSpec(*session.ann);
        // Dee takes out Ann through the service, as a real client would. An empty answer, or none,
        // means that the check-out failed and the case would prove nothing.
        QVERIFY(!dee.server
                     .checkoutClients(KeyedArchiver::archivedValue(QVariantList{QVariant::fromValue(spec)}), KeyedArchiver::archivedValue(QVariantList()),
                                      generateUniqueId(), QStringLiteral("Dee"))
                     .valueOr({})
                     .isEmpty());
    }
    // Forgets everything sent so far, so that a replacement message found later must come from the
    // link tried below.
    dee.pushes->records.clear();
    const QString old = session.ann->uniqueIdentifier();
    // For the missing person a newly made id is used, which no record in the book can carry.
    const QString target = person == QStringLiteral("new") ? moss.uniqueId
        : person == QStringLiteral("cy")                   ? session.cy->uniqueIdentifier()
                                                           : generateUniqueId();

    // Offered for one client only.
    QItemSelectionModel &selection = *session.controller->outlineView()->selectionModel();
    QAction *command = session.controller->clientsMenu()->findChild<QAction *>(QStringLiteral("associateABPersonWithClient"));
    selection.select(session.row(*session.team), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    QVERIFY(!command->isEnabled());
    selection.select(session.row(*session.ann), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    QVERIFY(command->isEnabled());
    command->trigger();
    auto *sheet = session.controller->window()->findChild<AssociateClientController *>();
    QVERIFY(sheet);
    QVERIFY(QTest::qWaitForWindowExposed(sheet));
    grabInBothPalettes(*sheet, QStringLiteral("server-associate-client"));
    // The sheet is only opened, pictured and dismissed. The link itself is made by calling the
    // controller directly, with a target the test has chosen.
    sheet->reject();

    // Succeeds exactly when no alert is expected. The next comparison checks the full list of
    // alerts, so a success must be silent and a refusal told once.
    QCOMPARE(session.controller->associateClient(session.ann, target), alert.isEmpty());
    QCOMPARE(alerts.alerts, alert.isEmpty() ? QStringList() : QStringList{QStringLiteral("Can Not Link Client / ") + alert});
    if (!alert.isEmpty()) {
        QCOMPARE(session.ann->uniqueIdentifier(), old);
        // A connected user's own re-link is refused alike while the check-out holds the client.
        if (checkedOut) {
            // Here a missing answer counts as true, so that only a real refusal from the server
            // passes.
            QCOMPARE(dee.server.clientWithId(old, QVariant(target), QStringLiteral("uniqueIdentifier"), QStringLiteral("dee-id")).valueOr(true), false);
            QCOMPARE(session.ann->uniqueIdentifier(), old);
        }
        // That a message does not come cannot be waited for, so a wrong one is given 100 ms to
        // arrive before the records are searched.
        QTest::qWait(100);
        QVERIFY(!dee.pushes->operations().contains(QStringLiteral("replaceClientWithId:withClient:")));
        return;
    }
    // The client object is kept and takes over the new person's id and name. Ann is not removed
    // and added again, so the pointer held by the session still finds her row.
    QCOMPARE(session.ann->uniqueIdentifier(), moss.uniqueId);
    QCOMPARE(session.row(*session.ann).data().toString(), QStringLiteral("Moss, Ann"));
    // Connected users have it in place of the old one.
    QTRY_VERIFY(dee.pushes->operations().contains(QStringLiteral("replaceClientWithId:withClient:")));
    // The first argument is the id the client had before, by which a connected user can find the
    // entry to replace.
    QCOMPARE(dee.pushes->records.last().arguments.at(0).toString(), old);
    // Written at once.
    session.controller.reset();
    QVERIFY(namesOnDisk().contains(QStringLiteral("Moss, Ann")));
    // namesOnDisk() has just cleared and reloaded the clients, so these two lookups show which id
    // was written to the file.
    QVERIFY(Client::clientForId(moss.uniqueId));
    QVERIFY(!Client::clientForId(old));
}

// Starts the full widgets application that the windows and sheets need. The generated file is
// included after it because the test class, with its Q_OBJECT, is defined in this source file and
// not in a header.
QTEST_MAIN(TestClientListControllerServer)
#include "tst_clientlistcontroller_server.moc"
