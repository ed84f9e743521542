#pragma once

#include "foundation/plist/Archivable.h"
#include "network/client/NetClientJournal.h"
#include "network/wire/NetClientConnection.h"
#include "transfer/jobevents/JobEventFilter.h"
#include "transfer/reports/ReportAnswer.h"

#include <QFuture>

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <memory>
#include <optional>

class AssociatedFile;
class ClientSpec;
class JUVTemplate;
class JobEventGroupSpec;
struct JobEventExportRow;
class NetRequestBatch;
class ProjectSpec;
class ProjectToDo;
class UserLog;

// Every read and edit of the interface on its way to the data service: each operation
// sends its request with this client's id and turns the answer back into objects. Objects
// travel as keyed archives, the project, client-list and account payloads encrypted as the
// service expects them. Without a connection every request does nothing and answers
// false or none. A cheap value: NetClientController hands one out per use.
class NetClientGateway
{
public:
    NetClientGateway(NetClientConnection *connection, const QString &clientId);

    NetServerProxy server() const { return NetServerProxy(m_connection); }
    QString clientId() const { return m_clientId; }

    // The one alert for every refusal by a permission rule or the restricted flag.
    static void runPermissionsAlertPanel();

    // Clients and client groups.
    QByteArray allClients() const;
    std::shared_ptr<ClientSpec> clientSpecForId(const QString &identifier) const;
    bool clientWithId(const QString &identifier, const QVariant &value, const QString &key) const;
    // The service makes the new client itself; a null client asks for an empty one.
    bool insertInClients(const Archivable *client, qint64 index) const;
    bool removeClientWithId(const QString &identifier, qint64 index) const;
    bool insertClientGroup(const Archivable &group) const;
    // A null group moves the client out of its group to the index.
    bool moveClient(const Archivable &client, const Archivable *group, qint64 index) const;
    bool mergeClientsWithIds(const QStringList &identifiers, const QString &keptIdentifier) const;
    bool createNewClientWithInfo(const QVariantMap &info) const;
    bool addABPeopleWithIds(const QStringList &personIdentifiers) const;
    std::optional<QList<std::shared_ptr<ClientSpec>>> clientSpecsForAllAddressBookPeople() const;
    // The person's card as vCard data.
    QByteArray addressBookClientForClientId(const QString &identifier) const;
    bool sortClientsWithKey(const QString &key) const;
    bool stopAllTimersForClientWithId(const QString &identifier) const;
    bool startTimerOnClientWithId(const QString &identifier) const;

    // Projects.
    bool requestProjectsForClientWithId(const QString &clientIdentifier) const;
    QByteArray projectsForClient(const QString &clientIdentifier) const;
    std::optional<QList<std::shared_ptr<ProjectSpec>>> projectSpecsForClientWithId(const QString &clientIdentifier) const;
    std::optional<QList<std::shared_ptr<ProjectSpec>>> projectSpecsForProjectsWithIds(const QStringList &identifiers) const;
    std::shared_ptr<ProjectSpec> projectForProjectWithId(const QString &identifier) const;
    std::optional<QList<std::shared_ptr<ProjectSpec>>> projectsSpecsForInvoiceForClient(const ClientSpec &client) const;
    // The service's copies of the projects, each followed by its report (or invoice) rows,
    // only those the filter takes when one is given.
    std::optional<QList<std::shared_ptr<ProjectSpec>>> projectSpecsForReportFromProjects(const QList<std::shared_ptr<ProjectSpec>> &projects,
                                                                                         const std::optional<JobEventFilter> &filter = {}) const;
    std::optional<QList<std::shared_ptr<ProjectSpec>>> projectSpecsForInvoiceFromProjects(const QList<std::shared_ptr<ProjectSpec>> &projects,
                                                                                          const std::optional<JobEventFilter> &filter = {}) const;
    // What a packed report carries: the copies with their report rows alone, or also each
    // copy's job events, made from the events the service sends beside it.
    enum class ReportContent { Rows, RowsAndJobEvents };
    // The same report copies and rows from one packed answer of the service, for reports of
    // more rows than archives carry quickly.
    std::optional<QList<std::shared_ptr<ProjectSpec>>> packedReportFromProjects(const QList<std::shared_ptr<ProjectSpec>> &projects,
                                                                                const std::optional<JobEventFilter> &filter = {}) const;
    // The answer is read off this thread while the caller goes on, so a report of many
    // clients asks for the next one meanwhile.
    class PendingReport
    {
    public:
        // The report copies, once read: nothing when no whole answer came.
        std::optional<QList<std::shared_ptr<ProjectSpec>>> take();

