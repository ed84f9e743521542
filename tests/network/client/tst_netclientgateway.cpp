/*
 * Runs NetClientGateway against two kinds of service and checks three things: the request it
 * sends, what it makes of the answer, and what it leaves in the calendar journal. Most tests use
 * RecordingService, an in-process peer that writes requests down as text and replies with prepared
 * answers, so expectations are plain strings. Journal tests install a MemoryJournal and a job
 * event list through scoped hooks, make one gateway call, then compare the record left behind as
 * text. The last test repeats the journal checks against a real service process, started on first
 * use and shared by its rows. Hooks, the restricted flag and that process are state shared with
 * the gateway, so fixtures must outlive the calls made through them.
 */
#include "NetPaneTestSupport.h"
#include "NetTestSupport.h"
#include "tests/model/ActivityTestSupport.h"
#include "tests/model/ClientTestSupport.h"
#include "tests/transfer/SpecTestSupport.h"

#include "foundation/interface/UserInterfaceServices.h"
#include "foundation/objects/DataManager.h"
#include "foundation/plist/KeyedArchiver.h"
#include "foundation/plist/KeyedUnarchiver.h"
#include "model/jobevents/JobEventFactory.h"
#include "model/jobevents/TimedJobEvent.h"
#include "model/jobevents/UserLog.h"
#include "model/projects/AssociatedFile.h"
#include "model/projects/ProjectToDo.h"
#include "network/client/ClientPermissionsController.h"
#include "network/client/NetClientGateway.h"
#include "network/client/NetConnectionHooks.h"
#include "network/wire/NetServerProtocal.h"
#include "network/wire/NetServiceConnection.h"
#include "network/wire/ZYREncrypt.h"
#include "transfer/ValueCopies.h"
#include "transfer/calendar/CalendarLinkHooks.h"
#include "transfer/calendar/SyncRecordKeys.h"
#include "transfer/jobevents/JobEventSpecFactory.h"

#include <QtTest>

#include <algorithm>
#include <functional>

using namespace Qt::StringLiterals;

namespace {

using Role = ZYREncrypt::Role;
using PaneTest::client;
using PaneTest::encrypted;

QString describe(const QVariant &value);

QString describeObject(const ArchivablePtr &object)
{
    return RecordingPanes::id(object);
}

// Turns a value into text by recursion, so nested lists and maps come out in one string that a
// test can compare. A map holding summary "X" gives "{summary=X}" and a list of p1 and p2 gives
// "[p1,p2]". Booleans inside a value read "true" or "false", unlike the YES and NO of a request's
// direct arguments.
QString describe(const QVariant &value)
{
    // Tested first, since an invalid variant would otherwise end in toString() and give an empty
    // text that looks like an empty string value.
    if (!value.isValid())
        return u"nil"_s;
    // The type must be exactly ArchivablePtr. A shared pointer to a derived spec stored under its
    // own type would miss this branch, which is why projects() wraps its specs as ArchivablePtr.
    if (value.typeId() == qMetaTypeId<ArchivablePtr>())
        return describeObject(value.value<ArchivablePtr>());
    // Both list types share this branch because toList() converts a QStringList as well, so the
    // expected text doesn't depend on which of the two was archived.
    if (value.typeId() == QMetaType::QVariantList || value.typeId() == QMetaType::QStringList) {
        QStringList items;
        for (const QVariant &item : value.toList())
            items.append(describe(item));
        return u'[' + items.join(u',') + u']';
    }
    if (value.typeId() == QMetaType::QVariantMap) {
        QStringList items;
        const QVariantMap map = value.toMap();
        // QVariantMap iterates in ascending key order, so the text is the same whatever the order
        // of insertion: projectIdentifier comes before summary in
        // "{projectIdentifier=P,summary=Untitled}".
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            items.append(it.key() + u'=' + describe(it.value()));
        return u'{' + items.join(u',') + u'}';
    }
    return value.toString();
}

// The class names that describePayload() admits when it decodes an archive. An object of a further
// class that is to appear in a request needs its names added here.
QStringList allClasses()
{
    // These two classes are registered here and not in initTestCase(), so the names returned below
    // are registered by the time a payload is decoded. The calls repeat each time the list is
    // built.
    ProjectToDo::registerArchiveClass();
    AssociatedFile::registerArchiveClass();
    return ClientGroupSpec::archiveClassNames() + ProjectSpec::archiveClassNames() + JobEventSpecFactory::archiveClassNames()
        + JobEventFactory::archiveClassNames() + JUVPayment::archiveClassNames() + ArchivedInvoice::archiveClassNames()
        + QStringList{ProjectToDo::ArchiveClassName, AssociatedFile::ArchiveClassName};
}

// What a payload holds, as "role:contents" for an encrypted one, "archive:contents" for
// a keyed archive, else its bytes.
QString describePayload(const QByteArray &data)
{
    // An absent object travels as empty data, and "nil" makes that visible: moving a client out of
    // its group gives "(archive:c1, nil, 2, me)".
    if (data.isEmpty())
        return u"nil"_s;
    // The decoders are tried from the most to the least specific, and the first that succeeds
    // names the form. Trying the passwords role by role shows which one the gateway encrypted
    // with, so a payment sent under the project role would read "project:" and fail its row.
    const QList<std::pair<Role, QString>> roles{{Role::ClientList, u"clients"_s}, {Role::Project, u"project"_s}, {Role::AccountActivity, u"account"_s}};
    for (const auto &[role, name] : roles) {
        if (const auto value = ZYREncrypt::decryptData(data, ZYREncrypt::password(role), allClasses()))
            return name + u':' + describe(*value);
    }
    // Comes before the general archive decoder so that a dictionary gets its own label: the
    // details of a new client read "dictionary:{firstName=Bo}", while a lone archived string reads
    // "archive:Ann".
    if (const auto dictionary = KeyedUnarchiver::unarchivedDictionary(data))
        return u"dictionary:"_s + describe(*dictionary);
    if (const auto value = KeyedUnarchiver::unarchivedValue(data, nullptr, allClasses()))
        return u"archive:"_s + describe(*value);
    // Latin-1 maps each byte to one character, so this last resort yields text for whatever bytes
    // arrive and a mismatch shows up in the failure message.
    return QString::fromLatin1(data);
}

// Writes the wire form of a request's arguments as one line. Byte arrays are decoded as payloads,
// CBOR null becomes "nil", booleans become YES or NO, and numbers and strings are written plainly
// without quotes. A calendar deletion therefore reads "j1, -1, nil, p1, me".
QString describeArguments(const QCborArray &arguments)
{
    QStringList items;
    for (const QCborValue &argument : arguments) {
        if (argument.isByteArray())
            items.append(describePayload(argument.toByteArray()));
        else if (argument.isArray())
            items.append(describe(argument.toVariant()));
        else if (argument.isNull())
            items.append(u"nil"_s);
        else if (argument.isBool())
            items.append(argument.toBool() ? u"YES"_s : u"NO"_s);
        else
            items.append(argument.toVariant().toString());
    }
    // Arguments are separated by a comma and a space, items within a list by a comma alone, so
    // "[p1,p2], me" can be read as two arguments.
    return items.join(u", "_s);
}

// A service whose every request is recorded as "selector(arguments)" and answers what
// the test set for it (else nothing, NO or no data); one that answers nothing is refused
// when set to NO.
class RecordingService
{
    // Builds the handler for one operation from its type alone. The generic lambda takes whatever
    // arguments the operation has and encodes them again as CBOR, so describeArguments() can
    // handle them without knowing their C++ types. It captures this, so the object must stay at
    // its address while the dispatch can call it.
    template<typename Op>
    auto recorder()
    {
        return [this](NetRequestContext &, const auto &...arguments) {
            const QString selector = netSelector(Op::selector);
            requests.append(selector + u'(' + describeArguments(NetWire::encodeArguments(arguments...)) + u')');
            using R = typename NetSignature<typename Op::Signature>::Return;
            // An operation without a return value has only acceptance to report. An answer that
            // was not set is an undefined CBOR value, which differs from false, so the request
            // counts as taken; only an explicit NO refuses it.
            if constexpr (std::is_void_v<R>) {
                return answers.value(selector) != QCborValue(false);
            } else {
                // Value-initialised before decoding, so the result starts as NO, zero or empty
                // data and not as an indeterminate value.
                R value{};
                NetWire::fromCbor(answers.value(selector), value);
                return value;
            }
        };
    }

public:
    // Joins a client and a service end in memory, with no socket and no login. The handlers are
    // registered before the service end is created over the dispatch, so requests find them in
    // place from the start.
    RecordingService()
        : dispatch(NetServerOps::all)
    {
// The operation list is a macro that applies its argument to each operation it names. This expands
// to one handle() call per operation, so an operation added to the list is recorded without a
// change here.
#define JUVO_RECORD_REQUEST(name, wire, access, R, ...) dispatch.handle<NetServerOps::name>(recorder<NetServerOps::name>());
        JUVO_NET_SERVER_OPERATIONS(JUVO_RECORD_REQUEST)
#undef JUVO_RECORD_REQUEST
        auto [clientEnd, serviceEnd] = NetDirectTransport::makePair();
        service = std::make_unique<NetServiceConnection>(std::move(serviceEnd), dispatch);
        // No login runs in this fixture, so the client identifier is set by hand. It is the same
        // "me" that gateway() uses and that ends most of the expected requests.
        service->setClientId(u"me"_s);
        client = std::make_unique<NetClientConnection>(std::move(clientEnd));
    }

