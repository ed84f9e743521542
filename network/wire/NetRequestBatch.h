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
    // More than a calendar pass or a paste sends at once.
    static constexpr qsizetype MaxRequests = 200'000;

    struct Request
    {
        QString selector;
        QCborArray arguments;
    };

    template<typename Op, typename... Args>
    void add(Args &&...arguments)
    {
        m_requests.append({netSelector(Op::selector), netEncodeArguments<Op>(std::forward<Args>(arguments)...)});
    }

    const QList<Request> &requests() const { return m_requests; }
    bool isEmpty() const { return m_requests.isEmpty(); }
    qsizetype size() const { return m_requests.size(); }

    QByteArray encoded() const;
    // Nothing for bytes that are not such a list, or hold more than MaxRequests.
    static std::optional<QList<Request>> decoded(const QByteArray &data);

private:
    QList<Request> m_requests;
};
