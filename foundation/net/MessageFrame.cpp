/*
 * Packs a message into a length-prefixed frame and unpacks it again. Sending archives the
 * parameters, puts the type in front, encrypts both together and adds a plain header; receiving
 * undoes these steps in reverse after checking the header. The header stays unencrypted so that
 * zyrfIsMessageComplete() can tell from a receive buffer, without the key, whether a whole frame
 * has arrived.
 */
#include "foundation/net/MessageFrame.h"

#include "foundation/plist/ArchivedError.h"
#include "foundation/plist/KeyedArchiver.h"
#include "foundation/plist/KeyedUnarchiver.h"
#include "foundation/security/Blowfish.h"

#include <QtEndian>

#include <limits>

using namespace Qt::StringLiterals;

namespace {

constexpr char kFrameVersion = 1;

// The payload length of a frame header; only its lower 32 bits count.
quint32 announcedLength(const QByteArray &data)
{
    return qFromBigEndian<quint32>(data.constData() + 6);
}

// Callers may pass no error pointer; the failure then shows in the return value alone.
void setFrameError(std::optional<Error> *error, Error value)
{
    if (error)
        *error = std::move(value);
}

Error undecodable(const QString &why)
{
    return Error(Error::Domain::Url, Error::UrlCannotDecodeRawData, u"The message cannot be decoded: %1."_s.arg(why));
}

} // namespace

QByteArray zyrfDataForMessage(const ZYRFMessage &message, const QString &encyrptionKey, std::optional<Error> *error)
{
    QString why;
    const QByteArray archive = KeyedArchiver::archivedValue(message.parameters(), &why);
    if (archive.isEmpty()) {
        setFrameError(error, Error(Error::Domain::General, Error::GeneralInvalidArgument, u"The message cannot be archived: %1."_s.arg(why)));
        return {};
    }
    QByteArray payload(2, '\0');
    qToBigEndian(message.messageType(), payload.data());
    payload.append(archive);
    // The limit counts the two type bytes as well, so the archive may have at most 16777214 bytes.
    if (quint64(payload.size()) > MessageFrame::MaxPayloadSize) {
        setFrameError(error, Error(Error::Domain::General, Error::GeneralInvalidArgument, u"The message is larger than a frame may be."_s));
        return {};
    }
    // The flag depends on the key alone: an empty key marks the frame as unencrypted.
    const bool encrypted = !encyrptionKey.isEmpty();
    if (!encryptDataWithBlowfishKey(payload, encyrptionKey)) {
        setFrameError(error, Error(Error::Domain::General, Error::GeneralInvalidArgument, u"The message cannot be encrypted: Blowfish is unavailable."_s));
        return {};
    }
    QByteArray frame(MessageFrame::HeaderSize, '\0');
    frame[0] = kFrameVersion;
    frame[1] = encrypted ? 1 : 0;
    // Written after the encryption, so the length is that of the bytes really sent.
    qToBigEndian(quint64(payload.size()), frame.data() + 2);
    return frame + payload;
}

std::optional<ZYRFMessage> zyrfMessageUsingEncyrptionKey(const QByteArray &data, const QString &encyrptionKey, std::optional<Error> *error)
{
    // Versions 0 and 1 both pass. The cast matters where char is signed: a byte of 0xFF would
    // otherwise read as -1 and pass too.
    if (data.size() < MessageFrame::HeaderSize || quint8(data.at(0)) >= 2) {
        setFrameError(error, undecodable(u"the frame header is short or of an unknown version"_s));
        return std::nullopt;
    }
    const bool encrypted = data.at(1) != 0;
    const quint32 length = announcedLength(data);
    if (length > MessageFrame::MaxPayloadSize) {
        setFrameError(error, undecodable(u"the frame is larger than allowed"_s));
        return std::nullopt;
    }
    // The payload must at least hold the 16-bit type. With 30 bytes of data an announced length of
    // 20 is accepted and 21 refused; longer data is fine, as the rest may belong to the next
    // frame.
    if (data.size() < MessageFrame::HeaderSize + 2 || length < 2 || data.size() - MessageFrame::HeaderSize < qsizetype(length)) {
        setFrameError(error, undecodable(u"the payload is shorter than announced"_s));
        return std::nullopt;
    }
    // Exactly the announced bytes: whatever follows must not shift the cipher's blocks.
    QByteArray payload = data.mid(MessageFrame::HeaderSize, qsizetype(length));
    if (encrypted && !decyrptDataWithBlowfishKey(payload, encyrptionKey)) {
        setFrameError(error, undecodable(u"Blowfish is unavailable"_s));
        return std::nullopt;
    }
    const quint16 type = qFromBigEndian<quint16>(payload.constData());
    ArchivedError::registerClass();
    QString why;
    // The list admits ArchivedError as the one class besides plain values, which is what
    // ZYRFMessage::setError() stores.
    const auto parameters = KeyedUnarchiver::unarchivedValue(payload.mid(2), &why, {ArchivedError::ClassName});
    if (!parameters || parameters->typeId() != QMetaType::QVariantMap) {
        setFrameError(error,
                      Error(Error::Domain::Url, Error::UrlSecureConnectionFailed,
                            u"The message's archive cannot be read: %1."_s.arg(parameters ? u"it holds no dictionary"_s : why)));
        return std::nullopt;
    }
    return ZYRFMessage(type, parameters->toMap());
}

bool zyrfIsMessageComplete(const QByteArray &data)
{
    if (data.size() < MessageFrame::HeaderSize)
        return false;
    // Added in 64 bits so that the sum cannot wrap: 4294967295 plus 10 stays above the 32-bit
    // limit and gives false instead of looking like a frame of 9 bytes. Version and payload limit
    // are left to zyrfMessageUsingEncyrptionKey().
    const quint64 whole = quint64(MessageFrame::HeaderSize) + announcedLength(data);
    return whole <= std::numeric_limits<quint32>::max() && quint64(data.size()) >= whole;
}
