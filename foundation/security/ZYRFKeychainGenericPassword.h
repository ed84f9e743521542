#pragma once

#include "foundation/security/ZYRFKeychainItem.h"

// A password kept for a service name, told apart by kind and account.
class ZYRFKeychainGenericPassword : public ZYRFKeychainItem
{
public:
    static const QString kServiceAttribute;
    static const QString kKindAttribute;
    static const QString kAccountAttribute;

    // identifierString names the service.
    explicit ZYRFKeychainGenericPassword(const QString &identifierString);

    QString service() const;
    QString kind() const;
    void setKind(const QString &kind);
    QString account() const;
    void setAccount(const QString &account);

protected:
    QString keychainService() const override;
    QString keychainKey() const override;
};
