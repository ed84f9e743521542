#pragma once

#include "foundation/Hook.h"

#include <QString>
#include <QVariant>
#include <QVariantMap>

// A rate group of the data service, as the stored model sees it.
class GroupRate
{
public:
    virtual ~GroupRate();

    virtual QString uniqueIdentifier() const = 0;
    // The rate the group sets for a connected user, or an invalid value when the group
    // has none for that user (or rate groups are off).
    virtual QVariant rateForConnectedUserInfo(const QVariantMap &userInfo) const = 0;
};

// The data service's table of rate groups. The data service installs its own hooks;
// the headless default knows no rate group.
class GroupRateHooks : public Hook<GroupRateHooks>
{
public:
    virtual ~GroupRateHooks() = default;

    // The rate group with that identifier, or null. Not owned by the caller.
    virtual const GroupRate *groupRateForId(const QString &identifier) const;
    // The default rate group of the rate-group manager, or null.
    virtual const GroupRate *defaultGroupRate() const;
};
