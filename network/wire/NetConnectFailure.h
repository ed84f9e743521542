#pragma once

#include <QString>

// Why the client could not connect to the data service or log in to it, with the words its
// user reads: each kind asks the user for something else (another address, the server
// started, a password typed again).
struct NetConnectFailure
{
    enum class Kind {
        None,
        // No host name or address to connect to.
        NoAddress,
        UnknownHost,
        // Nothing listens at the port.
        Refused,
        TimedOut,
        // Any other failure of the network on the way.
        Unreachable,
        // Something answered, but no TLS handshake came of it.
        Handshake,
        // The user did not trust a certificate shown for the first time.
        CertificateNotTrusted,
        // The service shows another certificate than the one trusted before.
        CertificateChanged,
        // The connection stood, but the service did not answer the login.
        NoAnswer,
        LoginCancelled,
        LoginRefused,
        // Servers on the local network cannot be looked for.
        NoDiscovery,
    };

    Kind kind = Kind::None;
    QString text;

    bool failed() const { return kind != Kind::None; }
};
