#pragma once

#include "foundation/numbers/NumberFormatter.h"

// Percent fields: the value is in percent points (8.25 means 8.25 %), shown with
// three decimals ("8.250%"); typed text reads with or without the percent sign.
// Values read are floats.
class ZYRFPercentNumberFormatter : public NumberFormatter
{
public:
    ZYRFPercentNumberFormatter();

    QString stringForObjectValue(const QVariant &value) const override;
    bool getObjectValue(QVariant *value, QStringView text, TextRange *range = nullptr) const override;
};
