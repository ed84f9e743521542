/*
 * Makes identifiers from random UUIDs, converting Qt's lower-case digits to upper case.
 */
#include "foundation/objects/UniqueIdentifier.h"

#include <QUuid>

QString generateUniqueId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}