    // The gateway gets a plain pointer to the connection, which stays owned by this object. The
    // returned value must not be used after the RecordingService is gone.
    NetClientGateway gateway() const
    {
        return NetClientGateway(client.get(), u"me"_s);
    }
    void answer(const QString &selector, const QCborValue &value)
    {
        answers.insert(selector, value);
    }

    // Declared before the two connection ends, so it is destroyed after them and outlives the
    // service end that was built over it.
    NetServerDispatch dispatch;
    std::unique_ptr<NetServiceConnection> service;
    std::unique_ptr<NetClientConnection> client;
    // In order of arrival. Tests read the first or last entry to prove whether a change was sent
    // before or after the lookups made for the journal.
    QStringList requests;
    QHash<QString, QCborValue> answers;
};

// Makes a project copy from archive values, as if it had been decoded from the service's data. The
// identifier is inserted after the given values, so it wins over a "uniqueIdentifier" among them.
ProjectSpecPtr project(const QString &identifier, const QVariantMap &values = {})
{
    QVariantMap all = values;
    all.insert(u"uniqueIdentifier"_s, identifier);
    return ProjectSpec::initWithData(FakeArchive(ProjectSpec::ArchiveClassName, all).data());
}

// Packs project copies the way the gateway expects a project answer: a list of archived objects
// encrypted under the project role. The row with the wrong password shows that the same form under
// another role is read as no answer.
QByteArray projects(const QList<ProjectSpecPtr> &list)
{
    QVariantList values;
    for (const ProjectSpecPtr &spec : list)
        values.append(QVariant::fromValue<ArchivablePtr>(spec));
    return encrypted(values, Role::Project);
}

JobEventGroupSpecPtr timedEvent(const QString &identifier, const QString &name = {})
{
    // Declared before the event and so destroyed after it, which keeps this guard in force for the
    // event's whole life.
    const DataManager::ClosedToAdditions closed;
    TimedJobEvent event;
    event.setUniqueIdentifier(identifier);
    event.setJobEventName(name);
    return jobEventSpec(event);
}

using Call = std::function<QString(const NetClientGateway &)>;

// One name for several result types, so that a table row can hold its expected result as a string
// whatever the gateway method returns.
QString answered(bool value)
{
    return value ? u"YES"_s : u"NO"_s;
}

// Keeps "no answer" apart from "an empty answer": an empty optional gives "none", while a list
// without items gives an empty string. The to-do row relies on this, expecting an empty text when
// connected and "none" offline.
template<typename T>
QString answered(const std::optional<QList<std::shared_ptr<T>>> &list)
{
    return list ? RecordingPanes::ids(*list) : u"none"_s;
}

// A journal kept in memory, the records by identifier; the project "cal" project is
// linked to calendar "C".
class MemoryJournal : public CalendarLinkHooks
{
public:
    // Calendar "C" alone exists. A project naming another one, such as "none" in the tests, gets
    // null here and so counts as a project without a calendar.
    JUVCalendarPtr calendarWithId(const QString &identifier) const override
    {
        return identifier == u"C"_s ? std::make_shared<JUVCalendar>(u"C"_s, u"Work"_s) : nullptr;
    }
    // A pure lookup that returns null when nothing is pending and adds no record, unlike
    // syncRecordWithIdentifier().
    SyncRecordPtr findSyncRecordWithIdentifier(const QString &identifier) const override { return records.value(identifier); }
    // Finds or creates. A new record starts as a job event modification, so code that journals an
    // addition, a removal or a to-do change has to set the type itself. The stored pointer is
    // shared, so later changes made through the result are seen in the journal.
    SyncRecordPtr syncRecordWithIdentifier(const QString &identifier) const override
    {
        if (!records.contains(identifier))
            records.insert(identifier, std::make_shared<SyncRecord>(identifier, SyncRecord::JobEventModify));
        return records.value(identifier);
    }
    // Removes by the record's identifier and not by pointer. The record must not be null.
    void removeSyncRecord(const SyncRecordPtr &record) const override { records.remove(record->identifier()); }
    // Nothing reaches a disk. The count lets tests prove that a refused change writes nothing and
    // a taken one writes once.
    void writeSyncRecords() const override { ++writes; }

    // "type calendar changes" of the record, the changes by journal key, or "none".
    QString state(const QString &identifier) const
    {
        const SyncRecordPtr record = records.value(identifier);
        if (!record)
            return u"none"_s;
        // The calendar is already printed as the second field, so its key is taken out of the
        // changes to avoid showing it twice.
        QVariantMap changes = record->changedValues();
        changes.remove(u"calendar"_s);
        // For example "2 C {summary=X}" is a modification for calendar C. A record with no
        // calendar leaves that field empty, so two spaces follow the number, as in "1  {}". The
        // last two texts are passed in one arg() call so that a percent sign within the first is
        // not taken for a placeholder.
        return u"%1 %2 %3"_s.arg(int(record->changeType())).arg(record->calendarIdentifier(), describe(changes));
    }

    // Mutable because the hook methods are const, yet creating, removing and writing records has
    // to change the journal.
    mutable QHash<QString, SyncRecordPtr> records;
    mutable int writes = 0;
};

// Inside the span of journalProject(), which runs from 1 January to 31 December 2020. Moving it by
// 30 days gives 1 July 2020, still inside.
const QDateTime InRange(QDate(2020, 6, 1), QTime(9, 0), Qt::UTC);
// Past the due date of 31 December 2020, so an event moved here leaves the span that is
// synchronised.
const QDateTime OutOfRange(QDate(2021, 2, 1), QTime(9, 0), Qt::UTC);

// The project as the service sends it for the journal: synchronised with calendar "C"
// over 2020 unless the values say otherwise.
QCborValue journalProject(const QVariantMap &values)
{
    QVariantMap all{{u"syncWithiCal"_s, true},
                    {u"syncDirection"_s, 0},
                    {u"calendarIdentifier"_s, u"C"_s},
                    {u"projectStartDate"_s, QDateTime(QDate(2020, 1, 1), QTime(0, 0), Qt::UTC)},
                    {u"projectDueDate"_s, QDateTime(QDate(2020, 12, 31), QTime(0, 0), Qt::UTC)}};
    // Inserting one map into another overwrites equal keys, so the caller's values replace the
    // defaults. Passing calendarIdentifier "none" turns off just the calendar and keeps the dates
    // and the sync flag; an empty map keeps the defaults as they are.
    all.insert(values);
    return QCborValue(projects({project(u"P"_s, all)}));
}

// The list's copy of a job event: timed (or a group), single (or recurring), linked to
// a calendar item when asked.
JobEventGroupSpecPtr listedEvent(const QString &identifier, bool timed, bool recurring = false, int linkType = 0)
{
    const DataManager::ClosedToAdditions closed;
    // A plain JobEventGroup stands for the untimed case. The pointer has the base type, so the
    // setters below serve both kinds.
    std::shared_ptr<JobEventGroup> event = timed ? std::make_shared<TimedJobEvent>() : std::make_shared<JobEventGroup>();
    event->setUniqueIdentifier(identifier);
    event->setJobEventName(u"Design"_s);
    event->setJobEventStartDate(InRange);
    // Here 0 marks a recurring event and 1 a single one. The journal tests expect no record for
    // the recurring kind.
    event->setICalEventType(recurring ? 0 : 1);
    event->setICalLinkType(linkType);
    // Only a linked event gets a calendar item identifier, for instance "item-j1" for j1. Link
    // type 0 leaves it unset, which the removal tests use as an event that has no item on the
    // calendar.
    if (linkType == 1)
        event->setCalEventID(u"item-"_s + identifier);
    return jobEventSpec(*event);
}

// The journal and the job event list of one case, installed for its life.
struct JournalCase
{
    // Puts one event in the shown list and, when asked, one entry in the journal. The pending
    // argument is the number of a SyncRecord change type: 0 for a job event addition, 2 for a
    // modification, and -1 for no entry. The entry starts without a calendar or changes, so an
    // untouched one reads "0  {}" or "2  {}".
    explicit JournalCase(const JobEventGroupSpecPtr &event, int pending = -1)
        : journalHook(journal)
        , interfaceHook(panes)
    {
        panes.shownJobEvents = {event};
        if (pending >= 0)
            journal.records.insert(event->uniqueIdentifier(), std::make_shared<SyncRecord>(event->uniqueIdentifier(), SyncRecord::ChangeType(pending)));
    }

