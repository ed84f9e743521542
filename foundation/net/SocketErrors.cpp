/*
 * Translates Qt's socket errors into errno numbers, keeping the caller's description as the text.
 */
#include "foundation/net/SocketErrors.h"

#include <cerrno>

Error posixErrorForSocket(QAbstractSocket::SocketError error, const QString &description)
{
    // Stands for errors without a case below, such as a failed TLS handshake, so the result always
    // carries a real error number.
    int number = EIO;
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError:
        number = ECONNREFUSED;
        break;
    case QAbstractSocket::RemoteHostClosedError:
        number = ECONNRESET;
        break;
    // No errno value describes a failed name lookup; an unreachable host comes closest.
    case QAbstractSocket::HostNotFoundError:
        number = EHOSTUNREACH;
        break;
    case QAbstractSocket::SocketAccessError:
        number = EACCES;
        break;
    case QAbstractSocket::SocketResourceError:
        number = ENOBUFS;
        break;
    case QAbstractSocket::SocketTimeoutError:
        number = ETIMEDOUT;
        break;
    case QAbstractSocket::NetworkError:
        number = ENETUNREACH;
        break;
    case QAbstractSocket::AddressInUseError:
        number = EADDRINUSE;
        break;
    default:
        break;
    }
    return Error(Error::Domain::Posix, number, description);
}
