#pragma once

#include "foundation/numbers/ValueTransformer.h"

// Shows amounts with the opposite sign (payments are stored negative), both ways.
class ZYRFNegateDecimalNumberTransformer : public ValueTransformer
{
public:
    static const QString Name;

    QMetaType transformedValueClass() const override;
    bool allowsReverseTransformation() const override { return true; }
    QVariant transformedValue(const QVariant &value) const override;
    QVariant reverseTransformedValue(const QVariant &value) const override;
};