    // The order of these members matters. The hooks come last, so they are installed when the
    // journal and the panes already exist and are removed before either is destroyed.
    MemoryJournal journal;
    RecordingPanes panes;
    RecordingService service;
    ScopedHook<CalendarLinkHooks> journalHook;
    ScopedHook<InterfaceHooks> interfaceHook;
};

// The data service in its own process over loopback TLS, holding the project "Site",
// synchronised with calendar "C" over 2020: a to-do and two single timed events linked to
// calendar items, one of them checked out. Ray logs in restricted, so the service's rules
// keep him from the checked-out event; his list still shows it as it was before.
struct JournalService
{
    // Prepares the data folder, starts the service on it and logs Ray in. Everything must be on
    // disk before startService(), since another process can read it only from there. Returns false
    // at the first step that fails, leaving later members unset; the destructor copes with such a
    // half-started state.
    bool start()
    {
        ProjectToDo::registerArchiveClass();
        const ClientPtr client = addWorkgroupClient(data);
        if (!ClientList::sharedInstance().writeToDisk())
            return false;
        data.book().save();
        Project project;
        project.setProjectName(u"Site"_s);
        project.setClientIdentifier(client->uniqueIdentifier());
        project.setSyncWithiCal(true);
        project.setCalendarIdentifier(u"C"_s);
        project.setProjectStartDate(QDateTime(QDate(2020, 1, 1), QTime(0, 0), Qt::UTC));
        project.setProjectDueDate(QDateTime(QDate(2020, 12, 31), QTime(0, 0), Qt::UTC));
        auto toDo = std::make_shared<ProjectToDo>();
        toDo->setName(u"Call"_s);
        project.insertInToDos(toDo, 0);
        // The first pass makes the event that may be edited, the second the one that is checked
        // out. The identifiers below are taken from the list by that order.
        for (const bool checkedOut : {false, true}) {
            const JobEventPtr event = JobEventFactory::jobEventByType(JobEventGroup::TimedType);
            event->setJobEventName(u"Design"_s);
            event->setJobEventStartDate(InRange);
            event->setICalEventType(1);
            event->setICalLinkType(1);
            event->setCalEventID(u"item-"_s + event->uniqueIdentifier());
            // The copy for the client's list is taken before the event is checked out. If the list
            // showed it as checked out, a restricted client could refuse the edit itself and the
            // service's own rule would go untested.
            listed.append(jobEventSpec(*event));
            event->setCheckedout(checkedOut);
            project.insertInJobEvents(event, project.jobEvents().size());
        }
        // The folder is created first, because the project is saved into it.
        if (!QDir().mkpath(Project::projectSavePath()) || !project.writeProjectToDisk())
            return false;
        projectId = project.uniqueIdentifier();
        toDoId = toDo->uniqueIdentifier();
        // Read before the removed event is appended below, while last() is still the checked-out
        // event and first() the editable one.
        eventId = listed.first()->uniqueIdentifier();
        checkedOutId = listed.last()->uniqueIdentifier();
        // A copy of an event the service no longer holds: another user removed it.
        listed.append(listedEvent(u"j-removed"_s, true, false, 1));

        auto ray = std::make_shared<JUVPermissionUserSetting>();
        ray->setName(u"Ray"_s);
        JUVPermissionsManager::sharedPermissionsManager().setPermissionUserSettings({ray});
        // Passwords are given only if the user list was written, since && stops at the first
        // failure. The shared manager is then reset either way, so the settings made here do not
        // stay in this process after a failed start.
        const bool listedUsers = JUVPermissionsManager::sharedPermissionsManager().writeToDisk() && giveOwnPasswords({u"Ray"_s});
        JUVPermissionsManager::resetSharedPermissionsManager();
        setRestrictedUsers({{u"Ray"_s, true}});
        // The restricted users go through the defaults, which have to be written out for the
        // service process to see them.
        if (!listedUsers || !Defaults::standard().synchronize())
            return false;
        // A port of 0 means the service did not start, and then no login is attempted. The client
        // identifier "ray-client" must match the one that gateway() passes.
        const quint16 port = startService(process, QString(), freeBasePort());
        connection = port != 0 ? loggedInAt(port, loginData(u"ray-client"_s, u"Ray"_s)) : nullptr;
        if (!connection)
            return false;
        pushes = std::make_unique<RecordingPushes>(connection->pushes());
        return true;
    }

    // Takes things down in reverse order of use: the push recorder first, as it was built on the
    // connection's pushes, then the connection, then the process. The state check covers a start()
    // that failed before launching anything. Termination is given up to ten seconds to complete.
    ~JournalService()
    {
        pushes.reset();
        connection.reset();
        if (process.state() != QProcess::NotRunning) {
            process.terminate();
            process.waitForFinished(10'000);
        }
    }

    NetClientGateway gateway() const { return NetClientGateway(connection.get(), u"ray-client"_s); }

    // Declared first, so it is destroyed last, after the process that works on the data.
    ClientFixture data;
    QProcess process;
    std::unique_ptr<NetClientConnection> connection;
    std::unique_ptr<RecordingPushes> pushes;
    QList<JobEventGroupSpecPtr> listed;
    QString projectId;
    QString toDoId;
    QString eventId;
    QString checkedOutId;
};

// The two enumerations span the table of journalOnlyWhatTheServiceTook(): what is changed, and how
// the service responds. The test body turns each pair into concrete identifiers and values.
enum class JournalledChange { ToDoChange, ToDoInsert, JobEventEdit };
// What the service makes of the change: takes it, refuses it by one of its rules, or
// does not hold what it names.
enum class ServiceWord { Taken, RefusedByRule, UnknownTarget };

} // namespace

// The macro specialises a Qt template and so has to stand outside the anonymous namespace. It lets
// these types be used as columns in the test tables.
Q_DECLARE_METATYPE(JournalledChange)
Q_DECLARE_METATYPE(ServiceWord)

Q_DECLARE_METATYPE(Call)

class TestNetClientGateway : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs once before the tests. Archives are decoded by class name, so these classes must be
    // known before an answer or a recorded payload is read back.
    void initTestCase()
    {
        ClientSpec::registerArchiveClasses();
        ClientGroupSpec::registerArchiveClass();
        JobEventSpecFactory::registerArchiveClasses();
        JobEventFactory::registerArchiveClasses();
        JUVPayment::registerArchiveClasses();
        ArchivedInvoice::registerArchiveClasses();
    }

    // Runs before each test function and before each data row. The restricted flag is static, so
    // without this reset the rows that set it would make later edits of checked-out events fail.
    void init() { ClientPermissionsController::setRestrictedPermission(false); }

