#include "network/wire/NetRequestBatch.h"

#include <QCborValue>

QByteArray NetRequestBatch::encoded() const
{
    QCborArray list;
    for (const Request &request : m_requests)
        list.append(QCborArray{request.selector, request.arguments});
    return QCborValue(list).toCbor();
}

std::optional<QList<NetRequestBatch::Request>> NetRequestBatch::decoded(const QByteArray &data)
{
    QCborParserError error;
    const QCborValue root = QCborValue::fromCbor(data, &error);
    if (error.error != QCborError::NoError || !root.isArray() || root.toArray().size() > MaxRequests)
        return std::nullopt;
    QList<Request> requests;
    const QCborArray list = root.toArray();
    requests.reserve(list.size());
    for (const QCborValue &each : list) {
        const QCborArray pair = each.toArray();
        if (!each.isArray() || pair.size() != 2 || !pair.at(0).isString() || !pair.at(1).isArray())
            return std::nullopt;
        requests.append({pair.at(0).toString(), pair.at(1).toArray()});
    }
    return requests;
}
