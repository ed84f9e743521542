#pragma once

#include <QtCore/QMetaType>
#include <QtCore/QString>
#include <QtCore/QVariant>

#include <memory>

// Converts values for a binding, one way or both; transformers are found by name.
class ValueTransformer
{
public:
    virtual ~ValueTransformer() = default;

    virtual QMetaType transformedValueClass() const = 0;
    virtual bool allowsReverseTransformation() const = 0;
    virtual QVariant transformedValue(const QVariant &value) const = 0;
    // The value itself unless the transformer allows the reverse direction.
    virtual QVariant reverseTransformedValue(const QVariant &value) const;

    // Replaces the transformer of that name; a null transformer removes it.
    static void setValueTransformer(std::shared_ptr<ValueTransformer> transformer, const QString &name);
    // The transformers of this library are registered before the first look-up.
    static std::shared_ptr<ValueTransformer> valueTransformerForName(const QString &name);
};
