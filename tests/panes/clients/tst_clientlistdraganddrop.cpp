/*
 * Drives drops on the client outline end to end: clients dragged within it, projects from the
 * project list, and files from the file manager. Tests that need the in-process service start it,
 * request all clients and wait until the entries reach the ClientListController; only then can
 * rows and new clients' identifiers be looked up. A drop goes either straight to the filter
 * model's canDropMimeData and dropMimeData, or as Qt events to the viewport of a shown outline.
 * Results are read back from the service's side and from the lists. The service, client,
 * registries and defaults are shared by the whole process, so init and cleanup bracket each test
 * and controllers live inside the test functions.
 */
#include "PanesTestSupport.h"
#include "ProjectsTestSupport.h"
#include "tests/foundation/FileOpens.h"

#include "controls/lists/ClientsOutlineView.h"
#include "foundation/contacts/AddressBook.h"
#include "foundation/io/SplicedFile.h"
#include "foundation/plist/KeyedArchiver.h"
#include "foundation/plist/PropertyList.h"
#include "foundation/settings/DataFolder.h"
#include "foundation/settings/Defaults.h"
#include "model/accounts/ArchivedInvoice.h"
#include "model/clients/ClientGroup.h"
#include "model/clients/ClientKeys.h"
#include "model/clients/ClientList.h"
#include "model/clients/ClientListEntry.h"
#include "model/hooks/ApplicationHooks.h"
#include "model/jobevents/JobEventFactory.h"
#include "model/jobevents/JobEventGroup.h"
#include "model/projects/Project.h"
#include "model/projects/ProjectToDo.h"
#include "network/client/NetClientController.h"
#include "network/service/ServerController.h"
#include "panes/DraggedProjects.h"
#include "panes/clients/ClientListController.h"
#include "panes/clients/ClientListDragAndDrop.h"
#include "panes/clients/ClientListFilter.h"
#include "panes/clients/ClientListModel.h"
#include "panes/clients/ProjectFileDrop.h"
#include "panes/projects/ProjectListController.h"
#include "panes/projects/ProjectListModel.h"
#include "shell/hooks/ShellInterfaceHooks.h"
#include "shell/registry/PaneRegistry.h"
#include "shell/setup/DocumentOpener.h"
#include "transfer/InterfaceHooks.h"
#include "transfer/projects/ProjectFilter.h"
#include "transfer/projects/ProjectSpec.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// All Clients, Abbot and Baker, the group Regulars of Clark and Mack, the empty group Staff.
QList<ArchivablePtr> fixture()
{
    // Clark and Mack exist only inside Regulars, so c and d stand for group members in the tests
    // and a and b for top-level clients. Staff has no members, which makes it a target that none
    // of the dragged clients already belongs to.
    return {
        PanesTest::allClients(),
        PanesTest::client(u"a"_s, u"Abbot"_s, u"Al"_s),
        PanesTest::client(u"b"_s, u"Baker"_s, u"Bea"_s),
        PanesTest::group(u"g"_s, u"Regulars"_s, {PanesTest::client(u"c"_s, u"Clark"_s, u"Cy"_s), PanesTest::client(u"d"_s, u"Mack"_s, u"Mo"_s)}),
        PanesTest::group(u"h"_s, u"Staff"_s, {}),
    };
}

// The index belongs to the filter model, the one the outline and the drop calls work with; an
// index of the source model would not fit there. It is looked up by identifier each time, because
// rows can move or be rebuilt when the service sends the list again.
QModelIndex shownIndex(const ClientListController &list, const QString &identifier)
{
    return list.filter()->mapFromSource(list.model()->indexOfEntry(list.registry().entryForId(identifier)));
}

// The in-process service with the clients Lee and Ann; answers their identifiers, empty
// when they did not arrive.
std::pair<QString, QString> serveLeeAndAnn(const ClientListController &list)
{
    // The service must be set up and its clients loaded before the client side connects, since the
    // request below is answered from that data.
    ServerController::sharedInstance().setupSameMachineService();
    ServerController::sharedInstance().loadClientDataWhenLaunched();
    NetClientController &client = NetClientController::sharedInstance();
    // The request is repeated on each poll, and the wait ends only when it succeeds and the All
    // Clients entry is registered too. A failed setup short-circuits the wait and answers two
    // empty strings.
    if (!client.setUpForSameMachine() || !QTest::qWaitFor([&] { return client.requestAllClients() && list.registry().contains(u"all_client_identifier"_s); }))
        return {};
    // The new clients' identifiers are not taken from these calls; they are found afterwards by
    // last name, so the last names used here have to differ.
    client.gateway().createNewClientWithInfo({{ClientDetailsKeys::LastName, u"Lee"_s}});
    client.gateway().createNewClientWithInfo({{ClientDetailsKeys::LastName, u"Ann"_s}});
    QString lee;
    QString ann;
    // The list is searched afresh on each poll, while lee and ann keep what an earlier poll found.
    // The wait needs both, in whatever order they arrive.
    const bool arrived = QTest::qWaitFor([&] {
        for (const auto &each : list.nonGroupClients()) {
            if (each->lastName() == u"Lee"_s)
                lee = each->uniqueIdentifier();
            if (each->lastName() == u"Ann"_s)
                ann = each->uniqueIdentifier();
        }
        return !lee.isEmpty() && !ann.isEmpty();
    });
    // Either both identifiers or neither are answered, so callers need to check only the first.
    return arrived ? std::pair{lee, ann} : std::pair<QString, QString>();
}

// A project file outside the data folder: a project with a to-do.
QString writeProjectFile(const QTemporaryDir &files, Project &saved)
{
    // The project is the caller's, so that a test can later compare the identifiers in the file
    // with those of the project made from it.
    saved.setProjectName(u"Site visit"_s);
    auto toDo = std::make_shared<ProjectToDo>();
    toDo->setName(u"Call back"_s);
    saved.insertInToDos(toDo, 0);
    const QString path = files.filePath(u"Site visit.juvo"_s);
    // An empty path tells the caller that writing failed.
    return PropertyList::writeFile(path, saved.dictionary(), PropertyList::Format::Xml) ? path : QString();
}

