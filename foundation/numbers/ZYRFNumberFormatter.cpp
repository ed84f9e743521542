/*
 * Turns typed text into a number, either by trying styles in turn or by evaluating a small
 * expression with a stack of values and a stack of pending operators. The expression reader scans
 * from left to right, hands numbers to the style reader and lets an incoming operator first settle
 * the ones already waiting, so 2+3*4 gives 20. Brackets hold that settling back until they close.
 * Both stacks belong to one call, so nothing of an expression outlives the read.
 */
#include "foundation/numbers/ZYRFNumberFormatter.h"

#include "foundation/numbers/Decimal.h"

#include <cmath>

namespace {

int operatorType(QChar c)
{
    switch (c.unicode()) {
    case u'+':
        return ZYRFNumberFormatterOperator::Add;
    case u'-':
        return ZYRFNumberFormatterOperator::Subtract;
    case u'*':
        return ZYRFNumberFormatterOperator::Multiply;
    case u'/':
        return ZYRFNumberFormatterOperator::Divide;
    case u'[':
        return ZYRFNumberFormatterOperator::Group;
    default:
        return -1;
    }
}

bool isFiniteNumber(const QVariant &number)
{
    if (number.metaType() == QMetaType::fromType<Decimal>())
        return !number.value<Decimal>().isNaN();
    return std::isfinite(number.toDouble());
}

// Applies the operator on top of the stack; false when no value is left for it or
// its result is not a finite number.
bool applyTop(QList<QVariant> &values, QList<ZYRFNumberFormatterOperator> &operators)
{
    const ZYRFNumberFormatterOperator op = operators.takeLast();
    if (values.isEmpty())
        return false;
    // The operand typed last is on top: for 10-3 this takes 3 and leaves 10 below.
    const std::optional<QVariant> right = values.takeLast();
    std::optional<QVariant> left;
    if (op.numberOfOpperands() == 2 && !values.isEmpty())
        left = values.takeLast();
    const std::optional<QVariant> result = op.numberByPerformingOperationLeft(left, right);
    // A missing left operand is no failure here but uses up the right one: 5+[ ends with no
    // values, which getExpressionValue then refuses.
    if (result) {
        if (!isFiniteNumber(*result))
            return false;
        values.append(*result);
    }
    return true;
}

} // namespace

ZYRFNumberFormatter::ZYRFNumberFormatter() = default;

bool ZYRFNumberFormatter::getObjectValue(QVariant *value, QStringView text, TextRange *range) const
{
    if (m_allowExpressions)
        return getExpressionValue(value, text, range);
    return getObjectValueBase(value, text, range);
}

bool ZYRFNumberFormatter::getObjectValueBase(QVariant *value, QStringView text, TextRange *range) const
{
    // The first style that succeeds wins, even if a later one could read more. Each try gets its
    // own copy of the range, so the caller's changes only on success.
    for (Style style : {numberStyle(), Style::Decimal, Style::SpellOut}) {
        TextRange attempt = range ? *range : TextRange();
        if (readInStyle(style, value, text, range ? &attempt : nullptr)) {
            if (range)
                *range = attempt;
            return true;
        }
    }
    return false;
}

bool ZYRFNumberFormatter::isPartialStringValid(QStringView partial) const
{
    return isPartialStringValidBase(partial);
}

bool ZYRFNumberFormatter::isPartialStringValidBase(QStringView partial) const
{
    for (Style style : {numberStyle(), Style::Decimal, Style::SpellOut}) {
        if (isPartialStringValidInStyle(style, partial))
            return true;
    }
    return false;
}

