/*
 * Sets up a server in memory and on disk, lets a test change the server's objects and the offline
 * dictionaries separately, then runs SyncController's merge over both and records what it reports.
 * A test builds a World, may add events and to-dos, calls checkOut, changes site on one side and
 * offline on the other, and then calls checkIn. checkOut has to come before the offline edits,
 * since it fills the two maps that checkIn decodes. The merge's reports gather in service, and its
 * outcome can be read from the live objects or, through reread, from the project's file.
 */
#pragma once

#include "tests/model/ClientTestSupport.h"

#include "foundation/objects/DataManager.h"
#include "foundation/plist/KeyedUnarchiver.h"
#include "model/clients/ClientList.h"
#include "model/jobevents/JobEventFactory.h"
#include "model/jobevents/JobEventKeys.h"
#include "model/projects/ProjectKeys.h"
#include "model/projects/ProjectToDoKeys.h"
#include "network/checkout/SyncController.h"

#include <QSet>

#include <functional>

// A server holding the client "Ann" with one project, the copies a check-out takes of it
// and the copies a check-in brings back. The offline side is kept as stored
// dictionaries, so that its edits never reach the server's identifier tables; copies
// are made from them with the tables closed, as the wire decodes them.
namespace SyncTest {

// repeatedIdentifiers walks exactly these lists, so a kind left out here would not be searched for
// repeats.
inline const QList<int> kEventCodes{SyncController::JobEvents, SyncController::EstimateJobEvents, SyncController::RetainerJobEvents};

// A code other than the two named ones falls to the JobEvents key, so an unknown code gives no
// error.
inline QString listKey(int eventCode)
{
    switch (eventCode) {
    case SyncController::EstimateJobEvents:
        return ProjectKeys::EstimateJobEvents;
    case SyncController::RetainerJobEvents:
        return ProjectKeys::RetainerJobEvents;
    default:
        return ProjectKeys::JobEvents;
    }
}

inline const QList<JobEventPtr> &eventList(const Project &project, int eventCode)
{
    return SyncController::eventsOfKind(project, eventCode);
}

// The conflicts and removals the merge reports to the service.
struct RecordingService : SyncController::Service
{
    struct Push
    {
        QList<JobEventPtr> remote;
        ProjectPtr project;
        int eventCode = -1;
        QString clientId;
    };

    // The index is kept as text so that one report fits a string list: project p of client c at
    // index 2 is recorded as p, c, "2".
    void projectRemoved(const QString &projectId, const QString &clientId, qsizetype index) override
    {
        removed.append(QStringList{projectId, clientId, QString::number(index)});
    }

    void projectAdded(Project &project, const QString &clientId, qsizetype index) override
    {
        added.append(QStringList{project.uniqueIdentifier(), clientId, QString::number(index)});
    }

    // The bytes are decoded at once, so a test compares objects and not archives. The guard has to
    // outlive both decodings, because the copies carry identifiers that the server's own objects
    // may hold too. The cast leaves push.project null when the archive does not yield a Project.
    void showConflictingEvents(const QByteArray &remoteEvents, const QByteArray &project, int eventCode, const QString &clientId) override
    {
        const DataManager::ClosedToAdditions closed;
        Push push;
        push.remote = events(remoteEvents);
        push.project = std::dynamic_pointer_cast<Project>(KeyedUnarchiver::unarchivedObject(
            project, Client::archiveClassNames() + JobEventFactory::archiveClassNames() + QStringList{ProjectToDo::ArchiveClassName}));
        push.eventCode = eventCode;
        push.clientId = clientId;
        pushes.append(push);
    }

    // Bytes that do not decode give an empty list, the same as an archive of no events. An element
    // that is not a job event stays in the list as a null pointer, so the count still matches the
    // archive. The identifier tables are not closed here; showConflictingEvents holds them closed
    // around its call.
    static QList<JobEventPtr> events(const QByteArray &data)
    {
        QList<JobEventPtr> list;
        const std::optional<QVariant> value = KeyedUnarchiver::unarchivedValue(data, nullptr, JobEventFactory::archiveClassNames());
        for (const QVariant &each : value ? value->toList() : QVariantList())
            list.append(std::dynamic_pointer_cast<JobEventGroup>(each.value<ArchivablePtr>()));
        return list;
    }

    QList<QStringList> removed;
    QList<QStringList> added;
    QList<Push> pushes;
};

class World
{
public:
    World()
    {
        // The archive classes are registered before anything is loaded or merged. Ann joins the
        // shared list before addProject runs, because that call writes the list to disk and the
        // file should already name her.
        JobEventFactory::registerArchiveClasses();
        ProjectToDo::registerArchiveClass();
        Project::registerArchiveClass();
        ClientList::sharedInstance().loadClients();
        ann = std::make_shared<Client>();
        ann->setLastName(QStringLiteral("Ann"));
        ClientList::sharedInstance().insertInClients(ann, -1);
        site = addProject(ann, QStringLiteral("Site"));
    }

