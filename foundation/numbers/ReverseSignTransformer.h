#pragma once

#include "foundation/numbers/ValueTransformer.h"

// The sign of an amount reversed, both ways, as a decimal: the billing figures show money
// received as positive. None, and anything that is not a number, gives none.
class ReverseSignTransformer : public ValueTransformer
{
public:
    static const QString Name; // "ReverseSignTransformer"

    QMetaType transformedValueClass() const override;
    bool allowsReverseTransformation() const override { return true; }
    QVariant transformedValue(const QVariant &value) const override;
    QVariant reverseTransformedValue(const QVariant &value) const override;
};
