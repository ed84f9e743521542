/*
 * Holds a message's type and parameters; an error travels as one more parameter, wrapped in an
 * ArchivedError so that it can be archived with the rest.
 */
#include "foundation/net/ZYRFMessage.h"

#include "foundation/plist/ArchivedError.h"

using namespace Qt::StringLiterals;

const QString ZYRFMessage::ErrorParameterKey = u"kZYRFMessageErrorParamterKey"_s;

ZYRFMessage::ZYRFMessage(quint16 type)
    : m_type(type)
{
}

ZYRFMessage::ZYRFMessage(quint16 type, const QVariantMap &parameters)
    : m_type(type)
    , m_parameters(parameters)
{
}

ZYRFMessage ZYRFMessage::messageWithError(const Error &error)
{
    ZYRFMessage message(ErrorMessageType);
    message.setError(error);
    return message;
}

QVariant ZYRFMessage::parameterForKey(const QString &key) const
{
    return m_parameters.value(key);
}

void ZYRFMessage::setParameter(const QVariant &value, const QString &key)
{
    m_parameters.insert(key, value);
}

std::optional<Error> ZYRFMessage::error() const
{
    // A missing key or a value of another kind gives a null pointer at one of the two casts, and
    // so no error.
    const auto archived = std::dynamic_pointer_cast<ArchivedError>(m_parameters.value(ErrorParameterKey).value<ArchivablePtr>());
    return archived ? archived->error() : std::nullopt;
}

// Replaces an earlier error but leaves the type alone, so isErrorMessage() may still be false.
void ZYRFMessage::setError(const Error &error)
{
    ArchivedError::registerClass();
    setParameter(QVariant::fromValue(ArchivablePtr(std::make_shared<ArchivedError>(error))), ErrorParameterKey);
}
