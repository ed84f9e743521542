/*
 * Answers every lookup with an empty name and logs nothing.
 */
#include "model/hooks/ClientListHooks.h"

QString ClientListHooks::clientName(const QString &) const
{
    return {};
}
