#pragma once

#include "network/wire/NetOperation.h"

#include <QByteArray>
#include <QCborArray>
#include <QList>
#include <QString>

#include <optional>
#include <utility>

// Single requests of one project sent as one applyRequests: each keeps the name and the
// arguments its own frame would carry, so the service serves it as it serves that request.
class NetRequestBatch
{
public:
    // The most the service takes in one batch. Everything a batch's requests push is held
    // until the last is served and then queued at once, so a larger batch could overflow
    // its requester's send queue after it was applied. The repeats a batch's changes take
    // out and make again count as requests, and their pushes' bytes as the batch's.
    static constexpr qsizetype MaxRequests = 1'000;
    static constexpr qsizetype MaxBytes = 16 * 1024 * 1024;
    // What a client sends in one batch: well inside the service's limits.
    static constexpr qsizetype ChunkRequests = 250;
    static constexpr qsizetype ChunkBytes = 4 * 1024 * 1024;
    // The most events one linkJobEventsWithIds links, each pushed once as a batch's
    // requests are: as many as the pushes a batch may make. What a client sends in one.
    static constexpr qsizetype MaxLinks = 4 * MaxRequests;
    static constexpr qsizetype ChunkLinks = MaxLinks / 2;

    struct Request
    {
        QString selector;
        QCborArray arguments;
    };

    template<typename Op, typename... Args>
    void add(Args &&...arguments)
    {
        append({netSelector(Op::selector), netEncodeArguments<Op>(std::forward<Args>(arguments)...)});
    }

    const QList<Request> &requests() const { return m_requests; }
    bool isEmpty() const { return m_requests.isEmpty(); }
    qsizetype size() const { return m_requests.size(); }

    // The requests in order, cut into batches of at most maxRequests requests and, unless one
    // request alone is larger, maxBytes encoded bytes.
    QList<NetRequestBatch> chunks(qsizetype maxRequests = ChunkRequests, qsizetype maxBytes = ChunkBytes) const;

    QByteArray encoded() const;
    // Nothing for bytes that are not such a list, or one of more than maxRequests, which is
    // not read further; count, when given, is told how many requests a list carries.
    static std::optional<QList<Request>> decoded(const QByteArray &data, qsizetype maxRequests, qsizetype *count = nullptr);

private:
    void append(Request request);

    QList<Request> m_requests;
    // The encoded size of each request.
    QList<qsizetype> m_bytes;
};