    private:
        friend class NetClientGateway;
        struct Read
        {
            std::optional<QList<ReportAnswer::Project>> projects;
            QString error;
        };
        QFuture<Read> m_read;
        std::optional<JobEventFilter> m_filter;
    };
    PendingReport requestPackedReport(const QList<std::shared_ptr<ProjectSpec>> &projects, const std::optional<JobEventFilter> &filter = {},
                                      ReportContent content = ReportContent::RowsAndJobEvents) const;
    bool insertProjectOnServer(const Archivable &project, const QString &clientIdentifier, qint64 index) const;
    bool removeProjectWithIdOnServer(const QString &identifier, const QString &clientIdentifier, qint64 index) const;
    // Out of one client into another as one change on the service; false when it refused.
    bool moveProjectWithId(const QString &identifier, const QString &fromClientIdentifier, const QString &toClientIdentifier) const;
    bool projectWithId(const QString &identifier, const QString &clientIdentifier, const QVariant &value, const QString &key) const;
    bool sortProjectsWithKey(const QString &key, const QString &clientIdentifier) const;
    std::optional<QVariant> projectNumbersIncremenation() const;
    bool setProjectNumbersIncrementation(const QVariant &choice) const;

    // Job events. The changes keep the calendar journal of synchronised projects, each
    // journalled once the service took it (or its answer never came).
    // Refused (false, with the permissions alert, nothing sent) for an event checked out
    // while the user's permission is restricted, unless the key is "expanded".
    bool jobEventWithId(const QString &identifier, const QString &parentIdentifier, const QString &projectIdentifier, const QVariant &value,
                        const QString &key) const;
    bool insertJobEventOnServer(const QByteArray &archivedJobEvent, const QString &parentIdentifier, qint64 index, const QString &projectIdentifier) const;
    // A new event of the type, without a journal entry.
    bool insertJobEventOnServerAtIndex(qint64 type, qint64 index, const QString &parentIdentifier, const QString &projectIdentifier) const;
    bool insertJobEventOfTypeOnServer(qint64 type, const QVariantMap &dictionary, const QString &parentIdentifier, const QString &projectIdentifier) const;
    bool replaceJobEventOnServerWithId(const QString &identifier, qint64 type, const QVariantMap &dictionary, const QString &parentIdentifier,
                                       const QString &projectIdentifier) const;
    bool removeJobEventWithIdOnServer(const QString &identifier, qint64 index, const QString &parentIdentifier, const QString &projectIdentifier) const;
    // Moves the event into the group (none: the top level) at the index, keeping the event
    // and its identifier; refused whole, nothing changed, when it cannot go there.
    bool moveJobEventWithId(const QString &identifier, const QString &parentIdentifier, qint64 index, const QString &projectIdentifier) const;
    // The event was deleted in the calendar: no journal entry.
    bool deleteEventFromiCalSyncWithId(const QString &identifier, const QString &projectIdentifier) const;
    bool processChanges(const std::optional<QVariantMap> &changes, const QString &identifier, const QString &projectIdentifier) const;
    // The project's requests carried out as one: for each, whether the service took it; a
    // failure when the service refused the batch whole (a permission rule, a request the
    // batch may not carry, its size) or did not answer (unanswered: it may have carried the
    // batch out). Nothing is journalled: the callers journal what they send.
    NetResult<QList<bool>> applyRequests(const NetRequestBatch &batch, const QString &projectIdentifier) const;
    // Links every timed event of the project to no calendar item, the service writing the
    // project once; false when it refused (a permission: then nothing changed) or did not
    // answer. Nothing is journalled.
    bool disassociateJobEventsInProject(const QString &projectIdentifier) const;
    // Links each event to the calendar item of the UID at its place, the service writing the
    // project once: whether each was linked; a failure when the service refused the list
    // whole (one link its rules refuse, or too many: then nothing changed) or did not answer
    // (unanswered: it may have linked them). Nothing is journalled.
    NetResult<QList<bool>> linkJobEventsToCalendarItems(const QStringList &identifiers, const QStringList &uids, const QString &projectIdentifier) const;
    bool insertRetainerJobEventOnServer(const QByteArray &archivedJobEvent, const QString &parentIdentifier, qint64 index,
                                        const QString &projectIdentifier) const;
    bool removeRetainerJobEventWithIdOnServer(const QString &identifier, qint64 index, const QString &parentIdentifier, const QString &projectIdentifier) const;
    bool requestJobEventsForProjectWithId(const QString &projectIdentifier) const;
    QByteArray jobEventsForProjectWithId(const QString &projectIdentifier) const;
    QByteArray workJobEventsForProject(const QString &projectIdentifier) const;
    // What an export writes of each of the project's events, as the service reckons it under
    // this user's rules; none when the service did not answer or sent no list of rows.
    std::optional<QList<JobEventExportRow>> jobEventExportRowsForProjectWithId(const QString &projectIdentifier) const;
    QByteArray retainerJobEventsForProjectWithId(const QString &projectIdentifier) const;
    QList<std::shared_ptr<JobEventGroupSpec>> jobEventSpecsForProjectWithId(const QString &projectIdentifier) const;
    std::optional<QList<std::shared_ptr<JobEventGroupSpec>>> estimateJobEventsForProjectWithId(const QString &projectIdentifier, bool markOpen) const;
    std::optional<QList<std::shared_ptr<JobEventGroupSpec>>> jobEventSpecsForJobEventsWithIds(const QStringList &identifiers) const;
    bool sortJobEventsWithKey(const QString &key, const QString &projectIdentifier) const;
    bool insertInvoiceOnServer(const QByteArray &archivedInvoice, const Archivable &client) const;
    bool startTimeOnJobEventWithId(const QString &identifier, const QString &projectIdentifier) const;
    bool canChangeTimerForEventWithId(const QString &identifier, const QString &projectIdentifier, bool force) const;
    bool updateTimeForJobEventsOnServer(const QByteArray &archivedJobEvents) const;
    bool addUserLog(const UserLog &userLog, const Archivable &jobEvent) const;
    bool userLogForJobEventWithId(const QString &identifier, const QString &projectIdentifier) const;
    // How the service took the choices of a conflict: all of them, or not those its rules
    // refuse, or none as it waits for none of them, or no answer came.
    enum class Choices { Taken, NotPermitted, NotWaited, Unanswered };
    Choices replaceEventsOnServer(const QByteArray &archivedEvents, const QByteArray &archivedProject) const;

