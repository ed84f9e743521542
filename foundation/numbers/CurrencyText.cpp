#include "foundation/numbers/CurrencyText.h"

#include "foundation/numbers/CurrencyRounding.h"
#include "foundation/numbers/DecimalUtils.h"
#include "foundation/numbers/ShownCurrency.h"
#include "foundation/numbers/ZYRLocalizedNumberFormatter.h"

#include <QLocale>

#include <array>
#include <bit>
#include <cmath>
#include <cstdio>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

bool isTrimmed(QChar c)
{
    return c.isSpace() || c.isSymbol();
}

// Grouping marks of current locale data that older data wrote as "'" or U+00A0.
bool isApostrophe(QChar c)
{
    return c == u'\'' || c == u'\u2019';
}

// Formatters follow the current locale and the chosen currency: rebuilt when either changes.
template<typename Formatter, typename Setup>
const Formatter &formatterForCurrentLocale(Setup setup)
{
    thread_local std::unique_ptr<Formatter> formatter;
    thread_local QLocale madeFor;
    thread_local int madeForChoice = 0;
    const QLocale current;
    const int choice = chosenCurrencyGeneration();
    if (!formatter || madeFor != current || madeForChoice != choice) {
        formatter = std::make_unique<Formatter>();
        setup(*formatter);
        madeFor = current;
        madeForChoice = choice;
    }
    return *formatter;
}

} // namespace

Decimal decimalNumberFromCurrencyString(const QString &text)
{
    if (text.isEmpty())
        return Decimal();

    // U+2212 is a symbol and would be trimmed away with the sign it stands for.
    QString source = text;
    source.replace(u'\u2212', u'-');
    qsizetype first = 0;
    qsizetype last = source.size();
    while (first < last && isTrimmed(source[first]))
        ++first;
    while (last > first && isTrimmed(source[last - 1]))
        --last;
    const QString trimmed = source.sliced(first, last - first);
    if (trimmed.isEmpty())
        return Decimal();

    QString copy;
    copy.reserve(trimmed.size());
    for (QChar c : trimmed) {
        // Any space separator, so that U+00A0 and U+202F grouping goes as well.
        if (c != u'$' && c.category() != QChar::Separator_Space)
            copy.append(c);
    }
    if (copy.size() > 3) {
        const qsizetype head = copy.size() - 3;
        QString kept;
        kept.reserve(copy.size());
        for (qsizetype i = 0; i < copy.size(); ++i) {
            if (i >= head || !isApostrophe(copy[i]))
                kept.append(copy[i]);
        }
        copy = kept;
    }

    // The sign stays out of the length rules, so "-1,234" loses its comma like "1,234".
    QString sign;
    if (copy.startsWith(u'-') || copy.startsWith(u'+')) {
        sign = copy.first(1);
        copy.remove(0, 1);
    }
    if (copy.size() > 3) {
        const qsizetype head = copy.size() - 3;
        for (qsizetype i = head; i < copy.size(); ++i) {
            if (copy[i] == u',')
                copy[i] = u'.';
        }
        const bool headHasPoint = copy.first(head).contains(u'.');
        const bool tailHasPoint = copy.sliced(head).contains(u'.');
        QString rebuilt;
        rebuilt.reserve(copy.size());
        for (qsizetype i = 0; i < copy.size(); ++i) {
            const QChar c = copy[i];
            if (i < head && (c == u',' || (c == u'.' && !(headHasPoint && !tailHasPoint))))
                continue;
            rebuilt.append(c);
        }
        copy = rebuilt;
    }

    const Decimal parsed = Decimal::fromString(QString(sign + copy));
    if (!parsed.isNaN() && !parsed.isZero())
        return parsed;

    const Decimal leading = Decimal::fromString(trimmed);
    const double fallback = leading.isNaN() ? 0.0 : leading.toDouble();
    // Beyond a double's range nothing is read, rather than not-a-number.
    return std::isfinite(fallback) ? makeDecimalFromNumber(fallback) : Decimal();
}

std::optional<Decimal> typedCurrencyAmount(const QString &text)
{
    bool digit = false;
    for (const QChar c : text) {
        if (c.isDigit())
            digit = true;
        else if (!(c == u'.' || c == u',' || c == u'+' || c == u'-' || c == u'\u2212' || isApostrophe(c) || c.isSpace() || c.isSymbol()))
            return std::nullopt;
    }
    if (!digit)
        return std::nullopt;
    const Decimal amount = decimalNumberFromCurrencyString(text);
    if (amount.isNaN())
        return std::nullopt;
    return amount.rounded(currencyFractionDigits(), Decimal::RoundingMode::Plain);
}

QString localizedString(const Decimal &amount)
{
    const auto &formatter = formatterForCurrentLocale<ZYRLocalizedNumberFormatter>([](auto &f) {
        f.setCurrencySymbol(QString());
        f.setNegativePrefix(u"-"_s);
        f.setNegativeSuffix(QString());
    });
    const double value = amount.toDouble();
    // Formatting is costly and documents show the same amounts again and again (a rate on
    // every line): the last texts are kept by the double's bits, for the current locale.
    struct Shown
    {
        quint64 bits = 0;
        bool known = false;
        QString text;
    };
    thread_local std::array<Shown, 64> shown;
    thread_local QLocale shownFor;
    thread_local int shownForChoice = 0;
    const QLocale current;
    const int choice = chosenCurrencyGeneration();
    if (shownFor != current || shownForChoice != choice) {
        shown = {};
        shownFor = current;
        shownForChoice = choice;
    }
    const quint64 bits = std::bit_cast<quint64>(value);
    Shown &slot = shown[(bits ^ (bits >> 29) ^ (bits >> 52)) % shown.size()];
    if (!slot.known || slot.bits != bits) {
        // The symbol's place may leave a blank behind ("1.234,50 " in de_DE).
        slot = {bits, true, formatter.stringForObjectValue(value).trimmed()};
    }
    return slot.text;
}

QString stringRepresentation(const Decimal &amount)
{
    // The C library's rounding of exact ties, as printf gives it.
    char buffer[64];
    const int length = std::snprintf(buffer, sizeof(buffer), "%.2f", amount.toDouble());
    return QString::fromLatin1(buffer, qBound(0, length, int(sizeof(buffer)) - 1));
}

QString formattedCurrencyValue(double amount)
{
    const auto &formatter = formatterForCurrentLocale<NumberFormatter>([](auto &f) { f.setNumberStyle(NumberFormatter::Style::Currency); });
    return formatter.stringForObjectValue(amount);
}

QString localizedQuantityPrefix(double quantity)
{
    return u'(' + QLocale().toString(quantity, 'f', 1) + u") "_s;
}

QString plainDecimalText(const Decimal &amount)
{
    QString text = amount.toString();
    if (text.contains(u'.') && !text.contains(u'E')) {
        while (text.endsWith(u'0'))
            text.chop(1);
        if (text.endsWith(u'.'))
            text.chop(1);
    }
    return text;
}

Decimal atCurrencyPrecision(const Decimal &amount)
{
    return decimalNumberFromCurrencyString(localizedString(amount));
}