// Drags the data over the row (none: the empty space below the rows) and drops it there,
// as the window system delivers a drop, offering only the action; whether the view took
// the drop.
bool dropOnto(QAbstractItemView &view, const QModelIndex &row, const QMimeData &data, Qt::DropAction action = Qt::CopyAction)
{
    // Both points are in viewport coordinates, because the events below are sent to the viewport.
    // The empty space is taken 3 pixels above the bottom edge, which holds only while the rows do
    // not fill the view.
    const QPoint point = row.isValid() ? view.visualRect(row).center() : QPoint(5, view.viewport()->height() - 3);
    // A drag is accepted in stages: entering asks whether the view wants the data at all, moving
    // asks whether this position will do. The same action is offered in each stage, so a view that
    // insists on another one refuses.
    QDragEnterEvent enter(point, action, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view.viewport(), &enter);
    QDragMoveEvent move(point, action, &data, Qt::LeftButton, Qt::NoModifier);
    // A drag that was refused on entering gets no move. The move event then keeps its initial
    // state, not accepted, and the check below covers both cases.
    if (enter.isAccepted())
        QApplication::sendEvent(view.viewport(), &move);
    if (!enter.isAccepted() || !move.isAccepted()) {
        // The leave event ends the drag for the view, so that a refused drag leaves no dragging
        // state or drop indicator behind for the next call on the same view.
        QDragLeaveEvent leave;
        QApplication::sendEvent(view.viewport(), &leave);
        return false;
    }
    // Reached only when both earlier stages were accepted, as a window system delivers no drop to
    // a target that refused. A view can still refuse here, for example when a permission rule
    // stops the move.
    QDropEvent drop(QPointF(point), action, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view.viewport(), &drop);
    return drop.isAccepted();
}

// The client list's outline shown in a window, as drops need it.
struct ShownList
{
    // The pane becomes a child of the window and is deleted with it, so nothing may use the
    // outline view once a ShownList has gone out of scope.
    explicit ShownList(ClientListController &list)
    {
        // Reparenting comes before show(), because a widget given a parent that is already visible
        // stays hidden until it is shown itself.
        list.paneView()->setParent(&window);
        window.resize(320, 400);
        window.show();
    }
    QWidget window;
};

// The caller owns the result; the tests put it in a unique_ptr at once.
QMimeData *dataOf(const QString &mimeType, const QByteArray &payload)
{
    auto *data = new QMimeData;
    data->setData(mimeType, payload);
    return data;
}

} // namespace

// Clients dragged within the outline: what a drag writes, the rules of a drop, payloads
// from elsewhere, and moves carried out by the real in-process service.
class TestClientListDragAndDrop : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs init before and cleanup after each test function, and again for each data row,
    // so no row sees the clients or projects of the one before.
    void init();
    // Runs after a failed test as well, which is why shared state is reset here and not at the end
    // of the test functions.
    void cleanup();
    void validateDrop_data();
    void validateDrop();
    void writesOnlyClients();
    void refusesForeignPayloads_data();
    void refusesForeignPayloads();
    void movesThroughTheService();
    void projectsDropped_data();
    void projectsDropped();
    void projectFilesDropped();
    void formerFilesAndDocumentsDropped_data();
    void formerFilesAndDocumentsDropped();
    void foreignProjectFileOpened_data();
    void foreignProjectFileOpened();
    void savedProjectOpened();
    void droppedFileFinishesItsLastSave();

private:
    // Optional so that init can make a new folder for each run and cleanup can delete it; it is
    // empty between tests.
    std::optional<QTemporaryDir> m_root;
};

void TestClientListDragAndDrop::init()
{
    // The folder has to exist first, as both settings below take their paths from it.
    m_root.emplace();
    Defaults::standard().setValue(DataFolder::RootDirectoryKey, m_root->path());
    // The shared address book is dropped after its directory is set, so that one left from earlier
    // is not used with the old directory.
    Defaults::standard().setValue(AddressBook::kDirectoryDefaultsKey, m_root->filePath(u"Contacts"_s));
    AddressBook::resetSharedAddressBook();
    ClientGroup::registerArchiveClass();
}

void TestClientListDragAndDrop::cleanup()
{
    // A failed check returns from the test function at once, so a permission rule set by a test is
    // cleared here for the next one.
    InterfaceHooks::current().setPermissionSettings({});
    // The client side goes before the service it talks to, then the lists, clients and projects.
    // The temporary folder goes last, when the objects that worked with files in it have been
    // reset.
    NetClientController::resetSharedInstance();
    ServerController::resetSharedInstance();
    ClientList::resetSharedInstance();
    Client::removeAllClients();
    Project::removeAllProjects();
    AddressBook::resetSharedAddressBook();
    PaneRegistry::resetShared();
    m_root.reset();
}

// Qt Test calls the data functions before init, so the temporary folder does not exist yet and
// rows can hold only plain values.
void TestClientListDragAndDrop::validateDrop_data()
{
    // The identifiers are those of the fixture; an empty target means the top level of the
    // outline.
    QTest::addColumn<QStringList>("dragged");
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("allowed");

    QTest::newRow("a client into a group") << QStringList{u"a"_s} << u"h"_s << true;
    QTest::newRow("a client onto another") << QStringList{u"a"_s} << u"b"_s << false;
    QTest::newRow("a client onto All Clients") << QStringList{u"a"_s} << u"all_client_identifier"_s << false;
    // Abbot is at the top level already, so this drop would change nothing. Clark in the next row
    // is in Regulars and can be taken out.
    QTest::newRow("a client to the top level") << QStringList{u"a"_s} << QString() << false;
    QTest::newRow("a member out of its group") << QStringList{u"c"_s} << QString() << true;
    // As with Abbot at the top level, a client that is already where it is dropped has nowhere to
    // move.
    QTest::newRow("a member onto its own group") << QStringList{u"c"_s} << u"g"_s << false;
    QTest::newRow("a member into another group") << QStringList{u"c"_s} << u"h"_s << true;
    QTest::newRow("a member onto a client") << QStringList{u"c"_s} << u"a"_s << false;
    // Neither Clark nor Abbot is in Staff, so both can move there. In the next row Clark could
    // leave Regulars but Abbot is at the top level already, and that one client refuses the whole
    // drag.
    QTest::newRow("a member and a client into a group") << QStringList{u"c"_s, u"a"_s} << u"h"_s << true;
    QTest::newRow("a member and a client to the top level") << QStringList{u"c"_s, u"a"_s} << QString() << false;
    // Clark and Mack are both in Regulars, so neither would change place.
    QTest::newRow("two members, one of the target's") << QStringList{u"c"_s, u"d"_s} << u"g"_s << false;
    QTest::newRow("nothing") << QStringList() << u"h"_s << false;
}

