/*
 * Runs the scripting service inside the test process on the session bus and calls it from child
 * processes, as a script would. init() fills a fixture, subscribes to the property signals and
 * starts the service; a test then builds an object path, sends a call through gdbus and compares
 * the printed reply with the stored data, the shown lists and the undo stack. The child waits for
 * an answer that this same process has to give, so run() keeps the event loop turning. cleanup()
 * takes the shared state down again, the fixture last. In tables with an error column, an empty
 * one marks a call that must succeed.
 */
#include "BillingTestSupport.h"
#include "JobEventsTestSupport.h"
#include "PdfTestSupport.h"

#include "calendar/CalendarJournalHooks.h"
#include "calendar/links/JUVCalendarList.h"
#include "controls/shared/SharedUndoStack.h"
#include "documents/widgets/InvoiceFill.h"
#include "documents/widgets/TemplatesWindowController.h"
#include "foundation/calendar/CalendarStore.h"
#include "model/accounts/ArchivedInvoice.h"
#include "model/clients/Client.h"
#include "model/clients/ClientList.h"
#include "model/jobevents/JobEventGroup.h"
#include "model/projects/ProjectToDo.h"
#include "model/templates/JUVTemplate.h"
#include "network/client/ClientPermissionsController.h"
#include "network/rules/CheckoutRules.h"
#include "scripting/ScriptingService.h"
#include "shell/registry/SubsystemEntries.h"
#include "transfer/InterfaceHooks.h"
#include "transfer/jobevents/RunningTimerRegistry.h"
#include "transfer/jobevents/TimedJobEventSpec.h"

#include <QDBusConnection>
#include <QProcess>
#include <QUndoStack>
#include <QtTest>

#include <optional>

using namespace Qt::StringLiterals;

namespace {

// Service is the bus name passed to gdbus as the destination, and Root is the path of the
// application object. The paths of clients, projects and the rest come from
// ScriptingService::path().
const QString Service = u"com.zyrsoftware.Juvo"_s;
const QString Root = u"/com/zyrsoftware/Juvo"_s;
const QString Application = u"com.zyrsoftware.Juvo.Application"_s;
const QString ClientInterface = u"com.zyrsoftware.Juvo.Client"_s;
const QString ProjectInterface = u"com.zyrsoftware.Juvo.Project"_s;
const QString JobEventInterface = u"com.zyrsoftware.Juvo.JobEvent"_s;
const QString DocumentInterface = u"com.zyrsoftware.Juvo.Invoice"_s;

// What a finished child left behind. The exit code stays at -1 for a child that crashed or ran out
// of time, so a non-zero code alone does not prove a refusal; the text in err tells the two apart.
struct Ran
{
    int exitCode = -1;
    QString out;
    QString err;
};

// Another process, waited for while this one's event loop answers its calls.
Ran run(const QString &program, const QStringList &arguments, const QByteArray &input = {})
{
    QProcess process;
    process.start(program, arguments);
    // Closing the channel sends end of file. A program that reads its standard input to the end,
    // as xmllint does here, would otherwise wait until the time limit.
    if (!input.isEmpty()) {
        process.write(input);
        process.closeWriteChannel();
    }
    Ran ran;
    // qWaitFor() processes events while it polls. A blocking waitForFinished() would stop the
    // service in this process from answering, and the child would hang on its own call.
    if (!QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, 30'000)) {
        // Thirty seconds passed. The child is killed and waited for, so that the QProcess is not
        // destroyed while it still runs, and the untouched Ran reports -1 with empty texts.
        process.kill();
        process.waitForFinished();
        return ran;
    }
    // exitCode() means something only after a normal exit, so a crash is turned into -1.
    ran.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    // Trimming drops the newline that ends the output, which lets tests compare a reply to a
    // literal.
    ran.out = QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    ran.err = QString::fromUtf8(process.readAllStandardError()).trimmed();
    return ran;
}

// The identifiers of the client list's selected rows.
QStringList selectedClients()
{
    QStringList ids;
    for (const auto &entry : ClientListController::sharedInstance()->selectedClients()) {
        // An entry that is no ClientSpec makes the cast null and is left out of the result.
        if (const auto client = std::dynamic_pointer_cast<ClientSpec>(entry))
            ids.append(client->uniqueIdentifier());
    }
    return ids;
}

// The method is given with its interface in front, as in interface.Method. Each argument is
// GVariant text that gdbus parses, so strings need their own quotes inside the C++ string.
Ran gdbusCall(const QString &path, const QString &method, const QStringList &arguments = {})
{
    return run(u"gdbus"_s, QStringList{u"call"_s, u"--session"_s, u"--dest"_s, Service, u"--object-path"_s, path, u"--method"_s, method} + arguments);
}

// gdbus prints the reply as a tuple of one variant, so a true property reads (<true>,) with the
// comma. The expected texts in this file are written in that form.
Ran get(const QString &path, const QString &interface, const QString &property)
{
    return gdbusCall(path, u"org.freedesktop.DBus.Properties.Get"_s, {interface, property});
}

// The value is GVariant text: <'text'>, <5>, <true>.
Ran set(const QString &path, const QString &interface, const QString &property, const QString &value)
{
    return gdbusCall(path, u"org.freedesktop.DBus.Properties.Set"_s, {interface, property, value});
}

} // namespace

// The scripting tree on a private session bus over the real in-process service and the
// client's own lists; the scripts are other processes: gdbus, xmllint and python3-dbus.
class TestScripting : public QObject
{
    Q_OBJECT

public Q_SLOTS:
    // PropertiesChanged of the application object, as a script hears it on the bus.
    void propertiesChanged(const QString &interface, const QVariantMap &changed, const QStringList &)
    {
        // The signal belongs to the path and can speak for other interfaces, so those are passed
        // over. Inserting the map merges it: a later value replaces the earlier one of the same
        // property, and the map ends up with the last value heard for each.
        if (interface == Application)
            m_announced.insert(changed);
    }

private Q_SLOTS:
    void init();
    void cleanup();

    void introspectionIsValidXml_data();
    void introspectionIsValidXml();
    void applicationObject_data();
    void applicationObject();
    void selectingAClientSelectsItsRowAlone();
    void selectedJobEventFollowsTheList();
    void monitoring_data();
    void monitoring();
    void clientObject();
    void projectEdits_data();
    void projectEdits();
    void undoRevertsAScriptsEdit_data();
    void undoRevertsAScriptsEdit();
    void rulesRefuseWithAReason_data();
    void rulesRefuseWithAReason();
    void checkedOutEventsRefuseEdits();
    void serviceRefusals_data();
    void serviceRefusals();
    void timers_data();
    void timers();
    void insertionsAndDeletions();
    void payments_data();
    void payments();
    void toDos_data();
    void toDos();
    void documents();
    void insertedDocuments_data();
    void insertedDocuments();
    void currentTemplate();
    void generateInvoice_data();
    void generateInvoice();
    void exampleScript();

private:
    // These path helpers dereference m_service, so they work only between init() and cleanup().
    // The path is built from the kind and the identifier.
    QString clientPath() { return m_service->path(ScriptingService::Kind::Client, m_fixture.client).path(); }
    QString projectPath() { return m_service->path(ScriptingService::Kind::Project, m_fixture.first).path(); }
    QString jobEventPath(const QString &id) { return m_service->path(ScriptingService::Kind::JobEvent, id).path(); }
    // The project's value as the gateway returns it, not as the project list shows it; tests
    // compare both sides. An unknown project gives an invalid QVariant.
    QVariant stored(const QString &key) const
    {
        const auto project = NetClientController::sharedInstance().gateway().projectForProjectWithId(m_fixture.first);
        return project ? project->valueForKey(key) : QVariant();
    }

    // The library as the connection's receiver, holding the default invoice templates of
    // the folders; their identifiers in that order.
    QStringList addTemplates(const QStringList &folders);

    // Holds the data, the lists and the recorded alerts that the tests read. It is started first
    // and stopped last.
    JobEventsTest::Fixture m_fixture;
    // Optional so that the service can be built after the fixture has started and destroyed before
    // it stops.
    std::optional<ScriptingService> m_service;
    // Set only by addTemplates(), so tests without templates run with no library hooked in.
    std::optional<ScopedHook<TemplateLibraryReceiver>> m_library;
    // Identifiers of the three job events that init() adds. The fixture is filled anew for each
    // data row, so they must not be kept across rows.
    QString m_timed;
    QString m_flatRate;
    QString m_group;
    // Last announced value of each application property, filled by propertiesChanged() whenever
    // the event loop runs.
    QVariantMap m_announced;
};

// Runs before each test and each data row. A failed check here makes Qt Test skip the test
// function, so the bodies can count on the three job events and a started service.
void TestScripting::init()
{
    QVERIFY(m_fixture.start());
    m_timed = m_fixture.add(JobEventGroupSpec::TimedType, u"Design"_s);
    m_flatRate = m_fixture.add(JobEventGroupSpec::FlatRateType, u"Setup"_s);
    m_group = m_fixture.add(JobEventGroupSpec::GroupType, u"Phase"_s);
    // An empty identifier means that the event was not added.
    QVERIFY(!m_timed.isEmpty() && !m_flatRate.isEmpty() && !m_group.isEmpty());
    // Signals of an earlier row would otherwise satisfy a wait in this one.
    m_announced.clear();
    // The empty service name accepts the signal from whichever sender emits it at this path.
    // Connecting before the service starts means that no early announcement is lost.
    QVERIFY(QDBusConnection::sessionBus().connect(QString(), Root, u"org.freedesktop.DBus.Properties"_s, u"PropertiesChanged"_s, this,
                                                  SLOT(propertiesChanged(QString, QVariantMap, QStringList))));
    m_service.emplace(QDBusConnection::sessionBus());
    QString error;
    // The error text is passed as the failure message, so a bus name that cannot be taken, for
    // example, can be told from other causes.
    QVERIFY2(m_service->start(false, &error), qPrintable(error));
}