    // Each operation: the request it sends with its payload forms and this client's id,
    // and what it makes of the service's answer.
    void requestAndAnswer_data()
    {
        // The call is stored as a function because requestAndAnswer() runs it twice, once over a
        // connection and once without. The "sent" text also supplies the selector under which the
        // answer is set, so the two columns cannot disagree.
        QTest::addColumn<Call>("call");
        QTest::addColumn<QString>("sent");
        QTest::addColumn<QCborValue>("answer");
        QTest::addColumn<QString>("result");
        QTest::addColumn<QString>("offline");

        const QCborValue nothing;
        auto row = [](const char *name, Call call, const QString &sent, const QCborValue &answer, const QString &result, const QString &offline) {
            QTest::newRow(name) << call << sent << answer << result << offline;
        };

        // The method returns a pointer, and RecordingPanes::id() gives "none" when there is no
        // object, as in the offline column.
        row(
            "client copy", [](const NetClientGateway &g) { return RecordingPanes::id(g.clientSpecForId(u"c1"_s)); }, u"clientSpecForId:from:(c1, me)"_s,
            QCborValue(client(u"c1"_s)->data()), u"c1"_s, u"none"_s);
        // The new value is sent as an archive because it may be of different types: a string here,
        // a number in the project edit row further down.
        row(
            "client edit", [](const NetClientGateway &g) { return answered(g.clientWithId(u"c1"_s, u"Ann"_s, u"firstName"_s)); },
            u"clientWithId:takeValue:forKey:from:(c1, archive:Ann, firstName, me)"_s, QCborValue(true), u"YES"_s, u"NO"_s);
        row(
            "new client from details",
            [](const NetClientGateway &g) {
                g.createNewClientWithInfo({{u"firstName"_s, u"Bo"_s}});
                return QString();
            },
            u"createNewClientWithData:from:(dictionary:{firstName=Bo}, me)"_s, nothing, QString(), QString());
        row(
            "people added",
            [](const NetClientGateway &g) {
                g.addABPeopleWithIds({u"p1"_s, u"p2"_s});
                return QString();
            },
            u"addABPeopleWithIds:from:(archive:[p1,p2], me)"_s, nothing, QString(), QString());
        row(
            "group inserted",
            [](const NetClientGateway &g) {
                g.insertClientGroup(*client(u"g1"_s));
                return QString();
            },
            u"insertClientGroupData:from:(archive:g1, me)"_s, nothing, QString(), QString());
        row(
            "client moved out of its group",
            [](const NetClientGateway &g) {
                g.moveClient(*client(u"c1"_s), nullptr, 2);
                return QString();
            },
            u"moveClient:toClientGroup:index:from:(archive:c1, nil, 2, me)"_s, nothing, QString(), QString());
        // This request carries no client identifier. The result is raw data, so being offline
        // gives an empty text here and not "none".
        row(
            "address book card, no id", [](const NetClientGateway &g) { return QString::fromLatin1(g.addressBookClientForClientId(u"c1"_s)); },
            u"addressBookClientForClientId:(c1)"_s, QCborValue(QByteArray("BEGIN:VCARD")), u"BEGIN:VCARD"_s, QString());

        row(
            "projects of a client",
            [](const NetClientGateway &g) {
                return answered(g.projectSpecsForProjectsWithIds({u"p1"_s, u"p2"_s}));
            },
            u"projectSpecsForProjectsWithIds:from:([p1,p2], me)"_s, QCborValue(projects({project(u"p1"_s), project(u"p2"_s)})), u"p1,p2"_s, u"none"_s);
        // The request goes out as usual, but the list comes back encrypted for the client list
        // role. The gateway can't decrypt it as projects and reports no answer, not an empty list.
        row(
            "projects, wrong password", [](const NetClientGateway &g) { return answered(g.projectSpecsForProjectsWithIds({u"p1"_s})); },
            u"projectSpecsForProjectsWithIds:from:([p1], me)"_s, QCborValue(encrypted(QVariantList{}, Role::ClientList)), u"none"_s, u"none"_s);
        row(
            "one project", [](const NetClientGateway &g) { return RecordingPanes::id(g.projectForProjectWithId(u"p1"_s)); },
            u"projectForProjectWithId:from:(p1, me)"_s, QCborValue(encrypted(QVariant::fromValue<ArchivablePtr>(project(u"p1"_s)), Role::Project)), u"p1"_s,
            u"none"_s);
        row(
            "project numbering", [](const NetClientGateway &g) { return describe(g.projectNumbersIncremenation().value_or(u"none"_s)); },
            u"projectNumbersIncremenation()"_s, QCborValue(KeyedArchiver::archivedValue(2)), u"2"_s, u"none"_s);
        row(
            "project numbering set",
            [](const NetClientGateway &g) {
                g.setProjectNumbersIncrementation(1);
                return QString();
            },
            u"setProjectNumbersIncrementation:from:(archive:1, me)"_s, nothing, QString(), QString());
        row(
            "project edit", [](const NetClientGateway &g) { return answered(g.projectWithId(u"p1"_s, u"c1"_s, 4, u"projectStatus"_s)); },
            u"projectWithId:inClientWithId:takeValue:forKey:from:(p1, c1, archive:4, projectStatus, me)"_s, QCborValue(true), u"YES"_s, u"NO"_s);

        // Returns a plain list and not an optional one, so offline it is merely empty. The
        // estimate row below has an optional result and can say "none".
        row(
            "job event copies", [](const NetClientGateway &g) { return RecordingPanes::ids(g.jobEventSpecsForProjectWithId(u"p1"_s)); },
            u"jobEventsForProjectWithId:(p1)"_s, QCborValue(JobEventSpecFactory::dataWithJobEvents({timedEvent(u"j1"_s)})), u"j1"_s, QString());
        // The connection is there but the service sends no data. The result is the same "none" as
        // offline.
        row(
            "estimate events, none", [](const NetClientGateway &g) { return answered(g.estimateJobEventsForProjectWithId(u"p1"_s, true)); },
            u"estimateJobEventsForProjectWithId:markOpen:(p1, YES)"_s, nothing, u"none"_s, u"none"_s);
        // The calendar knows the event and its project but not its place, so the index is sent as
        // -1 and the parent as nil.
        row(
            "calendar deletion", [](const NetClientGateway &g) { return answered(g.deleteEventFromiCalSyncWithId(u"j1"_s, u"p1"_s)); },
            u"removeInJobEvents:atIndex:inParentWithId:inProjectWithId:from:(j1, -1, nil, p1, me)"_s, QCborValue(true), u"YES"_s, u"NO"_s);
        row(
            "calendar changes",
            [](const NetClientGateway &g) {
                return answered(g.processChanges(QVariantMap{{u"jobEventName"_s, u"X"_s}}, u"j1"_s, u"p1"_s));
            },
            u"processChanges:forJobEventWithId:inProjectWithId:from:(dictionary:{jobEventName=X}, j1, p1, me)"_s, QCborValue(true), u"YES"_s, u"NO"_s);
        // Without changes the method returns NO before sending. An empty "sent" column expects no
        // request at all, even though a connection exists.
        row(
            "calendar changes, none", [](const NetClientGateway &g) { return answered(g.processChanges(std::nullopt, u"j1"_s, u"p1"_s)); }, QString(), nothing,
            u"NO"_s, u"NO"_s);
        row(
            "timer test", [](const NetClientGateway &g) { return answered(g.canChangeTimerForEventWithId(u"j1"_s, u"p1"_s, true)); },
            u"canChangeTimerForEventWithId:inProjectWithId:from:force:(j1, p1, me, YES)"_s, QCborValue(true), u"YES"_s, u"NO"_s);

        row(
            "to-dos", [](const NetClientGateway &g) { return answered(g.toDosForProjectWithId(u"p1"_s)); }, u"toDosForProjectWithId:(p1)"_s,
            QCborValue(KeyedArchiver::archivedValue(QVariantList{})), QString(), u"none"_s);

        row(
            "payment",
            [](const NetClientGateway &g) {
                g.insertNewPayment(QVariantMap{{u"amount"_s, 5}}, u"c1"_s);
                return QString();
            },
            u"insertNewPayment:inClientWithId:from:(account:{amount=5}, c1, me)"_s, nothing, QString(), QString());
        row(
            "activity replaced",
            [](const NetClientGateway &g) {
                g.replaceAccountActivityWithId(u"a1"_s, QVariantMap{{u"memo"_s, u"x"_s}}, u"c1"_s);
                return QString();
            },
            u"replaceAccountActivityWithId:withAccountActivityInfo:inClientWithId:from:(a1, account:{memo=x}, c1, me)"_s, nothing, QString(), QString());
        row(
            "activity replaced, no dictionary",
            [](const NetClientGateway &g) {
                g.replaceAccountActivityWithId(u"a1"_s, std::nullopt, u"c1"_s);
                return QString();
            },
            QString(), nothing, QString(), QString());
        // One request carries both identifiers in a single archive; the fetch row that follows
        // splits the same kind of list into a request for each client.
        row(
            "activities of clients",
            [](const NetClientGateway &g) {
                g.accountActivitiesForClientsWithIds(QStringList{u"c1"_s, u"c2"_s});
                return QString();
            },
            u"accountActivitiesForClientsWithIdData:from:(archive:[c1,c2], me)"_s, nothing, QString(), QString());
        // Two requests are expected, joined by a bar in the order of the identifiers. Their
        // selector is the same, so taking it from the text before the first bracket is enough.
        row(
            "fetches, one a client",
            [](const NetClientGateway &g) {
                g.beginFetchForAccountActivitiesForClientsWithIds(QStringList{u"c1"_s, u"c2"_s});
                return QString();
            },
            u"beginFetchForAccountActivitiesForClientWithId:from:(c1, me)|beginFetchForAccountActivitiesForClientWithId:from:(c2, me)"_s, nothing, QString(),
            QString());
        // The invoice is encrypted under the project role, while payments and account activities
        // use the account role. The prefix "project:" in the expected text pins that down.
        row(
            "archived invoice",
            [](const NetClientGateway &g) {
                auto invoice = std::make_shared<JUVPayment>();
                invoice->setUniqueIdentifier(u"i1"_s);
                g.setArchivedInvoice(invoice, u"c1"_s);
                return QString();
            },
            u"setArchivedInvoice:forClientWithId:requestingClient:(project:i1, c1, me)"_s, nothing, QString(), QString());
        row(
            "next invoice number", [](const NetClientGateway &g) { return describe(g.nextInvoiceNumber().value_or(u"none"_s)); }, u"nextInvoiceNumberData()"_s,
            QCborValue(KeyedArchiver::archivedValue(1043)), u"1043"_s, u"none"_s);

        row(
            "template replaced",
            [](const NetClientGateway &g) {
                return answered(g.replaceTemplateWithId(u"t1"_s, {{u"name"_s, u"Blue"_s}}));
            },
            u"replaceTemplateWithId:withTemplateInfo:from:(t1, dictionary:{name=Blue}, me)"_s, QCborValue(true), u"YES"_s, u"NO"_s);
        // The answer is a plain CBOR value and not an archive, unlike the numbering rows.
        row(
            "preference value", [](const NetClientGateway &g) { return describe(g.preferencesValueForKey(u"taxRate"_s)); },
            u"preferencesValueForKey:from:(taxRate, me)"_s, NetWire::toCbor(QVariant(u"8"_s)), u"8"_s, u"nil"_s);
        row(
            "restore",
            [](const NetClientGateway &g) {
                g.restoreWithFileAtPath(u"/b.juvobackup"_s, true);
                return QString();
            },
            u"restoreWithFileAtPath:restoreABPeople:from:(/b.juvobackup, YES, me)"_s, nothing, QString(), QString());
    }

