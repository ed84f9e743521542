/*
 * Reads, extends and removes a log of changes kept beside a base file. The log is a header, made
 * of the magic text and the SHA-256 of the base file, followed by frames of length, checksum and
 * payload. m_size ties the methods together: read sets it to the end of the last good frame,
 * append writes from there and moves it on, remove puts it back to zero. An existing log must be
 * read before it is appended to, because an append at size zero cuts the file to nothing and
 * starts a new header.
 */
#include "calendar/journal/JournalLog.h"

#include "calendar/Logging.h"

#include <QCryptographicHash>
#include <QFile>
#include <QtEndian>

#include <algorithm>

namespace {

const QByteArray Magic = QByteArrayLiteral("JuvoSyncLog1\n");
constexpr qsizetype HashSize = 32;
constexpr qsizetype ChecksumSize = 8;
constexpr qsizetype FrameSize = 4 + ChecksumSize;
constexpr qint64 MaxLogSize = 256 * 1024 * 1024;

// 13 bytes of magic and 32 of hash, so the first frame starts at byte 45.
qsizetype headerSize()
{
    return Magic.size() + HashSize;
}

QByteArray checksum(const QByteArray &payload)
{
    return QCryptographicHash::hash(payload, QCryptographicHash::Sha256).left(ChecksumSize);
}

// The length counts the kind byte as well as the data, and the checksum covers both: 10 bytes of
// data give a payload of 11 and a frame of 4 + 8 + 11 = 23 bytes.
QByteArray frame(const JournalLog::Record &record)
{
    QByteArray payload;
    payload.reserve(1 + record.data.size());
    payload.append(char(record.kind)).append(record.data);
    char length[4];
    qToBigEndian(quint32(payload.size()), length);
    return QByteArray(length, 4) + checksum(payload) + payload;
}

bool knownKind(char kind)
{
    return kind == char(JournalLog::Kind::Put) || kind == char(JournalLog::Kind::Drop);
}

bool onlyZeros(QByteArrayView bytes)
{
    return std::all_of(bytes.begin(), bytes.end(), [](char byte) { return byte == 0; });
}

} // namespace

JournalLog::JournalLog(const QString &path)
    : m_path(path)
{
}

QByteArray JournalLog::baseHash(const QByteArray &fileData)
{
    return QCryptographicHash::hash(fileData, QCryptographicHash::Sha256);
}

JournalLog::Contents JournalLog::read(const QByteArray &baseHash)
{
    Contents contents;
    // The early returns below leave the size at zero, so the next append replaces the file instead
    // of adding to bytes that do not apply.
    m_size = 0;
    QFile file(m_path);
    if (!file.exists())
        return contents;
    if (!file.open(QIODevice::ReadOnly) || file.size() > MaxLogSize) {
        qCWarning(lcCalendar).noquote() << QStringLiteral("could not read %1: %2").arg(m_path, file.errorString());
        contents.state = State::Unreadable;
        return contents;
    }
    const QByteArray data = file.readAll();
    if (data.size() < headerSize()) {
        // Cut short while it was begun: it holds no record yet.
        if (Magic.startsWith(data.left(Magic.size())))
            contents.state = data.isEmpty() ? State::Clean : State::TornTail;
        else
            contents.state = State::Unreadable;
        return contents;
    }
    if (!data.startsWith(Magic)) {
        contents.state = State::Unreadable;
        return contents;
    }
    if (data.mid(Magic.size(), HashSize) != baseHash) {
        contents.state = State::Stale;
        return contents;
    }
    qsizetype at = headerSize();
    while (at < data.size()) {
        const qsizetype left = data.size() - at;
        const quint32 length = left >= 4 ? qFromBigEndian<quint32>(data.constData() + at) : 0;
        if (left < FrameSize || qsizetype(length) > left - FrameSize) {
            contents.state = State::TornTail;
            break;
        }
        const QByteArray payload = data.mid(at + FrameSize, length);
        const bool last = at + FrameSize + qsizetype(length) == data.size();
        // The zero length is tested first because a payload without a byte has no kind to look at.
        if (length == 0 || data.mid(at + 4, ChecksumSize) != checksum(payload) || !knownKind(payload.at(0))) {
            // A crash can leave the last append's room filled with anything, or zeros;
            // garbage before another record is damage.
            contents.state = last || onlyZeros(QByteArrayView(data).sliced(at)) ? State::TornTail : State::Unreadable;
            break;
        }
        contents.records.append({Kind(payload.at(0)), payload.mid(1)});
        at += FrameSize + length;
    }
    // A torn or bad frame lies past this point, so the next append cuts it off before it writes.
    m_size = at;
    if (contents.state == State::TornTail)
        qCWarning(lcCalendar).noquote() << QStringLiteral("ignored the last change in %1, cut short: %2 of %3 bytes read").arg(m_path).arg(at).arg(data.size());
    else if (contents.state == State::Unreadable)
        qCWarning(lcCalendar).noquote() << QStringLiteral("could not read %1 past byte %2").arg(m_path).arg(at);
    return contents;
}

bool JournalLog::append(const QList<Record> &records, const QByteArray &baseHash)
{
    QByteArray data;
    if (m_size == 0)
        data = Magic + baseHash;
    for (const Record &record : records)
        data += frame(record);
    QFile file(m_path);
    // Opened without truncation, it is cut back to what was read or written: bytes after
    // that are a torn append of before.
    if (!file.open(QIODevice::ReadWrite) || (file.size() != m_size && !file.resize(m_size)) || !file.seek(m_size)) {
        qCWarning(lcCalendar).noquote() << QStringLiteral("could not write %1: %2").arg(m_path, file.errorString());
        return false;
    }
    // A write that got part of the way is cut back again. m_size has not moved yet, so a later
    // append starts at the same place.
    if (file.write(data) != data.size() || !file.flush()) {
        qCWarning(lcCalendar).noquote() << QStringLiteral("could not write %1: %2").arg(m_path, file.errorString());
        file.resize(m_size);
        return false;
    }
    m_size += data.size();
    return true;
}

bool JournalLog::remove()
{
    // Zeroed even when the file stays: the next append then cuts it to nothing and starts over
    // with the hash it is given.
    m_size = 0;
    if (!QFile::exists(m_path) || QFile::remove(m_path))
        return true;
    qCWarning(lcCalendar).noquote() << QStringLiteral("could not remove %1").arg(m_path);
    return false;
}
