/*
 * Translates an Error to and from three archive keys: domain name, code and user information. One
 * table maps the domains both ways. Decoding checks the type of the user information and the range
 * of the code before it stores an error, so a rejected archive leaves the object as it was.
 */
#include "foundation/plist/ArchivedError.h"

#include "foundation/plist/KeyedArchiver.h"
#include "foundation/plist/KeyedUnarchiver.h"

#include <limits>

using namespace Qt::StringLiterals;

namespace {

const QString kDomainKey = u"NSDomain"_s;
const QString kCodeKey = u"NSCode"_s;
const QString kUserInfoKey = u"NSUserInfo"_s;

struct DomainName
{
    Error::Domain domain;
    QString name;
};

// Encoding searches by domain and decoding by name, so each domain and each name must stand in one
// row only.
const DomainName kDomainNames[] = {
    {Error::Domain::General, u"NSCocoaErrorDomain"_s}, {Error::Domain::Url, u"NSURLErrorDomain"_s},
    {Error::Domain::Xml, u"NSXMLParserErrorDomain"_s}, {Error::Domain::Stream, u"NSStreamErrorDomain"_s},
    {Error::Domain::Posix, u"NSPOSIXErrorDomain"_s},   {Error::Domain::NetServices, u"NSNetServicesErrorDomain"_s},
};

} // namespace

const QString ArchivedError::ClassName = u"NSError"_s;

ArchivedError::ArchivedError(const Error &error)
    : m_error(error)
{
}

void ArchivedError::registerClass()
{
    Archivable::registerClass<ArchivedError>(ClassName);
}

QString ArchivedError::archiveClassName() const
{
    return ClassName;
}

void ArchivedError::encodeWithCoder(KeyedArchiver &coder) const
{
    // An object without an error writes no keys at all.
    if (!m_error)
        return;
    for (const DomainName &entry : kDomainNames) {
        if (entry.domain == m_error->domain())
            coder.encodeString(entry.name, kDomainKey);
    }
    coder.encodeInt(m_error->code(), kCodeKey);
    coder.encodeValue(m_error->userInfo(), kUserInfoKey);
}

bool ArchivedError::initWithCoder(KeyedUnarchiver &coder)
{
    const QString name = coder.decodeString(kDomainKey);
    const qint64 code = coder.decodeInt(kCodeKey);
    const QVariant userInfo = coder.decodeValue(kUserInfoKey);
    // Absent user information is accepted and becomes an empty map below; a present value of
    // another type rejects the archive.
    if (userInfo.isValid() && userInfo.typeId() != QMetaType::QVariantMap)
        return false;
    // Domains this program does not name read as general errors with their code.
    Error::Domain domain = Error::Domain::General;
    for (const DomainName &entry : kDomainNames) {
        if (entry.name == name)
            domain = entry.domain;
    }
    // Checked before the cast to int, which would change the number: 2147483648 is rejected,
    // 2147483647 is kept.
    if (code < std::numeric_limits<int>::min() || code > std::numeric_limits<int>::max())
        return false;
    m_error = Error(domain, int(code), userInfo.toMap());
    return true;
}