    void requestAndAnswer()
    {
        QFETCH(Call, call);
        QFETCH(QString, sent);
        QFETCH(QCborValue, answer);
        QFETCH(QString, result);
        QFETCH(QString, offline);

        RecordingService service;
        // Takes the text before the first bracket: "clientSpecForId:from:(c1, me)" gives
        // "clientSpecForId:from:". For a row that expects no request this is empty, and the answer
        // is then stored under a key that no operation asks for.
        const QString selector = sent.section(u'(', 0, 0);
        service.answer(selector, answer);
        QCOMPARE(call(service.gateway()), result);
        // Compares the whole sequence of requests, so an extra request fails the row as surely as
        // a wrong one.
        QCOMPARE(service.requests.join(u'|'), sent);

        // Without a connection nothing is sent and the answer is NO or none.
        QCOMPARE(call(NetClientGateway(nullptr, u"me"_s)), offline);
    }

    // A restricted user may only fold a checked-out event; anything else is refused
    // before it is sent.
    void restrictedUserAndCheckedOutEvent_data()
    {
        QTest::addColumn<bool>("restricted");
        QTest::addColumn<bool>("checkedOut");
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("sent");

        // The edit is refused only when three things meet: the user is restricted, the event is
        // checked out and the key is not "expanded". Each of the other rows changes one of them
        // and is sent.
        QTest::newRow("restricted, checked out, notes") << true << true << u"jobEventNotes"_s << false;
        QTest::newRow("restricted, checked out, expanded") << true << true << u"expanded"_s << true;
        QTest::newRow("restricted, not checked out") << true << false << u"jobEventNotes"_s << true;
        QTest::newRow("not restricted, checked out") << false << true << u"jobEventNotes"_s << true;
    }

    void restrictedUserAndCheckedOutEvent()
    {
        QFETCH(bool, restricted);
        QFETCH(bool, checkedOut);
        QFETCH(QString, key);
        QFETCH(bool, sent);

        RecordingPanes panes;
        const auto event = timedEvent(u"j1"_s);
        event->setCheckedout(checkedOut);
        // The checked-out state is read from the shown copy of the event, so the refusal can be
        // made without asking the service.
        panes.shownJobEvents = {event};
        const ScopedHook<InterfaceHooks> interface(panes);
        RecordingAlerts alerts;
        const ScopedHook<UserInterfaceServices> services(alerts);
        ClientPermissionsController::setRestrictedPermission(restricted);

        RecordingService service;
        // The service would say YES, so a NO from the gateway can only come from its own check
        // before sending.
        service.answer(u"jobEventWithId:parentWithId:inProjectWithId:takeValue:forKey:from:"_s, QCborValue(true));
        QCOMPARE(service.gateway().jobEventWithId(u"j1"_s, QString(), QString(), true, key), sent);
        QCOMPARE(service.requests.size(), sent ? 1 : 0);
        const QStringList refused{u"Restricted Permission / The item can not be edited because your permission settings have been restricted.  Contact your "
                                  u"system administrator for more information."_s};
        // A refusal is shown to the user exactly once, and an edit that is sent shows nothing. The
        // expected text is title and message joined by a slash, with the two spaces between its
        // sentences.
        QCOMPARE(alerts.alerts, sent ? QStringList() : refused);
    }

    // An edit of a job event journals what the calendar must replay: by key, by whether
    // the project synchronises, by the kind of event and by what the journal holds.
    void jobEventEditJournal_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QVariantMap>("project");
        QTest::addColumn<bool>("timed");
        QTest::addColumn<bool>("recurring");
        QTest::addColumn<int>("pending");
        QTest::addColumn<QString>("record");

        // An empty map leaves the defaults of journalProject() in force: synchronised, calendar C,
        // the year 2020.
        const QVariantMap syncs;
        const QVariantMap notSynced{{u"syncWithiCal"_s, false}};
        const QVariantMap fromCalendarOnly{{u"syncDirection"_s, 2}};
        const QVariantMap noCalendar{{u"calendarIdentifier"_s, u"none"_s}};
        const QString name = u"jobEventName"_s;
        const QString start = u"jobEventStartDate"_s;
        // The date is formatted by the same describe() that MemoryJournal::state() uses, so the
        // expected text follows Qt's date format instead of repeating it.
        const QString inside = u"{start date=%1}"_s.arg(describe(InRange.addDays(30)));
        const int none = -1;

