/*
 * Holds one connected client's name, identifier and restriction flag, filled from a generated
 * identifier or a registration map, and announces a set flag by its key.
 */
#include "network/service/ConnectedUser.h"

#include "foundation/objects/ChangeNotifications.h"
#include "foundation/objects/UniqueIdentifier.h"

ConnectedUser::ConnectedUser()
    : m_uniqueIdentifier(generateUniqueId())
{
}

ConnectedUser::ConnectedUser(const QVariantMap &registration)
    : m_clientName(registration.value(QStringLiteral("clientName")).toString())
    , m_uniqueIdentifier(registration.value(QStringLiteral("clientId")).toString())
    , m_restrictedPermission(registration.value(QStringLiteral("restrictedPermission")).toBool())
{
}

void ConnectedUser::setRestrictedPermission(bool restricted)
{
    // Stored before the notice, so whoever reads the flag on being told finds the new value.
    m_restrictedPermission = restricted;
    notifyKeyedPropertyValueChanged(this, QStringLiteral("restrictedPermission"));
}