void TestClientListDragAndDrop::validateDrop()
{
    QFETCH(QStringList, dragged);
    QFETCH(QString, target);
    QFETCH(bool, allowed);
    ClientListController list;
    list.setClients(fixture());
    // The same drag in two forms: entries for the rule itself, and filter indexes for the model,
    // which makes its mime data from rows.
    QList<ArchivablePtr> entries;
    QModelIndexList indexes;
    for (const QString &identifier : std::as_const(dragged)) {
        entries.append(list.registry().entryForId(identifier));
        indexes.append(shownIndex(list, identifier));
    }
    QCOMPARE(ClientListDragAndDrop::validateDrop(entries, list.registry().entryForId(target)), allowed);
    // The same answer through the outline's model, for a drop onto the row or between
    // its members.
    std::unique_ptr<QMimeData> data(list.filter()->mimeData(indexes));
    // An empty drag gives no mime data at all, so the row without dragged clients ends here, after
    // the rule alone has been checked.
    QCOMPARE(data != nullptr, !dragged.isEmpty());
    if (!data)
        return;
    const QModelIndex onto = target.isEmpty() ? QModelIndex() : shownIndex(list, target);
    // Row and column -1 mean a drop onto the item itself, 0 and 0 an insertion before its first
    // child. Both must give the rule's answer, because the place among the siblings plays no part
    // in it. With an invalid parent they mean the empty space and the first top-level row.
    QCOMPARE(list.filter()->canDropMimeData(data.get(), Qt::MoveAction, -1, -1, onto), allowed);
    QCOMPARE(list.filter()->canDropMimeData(data.get(), Qt::MoveAction, 0, 0, onto), allowed);
}

void TestClientListDragAndDrop::writesOnlyClients()
{
    ClientListController list;
    list.setClients(fixture());
    // The group is at 0 and All Clients at 1; the checks below rely on this order.
    const QModelIndexList groupAndAll{shownIndex(list, u"g"_s), shownIndex(list, u"all_client_identifier"_s)};
    QVERIFY(!(list.filter()->flags(groupAndAll.at(0)) & Qt::ItemIsDragEnabled));
    QVERIFY(!(list.filter()->flags(groupAndAll.at(1)) & Qt::ItemIsDragEnabled));
    // The flags keep a view from starting such a drag, but mimeData can be called with any indexes
    // and has to leave these rows out itself. With nothing left it answers null.
    QVERIFY(!list.filter()->mimeData(groupAndAll));
    // A selection of four rows in mixed order: the group and All Clients are dropped, and Clark
    // and Abbot keep the order in which they were given.
    std::unique_ptr<QMimeData> data(list.filter()->mimeData({groupAndAll.at(0), shownIndex(list, u"c"_s), groupAndAll.at(1), shownIndex(list, u"a"_s)}));
    QVERIFY(data);
    // The clients' own type is the only format, so the drag offers no text or addresses that
    // another program could take.
    QCOMPARE(data->formats(), QStringList{ClientListDragAndDrop::ClientsMimeType});
    // The inner parentheses are needed because the preprocessor would take the comma in the braces
    // for a separator of macro arguments.
    QCOMPARE(ClientListDragAndDrop::readClientIdentifiers(*data), (QStringList{u"c"_s, u"a"_s}));
}

void TestClientListDragAndDrop::refusesForeignPayloads_data()
{
    QTest::addColumn<QByteArray>("payload");

    QTest::newRow("empty") << QByteArray();
    // It starts with the signature of a binary property list, so looking at the first bytes alone
    // would not tell it from a real one.
    QTest::newRow("not an archive") << QByteArray("bplist00 but not really");
    // This archive is well formed and fails only because of what it holds: a drag of clients may
    // not contain a group.
    QTest::newRow("a group, not clients") << KeyedArchiver::archivedObjects(QList<ArchivablePtr>{PanesTest::group(u"g"_s, u"G"_s, {})});
    QTest::newRow("a class outside the list") << KeyedArchiver::archivedObjects(QList<std::shared_ptr<ClientGroup>>{std::make_shared<ClientGroup>()});
    // The class is right here, but without an identifier there is no client in the list to move.
    QTest::newRow("a client without identifier") << KeyedArchiver::archivedObjects(QList<ClientSpecPtr>{std::make_shared<ClientSpec>()});
    // One byte over the bound, the smallest size that is too large.
    QTest::newRow("beyond the bound") << QByteArray(ClientListDragAndDrop::MaximumPayload + 1, 'x');
}

void TestClientListDragAndDrop::refusesForeignPayloads()
{
    QFETCH(QByteArray, payload);
    ClientListController list;
    list.setClients(fixture());
    std::unique_ptr<QMimeData> data(dataOf(ClientListDragAndDrop::ClientsMimeType, payload));
    // Unreadable data answers no list at all, which differs from a list that is empty.
    QVERIFY(!ClientListDragAndDrop::readClientIdentifiers(*data));
    // Staff takes any client of the fixture, so a refusal here comes from the payload and not from
    // the target.
    QVERIFY(!list.filter()->canDropMimeData(data.get(), Qt::MoveAction, -1, -1, shownIndex(list, u"h"_s)));
    // dropMimeData is called although canDropMimeData said no: it has to refuse by itself, because
    // a caller need not have asked first.
    QVERIFY(!list.filter()->dropMimeData(data.get(), Qt::MoveAction, -1, -1, shownIndex(list, u"h"_s)));
}

void TestClientListDragAndDrop::movesThroughTheService()
{
    ClientListController list;
    ServerController::sharedInstance().setupSameMachineService();
    ServerController::sharedInstance().loadClientDataWhenLaunched();
    NetClientController &client = NetClientController::sharedInstance();
    QVERIFY(client.setUpForSameMachine());
    QTRY_VERIFY(client.requestAllClients() && list.registry().contains(u"all_client_identifier"_s));
    const NetClientGateway gateway = client.gateway();
    // Ann is the first name and Lee the last, so the search below finds her by Lee and keeps her
    // identifier in ann.
    gateway.createNewClientWithInfo({{ClientDetailsKeys::FirstName, u"Ann"_s}, {ClientDetailsKeys::LastName, u"Lee"_s}});
    // The group gets its identifier here, before it is sent, so its arrival can be awaited by
    // identifier without a search by name.
    ClientGroup team;
    team.setName(u"Team"_s);
    gateway.insertClientGroup(team);
    QString ann;
    // The lambda is evaluated only once the group has arrived, and it fills ann as it searches.
    // Both entries must be in the list before their rows are looked up.
    QTRY_VERIFY(list.registry().contains(team.uniqueIdentifier()) && [&] {
        for (const auto &each : list.nonGroupClients())
            if (each->lastName() == u"Lee"_s)
                ann = each->uniqueIdentifier();
        return !ann.isEmpty();
    }());

    // A client dragged a second time from elsewhere is not this outline's drag.
    std::unique_ptr<QMimeData> copied(
        dataOf(ClientListDragAndDrop::ClientsMimeType, KeyedArchiver::archivedObjects(QList<ClientSpecPtr>{list.registry().clientSpecForId(ann)})));
    // The payload is well formed and names a client that could move into the group, yet it is
    // refused: no mimeData call of this outline has started a drag, and the content alone does not
    // count as one.
    QVERIFY(!list.filter()->dropMimeData(copied.get(), Qt::MoveAction, -1, -1, shownIndex(list, team.uniqueIdentifier())));

    // Asking for the mime data also starts the drag the model remembers, so each drop that is to
    // succeed needs a fresh call.
    std::unique_ptr<QMimeData> into(list.filter()->mimeData({shownIndex(list, ann)}));
    QVERIFY(list.filter()->dropMimeData(into.get(), Qt::MoveAction, 0, 0, shownIndex(list, team.uniqueIdentifier())));
    // The move is seen only when the service's change reaches the list, so the member count is
    // awaited, not read at once.
    QTRY_COMPARE(ClientListModel::groupOf(list.registry().entryForId(team.uniqueIdentifier()))->children().size(), 1);
    // Membership is held from both sides, the group's children and the client's parent, and both
    // must have changed.
    QVERIFY(list.registry().clientSpecForId(ann)->parent());
    // Each drop ends its drag: the same data does not move anything again.
    QVERIFY(!list.filter()->dropMimeData(into.get(), Qt::MoveAction, -1, -1, QModelIndex()));

    // Dropped between two top-level rows: out of the group.
    std::unique_ptr<QMimeData> out(list.filter()->mimeData({shownIndex(list, ann)}));
    // Row 1 with an invalid parent is the gap before the second top-level row. Only leaving the
    // group counts; the exact row is not checked.
    QVERIFY(list.filter()->dropMimeData(out.get(), Qt::MoveAction, 1, 0, QModelIndex()));
    QTRY_VERIFY(!list.registry().clientSpecForId(ann)->parent());
    // Checked without a further wait: when the client has lost its parent, the group must have
    // lost the child as well.
    QVERIFY(ClientListModel::groupOf(list.registry().entryForId(team.uniqueIdentifier()))->children().isEmpty());
}

