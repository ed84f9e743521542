/*
 * Turns a number into its Decimal negation in either direction, passing missing values through
 * untouched.
 */
#include "foundation/numbers/ZYRFNegateDecimalNumberTransformer.h"

#include "foundation/numbers/CurrencyText.h"
#include "foundation/numbers/DecimalUtils.h"

using namespace Qt::StringLiterals;

const QString ZYRFNegateDecimalNumberTransformer::Name = u"ZYRFNegateDecimalNumberTransformer"_s;

QMetaType ZYRFNegateDecimalNumberTransformer::transformedValueClass() const
{
    return QMetaType::fromType<Decimal>();
}

QVariant ZYRFNegateDecimalNumberTransformer::transformedValue(const QVariant &value) const
{
    // A missing value stays missing rather than becoming zero.
    if (!value.isValid() || value.isNull())
        return value;
    return QVariant::fromValue(zyrfDecimalNumberByNegatingNumber(makeDecimalFromNumber(value)));
}

QVariant ZYRFNegateDecimalNumberTransformer::reverseTransformedValue(const QVariant &value) const
{
    // Negation undoes itself, so the same path serves: 12.5 becomes -12.5 and comes back as 12.5,
    // now a Decimal even if it began as a double.
    return transformedValue(value);
}
