#pragma once

#include "foundation/numbers/NumberFormatter.h"
#include "foundation/numbers/ZYRFNumberFormatterOperator.h"

#include <QtCore/QList>

// Number fields' formatter: reads a number in its own style, the decimal style or
// spelled out, and, when allowExpressions is set, small arithmetic such as 3*45+12
// or [2+3]*4, evaluated strictly left to right. Formatters made in code allow
// expressions; those described by interface files turn them off.
class ZYRFNumberFormatter : public NumberFormatter
{
public:
    ZYRFNumberFormatter();

    bool allowExpressions() const { return m_allowExpressions; }
    void setAllowExpressions(bool allow) { m_allowExpressions = allow; }

    bool getObjectValue(QVariant *value, QStringView text, TextRange *range = nullptr) const override;
    // The number reader: own style, then decimal, then spelled out.
    bool getObjectValueBase(QVariant *value, QStringView text, TextRange *range = nullptr) const;
    bool isPartialStringValid(QStringView partial) const override;
    bool isPartialStringValidBase(QStringView partial) const;
    // Succeeds with no value for an empty text. A sign at the start or right after an
    // operator belongs to the number that follows; division by zero fails the read.
    bool getExpressionValue(QVariant *value, QStringView text, TextRange *range = nullptr) const;

    bool pushLeftDefaultOperandForOpperator(const ZYRFNumberFormatterOperator &op, QList<QVariant> &values) const;
    // Reduces for an incoming operator (none at the end of the text) and pushes it.
    // False when an operator finds no value left or yields no finite number.
    bool proccessOperator(const ZYRFNumberFormatterOperator *incoming, QList<QVariant> &values, QList<ZYRFNumberFormatterOperator> &operators) const;
    bool proccessEndGroupWithValues(QList<QVariant> &values, QList<ZYRFNumberFormatterOperator> &operators) const;

private:
    bool m_allowExpressions = true;
};
