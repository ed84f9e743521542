#pragma once

#include <QByteArray>
#include <QString>

// The passwords of the listed users, each kept only as a salted hash (PasswordHash) in the
// data folder file "Connected Users Passwords", readable by the service's user alone. The
// administration window sets them; a listed user without one cannot log in.
class UserPasswords
{
public:
    static const QString FileName; // "Connected Users Passwords"

    static QString filePath();
    // Sets the user's password; an empty one removes it. False (with the reason) when the
    // file cannot be written.
    static bool setPassword(const QString &name, const QString &password, QString *error = nullptr);
    // The stored form of the user's password; empty when the user has none.
    static QByteArray storedPassword(const QString &name);
    // Whether the password is the user's own.
    static bool passwordMatches(const QString &name, const QString &password);
};