void TestClientListDragAndDrop::projectsDropped_data()
{
    // The project list shows the clients in shown, and dropped says how the payload is made. A
    // rule is the key of a permission setting switched on before the drop, empty for none. The
    // last column lists the alerts expected, in order.
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("dropped");
    QTest::addColumn<QString>("rule");
    QTest::addColumn<bool>("moved");
    QTest::addColumn<QStringList>("said");

    const QStringList serverError{u"alert:Server Error"_s};
    const QStringList restricted{u"alert:Restricted Permission"_s};
    QTest::newRow("onto another client") << u"lee"_s << u"ann"_s << u"dragged"_s << QString() << true << QStringList();
    QTest::newRow("onto another client both shown") << u"lee and ann"_s << u"ann"_s << u"dragged"_s << QString() << true << QStringList();
    // This row and the three after it are refused while the drag is still over the row, so no drop
    // is delivered and no alert is shown. The permission rows further down are refused only at the
    // drop, and the user is told why.
    QTest::newRow("onto their own client") << u"lee"_s << u"lee"_s << u"dragged"_s << QString() << false << QStringList();
    QTest::newRow("onto All Clients") << u"lee"_s << u"all"_s << u"dragged"_s << QString() << false << QStringList();
    QTest::newRow("onto a group") << u"lee"_s << u"team"_s << u"dragged"_s << QString() << false << QStringList();
    QTest::newRow("junk under the projects' type") << u"lee"_s << u"ann"_s << u"junk"_s << QString() << false << QStringList();
    // The list's own copy says whose the project is.
    QTest::newRow("copies naming another owner") << u"lee"_s << u"ann"_s << u"forged"_s << QString() << true << QStringList();
    QTest::newRow("a project the list does not show") << u"lee"_s << u"ann"_s << u"unknown"_s << QString() << false << QStringList();
    // The payload names Barn two times, but it moves once: Ann ends with one project, as in the
    // plain row.
    QTest::newRow("the same project twice") << u"lee"_s << u"ann"_s << u"twice"_s << QString() << true << QStringList();
    // Moving a project takes it from one client and adds it to another, so either of the two rules
    // is enough to stop it.
    QTest::newRow("rules forbid taking projects out") << u"lee"_s << u"ann"_s << u"dragged"_s << u"deleteProjects"_s << false << restricted;
    QTest::newRow("rules forbid adding projects") << u"lee"_s << u"ann"_s << u"dragged"_s << u"createProjects"_s << false << restricted;
    // Refused by the client the service no longer has: Lee's project never left.
    QTest::newRow("onto a client the service lost") << u"lee"_s << u"lost"_s << u"dragged"_s << QString() << false << serverError;
}