void TestScripting::cleanup()
{
    // Listed first: stopping takes each out of the registry.
    const QList<TimedJobEventSpecPtr> running = RunningTimerRegistry::current().runningTimers();
    // Loops over a copy of the list, because each stop shortens the registry underneath.
    for (const TimedJobEventSpecPtr &timer : running)
        timer->stopTimer(nullptr);
    // The service goes first, while the lists and the library it answers from are still there. The
    // hook is released next, before the controller that it points to is reset.
    m_service.reset();
    m_library.reset();
    TemplatesWindowController::resetSharedTemplatesController();
    // A disconnect has to repeat the arguments of the connect exactly, or the match is not found
    // and the slot stays connected into the next row.
    QDBusConnection::sessionBus().disconnect(QString(), Root, u"org.freedesktop.DBus.Properties"_s, u"PropertiesChanged"_s, this,
                                             SLOT(propertiesChanged(QString, QVariantMap, QStringList)));
    // monitoring() registers closures over its own local variables, so the shared entries must not
    // carry over into another test.
    SubsystemEntries::resetShared();
    m_fixture.stop();
}

// Kind -1 stands for the application object, which is no ScriptingService::Kind. The member column
// is a literal piece of the XML, so the order of its attributes and its quotes count.
void TestScripting::introspectionIsValidXml_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("interface");
    QTest::addColumn<QString>("member");
    QTest::newRow("application") << -1 << Application << u"<property name=\"Clients\" type=\"ao\" access=\"read\"/>"_s;
    QTest::newRow("client") << int(ScriptingService::Kind::Client) << ClientInterface << u"name=\"InsertProject\""_s;
    QTest::newRow("project") << int(ScriptingService::Kind::Project) << ProjectInterface
                             << u"<property name=\"ProjectDisplayCodeIdentifier\" type=\"s\" access=\"readwrite\"/>"_s;
    QTest::newRow("job event") << int(ScriptingService::Kind::JobEvent) << JobEventInterface << u"name=\"StartTimer\""_s;
}

void TestScripting::introspectionIsValidXml()
{
    QFETCH(int, kind);
    QFETCH(QString, interface);
    QFETCH(QString, member);
    // Negative is the application; client and project are named, and what remains is taken to be a
    // job event. A further kind in the table needs its own branch here.
    const QString path = kind < 0                      ? Root
        : kind == int(ScriptingService::Kind::Client)  ? clientPath()
        : kind == int(ScriptingService::Kind::Project) ? projectPath()
                                                       : jobEventPath(m_timed);
    const Ran introspected = run(u"gdbus"_s, {u"introspect"_s, u"--session"_s, u"--dest"_s, Service, u"--object-path"_s, path, u"--xml"_s});
    QVERIFY2(introspected.exitCode == 0, qPrintable(introspected.err));
    // The dash makes xmllint read the XML from standard input, and --noout leaves only its
    // complaints. It checks that the text is well formed; no DTD is applied.
    const Ran checked = run(u"xmllint"_s, {u"--noout"_s, u"-"_s}, introspected.out.toUtf8());
    QVERIFY2(checked.exitCode == 0, qPrintable(checked.err));
    QVERIFY(introspected.out.contains(u"<interface name=\"%1\">"_s.arg(interface)));
    // On failure the whole XML is printed, which shows how the member is really spelled.
    QVERIFY2(introspected.out.contains(member), qPrintable(introspected.out));
}

// An empty written column makes the row a read, and answer is then the complete output. With a
// value it is a write that must fail, and answer is a part of the error text.
void TestScripting::applicationObject_data()
{
    QTest::addColumn<QString>("property");
    QTest::addColumn<QString>("written");
    QTest::addColumn<QString>("answer");
    QTest::newRow("unique id") << u"UniqueID"_s << QString() << u"(<'JuvoApplicationID143'>,)"_s;
    QTest::newRow("unique id is not written") << u"UniqueID"_s << u"<'Other'>"_s << u"PropertyReadOnly"_s;
    // D-Bus has no null object path, so the root path / stands for no object.
    QTest::newRow("no job event selected") << u"SelectedJobEvent"_s << QString() << u"(<objectpath '/'>,)"_s;
    QTest::newRow("selected job event is not written") << u"SelectedJobEvent"_s << u"<objectpath '/'>"_s << u"PropertyReadOnly"_s;
    // The @ao prefix gives the type, since an empty array has no element from which gdbus could
    // infer one.
    QTest::newRow("clients are not written") << u"Clients"_s << u"<@ao []>"_s << u"PropertyReadOnly"_s;
    // The path is well formed, so gdbus accepts it and the refusal comes from the service, which
    // finds no such client.
    QTest::newRow("unknown client") << u"SelectedClient"_s << u"<objectpath '/com/zyrsoftware/Juvo/Client/nobody'>"_s << u"InvalidArgs"_s;
    QTest::newRow("a project is no client") << u"SelectedClient"_s << u"<objectpath '/com/zyrsoftware/Juvo/Project/x'>"_s << u"InvalidArgs"_s;
}

void TestScripting::applicationObject()
{
    QFETCH(QString, property);
    QFETCH(QString, written);
    QFETCH(QString, answer);
    // Taken before the call, so that a refused write can be shown to leave the selection alone.
    const QStringList selectedBefore = selectedClients();
    const Ran ran = written.isEmpty() ? get(Root, Application, property) : set(Root, Application, property, written);
    if (written.isEmpty()) {
        QCOMPARE(ran.exitCode, 0);
        QCOMPARE(ran.out, answer);
        return;
    }
    // Both are needed: the exit code shows the failure, and the text shows that it failed for the
    // reason in the table and not through a timeout.
    QVERIFY(ran.exitCode != 0);
    QVERIFY2(ran.err.contains(answer), qPrintable(ran.err));
    QCOMPARE(selectedClients(), selectedBefore);
}

void TestScripting::selectingAClientSelectsItsRowAlone()
{
    // A second and a third client, the first selected beside the third.
    const auto second = ProjectsTest::makeClient(*m_fixture.clients, u"Jones"_s);
    const auto third = ProjectsTest::makeClient(*m_fixture.clients, u"Brown"_s);
    QVERIFY(second && third);
    const Ran clients = get(Root, Application, u"Clients"_s);
    QCOMPARE(clients.exitCode, 0);
    // The two clients just made must be listed beside the fixture's own, which shows that the
    // property follows the list and is no snapshot from the start of the service.
    for (const auto &client : {m_fixture.client, second->uniqueIdentifier(), third->uniqueIdentifier()})
        QVERIFY2(clients.out.contains(m_service->path(ScriptingService::Kind::Client, client).path()), qPrintable(clients.out));
    const QString thirdPath = m_service->path(ScriptingService::Kind::Client, third->uniqueIdentifier()).path();
    const Ran selected = set(Root, Application, u"SelectedClient"_s, u"<objectpath '%1'>"_s.arg(thirdPath));
    QVERIFY2(selected.exitCode == 0, qPrintable(selected.err));
    // Compared with a list of one: a selection that was merely extended by the third client would
    // fail.
    QCOMPARE(selectedClients(), QStringList{third->uniqueIdentifier()});
    QCOMPARE(get(Root, Application, u"SelectedClient"_s).out, u"(<objectpath '%1'>,)"_s.arg(thirdPath));
    // The signal comes by way of the bus after the call has returned, so it is waited for. Until
    // then value() gives an empty path, which does not match.
    QVERIFY(QTest::qWaitFor([&] { return m_announced.value(u"SelectedClient"_s).value<QDBusObjectPath>().path() == thirdPath; }));
}

// The other direction: the selection is made in the list, and the script reads it and hears of it.
// Scripts cannot write this property, as the table of applicationObject() shows.
void TestScripting::selectedJobEventFollowsTheList()
{
    QVERIFY(m_fixture.list->selectJobEvent(m_flatRate));
    const QString path = jobEventPath(m_flatRate);
    QCOMPARE(get(Root, Application, u"SelectedJobEvent"_s).out, u"(<objectpath '%1'>,)"_s.arg(path));
    QVERIFY(QTest::qWaitFor([&] { return m_announced.value(u"SelectedJobEvent"_s).value<QDBusObjectPath>().path() == path; }));
}

// The action is read, toggle, or else the GVariant text to write. The runs column counts how often
// a registered entry must be called, which catches a needless start that leaves the same end
// state.
void TestScripting::monitoring_data()
{
    QTest::addColumn<bool>("registered");
    QTest::addColumn<bool>("watchingBefore");
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("error");
    QTest::addColumn<bool>("watchingAfter");
    QTest::addColumn<int>("runs");
    QTest::newRow("unregistered reads false") << false << false << u"read"_s << QString() << false << 0;
    QTest::newRow("unregistered refuses a start") << false << false << u"<true>"_s << u"no application monitor"_s << false << 0;
    QTest::newRow("unregistered refuses the toggle") << false << false << u"toggle"_s << u"no application monitor"_s << false << 0;
    QTest::newRow("starts") << true << false << u"<true>"_s << QString() << true << 1;
    // Writing true while already watching must succeed without calling the start entry, so the
    // count stays at 0.
    QTest::newRow("running stays running") << true << true << u"<true>"_s << QString() << true << 0;
    QTest::newRow("stops") << true << true << u"<false>"_s << QString() << false << 1;
    QTest::newRow("toggle starts") << true << false << u"toggle"_s << QString() << true << 1;
    // Toggling may reach its goal through any of the three entries; the row fixes the end state
    // and a single run.
    QTest::newRow("toggle stops") << true << true << u"toggle"_s << QString() << false << 1;
}

