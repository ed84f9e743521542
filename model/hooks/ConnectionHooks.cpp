/*
 * Stands in for the data service when no connection has installed its hooks. Fetches return empty
 * archives or no card, and requests for a change do nothing but log what was dropped. The boolean
 * answers differ by purpose: timer questions answer true, so that timing can go on locally, while
 * project and activity changes answer false, so that the caller knows they were not taken. No
 * method keeps any state.
 */
#include "model/hooks/ConnectionHooks.h"

#include "model/Logging.h"

QByteArray ConnectionHooks::jobEventsForProjectWithId(const QString &) const
{
    return {};
}

QByteArray ConnectionHooks::workJobEventsForProject(const QString &) const
{
    return {};
}

QByteArray ConnectionHooks::retainerJobEventsForProjectWithId(const QString &) const
{
    return {};
}

// Nothing is returned, so the log line is the only trace of the dropped request.
void ConnectionHooks::startTimerOnClientWithId(const QString &clientIdentifier) const
{
    qCWarning(lcModel) << "no data service to start a timer of client" << clientIdentifier;
}

QByteArray ConnectionHooks::projectsForClient(const QString &) const
{
    return {};
}

QByteArray ConnectionHooks::clientSpecForId(const QString &) const
{
    return {};
}

// No value, rather than an empty card, tells the caller that there is no record.
std::optional<ContactCard> ConnectionHooks::addressBookClientForClientId(const QString &) const
{
    return std::nullopt;
}

void ConnectionHooks::toDoWithIdTakeValue(const QString &toDoIdentifier, const QVariant &, const QString &key, const QString &) const
{
    qCWarning(lcModel) << "no data service to send the change of" << key << "of to-do" << toDoIdentifier;
}

// The force flag makes no difference here, since the answer is yes either way.
bool ConnectionHooks::canChangeTimerForEventWithId(const QString &, const QString &, bool) const
{
    // Without a service nobody else can hold the timer.
    return true;
}

void ConnectionHooks::startTimeOnJobEventWithId(const QString &jobEventIdentifier, const QString &) const
{
    qCWarning(lcModel) << "no data service to toggle the timer of job event" << jobEventIdentifier;
}

// True means that no event was refused, not that the times were stored; only the warning tells
// that they went nowhere.
bool ConnectionHooks::updateTimeForJobEventsOnServer(const QByteArray &) const
{
    // Without a service nothing refuses them.
    qCWarning(lcModel) << "no data service to take the times of the running timers";
    return true;
}

void ConnectionHooks::jobEventWithIdTakeValue(const QString &jobEventIdentifier, const QString &, const QString &, const QVariant &, const QString &key) const
{
    qCWarning(lcModel) << "no data service to send the change of" << key << "of job event" << jobEventIdentifier;
}

void ConnectionHooks::replaceJobEventOnServerWithId(const QString &jobEventIdentifier, int, const QVariantMap &, const QString &, const QString &) const
{
    qCWarning(lcModel) << "no data service to replace job event" << jobEventIdentifier;
}

void ConnectionHooks::insertJobEventOnServer(const QByteArray &, const QString &, qsizetype, const QString &) const
{
    qCWarning(lcModel) << "no data service to insert a job event";
}

void ConnectionHooks::removeJobEventWithIdOnServer(const QString &jobEventIdentifier, qsizetype, const QString &, const QString &) const
{
    qCWarning(lcModel) << "no data service to remove job event" << jobEventIdentifier;
}

// Unlike the job event changes, this one reports its outcome: false tells the caller that the
// project keeps its stored value.
bool ConnectionHooks::projectWithIdTakeValue(const QString &projectIdentifier, const QString &, const QVariant &, const QString &key) const
{
    qCWarning(lcModel) << "no data service to send the change of" << key << "of project" << projectIdentifier;
    return false;
}

// Logged as information rather than as a warning; the false result carries the failure to the
// caller.
bool ConnectionHooks::accountActivityWithId(const QString &activityIdentifier, const QVariant &, const QString &key, const QString &) const
{
    qCInfo(lcModel).noquote() << "no connection to send" << key << "of" << activityIdentifier;
    return false;
}