// Projects dragged from the project list onto another client move there through the real
// service, which pushes the removal, the insert and both clients' status; every refused
// drop leaves each client's projects, their order, status and rows as they were.
void TestClientListDragAndDrop::projectsDropped()
{
    QFETCH(QString, shown);
    QFETCH(QString, target);
    QFETCH(QString, dropped);
    QFETCH(QString, rule);
    QFETCH(bool, moved);
    QFETCH(QStringList, said);

    // These hooks stay current for the rest of the test, and the permission rule set further down
    // goes to whichever hooks are current.
    ShellInterfaceHooks shellHooks;
    ScopedHook<InterfaceHooks> shellHooksHook(shellHooks);
    ClientListController list;
    ProjectListController projects;
    const auto [lee, ann] = serveLeeAndAnn(list);
    QVERIFY(!lee.isEmpty());
    const NetClientGateway gateway = NetClientController::sharedInstance().gateway();
    ClientGroup team;
    team.setName(u"Team"_s);
    gateway.insertClientGroup(team);
    // The group must be in the list before its row can serve as a target.
    QTRY_VERIFY(list.registry().contains(team.uniqueIdentifier()));
    // Barn, the first of Lee's, is the only open one.
    const QString barn = ProjectsTest::makeProject(lee, {u"Barn"_s, u"1"_s, ProjectSpec::Open, {}});
    // A closed project beside the open one makes the move visible in the status: with Barn, Lee
    // has open work, and with Site alone Lee is settled.
    const QString site = ProjectsTest::makeProject(lee, {u"Site"_s, u"2"_s, ProjectSpec::Closed, {}});
    QVERIFY(!barn.isEmpty() && !site.isEmpty());
    QList<ClientSpecPtr> listed{ClientListController::clientSpecForId(lee)};
    if (shown == u"lee and ann"_s)
        listed.append(ClientListController::clientSpecForId(ann));
    // The project list must show Lee before the drag, because the mime data is made from one of
    // its rows. Two projects are expected even when Ann is shown, since she has none yet.
    projects.setCurrentClients(listed);
    QCOMPARE(projects.projects().size(), 2);
    // Asks the service, not the list on screen, and keeps its order, because a refused drop must
    // not reorder the projects. No answer counts as no projects.
    const auto identifiersOf = [&](const QString &client) {
        QStringList identifiers;
        for (const auto &project : gateway.projectSpecsForClientWithId(client).value_or(QList<ProjectSpecPtr>()))
            identifiers.append(project->uniqueIdentifier());
        return identifiers;
    };
    // Each row of the project list is written as project@client, so that a change of owner shows
    // as well: barn@lee becomes barn@ann. The rows are sorted, which leaves the table's own order
    // out of the comparison.
    const auto rows = [&] {
        QStringList identifiers;
        for (const auto &project : projects.projects())
            identifiers.append(project->uniqueIdentifier() + u'@' + (project->delegate() ? project->delegate()->uniqueIdentifier() : QString()));
        identifiers.sort();
        return identifiers;
    };
    const auto statusOf = [](const QString &client) { return ClientListController::clientSpecForId(client)->clientStatus(); };
    QCOMPARE(identifiersOf(lee), (QStringList{barn, site}));
    QCOMPARE(statusOf(lee), int(ClientListEntry::OpenWork));
    QCOMPARE(statusOf(ann), int(ClientListEntry::NoProjects));
    // Kept for the refused drops, after which the list must show exactly the same pairs.
    const QStringList rowsBefore = rows();

    // Barn as the table drags it, or as another program might paste it.
    const QModelIndex barnRow = projects.model()->index(projects.model()->rowOf(barn), 0);
    std::unique_ptr<QMimeData> data(projects.model()->mimeData({barnRow}));
    QVERIFY(data);
    // The altered payloads start from a real one that is read back, changed in one point and
    // archived again, so that they differ from a true drag in that point only.
    if (dropped == u"forged"_s || dropped == u"unknown"_s || dropped == u"twice"_s) {
        std::optional<QList<ProjectSpecPtr>> copies = DraggedProjects::read(*data);
        QVERIFY(copies && copies->size() == 1);
        if (dropped == u"forged"_s)
            copies->first()->setClientIdentifier(u"nobody"_s);
        else if (dropped == u"unknown"_s) {
            // A new project that claims Lee as its client. Lee is in the list, but this project is
            // not among those shown, so there is nothing to move.
            auto stranger = std::make_shared<ProjectSpec>();
            stranger->setClientIdentifier(lee);
            copies->replace(0, stranger);
        } else
            copies->append(copies->first());
        data.reset(dataOf(DraggedProjects::MimeType, KeyedArchiver::archivedObjects(*copies)));
    } else if (dropped == u"junk"_s) {
        // The right type with unreadable content, so the type alone must not make the drop
        // possible.
        data.reset(dataOf(DraggedProjects::MimeType, QByteArray("bplist00 not projects")));
    }
    QVERIFY(data);
    // Set only now, so that a rule against creating projects does not touch Barn and Site, which
    // the test has to make first.
    if (!rule.isEmpty())
        InterfaceHooks::current().setPermissionSettings({{rule, true}});

    // Takes the place of the user interface: alerts are recorded in said and answered from the
    // script, where a real one would wait for a click.
    ScriptedAnswers answers;
    ScopedHook<UserInterfaceServices> answerHook(answers);
    bool accepted = false;
    // Such a client has no row to drop on, so this case calls the drag and drop object directly.
    if (target == u"lost"_s) {
        // A copy of a client the outline still showed after the service lost it.
        ClientListDragAndDrop dragAndDrop(list);
        auto lost = std::make_shared<ClientSpec>();
        // The drop looks possible at this stage. The refusal comes with acceptDrop, which is also
        // where the alert is shown.
        QVERIFY(dragAndDrop.canDrop(*data, lost));
        accepted = dragAndDrop.acceptDrop(*data, lost);
    } else {
        const QString targetId = target == u"lee"_s ? lee
            : target == u"ann"_s                    ? ann
            : target == u"team"_s                   ? team.uniqueIdentifier()
                                                    : u"all_client_identifier"_s;
        const QModelIndex onto = shownIndex(list, targetId);
        QVERIFY(onto.isValid());
        // The permission rules are left out on purpose. With a rule against taking projects out,
        // droppable is true while moved is false: the row invites the drop, and the drop is then
        // refused with an alert.
        const bool droppable = (dropped != u"junk"_s && dropped != u"unknown"_s) && target == u"ann"_s;
        QCOMPARE(list.filter()->canDropMimeData(data.get(), Qt::CopyAction, -1, -1, onto), droppable);
        // Dropped as the project table's drag arrives: a copy, onto the row.
        ShownList onScreen(list);
        // The row's rectangle is used as the drop position, so the window has to be on screen and
        // laid out first.
        QVERIFY(QTest::qWaitForWindowExposed(&onScreen.window));
        accepted = dropOnto(*list.outlineView(), onto, *data);
    }
    QCOMPARE(accepted, moved);
    QCOMPARE(answers.said, said);

    if (moved) {
        QCOMPARE(identifiersOf(lee), QStringList{site});
        QCOMPARE(identifiersOf(ann), QStringList{barn});
        // Read from the stored project as well, because the client's list of projects and the
        // project's own client identifier must both have changed.
        const ProjectPtr stored = Project::loadProjectWithId(barn);
        QVERIFY(stored);
        QCOMPARE(stored->clientIdentifier(), ann);
        // Lee kept a closed project only; Ann got an open one.
        QCOMPARE(statusOf(lee), int(ClientListEntry::Settled));
        QCOMPARE(statusOf(ann), int(ClientListEntry::OpenWork));
        // A list showing Ann's projects too keeps Barn, now under Ann.
        QStringList expected{site + u'@' + lee};
        if (shown == u"lee and ann"_s)
            expected.append(barn + u'@' + ann);
        // Sorted like the result of rows(); identifiers are generated, so the order in which they
        // were added here means nothing.
        expected.sort();
        QCOMPARE(rows(), expected);
    } else {
        // The order is compared too: a project that was taken out and put back at the end would
        // give Site before Barn and fail.
        QCOMPARE(identifiersOf(lee), (QStringList{barn, site}));
        QVERIFY(identifiersOf(ann).isEmpty());
        const ProjectPtr stored = Project::loadProjectWithId(barn);
        QVERIFY(stored);
        QCOMPARE(stored->clientIdentifier(), lee);
        QCOMPARE(statusOf(lee), int(ClientListEntry::OpenWork));
        QCOMPARE(statusOf(ann), int(ClientListEntry::NoProjects));
        QCOMPARE(rows(), rowsBefore);
    }
}

