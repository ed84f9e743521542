/*
 * Sends named pushes through a NetPushDispatch that NetClientPushes has installed its handlers on,
 * and checks which calls arrive at a set of recording panes. Helpers at the top build the
 * payloads, as plain archives or encrypted under a role. Table rows pair a push and its values
 * with the calls expected at once, the calls expected after a delay and the answer. Pane calls,
 * service requests and notifications land in one text list, so their order is checked too. A
 * separate test covers the conflict dialog, where the identifier tables must stay untouched while
 * it runs.
 */
#include "NetPaneTestSupport.h"
#include "tests/model/ActivityTestSupport.h"
#include "tests/transfer/SpecTestSupport.h"

#include "foundation/objects/DataManager.h"
#include "foundation/plist/KeyedArchiver.h"
#include "model/jobevents/JobEventFactory.h"
#include "model/jobevents/JobEventGroup.h"
#include "model/jobevents/TimedJobEvent.h"
#include "model/projects/ProjectToDo.h"
#include "network/client/NetClientPushes.h"
#include "network/wire/NetClientProtocal.h"
#include "network/wire/ZYREncrypt.h"
#include "transfer/jobevents/JobEventSpecFactory.h"

#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

using Role = ZYREncrypt::Role;
using PaneTest::client;
using PaneTest::encrypted;

// The parameter type decides what the variant holds: a derived pointer converts to ArchivablePtr
// first, so lists built from clients, projects, templates or payments carry the same metatype.
QVariant wrapped(const ArchivablePtr &object)
{
    return QVariant::fromValue(object);
}

// The default role is the one the client pushes in the table succeed with; passing another role
// produces the payload for the wrong password row.
QByteArray clients(const QStringList &identifiers, Role role = Role::ClientList)
{
    QVariantList list;
    for (const QString &identifier : identifiers)
        list.append(wrapped(client(identifier)));
    return encrypted(list, role);
}

// A plain archive whose single key is the identifier, enough for the pushes that carry one project
// unencrypted. The same bytes seed the current project in the test body.
QByteArray project(const QString &identifier)
{
    return FakeArchive(ProjectSpec::ArchiveClassName, {{u"uniqueIdentifier"_s, identifier}}).data();
}

// Takes a detour through ProjectSpec::initWithData so that the list holds real spec objects, then
// encrypts the whole list once rather than project by project.
QByteArray projects(const QStringList &identifiers, Role role = Role::Project)
{
    QVariantList list;
    for (const QString &identifier : identifiers)
        list.append(wrapped(ProjectSpec::initWithData(project(identifier))));
    return encrypted(list, role);
}

// Returns the concrete spec, so callers can take data() for a push with a single event, collect
// several into a list, or place one among the shown events.
std::shared_ptr<JobEventGroupSpec> jobEvent(const QString &identifier)
{
    auto spec = std::make_shared<JobEventGroupSpec>();
    spec->setUniqueIdentifier(identifier);
    return spec;
}

// The factory makes the payload here and no role is involved, unlike the client and project lists.
QByteArray jobEvents(const QStringList &identifiers)
{
    QList<JobEventGroupSpecPtr> list;
    for (const QString &identifier : identifiers)
        list.append(jobEvent(identifier));
    return JobEventSpecFactory::dataWithJobEvents(list);
}

// Archives the object directly, neither wrapped in a variant nor encrypted, because the to-do
// pushes carry one object and not a list.
QByteArray toDo(const QString &identifier)
{
    ProjectToDo toDo;
    toDo.setUniqueIdentifier(identifier);
    return KeyedArchiver::archivedData(toDo);
}

QByteArray file(const QString &identifier)
{
    AssociatedFile file;
    file.setUniqueIdentifier(identifier);
    return KeyedArchiver::archivedData(file);
}

// Shared, because the same helper fills the pane's shown templates and, dereferenced, gives the
// archive of a single template.
std::shared_ptr<JUVTemplate> jobTemplate(const QString &identifier)
{
    auto made = std::make_shared<JUVTemplate>();
    made->setUniqueIdentifier(identifier);
    return made;
}

// Archived without encryption, so the template rows have no wrong password case.
QByteArray templates(const QStringList &identifiers)
{
    QVariantList list;
    for (const QString &identifier : identifiers)
        list.append(wrapped(jobTemplate(identifier)));
    return KeyedArchiver::archivedValue(list);
}

std::shared_ptr<JUVPayment> payment(const QString &identifier)
{
    auto made = std::make_shared<JUVPayment>();
    made->setUniqueIdentifier(identifier);
    return made;
}

