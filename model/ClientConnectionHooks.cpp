#include "model/ClientConnectionHooks.h"

#include "model/Logging.h"

bool ClientConnectionHooks::accountActivityWithId(const QString &activityIdentifier, const QVariant &, const QString &key, const QString &) const
{
    qCInfo(lcModel).noquote() << "no connection to send" << key << "of" << activityIdentifier;
    return false;
}