void TestScripting::monitoring()
{
    QFETCH(bool, registered);
    QFETCH(bool, watchingBefore);
    QFETCH(QString, action);
    QFETCH(QString, error);
    QFETCH(bool, watchingAfter);
    QFETCH(int, runs);
    // These two locals play the application monitor: the registered entries change them, and the
    // service reads watching through the callback.
    bool watching = watchingBefore;
    int ran = 0;
    SubsystemEntries &entries = SubsystemEntries::shared();
    // Rows without registration leave the entries empty, so the service has to answer false to a
    // read and refuse the rest with a reason.
    if (registered) {
        using Entry = SubsystemEntries::Entry;
        // The comma operator joins the change of state and the count in one expression.
        entries.registerEntry(Entry::StartAppMonitor, [&] { watching = true, ++ran; });
        entries.registerEntry(Entry::StopAppMonitor, [&] { watching = false, ++ran; });
        entries.registerEntry(Entry::ToggleAppMonitor, [&] { watching = !watching, ++ran; });
        entries.registerAppMonitorWatching([&] { return watching; });
    }
    // A value other than read or toggle goes straight into the property write.
    const Ran call = action == u"read"_s ? get(Root, Application, u"IsMonitoringApplications"_s)
        : action == u"toggle"_s          ? gdbusCall(Root, Application + u".ToggleMonitorApplications"_s)
                                         : set(Root, Application, u"IsMonitoringApplications"_s, action);
    if (error.isEmpty()) {
        QVERIFY2(call.exitCode == 0, qPrintable(call.err));
    } else {
        QVERIFY(call.exitCode != 0);
        QVERIFY2(call.err.contains(error), qPrintable(call.err));
    }
    // Holds for refused calls too: they must leave the state as it was, with no run.
    QCOMPARE(watching, watchingAfter);
    QCOMPARE(ran, runs);
    // Read back over the bus, so the answer given to scripts is shown to agree with the local
    // state.
    QCOMPARE(get(Root, Application, u"IsMonitoringApplications"_s).out, watchingAfter ? u"(<true>,)"_s : u"(<false>,)"_s);
    // Scripts watching the application hear of each change.
    if (runs > 0)
        QVERIFY(QTest::qWaitFor([&] { return m_announced.value(u"IsMonitoringApplications"_s) == QVariant(watchingAfter); }));
    // The callback refers to a local that ends with this function. A failed check returns earlier
    // and skips this line; cleanup() then resets the entries.
    entries.registerAppMonitorWatching(nullptr);
}

// The fixture's client is named Smith and has two projects, whose order is part of the comparison.
void TestScripting::clientObject()
{
    const QString path = clientPath();
    QCOMPARE(get(path, ClientInterface, u"UniqueID"_s).out, u"(<'%1'>,)"_s.arg(m_fixture.client));
    QCOMPARE(get(path, ClientInterface, u"Name"_s).out, u"(<'Smith'>,)"_s);
    // No account activity: a balance of zero.
    QCOMPARE(get(path, ClientInterface, u"ScriptBalance"_s).out, u"(<'0'>,)"_s);
    // gdbus prints the word objectpath before the first element only, so the second path stands
    // bare in the expected text.
    QCOMPARE(get(path, ClientInterface, u"Projects"_s).out,
             u"(<[objectpath '%1', '%2']>,)"_s.arg(projectPath(), m_service->path(ScriptingService::Kind::Project, m_fixture.second).path()));
    // Identifiers are read-only here as they are on the application object.
    const Ran written = set(path, ClientInterface, u"UniqueID"_s, u"<'other'>"_s);
    QVERIFY(written.exitCode != 0);
    QVERIFY2(written.err.contains(u"PropertyReadOnly"_s), qPrintable(written.err));
    // A client the service no longer knows names itself gone.
    const Ran gone = get(m_service->path(ScriptingService::Kind::Client, u"no-such-client"_s).path(), ClientInterface, u"Name"_s);
    // path() builds a path for an unknown identifier as well, so the failure has to come from the
    // call, as UnknownObject and not as an empty name.
    QVERIFY(gone.exitCode != 0);
    QVERIFY2(gone.err.contains(u"UnknownObject"_s), qPrintable(gone.err));
}

// Property is the name on the bus and key the name in the stored project. A row with an error
// leaves expected empty, because the body then compares with the value from before the call.
void TestScripting::projectEdits_data()
{
    QTest::addColumn<QString>("property");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("expected");
    QTest::addColumn<QString>("error");
    const QString invalid = u"InvalidArgs"_s;
    QTest::newRow("name") << u"ProjectName"_s << u"<'Site'>"_s << u"projectName"_s << QVariant(u"Site"_s) << QString();
    QTest::newRow("notes") << u"ProjectNotes"_s << u"<'Call first'>"_s << u"projectNotes"_s << QVariant(u"Call first"_s) << QString();
    QTest::newRow("status") << u"ProjectStatus"_s << u"<2>"_s << u"projectStatus"_s << QVariant(2) << QString();
    QTest::newRow("no such status") << u"ProjectStatus"_s << u"<7>"_s << u"projectStatus"_s << QVariant() << invalid;
    // The script writes a word and the project stores a number: estimate becomes 1. A word outside
    // the known ones is refused in the next row.
    QTest::newRow("estimate list") << u"ProjectDisplayCodeIdentifier"_s << u"<'estimate'>"_s << u"projectDisplayCode"_s << QVariant(1) << QString();
    QTest::newRow("unknown display code") << u"ProjectDisplayCodeIdentifier"_s << u"<'retainer'>"_s << u"projectDisplayCode"_s << QVariant() << invalid;
    // Rates travel as text with a decimal point. 85.5 has an exact binary form, so the float can
    // be compared for equality.
    QTest::newRow("rate") << u"ProjectRate"_s << u"<'85.5'>"_s << u"projectRate"_s << QVariant(85.5f) << QString();
    // The comma must be refused outright. Reading the text up to it would quietly store 85.
    QTest::newRow("rate with a comma") << u"ProjectRate"_s << u"<'85,5'>"_s << u"projectRate"_s << QVariant() << invalid;
    QTest::newRow("negative rate") << u"ProjectRate"_s << u"<'-1'>"_s << u"projectRate"_s << QVariant() << invalid;
    // Nine o'clock at an offset of one hour is eight o'clock UTC, which is the instant expected.
    QTest::newRow("due date") << u"ProjectDueDate"_s << u"<'2009-03-20T09:00:00+01:00'>"_s << u"projectDueDate"_s
                              << QVariant(QDateTime(QDate(2009, 3, 20), QTime(8, 0), Qt::UTC)) << QString();
    // Without an offset the text names no definite instant, so it is refused and not taken as
    // local time.
    QTest::newRow("due date without offset") << u"ProjectDueDate"_s << u"<'2009-03-20T09:00:00'>"_s << u"projectDueDate"_s << QVariant() << invalid;
    QTest::newRow("discounted") << u"ProjectDiscounted"_s << u"<true>"_s << u"projectDiscounted"_s << QVariant(1) << QString();
    QTest::newRow("sync direction") << u"SyncDirection"_s << u"<1>"_s << u"syncDirection"_s << QVariant(1) << QString();
    QTest::newRow("no such sync direction") << u"SyncDirection"_s << u"<5>"_s << u"syncDirection"_s << QVariant() << invalid;
    // A variant of the wrong type. The row asks only for the word Error, so it does not fix which
    // D-Bus error name is returned.
    QTest::newRow("a number for a name") << u"ProjectName"_s << u"<5>"_s << u"projectName"_s << QVariant() << u"Error"_s;
    QTest::newRow("no calendar of that name") << u"CalendarName"_s << u"<'Nowhere'>"_s << u"calendarName"_s << QVariant() << invalid;
}

void TestScripting::projectEdits()
{
    QFETCH(QString, property);
    QFETCH(QString, value);
    QFETCH(QString, key);
    QFETCH(QVariant, expected);
    QFETCH(QString, error);
    // Both are taken before the call: a refusal must leave the stored value and the length of the
    // undo stack unchanged.
    const QVariant before = stored(key);
    const int undoable = sharedUndoStack().count();
    const Ran ran = set(projectPath(), ProjectInterface, property, value);
    if (!error.isEmpty()) {
        QVERIFY(ran.exitCode != 0);
        QVERIFY2(ran.err.contains(error), qPrintable(ran.err));
        QCOMPARE(stored(key), before);
        // A command pushed for a refused edit would offer the user an Undo that has nothing to
        // undo.
        QCOMPARE(sharedUndoStack().count(), undoable);
        return;
    }
    QVERIFY2(ran.exitCode == 0, qPrintable(ran.err));
    // Dates are compared as instants in UTC, since the stored one may carry another offset for the
    // same moment.
    if (expected.typeId() == QMetaType::QDateTime)
        QCOMPARE(stored(key).toDateTime().toUTC(), expected.toDateTime());
    else
        QCOMPARE(stored(key), expected);
    // The project list shows it, and the window can undo it.
    QVERIFY(QTest::qWaitFor([&] { return ProjectListController::projectForId(m_fixture.first)->valueForKey(key) == stored(key); }));
    // A script's edit is undone under the same text as an edit of the project, so this also proves
    // that a command was pushed.
    QCOMPARE(sharedUndoStack().undoText(), u"Project Change"_s);
    // The script is the one to be answered. An alert would ask a user who did nothing.
    QVERIFY(m_fixture.alerts.titles.isEmpty());
}

// One body serves both kinds; the flag selects the job event or the project.
void TestScripting::undoRevertsAScriptsEdit_data()
{
    QTest::addColumn<bool>("jobEvent");
    QTest::newRow("job event renamed") << true;
    QTest::newRow("project renamed") << false;
}

