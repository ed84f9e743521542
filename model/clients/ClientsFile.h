#pragma once

#include <QString>

// Why the client list would refuse the clients file at the path, or empty when it reads
// it: a missing file, one that is not a property list, or one of the wrong shape.
QString clientsFileError(const QString &path);
