#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <optional>

// Whole archived values encrypted with Blowfish (every whole block, halves little-endian).
class Encrypt
{
public:
    // Nothing for a null value or a null key.
    static std::optional<QByteArray> encryptObject(const QVariant &object, const QString &key);
    // Nothing for null data, a null key or data that does not unarchive.
    static std::optional<QVariant> decryptObjectWithData(const QByteArray &data, const QString &key);
};
