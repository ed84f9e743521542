#pragma once

#include <QtCore/QVariant>

#include <optional>

// One pending operator of an arithmetic expression. Operands and results are
// Decimal or double QVariants.
class ZYRFNumberFormatterOperator
{
public:
    enum Type : qint32 { Add = 0, Subtract = 1, Multiply = 2, Divide = 3, Group = 4 };

    explicit ZYRFNumberFormatterOperator(qint32 type);

    qint32 type() const { return m_type; }
    int numberOfOpperands() const;
    // The left operand an operator takes when none was typed: 0 for "+" and "-",
    // 1 for "*", none for "/" and "[".
    std::optional<QVariant> defaultOpperand(bool decimalMode) const;
    // No result when an operand is missing. Decimal arithmetic when both operands are
    // Decimal, else double; a result that is not a finite number (division by zero,
    // overflow) is not-a-number, for the caller to refuse.
    std::optional<QVariant> numberByPerformingOperationLeft(const std::optional<QVariant> &left, const std::optional<QVariant> &right) const;

private:
    qint32 m_type;
};
