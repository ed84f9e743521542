/*
 * Collects requests, cuts them into batches of bounded size and converts a batch to and from a
 * CBOR list of [selector, arguments] pairs. Each request is measured once, when it is added, and
 * the cutting works from those sizes without encoding again. The list of requests and the list of
 * sizes therefore run in parallel: entry i of one belongs to entry i of the other, and both have
 * to grow together.
 */
#include "network/wire/NetRequestBatch.h"

#include <QCborValue>

namespace {

// Both the measuring in append and the writing in encoded go through here, so the sizes the
// cutting relies on match what is sent.
QCborArray pair(const NetRequestBatch::Request &request)
{
    return QCborArray{request.selector, request.arguments};
}

} // namespace

void NetRequestBatch::append(Request request)
{
    // Measured before the move below, which may leave the request empty.
    m_bytes.append(QCborValue(pair(request)).toCbor().size());
    m_requests.append(std::move(request));
}

QList<NetRequestBatch> NetRequestBatch::chunks(qsizetype maxRequests, qsizetype maxBytes) const
{
    QList<NetRequestBatch> chunks;
    qsizetype bytes = 0;
    for (qsizetype i = 0; i < m_requests.size(); ++i) {
        // A new chunk starts for the first request, at a full count, or when the next request
        // would pass the byte limit. With sizes 3, 3, 5 and a limit of 6 the first two share a
        // chunk, as 6 is not over it, and the third opens another. The isEmpty test keeps a chunk
        // with nothing in it from being closed, so a request over the limit travels alone. An
        // empty batch gives no chunks.
        if (chunks.isEmpty() || chunks.last().size() >= maxRequests || (!chunks.last().isEmpty() && bytes + m_bytes.at(i) > maxBytes)) {
            chunks.append(NetRequestBatch());
            bytes = 0;
        }
        // Copies into both lists directly instead of calling append, which would encode the
        // request again to measure it.
        chunks.last().m_requests.append(m_requests.at(i));
        chunks.last().m_bytes.append(m_bytes.at(i));
        bytes += m_bytes.at(i);
    }
    return chunks;
}

QByteArray NetRequestBatch::encoded() const
{
    QCborArray list;
    for (const Request &request : m_requests)
        list.append(pair(request));
    return QCborValue(list).toCbor();
}

// All or nothing: one malformed pair rejects the whole list, so no caller gets part of a batch. An
// empty list is valid and gives an empty result, not nothing.
std::optional<QList<NetRequestBatch::Request>> NetRequestBatch::decoded(const QByteArray &data, qsizetype maxRequests, qsizetype *count)
{
    QCborParserError error;
    const QCborValue root = QCborValue::fromCbor(data, &error);
    if (error.error != QCborError::NoError || !root.isArray())
        return std::nullopt;
    const QCborArray list = root.toArray();
    // Set before the limit is checked, so a caller can tell how many requests a list refused as
    // too long carried. Bytes that are not a list leave it untouched.
    if (count)
        *count = list.size();
    if (list.size() > maxRequests)
        return std::nullopt;
    QList<Request> requests;
    requests.reserve(list.size());
    for (const QCborValue &each : list) {
        const QCborArray pair = each.toArray();
        // toArray gives an empty array for a value of another type, so calling it before the
        // isArray test does no harm.
        if (!each.isArray() || pair.size() != 2 || !pair.at(0).isString() || !pair.at(1).isArray())
            return std::nullopt;
        requests.append({pair.at(0).toString(), pair.at(1).toArray()});
    }
    return requests;
}
