#pragma once

#include "foundation/security/ZYRFKeychainItem.h"

#include <QUrl>

// A password kept for a server: protocol, server, port and path of a web
// address, told apart by account (the address's user name).
class ZYRFKeychainInternetPassword : public ZYRFKeychainItem
{
public:
    static const QString kProtocolAttribute;
    static const QString kServerAttribute;
    static const QString kPortAttribute;
    static const QString kPathAttribute;
    static const QString kAccountAttribute;

    // The address's password, query and fragment are not part of the item.
    explicit ZYRFKeychainInternetPassword(const QUrl &url);

    QString protocol() const;
    QString server() const;
    int port() const; // -1 when the address names none
    QString path() const;
    QString account() const;
    void setAccount(const QString &account);

protected:
    QString keychainService() const override;
    QString keychainKey() const override;
};
