/*
 * Registers one handler for each push operation the client answers here, grouped by the pane
 * concerned. A handler decodes its bytes through NetClientPayloads, casts the result to the type
 * its pane expects and calls the pane's current receiver; an archived invoice's change is posted
 * as a notification instead. Receivers are looked up when a push arrives, so install() only stores
 * handlers and touches no pane. Where a handler returns a value, that is its answer to the push.
 * Work that should wait until the handler has returned goes through single-shot timers, which need
 * a running event loop.
 */
#include "network/client/NetClientPushes.h"

#include "foundation/objects/DataManager.h"
#include "foundation/objects/NotificationCenter.h"
#include "foundation/plist/KeyedUnarchiver.h"
#include "model/accounts/AccountActivity.h"
#include "model/accounts/ArchivedInvoice.h"
#include "model/accounts/JUVPayment.h"
#include "model/jobevents/JobEventFactory.h"
#include "model/projects/AssociatedFile.h"
#include "model/projects/Project.h"
#include "model/projects/ProjectToDo.h"
#include "model/templates/JUVTemplate.h"
#include "network/NetLogging.h"
#include "network/client/NetClientPayloads.h"
#include "network/client/NetClientReceivers.h"
#include "network/wire/NetClientProtocal.h"
#include "transfer/InterfaceHooks.h"
#include "transfer/ValueCopies.h"
#include "transfer/clients/ClientSpec.h"
#include "transfer/jobevents/JobEventGroupSpec.h"
#include "transfer/jobevents/JobEventSpecFactory.h"
#include "transfer/jobevents/UserLogSpec.h"
#include "transfer/projects/ProjectSpec.h"
#include "transfer/projects/ProjectToDoSpec.h"

#include <QTimer>

// Serves both as the notification's name and as the key of the pushed data in its user
// information, so observers depend on this one string twice.
const QString NetClientPushes::ArchivedInvoiceChanged = QStringLiteral("archivedInvoiceChanged");

