#pragma once

#include "foundation/Error.h"
#include "foundation/net/ZYRFMessage.h"

#include <QByteArray>
#include <QString>

#include <optional>

// The wire frame of a message: version byte 1, encrypted flag, the payload's length as
// 8 bytes big-endian, then the payload (the type as 16 bits big-endian and the keyed
// archive of the parameters), Blowfish-encrypted whole when a key is given.
namespace MessageFrame {

constexpr int HeaderSize = 10;
// Frames announcing a longer payload are refused unread.
constexpr quint32 MaxPayloadSize = 16 * 1024 * 1024;

} // namespace MessageFrame

// The frame of a message, or empty with the error when the parameters cannot be archived
// or the cipher is unavailable.
QByteArray zyrfDataForMessage(const ZYRFMessage &message, const QString &encyrptionKey, std::optional<Error> *error = nullptr);
// The message of the frame at the start of the data; URL-domain -1015 for a frame that is
// short, of another version or over the size limit, -1200 for an archive that cannot be
// read. Only plain values and errors are decoded from the archive.
std::optional<ZYRFMessage> zyrfMessageUsingEncyrptionKey(const QByteArray &data, const QString &encyrptionKey, std::optional<Error> *error = nullptr);
// Whether the data holds at least one whole frame.
bool zyrfIsMessageComplete(const QByteArray &data);