    // The body runs before the members are destroyed, so the fixture, ann and site still exist
    // during this call.
    ~World() { JobEventGroup::removeAllJobEvents(); }

    FixedClock &clock() { return data.clock(); }

    ProjectPtr addProject(const ClientPtr &client, const QString &name)
    {
        ProjectPtr project = ClientFixture::storedProject(name, client->uniqueIdentifier());
        // The project and its identifier each go to the end of their own list, which keeps the two
        // lists in step: the third project has the third identifier.
        client->insertInProjects(project, client->projects().size());
        client->insertInProjectIds(project->uniqueIdentifier(), client->projectIds().size());
        ClientList::sharedInstance().writeToDisk();
        return project;
    }

    // A stored event of the list, stamped at the clock's time.
    JobEventPtr addEvent(const ProjectPtr &project, int eventCode, const QString &notes)
    {
        JobEventPtr event = JobEventFactory::jobEventByType(JobEventGroup::FlatRateType);
        event->setJobEventNotes(notes);
        event->setLastModifiedDate(clock().now());
        // insertInJobEvents takes no list, so the display code is switched to choose it and then
        // put back, leaving the project showing what it showed before. The insert position is the
        // size of that same list, which puts the event last.
        const int displayCode = project->projectDisplayCode();
        project->setProjectDisplayCode(eventCode);
        project->insertInJobEvents(event, eventList(*project, eventCode).size());
        project->setProjectDisplayCode(displayCode);
        return event;
    }

    ProjectToDoPtr addToDo(const ProjectPtr &project, const QString &name)
    {
        auto toDo = std::make_shared<ProjectToDo>();
        toDo->setName(name);
        toDo->setLastModifiedDate(clock().now());
        project->insertInToDos(toDo, project->toDos().size());
        return toDo;
    }

    // Takes the check-out: the snapshot and the offline side start as the stored projects.
    void checkOut()
    {
        for (const ProjectPtr &project : ann->projects()) {
            project->writeProjectToDisk();
            // The maps hold separate values, so an edit to offline leaves the snapshot as it was.
            // A second check-out replaces both entries of a project and drops the offline edits
            // made to it.
            snapshotDictionaries.insert(project->uniqueIdentifier(), project->dictionary());
            offline.insert(project->uniqueIdentifier(), project->dictionary());
        }
    }

    static ProjectPtr detached(const QVariantMap &dictionary)
    {
        // The guard lasts until the project is fully loaded, so the copy's identifiers do not
        // displace those of the live project it was taken from.
        const DataManager::ClosedToAdditions closed;
        return Project::loadWithDictionary(dictionary);
    }

    // A client copy holding the given project copies.
    static ClientPtr carrier(const QString &identifier, const QList<ProjectPtr> &projects)
    {
        auto client = std::make_shared<Client>();
        client->setUniqueIdentifier(identifier);
        client->setLastName(QStringLiteral("Ann"));
        // The identifiers are derived from the projects, in the same order, so the copy cannot
        // list a project it does not hold.
        QStringList identifiers;
        for (const ProjectPtr &project : projects)
            identifiers.append(project->uniqueIdentifier());
        client->setProjects(projects);
        client->setProjectsIds(identifiers);
        return client;
    }

    // The copies are decoded afresh on each call, so whatever a merge does to them leaves
    // snapshotDictionaries untouched for the next check-in.
    QList<ClientPtr> snapshotClients() const
    {
        QList<ProjectPtr> projects;
        for (const QVariantMap &dictionary : snapshotDictionaries)
            projects.append(detached(dictionary));
        return {carrier(ann->uniqueIdentifier(), projects)};
    }

    // Brings the offline side back and merges it against the snapshot (none when the
    // snapshot is gone).
    SyncController::Result checkIn(bool withSnapshot = true)
    {
        // Decoding afresh lets a test send the same check-in twice, as RandomCheckIn does. The
        // carrier and the projects argument share the same copies. Clients in newClients follow
        // Ann as the very objects the test put there, and their projects are not added to
        // projects.
        QList<ProjectPtr> projects;
        for (const QVariantMap &dictionary : std::as_const(offline))
            projects.append(detached(dictionary));
        QList<ClientPtr> clients{carrier(ann->uniqueIdentifier(), projects)};
        clients.append(newClients);
        return SyncController::syncClients(clients, projects, withSnapshot ? snapshotClients() : QList<ClientPtr>(), QStringLiteral("client-1"), service);
    }

    // --- The offline side ---

