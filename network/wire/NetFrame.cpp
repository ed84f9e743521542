/*
 * Turns frames into bytes and a received byte stream back into frames. Encoding puts a CBOR array
 * behind its length; the reader gathers incoming bytes, cuts each body out by that length and
 * hands it to decode, which checks its shape before a frame exists. One append may complete
 * several frames, so a caller takes frames until nothing comes back. Nothing then means either too
 * few bytes or a broken stream, which isBroken tells apart. A reader once broken stays so, because
 * its error text is never reset.
 */
#include "network/wire/NetFrame.h"

#include <QtEndian>

NetFrame NetFrame::request(qint64 id, const QString &operation, const QCborArray &arguments)
{
    // The braces fill the members in the order the struct declares them (kind, id, operation,
    // arguments, result, error), so reordering those fields breaks this and the other factories.
    return {Request, id, operation, arguments, {}, {}};
}

NetFrame NetFrame::reply(qint64 id, const QCborValue &result)
{
    return {Reply, id, {}, {}, result, {}};
}

NetFrame NetFrame::errorReply(qint64 id, const QString &error)
{
    return {ErrorReply, id, {}, {}, {}, error};
}

NetFrame NetFrame::push(qint64 answeredRequest, const QString &operation, const QCborArray &arguments)
{
    return {Push, answeredRequest, operation, arguments, {}, {}};
}

NetFrame NetFrame::ping(qint64 number)
{
    return {Ping, number, {}, {}, {}, {}};
}

NetFrame NetFrame::pong(qint64 number)
{
    return {Pong, number, {}, {}, {}, {}};
}

// Writes only the fields its kind uses, in the order decode expects them; a change to one switch
// needs the same change in the other. For example ping(7) gives the body 82 04 07, sent as 00 00
// 00 03 82 04 07: the length counts the body without its own four bytes.
QByteArray NetFrame::encode() const
{
    QCborArray array{qint64(kind), id};
    switch (kind) {
    case Request:
    case Push:
        array.append(operation);
        array.append(arguments);
        break;
    case Reply:
        array.append(result);
        break;
    case ErrorReply:
        array.append(error);
        break;
    case Ping:
    case Pong:
        break;
    }
    const QByteArray body = QCborValue(array).toCbor();
    // The four bytes may start uninitialized because the next line writes all of them.
    QByteArray bytes(4, Qt::Uninitialized);
    qToBigEndian(quint32(body.size()), bytes.data());
    return bytes + body;
}

std::optional<NetFrame> NetFrame::decode(const QByteArray &body, QString *error)
{
    auto fail = [&](const QString &reason) -> std::optional<NetFrame> {
        if (error)
            *error = reason;
        return std::nullopt;
    };
    QCborParserError parserError;
    const QCborValue value = QCborValue::fromCbor(body, &parserError);
    if (parserError.error != QCborError::NoError)
        return fail(QStringLiteral("The frame is not CBOR: %1.").arg(parserError.errorString()));
    // fromCbor stops after the first complete value, so the offset has to reach the end of the
    // body or the sender's length did not match its value.
    if (parserError.offset != body.size())
        return fail(QStringLiteral("The frame has bytes after its value."));
    if (!value.isArray())
        return fail(QStringLiteral("The frame is not an array."));
    const QCborArray array = value.toArray();
    // Every kind shares these two leading integers, so they are checked before the kind decides
    // the exact number of elements.
    if (array.size() < 2 || !array.at(0).isInteger() || !array.at(1).isInteger())
        return fail(QStringLiteral("The frame has no kind or id."));
    NetFrame frame;
    frame.id = array.at(1).toInteger();
    // Kept as a plain integer until the switch has matched a known kind; only then is it cast to
    // the enum below.
    const qint64 kind = array.at(0).toInteger();
    switch (kind) {
    case Request:
    case Push:
        if (array.size() != 4 || !array.at(2).isString() || !array.at(3).isArray())
            return fail(QStringLiteral("The request or push is not [kind, id, operation, arguments]."));
        frame.operation = array.at(2).toString();
        frame.arguments = array.at(3).toArray();
        break;
    case Reply:
        // Only the count is checked, since a result may be any CBOR value, null included; its type
        // is checked later against the operation.
        if (array.size() != 3)
            return fail(QStringLiteral("The reply is not [kind, id, result]."));
        frame.result = array.at(2);
        break;
    case ErrorReply:
        if (array.size() != 3 || !array.at(2).isString())
            return fail(QStringLiteral("The error reply is not [kind, id, text]."));
        frame.error = array.at(2).toString();
        break;
    case Ping:
    case Pong:
        if (array.size() != 2)
            return fail(QStringLiteral("The ping is not [kind, number]."));
        break;
    default:
        return fail(QStringLiteral("The frame is of unknown kind %1.").arg(kind));
    }
    frame.kind = Kind(kind);
    return frame;
}

void NetFrameReader::append(const QByteArray &bytes)
{
    if (isBroken())
        return;
    // Drop what was read before growing, so a long stream does not keep its past.
    if (m_start > 0 && m_start >= m_buffer.size() / 2) {
        // This runs only once at least half the buffer has been read, so the bytes moved to the
        // front are about as many as those dropped at most, and many small frames do not each
        // cause a move.
        m_buffer.remove(0, m_start);
        m_start = 0;
    }
    m_buffer.append(bytes);
}

std::optional<NetFrame> NetFrameReader::next()
{
    // Until four unread bytes are there the length itself is incomplete.
    if (isBroken() || m_buffer.size() - m_start < 4)
        return std::nullopt;
    const quint32 length = qFromBigEndian<quint32>(m_buffer.constData() + m_start);
    // Checked before the body has arrived, so an oversized frame is refused on its prefix alone
    // instead of being buffered. The limit is read for each frame, so a new one from setLimit also
    // applies to bytes already waiting.
    if (length > m_limit) {
        m_error = QStringLiteral("A frame of %1 bytes is over the limit of %2.").arg(length).arg(m_limit);
        m_buffer.clear();
        m_start = 0;
        return std::nullopt;
    }
    // m_start stays on the prefix, so the next call reads the same length again once more bytes
    // have come.
    if (m_buffer.size() - m_start - 4 < qsizetype(length))
        return std::nullopt;
    const QByteArray body = m_buffer.mid(m_start + 4, length);
    // Steps over prefix and body without moving the buffer: with m_start 0 and a length of 3 the
    // next frame starts at 7. append drops the read part later.
    m_start += 4 + length;
    QString error;
    std::optional<NetFrame> frame = NetFrame::decode(body, &error);
    if (!frame) {
        // isBroken looks only at whether this text is empty, so every failure in decode has to
        // give a reason; a failure without one would leave the reader running on an emptied
        // buffer.
        m_error = error;
        m_buffer.clear();
        m_start = 0;
    }
    return frame;
}