// Payments by identifier; an empty identifier stands for the list's null placeholder.
QByteArray payments(const QStringList &identifiers, Role role = Role::AccountActivity)
{
    // An invalid variant keeps its position in the list: {a9, "", a1} becomes three entries with a
    // null in the middle.
    QVariantList list;
    for (const QString &identifier : identifiers)
        list.append(identifier.isEmpty() ? QVariant() : wrapped(payment(identifier)));
    return encrypted(list, role);
}

// Encrypts the bare object, not a list of one, which is the shape the insert and single replace
// pushes are given.
QByteArray onePayment(const QString &identifier, Role role = Role::AccountActivity)
{
    return encrypted(wrapped(payment(identifier)), role);
}

// The identifier is fixed to g1, and the presets row expects exactly that name in the recorded
// call.
QByteArray presets()
{
    auto preset = std::make_shared<JobEventGroup>();
    preset->setUniqueIdentifier(QStringLiteral("g1"));
    return KeyedArchiver::archivedValue(QVariantList{wrapped(preset)});
}

// Turns row values into the CBOR arguments of a push, keeping their order. Bytes, strings and
// booleans keep their type and the rest goes through toLongLong, so a value of some other type
// that has no integer form would silently arrive as 0.
QCborArray arguments(const QVariantList &values)
{
    QCborArray array;
    for (const QVariant &value : values) {
        // The test is on the stored type, not on content, so QByteArray() and QString() still
        // travel as empty bytes and an empty string. The rows for absent data and for no project
        // depend on that.
        if (value.typeId() == QMetaType::QByteArray)
            array.append(value.toByteArray());
        else if (value.typeId() == QMetaType::QString)
            array.append(value.toString());
        else if (value.typeId() == QMetaType::Bool)
            array.append(value.toBool());
        else
            array.append(value.toLongLong());
    }
    return array;
}

} // namespace

