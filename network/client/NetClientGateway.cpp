/*
 * Turns the interface's reads and edits into requests to the service and its answers into values
 * the interface can use. A call packs its arguments as archives, plain payloads or encrypted
 * payloads, sends them through the proxy, usually with this client's id, and reduces the result to
 * a bool, an optional or a list. Edits of job events and to-dos also feed the calendar journal,
 * which gets a projectSource to look up the project when it needs it. Packed reports are requested
 * on the calling thread, read on a worker and completed by PendingReport::take.
 */
#include "network/client/NetClientGateway.h"

#include "foundation/dates/CalendarDate.h"
#include "foundation/interface/UserInterfaceServices.h"
#include "foundation/plist/KeyedArchiver.h"
#include "model/jobevents/JobEventKeys.h"
#include "model/jobevents/TimedJobEvent.h"
#include "model/jobevents/UserLog.h"
#include "model/projects/AssociatedFile.h"
#include "model/projects/ProjectToDo.h"
#include "model/templates/JUVTemplate.h"
#include "network/NetLogging.h"
#include "network/client/ClientPermissionsController.h"
#include "network/client/NetClientJournal.h"
#include "network/client/NetClientPayloads.h"
#include "network/client/NetClientReceivers.h"
#include "network/rules/ServerPermissions.h"
#include "network/wire/NetRequestBatch.h"
#include "transfer/InterfaceHooks.h"
#include "transfer/ValueCopies.h"
#include "transfer/clients/ClientSpec.h"
#include "transfer/jobevents/JobEventExportRow.h"
#include "transfer/jobevents/JobEventGroupSpec.h"
#include "transfer/jobevents/JobEventSpecFactory.h"
#include "transfer/jobevents/RunningTimerRegistry.h"
#include "transfer/jobevents/TimedJobEventSpec.h"
#include "transfer/jobevents/UserLogSpec.h"
#include "transfer/projects/ProjectSpec.h"
#include "transfer/reports/ReportAnswer.h"

#include <QCoreApplication>
#include <QtConcurrent/QtConcurrentRun>

namespace {

namespace Payloads = NetClientPayloads;

// The log line is the one trace of a failed archive: the empty bytes are returned and the calling
// method still sends its request with them.
QByteArray archived(const Archivable &object)
{
    QString error;
    const QByteArray data = KeyedArchiver::archivedData(object, &error);
    // The service would be sent nothing and refuse it without knowing why.
    if (data.isEmpty())
        qCWarning(lcNetClient).noquote() << "client: could not archive a" << object.archiveClassName() << "to send:" << error;
    return data;
}

QByteArray encryptedObject(const ArchivablePtr &object, ZYREncrypt::Role role)
{
    // A null object gives empty bytes instead of an encrypted archive of nothing.
    return object ? Payloads::encrypted(QVariant::fromValue(object), role) : QByteArray();
}

// A document's classes are registered once activities arrive; one sent before any did
// needs them too.
QByteArray encryptedDocument(const ArchivablePtr &document)
{
    Payloads::accountActivityClasses();
    // Documents go under the Project role, while payments and activity edits further down use
    // AccountActivity. The reader has to decrypt with the same role.
    return encryptedObject(document, ZYREncrypt::Role::Project);
}

// No list means the payload could not be turned into objects. Callers pass that on as it is, so
// that it is not mistaken for a list without projects.
std::optional<QList<std::shared_ptr<ProjectSpec>>> decryptedProjects(const QByteArray &data)
{
    const auto objects = Payloads::decryptedObjects(data, ZYREncrypt::Role::Project, ProjectSpec::archiveClassNames());
    if (!objects)
        return std::nullopt;
    return Payloads::typed<ProjectSpec>(*objects);
}

// Null projects are skipped, so the result can be shorter than the input and its positions need
// not match.
QStringList identifiersOf(const QList<std::shared_ptr<ProjectSpec>> &projects)
{
    QStringList identifiers;
    for (const ProjectSpecPtr &project : projects) {
        if (project)
            identifiers.append(project->uniqueIdentifier());
    }
    return identifiers;
}

// What the calendar journal reads of an event: the list's copy, else the service's for an
// event of a project the list does not show (a timer stopped there, an edit undone there).
JobEventGroupSpecPtr journalCopyOf(const NetClientGateway &gateway, const QString &identifier)
{
    // The list's copy comes first and saves a round trip to the service.
    if (JobEventGroupSpecPtr listed = InterfaceHooks::current().jobEventListEntry(identifier))
        return listed;
    // One identifier is asked for, so the first entry is the event. A failed request and an empty
    // list both end as null, and callers then leave the journal alone.
    const auto fetched = gateway.jobEventSpecsForJobEventsWithIds({identifier});
    return fetched && !fetched->isEmpty() ? fetched->first() : nullptr;
}

// The value an edit sends and journals. A timed event's start is settled here, once: the
// service and the calendar would each give a midnight the time of day of their own clock.
QVariant settledValue(const JobEventGroupSpec &event, const QVariant &value, const QString &key)
{
    // Everything but a QDateTime start of a timed event passes through untouched. The same key on
    // another type of event, or a value sent as a string, is not settled.
    if (key != JobEventKeys::JobEventStartDate || event.jobEventType() != JobEventGroupSpec::TimedType || value.metaType().id() != QMetaType::QDateTime)
        return value;
    const QDateTime date = value.toDateTime();
    // The result is compared with the CalendarDate form of the date, not with the date itself. A
    // difference that comes from that conversion alone therefore does not replace the caller's
    // value; a start the rule moved does.
    const QDateTime taken = TimedJobEvent::startDateTaken(date);
    // A start the rule leaves goes as it was given.
    return taken == CalendarDate::calendarDate(date) ? value : QVariant(taken);
}

QList<JobEventGroupSpecPtr> jobEventList(const QByteArray &data)
{
    return JobEventSpecFactory::jobEventsWithData(data);
}

// Callers reduce a failed request to empty bytes, so empty bytes become no list here. jobEventList
// hands the same bytes to the factory and cannot report the failure.
std::optional<QList<JobEventGroupSpecPtr>> jobEventListOrNone(const QByteArray &data)
{
    if (data.isEmpty())
        return std::nullopt;
    return JobEventSpecFactory::jobEventsWithData(data);
}

} // namespace

// The connection stays the controller's. Its gateway() builds a new gateway from the connection
// held at that moment, so one that a caller keeps goes on using the connection it was made with.
NetClientGateway::NetClientGateway(NetClientConnection *connection, const QString &clientId)
    : m_connection(connection)
    , m_clientId(clientId)
{
}

