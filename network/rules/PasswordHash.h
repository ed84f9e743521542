#pragma once

#include <QByteArray>
#include <QString>

// The one form in which the service keeps a password: a salted PBKDF2 hash,
// "pbkdf2-sha256$iterations$salt$hash" in hex. Neither call touches a file or shared state,
// so either may run on any thread.
class PasswordHash
{
public:
    static constexpr int Iterations = 200'000;

    // The stored form of the password with a new salt; empty when no random salt could be
    // had.
    static QByteArray make(const QString &password);
    // Whether the password is the one the stored form was made from; false for a form
    // that does not read.
    static bool matches(const QByteArray &stored, const QString &password);
};