void TestScripting::undoRevertsAScriptsEdit()
{
    QFETCH(bool, jobEvent);
    // Reads the name from the lists on screen. The lookup is repeated on every call because an
    // edit may put a new object in place of the old.
    const auto shownName = [&]() -> QString {
        if (jobEvent)
            return JobEventsTest::Fixture::shown(m_timed)->jobEventName();
        return ProjectListController::projectForId(m_fixture.first)->projectName();
    };
    const QString before = shownName();
    const Ran ran = jobEvent ? set(jobEventPath(m_timed), JobEventInterface, u"JobEventName"_s, u"<'Renamed'>"_s)
                             : set(projectPath(), ProjectInterface, u"ProjectName"_s, u"<'Renamed'>"_s);
    QVERIFY2(ran.exitCode == 0, qPrintable(ran.err));
    // The list follows the service through the event loop, so the new name is waited for, not read
    // at once.
    QVERIFY(QTest::qWaitFor([&] { return shownName() == u"Renamed"_s; }));
    QCOMPARE(sharedUndoStack().undoText(), jobEvent ? u"Job Event Change"_s : u"Project Change"_s);
    sharedUndoStack().undo();
    QVERIFY(QTest::qWaitFor([&] { return shownName() == before; }));
    // After the undo the stored name is checked as well as the shown one; an undo that changed
    // only the list would pass the wait above.
    const QString storedName = jobEvent ? m_fixture.stored(m_timed)->jobEventName() : stored(u"projectName"_s).toString();
    QCOMPARE(storedName, before);
    // Redo shows that the command can apply the script's value a second time, not just take it
    // back.
    sharedUndoStack().redo();
    QVERIFY(QTest::qWaitFor([&] { return shownName() == u"Renamed"_s; }));
}

// Setting a rule to true forbids or hides something. A row with an empty written column is a read,
// except InsertProject, which the body recognises by name and sends as a method call.
void TestScripting::rulesRefuseWithAReason_data()
{
    QTest::addColumn<QString>("rule");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("property");
    QTest::addColumn<QString>("written");
    const int client = int(ScriptingService::Kind::Client);
    const int project = int(ScriptingService::Kind::Project);
    const int jobEvent = int(ScriptingService::Kind::JobEvent);
    QTest::newRow("balance hidden") << u"displayBalance"_s << client << u"ScriptBalance"_s << QString();
    QTest::newRow("project edits forbidden") << u"editProjects"_s << project << u"ProjectName"_s << u"<'Forbidden'>"_s;
    // Here the rule against creating projects refuses the call itself; the next row reaches the
    // same method under the rule against editing.
    QTest::newRow("new projects forbidden") << u"createProjects"_s << client << u"InsertProject"_s << QString();
    // The values of a new project are edits of it: nothing is inserted half-filled.
    QTest::newRow("a new project's values forbidden") << u"editProjects"_s << client << u"InsertProject"_s << QString();
    // The rate is covered twice, read and write, because one rule has to close both ways to it.
    QTest::newRow("rates hidden") << u"jobEventRate"_s << jobEvent << u"JobEventRate"_s << QString();
    QTest::newRow("rates not written") << u"jobEventRate"_s << jobEvent << u"JobEventRate"_s << u"<'10'>"_s;
    QTest::newRow("earnings hidden") << u"jobEventEarnings"_s << jobEvent << u"JobEventEarnings"_s << QString();
}

void TestScripting::rulesRefuseWithAReason()
{
    QFETCH(QString, rule);
    QFETCH(int, kind);
    QFETCH(QString, property);
    QFETCH(QString, written);
    // One rule is set, so the refusal can be put down to it alone.
    InterfaceHooks::current().setPermissionSettings({{rule, true}});
    const QString path = kind == int(ScriptingService::Kind::Client) ? clientPath()
        : kind == int(ScriptingService::Kind::Project)               ? projectPath()
                                                                     : jobEventPath(m_timed);
    const QString interface = kind == int(ScriptingService::Kind::Client) ? ClientInterface
        : kind == int(ScriptingService::Kind::Project)                    ? ProjectInterface
                                                                          : JobEventInterface;
    // Counted through the gateway, so a project that was inserted and not shown in the list would
    // still be noticed.
    const auto projectsBefore = NetClientController::sharedInstance().gateway().projectSpecsForClientWithId(m_fixture.client)->size();
    const QString nameBefore = stored(u"projectName"_s).toString();
    // The insert carries a name, so it needs both the right to create and the right to edit.
    const Ran ran = property == u"InsertProject"_s ? gdbusCall(path, interface + u".InsertProject"_s, {u"{'Name': <'New'>}"_s})
        : written.isEmpty()                        ? get(path, interface, property)
                                                   : set(path, interface, property, written);
    QVERIFY(ran.exitCode != 0);
    // AccessDenied is for the script to test, the words about permission rules are for its reader;
    // both must be there.
    QVERIFY2(ran.err.contains(u"AccessDenied"_s) && ran.err.contains(u"permission rules"_s), qPrintable(ran.err));
    // Refused whole, and no alert opened for it.
    QCOMPARE(NetClientController::sharedInstance().gateway().projectSpecsForClientWithId(m_fixture.client)->size(), projectsBefore);
    // Compared in every row, though only the row that writes ProjectName could change it.
    QCOMPARE(stored(u"projectName"_s).toString(), nameBefore);
    QVERIFY(m_fixture.alerts.titles.isEmpty());
}

void TestScripting::checkedOutEventsRefuseEdits()
{
    // Checked out while the user is restricted: only the service knows, and it refuses.
    const QString client = NetClientController::sharedInstance().clientId();
    // The guard runs on a failed check as well, since QVERIFY returns from the function. The
    // restriction and the default would otherwise stay on for later tests.
    const auto unrestricted = qScopeGuard([&] {
        ServerController::sharedInstance().setRestrictedPermissions(false, client);
        Defaults::standard().removeObjectForKey(u"restrictedConnectedUsers"_s);
    });
    ServerController::sharedInstance().setRestrictedPermissions(true, client);
    // The restriction is set on the server side and polled for on the client side, and the edit
    // must wait until it has arrived.
    QTRY_VERIFY(ClientPermissionsController::restrictedPermission());
    JobEventGroup::jobEventForId(m_timed)->setCheckedout(true);
    // Taken after the event is checked out, so that only a command from the script's edit would
    // change the count.
    const int undoable = sharedUndoStack().count();
    const Ran ran = set(jobEventPath(m_timed), JobEventInterface, u"JobEventName"_s, u"<'Mine now'>"_s);
    QVERIFY(ran.exitCode != 0);
    QVERIFY2(ran.err.contains(u"AccessDenied"_s), qPrintable(ran.err));
    // Design is the name that init() gave the event; the stored copy must still have it.
    QCOMPARE(m_fixture.stored(m_timed)->jobEventName(), u"Design"_s);
    QCOMPARE(sharedUndoStack().count(), undoable);
    QVERIFY(m_fixture.alerts.titles.isEmpty());
}

// These calls pass the local rule check and fail at the service. Each takes a different way there:
// a plain property, a setter that also links a calendar, and an insertion followed by edits.
void TestScripting::serviceRefusals_data()
{
    QTest::addColumn<QString>("call");
    QTest::newRow("project name") << u"ProjectName"_s;
    QTest::newRow("calendar, through the project's own setter") << u"CalendarName"_s;
    // The new project takes its values after the insertion: it goes again.
    QTest::newRow("new project with values") << u"InsertProject"_s;
}

// Sets up a calendar and a set of rules that only the service applies, makes one call, and then
// checks that nothing of it is left in the project, the calendar list, the undo stack or the
// alerts.
void TestScripting::serviceRefusals()
{
    QFETCH(QString, call);
    // A calendar of that name to link.
    Defaults::standard().setValue(CalendarStore::kDirectoryDefaultsKey, m_fixture.root->filePath(u"Calendars"_s));
    // Reset after the directory setting has changed, so that the store is opened on the fixture's
    // folder and the calendar list is built from that store.
    CalendarStore::resetSharedCalendarStore();
    JUVCalendarList::resetShared();
    // The hook refers to the journal, so the journal is declared first and destroyed last.
    CalendarJournalHooks journal;
    const ScopedHook<CalendarLinkHooks> links(journal);
    QVERIFY(CalendarStore::sharedCalendarStore().addCalendar(u"Work"_s));
    JUVCalendarList::sharedCalendarList().refreshFromStore();
    // The calendar must be found by name. Otherwise the write would end in InvalidArgs, as with an
    // unknown name in projectEdits(), and the service would not be asked.
    QVERIFY(CalendarLinkHooks::current().calendarWithName(u"Work"_s));
    // The work is checked out under rules forbidding project edits: the service refuses
    // them, though the window's copy of the rules has none.
    CheckoutRules kept;
    kept.rules = {{u"editProjects"_s, true}};
    kept.restricted = false;
    // The rules are written before the work is marked as checked out, so they are in place from
    // the moment the mark takes effect.
    QVERIFY(CheckoutRules::write(kept));
    ClientList::setUserIsCheckedout(true);
    // Undoes the mark, the rules file and the calendar setup on every way out, failed checks
    // included. It is declared after the hook and so runs while the hook is still installed.
    const auto back = qScopeGuard([] {
        ClientList::setUserIsCheckedout(false);
        QFile::remove(CheckoutRules::filePath());
        JUVCalendarList::resetShared();
        CalendarStore::resetSharedCalendarStore();
        Defaults::standard().removeObjectForKey(CalendarStore::kDirectoryDefaultsKey);
    });
    // The precondition of the test: with the rule known in this window, the call would be refused
    // here and the service's own refusal would stay untested.
    QVERIFY(!InterfaceHooks::current().permissionRuleIsSet(u"editProjects"_s));

    const NetClientGateway gateway = NetClientController::sharedInstance().gateway();
    const auto projectsBefore = gateway.projectSpecsForClientWithId(m_fixture.client)->size();
    const int undoable = sharedUndoStack().count();
    // The same value serves both properties: Work is a possible project name and the name of the
    // calendar made above.
    const Ran ran = call == u"InsertProject"_s ? gdbusCall(clientPath(), ClientInterface + u".InsertProject"_s, {u"{'Name': <'Half'>}"_s})
                                               : set(projectPath(), ProjectInterface, call, u"<'Work'>"_s);
    QVERIFY(ran.exitCode != 0);
    QVERIFY2(ran.err.contains(u"AccessDenied"_s), qPrintable(ran.err));
    // For the insertion this shows the way back: the project was stored first, its values were
    // refused, and it had to be removed again.
    QCOMPARE(gateway.projectSpecsForClientWithId(m_fixture.client)->size(), projectsBefore);
    // Website is the fixture's name for the first project, so a written Work would show up here.
    QCOMPARE(stored(u"projectName"_s).toString(), u"Website"_s);
    // A project without a calendar may give an invalid value or an empty text; both count as
    // unset.
    QVERIFY(!stored(u"calendarName"_s).isValid() || stored(u"calendarName"_s).toString().isEmpty());
    // The link has two ends. The calendar must not list the project either, or it would keep a
    // link that the project does not know.
    QVERIFY(JUVCalendarList::sharedCalendarList().calendarWithName(u"Work"_s)->projectIds().isEmpty());
    QCOMPARE(sharedUndoStack().count(), undoable);
    QVERIFY(m_fixture.alerts.titles.isEmpty());
}