// The translation context is NetClientController, not this class. Translations are looked up by
// context and source text, so changing either loses the translated alert.
void NetClientGateway::runPermissionsAlertPanel()
{
    UserInterfaceServices::current().runAlert(
        UserInterfaceServices::AlertStyle::Critical, QCoreApplication::translate("NetClientController", "Restricted Permission"),
        QCoreApplication::translate("NetClientController",
                                    "The item can not be edited because your permission settings have been restricted.  Contact your system "
                                    "administrator for more information."));
}

// Clients and client groups

QByteArray NetClientGateway::allClients() const
{
    // A failed request gives empty bytes here, and the caller gets no reason for it.
    return server().allClientsFrom(m_clientId).valueOr({});
}

std::shared_ptr<ClientSpec> NetClientGateway::clientSpecForId(const QString &identifier) const
{
    const QByteArray data = server().clientSpecForId(identifier, m_clientId).valueOr({});
    return Payloads::object<ClientSpec>(data, Payloads::clientListClasses());
}

// An edit, not a lookup: it sends one value for one key of the client. The bool is the service's
// own answer, and a request that failed counts as false.
bool NetClientGateway::clientWithId(const QString &identifier, const QVariant &value, const QString &key) const
{
    return server().clientWithId(identifier, value, key, m_clientId).valueOr(false);
}

bool NetClientGateway::insertInClients(const Archivable *client, qint64 index) const
{
    // A null client is sent as empty bytes; the request still goes out with the index.
    return server().insertInClients(client ? archived(*client) : QByteArray(), index, m_clientId).valueOr(false);
}

bool NetClientGateway::removeClientWithId(const QString &identifier, qint64 index) const
{
    return server().removeClientWithId(identifier, index, m_clientId).valueOr(false);
}

bool NetClientGateway::insertClientGroup(const Archivable &group) const
{
    // ok() says the request was answered without an error. Methods that end in valueOr(false) also
    // need the service to have answered true, so the two kinds of result do not mean the same.
    return server().insertClientGroupData(archived(group), m_clientId).ok();
}

bool NetClientGateway::moveClient(const Archivable &client, const Archivable *group, qint64 index) const
{
    // Without a group the group argument is empty bytes, so the service still gets the client and
    // the index.
    return server().moveClient(archived(client), group ? archived(*group) : QByteArray(), index, m_clientId).ok();
}

bool NetClientGateway::mergeClientsWithIds(const QStringList &identifiers, const QString &keptIdentifier) const
{
    return server().mergeClientsWithIds(identifiers, keptIdentifier, m_clientId).ok();
}

bool NetClientGateway::createNewClientWithInfo(const QVariantMap &info) const
{
    return server().createNewClientWithData(Payloads::plain(info), m_clientId).ok();
}

bool NetClientGateway::addABPeopleWithIds(const QStringList &personIdentifiers) const
{
    return server().addABPeopleWithIds(Payloads::plain(personIdentifiers), m_clientId).ok();
}

std::optional<QList<std::shared_ptr<ClientSpec>>> NetClientGateway::clientSpecsForAllAddressBookPeople() const
{
    const QByteArray data = server().clientSpecsForAllAddressBookPeopleFromRequestingClient(m_clientId).valueOr({});
    const auto objects = Payloads::objects(data, Payloads::clientListClasses());
    // Keeps an address book that could not be read apart from one without people, which gives an
    // empty list.
    if (!objects)
        return std::nullopt;
    return Payloads::typed<ClientSpec>(*objects);
}

// The answer is handed on as bytes, without being unarchived, and the request carries no client
// id.
QByteArray NetClientGateway::addressBookClientForClientId(const QString &identifier) const
{
    return server().addressBookClientForClientId(identifier).valueOr({});
}

bool NetClientGateway::sortClientsWithKey(const QString &key) const
{
    return server().sortClientsWithKey(key, m_clientId).ok();
}

bool NetClientGateway::stopAllTimersForClientWithId(const QString &identifier) const
{
    return server().stopAllTimersForClientWithId(identifier, m_clientId).ok();
}

bool NetClientGateway::startTimerOnClientWithId(const QString &identifier) const
{
    return server().startTimerOnClientWithId(identifier, m_clientId).ok();
}

// Projects

bool NetClientGateway::requestProjectsForClientWithId(const QString &clientIdentifier) const
{
    // True says that the service took the request; the projects are not part of this answer.
    // projectsForClient below is the call that returns them.
    return server().projectsForClientWithId(clientIdentifier, m_clientId).valueOr(false);
}

QByteArray NetClientGateway::projectsForClient(const QString &clientIdentifier) const
{
    return server().arrayOfProjectsForClient(clientIdentifier, m_clientId).valueOr({});
}

std::optional<QList<std::shared_ptr<ProjectSpec>>> NetClientGateway::projectSpecsForClientWithId(const QString &clientIdentifier) const
{
    // This answer is read as objects directly, without the Project-role decryption that
    // decryptedProjects applies to the project lists below.
    const auto objects = Payloads::objects(projectsForClient(clientIdentifier), ProjectSpec::archiveClassNames());
    if (!objects)
        return std::nullopt;
    return Payloads::typed<ProjectSpec>(*objects);
}

std::optional<QList<std::shared_ptr<ProjectSpec>>> NetClientGateway::projectSpecsForProjectsWithIds(const QStringList &identifiers) const
{
    return decryptedProjects(server().projectSpecsForProjectsWithIds(identifiers, m_clientId).valueOr({}));
}

std::shared_ptr<ProjectSpec> NetClientGateway::projectForProjectWithId(const QString &identifier) const
{
    const QByteArray data = server().projectForProjectWithId(identifier, m_clientId).valueOr({});
    const auto object = Payloads::decryptedObject(data, ZYREncrypt::Role::Project, ProjectSpec::archiveClassNames());
    // The payload may decrypt to another archived class, in which case the cast gives null, the
    // same result as for a failed request.
    return object ? std::dynamic_pointer_cast<ProjectSpec>(*object) : nullptr;
}

std::optional<QList<std::shared_ptr<ProjectSpec>>> NetClientGateway::projectsSpecsForInvoiceForClient(const ClientSpec &client) const
{
    // Of the client just the identifier is sent; the service picks the projects.
    return decryptedProjects(server().projectSpecsForInvoiceForClientWithId(client.uniqueIdentifier(), m_clientId).valueOr({}));
}

