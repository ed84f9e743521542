#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

// The encrypted payloads that cross the connection: 16 bytes of initialisation vector,
// then AES-128-CBC over the plain text padded with zeros to L = n + 32 - (n mod 16) bytes
// whose last 4 bytes hold n big-endian. The key is the first 16 bytes of the SHA-1 of the
// password. Client and service share four passwords, one a role; each is a setting whose
// default both ends know.
class ZYREncrypt
{
public:
    enum class Role { Registration, ClientList, Project, AccountActivity };

    // The setting of the role's password, else its default.
    static QString password(Role role);
    static QString defaultPassword(Role role);
    static QString settingKey(Role role);

    // The payload of the keyed archive of the object (of nothing when it is invalid).
    static QByteArray encryptObject(const QVariant &object, const QString &password);
    // The object of the payload, making only the classes allowed; nothing when the data
    // does not decrypt with the password or does not unarchive.
    static std::optional<QVariant> decryptData(const QByteArray &data, const QString &password, const QStringList &allowedClasses = {});

    // The two steps under them. An empty vector takes 16 random bytes.
    static QByteArray encryptBytes(const QByteArray &plain, const QString &password, const QByteArray &initialisationVector = {});
    static std::optional<QByteArray> decryptBytes(const QByteArray &payload, const QString &password);
    // Whether the plain text of the payload would begin with the prefix (at most 16 bytes),
    // from its first block alone: a cheap test before decrypting it whole.
    static bool plainTextStartsWith(const QByteArray &payload, const QString &password, const QByteArray &prefix);
};
