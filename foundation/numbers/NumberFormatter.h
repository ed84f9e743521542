#pragma once

#include "foundation/text/TextRange.h"

#include <QtCore/QLocale>
#include <QtCore/QString>
#include <QtCore/QVariant>

#include <memory>
#include <optional>

// Number text of a locale in one style, both ways, over ICU. Values are Decimal when
// generatesDecimalNumbers() is set, else double. Reading is lenient about white
// space, grouping and the currency symbol.
class NumberFormatter
{
public:
    enum class Style { NoStyle, Decimal, Currency, Percent, SpellOut };

    // Takes the current locale.
    NumberFormatter();
    virtual ~NumberFormatter();
    NumberFormatter(const NumberFormatter &) = delete;
    NumberFormatter &operator=(const NumberFormatter &) = delete;

    Style numberStyle() const;
    void setNumberStyle(Style style);
    QLocale locale() const;
    void setLocale(const QLocale &locale);
    virtual bool generatesDecimalNumbers() const;
    void setGeneratesDecimalNumbers(bool generates);
    // Overrides of the locale's data; unset means the locale's own.
    void setCurrencySymbol(const QString &symbol);
    void setNegativePrefix(const QString &prefix);
    void setNegativeSuffix(const QString &suffix);
    // At least this many digits after the decimal separator (the maximum grows to match).
    void setMinimumFractionDigits(int digits);

    // Text of a Decimal, double or integer; empty for anything else.
    virtual QString stringForObjectValue(const QVariant &value) const;
    // Without a range the whole text, white space around it aside, must be a number.
    // With one, reads the longest number at range->location within the range and sets
    // range->length to what it read. Not-a-number and infinities are never read, nor
    // numbers longer than a thousand characters.
    virtual bool getObjectValue(QVariant *value, QStringView text, TextRange *range = nullptr) const;
    // Whether a text being typed can still become a number in this style (operator
    // characters of field arithmetic included).
    virtual bool isPartialStringValid(QStringView partial) const;

protected:
    QString formatInStyle(Style style, const QVariant &value) const;
    bool readInStyle(Style style, QVariant *value, QStringView text, TextRange *range) const;
    bool isPartialStringValidInStyle(Style style, QStringView partial) const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};