std::optional<QList<std::shared_ptr<ProjectSpec>>> NetClientGateway::projectSpecsForReportFromProjects(const QList<std::shared_ptr<ProjectSpec>> &projects,
                                                                                                       const std::optional<JobEventFilter> &filter) const
{
    // Report and invoice share one path. The flag picks the request as well as the way the rows
    // are built, so it has to match what the caller will print.
    return projectSpecsWithRows(false, projects, filter);
}

std::optional<QList<std::shared_ptr<ProjectSpec>>> NetClientGateway::projectSpecsForInvoiceFromProjects(const QList<std::shared_ptr<ProjectSpec>> &projects,
                                                                                                        const std::optional<JobEventFilter> &filter) const
{
    return projectSpecsWithRows(true, projects, filter);
}

std::optional<QList<std::shared_ptr<ProjectSpec>>> NetClientGateway::packedReportFromProjects(const QList<std::shared_ptr<ProjectSpec>> &projects,
                                                                                              const std::optional<JobEventFilter> &filter) const
{
    // Waits for the worker at once. A caller with other work to do in the meantime uses
    // requestPackedReport and calls take later.
    return requestPackedReport(projects, filter).take();
}

// The request itself blocks the calling thread until the service answered; what runs beside it is
// decrypting and unpacking. The result is collected with take, which also applies the filter.
NetClientGateway::PendingReport NetClientGateway::requestPackedReport(const QList<std::shared_ptr<ProjectSpec>> &projects,
                                                                      const std::optional<JobEventFilter> &filter, ReportContent content) const
{
    PendingReport pending;
    // Kept for take, which filters the rows after they are built; the service gets the same filter
    // as data.
    pending.m_filter = filter;
    const QStringList identifiers = identifiersOf(projects);
    const QByteArray predicate = filter ? filter->data() : QByteArray();
    const NetServerProxy proxy = server();
    const QByteArray data = content == ReportContent::Rows ? proxy.packedReportRowsFromProjectsWithIds(identifiers, predicate, m_clientId).valueOr({})
                                                           : proxy.packedReportFromProjectsWithIds(identifiers, predicate, m_clientId).valueOr({});
    // An empty answer needs no worker. The ready result has neither projects nor an error text, so
    // take answers no list and logs nothing.
    if (data.isEmpty()) {
        pending.m_read = QtFuture::makeReadyFuture(PendingReport::Read{});
        return pending;
    }
    // Reading touches nothing but the answer and the copies it makes.
    pending.m_read = QtConcurrent::run([data, password = ZYREncrypt::password(ZYREncrypt::Role::Project)] {
        PendingReport::Read read;
        const std::optional<QByteArray> plain = ZYREncrypt::decryptBytes(data, password);
        // Set before the decrypted bytes are checked, so a failed decryption leaves with this
        // message. The unpacker gets the same string to put its own reason in.
        read.error = QStringLiteral("it did not decrypt");
        if (plain)
            read.projects = ReportAnswer::unpacked(*plain, &read.error);
        return read;
    });
    return pending;
}

std::optional<QList<std::shared_ptr<ProjectSpec>>> NetClientGateway::PendingReport::take()
{
    // A report can be taken once. The first call clears m_read, so a second one, or a call on a
    // default-made report, ends here with no list.
    if (!m_read.isValid())
        return std::nullopt;
    // Blocks until the worker has finished; on the interface's thread this is where a large report
    // can still be waited for.
    const Read read = m_read.result();
    m_read = {};
    if (!read.projects) {
        // An empty text marks the case where the service sent nothing. A text means that an answer
        // came but could not be decrypted or unpacked, which is logged.
        if (!read.error.isEmpty())
            qCWarning(lcNetClient).noquote() << "client: cannot read the service's report:" << read.error;
        return std::nullopt;
    }
    QList<ProjectSpecPtr> specs;
    specs.reserve(read.projects->size());
    for (const ReportAnswer::Project &project : *read.projects) {
        // Work events and retainers arrive beside the spec, not inside it, and the spec makes its
        // report rows from them.
        QList<JobEventGroupSpecPtr> rows = project.spec->jobEventsForReport(project.workEvents, project.retainers);
        // The rows exist only from here on, so the filter has to be applied to them on this side
        // too.
        if (m_filter)
            rows = m_filter->predicate().filtered(rows);
        // The index is the present size, read again for each row, so rows are appended in order:
        // three rows added to a spec with two events go in at 2, 3 and 4.
        for (const JobEventGroupSpecPtr &row : std::as_const(rows))
            project.spec->insertInJobEvents(row, project.spec->jobEvents().size());
        specs.append(project.spec);
    }
    return specs;
}

// The unpacked counterpart of requestPackedReport and take: it requests, decrypts and builds the
// rows in one go on the calling thread.
std::optional<QList<std::shared_ptr<ProjectSpec>>> NetClientGateway::projectSpecsWithRows(bool invoice, const QList<std::shared_ptr<ProjectSpec>> &projects,
                                                                                          const std::optional<JobEventFilter> &filter) const
{
    const QStringList identifiers = identifiersOf(projects);
    // The service builds the filter's predicate itself; it evaluates no peer's expression.
    const QByteArray predicate = filter ? filter->data() : QByteArray();
    const NetServerProxy proxy = server();
    // The flag chooses the request here and the row builder below. Both have to follow the same
    // flag, or invoice projects would get report rows.
    const QByteArray data = invoice ? proxy.projectSpecsForInvoiceFromProjectsWithIds(identifiers, predicate, m_clientId).valueOr({})
                                    : proxy.projectSpecsForReportFromProjectsWithIds(identifiers, predicate, m_clientId).valueOr({});
    std::optional<QList<ProjectSpecPtr>> specs = decryptedProjects(data);
    if (!specs)
        return std::nullopt;
    for (const ProjectSpecPtr &spec : std::as_const(*specs)) {
        // The rows are a list of their own, so inserting them into the spec below does not disturb
        // the loop that reads them.
        QList<JobEventGroupSpecPtr> rows = invoice ? spec->jobEventsForInvoice() : spec->jobEventsForReport();
        if (filter)
            rows = filter->predicate().filtered(rows);
        for (const JobEventGroupSpecPtr &row : std::as_const(rows))
            spec->insertInJobEvents(row, spec->jobEvents().size());
    }
    return specs;
}

bool NetClientGateway::insertProjectOnServer(const Archivable &project, const QString &clientIdentifier, qint64 index) const
{
    // A project that could not be archived goes out as empty bytes; archived has logged the reason
    // by then.
    return server().insertInProjects(archived(project), clientIdentifier, index, m_clientId).valueOr(false);
}

