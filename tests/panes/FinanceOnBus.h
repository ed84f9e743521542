#pragma once

#include "shell/exchange/InterAppCommunication.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QObject>
#include <QVariantMap>

// The finance application on the test's private session bus: it owns its name and hears
// the transactions sent to it.
class FinanceOnBus : public QObject
{
    Q_OBJECT

public:
    FinanceOnBus()
        : m_bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("finance")))
    {
        m_bus.connect(QString(), QString(), InterAppCommunication::Interface, QStringLiteral("Notification"), this, SLOT(heard(QDBusMessage)));
        m_bus.registerService(InterAppCommunication::BusName);
    }
    ~FinanceOnBus() override
    {
        m_bus.unregisterService(InterAppCommunication::BusName);
        QDBusConnection::disconnectFromBus(m_bus.name());
    }

    // The user information of each transaction heard.
    QList<QVariantMap> transactions;

public Q_SLOTS:
    void heard(const QDBusMessage &message)
    {
        if (message.arguments().value(0).toString() == QStringLiteral("DNAddTransaction"))
            transactions.append(qdbus_cast<QVariantMap>(message.arguments().value(1)));
    }

private:
    QDBusConnection m_bus;
};
