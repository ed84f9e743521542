#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusServiceWatcher>
#include <QObject>
#include <QStringList>

// Offers the timed job event presets to quick-timer programs of the session over the
// session bus, as "com.zyrsoftware.Juvo.QuickTimerServer". A client is known by its unique
// name on the bus, and is forgotten when it leaves the bus.
class QuickTimerServer
    : public QObject
    , protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.zyrsoftware.Juvo.QuickTimerServer")

public:
    static const QString ServiceName; // "com.zyrsoftware.Juvo.QuickTimerServer"
    static const QString ObjectPath; // "/com/zyrsoftware/Juvo/QuickTimerServer"
    // Clients beyond this many are refused, so that no program grows the list without end.
    static constexpr int MaxClients = 256;

    explicit QuickTimerServer(const QDBusConnection &bus = QDBusConnection::sessionBus(), QObject *parent = nullptr);
    ~QuickTimerServer() override;

    // Registers the object and the name; false, logging "Error: failed to register
    // server!", when the name is taken or the bus is not there.
    bool setupServer();
    QStringList connectedClients() const { return m_clients; }

public Q_SLOTS:
    void AddClient();
    bool RemoveClient();
    QStringList DefaultEventIDs() const;
    // An error reply for an identifier that no timed preset has.
    QString NameOfEventWithID(const QString &identifier);
    QString NoteOfEventWithID(const QString &identifier);
    double RateOfEventWithID(const QString &identifier);

private:
    void clientLeft(const QString &name);

    QDBusConnection m_bus;
    QDBusServiceWatcher m_watcher;
    QStringList m_clients;
    bool m_registered = false;
};