bool NetClientGateway::removeProjectWithIdOnServer(const QString &identifier, const QString &clientIdentifier, qint64 index) const
{
    return server().removeProjectWithId(identifier, clientIdentifier, index, m_clientId).valueOr(false);
}

bool NetClientGateway::moveProjectWithId(const QString &identifier, const QString &fromClientIdentifier, const QString &toClientIdentifier) const
{
    // Both clients are named, so the service is told where the project leaves and where it goes in
    // a single request.
    return server().moveProjectWithId(identifier, fromClientIdentifier, toClientIdentifier, m_clientId).valueOr(false);
}

bool NetClientGateway::projectWithId(const QString &identifier, const QString &clientIdentifier, const QVariant &value, const QString &key) const
{
    return server().projectWithId(identifier, clientIdentifier, value, key, m_clientId).valueOr(false);
}

bool NetClientGateway::sortProjectsWithKey(const QString &key, const QString &clientIdentifier) const
{
    return server().sortProjectsWithKey(key, clientIdentifier, m_clientId).ok();
}

std::optional<QVariant> NetClientGateway::projectNumbersIncremenation() const
{
    // The choice comes back packed as a plain payload. An optional is returned so that an
    // unreadable answer differs from a stored value.
    return Payloads::plainValue(server().projectNumbersIncremenation().valueOr({}));
}

bool NetClientGateway::setProjectNumbersIncrementation(const QVariant &choice) const
{
    return server().setProjectNumbersIncrementation(Payloads::plain(choice), m_clientId).ok();
}

// Job events

NetClientJournal::ProjectSource NetClientGateway::projectSource(const QString &projectIdentifier) const
{
    // Nothing is fetched until the journal calls the function. It holds a copy of the gateway
    // because the controller's gateway() hands out temporaries, which may be gone by then.
    return [gateway = *this, projectIdentifier]() -> ProjectSpecPtr {
        // Without a project identifier the source gives null and spares the request.
        if (projectIdentifier.isEmpty())
            return nullptr;
        const auto projects = gateway.projectSpecsForProjectsWithIds({projectIdentifier});
        return projects && !projects->isEmpty() ? projects->last() : nullptr;
    };
}

// Checks the user's permission, takes the copy the journal needs, settles the value, sends it and
// journals it, in that order. The journal copy has to come before the request, and the journal
// entry after its answer.
bool NetClientGateway::jobEventWithId(const QString &identifier, const QString &parentIdentifier, const QString &projectIdentifier, const QVariant &value,
                                      const QString &key) const
{
    const JobEventGroupSpecPtr spec = InterfaceHooks::current().jobEventListEntry(identifier);
    // Stops an edit of a listed, checked-out event while permissions are restricted. The key
    // "expanded" is let through, so rows can still be opened and closed. An event the list does
    // not hold is not stopped here; the service enforces the rules itself.
    if (ClientPermissionsController::restrictedPermission() && spec && spec->checkedout() && key != QLatin1String("expanded")) {
        runPermissionsAlertPanel();
        return false;
    }
    // Only a key the calendar takes is worth asking the service for an event not listed. The
    // copy is taken before the change: the journal reads the values the change started from.
    JobEventGroupSpecPtr journalled;
    // A listed event is kept for the journal whatever the key. One that is not listed costs a
    // request, so it is fetched just for a key the calendar can take; without a project nothing is
    // journalled.
    if (!projectIdentifier.isEmpty() && (spec || NetClientJournal::jobEventCanSyncKey(key)))
        journalled = spec ? spec : journalCopyOf(*this, identifier);
    // The same settled value is sent and journalled, so service and calendar agree on the start.
    // Without a journal copy the event's type is unknown here and the value goes as given.
    const QVariant sent = journalled ? settledValue(*journalled, value, key) : value;
    const auto answer = server().jobEventWithId(identifier, parentIdentifier, projectIdentifier, sent, key, m_clientId);
    // Journalled once the service took the change, or may have: a refused one never
    // reaches the calendar.
    if (journalled && (answer.valueOr(false) || answer.unanswered()))
        NetClientJournal::jobEventChanged(*journalled, projectSource(projectIdentifier), sent, key);
    // An unanswered request returns false although it was journalled: the service may have made
    // the change, but the caller cannot count on it.
    return answer.valueOr(false);
}

bool NetClientGateway::insertJobEventOnServer(const QByteArray &archivedJobEvent, const QString &parentIdentifier, qint64 index,
                                              const QString &projectIdentifier) const
{
    if (!projectIdentifier.isEmpty()) {
        // The bytes are unarchived just for the journal. If they give no event, the journal is
        // skipped and the request below still sends them unchanged.
        if (const JobEventGroupSpecPtr spec = JobEventSpecFactory::initWithData(archivedJobEvent))
            NetClientJournal::jobEventInserted(*spec, projectSource(projectIdentifier), projectIdentifier);
    }
    return server().insertJobEventOnServer(archivedJobEvent, parentIdentifier, index, projectIdentifier, m_clientId).valueOr(false);
}

bool NetClientGateway::insertJobEventOnServerAtIndex(qint64 type, qint64 index, const QString &parentIdentifier, const QString &projectIdentifier) const
{
    // Sends a type and a position but no event data, so the service has to make the event.
    // insertJobEventOnServer is the call for an event that already exists here.
    return server().insertInJobEvents(type, index, parentIdentifier, projectIdentifier, m_clientId).valueOr(false);
}

bool NetClientGateway::insertJobEventOfTypeOnServer(qint64 type, const QVariantMap &dictionary, const QString &parentIdentifier,
                                                    const QString &projectIdentifier) const
{
    return server().insertJobEventOfTypeOnServer(type, dictionary, parentIdentifier, projectIdentifier, m_clientId).valueOr(false);
}

bool NetClientGateway::replaceJobEventOnServerWithId(const QString &identifier, qint64 type, const QVariantMap &dictionary, const QString &parentIdentifier,
                                                     const QString &projectIdentifier) const
{
    // Looked up while the service still holds the old event, because the journal needs the event
    // as it was. The flag tells it whether the new one is timed. An event found neither in the
    // list nor at the service is replaced without an entry.
    if (const JobEventGroupSpecPtr spec = journalCopyOf(*this, identifier))
        NetClientJournal::jobEventReplaced(*spec, type == JobEventGroupSpec::TimedType, projectSource(projectIdentifier), projectIdentifier);
    return server().replaceJobEventWithId(identifier, type, dictionary, parentIdentifier, projectIdentifier, m_clientId).valueOr(false);
}