    // To-dos (the model's to-dos travel) and associated files. A to-do's addition, change
    // and removal are journalled as a job event's are.
    std::optional<QList<std::shared_ptr<ProjectToDo>>> toDosForProjectWithId(const QString &projectIdentifier) const;
    bool insertToDo(ProjectToDo &toDo, qint64 index, const QString &projectIdentifier) const;
    bool removeToDo(const ProjectToDo &toDo, qint64 index, const QString &projectIdentifier) const;
    bool toDoWithId(const QString &identifier, const QVariant &value, const QString &key, const QString &projectIdentifier) const;
    bool sortProjectToDosWithKey(const QString &key, const QString &projectIdentifier) const;
    // Also hands each file in order to the file cabinet.
    std::optional<QList<std::shared_ptr<AssociatedFile>>> associatedFilesForProjectWithId(const QString &projectIdentifier) const;
    bool insertAssociatedFile(const AssociatedFile &file, qint64 index, const QString &projectIdentifier) const;
    bool removeAssociatedFile(const AssociatedFile &file, qint64 index, const QString &projectIdentifier) const;
    bool associatedFileWithId(const QString &identifier, const QVariant &value, const QString &key, const QString &projectIdentifier) const;

    // Account activities and archived documents.
    std::optional<QList<ArchivablePtr>> accountActivitiesForClientWithId(const QString &clientIdentifier) const;
    // The activities come back as pushes; none sends nothing.
    bool accountActivitiesForClientsWithIds(const std::optional<QStringList> &clientIdentifiers) const;
    void beginFetchForAccountActivitiesForClientsWithIds(const std::optional<QStringList> &clientIdentifiers) const;
    // `refusal` receives why the service did not take the change.
    bool insertNewPayment(const QVariant &payment, const QString &clientIdentifier, QString *refusal = nullptr) const;
    // None sends nothing.
    bool replaceAccountActivityWithId(const QString &identifier, const std::optional<QVariantMap> &info, const QString &clientIdentifier,
                                      QString *refusal = nullptr) const;
    bool deleteActivityWithInfo(const QVariantMap &info, const QString &clientIdentifier) const;
    bool accountActivityWithId(const QString &identifier, const QVariant &value, const QString &key, const QString &clientIdentifier) const;
    std::optional<QVariant> invoiceInfoForArchivedInvoiceWithId(const QString &identifier) const;
    bool setArchivedInvoice(const ArchivablePtr &invoice, const QString &clientIdentifier) const;
    bool setArchivedEstimate(const ArchivablePtr &estimate, const QString &clientIdentifier) const;
    bool setArchivedStatement(const ArchivablePtr &statement, const QString &clientIdentifier) const;
    bool setInvoiceReminder(const ArchivablePtr &reminder, const QString &clientIdentifier) const;
    // Stores a filled invoice, estimate or statement and bills exactly the job events it
    // lists, as one change; `fillStamps` holds each listed event's last change as the fill
    // saw it. False, nothing stored or marked, with the service's reason in *refusal.
    bool commitArchivedDocument(const ArchivablePtr &document, const QString &clientIdentifier, const QVariantMap &fillStamps,
                                QString *refusal = nullptr) const;
    bool archivedInvoiceWithId(const QString &identifier, const QString &clientIdentifier, const QVariant &value, const QString &key) const;
    bool removeArchivedInvoiceOnServerWithId(const QString &identifier, const QString &clientIdentifier, bool isEstimate) const;
    void archivedInvoicesAndEstimatesForClientWithId(const QString &clientIdentifier) const;
    std::optional<QVariant> nextInvoiceNumber() const;
    bool setNextInvoiceNumber(const QVariant &number) const;

