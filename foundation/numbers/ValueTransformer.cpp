/*
 * Keeps one table of value transformers by name, filled with the two built-in ones on first use,
 * and supplies the default reverse conversion, which changes nothing.
 */
#include "foundation/numbers/ValueTransformer.h"

#include "foundation/numbers/ReverseSignTransformer.h"
#include "foundation/numbers/ZYRFNegateDecimalNumberTransformer.h"

#include <QtCore/QHash>

namespace {
QHash<QString, std::shared_ptr<ValueTransformer>> &namedTransformers()
{
    // Built by the first caller, even one that registers, so the built-in entries come first and a
    // registration under one of their names replaces them.
    static QHash<QString, std::shared_ptr<ValueTransformer>> transformers = [] {
        QHash<QString, std::shared_ptr<ValueTransformer>> builtIn;
        builtIn.insert(ZYRFNegateDecimalNumberTransformer::Name, std::make_shared<ZYRFNegateDecimalNumberTransformer>());
        builtIn.insert(ReverseSignTransformer::Name, std::make_shared<ReverseSignTransformer>());
        return builtIn;
    }();
    return transformers;
}
} // namespace

QVariant ValueTransformer::reverseTransformedValue(const QVariant &value) const
{
    return value;
}

void ValueTransformer::setValueTransformer(std::shared_ptr<ValueTransformer> transformer, const QString &name)
{
    if (transformer)
        namedTransformers().insert(name, std::move(transformer));
    else
        namedTransformers().remove(name);
}

std::shared_ptr<ValueTransformer> ValueTransformer::valueTransformerForName(const QString &name)
{
    // An unknown name gives a null pointer and adds no entry.
    return namedTransformers().value(name);
}
