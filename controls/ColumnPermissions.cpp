/*
 * Lets every column be shown, whatever string is passed in.
 */
#include "controls/ColumnPermissions.h"

bool ColumnPermissions::mayShowColumn(const QString &) const
{
    return true;
}
