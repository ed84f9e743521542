/*
 * Describes a password for a URL by splitting the URL into attributes held in the base class, then
 * joins them again into a service string, with the account as the key. Accounts on the same
 * address thus share a service and differ by key.
 */
#include "foundation/security/ZYRFKeychainInternetPassword.h"

using namespace Qt::StringLiterals;

const QString ZYRFKeychainInternetPassword::kProtocolAttribute = u"protocol"_s;
const QString ZYRFKeychainInternetPassword::kServerAttribute = u"server"_s;
const QString ZYRFKeychainInternetPassword::kPortAttribute = u"port"_s;
const QString ZYRFKeychainInternetPassword::kPathAttribute = u"path"_s;
const QString ZYRFKeychainInternetPassword::kAccountAttribute = u"account"_s;

// Scheme and host are lowered so that spellings differing in case give the same attributes. The
// port is -1 if the URL names none; password, query and fragment are not taken over.
ZYRFKeychainInternetPassword::ZYRFKeychainInternetPassword(const QUrl &url)
    : ZYRFKeychainItem(ItemClass::InternetPassword,
                       {{kProtocolAttribute, url.scheme().toLower()},
                        {kServerAttribute, url.host().toLower()},
                        {kPortAttribute, url.port()},
                        {kPathAttribute, url.path()},
                        {kAccountAttribute, url.userName()}})
{
}

QString ZYRFKeychainInternetPassword::protocol() const
{
    return valueForKey(kProtocolAttribute).toString();
}

QString ZYRFKeychainInternetPassword::server() const
{
    return valueForKey(kServerAttribute).toString();
}

int ZYRFKeychainInternetPassword::port() const
{
    return valueForKey(kPortAttribute).toInt();
}

QString ZYRFKeychainInternetPassword::path() const
{
    return valueForKey(kPathAttribute).toString();
}

QString ZYRFKeychainInternetPassword::account() const
{
    return valueForKey(kAccountAttribute).toString();
}

void ZYRFKeychainInternetPassword::setAccount(const QString &account)
{
    setAttribute(kAccountAttribute, account);
}

QString ZYRFKeychainInternetPassword::keychainService() const
{
    QUrl address;
    address.setScheme(protocol());
    address.setHost(server());
    address.setPort(port());
    address.setPath(path());
    return address.toString(QUrl::FullyEncoded);
}

QString ZYRFKeychainInternetPassword::keychainKey() const
{
    return account();
}
