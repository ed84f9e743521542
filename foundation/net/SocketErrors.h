#pragma once

#include "foundation/Error.h"

#include <QAbstractSocket>

// A socket failure as a POSIX-domain error with the matching error number.
Error posixErrorForSocket(QAbstractSocket::SocketError error, const QString &description);
