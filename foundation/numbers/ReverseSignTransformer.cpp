#include "foundation/numbers/ReverseSignTransformer.h"

#include "foundation/numbers/Decimal.h"
#include "foundation/numbers/DecimalUtils.h"
#include "foundation/numbers/NumberVariant.h"

using namespace Qt::StringLiterals;

const QString ReverseSignTransformer::Name = u"ReverseSignTransformer"_s;

QMetaType ReverseSignTransformer::transformedValueClass() const
{
    return QMetaType::fromType<Decimal>();
}

QVariant ReverseSignTransformer::transformedValue(const QVariant &value) const
{
    // A text or a flag is no amount: it would read as zero, or as whatever digits it began with.
    const bool decimal = value.metaType() == QMetaType::fromType<Decimal>();
    if (!decimal && (!isNumber(value) || value.typeId() == QMetaType::Bool))
        return {};
    const Decimal number = decimal ? value.value<Decimal>() : makeDecimalFromNumber(value);
    if (number.isNaN())
        return {};
    return QVariant::fromValue(-number);
}

QVariant ReverseSignTransformer::reverseTransformedValue(const QVariant &value) const
{
    return transformedValue(value);
}
