#pragma once

#include "network/client/NetClientGateway.h"
#include "network/client/NetClientJournal.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>

class JobEventGroupSpec;

// Many job event inserts, removals and moves of one project sent as applyRequests, in
// chunks of chunkRequests(), instead of one request each. What the service
// took is journalled for calendar synchronisation as the single requests of the gateway
// journal theirs, the journal saved once a chunk as its answer comes, so that a stop
// between chunks loses no entry of what was carried out.
class JobEventRequestBatch
{
public:
    JobEventRequestBatch(NetClientGateway gateway, QString projectIdentifier);

    // The archived copy goes in under its own identifier; `index` -1 appends.
    void insert(const QByteArray &archivedJobEvent, const QString &parentIdentifier, qint64 index);
    // The event leaves; the list's copy (none when not shown) is journalled, and its running
    // timers stop as the single removal's do.
    void remove(const QString &identifier, const QString &parentIdentifier, const std::shared_ptr<JobEventGroupSpec> &shown);
    void move(const QString &identifier, const QString &parentIdentifier, qint64 index);

    // How many requests one chunk carries: NetRequestBatch::ChunkRequests, unless a test
    // set fewer, so that a handful of events spans chunks.
    static qsizetype chunkRequests();
    static void setChunkRequests(qsizetype requests);

    qsizetype size() const { return m_items.size(); }
    bool isEmpty() const { return m_items.isEmpty(); }

    struct Answer
    {
        // For each request in the order added, whether the service took it.
        QList<bool> taken;
        // A chunk was refused whole: it and the chunks after it were not carried out
        // (their requests count as not taken).
        bool refused = false;
        // A chunk's answer did not come: the service may have carried it out, and what
        // it holds is known only by asking; the chunks after it were not sent. Its
        // requests and theirs count as not taken.
        bool unanswered = false;

        bool failed() const { return refused || unanswered; }
    };
    // Sends the chunks in order; pushes arrive during the wait.
    Answer send() const;

private:
    enum class Kind { Insert, Remove, Move };
    struct Item
    {
        Kind kind;
        QString identifier;
        QString parentIdentifier;
        qint64 index = -1;
        QByteArray archive;
        std::shared_ptr<JobEventGroupSpec> shown;
    };
    // Journals the requests from `first` on that the chunk's answer says were taken.
    void journal(qsizetype first, const QList<bool> &taken, const NetClientJournal::ProjectSource &project) const;

    NetClientGateway m_gateway;
    QString m_projectIdentifier;
    QList<Item> m_items;
};