bool ZYRFNumberFormatter::getExpressionValue(QVariant *value, QStringView text, TextRange *range) const
{
    const TextRange bounds = TextRange::within(range, text.size());
    if (!bounds.isValid())
        return false;
    const qsizetype start = bounds.location;
    qsizetype end = bounds.end();
    // Blanks typed around an expression are no part of it ("5 ").
    while (end > start && text[end - 1].isSpace())
        --end;

    QList<QVariant> values;
    values.reserve(10);
    QList<ZYRFNumberFormatterOperator> operators;
    operators.reserve(5);
    // True while a finished value stands just before pos; it tells the minus of 10-3 from the sign
    // in 5*-3.
    bool valueFlag = false;
    bool ok = true;
    qsizetype pos = start;

    // Reads a number at `from`; on success pushes it and moves past it.
    auto readNumber = [&](qsizetype from) {
        // Passing a range makes the reader stop after the longest number, so 3*45 yields 3 and
        // leaves the rest to the loop. Cutting the text only at its end keeps offsets valid.
        TextRange read{from, end - from};
        QVariant number;
        if (!getObjectValueBase(&number, text.first(end), &read))
            return false;
        values.append(number);
        pos = read.end();
        valueFlag = true;
        return true;
    };

    while (ok && pos < end) {
        qsizetype p = pos;
        while (p < end && text[p].isSpace())
            ++p;
        if (p == end) {
            getObjectValueBase(value, text, range);
            ok = false;
            break;
        }
        const QChar c = text[p];
        int type = operatorType(c);
        if (type == ZYRFNumberFormatterOperator::Add || type == ZYRFNumberFormatterOperator::Subtract) {
            // A sign that no value precedes belongs to the number after it: 5*-3 is -15.
            if (!valueFlag && readNumber(p))
                continue;
        }
        if (type >= 0) {
            pos = p + 1;
            const ZYRFNumberFormatterOperator op(type);
            // With no value before it, an operator gets a default left operand: in -[2] the sign
            // starts no number, so it becomes 0-2. A division has no default and is skipped, so /5
            // reads as 5.
            const bool dropped = !valueFlag && !pushLeftDefaultOperandForOpperator(op, values);
            if (!dropped && !proccessOperator(&op, values, operators))
                ok = false;
            valueFlag = false;
        } else if (c == u']') {
            pos = p + 1;
            ok = proccessEndGroupWithValues(values, operators);
            valueFlag = true;
        } else if (valueFlag) {
            // Two values with no operator between them, as in [5]6, fail the read.
            getObjectValueBase(value, text, range);
            ok = false;
        } else {
            ok = readNumber(pos);
        }
    }

    if (ok) {
        // An operator still waiting for its right side is dropped: 5+ gives 5.
        if (!valueFlag && !operators.isEmpty())
            operators.removeLast();
        // An unclosed group settles here to the value inside it, so [2+3 gives 5.
        ok = proccessOperator(nullptr, values, operators);
    }
    // Only the empty text has no value; operators that consumed every value fail.
    if (!ok || (values.isEmpty() && end > start))
        return false;
    if (value)
        *value = values.isEmpty() ? QVariant() : values.last();
    // Trailing blanks cut off above still count as read, so "5 " reports a length of 2.
    if (range)
        range->length = (pos >= end ? bounds.end() : pos) - start;
    return true;
}

bool ZYRFNumberFormatter::pushLeftDefaultOperandForOpperator(const ZYRFNumberFormatterOperator &op, QList<QVariant> &values) const
{
    if (op.numberOfOpperands() == 1)
        return true;
    const std::optional<QVariant> operand = op.defaultOpperand(generatesDecimalNumbers());
    if (!operand)
        return false;
    values.append(*operand);
    return true;
}

bool ZYRFNumberFormatter::proccessOperator(const ZYRFNumberFormatterOperator *incoming, QList<QVariant> &values,
                                           QList<ZYRFNumberFormatterOperator> &operators) const
{
    while (!operators.isEmpty()) {
        // An opening bracket settles nothing: in 2*[3+4] the multiplication must wait for 7, and
        // run now it would use up the 2 without a result. A waiting bracket likewise shields what
        // lies below it.
        if (incoming && (operators.last().type() == ZYRFNumberFormatterOperator::Group || incoming->type() == ZYRFNumberFormatterOperator::Group))
            break;
        if (!applyTop(values, operators))
            return false;
    }
    if (incoming)
        operators.append(*incoming);
    return true;
}

bool ZYRFNumberFormatter::proccessEndGroupWithValues(QList<QVariant> &values, QList<ZYRFNumberFormatterOperator> &operators) const
{
    while (!operators.isEmpty() && operators.last().type() != ZYRFNumberFormatterOperator::Group) {
        if (!applyTop(values, operators))
            return false;
    }
    // Removes the opening bracket. A ] without one has just settled everything so far, so 2+3]*4
    // gives 20.
    if (!operators.isEmpty())
        operators.removeLast();
    return true;
}