void TestClientListDragAndDrop::projectFilesDropped()
{
    ClientListController list;
    ServerController::sharedInstance().setupSameMachineService();
    ServerController::sharedInstance().loadClientDataWhenLaunched();
    NetClientController &client = NetClientController::sharedInstance();
    QVERIFY(client.setUpForSameMachine());
    QTRY_VERIFY(client.requestAllClients() && list.registry().contains(u"all_client_identifier"_s));
    client.gateway().createNewClientWithInfo({{ClientDetailsKeys::LastName, u"Lee"_s}});
    QString lee;
    QTRY_VERIFY([&] {
        for (const auto &each : list.nonGroupClients())
            if (each->lastName() == u"Lee"_s)
                lee = each->uniqueIdentifier();
        return !lee.isEmpty();
    }());

    // A saved project with a group of two events and a to-do.
    Project saved;
    // The project has identifiers on several levels: itself, an event group, the two events in it
    // and a to-do. Each level has to get new ones when the file is added.
    saved.setProjectName(u"Site visit"_s);
    auto group = std::make_shared<JobEventGroup>();
    group->insertInChildren(JobEventFactory::jobEventByType(0), 0);
    group->insertInChildren(JobEventFactory::jobEventByType(1), 1);
    saved.insertInJobEvents(group, 0);
    auto toDo = std::make_shared<ProjectToDo>();
    toDo->setName(u"Call back"_s);
    saved.insertInToDos(toDo, 0);
    // Confirms that the inserts took effect; otherwise the counts checked after the drop would not
    // show whether something was lost.
    QCOMPARE(group->children().size(), 2);
    QCOMPARE(saved.toDos().size(), 1);
    QTemporaryDir files;
    const QString projectFile = files.filePath(u"Site visit.juvo"_s);
    QVERIFY(PropertyList::writeFile(projectFile, saved.dictionary(), PropertyList::Format::Xml));
    // A well-formed property list without a project name, while the next file is cut off in the
    // middle of the XML. One fails by content, the other by syntax.
    const QString eventsOnly = files.filePath(u"events.plist"_s);
    QVERIFY(PropertyList::writeFile(eventsOnly, QVariantMap{{u"jobEvents"_s, QVariantList()}}, PropertyList::Format::Xml));
    const QString garbage = files.filePath(u"garbage.plist"_s);
    QVERIFY(PropertyList::writeBytes(garbage, QByteArray("<plist><dict><key>projectName</key>")));
    ShownList shown(list);
    QVERIFY(QTest::qWaitForWindowExposed(&shown.window));

    // Dropped twice from the file manager, copied or moved, with files that are no
    // project: two projects, nothing else. All Clients takes none. Each drop asks for
    // the whole list again, so the row is found anew.
    for (const Qt::DropAction action : {Qt::CopyAction, Qt::MoveAction}) {
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(projectFile), QUrl::fromLocalFile(eventsOnly), QUrl::fromLocalFile(garbage)});
        QVERIFY(!dropOnto(*list.outlineView(), shownIndex(list, u"all_client_identifier"_s), data, action));
        // One project file among the three is enough for the drop to be accepted; the other two
        // are passed over without spoiling it.
        QVERIFY(dropOnto(*list.outlineView(), shownIndex(list, lee), data, action));
    }
    const auto projects = client.gateway().projectSpecsForClientWithId(lee);
    QVERIFY(projects);
    // Two drops with one project file each give two projects; the other files add none.
    QCOMPARE(projects->size(), 2);
    // Starts with the five identifiers in the file. Each stored copy adds its own five, so the
    // list grows from 5 to 10 to 15, and one that is repeated anywhere fails at once.
    QStringList identifiers{saved.uniqueIdentifier(), group->uniqueIdentifier(), group->children().at(0)->uniqueIdentifier(),
                            group->children().at(1)->uniqueIdentifier(), toDo->uniqueIdentifier()};
    for (const auto &project : *projects) {
        QCOMPARE(project->projectName(), u"Site visit"_s);
        const ProjectPtr stored = Project::loadProjectWithId(project->uniqueIdentifier());
        QVERIFY(stored);
        QCOMPARE(stored->jobEvents().size(), 1);
        const JobEventPtr events = stored->jobEvents().first();
        QCOMPARE(events->children().size(), 2);
        QCOMPARE(stored->toDos().size(), 1);
        // Every identifier is new, and none is shared with the other copy or the file.
        for (const QString &identifier : {stored->uniqueIdentifier(), events->uniqueIdentifier(), events->children().at(0)->uniqueIdentifier(),
                                          events->children().at(1)->uniqueIdentifier(), stored->toDos().first()->uniqueIdentifier()}) {
            QVERIFY2(!identifiers.contains(identifier), qPrintable(identifier));
            identifiers.append(identifier);
        }
    }

    // A network client takes no files.
    class NetworkEdition : public ApplicationHooks
    {
    public:
        bool singleUserVersion() const override { return false; }
    } network;
    // Installed only now, after the single-user drops, and in force until the test ends.
    ScopedHook<ApplicationHooks> edition(network);
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(projectFile)});
    const QModelIndex onto = shownIndex(list, lee);
    QVERIFY(!dropOnto(*list.outlineView(), onto, data));
    // The model is called directly as well, so that the refusal does not depend on the view having
    // turned the drag away.
    QVERIFY(!list.filter()->dropMimeData(&data, Qt::CopyAction, -1, -1, onto));
}

void TestClientListDragAndDrop::formerFilesAndDocumentsDropped_data()
{
    // The three numbers say what one drop adds. A row of zeros means that the drop itself must be
    // refused.
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("projects");
    QTest::addColumn<int>("invoices");
    QTest::addColumn<int>("estimates");

    QTest::newRow("a former project file") << u"Shed.tovak"_s << 1 << 0 << 0;
    QTest::newRow("a former file of a class outside the list") << u"Foreign.tovak"_s << 0 << 0 << 0;
    QTest::newRow("an invoice folder") << u"March.invoice"_s << 0 << 1 << 0;
    QTest::newRow("an estimate folder") << u"Quote.invoice"_s << 0 << 0 << 1;
    // The folder is written like the others but with an empty document, whereas the next row's
    // folder has an Attributes file that is no property list.
    QTest::newRow("an invoice folder without its document") << u"Empty.invoice"_s << 0 << 0 << 0;
    QTest::newRow("a folder of something else") << u"Photos.invoice"_s << 0 << 0 << 0;
}