bool NetClientGateway::removeJobEventWithIdOnServer(const QString &identifier, qint64 index, const QString &parentIdentifier,
                                                    const QString &projectIdentifier) const
{
    // The running copy of an event the list does not show stops as well.
    JobEventGroupSpecPtr running = InterfaceHooks::current().jobEventListEntry(identifier);
    if (!running)
        running = RunningTimerRegistry::current().jobEventForId(identifier);
    // Stopped before the removal is sent, so no timer in this client goes on counting for an event
    // that is gone. This happens even if the service then refuses the removal.
    if (running && running->timerRunning())
        running->stopAllTimers(nullptr);
    // Taken before the request: after a successful removal the service could no longer supply an
    // event that the list does not show.
    const JobEventGroupSpecPtr journalled = projectIdentifier.isEmpty() ? nullptr : journalCopyOf(*this, identifier);
    const auto answer = server().removeInJobEvents(identifier, index, parentIdentifier, projectIdentifier, m_clientId);
    // Journalled once the service took the removal, or may have: an event it refused stays,
    // and so does its pending entry, which a pass may still need to link it.
    if (journalled && (answer.valueOr(false) || answer.unanswered()))
        NetClientJournal::jobEventRemoved(*journalled, projectSource(projectIdentifier));
    // As with a change, an unanswered removal is journalled but reported as false.
    return answer.valueOr(false);
}

bool NetClientGateway::moveJobEventWithId(const QString &identifier, const QString &parentIdentifier, qint64 index, const QString &projectIdentifier) const
{
    // The event stays the same one: its calendar link needs no journal entry.
    return server().moveJobEventWithId(identifier, parentIdentifier, index, projectIdentifier, m_clientId).valueOr(false);
}

bool NetClientGateway::deleteEventFromiCalSyncWithId(const QString &identifier, const QString &projectIdentifier) const
{
    // The same request as removeJobEventWithIdOnServer, but with index -1 and an empty parent. No
    // timer is stopped and no journal entry is written.
    return server().removeInJobEvents(identifier, -1, QString(), projectIdentifier, m_clientId).valueOr(false);
}

bool NetClientGateway::processChanges(const std::optional<QVariantMap> &changes, const QString &identifier, const QString &projectIdentifier) const
{
    // Without changes no request is made and the answer is false. An empty map is still sent.
    if (!changes)
        return false;
    return server().processChanges(Payloads::plain(*changes), identifier, projectIdentifier, m_clientId).valueOr(false);
}

bool NetClientGateway::disassociateJobEventsInProject(const QString &projectIdentifier) const
{
    const auto answer = server().disassociateJobEventsInProjectWithId(projectIdentifier, m_clientId);
    // The caller gets a bool, so the service's reason is kept in the log.
    if (!answer.ok())
        qCInfo(lcNetClient).noquote() << "the service did not unlink the events of project" << projectIdentifier << ":" << answer.error();
    return answer.ok();
}

namespace {

// Whether each of `count` was taken, as the service answers a list of them; a failure for
// any other answer, as for none. One it could not read it answers with nothing, having
// carried out none of it.
NetResult<QList<bool>> eachTaken(const NetResult<QVariant> &answer, qsizetype count, const QString &what)
{
    // The unanswered mark is passed on with the error, so the caller can tell a list that was
    // refused from one that may have been carried out.
    if (!answer.ok()) {
        qCInfo(lcNetClient).noquote() << "the service did not take" << what << ":" << answer.error();
        return NetResult<QList<bool>>::failure(answer.error(), answer.unanswered());
    }
    const QVariantList taken = answer.value().toList();
    // Both checks are needed. toList turns a value that is no list into an empty one, and a list
    // of another length cannot be matched to the requests: two answers for three requests are a
    // failure, not two results.
    if (answer.value().typeId() != QMetaType::QVariantList || taken.size() != count)
        return NetResult<QList<bool>>::failure(QStringLiteral("The service did not read %1.").arg(what));
    QList<bool> answers;
    answers.reserve(taken.size());
    // Order is kept, so the answer at position i belongs to the request at position i. For true,
    // false, true the second request was the one not taken.
    for (const QVariant &each : taken)
        answers.append(each.toBool());
    return answers;
}

} // namespace

NetResult<QList<bool>> NetClientGateway::linkJobEventsToCalendarItems(const QStringList &identifiers, const QStringList &uids,
                                                                      const QString &projectIdentifier) const
{
    // With nothing to link the result is a success with an empty list, and the service is not
    // asked.
    if (identifiers.isEmpty())
        return QList<bool>();
    // The answers are counted against the identifiers, so the result has one entry for each event
    // named.
    return eachTaken(server().linkJobEventsWithIds(identifiers, uids, projectIdentifier, m_clientId), identifiers.size(),
                     QStringLiteral("the %1 links of events to calendar items").arg(identifiers.size()));
}

NetResult<QList<bool>> NetClientGateway::applyRequests(const NetRequestBatch &batch, const QString &projectIdentifier) const
{
    if (batch.isEmpty())
        return QList<bool>();
    // The batch is encoded as one request and its size is the number of answers expected back. A
    // refusal of single requests shows in the list, not as a failure of the whole.
    return eachTaken(server().applyRequests(batch.encoded(), projectIdentifier, m_clientId), batch.size(),
                     QStringLiteral("the batch of %1 requests").arg(batch.size()));
}

bool NetClientGateway::insertRetainerJobEventOnServer(const QByteArray &archivedJobEvent, const QString &parentIdentifier, qint64 index,
                                                      const QString &projectIdentifier) const
{
    // Retainers have requests of their own, and success here means an answer without an error. No
    // journal entry is made, unlike for the job events above.
    return server().insertRetainerJobEventOnServer(archivedJobEvent, parentIdentifier, index, projectIdentifier, m_clientId).ok();
}

bool NetClientGateway::removeRetainerJobEventWithIdOnServer(const QString &identifier, qint64 index, const QString &parentIdentifier,
                                                            const QString &projectIdentifier) const
{
    return server().removeInRetainerJobEvents(identifier, index, parentIdentifier, projectIdentifier, m_clientId).ok();
}

bool NetClientGateway::requestJobEventsForProjectWithId(const QString &projectIdentifier) const
{
    // Asks the service to send the events and answers whether it agreed; jobEventsForProjectWithId
    // below returns the events themselves.
    return server().requestJobEventsForProjectWithId(projectIdentifier, m_clientId).valueOr(false);
}

QByteArray NetClientGateway::jobEventsForProjectWithId(const QString &projectIdentifier) const
{
    return server().jobEventsForProjectWithId(projectIdentifier).valueOr({});
}