// Calls and errors run side by side, one error for each call, and an empty one means success.
// Running is the state after the last call.
void TestScripting::timers_data()
{
    QTest::addColumn<QString>("event");
    QTest::addColumn<QStringList>("calls");
    QTest::addColumn<QStringList>("errors");
    QTest::addColumn<bool>("running");
    QTest::newRow("start") << u"timed"_s << QStringList{u"StartTimer"_s} << QStringList{QString()} << true;
    QTest::newRow("start, stop") << u"timed"_s << QStringList{u"StartTimer"_s, u"StopTimer"_s} << QStringList{QString(), QString()} << false;
    // The second start fails and the timer of the first goes on running, so the end state is still
    // true.
    QTest::newRow("start twice") << u"timed"_s << QStringList{u"StartTimer"_s, u"StartTimer"_s} << QStringList{QString(), u"runs already"_s} << true;
    QTest::newRow("stop a stopped timer") << u"timed"_s << QStringList{u"StopTimer"_s} << QStringList{u"stopped already"_s} << false;
    // The first toggle starts and the second stops; neither may fail, and the end state is false.
    QTest::newRow("toggle twice") << u"timed"_s << QStringList{u"ToggleTimer"_s, u"ToggleTimer"_s} << QStringList{QString(), QString()} << false;
    QTest::newRow("a group") << u"group"_s << QStringList{u"StartTimer"_s} << QStringList{u"a group runs no timer"_s} << false;
    QTest::newRow("a group toggled") << u"group"_s << QStringList{u"ToggleTimer"_s} << QStringList{u"a group runs no timer"_s} << false;
    QTest::newRow("flat rate") << u"flat"_s << QStringList{u"StartTimer"_s} << QStringList{u"only timed job events"_s} << false;
}

void TestScripting::timers()
{
    QFETCH(QString, event);
    QFETCH(QStringList, calls);
    QFETCH(QStringList, errors);
    QFETCH(bool, running);
    // The words in the table are turned into identifiers here, because the table has no need of
    // the fixture's events.
    const QString id = event == u"timed"_s ? m_timed : event == u"group"_s ? m_group : m_flatRate;
    // The index runs over both lists, so a row with fewer errors than calls would read past the
    // end of the second.
    for (qsizetype i = 0; i < calls.size(); ++i) {
        const Ran ran = gdbusCall(jobEventPath(id), JobEventInterface + u'.' + calls.at(i));
        if (errors.at(i).isEmpty()) {
            QVERIFY2(ran.exitCode == 0, qPrintable(ran.err));
        } else {
            QVERIFY(ran.exitCode != 0);
            QVERIFY2(ran.err.contains(errors.at(i)), qPrintable(ran.err));
        }
    }
    // Asked for groups and flat-rate events too, which must answer false and not fail.
    QCOMPARE(get(jobEventPath(id), JobEventInterface, u"TimerRunning"_s).out, running ? u"(<true>,)"_s : u"(<false>,)"_s);
    // The registry must agree with the property: an event is found there exactly when its timer
    // runs.
    QCOMPARE(RunningTimerRegistry::current().jobEventForId(id) != nullptr, running);
    // A refusal goes back to the script as an error; the beep that a user might hear for the same
    // mistake must not sound.
    QCOMPARE(m_fixture.alerts.beeps, 0);
    QVERIFY(m_fixture.alerts.titles.isEmpty());
}

// One long run through project and job event calls, in which later steps use what earlier ones
// made: the inserted event is deleted at the end, and the child in the group is removed by its
// shown identifier.
void TestScripting::insertionsAndDeletions()
{
    // The project list shows the client the client list selected.
    QVERIFY(m_fixture.clients->selectClientWithIdentifier(m_fixture.client));
    // The fixture's client has two projects. Waiting for them makes sure that the list shows this
    // client before a third is added.
    QVERIFY(QTest::qWaitFor([&] { return m_fixture.projects->projects().size() == 2; }));
    // A new project, at the end of the client's projects.
    const Ran inserted = gdbusCall(clientPath(), ClientInterface + u".InsertProject"_s, {u"{'Name': <'Garden'>, 'DueDate': <'2009-04-01T17:00:00Z'>}"_s});
    QVERIFY2(inserted.exitCode == 0, qPrintable(inserted.err));
    const auto projects = NetClientController::sharedInstance().gateway().projectSpecsForClientWithId(m_fixture.client);
    // The first check guards the second: without a result there is no size to read.
    QVERIFY(projects && projects->size() == 3);
    QCOMPARE(projects->last()->projectName(), u"Garden"_s);
    // The Z in the due date is UTC, so 17:00 is expected unshifted.
    QCOMPARE(projects->last()->projectDueDate().toUTC(), QDateTime(QDate(2009, 4, 1), QTime(17, 0), Qt::UTC));
    // A method returns the path itself, so the tuple holds an object path with no variant
    // brackets, unlike a property read.
    QCOMPARE(inserted.out, u"(objectpath '%1',)"_s.arg(m_service->path(ScriptingService::Kind::Project, projects->last()->uniqueIdentifier()).path()));
    QVERIFY(QTest::qWaitFor([&] { return ProjectListController::projectForId(projects->last()->uniqueIdentifier()) != nullptr; }));
    // Bad values send nothing.
    for (const QString &values : {u"{'Colour': <'green'>}"_s, u"{'DueDate': <'April'>}"_s, u"{'Name': <5>}"_s}) {
        // Three different faults: a key that does not exist, a date that is no date, and a number
        // for a text. All are found before anything is inserted, as the count after the loop
        // shows.
        const Ran refused = gdbusCall(clientPath(), ClientInterface + u".InsertProject"_s, {values});
        QVERIFY(refused.exitCode != 0);
        QVERIFY2(refused.err.contains(u"InvalidArgs"_s), qPrintable(refused.err));
    }
    QCOMPARE(NetClientController::sharedInstance().gateway().projectSpecsForClientWithId(m_fixture.client)->size(), 3);

    // A job event into the shown project, into a group, and out again.
    QVERIFY(m_fixture.choose(m_fixture.first));
    const Ran event = gdbusCall(projectPath(), ProjectInterface + u".InsertJobEvent"_s, {u"0"_s, u"{'Name': <'Review'>}"_s});
    QVERIFY2(event.exitCode == 0, qPrintable(event.err));
    // Takes what stands between the first pair of single quotes, so (objectpath '/a/b',) gives
    // /a/b.
    const QString eventPath = event.out.section(u'\'', 1, 1);
    // The reverse of path(): it turns the returned object path back into the identifier that the
    // lists use.
    const QString eventId = ScriptingService::identifierOf(ScriptingService::Kind::JobEvent, QDBusObjectPath(eventPath));
    QVERIFY(QTest::qWaitFor([&] { return JobEventsTest::Fixture::shown(eventId) != nullptr; }));
    QCOMPARE(JobEventsTest::Fixture::shown(eventId)->jobEventName(), u"Review"_s);
    const Ran child = gdbusCall(jobEventPath(m_group), JobEventInterface + u".InsertJobEvent"_s, {u"1"_s, u"{'Name': <'Print'>}"_s});
    QVERIFY2(child.exitCode == 0, qPrintable(child.err));
    // The group was empty, so one child means that the event went into it and not beside it.
    QVERIFY(QTest::qWaitFor([&] { return JobEventsTest::Fixture::shown(m_group)->children().size() == 1; }));
    // Into a project no list shows: the service took it, and the script is told so once.
    const QString secondPath = m_service->path(ScriptingService::Kind::Project, m_fixture.second).path();
    const Ran unshown = gdbusCall(secondPath, ProjectInterface + u".InsertJobEvent"_s, {u"0"_s, u"{'Name': <'Proofs'>}"_s});
    QVERIFY2(unshown.exitCode == 0, qPrintable(unshown.err));
    const auto secondEvents = NetClientController::sharedInstance().gateway().jobEventSpecsForProjectWithId(m_fixture.second);
    // Exactly one: a second attempt after a list that shows nothing would have stored the event
    // twice.
    QCOMPARE(std::count_if(secondEvents.cbegin(), secondEvents.cend(), [](const auto &each) { return each->jobEventName() == u"Proofs"_s; }), 1);
    // The number 4 is refused as a kind. The empty dictionary needs its type written out for gdbus
    // to parse it, and it rules out the values as the cause.
    const Ran wrongKind = gdbusCall(projectPath(), ProjectInterface + u".InsertJobEvent"_s, {u"4"_s, u"@a{sv} {}"_s});
    QVERIFY(wrongKind.exitCode != 0);
    QVERIFY2(wrongKind.err.contains(u"InvalidArgs"_s), qPrintable(wrongKind.err));
    // The child's path is built from the list, which is why the wait for one child has to come
    // first.
    const Ran removedChild = gdbusCall(jobEventPath(m_group), JobEventInterface + u".RemoveChild"_s,
                                       {jobEventPath(JobEventsTest::Fixture::shown(m_group)->children().first()->uniqueIdentifier())});
    QVERIFY2(removedChild.exitCode == 0, qPrintable(removedChild.err));
    QVERIFY(QTest::qWaitFor([&] { return JobEventsTest::Fixture::shown(m_group)->children().isEmpty(); }));
    const Ran deleted = gdbusCall(projectPath(), ProjectInterface + u".DeleteJobEvent"_s, {eventPath});
    QVERIFY2(deleted.exitCode == 0, qPrintable(deleted.err));
    // The deletion reaches the list later than the reply, so the event's absence is waited for.
    QVERIFY(QTest::qWaitFor([&] { return JobEventsTest::Fixture::shown(eventId) == nullptr; }));
    // Another project's job event is not this project's to delete.
    const Ran foreign = gdbusCall(m_service->path(ScriptingService::Kind::Project, m_fixture.second).path(), ProjectInterface + u".DeleteJobEvent"_s,
                                  {jobEventPath(m_timed)});
    // The event exists but belongs to the first project, so the second must refuse, and the event
    // must still be shown.
    QVERIFY(foreign.exitCode != 0);
    QVERIFY(JobEventsTest::Fixture::shown(m_timed) != nullptr);
}

