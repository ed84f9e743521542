/*
 * Describes a service's password by attributes held in the base class, and derives a service
 * string and a key string from them. Both strings are built on each call, so they follow later
 * changes to kind or account.
 */
#include "foundation/security/ZYRFKeychainGenericPassword.h"

#include <QUrl>

using namespace Qt::StringLiterals;

const QString ZYRFKeychainGenericPassword::kServiceAttribute = u"service"_s;
const QString ZYRFKeychainGenericPassword::kKindAttribute = u"kind"_s;
const QString ZYRFKeychainGenericPassword::kAccountAttribute = u"account"_s;

ZYRFKeychainGenericPassword::ZYRFKeychainGenericPassword(const QString &identifierString)
    : ZYRFKeychainItem(ItemClass::GenericPassword, {{kServiceAttribute, identifierString}, {kKindAttribute, QString()}, {kAccountAttribute, QString()}})
{
}

QString ZYRFKeychainGenericPassword::service() const
{
    return valueForKey(kServiceAttribute).toString();
}

QString ZYRFKeychainGenericPassword::kind() const
{
    return valueForKey(kKindAttribute).toString();
}

void ZYRFKeychainGenericPassword::setKind(const QString &kind)
{
    setAttribute(kKindAttribute, kind);
}

QString ZYRFKeychainGenericPassword::account() const
{
    return valueForKey(kAccountAttribute).toString();
}

void ZYRFKeychainGenericPassword::setAccount(const QString &account)
{
    setAttribute(kAccountAttribute, account);
}

QString ZYRFKeychainGenericPassword::keychainService() const
{
    return service();
}

// Kind "a/b" with account "c" gives "a%2Fb/c", while kind "a" with account "b/c" gives "a/b/c".
// The first slash is therefore the separator, even if the account holds slashes.
QString ZYRFKeychainGenericPassword::keychainKey() const
{
    // The encoded kind holds no slash, so kind and account stay apart.
    return QString::fromLatin1(QUrl::toPercentEncoding(kind())) + u'/' + account();
}