    // Templates, preference values, backup and restore, upgrade.
    std::optional<QList<std::shared_ptr<JUVTemplate>>> templates() const;
    bool fetchTemplates() const;
    bool reloadTemplatesFromDisk() const;
    bool insertNewTemplate(const QVariantMap &info) const;
    bool deleteTemplateWithInfo(const QVariantMap &info) const;
    bool replaceTemplateWithId(const QString &identifier, const QVariantMap &info) const;
    bool templateWithId(const QString &identifier, const QVariant &value, const QString &key) const;
    QVariant preferencesValueForKey(const QString &key) const;
    bool setPreferencesValue(const QVariant &value, const QString &key) const;
    bool backupFilesToPath(const QString &path) const;
    bool restoreWithFileAtPath(const QString &path, bool restoreABPeople) const;
    bool runUpdateToJuvo3() const;

    // Check-out and check-in.
    QByteArray checkoutClients(const QByteArray &clients, const QByteArray &projects, const QString &checkoutIdentifier) const;
    // The service's answer; none when none came.
    std::optional<qint64> syncClients(const QByteArray &clients, const QByteArray &projects, const QString &checkoutIdentifier) const;

private:
    // The project as the journal sees it: the service's copy, or null.
    NetClientJournal::ProjectSource projectSource(const QString &projectIdentifier) const;
    std::optional<QList<std::shared_ptr<ProjectSpec>>> projectSpecsWithRows(bool invoice, const QList<std::shared_ptr<ProjectSpec>> &projects,
                                                                            const std::optional<JobEventFilter> &filter) const;

    NetClientConnection *m_connection;
    QString m_clientId;
};
