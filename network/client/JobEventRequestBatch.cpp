/*
 * Collects inserts, removals and moves in call order and sends them as chunks, each waiting for
 * its answer before the next is built. Answers are matched to requests by position alone, so the
 * order of the items must hold from adding through sending to journalling. The first chunk that
 * fails ends the sending. Nothing is cleared afterwards: sending the same batch again would send
 * every request again.
 */
#include "network/client/JobEventRequestBatch.h"

#include "network/NetLogging.h"
#include "network/wire/NetRequestBatch.h"
#include "network/wire/NetServerProtocal.h"
#include "transfer/jobevents/JobEventGroupSpec.h"
#include "transfer/jobevents/JobEventSpecFactory.h"
#include "transfer/projects/ProjectSpec.h"

#include <algorithm>
#include <optional>
#include <utility>

namespace {

qsizetype s_chunkRequests = NetRequestBatch::ChunkRequests;

} // namespace

qsizetype JobEventRequestBatch::chunkRequests()
{
    return s_chunkRequests;
}

void JobEventRequestBatch::setChunkRequests(qsizetype requests)
{
    // The lower bound matters to send(), which advances by this number: a step of 0 would never
    // reach the end of the list.
    s_chunkRequests = std::clamp<qsizetype>(requests, 1, NetRequestBatch::ChunkRequests);
}

JobEventRequestBatch::JobEventRequestBatch(NetClientGateway gateway, QString projectIdentifier)
    : m_gateway(std::move(gateway))
    , m_projectIdentifier(std::move(projectIdentifier))
{
}

void JobEventRequestBatch::insert(const QByteArray &archivedJobEvent, const QString &parentIdentifier, qint64 index)
{
    m_items.append({Kind::Insert, QString(), parentIdentifier, index, archivedJobEvent, nullptr});
}

void JobEventRequestBatch::remove(const QString &identifier, const QString &parentIdentifier, const std::shared_ptr<JobEventGroupSpec> &shown)
{
    m_items.append({Kind::Remove, identifier, parentIdentifier, -1, QByteArray(), shown});
}

void JobEventRequestBatch::move(const QString &identifier, const QString &parentIdentifier, qint64 index)
{
    m_items.append({Kind::Move, identifier, parentIdentifier, index, QByteArray(), nullptr});
}

JobEventRequestBatch::Answer JobEventRequestBatch::send() const
{
    // One copy of the project serves every entry, fetched only when one may be needed.
    auto project = std::make_shared<std::optional<ProjectSpecPtr>>();
    // The optional separates "not asked yet" from "asked and got nothing". A fetch that fails or
    // comes back empty is stored as a null pointer, so later entries get null without another
    // request to the service.
    const NetClientJournal::ProjectSource source = [gateway = m_gateway, identifier = m_projectIdentifier, project]() -> ProjectSpecPtr {
        if (!*project) {
            const auto fetched = gateway.projectSpecsForProjectsWithIds({identifier});
            *project = fetched && !fetched->isEmpty() ? fetched->last() : nullptr;
        }
        return **project;
    };
    Answer answer;
    answer.taken.reserve(m_items.size());
    // With 5 requests and chunks of 2, first runs 0, 2, 4 and the last chunk holds one request. If
    // the chunk at 2 fails, the one at 4 is never built, so the timers of its removals are not
    // stopped either.
    for (qsizetype first = 0; first < m_items.size() && !answer.failed(); first += s_chunkRequests) {
        NetRequestBatch chunk;
        const qsizetype end = std::min(first + s_chunkRequests, m_items.size());
        for (qsizetype i = first; i < end; ++i) {
            const Item &item = m_items.at(i);
            switch (item.kind) {
            case Kind::Insert:
                chunk.add<NetServerOps::insertJobEventOnServer>(item.archive, item.parentIdentifier, item.index, m_projectIdentifier, m_gateway.clientId());
                break;
            case Kind::Remove:
                if (item.shown && item.shown->timerRunning())
                    item.shown->stopAllTimers(nullptr);
                chunk.add<NetServerOps::removeInJobEvents>(item.identifier, qint64(-1), item.parentIdentifier, m_projectIdentifier, m_gateway.clientId());
                break;
            case Kind::Move:
                chunk.add<NetServerOps::moveJobEventWithId>(item.identifier, item.parentIdentifier, item.index, m_projectIdentifier, m_gateway.clientId());
                break;
            }
        }
        const NetResult<QList<bool>> taken = m_gateway.applyRequests(chunk, m_projectIdentifier);
        if (taken.ok()) {
            answer.taken.append(taken.value());
            journal(first, taken.value(), source);
            continue;
        }
        qCInfo(lcNetClient).noquote() << "a batch of" << m_items.size() << "job event requests stopped at request" << first << "of project"
                                      << m_projectIdentifier << (taken.unanswered() ? "without an answer:" : "refused:") << taken.error();
        if (taken.unanswered())
            answer.unanswered = true;
        else
            answer.refused = true;
    }
    // Requests without an answer are filled in as not taken, so the list has one entry per
    // request: 2 answers out of 5 requests become 5 entries, the last three false.
    answer.taken.resize(m_items.size(), false);
    return answer;
}

void JobEventRequestBatch::journal(qsizetype first, const QList<bool> &taken, const NetClientJournal::ProjectSource &project) const
{
    // Lives for the whole loop, so the entries of this chunk are saved together and not one by
    // one.
    const NetClientJournal::SavedTogether together;
    for (qsizetype i = 0; i < taken.size(); ++i) {
        // Answers count from the start of the chunk, items from the start of the batch: answer 1
        // of the chunk starting at 2 belongs to item 3.
        const Item &item = m_items.at(first + i);
        if (!taken.at(i))
            continue;
        // A removal without a shown copy has nothing to journal from, and a move is not journalled
        // at all.
        if (item.kind == Kind::Remove && item.shown) {
            NetClientJournal::jobEventRemoved(*item.shown, project);
        } else if (item.kind == Kind::Insert) {
            // The item keeps only the archive, so the event is decoded here; one that does not
            // decode is passed over.
            if (const JobEventGroupSpecPtr spec = JobEventSpecFactory::initWithData(item.archive))
                NetClientJournal::jobEventInserted(*spec, project, m_projectIdentifier);
        }
    }
}
