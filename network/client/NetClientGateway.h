#pragma once

#include "foundation/objects/KeyPredicate.h"
#include "foundation/plist/Archivable.h"
#include "network/client/NetClientJournal.h"
#include "network/wire/NetClientConnection.h"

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
    void insertClientGroup(const Archivable &group) const;
    // A null group moves the client out of its group to the index.
    void moveClient(const Archivable &client, const Archivable *group, qint64 index) const;
    void mergeClientsWithIds(const QStringList &identifiers, const QString &keptIdentifier) const;
    void createNewClientWithInfo(const QVariantMap &info) const;
    void addABPeopleWithIds(const QStringList &personIdentifiers) const;
    std::optional<QList<std::shared_ptr<ClientSpec>>> clientSpecsForAllAddressBookPeople() const;
    // The person's card as vCard data.
    QByteArray addressBookClientForClientId(const QString &identifier) const;
    void sortClientsWithKey(const QString &key) const;
    void stopAllTimersForClientWithId(const QString &identifier) const;
    void startTimerOnClientWithId(const QString &identifier) const;

    // Projects.
    bool requestProjectsForClientWithId(const QString &clientIdentifier) const;
    QByteArray projectsForClient(const QString &clientIdentifier) const;
    std::optional<QList<std::shared_ptr<ProjectSpec>>> projectSpecsForClientWithId(const QString &clientIdentifier) const;
    std::optional<QList<std::shared_ptr<ProjectSpec>>> projectSpecsForProjectsWithIds(const QStringList &identifiers) const;
    std::shared_ptr<ProjectSpec> projectForProjectWithId(const QString &identifier) const;
    std::optional<QList<std::shared_ptr<ProjectSpec>>> projectsSpecsForInvoiceForClient(const ClientSpec &client) const;
    // The service's copies of the projects, each followed by its report (or invoice) rows,
    // only those the predicate takes when one is given.
    std::optional<QList<std::shared_ptr<ProjectSpec>>> projectSpecsForReportFromProjects(const QList<std::shared_ptr<ProjectSpec>> &projects,
                                                                                         const std::optional<KeyPredicate> &jobEventsPredicate = {}) const;
    std::optional<QList<std::shared_ptr<ProjectSpec>>> projectSpecsForInvoiceFromProjects(const QList<std::shared_ptr<ProjectSpec>> &projects,
                                                                                          const std::optional<KeyPredicate> &jobEventsPredicate = {}) const;
    bool insertProjectOnServer(const Archivable &project, const QString &clientIdentifier, qint64 index) const;
    bool removeProjectWithIdOnServer(const QString &identifier, const QString &clientIdentifier, qint64 index) const;
    void addProjectID(const QString &identifier, const QString &clientIdentifier) const;
    bool projectWithId(const QString &identifier, const QString &clientIdentifier, const QVariant &value, const QString &key) const;
    void sortProjectsWithKey(const QString &key, const QString &clientIdentifier) const;
    std::optional<QVariant> projectNumbersIncremenation() const;
    void setProjectNumbersIncrementation(const QVariant &choice) const;

    // Job events. The changes keep the calendar journal of synchronised projects.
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
    // The event was deleted in the calendar: no journal entry.
    bool deleteEventFromiCalSyncWithId(const QString &identifier, const QString &projectIdentifier) const;
    bool processChanges(const std::optional<QVariantMap> &changes, const QString &identifier, const QString &projectIdentifier) const;
    void insertRetainerJobEventOnServer(const QByteArray &archivedJobEvent, const QString &parentIdentifier, qint64 index,
                                        const QString &projectIdentifier) const;
    void removeRetainerJobEventWithIdOnServer(const QString &identifier, qint64 index, const QString &parentIdentifier, const QString &projectIdentifier) const;
    bool requestJobEventsForProjectWithId(const QString &projectIdentifier) const;
    QByteArray jobEventsForProjectWithId(const QString &projectIdentifier) const;
    QByteArray workJobEventsForProject(const QString &projectIdentifier) const;
    QByteArray retainerJobEventsForProjectWithId(const QString &projectIdentifier) const;
    QList<std::shared_ptr<JobEventGroupSpec>> jobEventSpecsForProjectWithId(const QString &projectIdentifier) const;
    std::optional<QList<std::shared_ptr<JobEventGroupSpec>>> estimateJobEventsForProjectWithId(const QString &projectIdentifier, bool markOpen) const;
    std::optional<QList<std::shared_ptr<JobEventGroupSpec>>> jobEventSpecsForJobEventsWithIds(const QStringList &identifiers) const;
    void sortJobEventsWithKey(const QString &key, const QString &projectIdentifier) const;
    bool insertInvoiceOnServer(const QByteArray &archivedInvoice, const Archivable &client) const;
    void startTimeOnJobEventWithId(const QString &identifier, const QString &projectIdentifier) const;
    bool canChangeTimerForEventWithId(const QString &identifier, const QString &projectIdentifier, bool force) const;
    void updateTimeForJobEventsOnServer(const QByteArray &archivedJobEvents) const;
    bool addUserLog(const UserLog &userLog, const Archivable &jobEvent) const;
    bool userLogForJobEventWithId(const QString &identifier, const QString &projectIdentifier) const;
    void replaceEventsOnServer(const QByteArray &archivedEvents, const QByteArray &archivedProject) const;

    // To-dos (the model's to-dos travel) and associated files.
    std::optional<QList<std::shared_ptr<ProjectToDo>>> toDosForProjectWithId(const QString &projectIdentifier) const;
    void insertToDo(ProjectToDo &toDo, qint64 index, const QString &projectIdentifier) const;
    void removeToDo(const ProjectToDo &toDo, qint64 index, const QString &projectIdentifier) const;
    void toDoWithId(const QString &identifier, const QVariant &value, const QString &key, const QString &projectIdentifier) const;
    void sortProjectToDosWithKey(const QString &key, const QString &projectIdentifier) const;
    // Also hands each file in order to the file cabinet.
    std::optional<QList<std::shared_ptr<AssociatedFile>>> associatedFilesForProjectWithId(const QString &projectIdentifier) const;
    void insertAssociatedFile(const AssociatedFile &file, qint64 index, const QString &projectIdentifier) const;
    void removeAssociatedFile(const AssociatedFile &file, qint64 index, const QString &projectIdentifier) const;
    void associatedFileWithId(const QString &identifier, const QVariant &value, const QString &key, const QString &projectIdentifier) const;

    // Account activities and archived documents.
    std::optional<QList<ArchivablePtr>> accountActivitiesForClientWithId(const QString &clientIdentifier) const;
    // The activities come back as pushes; none sends nothing.
    void accountActivitiesForClientsWithIds(const std::optional<QStringList> &clientIdentifiers) const;
    void beginFetchForAccountActivitiesForClientsWithIds(const std::optional<QStringList> &clientIdentifiers) const;
    void insertNewPayment(const QVariant &payment, const QString &clientIdentifier) const;
    // None sends nothing.
    void replaceAccountActivityWithId(const QString &identifier, const std::optional<QVariantMap> &info, const QString &clientIdentifier) const;
    void deleteActivityWithInfo(const QVariantMap &info, const QString &clientIdentifier) const;
    void accountActivityWithId(const QString &identifier, const QVariant &value, const QString &key, const QString &clientIdentifier) const;
    std::optional<QVariant> invoiceInfoForArchivedInvoiceWithId(const QString &identifier) const;
    void setArchivedInvoice(const ArchivablePtr &invoice, const QString &clientIdentifier) const;
    void setArchivedEstimate(const ArchivablePtr &estimate, const QString &clientIdentifier) const;
    void setArchivedStatement(const ArchivablePtr &statement, const QString &clientIdentifier) const;
    void setInvoiceReminder(const ArchivablePtr &reminder, const QString &clientIdentifier) const;
    void archivedInvoiceWithId(const QString &identifier, const QString &clientIdentifier, const QVariant &value, const QString &key) const;
    bool removeArchivedInvoiceOnServerWithId(const QString &identifier, const QString &clientIdentifier, bool isEstimate) const;
    void archivedInvoicesAndEstimatesForClientWithId(const QString &clientIdentifier) const;
    std::optional<QVariant> nextInvoiceNumber() const;
    void setNextInvoiceNumber(const QVariant &number) const;

    // Templates, preference values, backup and restore, upgrade.
    std::optional<QList<std::shared_ptr<JUVTemplate>>> templates() const;
    void fetchTemplates() const;
    void reloadTemplatesFromDisk() const;
    void insertNewTemplate(const QVariantMap &info) const;
    void deleteTemplateWithInfo(const QVariantMap &info) const;
    bool replaceTemplateWithId(const QString &identifier, const QVariantMap &info) const;
    void templateWithId(const QString &identifier, const QVariant &value, const QString &key) const;
    QVariant preferencesValueForKey(const QString &key) const;
    void setPreferencesValue(const QVariant &value, const QString &key) const;
    void backupFilesToPath(const QString &path) const;
    void restoreWithFileAtPath(const QString &path, bool restoreABPeople) const;
    bool runUpdateToJuvo3() const;

    // Check-out and check-in.
    QByteArray checkoutClients(const QByteArray &clients, const QByteArray &projects, const QString &checkoutIdentifier) const;
    // The service's answer; none when none came.
    std::optional<qint64> syncClients(const QByteArray &clients, const QByteArray &projects, const QString &checkoutIdentifier) const;

private:
    // The project as the journal sees it: the service's copy, or null.
    NetClientJournal::ProjectSource projectSource(const QString &projectIdentifier) const;
    std::optional<QList<std::shared_ptr<ProjectSpec>>> projectSpecsWithRows(bool invoice, const QList<std::shared_ptr<ProjectSpec>> &projects,
                                                                            const std::optional<KeyPredicate> &jobEventsPredicate) const;

    NetClientConnection *m_connection;
    QString m_clientId;
};
