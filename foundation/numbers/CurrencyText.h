#pragma once

#include "foundation/numbers/Decimal.h"

#include <QtCore/QString>
#include <QtCore/QVariant>

#include <optional>

// Reads a user-typed amount whatever its grouping and decimal marks ("$1,234.56",
// "1.234,56", "1'234.56", "1 234,56"). Never fails: empty, blank, symbol-only and
// unreadable texts give zero.
Decimal decimalNumberFromCurrencyString(const QString &text);

// A money amount the user typed into a field: read as decimalNumberFromCurrencyString
// reads it, then rounded plain to the currency's fraction digits, so that what is stored
// is what is shown. Nothing when the text is no number: empty or blank, without a digit,
// or with letters or other characters than digits, marks, signs and currency symbols.
std::optional<Decimal> typedCurrencyAmount(const QString &text);

// The amount as currency text and back: what the user sees, at the currency's precision.
Decimal atCurrencyPrecision(const Decimal &amount);

// Currency text of the current locale without currency symbol, "-" for negatives
// ("-1,234.50" in en_US). Goes through double, as amounts are shown.
QString localizedString(const Decimal &amount);

// The decimal's own text without trailing zeros ("12.5", "-3"): point, no grouping.
QString plainDecimalText(const Decimal &amount);

// "%.2f" of the amount: point, two decimals, no grouping.
QString stringRepresentation(const Decimal &amount);

// "(%.1f) " of a quantity as the current locale writes numbers: the start of the time
// texts that include a quantity ("(2.5) 01:30", "(2,5) 01:30" in de_DE).
QString localizedQuantityPrefix(double quantity);

// Currency text of the current locale with symbol and its negative form.
QString formattedCurrencyValue(double amount);
