#pragma once

#include "network/client/NetClientGateway.h"

#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <memory>
#include <optional>

class JobEventGroupSpec;
class ProjectSpec;
class ProjectToDo;

// What the pull last read of the service: the linked projects, their timed job events and
// their to-dos, so that a pass over unchanged projects sends no request. What the
// connection handles meanwhile forgets what it may have changed: the service's pushes of
// job events change the cached events in place or forget their project's, pushes of
// to-dos change the cached to-dos in place (this client's own changes are pushed to it
// too), and a pushed project takes the place of its cached copies;
// answers to reads and to the job event changes whose pushes tell all forget nothing, and
// anything else forgets everything. Other users' changes of job events reach this client by
// the same pushes, their other changes by none: an answer is trusted for a minute only, so
// that they reach the calendar by the next timed pass, and an answer fetched during a pass
// for the rest of that pass however long it runs, which pushes keep current. Main thread
// only.
class PullCache : public QObject
{
    Q_OBJECT

public:
    static constexpr qint64 kTrustedMilliseconds = 60'000;

    static PullCache &shared();

    std::optional<QList<std::shared_ptr<ProjectSpec>>> projects(const NetClientGateway &gateway, const QStringList &identifiers);
    // The project's timed job events, in groups or not.
    std::optional<QList<std::shared_ptr<JobEventGroupSpec>>> timedEvents(const NetClientGateway &gateway, const QString &projectIdentifier);
    std::optional<QList<std::shared_ptr<ProjectToDo>>> toDos(const NetClientGateway &gateway, const QString &projectIdentifier);

    void forgetAll();
    // Tests shorten the minute.
    void setTrustedMilliseconds(qint64 milliseconds) { m_trusted = milliseconds; }

    // While one is alive a pass runs: what it fetched stays trusted until it ends.
    class Pass
    {
    public:
        Pass();
        ~Pass();
        Pass(const Pass &) = delete;
        Pass &operator=(const Pass &) = delete;

    private:
        quint64 m_outer;
    };

private:
    template<typename T>
    struct Entry
    {
        T value;
        QElapsedTimer age;
        // The pass that fetched it; 0 outside one.
        quint64 pass = 0;
    };
    template<typename T>
    using Entries = QHash<QString, Entry<T>>;

    // Forgets everything when the gateway speaks over another connection than before.
    void follow(const NetClientGateway &gateway);
    void forgetChangedBy(bool isReply, const QString &operation, const QCborArray &arguments);
    void replaceEvent(const QString &identifier, const QByteArray &archive);
    // Takes the pushed replacements of cached events into their lists.
    void takePushedEvents();
    void replaceProject(const QByteArray &archive);
    // Takes a pushed to-do into its project's cached list, or forgets the list when the
    // push does not fit it.
    void followToDo(const QString &operation, const QCborArray &arguments);
    template<typename T, typename Fetch>
    std::optional<T> cached(Entries<T> &entries, const QString &key, const NetClientGateway &gateway, Fetch fetch);
    // Every change of the entries goes through these, so that the events' places follow.
    template<typename T>
    void keep(Entries<T> &entries, const QString &key, Entry<T> entry)
    {
        entries.insert(key, std::move(entry));
    }
    template<typename T>
    void drop(Entries<T> &entries, const QString &key)
    {
        entries.remove(key);
    }
    void keep(Entries<QList<std::shared_ptr<JobEventGroupSpec>>> &entries, const QString &key, Entry<QList<std::shared_ptr<JobEventGroupSpec>>> entry);
    void drop(Entries<QList<std::shared_ptr<JobEventGroupSpec>>> &entries, const QString &key);
    void forgetEvents();

    QPointer<NetClientConnection> m_connection;
    QMetaObject::Connection m_frames;
    // The frames the connection handled while the cache itself asked.
    std::optional<int> m_fetchFrames;
    Entries<QList<std::shared_ptr<ProjectSpec>>> m_projects;
    Entries<QList<std::shared_ptr<JobEventGroupSpec>>> m_events;
    // Where each cached event stands: the project whose list holds it and its place there,
    // so that a pushed edit costs one lookup however many events a pass edits.
    struct EventPlace
    {
        QString project;
        qsizetype index = 0;
    };
    QHash<QString, EventPlace> m_eventPlaces;
    // The archives pushed of cached events, by identifier, not read yet.
    QHash<QString, QByteArray> m_pushedEvents;
    Entries<QList<std::shared_ptr<ProjectToDo>>> m_toDos;
    qint64 m_trusted = kTrustedMilliseconds;
    // The running pass, numbered from 1; 0 between passes.
    quint64 m_pass = 0;
    quint64 m_lastPass = 0;
};
