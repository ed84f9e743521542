#include "timing/desktop/QuickTimerServer.h"

#include "model/jobevents/CustomJobEvents.h"
#include "model/jobevents/JobEventGroup.h"
#include "timing/TimingLogging.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>

using namespace Qt::StringLiterals;

const QString QuickTimerServer::ServiceName = u"com.zyrsoftware.Juvo.QuickTimerServer"_s;
const QString QuickTimerServer::ObjectPath = u"/com/zyrsoftware/Juvo/QuickTimerServer"_s;

namespace {

JobEventPtr timedPreset(const QString &identifier)
{
    for (const JobEventPtr &preset : CustomJobEvents::customJobEvents()) {
        if (preset->jobEventType() == JobEventGroup::TimedType && preset->uniqueIdentifier() == identifier)
            return preset;
    }
    return nullptr;
}

} // namespace

QuickTimerServer::QuickTimerServer(const QDBusConnection &bus, QObject *parent)
    : QObject(parent)
    , m_bus(bus)
{
    m_watcher.setConnection(m_bus);
    m_watcher.setWatchMode(QDBusServiceWatcher::WatchForUnregistration);
    connect(&m_watcher, &QDBusServiceWatcher::serviceUnregistered, this, &QuickTimerServer::clientLeft);
}

QuickTimerServer::~QuickTimerServer()
{
    if (m_registered) {
        m_bus.unregisterService(ServiceName);
        m_bus.unregisterObject(ObjectPath);
    }
}

bool QuickTimerServer::setupServer()
{
    if (m_registered)
        return true;
    if (!m_bus.isConnected() || !m_bus.registerObject(ObjectPath, this, QDBusConnection::ExportAllSlots)) {
        qCWarning(lcTiming) << "Error: failed to register server!";
        return false;
    }
    if (!m_bus.registerService(ServiceName)) {
        m_bus.unregisterObject(ObjectPath);
        qCWarning(lcTiming) << "Error: failed to register server!";
        return false;
    }
    m_registered = true;
    return true;
}

void QuickTimerServer::AddClient()
{
    const QString name = message().service();
    if (m_clients.contains(name))
        return;
    if (m_clients.size() >= MaxClients) {
        sendErrorReply(QDBusError::LimitsExceeded, u"too many quick timer clients"_s);
        return;
    }
    m_clients.append(name);
    m_watcher.addWatchedService(name);
    // Gone before it was watched: forgotten at once.
    if (!m_bus.interface()->isServiceRegistered(name).value()) {
        clientLeft(name);
        return;
    }
    qCInfo(lcTiming) << "Added client.";
}

bool QuickTimerServer::RemoveClient()
{
    const QString name = message().service();
    m_clients.removeAll(name);
    m_watcher.removeWatchedService(name);
    qCInfo(lcTiming) << "Removed client.";
    return true;
}

QStringList QuickTimerServer::DefaultEventIDs() const
{
    QStringList identifiers;
    for (const JobEventPtr &preset : CustomJobEvents::customJobEvents()) {
        if (preset->jobEventType() == JobEventGroup::TimedType)
            identifiers.append(preset->uniqueIdentifier());
    }
    return identifiers;
}

QString QuickTimerServer::NameOfEventWithID(const QString &identifier)
{
    if (const JobEventPtr preset = timedPreset(identifier))
        return preset->jobEventName();
    sendErrorReply(QDBusError::InvalidArgs, u"no timed preset has that identifier"_s);
    return {};
}

QString QuickTimerServer::NoteOfEventWithID(const QString &identifier)
{
    if (const JobEventPtr preset = timedPreset(identifier))
        return preset->jobEventNotes();
    sendErrorReply(QDBusError::InvalidArgs, u"no timed preset has that identifier"_s);
    return {};
}

double QuickTimerServer::RateOfEventWithID(const QString &identifier)
{
    if (const JobEventPtr preset = timedPreset(identifier))
        return double(float(preset->jobEventRate()));
    sendErrorReply(QDBusError::InvalidArgs, u"no timed preset has that identifier"_s);
    return 0;
}

void QuickTimerServer::clientLeft(const QString &name)
{
    if (!m_clients.removeAll(name))
        return;
    m_watcher.removeWatchedService(name);
    qCWarning(lcTiming) << "Error: connection to quick timer client might be broken";
    qCInfo(lcTiming) << "Removed dead client!";
}
