#pragma once

#include <QByteArray>
#include <QCborArray>
#include <QCborValue>
#include <QString>

#include <optional>

// One frame of the connection: a 4-byte big-endian length, then a CBOR array
// [kind, id, ...]. Requests [0, id, operation, arguments], replies [1, id, result],
// error replies [2, id, text], pushes [3, answered request id or 0, operation,
// arguments], pings [4, n] and their answers [5, n].
struct NetFrame
{
    enum Kind { Request = 0, Reply = 1, ErrorReply = 2, Push = 3, Ping = 4, Pong = 5 };

    Kind kind = Request;
    qint64 id = 0;
    QString operation;
    QCborArray arguments;
    QCborValue result;
    QString error;

    static NetFrame request(qint64 id, const QString &operation, const QCborArray &arguments);
    static NetFrame reply(qint64 id, const QCborValue &result);
    static NetFrame errorReply(qint64 id, const QString &error);
    static NetFrame push(qint64 answeredRequest, const QString &operation, const QCborArray &arguments);
    static NetFrame ping(qint64 number);
    static NetFrame pong(qint64 number);

    // The frame with its length prefix.
    QByteArray encode() const;
    // The frame of one CBOR body, or nothing with the reason when it is not a frame.
    static std::optional<NetFrame> decode(const QByteArray &body, QString *error = nullptr);
};

// Cuts frames out of a byte stream. A length over the limit or a body that is not a frame
// breaks the stream: the reader then yields nothing more and the connection is closed.
class NetFrameReader
{
public:
    // Frames before registration are small; after it they carry whole client lists.
    static constexpr qint64 DefaultLimit = 256 * 1024 * 1024;
    static constexpr qint64 UnregisteredLimit = 64 * 1024;

    explicit NetFrameReader(qint64 limit = DefaultLimit)
        : m_limit(limit)
    {
    }

    void setLimit(qint64 limit) { m_limit = limit; }
    void append(const QByteArray &bytes);
    // The next whole frame; nothing when more bytes are needed or the stream is broken.
    std::optional<NetFrame> next();
    bool isBroken() const { return !m_error.isEmpty(); }
    QString error() const { return m_error; }

private:
    QByteArray m_buffer;
    qsizetype m_start = 0;
    qint64 m_limit;
    QString m_error;
};
