#include "foundation/Error.h"

using namespace Qt::StringLiterals;

const QString Error::LocalizedDescriptionKey = u"localizedDescription"_s;
const QString Error::FailingUrlStringKey = u"failingURLString"_s;
const QString Error::StringEncodingKey = u"stringEncoding"_s;

Error::Error(Domain domain, int code, const QVariantMap &userInfo)
    : m_domain(domain)
    , m_code(code)
    , m_userInfo(userInfo)
{
}

Error::Error(Domain domain, int code, const QString &description)
    : Error(domain, code, QVariantMap{{LocalizedDescriptionKey, description}})
{
}

QString Error::localizedDescription() const
{
    const QString description = m_userInfo.value(LocalizedDescriptionKey).toString();
    if (!description.isEmpty())
        return description;
    return u"The operation could not be completed (error %1)."_s.arg(m_code);
}