QByteArray NetClientGateway::workJobEventsForProject(const QString &projectIdentifier) const
{
    return server().workJobEventsForProject(projectIdentifier).valueOr({});
}

std::optional<QList<JobEventExportRow>> NetClientGateway::jobEventExportRowsForProjectWithId(const QString &projectIdentifier) const
{
    const QByteArray data = server().jobEventExportRowsForProjectWithId(projectIdentifier).valueOr({});
    // A failed request has become empty bytes by now, so this keeps it from being exported as a
    // project without rows.
    if (data.isEmpty())
        return std::nullopt;
    return JobEventExportRow::rowsWithData(data);
}

QByteArray NetClientGateway::retainerJobEventsForProjectWithId(const QString &projectIdentifier) const
{
    return server().retainerJobEventsForProjectWithId(projectIdentifier).valueOr({});
}

QList<std::shared_ptr<JobEventGroupSpec>> NetClientGateway::jobEventSpecsForProjectWithId(const QString &projectIdentifier) const
{
    // A plain list leaves no room for a failure, so a caller that must tell a failed request from
    // a project without events needs one of the optional variants below.
    return jobEventList(jobEventsForProjectWithId(projectIdentifier));
}

std::optional<QList<std::shared_ptr<JobEventGroupSpec>>> NetClientGateway::estimateJobEventsForProjectWithId(const QString &projectIdentifier,
                                                                                                             bool markOpen) const
{
    // markOpen travels with the read, so this call can ask the service for more than the events.
    return jobEventListOrNone(server().estimateJobEventsForProjectWithId(projectIdentifier, markOpen).valueOr({}));
}

// No list stands for a failed request. journalCopyOf relies on this and on an empty list to decide
// that there is no event to journal.
std::optional<QList<std::shared_ptr<JobEventGroupSpec>>> NetClientGateway::jobEventSpecsForJobEventsWithIds(const QStringList &identifiers) const
{
    return jobEventListOrNone(server().jobEventDataForJobEventsWithIds(identifiers, m_clientId).valueOr({}));
}

bool NetClientGateway::sortJobEventsWithKey(const QString &key, const QString &projectIdentifier) const
{
    return server().sortJobEventsWithKey(key, projectIdentifier, m_clientId).ok();
}

bool NetClientGateway::insertInvoiceOnServer(const QByteArray &archivedInvoice, const Archivable &client) const
{
    // The invoice comes archived from the caller, while the client is archived here.
    return server().insertInInvoices(archivedInvoice, archived(client), m_clientId).valueOr(false);
}

bool NetClientGateway::startTimeOnJobEventWithId(const QString &identifier, const QString &projectIdentifier) const
{
    return server().startTimeOnJobEventWithId(identifier, projectIdentifier, m_clientId).ok();
}

bool NetClientGateway::canChangeTimerForEventWithId(const QString &identifier, const QString &projectIdentifier, bool force) const
{
    // A failed request counts as no, so a timer is not changed on the strength of a missing
    // answer.
    return server().canChangeTimerForEventWithId(identifier, projectIdentifier, m_clientId, force).valueOr(false);
}

bool NetClientGateway::updateTimeForJobEventsOnServer(const QByteArray &archivedJobEvents) const
{
    return server().updateTimeForJobEvents(archivedJobEvents, m_clientId).ok();
}

bool NetClientGateway::addUserLog(const UserLog &userLog, const Archivable &jobEvent) const
{
    // The log is converted to its spec first, and it is the spec that is archived. The job event
    // goes along as a whole archive, not as an identifier.
    return server().addUserLog(archived(*userLogSpec(userLog)), archived(jobEvent), m_clientId).valueOr(false);
}

bool NetClientGateway::userLogForJobEventWithId(const QString &identifier, const QString &projectIdentifier) const
{
    return server().userLogForJobEvent(identifier, projectIdentifier, m_clientId).valueOr(false);
}

// Separates four outcomes, because a caller has to act differently on a refusal than on an answer
// that never came.
NetClientGateway::Choices NetClientGateway::replaceEventsOnServer(const QByteArray &archivedEvents, const QByteArray &archivedProject) const
{
    const auto answer = server().replaceEventsOnServer(archivedEvents, archivedProject, m_clientId);
    if (answer.ok())
        return Choices::Taken;
    // Tested before the error text: an unanswered request is not ok either, and would otherwise
    // end as one of the refusals below.
    if (answer.unanswered())
        return Choices::Unanswered;
    // A refusal by permission is recognised by its text alone. Client and service must therefore
    // share ServerPermissions::RefusalText; with other wording the result would turn into
    // NotWaited.
    return answer.error() == ServerPermissions::RefusalText ? Choices::NotPermitted : Choices::NotWaited;
}

// To-dos and associated files

std::optional<QList<std::shared_ptr<ProjectToDo>>> NetClientGateway::toDosForProjectWithId(const QString &projectIdentifier) const
{
    const auto objects = Payloads::objects(server().toDosForProjectWithId(projectIdentifier).valueOr({}), {ProjectToDo::ArchiveClassName});
    if (!objects)
        return std::nullopt;
    return Payloads::typed<ProjectToDo>(*objects);
}

bool NetClientGateway::insertToDo(ProjectToDo &toDo, qint64 index, const QString &projectIdentifier) const
{
    // The warning does not stop the insertion. The to-do goes out with an empty project
    // identifier.
    if (projectIdentifier.isEmpty())
        qCWarning(lcNetClient) << "ack nil project id for new task!";
    // Set on the caller's own object, and before it is archived, so the request and the journal
    // entry below both carry the project.
    toDo.setProjectIdentifier(projectIdentifier);
    const auto answer = server().insertToDo(archived(toDo), index, projectIdentifier, m_clientId);
    // Journalled once the service took the to-do, or may have: the calendar never gets one
    // the program does not hold.
    if (answer.ok() || answer.unanswered())
        NetClientJournal::toDoInserted(*projectToDoSpec(toDo), projectSource(projectIdentifier));
    return answer.ok();
}

bool NetClientGateway::removeToDo(const ProjectToDo &toDo, qint64 index, const QString &projectIdentifier) const
{
    // The to-do is sent as a whole archive. The journal then needs just its identifier and its
    // calendar event's, which are still at hand in the object after the removal.
    const auto answer = server().removeToDo(archived(toDo), index, projectIdentifier, m_clientId);
    // Journalled once the service took the removal, or may have: a to-do it refused stays,
    // and so does its pending entry.
    if (!projectIdentifier.isEmpty() && (answer.ok() || answer.unanswered()))
        NetClientJournal::toDoRemoved(toDo.uniqueIdentifier(), toDo.calEventID(), projectSource(projectIdentifier));
    return answer.ok();
}