class TestNetClientPushes : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // QtTest runs this once, ahead of the data function that already builds archives, so the
    // archive classes are registered before any payload is made or read.
    void initTestCase()
    {
        ClientSpec::registerArchiveClasses();
        JobEventSpecFactory::registerArchiveClasses();
        JobEventFactory::registerArchiveClasses();
        ProjectToDo::registerArchiveClass();
        AssociatedFile::registerArchiveClass();
        JUVTemplate::registerArchiveClass();
        JUVPayment::registerArchiveClasses();
        Project::registerArchiveClass();
    }

    // One push in: the calls of the panes at once, those after the push's delay, and the
    // push's own answer.
    void pushReachesItsPane_data()
    {
        // The row lambda streams its values in this column order; changing one means changing the
        // other, and QFETCH finds the columns by these names.
        QTest::addColumn<QString>("push");
        QTest::addColumn<QVariantList>("values");
        QTest::addColumn<QStringList>("atOnce");
        QTest::addColumn<QStringList>("later");
        QTest::addColumn<QVariant>("answer");

        const QVariant yes(true);
        const QVariant no(false);
        // Being invalid, this marks a push whose result must be null. That differs from false,
        // which is a real answer and is compared as a value.
        const QVariant none;
        auto row = [](const char *name, const char *push, const QVariantList &values, const QStringList &atOnce, const QStringList &later,
                      const QVariant &answer) { QTest::newRow(name) << QString::fromLatin1(push) << values << atOnce << later << answer; };

        // Clients
        row("clients", "setClients:", {clients({u"c1"_s, u"c2"_s})}, {u"clients.setClients(c1,c2)"_s}, {u"clients.selectLastSelectedClients()"_s}, yes);
        // An encrypted empty list is a valid payload: the pane gets an empty set, the selection
        // step still follows later and the answer is true. Empty bytes, in the next row, clear the
        // pane, schedule nothing and answer false.
        row("clients, empty list", "setClients:", {clients({})}, {u"clients.setClients()"_s}, {u"clients.selectLastSelectedClients()"_s}, yes);
        row("clients, none", "setClients:", {QByteArray()}, {u"clients.removeAllClients()"_s}, {}, no);
        // A list that cannot be decrypted leaves the pane as it was, whereas empty bytes clear it;
        // both answer false.
        row("clients, wrong password", "setClients:", {clients({u"c1"_s}, Role::Project)}, {}, {}, no);
        row("client changed", "clientChanged:", {encrypted(wrapped(client(u"c1"_s)), Role::ClientList)}, {u"clients.clientChanged(c1)"_s}, {}, yes);
        row("client replaced", "replaceClientWithId:withClient:", {u"old"_s, client(u"c2"_s)->data()}, {u"clients.replaceClientWithId(old,c2)"_s}, {}, yes);
        row("client inserted", "insertInClientSpecs:atIndex:", {client(u"c1"_s)->data(), 3}, {u"clients.insertInClientSpecs(c1,3,0)"_s}, {}, yes);
        row("client removed", "removeInClientSpecsClientWithId:atIndex:", {u"c1"_s, 2}, {u"clients.removeInClientSpecsClientWithId(c1,2)"_s}, {}, yes);
        row("invoice history", "setArchivedInvoices:forClientWithId:", {QByteArray("inv"), u"c1"_s}, {u"clients.openInvoiceHistoryWithInvoices(inv,c1)"_s}, {},
            yes);
        // Served by the callback handed to install() and not by a pane; the true it returns
        // becomes the push's answer.
        row("all clients again", "requestAllClients", {}, {u"service.requestAllClients()"_s}, {}, yes);

        // Projects
        row("projects", "setProjects:forClientWithId:", {projects({u"p1"_s, u"p2"_s, u"p3"_s}), u"c1"_s},
            {u"projects.insertInProjectSpecs(p1,0,1)"_s, u"projects.insertInProjectSpecs(p2,1,1)"_s, u"projects.insertInProjectSpecs(p3,2,0)"_s}, {}, yes);
        // Three projects give inserts at 0, 1 and 2 whose last number is 1, 1 and 0, so it drops
        // to 0 on the final one. An empty list makes no insert, and the totals field is updated
        // directly instead.
        row("projects, empty list", "setProjects:forClientWithId:", {projects({}), u"c1"_s}, {u"projects.updateProjectTotalsField()"_s}, {}, yes);
        // Unlike the client list, absent project data touches nothing, not even the totals.
        row("projects, none", "setProjects:forClientWithId:", {QByteArray(), u"c1"_s}, {}, {}, no);
        row("projects, wrong password", "setProjects:forClientWithId:", {projects({u"p1"_s}, Role::ClientList), u"c1"_s}, {}, {}, no);
        row("project inserted", "insertProject:inClientWithId:atIndex:", {project(u"p1"_s), u"c1"_s, 4}, {u"projects.insertInProjectSpecs(p1,4,0)"_s}, {}, yes);
        row("project removed", "removeProjectWithId:inClientWithId:atIndex:", {u"p1"_s, u"c1"_s, 2}, {u"projects.removeInProjectSpecs(p1,2)"_s}, {}, yes);
        row("project changed", "projectChanged:inClientWithId:", {project(u"p1"_s), u"c1"_s}, {u"projects.projectChanged(p1,c1)"_s}, {}, yes);

        // Job events
        row("job event replaced", "replaceJobEventWithId:inParentWithId:atIndex:withNewEvent:", {u"j1"_s, u"g1"_s, 2, jobEvent(u"j2"_s)->data()},
            {u"jobEvents.replaceJobEvent(j1,g1,2,j2)"_s}, {u"jobEvents.refreshCurrentProject()"_s}, yes);
        // Without a new event the delayed refresh must stay out as well, which the wait at the end
        // of the test body confirms.
        row("job event replaced, none", "replaceJobEventWithId:inParentWithId:atIndex:withNewEvent:", {u"j1"_s, u"g1"_s, 2, QByteArray()}, {}, {}, no);
        row("job event inserted", "insertInJobEvents:inParentWithId:atIndex:inProjectWithId:", {jobEvent(u"j1"_s)->data(), u"g1"_s, 0, u"p1"_s},
            {u"jobEvents.insertInJobEvents(j1,g1,0,p1,0)"_s}, {}, yes);
        // The longer push name carries the flag that ends the recorded call as 1; the shorter one
        // above yields 0.
        row("job event inserted, more coming",
            "insertInJobEvents:inParentWithId:atIndex:inProjectWithId:moreComing:", {jobEvent(u"j1"_s)->data(), u"g1"_s, 0, u"p1"_s, true},
            {u"jobEvents.insertInJobEvents(j1,g1,0,p1,1)"_s}, {}, yes);
        row("job event removed", "removeInJobEvents:inParentWithId:atIndex:inProjectWithId:", {u"j1"_s, u"g1"_s, 0, u"p1"_s},
            {u"jobEvents.removeInJobEvents(j1,g1,0,p1)"_s}, {}, yes);
        row("job events of the current project", "setJobEvents:forProjectSpecWithId:", {jobEvents({u"j1"_s, u"j2"_s}), u"p1"_s},
            {u"jobEvents.setJobEvents(j1,j2;p1)"_s}, {}, yes);
        // The current project is p1, so events for p9 are dropped and the answer is false.
        row("job events of another project", "setJobEvents:forProjectSpecWithId:", {jobEvents({u"j1"_s}), u"p9"_s}, {}, {}, no);
        row("job events, none", "setJobEvents:forProjectSpecWithId:", {QByteArray(), u"p1"_s}, {}, {}, no);
        // This identifier is among the pane's shown events and j9 in the next row is not. The
        // second word of the recorded call tells the two cases apart.
        row("timer of a shown event", "toggleTimerOnEvent:", {jobEvent(u"shown"_s)->data()}, {u"jobEvents.startTimer(shown,shown)"_s}, {}, none);
        row("timer of another event", "toggleTimerOnEvent:", {jobEvent(u"j9"_s)->data()}, {u"jobEvents.startTimer(j9,pushed)"_s}, {}, none);
        // The explicit ArchivablePtr does the work of wrapped(): without it the variants would
        // hold pointers to UserLogSpec, a different metatype.
        row("user log", "setUserLog:forJobEventWithId:forProjectWithId:",
            {KeyedArchiver::archivedValue(QVariantList{QVariant::fromValue<ArchivablePtr>(std::make_shared<UserLogSpec>()),
                                                       QVariant::fromValue<ArchivablePtr>(std::make_shared<UserLogSpec>())}),
             u"j1"_s, u"p1"_s},
            {u"eventLog.setUserLog(log,log)"_s}, {}, yes);
        // An archived null is not the same as empty bytes: it reaches the pane as an empty log and
        // is answered with true.
        row("user log of an event that keeps none",
            "setUserLog:forJobEventWithId:forProjectWithId:", {KeyedArchiver::archivedValue(QVariant()), u"j1"_s, u"p1"_s}, {u"eventLog.setUserLog()"_s}, {},
            yes);
        row("keep server object", "keepServerObject:comparedTo:", {QByteArray("a"), QByteArray("b")}, {}, {}, QVariant(qint64(0)));

        // To-dos and associated files
        row("to-do inserted", "insertToDo:atIndex:", {toDo(u"t1"_s), 1}, {u"toDos.insertInToDosFromServer(t1,1)"_s}, {}, none);
        row("to-do removed", "removeToDo:atIndex:", {toDo(u"t1"_s), 1}, {u"toDos.removeInToDosFromServer(t1,1)"_s}, {}, none);
        row("to-do replaced", "replaceToDoWithId:withToDo:", {u"t1"_s, toDo(u"t2"_s)}, {u"toDos.replaceToDoWithIdFromServer(t1,t2)"_s}, {}, none);
        // Here absent data is passed on to the pane, unlike the job event replacement, which stops
        // before it.
        row("to-do replaced, none", "replaceToDoWithId:withToDo:", {u"t1"_s, QByteArray()}, {u"toDos.replaceToDoWithIdFromServer(t1,none)"_s}, {}, none);
        row("server to-dos", "setUsesServerToDoItems:", {true}, {u"toDos.setUsesServerToDoItems(1)"_s}, {}, none);
        row("file inserted", "insertAssociatedFile:atIndex:inProjectWithId:", {file(u"f1"_s), 0, u"p1"_s}, {u"files.addAssociatedFile(f1,0)"_s}, {}, none);
        row("file inserted in another project", "insertAssociatedFile:atIndex:inProjectWithId:", {file(u"f1"_s), 0, u"p9"_s}, {}, {}, none);
        // Neither another project's identifier nor an empty one matches the current p1, so the
        // file is not shown.
        row("file inserted in no project", "insertAssociatedFile:atIndex:inProjectWithId:", {file(u"f1"_s), 0, QString()}, {}, {}, none);
        row("file removed", "removeAssociatedFile:atIndex:", {file(u"f1"_s), 3}, {u"files.removeAssociatedFile(f1,3)"_s}, {}, none);
        row("file replaced", "replaceAssociatedFileWithId:withFile:", {u"f1"_s, file(u"f2"_s)}, {u"files.replaceAssociatedFileWithId(f1,f2)"_s}, {}, none);

        // Account activities
        row("activities", "setAccountActivities:", {payments({u"a1"_s, u"a2"_s})}, {u"billing.setAccountActivities(a1,a2)"_s}, {}, none);
        row("activities, none", "setAccountActivities:", {QByteArray()}, {u"billing.setAccountActivities(none)"_s}, {}, none);
        // The one activity push whose pane call comes after the delay, hence the empty list of
        // immediate calls.
        row("activity inserted", "insertAccountActivity:withClientId:", {onePayment(u"a3"_s), u"c1"_s}, {}, {u"billing.addAccountActivity(a3)"_s}, none);
        row("activity inserted, undecryptable", "insertAccountActivity:withClientId:", {onePayment(u"a3"_s, Role::Project), u"c1"_s}, {}, {}, none);
        // The shown activities are a1 and a2, so a2 is found by identifier at index 1 and replaced
        // there.
        row("activity replaced", "replaceAccountActivityWithData:", {onePayment(u"a2"_s)}, {u"billing.replaceObjectInAccountActivitiesAtIndex(1,a2)"_s}, {},
            none);
        row("activity replaced, not shown", "replaceAccountActivityWithData:", {onePayment(u"a9"_s)}, {}, {}, none);
        // Entries are matched one by one: a9 is not shown, the null is passed over, and a1 sits at
        // index 0, leaving a single replacement.
        row("activities replaced", "replaceAccountActivitiesWithData:", {payments({u"a9"_s, QString(), u"a1"_s})},
            {u"billing.replaceObjectInAccountActivitiesAtIndex(0,a1)"_s}, {}, none);
        row("archived invoice changed", "replaceArchivedInvoiceWithId:inClientWithId:withArchivedInvoice:", {u"i1"_s, u"c1"_s, QByteArray("doc")},
            {u"posted(archivedInvoiceChanged,doc)"_s}, {}, none);
        // The notification goes out even with empty data, so the text after the comma is empty.
        row("archived invoice changed, none", "replaceArchivedInvoiceWithId:inClientWithId:withArchivedInvoice:", {u"i1"_s, u"c1"_s, QByteArray()},
            {u"posted(archivedInvoiceChanged,)"_s}, {}, none);
        row("archived invoice removed", "removeArchivedInvoiceWithId:isEstimate:", {u"i1"_s, true}, {}, {}, none);

        // Templates
        row("templates", "setTemplates:", {templates({u"t1"_s, u"t2"_s})}, {u"templates.setTemplates(t1,t2)"_s}, {}, none);
        row("templates, none", "setTemplates:", {QByteArray()}, {u"templates.setTemplates(none)"_s}, {}, none);
        // The push brings no index; with t1 and t2 already shown, the new template is expected at
        // the front.
        row("template inserted", "insertTemplateWithData:", {KeyedArchiver::archivedData(*jobTemplate(u"t3"_s))},
            {u"templates.insertObjectInTemplatesAtIndex(t3,0)"_s}, {}, none);
        row("template inserted, none", "insertTemplateWithData:", {QByteArray()}, {}, {}, none);
        row("template replaced", "replaceTemplateWithData:", {KeyedArchiver::archivedData(*jobTemplate(u"t2"_s))},
            {u"templates.replaceObjectInTemplatesAtIndex(1,t2)"_s}, {}, none);
        row("template replaced, not held", "replaceTemplateWithData:", {KeyedArchiver::archivedData(*jobTemplate(u"t9"_s))}, {}, {}, none);

        // Presets
        row("presets", "setUsesServerJobEvents:archivedCustomJobEvents:", {true, presets()},
            {u"presets.setUsesServerJobEvents(1)"_s, u"presets.setServerCustomJobEvents(g1)"_s}, {}, none);
    }

    void pushReachesItsPane()
    {
        QFETCH(QString, push);
        QFETCH(QVariantList, values);
        QFETCH(QStringList, atOnce);
        QFETCH(QStringList, later);
        QFETCH(QVariant, answer);

        RecordingPanes panes;
        // These four assignments are the state the rows count on: project p1 as current, one shown
        // event, and two activities and two templates whose positions give the expected indexes.
        panes.currentProject = ProjectSpec::initWithData(project(u"p1"_s));
        panes.shownJobEvents = {jobEvent(u"shown"_s)};
        panes.shownActivities = {payment(u"a1"_s), payment(u"a2"_s)};
        panes.shownTemplates = {jobTemplate(u"t1"_s), jobTemplate(u"t2"_s)};
        const ScopedPanes installed(panes);
        QObject observer;
        // Records the notification in the same list as the pane calls, so a row can expect either
        // kind. The payload is looked up under the notification's own name.
        NotificationCenter::defaultCenter().addObserver(&observer, NetClientPushes::ArchivedInvoiceChanged, nullptr, [&](const Notification &note) {
            panes.record(u"posted(%1,%2)"_s.arg(note.name, QString::fromLatin1(note.userInfo.value(NetClientPushes::ArchivedInvoiceChanged).toByteArray())));
        });

        NetPushDispatch dispatch(NetClientOps::all);
        NetClientPushes::install(dispatch,
                                 {[&] {
                                      panes.record(u"service.requestAllClients()"_s);
                                      return true;
                                  },
                                  u"Ann"_s});
        NetPushContext context;
        const NetOutcome outcome = dispatch.dispatch(context, push, arguments(values));
        // A refused push is not a failed one: rows that expect false must still pass this check,
        // which separates an error in dispatch from a negative answer.
        QVERIFY2(!outcome.failed(), qPrintable(outcome.error));
        if (answer.isValid())
            QCOMPARE(outcome.result.toVariant(), answer);
        else
            QVERIFY(outcome.result.isNull());
        // The delayed steps run on a later pass of the event loop, after the push returned.
        QCOMPARE(panes.calls, atOnce);
        QTRY_COMPARE(panes.calls, atOnce + later);
        // Where no later calls are expected, the comparison above succeeds immediately. Waiting
        // twice the delay gives a stray or repeated call time to show up before the final
        // comparison.
        QTest::qWait(2 * NetClientPushes::RefreshDelay);
        QCOMPARE(panes.calls, atOnce + later);
    }

    // The conflict dialog compares the pushed project with the stored one, so the pushed
    // copy and its events must not take their places in the identifier tables.
    void conflictProjectStaysOutOfTheTables()
    {
        const ModelFixture fixture;
        QByteArray projectData;
        QString projectIdentifier;
        QString eventIdentifier;
        {
            // Objects made while this guard lives stay out of the identifier tables. It has to end
            // before the push is dispatched, so that the push meets tables that are open and would
            // show an unwanted entry.
            const DataManager::ClosedToAdditions closed;
            auto event = std::make_shared<TimedJobEvent>();
            eventIdentifier = event->uniqueIdentifier();
            const ProjectPtr made = Project::loadWithDictionary({{u"jobEvents"_s, QVariantList{event->dictionary()}}});
            QVERIFY(made);
            projectIdentifier = made->uniqueIdentifier();
            projectData = KeyedArchiver::archivedData(*made);
        }
        // Establishes the starting point: if either identifier were already in its table, the
        // check made during the dialog would say nothing about the push.
        QVERIFY(!Project::projectsDict().contains(projectIdentifier));
        QVERIFY(!JobEventGroup::jobEventForId(eventIdentifier));

        RecordingPanes panes;
        // Starts as true so that the test fails if the dialog hook never runs; the hook alone can
        // turn it to false.
        bool entered = true;
        // Looks at the tables while the dialog is up, since an entry that was added and taken out
        // again would go unnoticed afterwards.
        panes.whileConflictDialogRuns = [&] { entered = Project::projectsDict().contains(projectIdentifier) || JobEventGroup::jobEventForId(eventIdentifier); };
        const ScopedPanes installed(panes);
        NetPushDispatch dispatch(NetClientOps::all);
        NetClientPushes::install(dispatch, {});
        NetPushContext context;
        const NetOutcome outcome = dispatch.dispatch(context, u"showConflictingEvents:forSavedEvents:forProject:withEventCode:"_s,
                                                     arguments({jobEvents({u"r1"_s}), jobEvents({u"s1"_s, u"s2"_s}), projectData, 7}));
        QVERIFY2(!outcome.failed(), qPrintable(outcome.error));
        QCOMPARE(outcome.result.toInteger(), 2);
        // The recorded order differs from the arguments: the code 7 comes first, then the saved
        // events s1 and s2, then the conflicting r1, then the project.
        QCOMPARE(panes.calls, QStringList{u"shell.runConflictDialog(7,s1,s2;r1;%1)"_s.arg(projectIdentifier)});
        QVERIFY(!entered);
        // The tables must accept additions again once the push is done, or objects loaded later
        // would not be found by identifier.
        QVERIFY(DataManager::allowAdditionToStaticDictionaries());
    }
};

// No GUI is needed, but the core application this macro creates supplies the event loop that the
// delayed steps run on.
QTEST_GUILESS_MAIN(TestNetClientPushes)
#include "tst_netclientpushes.moc"
