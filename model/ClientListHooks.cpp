#include "model/ClientListHooks.h"

QString ClientListHooks::clientName(const QString &) const
{
    return {};
}