// The amount column is what the payment and the balance read afterwards. Money received is entered
// as a positive text and counted against the client: 100.00 becomes -100.00.
void TestScripting::payments_data()
{
    QTest::addColumn<QString>("values");
    QTest::addColumn<QString>("amount");
    QTest::addColumn<QString>("error");
    QTest::newRow("received") << u"{'Amount': <'100.00'>, 'DateReceived': <'2009-03-14T10:00:00+01:00'>}"_s << u"-100.00"_s << QString();
    // The date may be left out; the amount may not, as a later row shows.
    QTest::newRow("received now") << u"{'Amount': <'12.50'>}"_s << u"-12.50"_s << QString();
    // Zero is refused like a negative amount, so a payment has to be greater than nothing.
    QTest::newRow("nothing") << u"{'Amount': <'0'>}"_s << QString() << u"InvalidArgs"_s;
    QTest::newRow("negative") << u"{'Amount': <'-5'>}"_s << QString() << u"InvalidArgs"_s;
    QTest::newRow("not a number") << u"{'Amount': <'lots'>}"_s << QString() << u"InvalidArgs"_s;
    QTest::newRow("no amount") << u"@a{sv} {}"_s << QString() << u"InvalidArgs"_s;
    QTest::newRow("unknown value") << u"{'Amount': <'5'>, 'Method': <'cash'>}"_s << QString() << u"InvalidArgs"_s;
    QTest::newRow("date without offset") << u"{'Amount': <'5'>, 'DateReceived': <'2009-03-14T10:00:00'>}"_s << QString() << u"InvalidArgs"_s;
}

void TestScripting::payments()
{
    QFETCH(QString, values);
    QFETCH(QString, amount);
    QFETCH(QString, error);
    const Ran inserted = gdbusCall(clientPath(), ClientInterface + u".InsertPayment"_s, {values});
    // Read after the insertion and before the branch, so that a refused payment can be shown to
    // have left nothing behind.
    const Ran listed = get(clientPath(), ClientInterface, u"Payments"_s);
    QCOMPARE(listed.exitCode, 0);
    if (!error.isEmpty()) {
        QVERIFY(inserted.exitCode != 0);
        QVERIFY2(inserted.err.contains(error), qPrintable(inserted.err));
        // An empty array is printed with its type in front.
        QCOMPARE(listed.out, u"(<@ao []>,)"_s);
        return;
    }
    QVERIFY2(inserted.exitCode == 0, qPrintable(inserted.err));
    // The new payment's path, cut from between the quotes of the reply.
    const QString payment = inserted.out.section(u'\'', 1, 1);
    // The client starts without payments, so the list must hold this one and no other.
    QCOMPARE(listed.out, u"(<[objectpath '%1']>,)"_s.arg(payment));
    QCOMPARE(get(payment, u"com.zyrsoftware.Juvo.Payment"_s, u"Amount"_s).out, u"(<'%1'>,)"_s.arg(amount));
    // The client's balance follows.
    QCOMPARE(get(clientPath(), ClientInterface, u"ScriptBalance"_s).out, u"(<'%1'>,)"_s.arg(amount));
}

// The read column is what the property gives after the write. For the refused row that is the old
// value, priority 0, and not the 3 that was sent.
void TestScripting::toDos_data()
{
    QTest::addColumn<QString>("property");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("read");
    QTest::addColumn<QString>("error");
    QTest::newRow("name") << u"Name"_s << u"<'Order paper'>"_s << u"(<'Order paper'>,)"_s << QString();
    QTest::newRow("notes") << u"Notes"_s << u"<'A4, white'>"_s << u"(<'A4, white'>,)"_s << QString();
    QTest::newRow("high priority") << u"Priority"_s << u"<1>"_s << u"(<1>,)"_s << QString();
    QTest::newRow("no such priority") << u"Priority"_s << u"<3>"_s << u"(<0>,)"_s << u"InvalidArgs"_s;
}

void TestScripting::toDos()
{
    QFETCH(QString, property);
    QFETCH(QString, value);
    QFETCH(QString, read);
    QFETCH(QString, error);
    ProjectToDo toDo;
    toDo.setName(u"Call printer"_s);
    // Put in through the gateway and not by a script, so no undo command for a script's edit comes
    // from the setup.
    QVERIFY(NetClientController::sharedInstance().gateway().insertToDo(toDo, -1, m_fixture.first));
    const Ran listed = get(projectPath(), ProjectInterface, u"ToDos"_s);
    QCOMPARE(listed.exitCode, 0);
    // The project has a single to-do, so the first quoted text of the list is its path.
    const QString path = listed.out.section(u'\'', 1, 1);
    QCOMPARE(get(path, u"com.zyrsoftware.Juvo.ToDo"_s, u"Name"_s).out, u"(<'Call printer'>,)"_s);
    const int undoable = sharedUndoStack().count();
    const Ran written = set(path, u"com.zyrsoftware.Juvo.ToDo"_s, property, value);
    // Compared before the branch because it holds either way: the new value after a success, the
    // old one after a refusal.
    QCOMPARE(get(path, u"com.zyrsoftware.Juvo.ToDo"_s, property).out, read);
    if (!error.isEmpty()) {
        QVERIFY(written.exitCode != 0);
        QVERIFY2(written.err.contains(error), qPrintable(written.err));
        QCOMPARE(sharedUndoStack().count(), undoable);
        return;
    }
    QVERIFY2(written.exitCode == 0, qPrintable(written.err));
    QCOMPARE(sharedUndoStack().undoText(), u"To Do Change"_s);
    sharedUndoStack().undo();
    // The old value differs from the written one, so any other reading means that the undo
    // arrived. Each poll starts a gdbus process and waits for it.
    QVERIFY(QTest::qWaitFor([&] { return get(path, u"com.zyrsoftware.Juvo.ToDo"_s, property).out != read; }));
}

// Stores two documents for the client, one with an XML copy and one without, and follows them
// through the list, a new number, the XML file and a refused mailing.
void TestScripting::documents()
{
    const NetClientGateway gateway = NetClientController::sharedInstance().gateway();
    const auto invoice = BillingTest::document(u"Site"_s, u"100.00"_s);
    invoice->setClientIdentifier(m_fixture.client);
    invoice->setInvoiceNumberText(u"1001"_s);
    invoice->setXMLString(u"<invoice number=\"1001\"/>"_s);
    const auto plain = BillingTest::document(u"Extension"_s, u"50.00"_s);
    plain->setClientIdentifier(m_fixture.client);
    QVERIFY(gateway.setArchivedInvoice(invoice, m_fixture.client));
    QVERIFY(gateway.setArchivedInvoice(plain, m_fixture.client));
    const QString invoicePath = m_service->path(ScriptingService::Kind::Invoice, invoice->uniqueIdentifier()).path();
    const QString plainPath = m_service->path(ScriptingService::Kind::Invoice, plain->uniqueIdentifier()).path();
    const Ran listed = get(clientPath(), ClientInterface, u"ArchivedInvoices"_s);
    QVERIFY2(listed.out.contains(invoicePath) && listed.out.contains(plainPath), qPrintable(listed.out));
    // Documents and payments are listed apart: two stored invoices must leave the payments empty.
    QCOMPARE(get(clientPath(), ClientInterface, u"Payments"_s).out, u"(<@ao []>,)"_s);
    const QString document = u"com.zyrsoftware.Juvo.Invoice"_s;
    QCOMPARE(get(invoicePath, document, u"IsEstimate"_s).out, u"(<false>,)"_s);
    QCOMPARE(get(invoicePath, document, u"InvoiceNumber"_s).out, u"(<'1001'>,)"_s);
    QCOMPARE(set(invoicePath, document, u"InvoiceNumber"_s, u"<'1002'>"_s).exitCode, 0);
    QCOMPARE(get(invoicePath, document, u"InvoiceNumber"_s).out, u"(<'1002'>,)"_s);
    // A number of blanks only is refused, and the read that follows must still give 1002.
    const Ran empty = set(invoicePath, document, u"InvoiceNumber"_s, u"<' '>"_s);
    QVERIFY(empty.exitCode != 0);
    QVERIFY2(empty.err.contains(u"InvalidArgs"_s), qPrintable(empty.err));
    QCOMPARE(get(invoicePath, document, u"InvoiceNumber"_s).out, u"(<'1002'>,)"_s);
    // The XML copy is written where the script can read it; a document without one says so.
    const Ran xml = get(invoicePath, document, u"XmlPath"_s);
    QCOMPARE(xml.exitCode, 0);
    // The reply holds a file path in quotes. The file is opened by that path, which proves that it
    // exists and can be read.
    QFile written(xml.out.section(u'\'', 1, 1));
    QVERIFY(written.open(QIODevice::ReadOnly));
    // The text is the stored copy byte for byte. It still says 1001 although the invoice was
    // renumbered to 1002 above, so the number is not written into the XML.
    QCOMPARE(written.readAll(), QByteArray("<invoice number=\"1001\"/>"));
    const Ran noXml = get(plainPath, document, u"XmlPath"_s);
    QVERIFY(noXml.exitCode != 0);
    QVERIFY2(noXml.err.contains(u"no XML copy"_s), qPrintable(noXml.err));
    // Without document production nothing can be mailed, and the script hears why.
    const Ran mailed = gdbusCall(invoicePath, document + u".EmailAsPDF"_s);
    // The call has to fail with a reason; an empty success would let the script believe that the
    // mail had gone.
    QVERIFY(mailed.exitCode != 0);
    QVERIFY2(mailed.err.contains(u"cannot mail documents"_s), qPrintable(mailed.err));
}

