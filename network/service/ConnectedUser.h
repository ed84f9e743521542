#pragma once

#include <QString>
#include <QVariantMap>

// One connected client as the server's administration window lists it.
class ConnectedUser
{
public:
    // A fresh identifier, unrestricted.
    ConnectedUser();
    // From a registration dictionary: "clientName", "clientId" and "restrictedPermission".
    explicit ConnectedUser(const QVariantMap &registration);

    QString clientName() const { return m_clientName; }
    QString uniqueIdentifier() const { return m_uniqueIdentifier; }
    bool restrictedPermission() const { return m_restrictedPermission; }
    // Posts the keyed change of "restrictedPermission" so bound tables redraw.
    void setRestrictedPermission(bool restricted);

private:
    QString m_clientName;
    QString m_uniqueIdentifier;
    bool m_restrictedPermission = false;
};
