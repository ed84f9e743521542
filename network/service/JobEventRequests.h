#pragma once

#include "network/service/EveryClientProxy.h"
#include "network/service/KeptJobEvents.h"
#include "network/service/ServerController.h"
#include "transfer/jobevents/JobEventGroupSpec.h"

#include <QSet>

// A repeat taken out (no event) or made, where it stood or stands.
struct RepeatPush
{
    QString identifier;
    JobEventPtr made;
    QString parentId;
    qsizetype at = 0;
};

// The job event requests of one service. Each request is one member, so what the service
// checks before serving a request has one place per request.
class JobEventRequests
{
public:
    explicit JobEventRequests(ServerController &service)
        : m_service(service)
    {
    }

    // Reads.
    bool requestJobEventsForProject(const NetRequestContext &context, const QString &projectId);
    QByteArray jobEventsForProject(NetRequestContext &context, const QString &projectId);
    QByteArray workJobEventsForProject(NetRequestContext &context, const QString &projectId);
    QByteArray jobEventExportRowsForProject(NetRequestContext &context, const QString &projectId);
    QByteArray retainerJobEventsForProject(NetRequestContext &context, const QString &projectId);
    QByteArray estimateJobEventsForProject(NetRequestContext &context, const QString &projectId, bool open);
    QByteArray jobEventData(const QStringList &identifiers);
    bool userLogForJobEvent(const NetRequestContext &context, const QString &eventId, const QString &projectId);
    bool canChangeTimer(const NetRequestContext &context, const QString &eventId, const QString &projectId, bool force);

    // Changes.
    bool insertFromSpec(const NetRequestContext &context, const QByteArray &data, const QString &parentId, qint64 index, const QString &projectId);
    bool insertByType(const NetRequestContext &context, qint64 type, qint64 index, const QString &parentId, const QString &projectId);
    bool insertByTypeAndDictionary(const NetRequestContext &context, qint64 type, const QVariant &dictionary, const QString &parentId,
                                   const QString &projectId);
    bool replace(const NetRequestContext &context, const QString &eventId, qint64 type, const QVariant &dictionary, const QString &parentId,
                 const QString &projectId);
    bool remove(NetRequestContext &context, const QString &eventId, const QString &parentId, const QString &projectId);
    bool move(const NetRequestContext &context, const QString &eventId, const QString &parentId, qint64 index, const QString &projectId);
    bool takeValue(NetRequestContext &context, const QString &eventId, const QString &parentId, const QString &projectId, const QVariant &value,
                   const QString &key);
    bool processChanges(const NetRequestContext &context, const QByteArray &data, const QString &eventId, const QString &projectId);
    NetRefusal disassociateJobEvents(const NetRequestContext &context, const QString &projectId);
    // Whether each event was linked to the calendar item of the UID at its place.
    QVariantList linkToCalendarItems(const NetRequestContext &context, const QStringList &eventIds, const QStringList &uids, const QString &projectId);
    bool takeRecurrences(const NetRequestContext &context, const QString &eventId, const QString &parentId, const QString &projectId, const QVariant &value);
    void insertRetainer(const NetRequestContext &context, const QByteArray &data, const QString &parentId, qint64 index, const QString &projectId);
    void removeRetainer(const NetRequestContext &context, const QString &eventId, const QString &parentId, const QString &projectId);
    void sort(const NetRequestContext &context, const QString &key, const QString &projectId);

    // Timers and their logs.
    // False when any of the times was refused or not stored.
    bool updateTimes(const NetRequestContext &context, const QByteArray &data);
    void startTime(const NetRequestContext &context, const QString &eventId, const QString &projectId);
    void stopAllTimersForClient(const NetRequestContext &context, const QString &clientId);
    void startTimerOnClient(const NetRequestContext &context, const QString &clientId);
    bool addUserLog(const NetRequestContext &context, const QByteArray &logData, const QByteArray &eventData);

private:
    // Whether the event's timer runs for another requester (never in the single-user edition).
    bool timerIsAnotherUsers(const NetRequestContext &context, const JobEventGroup &found) const;

    // The event by identifier, when it belongs to the project named (any project when none
    // is) and to the group named (when one is).
    static JobEventGroup *event(const QString &identifier, const QString &projectId, const QString &parentId = {});
    // The group a peer names as a parent in a project: a group of that project.
    static JobEventGroup *group(const QString &identifier, const Project &project);
    // The same, when the requester may add to it: a restricted user never adds to a
    // checked-out group.
    JobEventGroup *insertableGroup(const NetRequestContext &context, const QString &identifier, const Project &project) const;
    QVariantMap registration(const NetRequestContext &context) const;
    // After its events changed, the project to the requester and every other connected
    // client that sees it, whose project lists show its status and totals. The push answers
    // nothing: the request's own push answers it.
    void pushProjectChanged(const NetRequestContext &context, Project &project);
    // The event whole, as it is now, to every client that sees it.
    void pushReplaced(const NetRequestContext &context, const QString &eventId, const QString &projectId);
    // A timed event's run or times to the other clients that see it; the requester's list
    // runs the timer and holds the times it sent.
    void pushTimerChanged(const NetRequestContext &context, const Project &project, const JobEventGroup &timed);
    // After its retainers changed, the project to the other clients that see it, whose
    // project lists show its retainer totals; the requester's window reads them anew.
    void pushRetainersChanged(const NetRequestContext &context, Project &project);
    // The answer of a read of many events: the copies, taken now, encoded off the
    // service's thread.
    QByteArray encoded(NetRequestContext &context, QList<JobEventGroupSpecPtr> copies);
    // Takes out the repeats the event's rules made and makes them again from its rules and
    // dates, keeping the trees it changes; what to tell the clients once the caller wrote
    // the project, in order.
    QList<RepeatPush> remakeRepeats(KeptJobEvents &kept, Project &owner, JobEventGroup &found);
    static void pushRepeats(const EveryClientProxy &proxy, const Project &owner, const QList<RepeatPush> &pushes);

    ServerController &m_service;
    // Requester and event of each take-over a forced check granted, until its toggle.
    QSet<std::pair<QString, QString>> m_takeOvers;
};
