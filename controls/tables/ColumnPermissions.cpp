/*
 * Allows every column, as the default that installed rules override.
 */
#include "controls/tables/ColumnPermissions.h"

bool ColumnPermissions::mayShowColumn(const QString &) const
{
    return true;
}