// The former product's project files and archived documents dropped from the file manager
// on a client, read by strict decoders; a document takes a fresh identifier, so the same
// folder dropped twice makes two.
void TestClientListDragAndDrop::formerFilesAndDocumentsDropped()
{
    QFETCH(QString, file);
    QFETCH(int, projects);
    QFETCH(int, invoices);
    QFETCH(int, estimates);
    ClientListController list;
    const auto [lee, ann] = serveLeeAndAnn(list);
    QVERIFY(!lee.isEmpty());
    QTemporaryDir files;
    QString path = files.filePath(file);
    QString documentId;
    // These sample files are not made here: JUVO_FORMER_DATA has to name the folder that holds
    // them, and the check below fails when they are not found.
    if (file.endsWith(u".tovak"_s)) {
        path = QDir(qEnvironmentVariable("JUVO_FORMER_DATA")).filePath(file);
        QVERIFY(QFileInfo::exists(path));
    } else if (file == u"Photos.invoice"_s) {
        QVERIFY(QDir().mkpath(path));
        QVERIFY(PropertyList::writeBytes(QDir(path).filePath(u"Attributes"_s), QByteArray("not a property list")));
    } else {
        ArchivedInvoice document(file == u"Empty.invoice"_s ? QByteArray() : QByteArray("{\\rtf1\\ansi Hello}"));
        // The invoice and estimate folders differ only in this flag, so it alone decides which of
        // the client's two lists receives the document.
        document.setIsEstimate(file == u"Quote.invoice"_s);
        document.setInvoiceNumberText(u"1042"_s);
        // Remembered so that the dropped copies can be told from the original. It stays empty in
        // the rows that write no document.
        documentId = document.uniqueIdentifier();
        QString error;
        QVERIFY2(document.writeToDiskAtPath(path, &error), qPrintable(error));
    }
    ShownList shown(list);
    QVERIFY(QTest::qWaitForWindowExposed(&shown.window));
    const bool made = projects + invoices + estimates > 0;
    // The drop is made twice to show that the second neither replaces the first nor is taken for a
    // duplicate, so each count below is twice that of the row: one invoice folder gives 2
    // invoices. The row is looked up in each round.
    for (int round = 0; round < 2; ++round) {
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(path)});
        QCOMPARE(dropOnto(*list.outlineView(), shownIndex(list, lee), data), made);
    }

    const auto held = NetClientController::sharedInstance().gateway().projectSpecsForClientWithId(lee);
    QVERIFY(held);
    QCOMPARE(held->size(), 2 * projects);
    // The first element may be read only when the row expects projects; otherwise the list is
    // empty.
    if (projects > 0)
        QCOMPARE(held->first()->projectName(), u"Shed"_s);
    // The service runs in this process, so the client object with its documents can be fetched
    // directly, and invoices and estimates are counted there.
    const auto client = std::dynamic_pointer_cast<Client>(Client::clientForId(lee));
    QVERIFY(client);
    QCOMPARE(client->invoices().size(), 2 * invoices);
    QCOMPARE(client->estimates().size(), 2 * estimates);
    // Begins with the original's identifier and collects each copy's, so a copy must differ from
    // the original and from the other copy.
    QStringList identifiers{documentId};
    for (const ArchivedInvoicePtr &document : client->invoices() + client->estimates()) {
        QCOMPARE(document->invoiceNumber(), u"1042"_s);
        QVERIFY(!identifiers.contains(document->uniqueIdentifier()));
        identifiers.append(document->uniqueIdentifier());
    }
    const auto other = std::dynamic_pointer_cast<Client>(Client::clientForId(ann));
    QVERIFY(other && other->invoices().isEmpty() && other->estimates().isEmpty());
}

void TestClientListDragAndDrop::foreignProjectFileOpened_data()
{
    // An answer of 1 agrees to the question and 0 cancels it. The rows that expect another alert
    // also use 1, so agreement alone can be seen not to add the project.
    QTest::addColumn<QString>("selected");
    QTest::addColumn<bool>("network");
    QTest::addColumn<bool>("readable");
    QTest::addColumn<int>("answer");
    QTest::addColumn<QStringList>("said");

    const QStringList asked{u"alert:Add Project?"_s};
    const QStringList chooseFirst{u"alert:Select a Client"_s};
    const QStringList refused{u"alert:Project Not Added"_s};
    QTest::newRow("added to the selected client") << u"lee"_s << false << true << 1 << asked;
    QTest::newRow("the question cancelled") << u"lee"_s << false << true << 0 << asked;
    // Unless exactly one client is selected, the user is told to choose one and is not asked about
    // adding, because it would be unclear where the project should go.
    QTest::newRow("two clients selected") << u"both"_s << false << true << 1 << chooseFirst;
    QTest::newRow("All Clients selected") << u"all"_s << false << true << 1 << chooseFirst;
    QTest::newRow("nothing selected") << QString() << false << true << 1 << chooseFirst;
    QTest::newRow("no project in the file") << u"lee"_s << false << false << 1 << refused;
    QTest::newRow("a network client") << u"lee"_s << true << true << 1 << refused;
}

