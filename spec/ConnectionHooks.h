#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>

// What value copies ask of the client connection to the data service. The connection
// installs its own hooks; without one (headless, tests) requests find no service: fetches
// answer no data and changes go nowhere.
class ConnectionHooks
{
public:
    virtual ~ConnectionHooks() = default;

    // Keyed archives of the job event copies of a project: the list it shows, its work
    // list, its retainer list.
    virtual QByteArray jobEventsForProjectWithId(const QString &projectIdentifier) const;
    virtual QByteArray workJobEventsForProject(const QString &projectIdentifier) const;
    virtual QByteArray retainerJobEventsForProjectWithId(const QString &projectIdentifier) const;

    // Asks the data service to toggle the timer of the client's last job event.
    virtual void startTimerOnClientWithId(const QString &clientIdentifier) const;
    // The keyed archive of the client's project copies, in the client's order.
    virtual QByteArray projectsForClient(const QString &clientIdentifier) const;
    // The keyed archive of a fresh copy of the client, without projects.
    virtual QByteArray clientSpecForId(const QString &clientIdentifier) const;

    // Sends a change of a to-do to the data service.
    virtual void toDoWithIdTakeValue(const QString &toDoIdentifier, const QVariant &value, const QString &key,
                                     const QString &projectIdentifier) const;

    // The hooks in use; never null. Installing nullptr restores the defaults. The caller
    // keeps ownership and removes its hooks before they die.
    static const ConnectionHooks &current();
    static void setCurrent(const ConnectionHooks *hooks);
};
