#pragma once

#include "foundation/Hook.h"
#include "foundation/contacts/ContactCard.h"

#include <optional>

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <QVariantMap>

// What value copies and activities ask of the client connection to the data service. The
// connection installs its own hooks; without one (headless, tests) requests find no
// service: fetches answer no data and changes go nowhere.
class ConnectionHooks : public Hook<ConnectionHooks>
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
    // The address-book record of a client from the data service's address book.
    virtual std::optional<ContactCard> addressBookClientForClientId(const QString &clientIdentifier) const;

    // Sends a change of a to-do to the data service.
    virtual void toDoWithIdTakeValue(const QString &toDoIdentifier, const QVariant &value, const QString &key, const QString &projectIdentifier) const;

    // Whether this client may start or stop the timer of the job event: no when another
    // user's timer runs on it, unless forced.
    virtual bool canChangeTimerForEventWithId(const QString &jobEventIdentifier, const QString &projectIdentifier, bool force) const;
    // Toggles the stored event's timer in the data service.
    virtual void startTimeOnJobEventWithId(const QString &jobEventIdentifier, const QString &projectIdentifier) const;
    // The keyed archive of the running timed copies whose times the stored events take;
    // false when the service refused any of them.
    virtual bool updateTimeForJobEventsOnServer(const QByteArray &archivedJobEvents) const;

    // Sends a change of a job event; an empty parent lets the service find the event
    // anywhere in the project. The answer arrives later as a replacement copy.
    virtual void jobEventWithIdTakeValue(const QString &jobEventIdentifier, const QString &parentIdentifier, const QString &projectIdentifier,
                                         const QVariant &value, const QString &key) const;
    // Asks for a new stored event of the type, built from the stored-form dictionary when
    // one is given, in place of the event.
    virtual void replaceJobEventOnServerWithId(const QString &jobEventIdentifier, int type, const QVariantMap &dictionary, const QString &parentIdentifier,
                                               const QString &projectIdentifier) const;
    // Inserts the archived copy into the parent group (top level when empty); -1 appends.
    virtual void insertJobEventOnServer(const QByteArray &archivedJobEvent, const QString &parentIdentifier, qsizetype index,
                                        const QString &projectIdentifier) const;
    // Removes the event; index -1 finds it by identifier.
    virtual void removeJobEventWithIdOnServer(const QString &jobEventIdentifier, qsizetype index, const QString &parentIdentifier,
                                              const QString &projectIdentifier) const;

    // Sends a change of a project of the client; fresh project copies answer later. False
    // when the change was not taken (the default: there is no connection).
    virtual bool projectWithIdTakeValue(const QString &projectIdentifier, const QString &clientIdentifier, const QVariant &value, const QString &key) const;

    // Sends a generic edit of an account activity of a client; false when it was not
    // sent (the default: there is no connection).
    virtual bool accountActivityWithId(const QString &activityIdentifier, const QVariant &value, const QString &key, const QString &clientIdentifier) const;
};
