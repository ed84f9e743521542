/*
 * Declares the ConnectionHooks implementation that works through a NetClientGateway. An object
 * holds nothing but the function that yields the gateway: no reply is cached, so every hook call
 * is a fresh call on the gateway, and all overrides can be const, even those that change data on
 * the service.
 */
#pragma once

#include "model/hooks/ConnectionHooks.h"
#include "network/client/NetClientGateway.h"

#include <functional>

// The connection behind the hooks that value copies and activities call: each goes
// through the gateway of the connection in use at the time of the call.
class NetConnectionHooks : public ConnectionHooks
{
public:
    // The function is kept as long as this object lives, so whatever it captures must live as long
    // too.
    explicit NetConnectionHooks(std::function<NetClientGateway()> gateway);

    QByteArray jobEventsForProjectWithId(const QString &projectIdentifier) const override;
    QByteArray workJobEventsForProject(const QString &projectIdentifier) const override;
    QByteArray retainerJobEventsForProjectWithId(const QString &projectIdentifier) const override;
    void startTimerOnClientWithId(const QString &clientIdentifier) const override;
    QByteArray projectsForClient(const QString &clientIdentifier) const override;
    // Empty when the service's reply holds no value.
    QByteArray clientSpecForId(const QString &clientIdentifier) const override;
    // None in three cases: the service sent no data, the data held no readable card, or its first
    // card is a group.
    std::optional<ContactCard> addressBookClientForClientId(const QString &clientIdentifier) const override;
    void toDoWithIdTakeValue(const QString &toDoIdentifier, const QVariant &value, const QString &key, const QString &projectIdentifier) const override;
    bool canChangeTimerForEventWithId(const QString &jobEventIdentifier, const QString &projectIdentifier, bool force) const override;
    void startTimeOnJobEventWithId(const QString &jobEventIdentifier, const QString &projectIdentifier) const override;
    bool updateTimeForJobEventsOnServer(const QByteArray &archivedJobEvents) const override;
    void jobEventWithIdTakeValue(const QString &jobEventIdentifier, const QString &parentIdentifier, const QString &projectIdentifier, const QVariant &value,
                                 const QString &key) const override;
    void replaceJobEventOnServerWithId(const QString &jobEventIdentifier, int type, const QVariantMap &dictionary, const QString &parentIdentifier,
                                       const QString &projectIdentifier) const override;
    void insertJobEventOnServer(const QByteArray &archivedJobEvent, const QString &parentIdentifier, qsizetype index,
                                const QString &projectIdentifier) const override;
    // Mind the order: index, then parent, the reverse of insertJobEventOnServer().
    void removeJobEventWithIdOnServer(const QString &jobEventIdentifier, qsizetype index, const QString &parentIdentifier,
                                      const QString &projectIdentifier) const override;
    bool projectWithIdTakeValue(const QString &projectIdentifier, const QString &clientIdentifier, const QVariant &value, const QString &key) const override;
    bool accountActivityWithId(const QString &activityIdentifier, const QVariant &value, const QString &key, const QString &clientIdentifier) const override;

private:
    // Called once in each hook method; it must hold a callable that can yield a gateway at any of
    // those times.
    std::function<NetClientGateway()> m_gateway;
};
