#include "foundation/DebugLog.h"

#include "foundation/Logging.h"

void ZYRFDebugLog(const QString &message)
{
    qCInfo(lcFoundation).noquote() << message;
}

void ZYRFConditionalLog(const QString &defaultsKey, const QString &message, const Defaults &defaults)
{
    if (defaults.boolForKey(defaultsKey))
        ZYRFDebugLog(message);
}