        // With no entry pending, an edit creates a modification, type 2. If an addition is
        // pending, as in the next row, the type stays 0 and the new name joins it, because the
        // calendar has no item yet that could be modified.
        QTest::newRow("name, nothing pending") << name << QVariant(u"X"_s) << syncs << true << false << none << u"2 C {summary=X}"_s;
        QTest::newRow("name, add pending") << name << QVariant(u"X"_s) << syncs << true << false << 0 << u"0 C {summary=X}"_s;
        QTest::newRow("name, modify pending") << name << QVariant(u"X"_s) << syncs << true << false << 2 << u"2 C {summary=X}"_s;
        // A calendar that can't be found doesn't stop the entry; it is kept with an empty calendar
        // field, hence the two spaces.
        QTest::newRow("name, project without calendar") << name << QVariant(u"X"_s) << noCalendar << true << false << none << u"2  {summary=X}"_s;
        QTest::newRow("name, recurring event") << name << QVariant(u"X"_s) << syncs << true << true << none << u"none"_s;
        QTest::newRow("name, project not synced") << name << QVariant(u"X"_s) << notSynced << true << false << none << u"none"_s;
        QTest::newRow("name, only from the calendar") << name << QVariant(u"X"_s) << fromCalendarOnly << true << false << none << u"none"_s;
        QTest::newRow("name, not a timed event") << name << QVariant(u"X"_s) << syncs << false << false << none << u"none"_s;
        QTest::newRow("rate, not replayed") << u"jobEventRate"_s << QVariant(40) << syncs << true << false << none << u"none"_s;
        QTest::newRow("start moved inside, add pending") << start << QVariant(InRange.addDays(30)) << syncs << true << false << 0 << u"0 C "_s + inside;
        QTest::newRow("start moved inside, nothing pending") << start << QVariant(InRange.addDays(30)) << syncs << true << false << none << u"2 C "_s + inside;
        // Leaving the project's span drops the pending entry altogether, for an addition as for
        // the modification in the next row.
        QTest::newRow("start moved outside, add pending") << start << QVariant(OutOfRange) << syncs << true << false << 0 << u"none"_s;
        QTest::newRow("start moved outside, modify pending") << start << QVariant(OutOfRange) << syncs << true << false << 2 << u"none"_s;
        // A move of the start date also clears a pending entry when the project is not
        // synchronised. A name edit in the same kind of project adds none.
        QTest::newRow("start moved, project not synced") << start << QVariant(InRange.addDays(30)) << notSynced << true << false << 2 << u"none"_s;
    }

    void jobEventEditJournal()
    {
        QFETCH(QString, key);
        QFETCH(QVariant, value);
        QFETCH(QVariantMap, project);
        QFETCH(bool, timed);
        QFETCH(bool, recurring);
        QFETCH(int, pending);
        QFETCH(QString, record);

        // Only the event under test is in the shown list, so the gateway finds its kind and link
        // there and needs no lookup at the service.
        JournalCase fixture(listedEvent(u"j1"_s, timed, recurring), pending);
        fixture.service.answer(u"projectSpecsForProjectsWithIds:from:"_s, journalProject(project));
        fixture.service.answer(u"jobEventWithId:parentWithId:inProjectWithId:takeValue:forKey:from:"_s, QCborValue(true));
        QVERIFY(fixture.service.gateway().jobEventWithId(u"j1"_s, QString(), u"P"_s, value, key));
        QCOMPARE(fixture.journal.state(u"j1"_s), record);
        // The edit goes first: the journal follows only what the service took.
        QVERIFY(fixture.service.requests.first().startsWith(u"jobEventWithId:"_s));
    }

    void jobEventRemovalJournal_data()
    {
        // The outcome depends on whether the calendar can hold an item for the event. It can if
        // the event is linked or if the pending entry already carries an item identifier; then the
        // entry becomes a removal, type 1. Otherwise nothing remains to be done and the entry
        // goes.
        QTest::addColumn<int>("pending");
        QTest::addColumn<QString>("pendingItem");
        QTest::addColumn<bool>("recurring");
        QTest::addColumn<int>("linkType");
        QTest::addColumn<bool>("taken");
        QTest::addColumn<QString>("record");

        QTest::newRow("add never reached the calendar") << 0 << QString() << false << 0 << true << u"none"_s;
        // A pass saved the item under the UID and broke before its link came back.
        QTest::newRow("add saved, its link lost") << 0 << u"U1"_s << false << 0 << true << u"1  {}"_s;
        QTest::newRow("already on the calendar") << -1 << QString() << false << 1 << true << u"1  {}"_s;
        QTest::newRow("modify pending") << 2 << QString() << false << 1 << true << u"1  {}"_s;
        // Without a calendar item there is nothing to delete there.
        QTest::newRow("modify pending, no calendar item") << 2 << QString() << false << 0 << true << u"none"_s;
        // Recurring events stay out of the journal even when linked, so removing one leaves no
        // entry.
        QTest::newRow("recurring") << -1 << QString() << true << 1 << true << u"none"_s;
        // The event stays, and its addition still waits for its link.
        QTest::newRow("the service refuses") << 0 << u"U1"_s << false << 0 << false << u"0  {}"_s;
        QTest::newRow("the service refuses, linked") << -1 << QString() << false << 1 << false << u"none"_s;
    }

    void jobEventRemovalJournal()
    {
        QFETCH(int, pending);
        QFETCH(QString, pendingItem);
        QFETCH(bool, recurring);
        QFETCH(int, linkType);
        QFETCH(bool, taken);
        QFETCH(QString, record);

        JournalCase fixture(listedEvent(u"j1"_s, true, recurring, linkType), pending);
        // Plays a pass that stored the item identifier in the journal but did not get as far as
        // linking the event. The identifier does not show in the text of the record, so the row
        // still expects "{}".
        if (!pendingItem.isEmpty())
            fixture.journal.records.value(u"j1"_s)->setValue(pendingItem, SyncRecordKeys::CalEventID);
        fixture.service.answer(u"projectSpecsForProjectsWithIds:from:"_s, journalProject({}));
        fixture.service.answer(u"removeInJobEvents:atIndex:inParentWithId:inProjectWithId:from:"_s, QCborValue(taken));
        QCOMPARE(fixture.service.gateway().removeJobEventWithIdOnServer(u"j1"_s, 0, QString(), u"P"_s), taken);
        QCOMPARE(fixture.journal.state(u"j1"_s), record);
        // A taken removal writes the journal once, even in rows where no entry is left. A refused
        // one writes nothing.
        QCOMPARE(fixture.journal.writes, taken ? 1 : 0);
        // The removal goes first: only what the service took is journalled.
        const auto removal = std::find_if(fixture.service.requests.cbegin(), fixture.service.requests.cend(),
                                          [](const QString &request) { return request.startsWith(u"removeInJobEvents:"_s); });
        QVERIFY(removal != fixture.service.requests.cend());
        // Once the removal is taken, the service has no copy of the event to give. Whatever the
        // journal needs from it has to be read before, so no event lookup may follow the removal.
        QVERIFY(std::none_of(removal, fixture.service.requests.cend(), [](const QString &request) { return request.startsWith(u"jobEventData"_s); }));
    }

    // Another type takes a timed event out of the calendar.
    void jobEventReplacementJournal_data()
    {
        QTest::addColumn<int>("pending");
        QTest::addColumn<int>("linkType");
        QTest::addColumn<QString>("record");

        // The flat rate type has no place in the calendar, so replacing works like a removal: an
        // entry of type 1 if the event has a calendar item, no entry if it has none.
        QTest::newRow("add pending, never on the calendar") << 0 << 0 << u"none"_s;
        QTest::newRow("modify pending, linked") << 2 << 1 << u"1  {}"_s;
        QTest::newRow("nothing pending, linked") << -1 << 1 << u"1  {}"_s;
        QTest::newRow("nothing pending, not linked") << -1 << 0 << u"none"_s;
    }

    void jobEventReplacementJournal()
    {
        QFETCH(int, pending);
        QFETCH(int, linkType);
        QFETCH(QString, record);

        JournalCase fixture(listedEvent(u"j1"_s, true, false, linkType), pending);
        fixture.service.gateway().replaceJobEventOnServerWithId(u"j1"_s, JobEventGroupSpec::FlatRateType, {}, QString(), u"P"_s);
        QCOMPARE(fixture.journal.state(u"j1"_s), record);
        // The replacement must be the last request. Lookups about the old event belong before it,
        // as afterwards the service has the event under another type.
        QVERIFY(fixture.service.requests.last().startsWith(u"replaceJobEventWithId:"_s));
    }

    // An event of a project the list does not show (a timer stopped there, an edit
    // undone there) is journalled from the service's copy of it.
    void eventNotListedIsJournalledFromTheService_data()
    {
        // The number selects the gateway call in the test body: 0 edits the name, 1 removes, 2
        // replaces by another type and 3 edits the rate.
        QTest::addColumn<int>("operation");
        QTest::addColumn<QString>("sent");
        QTest::addColumn<QString>("record");
        QTest::addColumn<bool>("asked");
        QTest::newRow("edit") << 0 << u"jobEventWithId:"_s << u"2 C {summary=X}"_s << true;
        QTest::newRow("removal") << 1 << u"removeInJobEvents:"_s << u"1  {}"_s << true;
        QTest::newRow("replacement by another type") << 2 << u"replaceJobEventWithId:"_s << u"1  {}"_s << true;
        // Nothing the calendar replays: the service is not asked for the event.
        QTest::newRow("edit of the rate") << 3 << u"jobEventWithId:"_s << u"none"_s << false;
    }

    void eventNotListedIsJournalledFromTheService()
    {
        QFETCH(int, operation);
        QFETCH(QString, sent);
        QFETCH(QString, record);
        QFETCH(bool, asked);

        JournalCase fixture(listedEvent(u"j1"_s, true, false, 1));
        // Takes the event out of the shown list and keeps it as the service's copy, so the gateway
        // has to request it to learn that it is timed, single and linked.
        const JobEventGroupSpecPtr stored = fixture.panes.shownJobEvents.takeFirst();
        fixture.service.answer(u"jobEventDataForJobEventsWithIds:from:"_s, QCborValue(KeyedArchiver::archivedObjects(QList<JobEventGroupSpecPtr>{stored})));
        fixture.service.answer(u"projectSpecsForProjectsWithIds:from:"_s, journalProject({}));
        fixture.service.answer(u"jobEventWithId:parentWithId:inProjectWithId:takeValue:forKey:from:"_s, QCborValue(true));
        fixture.service.answer(u"removeInJobEvents:atIndex:inParentWithId:inProjectWithId:from:"_s, QCborValue(true));
        const NetClientGateway gateway = fixture.service.gateway();
        if (operation == 0)
            gateway.jobEventWithId(u"j1"_s, QString(), u"P"_s, u"X"_s, u"jobEventName"_s);
        else if (operation == 1)
            gateway.removeJobEventWithIdOnServer(u"j1"_s, 0, QString(), u"P"_s);
        else if (operation == 2)
            gateway.replaceJobEventOnServerWithId(u"j1"_s, JobEventGroupSpec::FlatRateType, {}, QString(), u"P"_s);
        else
            gateway.jobEventWithId(u"j1"_s, QString(), u"P"_s, 45.0, u"jobEventRate"_s);
        QCOMPARE(fixture.journal.state(u"j1"_s), record);
        QVERIFY(std::any_of(fixture.service.requests.cbegin(), fixture.service.requests.cend(),
                            [&sent](const QString &request) { return request.startsWith(sent); }));
        // The lookup has to be the first request, before the change itself, because a removal or
        // replacement would destroy the copy it needs. For the rate edit the first request is the
        // edit, which proves that no lookup was made.
        QCOMPARE(fixture.service.requests.first().startsWith(u"jobEventDataForJobEventsWithIds:"_s), asked);
    }

    // A new timed event is journalled for the calendar only when the project has one.
    void insertedJobEventJournal()
    {
        const JobEventGroupSpecPtr event = listedEvent(u"j2"_s, true);
        for (const QString &calendar : {u"C"_s, u"none"_s}) {
            // A fresh fixture for each calendar, so an entry from the first round can't be
            // mistaken for one in the second. Its list shows j1 only; the inserted j2 is known to
            // the gateway just from the data passed in.
            JournalCase fixture(listedEvent(u"j1"_s, true));
            fixture.service.answer(u"projectSpecsForProjectsWithIds:from:"_s, journalProject({{u"calendarIdentifier"_s, calendar}}));
            fixture.service.gateway().insertJobEventOnServer(event->data(), QString(), 0, u"P"_s);
            // The insertion comes last, so the project was looked up before it.
            QVERIFY(fixture.service.requests.last().startsWith(u"insertJobEventOnServer:"_s));
            const SyncRecordPtr record = fixture.journal.records.value(u"j2"_s);
            if (calendar == u"none"_s) {
                QVERIFY(!record);
                continue;
            }
            QVERIFY(record);
            QCOMPARE(record->changeType(), SyncRecord::JobEventAdd);
            // The changed mark is checked separately because the text form of a record does not
            // include it.
            QVERIFY(record->changed());
            QCOMPARE(record->calendarIdentifier(), u"C"_s);
            // An addition must carry all that is needed to create the item later: the name, the
            // start and the project it belongs to, not merely the values of one edit.
            QCOMPARE(record->value(u"summary"_s).toString(), u"Design"_s);
            QCOMPARE(record->value(u"start date"_s).toDateTime(), InRange);
            QCOMPARE(record->value(u"projectIdentifier"_s).toString(), u"P"_s);
        }
        // One that arrives linked to a calendar item came from the calendar.
        JournalCase fixture(listedEvent(u"j1"_s, true));
        fixture.service.answer(u"projectSpecsForProjectsWithIds:from:"_s, journalProject({}));
        fixture.service.gateway().insertJobEventOnServer(listedEvent(u"j3"_s, true, false, 1)->data(), QString(), 0, u"P"_s);
        // The event has link type 1. Journalling it as new would add a second item to the calendar
        // it came from.
        QCOMPARE(fixture.journal.state(u"j3"_s), u"none"_s);
    }

    void toDoJournal()
    {
        ProjectToDo::registerArchiveClass();
        ProjectToDo toDo;
        toDo.setUniqueIdentifier(u"t1"_s);
        {
            // No calendar: sent, but not journalled.
            JournalCase fixture(listedEvent(u"j1"_s, true));
            fixture.service.answer(u"projectSpecsForProjectsWithIds:from:"_s, journalProject({{u"calendarIdentifier"_s, u"none"_s}}));
            fixture.service.gateway().insertToDo(toDo, 0, u"P"_s);
            QCOMPARE(fixture.journal.state(u"t1"_s), u"none"_s);
            // The gateway writes the project's identifier into the caller's own to-do, and does so
            // even when nothing is journalled.
            QCOMPARE(toDo.projectIdentifier(), u"P"_s);
            QVERIFY(fixture.service.requests.first().startsWith(u"insertToDo:atIndex:inProjectWithId:from:(archive:t1, 0, P, me)"_s));
        }
        // One fixture serves the rest of this test, and each step starts from the journal and the
        // to-do that the step before left. Inserting or moving a step changes what the later ones
        // expect.
        JournalCase fixture(listedEvent(u"j1"_s, true));
        fixture.service.answer(u"projectSpecsForProjectsWithIds:from:"_s, journalProject({}));
        const NetClientGateway gateway = fixture.service.gateway();
        gateway.insertToDo(toDo, 0, u"P"_s);
        // Type 3 is a to-do addition. The to-do was given no name, and "Untitled" is what its name
        // reads as.
        QCOMPARE(fixture.journal.state(u"t1"_s), u"3 C {projectIdentifier=P,summary=Untitled}"_s);
        gateway.toDoWithId(u"t1"_s, u"Call"_s, u"name"_s, u"P"_s);
        // The change is merged into the pending addition: the type stays 3 and the summary is
        // replaced, so one addition with the final name remains.
        QCOMPARE(fixture.journal.state(u"t1"_s), u"3 C {projectIdentifier=P,summary=Call}"_s);
        // A removal before the addition reached the calendar leaves nothing to do.
        gateway.removeToDo(toDo, 0, u"P"_s);
        QCOMPARE(fixture.journal.state(u"t1"_s), u"none"_s);
        gateway.toDoWithId(u"t1"_s, true, u"completed"_s, u"P"_s);
        // A change names the calendar, where a to-do never saved there is added.
        QCOMPARE(fixture.journal.state(u"t1"_s), u"5 C {completed=true}"_s);
        // A removal names the calendar item it deletes; without one there is nothing to delete.
        toDo.setCalEventID(u"item-1"_s);
        gateway.removeToDo(toDo, 0, u"P"_s);
        // With an item identifier on the to-do, the pending change turns into a removal, type 4,
        // in the same record. The earlier change stays in it.
        QCOMPARE(fixture.journal.state(u"t1"_s), u"4 C {completed=true}"_s);
        // The item identifier is read on its own because state() shows only the changed values,
        // and this one is not among them.
        QCOMPARE(fixture.journal.records.value(u"t1"_s)->value(u"calEventID"_s).toString(), u"item-1"_s);
        fixture.journal.records.clear();
        toDo.setCalEventID(QString());
        // The same change and removal as before, but now the to-do has no calendar item, so the
        // entry disappears instead of becoming a removal.
        gateway.toDoWithId(u"t1"_s, true, u"completed"_s, u"P"_s);
        gateway.removeToDo(toDo, 0, u"P"_s);
        QCOMPARE(fixture.journal.state(u"t1"_s), u"none"_s);
        // An addition a pass saved under a UID, its link lost with the pass: that item goes.
        gateway.insertToDo(toDo, 0, u"P"_s);
        fixture.journal.records.value(u"t1"_s)->setValue(u"item-2"_s, u"calEventID"_s);
        gateway.removeToDo(toDo, 0, u"P"_s);
        QCOMPARE(fixture.journal.state(u"t1"_s), u"4 C {projectIdentifier=P,summary=Untitled}"_s);
        QCOMPARE(fixture.journal.records.value(u"t1"_s)->value(u"calEventID"_s).toString(), u"item-2"_s);
        // A removal the service refused leaves the to-do and its pending entries as they were,
        // an addition waiting for its link and a change alike; the refusal is sent first.
        fixture.journal.records.clear();
        // From here on the service refuses removals. Insertions and changes have no refusal set
        // and are still taken, which makes it possible to build up pending entries to protect.
        fixture.service.answer(u"removeToDo:atIndex:inProjectWithId:from:"_s, QCborValue(false));
        gateway.insertToDo(toDo, 0, u"P"_s);
        // Taken after the insertion has written, so the count below covers only the two refused
        // removals and the one change between them.
        const int writes = fixture.journal.writes;
        // Emptied so that the first request is the one made by the refused removal and not one of
        // the many before it.
        fixture.service.requests.clear();
        QVERIFY(!gateway.removeToDo(toDo, 0, u"P"_s));
        QCOMPARE(fixture.journal.state(u"t1"_s), u"3 C {projectIdentifier=P,summary=Untitled}"_s);
        toDo.setCalEventID(u"item-1"_s);
        fixture.journal.records.clear();
        gateway.toDoWithId(u"t1"_s, u"Call"_s, u"name"_s, u"P"_s);
        QVERIFY(!gateway.removeToDo(toDo, 0, u"P"_s));
        QCOMPARE(fixture.journal.state(u"t1"_s), u"5 C {summary=Call}"_s);
        // The single extra write belongs to the rename. Both refused removals must leave the
        // journal unwritten.
        QCOMPARE(fixture.journal.writes, writes + 1);
        QVERIFY(fixture.service.requests.first().startsWith(u"removeToDo:atIndex:inProjectWithId:from:"_s));
    }

    // Report copies come back with the project's own report rows appended.
    void reportCopiesCarryTheirRows()
    {
        RecordingService service;
        service.answer(u"projectSpecsForReportFromProjectsWithIds:jobEventsPredicateData:from:"_s, QCborValue(projects({project(u"p1"_s)})));
        // The report rows come from a second request for the project, separate from the one that
        // returns the copies.
        service.answer(u"workJobEventsForProject:"_s,
                       QCborValue(JobEventSpecFactory::dataWithJobEvents({timedEvent(u"j1"_s, u"Design"_s), timedEvent(u"j2"_s, u"Calls"_s)})));
        const NetClientGateway gateway = service.gateway();
        // The hook hands out the gateway made above, which it captures by reference. The gateway
        // is declared first and so outlives it.
        const NetConnectionHooks connection([&] { return gateway; });
        const ScopedHook<ConnectionHooks> hooks(connection);

        const auto all = gateway.projectSpecsForReportFromProjects({project(u"p1"_s)});
        QVERIFY(all);
        QCOMPARE(RecordingPanes::ids(*all), u"p1"_s);
        // The order of the rows is kept as the service sent it.
        QCOMPARE(RecordingPanes::ids(all->first()->jobEvents()), u"j1,j2"_s);
    }

    // A change is journalled only once the service took it: one it refused, by a rule or
    // as it holds nothing of that name, leaves the journal as it was, a pending entry
    // included. Last, as the service's data folder stays for the rest of the run.
    void journalOnlyWhatTheServiceTook_data()
    {
        QTest::addColumn<JournalledChange>("change");
        QTest::addColumn<ServiceWord>("word");
        QTest::addColumn<int>("pending");
        QTest::addColumn<QString>("record");

        using C = JournalledChange;
        using W = ServiceWord;
        // Stands for no pending entry. The other numbers in that column are change types: 3 and 5
        // for a to-do addition and change, 0 and 2 for a job event addition and modification.
        const int none = -1;
        QTest::newRow("to-do change, taken") << C::ToDoChange << W::Taken << none << u"5 C {summary=Call back}"_s;
        QTest::newRow("to-do change, addition pending, taken") << C::ToDoChange << W::Taken << 3 << u"3 C {summary=Call back}"_s;
        // A priority past the lowest.
        QTest::newRow("to-do change, refused by a rule") << C::ToDoChange << W::RefusedByRule << none << u"none"_s;
        // The refused rows with an entry expect it back exactly as the test put it in, without
        // calendar or changes, hence "3  {}". A calendar name or a summary there would mean the
        // gateway had touched it.
        QTest::newRow("to-do change, addition pending, refused by a rule") << C::ToDoChange << W::RefusedByRule << 3 << u"3  {}"_s;
        QTest::newRow("to-do change, unknown to-do") << C::ToDoChange << W::UnknownTarget << none << u"none"_s;
        QTest::newRow("to-do insert, taken") << C::ToDoInsert << W::Taken << none << u"3 C {projectIdentifier=P,summary=Call}"_s;
        // Only a new to-do is inserted: this one the service holds already.
        QTest::newRow("to-do insert, refused by a rule") << C::ToDoInsert << W::RefusedByRule << none << u"none"_s;
        QTest::newRow("to-do insert, change pending, refused by a rule") << C::ToDoInsert << W::RefusedByRule << 5 << u"5  {}"_s;
        QTest::newRow("to-do insert, unknown project") << C::ToDoInsert << W::UnknownTarget << none << u"none"_s;
        QTest::newRow("job event edit, taken") << C::JobEventEdit << W::Taken << none << u"2 C {summary=Survey}"_s;
        QTest::newRow("job event edit, addition pending, taken") << C::JobEventEdit << W::Taken << 0 << u"0 C {summary=Survey}"_s;
        // The event is checked out, and Ray is restricted.
        QTest::newRow("job event edit, refused by a rule") << C::JobEventEdit << W::RefusedByRule << none << u"none"_s;
        QTest::newRow("job event edit, change pending, refused by a rule") << C::JobEventEdit << W::RefusedByRule << 2 << u"2  {}"_s;
        QTest::newRow("job event edit, unknown event") << C::JobEventEdit << W::UnknownTarget << none << u"none"_s;
    }

    void journalOnlyWhatTheServiceTook()
    {
        QFETCH(JournalledChange, change);
        QFETCH(ServiceWord, word);
        QFETCH(int, pending);
        QFETCH(QString, record);

        // Starting a process and logging in is slow, so it is done for the first row and kept for
        // the others. What a row changes at the service therefore stays for the rows after it,
        // while the journal and the panes are new for each.
        if (!m_journalService) {
            m_journalService = std::make_unique<JournalService>();
            QVERIFY(m_journalService->start());
        }
        const JournalService &service = *m_journalService;
        MemoryJournal journal;
        RecordingPanes panes;
        panes.shownJobEvents = service.listed;
        const ScopedHook<CalendarLinkHooks> journalHook(journal);
        const ScopedHook<InterfaceHooks> interfaceHook(panes);
        const NetClientGateway gateway = service.gateway();

        const bool taken = word == ServiceWord::Taken;
        QString identifier;
        bool answer = false;
        switch (change) {
        case JournalledChange::ToDoChange: {
            // An identifier the service does not hold gives the unknown case. The other two use
            // the real to-do, so a refusal by rule can only be about the value sent.
            identifier = word == ServiceWord::UnknownTarget ? u"t-unknown"_s : service.toDoId;
            const bool byRule = word == ServiceWord::RefusedByRule;
            if (pending >= 0)
                journal.records.insert(identifier, std::make_shared<SyncRecord>(identifier, SyncRecord::ChangeType(pending)));
            // A refusal needs a key with limits: a priority of 12 is out of range, whereas the
            // name "Call back" is accepted.
            answer = gateway.toDoWithId(identifier, byRule ? QVariant(12) : QVariant(u"Call back"_s), byRule ? u"priority"_s : u"name"_s, service.projectId);
            break;
        }
        case JournalledChange::ToDoInsert: {
            ProjectToDo toDo;
            toDo.setName(u"Call"_s);
            if (word == ServiceWord::RefusedByRule)
                toDo.setUniqueIdentifier(service.toDoId);
            // Read after the identifier may have been replaced. A taken insertion uses the one the
            // new to-do was created with, and the refused one repeats that of the stored to-do.
            identifier = toDo.uniqueIdentifier();
            if (pending >= 0)
                journal.records.insert(identifier, std::make_shared<SyncRecord>(identifier, SyncRecord::ChangeType(pending)));
            answer = gateway.insertToDo(toDo, 0, word == ServiceWord::UnknownTarget ? u"no-such-project"_s : service.projectId);
            break;
        }
        case JournalledChange::JobEventEdit:
            // All three events are in the shown list, including the one the service lacks. The
            // gateway therefore takes each for a timed, single event worth journalling, and only
            // the service's answer decides.
            identifier = word == ServiceWord::Taken ? service.eventId : word == ServiceWord::RefusedByRule ? service.checkedOutId : u"j-removed"_s;
            if (pending >= 0)
                journal.records.insert(identifier, std::make_shared<SyncRecord>(identifier, SyncRecord::ChangeType(pending)));
            answer = gateway.jobEventWithId(identifier, QString(), service.projectId, u"Survey"_s, u"jobEventName"_s);
            break;
        }
        QCOMPARE(answer, taken);
        // The project's identifier is created anew in each run, so it is replaced by "P" before
        // comparing.
        QCOMPARE(journal.state(identifier).replace(service.projectId, u"P"_s), record);
        QCOMPARE(journal.writes, taken ? 1 : 0);
    }

    // Stops the service process as soon as the last test is done. It also runs when the test above
    // was not selected, and then the pointer is null and nothing happens.
    void cleanupTestCase() { m_journalService.reset(); }

private:
    // Null until journalOnlyWhatTheServiceTook() first runs; owns the process, its data folder and
    // the logged-in connection.
    std::unique_ptr<JournalService> m_journalService;
};

QTEST_GUILESS_MAIN(TestNetClientGateway)
#include "tst_netclientgateway.moc"