QStringList TestScripting::addTemplates(const QStringList &folders)
{
    // The library is hooked in before the first insertion, because it learns of new templates as
    // the receiver of the connection.
    m_library.emplace(TemplatesWindowController::sharedTemplatesController());
    TemplatesWindowController &library = TemplatesWindowController::sharedTemplatesController();
    QStringList identifiers;
    for (const QString &folder : folders) {
        const auto made = JUVTemplate::initWithTemplateAtPath(JUVTemplate::defaultTemplatesFolder(JUVTemplate::InvoiceType) + u'/' + folder);
        // A template that cannot be read or stored ends in an empty list. Callers therefore
        // compare the size of the result with what they asked for.
        if (!made || !NetClientController::sharedInstance().gateway().insertNewTemplate(made->dictionaryToSendToServer()))
            return {};
        identifiers.append(made->uniqueIdentifier());
    }
    // The service announces the templates later, so the library is waited for. The sizes can match
    // only if it held no invoice templates before.
    if (!QTest::qWaitFor([&] { return library.invoiceTemplates().size() == folders.size(); }))
        return {};
    return identifiers;
}

// A refused row leaves number, due, amount and next empty, as the body returns before it reads
// them. A rule, where given, is set to true before the call.
void TestScripting::insertedDocuments_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("values");
    QTest::addColumn<QString>("rule");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("number");
    QTest::addColumn<QDateTime>("due");
    QTest::addColumn<QString>("amount");
    // The number the next invoice takes afterwards; the counter stands at 100 before.
    QTest::addColumn<QString>("next");
    const QString all = u"{'Amount': <'120.50'>, 'InvoiceNumber': <'A-7'>, 'Date': <'2009-03-01T10:00:00+01:00'>, "
                        u"'DueDate': <'2009-03-31T10:00:00+01:00'>, 'Notes': <'By hand'>}"_s;
    // An invalid date: the body then does not compare the due date at all.
    const QDateTime none;
    // The due date of ten o'clock at one hour's offset is nine o'clock UTC. A-7 is no plain
    // number, so the counter stays at 100.
    QTest::newRow("invoice") << u"InsertInvoice"_s << all << QString() << QString() << u"A-7"_s << QDateTime(QDate(2009, 3, 31), QTime(9, 0), Qt::UTC)
                             << u"120.50"_s << u"100"_s;
    // Fourteen days after the date, under the next number.
    QTest::newRow("invoice, amount alone") << u"InsertInvoice"_s << u"{'Amount': <'10'>, 'Date': <'2009-03-01T09:00:00Z'>}"_s << QString() << QString()
                                           << u"100"_s << QDateTime(QDate(2009, 3, 15), QTime(9, 0), Qt::UTC) << u"10"_s << u"101"_s;
    // Estimates do not use up invoice numbers, so the counter stands at 100 afterwards.
    QTest::newRow("estimate") << u"InsertEstimate"_s << u"{'Amount': <'80'>, 'InvoiceNumber': <'E-1'>}"_s << QString() << QString() << u"E-1"_s << none
                              << u"80"_s << u"100"_s;
    // The due date itself is well formed; it is refused because an estimate has none.
    QTest::newRow("estimate with a due date") << u"InsertEstimate"_s << u"{'Amount': <'80'>, 'DueDate': <'2009-03-31T10:00:00Z'>}"_s << QString()
                                              << u"InvalidArgs"_s << QString() << none << QString() << QString();
    QTest::newRow("no amount") << u"InsertInvoice"_s << u"{'InvoiceNumber': <'9'>}"_s << QString() << u"InvalidArgs"_s << QString() << none << QString()
                               << QString();
    QTest::newRow("negative amount") << u"InsertInvoice"_s << u"{'Amount': <'-1'>}"_s << QString() << u"InvalidArgs"_s << QString() << none << QString()
                                     << QString();
    // Blanks are refused and not replaced by the next number, which is taken only when the key is
    // left out.
    QTest::newRow("blank number") << u"InsertInvoice"_s << u"{'Amount': <'1'>, 'InvoiceNumber': <'  '>}"_s << QString() << u"InvalidArgs"_s << QString() << none
                                  << QString() << QString();
    QTest::newRow("date without offset") << u"InsertInvoice"_s << u"{'Amount': <'1'>, 'Date': <'2009-03-01T10:00:00'>}"_s << QString() << u"InvalidArgs"_s
                                         << QString() << none << QString() << QString();
    QTest::newRow("unknown value") << u"InsertInvoice"_s << u"{'Amount': <'1'>, 'Paid': <'yes'>}"_s << QString() << u"InvalidArgs"_s << QString() << none
                                   << QString() << QString();
    QTest::newRow("invoices forbidden") << u"InsertInvoice"_s << u"{'Amount': <'1'>}"_s << u"createInvoices"_s << u"AccessDenied"_s << QString() << none
                                        << QString() << QString();
    QTest::newRow("estimates forbidden") << u"InsertEstimate"_s << u"{'Amount': <'1'>}"_s << u"createEstimates"_s << u"AccessDenied"_s << QString() << none
                                         << QString() << QString();
    // Numbering by hand beyond the counter moves it along: 250 is used, so the next is 251 and not
    // 100.
    QTest::newRow("invoice numbered past the next") << u"InsertInvoice"_s << u"{'Amount': <'5'>, 'InvoiceNumber': <'250'>}"_s << QString() << QString()
                                                    << u"250"_s << QDateTime() << u"5"_s << u"251"_s;
    // A lower number leaves the counter alone: after 7 the next is still 100, so it does not fall
    // back to 8.
    QTest::newRow("invoice numbered below the next") << u"InsertInvoice"_s << u"{'Amount': <'5'>, 'InvoiceNumber': <'7'>}"_s << QString() << QString() << u"7"_s
                                                     << QDateTime() << u"5"_s << u"100"_s;
}

void TestScripting::insertedDocuments()
{
    QFETCH(QString, method);
    QFETCH(QString, values);
    QFETCH(QString, rule);
    QFETCH(QString, error);
    QFETCH(QString, number);
    QFETCH(QDateTime, due);
    QFETCH(QString, amount);
    QFETCH(QString, next);
    const bool estimate = method == u"InsertEstimate"_s;
    // A fixed starting point; the next column of the table is reckoned from 100.
    QVERIFY(NetClientController::sharedInstance().gateway().setNextInvoiceNumber(100));
    if (!rule.isEmpty())
        InterfaceHooks::current().setPermissionSettings({{rule, true}});
    const Ran inserted = gdbusCall(clientPath(), ClientInterface + u'.' + method, {values});
    // Invoices and estimates are listed under separate properties, so the document must turn up in
    // the one that fits its method.
    const QString list = estimate ? u"ArchivedEstimates"_s : u"ArchivedInvoices"_s;
    if (!error.isEmpty()) {
        QVERIFY(inserted.exitCode != 0);
        QVERIFY2(inserted.err.contains(error), qPrintable(inserted.err));
        // A document that was stored before the refusal would be found here.
        QCOMPARE(get(clientPath(), ClientInterface, list).out, u"(<@ao []>,)"_s);
        QVERIFY(m_fixture.alerts.titles.isEmpty());
        return;
    }
    QVERIFY2(inserted.exitCode == 0, qPrintable(inserted.err));
    const QString path = inserted.out.section(u'\'', 1, 1);
    // Exactly one document: the one whose path the method returned.
    QCOMPARE(get(clientPath(), ClientInterface, list).out, u"(<[objectpath '%1']>,)"_s.arg(path));
    QCOMPARE(get(path, DocumentInterface, u"IsEstimate"_s).out, estimate ? u"(<true>,)"_s : u"(<false>,)"_s);
    QCOMPARE(get(path, DocumentInterface, u"InvoiceNumber"_s).out, u"(<'%1'>,)"_s.arg(number));
    // The service's own document.
    const ArchivedInvoicePtr stored
        = ArchivedInvoice::archivedInvoiceForId(ScriptingService::identifierOf(ScriptingService::Kind::Invoice, QDBusObjectPath(path)));
    QVERIFY(stored);
    QCOMPARE(stored->isEstimate(), estimate);
    QCOMPARE(stored->clientIdentifier(), m_fixture.client);
    if (due.isValid())
        QCOMPARE(stored->dueDate().toUTC(), due);
    // The stored amount is a double. Going through Decimal makes 120.50 and 120.5 equal and avoids
    // comparing a double with a text.
    QCOMPARE(Decimal::fromDouble(stored->invoiceAmount()), Decimal::fromString(amount));
    // Asked last, because the counter may move only through the document that was inserted.
    QCOMPARE(InvoiceFill::nextInvoiceNumber(), next);
}

