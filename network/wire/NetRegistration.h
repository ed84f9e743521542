#pragma once

#include <QString>

// The keys of the registration dictionary a client logs in with.
namespace NetRegistration {
inline const QString ClientName = QStringLiteral("clientName");
inline const QString ClientId = QStringLiteral("clientId");
inline const QString RestrictedPermission = QStringLiteral("restrictedPermission");
inline const QString PasswordRequired = QStringLiteral("passwordRequired");
inline const QString SingleUserVersion = QStringLiteral("singleUserVersion");
inline const QString Username = QStringLiteral("username");
inline const QString Password = QStringLiteral("password");
} // namespace NetRegistration