namespace {

namespace PushOps = NetClientOps;
namespace Payloads = NetClientPayloads;

// The to-do pushes carry the model's to-do; the list keeps its copy.
std::shared_ptr<ProjectToDoSpec> pushedToDo(const QByteArray &data)
{
    const auto toDo = Payloads::object<ProjectToDo>(data, {ProjectToDo::ArchiveClassName});
    // Data that does not read gives a null to-do, which the insert, remove and replace handlers
    // pass on to the list as it is.
    return toDo ? projectToDoSpec(*toDo) : nullptr;
}

std::shared_ptr<AssociatedFile> pushedFile(const QByteArray &data)
{
    return Payloads::object<AssociatedFile>(data, {AssociatedFile::ArchiveClassName});
}

std::shared_ptr<JUVTemplate> pushedTemplate(const QByteArray &data)
{
    // The class is registered before the read that names it. The handler for setTemplates reads
    // its list without this helper and therefore registers the class itself.
    JUVTemplate::registerArchiveClass();
    return Payloads::object<JUVTemplate>(data, {JUVTemplate::ArchiveClassName});
}

QString activityIdentifier(const ArchivablePtr &activity)
{
    // The cast gives null for a null entry as well as for an object that is no AccountActivity, so
    // both come out with an empty identifier.
    const auto *typed = dynamic_cast<const AccountActivity *>(activity.get());
    return typed ? typed->uniqueIdentifier() : QString();
}

// Puts the activity in place of the pane's one with the same identifier; one the pane
// does not show is dropped.
void replaceActivity(const ArchivablePtr &activity)
{
    const QString identifier = activityIdentifier(activity);
    // An empty identifier must not reach the search: entries of the pane that are no activities
    // also yield an empty one and would match. This also covers a null activity, so callers need
    // not check for it.
    if (identifier.isEmpty())
        return;
    BillingPaneReceiver &pane = BillingPaneReceiver::current();
    // The search runs over a local copy of the list, so replacing an entry in the pane does not
    // disturb the loop. The index found is valid for the pane because nothing changes the list
    // between the copy and the replacement. Only the first match is replaced.
    const QList<ArchivablePtr> shown = pane.accountActivities();
    for (qsizetype i = 0; i < shown.size(); ++i) {
        if (activityIdentifier(shown.at(i)) == identifier) {
            pane.replaceObjectInAccountActivitiesAtIndex(i, activity);
            return;
        }
    }
}

void registerClientPushes(NetPushDispatch &dispatch, const NetClientPushes::Callbacks &callbacks)
{
    // The name is copied into the handler, as the request function is further down, because the
    // callbacks belong to install() and are gone by the time a push arrives.
    dispatch.handle<PushOps::setClients>([name = callbacks.clientName](NetPushContext &, const QByteArray &data) {
        ClientListReceiver &list = ClientListReceiver::current();
        // Empty data means that there are no clients and empties the list. Data that does not
        // decrypt leaves the list as it was. Both answer false; true is returned only once a
        // decoded list has been handed over.
        if (data.isEmpty()) {
            qCInfo(lcNetClient).noquote() << QStringLiteral("client-%1: received 0 clients from server").arg(name);
            list.removeAllClients();
            return false;
        }
        const auto clients = Payloads::decryptedObjects(data, ZYREncrypt::Role::ClientList, Payloads::clientListClasses());
        if (!clients)
            return false;
        list.setClients(*clients);
        // Selecting waits 10 milliseconds, so it happens after this handler has returned. The
        // receiver is looked up again at that point instead of being captured, so whichever is
        // current then makes the selection.
        QTimer::singleShot(NetClientPushes::SelectionDelay, [] { ClientListReceiver::current().selectLastSelectedClients(); });
        return true;
    });
    dispatch.handle<PushOps::clientChanged>([](NetPushContext &, const QByteArray &data) {
        const auto object = Payloads::decryptedObject(data, ZYREncrypt::Role::ClientList, Payloads::clientListClasses());
        // A payload that did not decrypt and an object that is not a ClientSpec both arrive at the
        // list as null; the list's own result becomes the answer.
        return ClientListReceiver::current().clientChanged(std::dynamic_pointer_cast<ClientSpec>(object.value_or(nullptr)));
    });
    dispatch.handle<PushOps::replaceClientWithId>([](NetPushContext &, const QString &identifier, const QByteArray &data) {
        // Reading as Archivable keeps an object of any class the client list allows, where
        // clientChanged narrows its object to ClientSpec.
        return ClientListReceiver::current().replaceClientWithId(identifier, Payloads::object<Archivable>(data, Payloads::clientListClasses()));
    });
    dispatch.handle<PushOps::insertInClientSpecs>([](NetPushContext &, const QByteArray &data, qint64 index) {
        ClientListReceiver::current().insertInClientSpecs(Payloads::object<Archivable>(data, Payloads::clientListClasses()), index, false);
        return true;
    });
    dispatch.handle<PushOps::removeInClientSpecsClientWithId>([](NetPushContext &, const QString &identifier, qint64 index) {
        ClientListReceiver::current().removeInClientSpecsClientWithId(identifier, index);
        return true;
    });
    dispatch.handle<PushOps::setArchivedInvoices>([](NetPushContext &, const QByteArray &invoices, const QString &clientIdentifier) {
        return ClientListReceiver::current().openInvoiceHistoryWithInvoices(invoices, clientIdentifier);
    });
    // An empty function would throw when called, so a client installed without this callback
    // answers false.
    dispatch.handle<PushOps::requestAllClients>([request = callbacks.requestAllClients](NetPushContext &) { return request ? request() : false; });
}

void registerProjectPushes(NetPushDispatch &dispatch)
{
    dispatch.handle<PushOps::setProjects>([](NetPushContext &, const QByteArray &data, const QString &) {
        if (data.isEmpty())
            return false;
        const auto projects = Payloads::decryptedObjects(data, ZYREncrypt::Role::Project, ProjectSpec::archiveClassNames());
        if (!projects)
            return false;
        ProjectListReceiver &list = ProjectListReceiver::current();
        // The loop below makes no call for an empty list, so the totals field is told to update
        // here.
        if (projects->isEmpty()) {
            list.updateProjectTotalsField();
            return true;
        }
        // The last argument says whether more insertions follow: three projects go in at 0, 1 and
        // 2 with true, true and false. An entry that is not a ProjectSpec is passed on as null at
        // its own index.
        for (qsizetype i = 0; i < projects->size(); ++i)
            list.insertInProjectSpecs(std::dynamic_pointer_cast<ProjectSpec>(projects->at(i)), i, i + 1 < projects->size());
        return true;
    });
    dispatch.handle<PushOps::insertProject>([](NetPushContext &, const QByteArray &data, const QString &, qint64 index) {
        ProjectListReceiver::current().insertInProjectSpecs(Payloads::object<ProjectSpec>(data, ProjectSpec::archiveClassNames()), index, false);
        return true;
    });
    dispatch.handle<PushOps::removeProjectWithId>([](NetPushContext &, const QString &identifier, const QString &, qint64 index) {
        ProjectListReceiver::current().removeInProjectSpecs(identifier, index);
        return true;
    });
    dispatch.handle<PushOps::projectChanged>([](NetPushContext &, const QByteArray &data, const QString &clientIdentifier) {
        ProjectListReceiver::current().projectChanged(Payloads::object<ProjectSpec>(data, ProjectSpec::archiveClassNames()), clientIdentifier);
        return true;
    });
}

void registerJobEventPushes(NetPushDispatch &dispatch)
{
    dispatch.handle<PushOps::replaceJobEventWithId>(
        [](NetPushContext &, const QString &identifier, const QString &parent, qint64 index, const QByteArray &data) {
            // Only empty data is turned down here. Data that does not read is passed to the list
            // as a null event.
            if (data.isEmpty())
                return false;
            const auto jobEvent = Payloads::object<JobEventGroupSpec>(data, JobEventSpecFactory::archiveClassNames());
            // The timer is started before the replacement but fires from the event loop 100
            // milliseconds later, so the refresh is meant to find the new event in place.
            QTimer::singleShot(NetClientPushes::RefreshDelay, [] { JobEventListReceiver::current().refreshCurrentProject(); });
            JobEventListReceiver::current().replaceJobEvent(identifier, parent, index, jobEvent);
            return true;
        });
    // These answer the request that inserted the event: the service stored it, whether or
    // not a list here shows its project.
    dispatch.handle<PushOps::insertInJobEvents>([](NetPushContext &, const QByteArray &data, const QString &parent, qint64 index, const QString &project) {
        const auto jobEvent = Payloads::object<JobEventGroupSpec>(data, JobEventSpecFactory::archiveClassNames());
        // A single insertion has nothing following it, hence the false where the next handler
        // passes on the pushed flag.
        JobEventListReceiver::current().insertInJobEvents(jobEvent, parent, index, project, false);
        return true;
    });
    dispatch.handle<PushOps::insertInJobEventsMoreComing>(
        [](NetPushContext &, const QByteArray &data, const QString &parent, qint64 index, const QString &project, bool moreComing) {
            const auto jobEvent = Payloads::object<JobEventGroupSpec>(data, JobEventSpecFactory::archiveClassNames());
            JobEventListReceiver::current().insertInJobEvents(jobEvent, parent, index, project, moreComing);
            return true;
        });
    dispatch.handle<PushOps::removeInJobEvents>([](NetPushContext &, const QString &identifier, const QString &parent, qint64 index, const QString &project) {
        return JobEventListReceiver::current().removeInJobEvents(identifier, parent, index, project);
    });
    dispatch.handle<PushOps::setJobEvents>([](NetPushContext &, const QByteArray &data, const QString &projectIdentifier) {
        const auto objects = Payloads::objects(data, JobEventSpecFactory::archiveClassNames());
        const std::shared_ptr<ProjectSpec> current = InterfaceHooks::current().jobEventListCurrentProject();
        // The events are taken only while their project is still the current one. If the user has
        // moved from project A to B before A's events arrive, they are refused with false;
        // otherwise A's events would be set while B is shown.
        if (!objects || !current || current->uniqueIdentifier() != projectIdentifier)
            return false;
        QList<JobEventGroupSpecPtr> jobEvents;
        for (const ArchivablePtr &object : *objects) {
            // Null placeholders and objects of other classes are left out, so the list handed on
            // can be shorter than the one pushed.
            if (auto jobEvent = std::dynamic_pointer_cast<JobEventGroupSpec>(object))
                jobEvents.append(jobEvent);
        }
        JobEventListReceiver::current().setJobEvents(jobEvents, projectIdentifier);
        return true;
    });
    dispatch.handle<PushOps::toggleTimerOnEvent>([](NetPushContext &, const QByteArray &data) {
        const auto received = Payloads::object<JobEventGroupSpec>(data, JobEventSpecFactory::archiveClassNames());
        if (!received)
            return;
        // The list's own copy runs the timer where the list shows the event.
        const JobEventGroupSpecPtr shown = InterfaceHooks::current().jobEventListEntry(received->uniqueIdentifier());
        // When the list does not show the event, the timer is started on the pushed copy instead.
        JobEventListReceiver::current().startTimer(shown ? shown : received);
    });
    dispatch.handle<PushOps::setUserLog>([](NetPushContext &, const QByteArray &data, const QString &, const QString &) {
        // A list of entries; the archive of nothing for an event that keeps no log.
        const std::optional<QList<ArchivablePtr>> entries = Payloads::objects(data, JobEventSpecFactory::archiveClassNames());
        // Data that does not read ends as an empty log too, and the log is set in either case.
        // Null entries are dropped by the typed conversion.
        EventLogReceiver::current().setUserLog(Payloads::typed<UserLogSpec>(entries.value_or(QList<ArchivablePtr>())));
        return true;
    });
    dispatch.handle<PushOps::showConflictingEvents>(
        [](NetPushContext &, const QByteArray &remoteData, const QByteArray &savedData, const QByteArray &projectData, qint64 eventCode) {
            // The compared events may be model events or their transfer counterparts, so both sets
            // of classes are allowed. A side that does not read is shown to the dialog as an empty
            // list.
            const QStringList eventClasses = JobEventFactory::archiveClassNames() + JobEventSpecFactory::archiveClassNames();
            const QList<ArchivablePtr> saved = Payloads::objects(savedData, eventClasses).value_or(QList<ArchivablePtr>());
            const QList<ArchivablePtr> remote = Payloads::objects(remoteData, eventClasses).value_or(QList<ArchivablePtr>());
            // Declared outside the block so that it outlives the guard. The guard covers just the
            // unarchiving and is gone before the dialog runs, so it does not affect objects made
            // while the dialog is open.
            std::shared_ptr<Project> project;
            {
                // The project shown for comparison must not take the place of the stored one
                // in the identifier tables.
                const DataManager::ClosedToAdditions closed;
                Project::registerArchiveClass();
                project = Payloads::object<Project>(projectData, {Project::ArchiveClassName});
            }
            return ShellReceiver::current().runConflictDialog(eventCode, saved, remote, project);
        });
    dispatch.handle<PushOps::keepServerObject>([](NetPushContext &, const QByteArray &, const QByteArray &) { return qint64(0); });
}

void registerToDoAndFilePushes(NetPushDispatch &dispatch)
{
    dispatch.handle<PushOps::insertToDo>(
        [](NetPushContext &, const QByteArray &data, qint64 index) { ToDoListReceiver::current().insertInToDosFromServer(pushedToDo(data), index); });
    dispatch.handle<PushOps::removeToDo>(
        [](NetPushContext &, const QByteArray &data, qint64 index) { ToDoListReceiver::current().removeInToDosFromServer(pushedToDo(data), index); });
    dispatch.handle<PushOps::replaceToDoWithId>([](NetPushContext &, const QString &identifier, const QByteArray &data) {
        // Empty and unreadable data both reach the list as a null replacement for the given
        // identifier.
        ToDoListReceiver::current().replaceToDoWithIdFromServer(identifier, data.isEmpty() ? nullptr : pushedToDo(data));
    });
    dispatch.handle<PushOps::setUsesServerToDoItems>([](NetPushContext &, bool uses) { ToDoListReceiver::current().setUsesServerToDoItems(uses); });
    dispatch.handle<PushOps::insertAssociatedFile>([](NetPushContext &, const QByteArray &data, qint64 index, const QString &projectIdentifier) {
        FileCabinetReceiver &cabinet = FileCabinetReceiver::current();
        // The file is added only when its project is the one the cabinet shows. The test for an
        // empty identifier is needed because two empty strings compare equal, which would let a
        // file without a project into a cabinet showing none. Removal and replacement carry no
        // project and go to the cabinet without this check.
        if (!projectIdentifier.isEmpty() && projectIdentifier == cabinet.shownProjectIdentifier())
            cabinet.addAssociatedFile(pushedFile(data), index);
    });
    dispatch.handle<PushOps::removeAssociatedFile>(
        [](NetPushContext &, const QByteArray &data, qint64 index) { FileCabinetReceiver::current().removeAssociatedFile(pushedFile(data), index); });
    dispatch.handle<PushOps::replaceAssociatedFileWithId>([](NetPushContext &, const QString &identifier, const QByteArray &data) {
        FileCabinetReceiver::current().replaceAssociatedFileWithId(identifier, pushedFile(data));
    });
}

void registerAccountPushes(NetPushDispatch &dispatch)
{
    dispatch.handle<PushOps::setAccountActivities>([](NetPushContext &, const QByteArray &data) {
        // The optional is passed on unopened, so the pane can tell activities that did not decrypt
        // (no value) from an account that has none (an empty list).
        BillingPaneReceiver::current().setAccountActivities(
            Payloads::decryptedObjects(data, ZYREncrypt::Role::AccountActivity, Payloads::accountActivityClasses()));
    });
    dispatch.handle<PushOps::insertAccountActivity>([](NetPushContext &, const QByteArray &data, const QString &) {
        const auto activity = Payloads::decryptedObject(data, ZYREncrypt::Role::AccountActivity, Payloads::accountActivityClasses());
        // Two checks are needed: the optional is empty when the payload did not decrypt or held
        // something else, and the pointer inside it can still be null.
        if (!activity || !*activity)
            return;
        // The capture copies the shared pointer, which keeps the activity alive until the timer
        // fires 10 milliseconds later; a reference to the local would dangle by then.
        QTimer::singleShot(NetClientPushes::AccountActivityDelay, [activity = *activity] { BillingPaneReceiver::current().addAccountActivity(activity); });
    });
    dispatch.handle<PushOps::replaceAccountActivityWithData>([](NetPushContext &, const QByteArray &data) {
        if (const auto activity = Payloads::decryptedObject(data, ZYREncrypt::Role::AccountActivity, Payloads::accountActivityClasses()))
            replaceActivity(*activity);
    });
    dispatch.handle<PushOps::replaceAccountActivitiesWithData>([](NetPushContext &, const QByteArray &data) {
        const auto activities = Payloads::decryptedObjects(data, ZYREncrypt::Role::AccountActivity, Payloads::accountActivityClasses());
        // A payload that does not decrypt becomes an empty list, so the loop does nothing and the
        // pane keeps what it shows.
        for (const ArchivablePtr &activity : activities.value_or(QList<ArchivablePtr>())) {
            if (activity)
                replaceActivity(activity);
        }
    });
    dispatch.handle<PushOps::replaceArchivedInvoiceWithId>([](NetPushContext &context, const QString &, const QString &, const QByteArray &data) {
        QVariantMap userInfo;
        // The key is present only when data came with the push, so observers must check for it
        // before reading. The connection is the notification's sender, which lets them tell
        // connections apart; the two identifiers are not passed on.
        if (!data.isEmpty())
            userInfo.insert(NetClientPushes::ArchivedInvoiceChanged, data);
        NotificationCenter::defaultCenter().post(NetClientPushes::ArchivedInvoiceChanged, context.connection, userInfo);
    });
    dispatch.handle<PushOps::removeArchivedInvoiceWithId>([](NetPushContext &, const QString &, bool) {});
}

void registerTemplatePushes(NetPushDispatch &dispatch)
{
    dispatch.handle<PushOps::setTemplates>([](NetPushContext &, const QByteArray &data) {
        JUVTemplate::registerArchiveClass();
        // Stays without a value when the archive did not read, but holds a list, even an empty
        // one, when it did. An archive of nothing but null entries therefore gives an empty list,
        // not a missing one.
        std::optional<QList<JUVTemplatePtr>> templates;
        if (const auto objects = Payloads::objects(data, {JUVTemplate::ArchiveClassName})) {
            templates.emplace();
            for (const ArchivablePtr &object : *objects) {
                if (auto jobTemplate = std::dynamic_pointer_cast<JUVTemplate>(object))
                    templates->append(jobTemplate);
            }
        }
        TemplateLibraryReceiver::current().setTemplates(templates);
    });
    dispatch.handle<PushOps::insertTemplateWithData>([](NetPushContext &, const QByteArray &data) {
        // New templates go to the front of the library, at index 0; data that does not read
        // changes nothing.
        if (const JUVTemplatePtr jobTemplate = pushedTemplate(data))
            TemplateLibraryReceiver::current().insertObjectInTemplatesAtIndex(jobTemplate, 0);
    });
    dispatch.handle<PushOps::replaceTemplateWithData>([](NetPushContext &, const QByteArray &data) {
        const JUVTemplatePtr jobTemplate = pushedTemplate(data);
        if (!jobTemplate)
            return;
        TemplateLibraryReceiver &library = TemplateLibraryReceiver::current();
        const QList<JUVTemplatePtr> held = library.templates();
        for (qsizetype i = 0; i < held.size(); ++i) {
            // Held entries can be null, so each is tested before its identifier is read. The first
            // match is replaced, and a template the library does not hold is dropped rather than
            // added.
            if (held.at(i) && held.at(i)->uniqueIdentifier() == jobTemplate->uniqueIdentifier()) {
                library.replaceObjectInTemplatesAtIndex(i, jobTemplate);
                return;
            }
        }
    });
}

void registerPresetPushes(NetPushDispatch &dispatch)
{
    dispatch.handle<PushOps::setUsesServerJobEvents>([](NetPushContext &, bool uses, const QByteArray &data) {
        PresetsReceiver &presets = PresetsReceiver::current();
        presets.setUsesServerJobEvents(uses);
        // The custom events are set whatever the flag says, and after it. Empty or unreadable data
        // gives an empty list, which is still handed over.
        presets.setServerCustomJobEvents(Payloads::objects(data, JobEventFactory::archiveClassNames()).value_or(QList<ArchivablePtr>()));
    });
}

} // namespace

void NetClientPushes::install(NetPushDispatch &dispatch, Callbacks callbacks)
{
    // The groups cover different operations and do not depend on one another's order. Only the
    // client pushes need the callbacks.
    registerClientPushes(dispatch, callbacks);
    registerProjectPushes(dispatch);
    registerJobEventPushes(dispatch);
    registerToDoAndFilePushes(dispatch);
    registerAccountPushes(dispatch);
    registerTemplatePushes(dispatch);
    registerPresetPushes(dispatch);
}