bool NetClientGateway::toDoWithId(const QString &identifier, const QVariant &value, const QString &key, const QString &projectIdentifier) const
{
    // The value is sent and journalled as given; to-dos have no step like settledValue. Without a
    // project identifier the edit still goes to the service, but no journal entry is made.
    const auto answer = server().toDoWithId(identifier, value, key, projectIdentifier, m_clientId);
    // Journalled once the service took the change, or may have: a refused value never
    // reaches the calendar.
    if (!projectIdentifier.isEmpty() && (answer.ok() || answer.unanswered()))
        NetClientJournal::toDoChanged(identifier, projectSource(projectIdentifier), value, key);
    return answer.ok();
}

bool NetClientGateway::sortProjectToDosWithKey(const QString &key, const QString &projectIdentifier) const
{
    return server().sortProjectToDosWithKey(key, projectIdentifier, m_clientId).ok();
}

// More than a read: the files returned are also handed to the FileCabinetReceiver, so calling it
// changes what that receiver holds.
std::optional<QList<std::shared_ptr<AssociatedFile>>> NetClientGateway::associatedFilesForProjectWithId(const QString &projectIdentifier) const
{
    const auto objects = Payloads::objects(server().associatedFilesForProjectWithId(projectIdentifier).valueOr({}), {AssociatedFile::ArchiveClassName});
    if (!objects)
        return std::nullopt;
    const QList<AssociatedFilePtr> files = Payloads::typed<AssociatedFile>(*objects);
    // Passed on in the service's order with their own positions, so the first file goes in at 0.
    // If the answer could not be read, the method has returned before this and the receiver is
    // left as it was.
    for (qsizetype i = 0; i < files.size(); ++i)
        FileCabinetReceiver::current().addAssociatedFile(files.at(i), i);
    return files;
}

bool NetClientGateway::insertAssociatedFile(const AssociatedFile &file, qint64 index, const QString &projectIdentifier) const
{
    return server().insertAssociatedFile(archived(file), index, projectIdentifier, m_clientId).ok();
}

bool NetClientGateway::removeAssociatedFile(const AssociatedFile &file, qint64 index, const QString &projectIdentifier) const
{
    return server().removeAssociatedFile(archived(file), index, projectIdentifier, m_clientId).ok();
}

bool NetClientGateway::associatedFileWithId(const QString &identifier, const QVariant &value, const QString &key, const QString &projectIdentifier) const
{
    return server().associatedFileWithId(identifier, value, key, projectIdentifier, m_clientId).ok();
}

// Account activities and archived documents

std::optional<QList<ArchivablePtr>> NetClientGateway::accountActivitiesForClientWithId(const QString &clientIdentifier) const
{
    // Activities are decrypted with the AccountActivity role and read with the classes that
    // accountActivityClasses supplies.
    const QByteArray data = server().accountActivitiesForClientWithId(clientIdentifier).valueOr({});
    return Payloads::decryptedObjects(data, ZYREncrypt::Role::AccountActivity, Payloads::accountActivityClasses());
}

// Without a list the answer is false and no request is made; an empty list is a list and is sent.
bool NetClientGateway::accountActivitiesForClientsWithIds(const std::optional<QStringList> &clientIdentifiers) const
{
    // No list asks for nothing.
    return clientIdentifiers && server().accountActivitiesForClientsWithIdData(Payloads::plain(*clientIdentifiers), m_clientId).ok();
}

void NetClientGateway::beginFetchForAccountActivitiesForClientsWithIds(const std::optional<QStringList> &clientIdentifiers) const
{
    // One request goes out for each client and the answers are dropped, so a failure for one does
    // not keep the rest from being asked. No list is treated like an empty one.
    for (const QString &identifier : clientIdentifiers.value_or(QStringList()))
        server().beginFetchForAccountActivitiesForClientWithId(identifier, m_clientId);
}

namespace {

// The refusal text is written on failure alone and the pointer may be null. After a success the
// string keeps its old content, so the caller should look at the bool first.
bool acceptedOrTold(const NetResult<NetWire::Void> &answer, QString *refusal)
{
    if (!answer.ok() && refusal)
        *refusal = answer.error();
    return answer.ok();
}

} // namespace

bool NetClientGateway::insertNewPayment(const QVariant &payment, const QString &clientIdentifier, QString *refusal) const
{
    // The payment is encrypted under the AccountActivity role, the one the activities are read
    // back with.
    return acceptedOrTold(server().insertNewPayment(Payloads::encrypted(payment, ZYREncrypt::Role::AccountActivity), clientIdentifier, m_clientId), refusal);
}

bool NetClientGateway::replaceAccountActivityWithId(const QString &identifier, const std::optional<QVariantMap> &info, const QString &clientIdentifier,
                                                    QString *refusal) const
{
    // Returns before the request is made, so refusal is left untouched: a false answer does not
    // guarantee a text in it.
    if (!info) {
        qCWarning(lcNetClient).noquote() << QStringLiteral("client: error trying to replace payment with id %1, dictionary is nil!").arg(identifier);
        return false;
    }
    return acceptedOrTold(
        server().replaceAccountActivityWithId(identifier, Payloads::encrypted(*info, ZYREncrypt::Role::AccountActivity), clientIdentifier, m_clientId),
        refusal);
}

bool NetClientGateway::deleteActivityWithInfo(const QVariantMap &info, const QString &clientIdentifier) const
{
    const bool accepted = server().deleteActivityWithInfo(Payloads::encrypted(info, ZYREncrypt::Role::AccountActivity), clientIdentifier, m_clientId).ok();
    // Called after the request and whether or not it was accepted, so the receiver is also told of
    // a selection change when the service kept the activity. The result is saved first and
    // returned unchanged.
    ProjectListReceiver::current().selectionDidChange();
    return accepted;
}

bool NetClientGateway::accountActivityWithId(const QString &identifier, const QVariant &value, const QString &key, const QString &clientIdentifier) const
{
    return server().accountActivityWithId(identifier, value, key, clientIdentifier, m_clientId).ok();
}

std::optional<QVariant> NetClientGateway::invoiceInfoForArchivedInvoiceWithId(const QString &identifier) const
{
    return Payloads::decrypted(server().invoiceDataForArchivedInvoiceWithId(identifier, m_clientId).valueOr({}), ZYREncrypt::Role::AccountActivity);
}