void TestScripting::currentTemplate()
{
    // The estimate template comes last, so the choice below is not the library's first entry.
    const QStringList templates = addTemplates({u"Basic.juvtemplate"_s, u"Estimate.juvtemplate"_s});
    QCOMPARE(templates.size(), 2);
    // Filling the library chooses nothing, so the property starts out as the root path.
    QCOMPARE(get(Root, Application, u"CurrentTemplate"_s).out, u"(<objectpath '/'>,)"_s);
    const QString second = m_service->path(ScriptingService::Kind::Template, templates.last()).path();
    const Ran chosen = set(Root, Application, u"CurrentTemplate"_s, u"<objectpath '%1'>"_s.arg(second));
    QVERIFY2(chosen.exitCode == 0, qPrintable(chosen.err));
    QCOMPARE(get(Root, Application, u"CurrentTemplate"_s).out, u"(<objectpath '%1'>,)"_s.arg(second));
    // The write must reach the library's own choice, not just a value that the service repeats.
    QCOMPARE(TemplatesWindowController::sharedTemplatesController().currentTemplate()->uniqueIdentifier(), templates.last());
    QVERIFY(QTest::qWaitFor([&] { return m_announced.value(u"CurrentTemplate"_s).value<QDBusObjectPath>().path() == second; }));
    // What is no template of the library is refused, and the choice stays.
    for (const QString &other : {m_service->path(ScriptingService::Kind::Template, u"nothing"_s).path(), clientPath()}) {
        // One path names a template that does not exist, the other an object of another kind. Both
        // are well-formed paths, so the service has to look them up.
        const Ran refused = set(Root, Application, u"CurrentTemplate"_s, u"<objectpath '%1'>"_s.arg(other));
        QVERIFY(refused.exitCode != 0);
        QVERIFY2(refused.err.contains(u"InvalidArgs"_s), qPrintable(refused.err));
    }
    QCOMPARE(get(Root, Application, u"CurrentTemplate"_s).out, u"(<objectpath '%1'>,)"_s.arg(second));
    // The root path takes the choice back, the counterpart of reading / when nothing is chosen.
    QVERIFY(set(Root, Application, u"CurrentTemplate"_s, u"<objectpath '/'>"_s).exitCode == 0);
    QCOMPARE(TemplatesWindowController::sharedTemplatesController().currentTemplate(), nullptr);
}

// The first three flags choose the object called, whether a template is added, and whether both
// projects are closed beforehand. The last two columns are the rule to set and the error to
// expect.
void TestScripting::generateInvoice_data()
{
    QTest::addColumn<bool>("ofProject");
    QTest::addColumn<bool>("templates");
    QTest::addColumn<bool>("closed");
    QTest::addColumn<QString>("rule");
    QTest::addColumn<QString>("error");
    QTest::newRow("client") << false << true << false << QString() << QString();
    QTest::newRow("project") << true << true << false << QString() << QString();
    QTest::newRow("client without open projects") << false << true << true << QString() << u"no open projects"_s;
    QTest::newRow("no invoice template") << false << false << false << QString() << u"no invoice template"_s;
    // The template is there and the projects are open, so the rule is the one thing left that can
    // refuse the call.
    QTest::newRow("invoices forbidden") << false << true << false << u"createInvoices"_s << u"AccessDenied"_s;
    QTest::newRow("invoices of a project forbidden") << true << true << false << u"createInvoices"_s << u"AccessDenied"_s;
}

void TestScripting::generateInvoice()
{
    QFETCH(bool, ofProject);
    QFETCH(bool, templates);
    QFETCH(bool, closed);
    QFETCH(QString, rule);
    QFETCH(QString, error);
    // The amount looked for in the PDF is written with a decimal point, so the locale is fixed
    // before the invoice is made.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    if (templates)
        QCOMPARE(addTemplates({u"Basic.juvtemplate"_s}).size(), 1);
    const NetClientGateway gateway = NetClientController::sharedInstance().gateway();
    // Gives the flat-rate event a fee of 250, the figure that the PDF must show beside its name.
    QVERIFY(gateway.jobEventWithId(m_flatRate, QString(), m_fixture.first, 250.0, u"jobEventRate"_s));
    // Both projects are closed; a single open one would still give the client something to
    // invoice.
    if (closed) {
        for (const QString &project : {m_fixture.first, m_fixture.second})
            QVERIFY(gateway.projectWithId(project, m_fixture.client, int(ProjectSpec::Closed), u"projectStatus"_s));
    }
    if (!rule.isEmpty())
        InterfaceHooks::current().setPermissionSettings({{rule, true}});
    // Another invoice of the client stored first: the answer is the generated one.
    const auto other = BillingTest::document(u"Earlier"_s, u"10.00"_s);
    other->setClientIdentifier(m_fixture.client);
    // Stored before the call, so a service that answered with the client's first invoice would be
    // caught by the identifier check below.
    QVERIFY(gateway.setArchivedInvoice(other, m_fixture.client));

    const Ran generated
        = ofProject ? gdbusCall(projectPath(), ProjectInterface + u".GenerateInvoice"_s) : gdbusCall(clientPath(), ClientInterface + u".GenerateInvoice"_s);
    // Read before the branch: a refusal must leave just the earlier invoice, a success must add
    // the returned one.
    const QString invoices = get(clientPath(), ClientInterface, u"ArchivedInvoices"_s).out;
    QVERIFY(m_fixture.alerts.titles.isEmpty());
    if (!error.isEmpty()) {
        QVERIFY(generated.exitCode != 0);
        QVERIFY2(generated.err.contains(error), qPrintable(generated.err));
        QCOMPARE(invoices, u"(<[objectpath '%1']>,)"_s.arg(m_service->path(ScriptingService::Kind::Invoice, other->uniqueIdentifier()).path()));
        // Closing a project bills its events; otherwise nothing is billed.
        if (!closed)
            QCOMPARE(m_fixture.stored(m_flatRate)->jobEventPaid(), int(JobEventGroup::Unbilled));
        return;
    }
    QVERIFY2(generated.exitCode == 0, qPrintable(generated.err));
    const QString path = generated.out.section(u'\'', 1, 1);
    QVERIFY2(invoices.contains(path), qPrintable(invoices));
    const ArchivedInvoicePtr stored
        = ArchivedInvoice::archivedInvoiceForId(ScriptingService::identifierOf(ScriptingService::Kind::Invoice, QDBusObjectPath(path)));
    QVERIFY(stored);
    QVERIFY(stored->uniqueIdentifier() != other->uniqueIdentifier());
    QVERIFY(!stored->isEstimate());
    // A project bills itself alone, a client both of its projects in their order. The outer
    // brackets keep the commas inside the braces from splitting the macro's arguments.
    QCOMPARE(stored->projectIDs(), (ofProject ? QStringList{m_fixture.first} : QStringList{m_fixture.first, m_fixture.second}));
    // The event belongs to the first project, which is billed either way.
    QVERIFY(stored->jobEventIDs().contains(m_flatRate));
    // The number read over the bus must be the one in the stored document, whatever number it was
    // given.
    QCOMPARE(get(path, DocumentInterface, u"InvoiceNumber"_s).out, u"(<'%1'>,)"_s.arg(stored->invoiceNumber()));
    // Its PDF, read by poppler: the flat fee's line with its amount; the event is billed.
    const QByteArray pdf = stored->persistentPDFData();
    // Kept before the words are examined, so the file is there to look at when the check fails.
    PdfTools::keep(pdf);
    const QList<PdfTools::Word> words = PdfTools::words(pdf);
    // Searches for Setup with its fee in the same line: same page, centres less than 3 units apart
    // in height, the figure to the right of the name. Matching the end of the word lets a currency
    // sign stand before 250.00.
    const bool shown = std::any_of(words.cbegin(), words.cend(), [&](const PdfTools::Word &name) {
        return name.text == u"Setup"_s && std::any_of(words.cbegin(), words.cend(), [&](const PdfTools::Word &figure) {
                   return figure.page == name.page && std::abs(figure.box.center().y() - name.box.center().y()) < 3 && figure.box.left() > name.box.right()
                       && figure.text.endsWith(u"250.00"_s);
               });
    });
    QVERIFY2(shown, qPrintable(PdfTools::text(pdf)));
    // Generating the invoice marks the event as billed; left unbilled, it could be charged again
    // on the next one.
    QVERIFY(m_fixture.stored(m_flatRate)->jobEventPaid() != int(JobEventGroup::Unbilled));
}

void TestScripting::exampleScript()
{
    // Finds the script beside the test's sources or its build; an empty result means that it was
    // not found.
    const QString script = QFINDTESTDATA("example.py");
    QVERIFY(!script.isEmpty());
    // The script generates an invoice, which needs a template, as generateInvoice() shows.
    QCOMPARE(addTemplates({u"Basic.juvtemplate"_s}).size(), 1);
    const Ran ran = run(u"/usr/bin/python3"_s, {script, u"Renamed by a script"_s});
    QVERIFY2(ran.exitCode == 0, qPrintable(ran.err));
    // The growing indent is part of the text: the script prints client, project and job event as a
    // tree.
    QVERIFY2(ran.out.contains(u"client: Smith"_s) && ran.out.contains(u"  project: Website"_s) && ran.out.contains(u"    job event: Design"_s),
             qPrintable(ran.out));
    QVERIFY2(ran.out.contains(u"renamed: Renamed by a script"_s), qPrintable(ran.out));
    // The script must survive a refusal and print its reason, here from stopping a timer that does
    // not run.
    QVERIFY2(ran.out.contains(u"refused: the timer is stopped already"_s), qPrintable(ran.out));
    QVERIFY2(ran.out.contains(u"invoice: 100"_s), qPrintable(ran.out));
    const auto client = std::dynamic_pointer_cast<Client>(Client::clientForId(m_fixture.client));
    QVERIFY(client);
    QCOMPARE(client->invoices().size(), 1);
    // The window shows the rename, and Undo reverts it.
    QVERIFY(QTest::qWaitFor([&] { return JobEventsTest::Fixture::shown(m_timed)->jobEventName() == u"Renamed by a script"_s; }));
    // Checked here because a timer left running by the script would show up in the registry.
    QVERIFY(RunningTimerRegistry::current().jobEventForId(m_timed) == nullptr);
    QVERIFY(sharedUndoStack().canUndo());
    // The number of commands depends on what the script does, so the whole stack is undone and not
    // just one step. The first check makes sure that there was something to undo.
    while (sharedUndoStack().canUndo())
        sharedUndoStack().undo();
    QVERIFY(QTest::qWaitFor([&] { return JobEventsTest::Fixture::shown(m_timed)->jobEventName() == u"Design"_s; }));
}

QTEST_MAIN(TestScripting)
#include "tst_scripting.moc"