    // Changes one list of an offline project's stored form.
    template<class Change>
    void changeOffline(const QString &projectId, const QString &key, Change change)
    {
        // The list is a copy, so change must take it by reference, and the result is written back
        // even when nothing changed. A project identifier not yet in offline gets a new entry
        // holding just this list, which checkIn would then send as a project.
        QVariantList list = offline[projectId].value(key).toList();
        change(list);
        offline[projectId].insert(key, list);
    }

    // Searches one level only: an event inside a group is found by passing the group's children.
    // To-dos are looked up under the same key as events. The first match wins, and -1 means none.
    static qsizetype indexIn(const QVariantList &list, const QString &identifier)
    {
        for (qsizetype i = 0; i < list.size(); ++i) {
            if (list.at(i).toMap().value(JobEventKeys::UniqueIdentifier).toString() == identifier)
                return i;
        }
        return -1;
    }

    // Sets one text of the offline event or to-do and stamps it; false when it is not there.
    bool editOffline(const QString &projectId, const QString &key, const QString &identifier, const QString &field, const QString &value, const QDateTime &when)
    {
        bool found = false;
        changeOffline(projectId, key, [&](QVariantList &list) {
            const qsizetype index = indexIn(list, identifier);
            if (index < 0)
                return;
            QVariantMap entry = list.at(index).toMap();
            entry.insert(field, value);
            // The caller chooses the time, so an edit can be placed before or after one on the
            // server without moving the clock. The entry is a copy and has to be put back into the
            // list.
            entry.insert(JobEventKeys::LastModifiedDate, when);
            list[index] = entry;
            found = true;
        });
        return found;
    }

    // A removal leaves no mark in the offline form; the event is simply absent there while the
    // snapshot still holds it.
    bool removeOffline(const QString &projectId, const QString &key, const QString &identifier)
    {
        bool found = false;
        changeOffline(projectId, key, [&](QVariantList &list) {
            const qsizetype index = indexIn(list, identifier);
            if (index >= 0)
                list.removeAt(index);
            found = index >= 0;
        });
        return found;
    }

    // A new event made offline; answers its identifier.
    QString addOfflineEvent(const QString &projectId, int eventCode, const QString &notes, const QDateTime &when)
    {
        JobEventPtr event = JobEventFactory::jobEventByType(JobEventGroup::FlatRateType);
        event->setJobEventNotes(notes);
        event->setLastModifiedDate(when);
        // Only the dictionary goes to the offline side, so later offline edits do not touch this
        // object. The new event stands last at the top level of its list.
        const QVariantMap entry = event->dictionary();
        changeOffline(projectId, listKey(eventCode), [&](QVariantList &list) { list.append(entry); });
        return event->uniqueIdentifier();
    }

    QString addOfflineToDo(const QString &projectId, const QString &name, const QDateTime &when)
    {
        ProjectToDo toDo;
        toDo.setName(name);
        toDo.setLastModifiedDate(when);
        const QVariantMap entry = toDo.dictionary();
        changeOffline(projectId, ProjectKeys::ToDos, [&](QVariantList &list) { list.append(entry); });
        return toDo.uniqueIdentifier();
    }

    // --- What the server holds afterwards ---

    // Every identifier of the project's lists, its groups' children and its to-dos, with
    // the ones that occur more than once.
    static QStringList repeatedIdentifiers(const Project &project)
    {
        // One set serves all lists, so an event and a to-do sharing an identifier count as a
        // repeat. Each occurrence after the first is noted: A, B, A, A gives A, A.
        QSet<QString> seen;
        QStringList repeated;
        const auto note = [&](const QString &identifier) {
            if (seen.contains(identifier))
                repeated.append(identifier);
            seen.insert(identifier);
        };
        // The walk calls itself for the children, at whatever depth, and so needs a named
        // std::function to refer to.
        std::function<void(const QList<JobEventPtr> &)> walk = [&](const QList<JobEventPtr> &events) {
            for (const JobEventPtr &event : events) {
                note(event->uniqueIdentifier());
                walk(event->children());
            }
        };
        for (int eventCode : kEventCodes)
            walk(eventList(project, eventCode));
        for (const ProjectToDoPtr &toDo : project.toDos())
            note(toDo->uniqueIdentifier());
        return repeated;
    }

    // The project as its file holds it now.
    ProjectPtr reread(const QString &identifier) const
    {
        // The file's project has the same identifiers as the live one, so it is loaded with the
        // tables closed.
        const DataManager::ClosedToAdditions closed;
        return Project::loadProjectWithId(identifier);
    }

    // Declared first, so the fixture is ready before the other members and the constructor's body,
    // and is destroyed after them.
    ClientFixture data;
    ClientPtr ann;
    ProjectPtr site;
    QMap<QString, QVariantMap> snapshotDictionaries;
    QMap<QString, QVariantMap> offline;
    QList<ClientPtr> newClients;
    // Reports add up over repeated check-ins; nothing here clears them in between.
    RecordingService service;
};

} // namespace SyncTest