// A project file the data does not hold is added to the one selected client only once the
// user agrees, with fresh identifiers, and only in the single-user edition.
void TestClientListDragAndDrop::foreignProjectFileOpened()
{
    QFETCH(QString, selected);
    QFETCH(bool, network);
    QFETCH(bool, readable);
    QFETCH(int, answer);
    QFETCH(QStringList, said);

    ClientListController list;
    const auto [lee, ann] = serveLeeAndAnn(list);
    QVERIFY(!lee.isEmpty());
    QTemporaryDir files;
    Project saved;
    QString path = writeProjectFile(files, saved);
    if (!readable) {
        path = files.filePath(u"cut short.juvo"_s);
        QVERIFY(PropertyList::writeBytes(path, QByteArray("<plist><dict><key>projectName</key>")));
    }
    // An empty value matches no branch and leaves the selection as it is after the list has
    // loaded.
    if (selected == u"lee"_s)
        QVERIFY(list.selectClientWithIdentifier(lee));
    else if (selected == u"all"_s)
        QVERIFY(list.selectClientWithIdentifier(u"all_client_identifier"_s));
    else if (selected == u"both"_s) {
        QVERIFY(list.selectClientWithIdentifier(lee));
        // Select without Clear adds Ann's row to the one already selected, where a plain selection
        // would replace Lee.
        list.outlineView()->selectionModel()->select(shownIndex(list, ann), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        QCOMPARE(list.selectedClients().size(), 2);
    }

    ScriptedAnswers answers;
    answers.answer = answer;
    ScopedHook<UserInterfaceServices> answerHook(answers);
    class NetworkEdition : public ApplicationHooks
    {
    public:
        bool singleUserVersion() const override { return false; }
    } networkEdition;
    // Optional, so that the network edition applies only to the rows that ask for it and can end
    // before the service is questioned below.
    std::optional<ScopedHook<ApplicationHooks>> edition;
    if (network)
        edition.emplace(networkEdition);

    // The project is added only when the question was asked and agreed to. In the row with nothing
    // selected the answer is 1 too, but the alert is another one, so this is false.
    const bool added = said == QStringList{u"alert:Add Project?"_s} && answer == 1;
    // Starts watching after the project file was written, so that it counts only what opening the
    // file causes.
    FileOpens opens(files.path());
    QCOMPARE(list.openProjectFile(path), added);
    QCOMPARE(answers.said, said);
    // Read once, whatever follows.
    QCOMPARE(opens.take(), QStringList{QFileInfo(path).fileName()});
    // Ends the network edition, if it was set, so that the result is read in the edition the
    // service was started in.
    edition.reset();
    const auto projects = NetClientController::sharedInstance().gateway().projectSpecsForClientWithId(lee);
    QVERIFY(projects);
    QCOMPARE(projects->size(), added ? 1 : 0);
    if (added) {
        const ProjectPtr stored = Project::loadProjectWithId(projects->first()->uniqueIdentifier());
        QVERIFY(stored);
        QCOMPARE(stored->projectName(), u"Site visit"_s);
        QCOMPARE(stored->toDos().size(), 1);
        // Both levels are compared with the project that was saved, as a new project with the old
        // to-do identifiers would share them with its source.
        QVERIFY(stored->uniqueIdentifier() != saved.uniqueIdentifier());
        QVERIFY(stored->toDos().first()->uniqueIdentifier() != saved.toDos().first()->uniqueIdentifier());
    }
    const auto others = NetClientController::sharedInstance().gateway().projectSpecsForClientWithId(ann);
    QVERIFY(others && others->isEmpty());
}

// A search item or file naming a project of the data selects its client and shows the
// project, whatever the project list's filters; nothing is added.
void TestClientListDragAndDrop::savedProjectOpened()
{
    ClientListController list;
    ProjectListController projects;
    const auto [lee, ann] = serveLeeAndAnn(list);
    QVERIFY(!lee.isEmpty());
    QTemporaryDir files;
    Project saved;
    // Adds the file without a drop and answers the number of projects made.
    QVERIFY(ProjectFileDrop::insertFromFiles({QUrl::fromLocalFile(writeProjectFile(files, saved))}, lee) == 1);
    const auto stored = NetClientController::sharedInstance().gateway().projectSpecsForClientWithId(lee);
    QVERIFY(stored && stored->size() == 1);
    // The identifier the data gave the new project, not the one in the file it came from; the item
    // below has to name this one.
    const QString identifier = stored->first()->uniqueIdentifier();
    const QString item = files.filePath(u"Site visit.juvomditem"_s);
    // The item holds nothing but the project's identifier, so the project can be found only in the
    // data and not read from the item.
    QVERIFY(PropertyList::writeFile(item, QVariantMap{{u"projectId"_s, identifier}}, PropertyList::Format::Xml));

    ScriptedAnswers answers;
    ScopedHook<UserInterfaceServices> answerHook(answers);
    // Another client selected, and only cancelled projects shown.
    QVERIFY(list.selectClientWithIdentifier(ann));
    // With this filter the project would stay out of sight even after its client is selected, so
    // opening it has to change the filter too.
    projects.filterProjects(ProjectFilter::ShowCancelled, true);
    QVERIFY(projects.projects().isEmpty());

    QVERIFY(DocumentOpener::openFile(item));
    QCOMPARE(list.selectedClients().size(), 1);
    QCOMPARE(ClientListModel::identifierOf(list.selectedClient()), lee);
    QVERIFY(projects.selectedProject());
    QCOMPARE(projects.selectedProject()->uniqueIdentifier(), identifier);
    // The filter has been switched to show all projects, which is what made the selection above
    // possible.
    QCOMPARE(projects.showProjectOptions().value(ProjectFilter::flagKey(ProjectFilter::ShowAll)).toInt(), 1);
    QVERIFY(answers.said.isEmpty());

    // The data's own file, opened with Ann selected again: the same project, nothing added.
    QVERIFY(list.selectClientWithIdentifier(ann));
    // Data files are named after the project's identifier. The file holds a complete project that
    // could be added again, so it has to be recognised as one the data already has.
    QVERIFY(DocumentOpener::openFile(QDir(Project::projectSavePath()).filePath(identifier + u".juvo"_s)));
    QCOMPARE(ClientListModel::identifierOf(list.selectedClient()), lee);
    QCOMPARE(projects.selectedProject()->uniqueIdentifier(), identifier);
    QCOMPARE(NetClientController::sharedInstance().gateway().projectSpecsForClientWithId(lee)->size(), 1);
    QVERIFY(answers.said.isEmpty());
}

// A project file whose save in place a crash cut short is finished through the log beside
// it before it is read: the name the save wrote, not the one before.
void TestClientListDragAndDrop::droppedFileFinishesItsLastSave()
{
    // The file is put together by hand, so the exact byte position of the name is known when it is
    // replaced below.
    const QByteArray head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n<key>projectName</key>\n<string>";
    const QByteArray tail = "</string>\n</dict>\n</plist>\n";
    QTemporaryDir files;
    const QString path = files.filePath(u"Site visit.juvo"_s);
    SplicedFile file;
    QString error;
    QVERIFY2(file.write(path, QByteArray(head + "Before" + tail), {}, &error), qPrintable(error));
    const qsizetype headLength = head.size();
    // The crash takes place in a child process. Killing it leaves the file and the log as they
    // were at that moment, while the test itself goes on.
    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        // The hook is set in the child only. After the fork the parent has its own memory, so its
        // later reads and writes are not affected.
        SplicedFile::setStepHook([](SplicedFile::Step step) {
            if (step == SplicedFile::Step::LogSynced)
                ::raise(SIGKILL);
        });
        // Two stretches of the old file are kept: the head, headLength bytes from 0, and the tail,
        // which starts at headLength + 6, behind the six letters of Before. Wanted also has six
        // letters, and the tail follows it at 6.
        file.write(path, "Wanted", {{0, 0, headLength}, {6, headLength + 6, tail.size()}}, nullptr);
        ::_exit(3);
    }
    int status = 0;
    // The parent reads the file only after the child is gone, so the two never work on it at the
    // same time.
    QCOMPARE(::waitpid(child, &status, 0), child);
    // If the hook did not fire, the child would leave through _exit(3), which is no signal, and
    // the checks below would say nothing about a save cut short.
    QVERIFY2(WIFSIGNALED(status), "the save in place was never cut short");
    // Reads the file without regard to the log and still finds the old name, which shows that the
    // save was pending. It has to come before the next call, which completes the save.
    QVERIFY(PropertyList::readFile(path).value_or(QVariant()).toMap().value(u"projectName"_s) == u"Before"_s);
    const std::optional<QVariantMap> dictionary = ProjectFileDrop::readProjectFile(path, &error);
    QVERIFY2(dictionary, qPrintable(error));
    QCOMPARE(dictionary->value(u"projectName"_s).toString(), u"Wanted"_s);
}

// The class with Q_OBJECT is declared in this source file and not in a header, so its generated
// code has to be included here, after the class.
QTEST_MAIN(TestClientListDragAndDrop)
#include "tst_clientlistdraganddrop.moc"
