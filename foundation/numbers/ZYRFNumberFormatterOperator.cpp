/*
 * Describes one operator of an expression: how many operands it takes, what stands in for an
 * untyped left one, and how it computes. The evaluator asks for the default when it meets the
 * operator and applies it once the right operand is known. A missing operand comes back as no
 * result and failed arithmetic as a value that is not finite, so the caller can tell them apart.
 */
#include "foundation/numbers/ZYRFNumberFormatterOperator.h"

#include "foundation/numbers/Decimal.h"

#include <limits>

namespace {
double toDouble(const QVariant &number)
{
    if (number.metaType() == QMetaType::fromType<Decimal>())
        return number.value<Decimal>().toDouble();
    return number.toDouble();
}
} // namespace

ZYRFNumberFormatterOperator::ZYRFNumberFormatterOperator(qint32 type)
    : m_type(type)
{
}

int ZYRFNumberFormatterOperator::numberOfOpperands() const
{
    return m_type == Group ? 1 : 2;
}

std::optional<QVariant> ZYRFNumberFormatterOperator::defaultOpperand(bool decimalMode) const
{
    switch (m_type) {
    case Add:
    case Subtract:
        // The default matches the mode because a single double operand would move the calculation
        // from Decimal to double.
        return decimalMode ? QVariant::fromValue(Decimal()) : QVariant(0.0);
    case Multiply:
        return decimalMode ? QVariant::fromValue(Decimal::one()) : QVariant(1.0);
    default:
        return std::nullopt;
    }
}

std::optional<QVariant> ZYRFNumberFormatterOperator::numberByPerformingOperationLeft(const std::optional<QVariant> &left,
                                                                                     const std::optional<QVariant> &right) const
{
    // A group passes its single operand through; the formatter hands it over as the right one.
    if (m_type == Group)
        return left ? left : right;
    if (!left || !right)
        return std::nullopt;

    const QMetaType decimalType = QMetaType::fromType<Decimal>();
    if (left->metaType() == decimalType && right->metaType() == decimalType) {
        const Decimal a = left->value<Decimal>();
        const Decimal b = right->value<Decimal>();
        // Platform default: plain rounding at full precision, errors give not-a-number.
        const DecimalBehavior behavior{Decimal::RoundingMode::Plain, DecimalBehavior::NoScale, DecimalBehavior::OnError::ReturnNaN};
        switch (m_type) {
        case Add:
            return QVariant::fromValue(a.add(b, behavior));
        case Subtract:
            return QVariant::fromValue(a.subtract(b, behavior));
        case Multiply:
            return QVariant::fromValue(a.multiply(b, behavior));
        // Group has returned above, so of the named types only Divide gets here.
        default:
            return QVariant::fromValue(a.divide(b, behavior));
        }
    }

    const double a = toDouble(*left);
    const double b = toDouble(*right);
    switch (m_type) {
    case Add:
        return QVariant(a + b);
    case Subtract:
        return QVariant(a - b);
    case Multiply:
        return QVariant(a * b);
    default:
        // Covers 0/0 and 5/0 alike; an overflow in the cases above stays an infinity, which the
        // formatter refuses too.
        return QVariant(b == 0 ? std::numeric_limits<double>::quiet_NaN() : a / b);
    }
}
