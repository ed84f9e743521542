#pragma once

#include "foundation/Hook.h"

#include <QString>

// Asked when a service shows a certificate never seen for it, before anything is sent to
// it: whether to trust that certificate from now on. The default asks through
// UserInterfaceServices with the "Don't Connect" button first, so that callers without a
// user (the server, tests, scripts) refuse; the client's windows install a question of
// their own.
class NetTrustQuestion : public Hook<NetTrustQuestion>
{
public:
    struct Service
    {
        QString host;
        quint16 port = 0;
        // The name it was found under by browsing; empty for a fixed address.
        QString name;
        // SHA-256, as NetTrustStore::fingerprint writes it.
        QString fingerprint;
    };

    virtual ~NetTrustQuestion() = default;
    virtual bool trustNewService(const Service &service) const;

    // The question's title and text, for whichever window asks it.
    static QString title();
    static QString text(const Service &service);
};
