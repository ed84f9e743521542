#pragma once

#include "foundation/Error.h"

#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <optional>

// One request or reply of the framed message service: a type and named parameters.
class ZYRFMessage
{
public:
    // The type of an error message (all bits set).
    static constexpr quint16 ErrorMessageType = 65535;
    static const QString ErrorParameterKey; // "kZYRFMessageErrorParamterKey"

    explicit ZYRFMessage(quint16 type = 0);
    ZYRFMessage(quint16 type, const QVariantMap &parameters);
    static ZYRFMessage messageWithError(const Error &error);

    quint16 messageType() const { return m_type; }
    QVariant parameterForKey(const QString &key) const;
    void setParameter(const QVariant &value, const QString &key);
    QVariantMap parameters() const { return m_parameters; }

    std::optional<Error> error() const;
    void setError(const Error &error);
    bool isErrorMessage() const { return m_type == ErrorMessageType; }

private:
    quint16 m_type;
    QVariantMap m_parameters;
};
