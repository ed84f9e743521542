#pragma once

#include "model/clients/Client.h"
#include "model/projects/Project.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

// The check-in merge: the clients and projects a checked-out client brings back are
// merged into the stored model by comparing, object by object, the returned copy, the
// copy taken at check-out (the snapshot) and the server's current object by their
// modification dates. Job events changed on both sides go back to the checking-in
// client as conflicts; the server keeps its own version until the client answers.
//
// A merge never enters an identifier twice: an object is appended only when the server
// holds none of that identifier, and nothing the server changed since the check-out is
// removed because the client deleted it. A project the server deleted while it was away
// comes back only when the client changed it since it took it.
class SyncController
{
public:
    enum SyncCode { KeepServer = 0, TakeRemote = 1, Conflict = 2, NewOnClient = 3, DeletedOnClient = 4 };
    // Job event lists, as the project's display code names them.
    enum EventCode { JobEvents = 0, EstimateJobEvents = 1, RetainerJobEvents = 2 };

    // What the merge asks of the data service around it.
    class Service
    {
    public:
        virtual ~Service() = default;
        // A project deleted offline has left its client (files and client list already
        // written): tell the connected users.
        virtual void projectRemoved(const QString &projectId, const QString &clientId, qsizetype index) = 0;
        // A project the server did not hold has joined its client at the index (files and
        // client list already written): tell the connected users.
        virtual void projectAdded(Project &project, const QString &clientId, qsizetype index) = 0;
        // One project's conflicting events of one list as they came back, for the
        // checking-in client, which answers with a request of its own; the server's side is
        // taken from the stored events when they are offered. Must return at once.
        virtual void showConflictingEvents(const QByteArray &remoteEvents, const QByteArray &project, int eventCode, const QString &clientId) = 0;
    };

    struct Result
    {
        // Every project and the client list that the merge changed were written.
        bool accepted = true;
        // A returned client was new to the server.
        bool clientAdded = false;
        // Conflicting pairs sent to the checking-in client.
        int conflicts = 0;
    };

    // clients: the returned clients with their projects, decoded with the identifier
    // tables closed. projects: the returned projects of the clients the server holds.
    // snapshot: the client copies taken at check-out, each holding its project copies;
    // empty when the snapshot is missing, so nothing counts as deleted on the client.
    // unseen: the figures left out of the checking-in user's copies, which say nothing of
    // what the user changed.
    static Result syncClients(const QList<ClientPtr> &clients, const QList<ProjectPtr> &projects, const QList<ClientPtr> &snapshot, const QString &from,
                              Service &service, const QSet<QString> &unseen = {});

    // Whether two copies of a job event hold the same values and children, their stamps,
    // marks and the keys named aside.
    static bool sameContent(const JobEventGroup &first, const JobEventGroup &second, const QSet<QString> &ignored);

    // The three-way comparison of modification dates, to the second: the returned
    // copy's, the snapshot's (null: made on the client) and the server's. 0 to 3.
    static SyncCode compareRemoteDate(const QDateTime &remote, const QDateTime &checkout, const QDateTime &saved);

    // The decision for one object from the copies that exist of it (a missing copy is
    // no value): remote missing means deleted on the client, saved missing means the
    // server holds no object of that identifier.
    static SyncCode syncCode(const std::optional<QDateTime> &remote, const std::optional<QDateTime> &checkout, const std::optional<QDateTime> &saved);

    // The list of the project that the event code names.
    static const QList<JobEventPtr> &eventsOfKind(const Project &project, int eventCode);

    // Equal to the second, as the stored forms keep them.
    static bool sameDate(const QDateTime &first, const QDateTime &second);

private:
    class Merge;
};