bool NetClientGateway::setArchivedInvoice(const ArchivablePtr &invoice, const QString &clientIdentifier) const
{
    // This and the three setters after it send through encryptedDocument, so a null document goes
    // out as empty bytes. True means that the service reported no error.
    return server().setArchivedInvoice(encryptedDocument(invoice), clientIdentifier, m_clientId).ok();
}

bool NetClientGateway::setArchivedEstimate(const ArchivablePtr &estimate, const QString &clientIdentifier) const
{
    return server().setArchivedEstimate(encryptedDocument(estimate), clientIdentifier, m_clientId).ok();
}

bool NetClientGateway::setArchivedStatement(const ArchivablePtr &statement, const QString &clientIdentifier) const
{
    return server().setArchivedStatement(encryptedDocument(statement), clientIdentifier, m_clientId).ok();
}

bool NetClientGateway::setInvoiceReminder(const ArchivablePtr &reminder, const QString &clientIdentifier) const
{
    return server().setInvoiceReminder(encryptedDocument(reminder), clientIdentifier, m_clientId).ok();
}

bool NetClientGateway::archivedInvoiceWithId(const QString &identifier, const QString &clientIdentifier, const QVariant &value, const QString &key) const
{
    return server().archivedInvoiceWithId(identifier, clientIdentifier, value, key, m_clientId).ok();
}

bool NetClientGateway::removeArchivedInvoiceOnServerWithId(const QString &identifier, const QString &clientIdentifier, bool isEstimate) const
{
    // Invoices and estimates share this request; the flag tells the service which of the two the
    // identifier names.
    return server().removeArchivedInvoiceOnServerWithId(identifier, clientIdentifier, isEstimate, m_clientId).valueOr(false);
}

void NetClientGateway::archivedInvoicesAndEstimatesForClientWithId(const QString &clientIdentifier) const
{
    // The result is dropped, so the caller does not learn here whether the request failed.
    server().archivedInvoicesAndEstimatesForClientWithId(clientIdentifier, m_clientId);
}

bool NetClientGateway::commitArchivedDocument(const ArchivablePtr &document, const QString &clientIdentifier, const QVariantMap &fillStamps,
                                              QString *refusal) const
{
    return acceptedOrTold(
        server().commitArchivedDocument(encryptedDocument(document), clientIdentifier, KeyedArchiver::archivedDictionary(fillStamps), m_clientId), refusal);
}

std::optional<QVariant> NetClientGateway::nextInvoiceNumber() const
{
    // The number comes as a plain payload and is not converted here, so the caller has to deal
    // with the type that was stored.
    return Payloads::plainValue(server().nextInvoiceNumberData().valueOr({}));
}

bool NetClientGateway::setNextInvoiceNumber(const QVariant &number) const
{
    return server().setNextInvoiceNumberData(Payloads::plain(number), m_clientId).ok();
}

// Templates, preference values, backup and restore, upgrade

std::optional<QList<std::shared_ptr<JUVTemplate>>> NetClientGateway::templates() const
{
    // Must come before the read, since the answer's templates are unarchived by class name.
    JUVTemplate::registerArchiveClass();
    const auto objects = Payloads::objects(server().templatesForRequestingClient(m_clientId).valueOr({}), {JUVTemplate::ArchiveClassName});
    if (!objects)
        return std::nullopt;
    return Payloads::typed<JUVTemplate>(*objects);
}

bool NetClientGateway::fetchTemplates() const
{
    // Asks for a fresh sending of the templates and returns no template; templates() above is the
    // call that reads them from the answer.
    return server().refetchTemplatesForRequestingClient(m_clientId).ok();
}

bool NetClientGateway::reloadTemplatesFromDisk() const
{
    return server().reloadTemplatesFromDiskFrom(m_clientId).ok();
}

bool NetClientGateway::insertNewTemplate(const QVariantMap &info) const
{
    return server().insertNewTemplate(Payloads::plain(info), m_clientId).ok();
}

bool NetClientGateway::deleteTemplateWithInfo(const QVariantMap &info) const
{
    return server().deleteTemplateWithInfo(Payloads::plain(info), m_clientId).ok();
}

bool NetClientGateway::replaceTemplateWithId(const QString &identifier, const QVariantMap &info) const
{
    // Unlike inserting and deleting a template, this needs the service to answer true, not merely
    // without an error.
    return server().replaceTemplateWithId(identifier, Payloads::plain(info), m_clientId).valueOr(false);
}

bool NetClientGateway::templateWithId(const QString &identifier, const QVariant &value, const QString &key) const
{
    // The value is packed as a plain payload first, whereas the edits of clients, projects and job
    // events pass the variant as it is.
    return server().templateWithId(identifier, Payloads::plain(value), key, m_clientId).ok();
}

QVariant NetClientGateway::preferencesValueForKey(const QString &key) const
{
    // A failed request gives an invalid variant, so a caller with a default of its own should test
    // isValid before using the value.
    return server().preferencesValueForKey(key, m_clientId).valueOr({});
}

bool NetClientGateway::setPreferencesValue(const QVariant &value, const QString &key) const
{
    return server().setPreferencesValue(value, key, m_clientId).ok();
}

bool NetClientGateway::backupFilesToPath(const QString &path) const
{
    // The path is sent as text and no file is opened here, so it has to make sense to the service,
    // which may run on another machine.
    return server().backupFilesToPath(path, m_clientId).ok();
}

bool NetClientGateway::restoreWithFileAtPath(const QString &path, bool restoreABPeople) const
{
    return server().restoreWithFileAtPath(path, restoreABPeople, m_clientId).ok();
}

bool NetClientGateway::runUpdateToJuvo3() const
{
    // Takes no client id, so the service is not told which client asked. A missing answer counts
    // as false.
    return server().runUpdateToJuvo3().valueOr(false);
}

// Check-out and check-in

QByteArray NetClientGateway::checkoutClients(const QByteArray &clients, const QByteArray &projects, const QString &checkoutIdentifier) const
{
    // Empty bytes are what a failed check-out looks like to the caller, so they have to be tested
    // before the copy is used.
    return server().checkoutClients(clients, projects, checkoutIdentifier, m_clientId).valueOr({});
}

std::optional<qint64> NetClientGateway::syncClients(const QByteArray &clients, const QByteArray &projects, const QString &checkoutIdentifier) const
{
    const auto answer = server().syncClients(clients, projects, checkoutIdentifier, m_clientId);
    // The optional keeps a failed sync apart from an answer of 0, which valueOr(0) would have
    // merged into one.
    return answer.ok() ? std::optional<qint64>(answer.value()) : std::nullopt;
}
