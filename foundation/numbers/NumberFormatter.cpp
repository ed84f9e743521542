/*
 * Formats and reads numbers through ICU, with one formatter object per style, built on first use
 * and cached. Setters that shape those objects store the setting and drop the whole cache, so the
 * next call rebuilds from the current settings. Formatting turns a variant into an ICU value;
 * reading parses a bounded stretch of text and returns a double or a Decimal. The check for
 * partial text looks at characters only and does not touch ICU. Const calls also fill the cache,
 * so an instance shared between threads needs outside locking.
 */
#include "foundation/numbers/NumberFormatter.h"

#include "foundation/numbers/Decimal.h"
#include "foundation/numbers/ShownCurrency.h"
#include "foundation/text/IcuText.h"

#include <unicode/dcfmtsym.h>
#include <unicode/decimfmt.h>
#include <unicode/fmtable.h>
#include <unicode/numfmt.h>
#include <unicode/parsepos.h>
#include <unicode/rbnf.h>

#include <array>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// Style values index the cache array directly, so this must stay above the largest of them when a
// style is added.
constexpr int StyleCount = 5;
// Longest text one number may take: ICU's reading time grows with the square of the
// digits, and spelled-out reading goes through collation. No real number needs more.
constexpr qsizetype NumberTextLimit = 1024;
constexpr qsizetype SpellOutLimit = 256;

bool isBlank(QStringView text)
{
    for (QChar c : text) {
        if (!c.isSpace())
            return false;
    }
    return true;
}

} // namespace

// Settings and the formatters derived from them. An optional without a value leaves the locale's
// own symbol, affix or digit count alone; one that holds a value overrides it, even with empty
// text.
struct NumberFormatter::Private
{
    Style style = Style::NoStyle;
    QLocale locale;
    bool generatesDecimalNumbers = false;
    std::optional<QString> currencySymbol;
    std::optional<QString> negativePrefix;
    std::optional<QString> negativeSuffix;
    std::optional<int> minimumFractionDigits;
    mutable std::array<std::unique_ptr<icu::NumberFormat>, StyleCount> formats;
    // The currency choice the cached currency formatter belongs to; format() compares it with the
    // current one on each call.
    mutable int madeForChoice = chosenCurrencyGeneration();

    void invalidate()
    {
        for (auto &format : formats)
            format.reset();
    }

    // Returns the cached formatter, making it if its slot is empty. The cache keeps ownership: the
    // pointer lasts until a setter invalidates the cache or, for currency, until the choice
    // changes.
    icu::NumberFormat *format(Style which) const
    {
        // A new choice of currency shows in formatters kept by windows too.
        if (const int choice = chosenCurrencyGeneration(); choice != madeForChoice) {
            madeForChoice = choice;
            // Only makeCurrency asks for the shown currency, so the other slots stay usable.
            formats[size_t(Style::Currency)].reset();
        }
        auto &slot = formats[size_t(which)];
        if (!slot)
            slot = make(which);
        return slot.get();
    }

    // Builds a formatter in a fixed order: the style's base, the fallback, the limits on digits,
    // then the symbol and affixes, which override what the locale supplied.
    std::unique_ptr<icu::NumberFormat> make(Style which) const
    {
        UErrorCode status = U_ZERO_ERROR;
        const icu::Locale icuLocale = IcuText::locale(locale);
        std::unique_ptr<icu::NumberFormat> made;
        switch (which) {
        case Style::SpellOut:
            made = std::make_unique<icu::RuleBasedNumberFormat>(icu::URBNF_SPELLOUT, icuLocale, status);
            break;
        case Style::Currency:
            made = makeCurrency(icuLocale, status);
            break;
        case Style::Percent:
            made.reset(icu::NumberFormat::createInstance(icuLocale, UNUM_PERCENT, status));
            break;
        case Style::NoStyle:
        case Style::Decimal:
            made.reset(icu::NumberFormat::createInstance(icuLocale, UNUM_DECIMAL, status));
            break;
        }
        // The fallback is a plain decimal format whatever the style was, so a failed spell-out or
        // currency format shows digits.
        if (U_FAILURE(status) || !made) {
            // The root locale always has every style; an odd locale name falls back to it.
            status = U_ZERO_ERROR;
            made.reset(icu::NumberFormat::createInstance(icu::Locale::getRoot(), UNUM_DECIMAL, status));
        }
        made->setLenient(true);
        if (which == Style::NoStyle) {
            made->setGroupingUsed(false);
            made->setMaximumFractionDigits(0);
        }
        // Comes after the no-style cap because ICU raises the maximum to a larger minimum: with a
        // minimum of 2, 1.5 shows as 1.50 in English instead of being rounded to a whole number.
        if (minimumFractionDigits)
            made->setMinimumFractionDigits(*minimumFractionDigits);
        // The spell-out formatter is rule-based and not a DecimalFormat, so the symbol and affixes
        // do not apply to it.
        if (auto *decimal = dynamic_cast<icu::DecimalFormat *>(made.get())) {
            if (currencySymbol) {
                // ICU hands out its symbols read-only, so a copy is changed and set back.
                icu::DecimalFormatSymbols symbols(*decimal->getDecimalFormatSymbols());
                symbols.setSymbol(icu::DecimalFormatSymbols::kCurrencySymbol, IcuText::copy(*currencySymbol));
                decimal->setDecimalFormatSymbols(symbols);
            }
            // The affixes are literal and replace the locale's whole prefix or suffix, minus sign
            // included: "(" and ")" show -5 as (5). In currency style, a currency sign standing in
            // the replaced part goes with it.
            if (negativePrefix)
                decimal->setNegativePrefix(IcuText::copy(*negativePrefix));
            if (negativeSuffix)
                decimal->setNegativeSuffix(IcuText::copy(*negativeSuffix));
        }
        return made;
    }

    // The locale's currency style in the currency shown (shownCurrencyCode); where none is,
    // its plain number style at a currency's two digits, rather than the generic sign.
    std::unique_ptr<icu::NumberFormat> makeCurrency(const icu::Locale &icuLocale, UErrorCode &status) const
    {
        const QString code = shownCurrencyCode(locale);
        // A symbol set by the caller is enough for the currency style even without a code; make()
        // puts it in afterwards.
        if (!currencySymbol && code.isEmpty()) {
            std::unique_ptr<icu::NumberFormat> plain(icu::NumberFormat::createInstance(icuLocale, UNUM_DECIMAL, status));
            if (plain) {
                plain->setMinimumFractionDigits(2);
                plain->setMaximumFractionDigits(2);
            }
            return plain;
        }
        std::unique_ptr<icu::NumberFormat> made(icu::NumberFormat::createInstance(icuLocale, UNUM_CURRENCY, status));
        if (made && !code.isEmpty()) {
            // The system locale's monetary category may name another currency than its
            // language and region do.
            UErrorCode set = U_ZERO_ERROR;
            // A status of its own keeps a refused code from failing the whole format: the locale's
            // currency then stays, instead of make() falling back to root decimals.
            made->setCurrency(reinterpret_cast<const char16_t *>(code.utf16()), set);
        }
        return made;
    }
};

NumberFormatter::NumberFormatter()
    : d(std::make_unique<Private>())
{
}

NumberFormatter::~NumberFormatter() = default;

NumberFormatter::Style NumberFormatter::numberStyle() const
{
    return d->style;
}

void NumberFormatter::setNumberStyle(Style style)
{
    // Nothing to invalidate: each style has its own slot, and the style only selects which one is
    // used.
    d->style = style;
}

QLocale NumberFormatter::locale() const
{
    return d->locale;
}

void NumberFormatter::setLocale(const QLocale &locale)
{
    d->locale = locale;
    d->invalidate();
}

bool NumberFormatter::generatesDecimalNumbers() const
{
    return d->generatesDecimalNumbers;
}

void NumberFormatter::setGeneratesDecimalNumbers(bool generates)
{
    // Read only when a parsed result is converted, so the cached formatters stay valid.
    d->generatesDecimalNumbers = generates;
}

void NumberFormatter::setCurrencySymbol(const QString &symbol)
{
    d->currencySymbol = symbol;
    d->invalidate();
}

void NumberFormatter::setNegativePrefix(const QString &prefix)
{
    d->negativePrefix = prefix;
    d->invalidate();
}

void NumberFormatter::setNegativeSuffix(const QString &suffix)
{
    d->negativeSuffix = suffix;
    d->invalidate();
}

void NumberFormatter::setMinimumFractionDigits(int digits)
{
    d->minimumFractionDigits = digits;
    d->invalidate();
}

QString NumberFormatter::stringForObjectValue(const QVariant &value) const
{
    return formatInStyle(d->style, value);
}

bool NumberFormatter::getObjectValue(QVariant *value, QStringView text, TextRange *range) const
{
    return readInStyle(d->style, value, text, range);
}

bool NumberFormatter::isPartialStringValid(QStringView partial) const
{
    return isPartialStringValidInStyle(d->style, partial);
}

// Gives a null string for values that are not numbers and when ICU reports an error.
QString NumberFormatter::formatInStyle(Style style, const QVariant &value) const
{
    UErrorCode status = U_ZERO_ERROR;
    icu::Formattable number;
    if (value.metaType() == QMetaType::fromType<Decimal>()) {
        const Decimal decimal = value.value<Decimal>();
        if (decimal.isNaN())
            return u"NaN"_s;
        // Passed as decimal text, since a double would cut a 34-digit amount to about 17
        // significant digits.
        const QByteArray text = decimal.toString().toLatin1();
        number = icu::Formattable(icu::StringPiece(text.constData(), int32_t(text.size())), status);
    } else if (value.metaType() == QMetaType::fromType<double>() || value.metaType() == QMetaType::fromType<float>()) {
        number = icu::Formattable(value.toDouble());
    } else if (value.canConvert<qlonglong>() && value.metaType() != QMetaType::fromType<QString>()) {
        // Strings convert to integers as well, so they are excluded by type; a text such as "12"
        // is not formatted. A bool passes as 0 or 1.
        number = icu::Formattable(int64_t(value.toLongLong()));
    } else {
        return QString();
    }
    if (U_FAILURE(status))
        return QString();
    icu::UnicodeString out;
    d->format(style)->format(number, out, status);
    return U_FAILURE(status) ? QString() : IcuText::toQString(out);
}

// Without a range the whole text must be one number, with only white space after it. With a range,
// reading begins at its location, may stop early and reports the length used. The value is written
// only on success.
bool NumberFormatter::readInStyle(Style style, QVariant *value, QStringView text, TextRange *range) const
{
    const TextRange bounds = TextRange::within(range, text.size());
    if (!bounds.isValid())
        return false;
    const qsizetype start = bounds.location;
    qsizetype end = bounds.end();
    const qsizetype limit = style == Style::SpellOut ? SpellOutLimit : NumberTextLimit;
    // Overlong text fails as a whole, but a range is just cut to the window: of 2000 characters in
    // decimal style, the first 1024 are looked at.
    if (end - start > limit) {
        if (!range)
            return false;
        end = start + limit;
    }
    // ICU positions are 32-bit, so the end must fit before the casts below. An empty stretch holds
    // no number.
    if (end > std::numeric_limits<int32_t>::max() || start >= end)
        return false;

    // The text before the start is kept in the source, so ICU's positions are indexes into the
    // caller's text and need no shifting.
    const icu::UnicodeString source = IcuText::alias(text.first(end));
    icu::ParsePosition position{int32_t(start)};
    icu::Formattable result;
    // No style only shapes output; typed grouping and decimals still read.
    d->format(style == Style::NoStyle ? Style::Decimal : style)->parse(source, result, position);
    const qsizetype stop = position.getIndex();
    // ICU leaves the position where it was when nothing parses. In English, "12 kg" fails here
    // without a range but reads as 12 with one, giving a length of 2.
    if (stop <= start || (!range && !isBlank(text.sliced(stop, end - stop))))
        return false;

    UErrorCode status = U_ZERO_ERROR;
    QVariant read;
    if (generatesDecimalNumbers()) {
        // Takes ICU's decimal text rather than its double, so the conversion adds no binary
        // rounding of its own.
        const icu::StringPiece digits = result.getDecimalNumber(status);
        const Decimal decimal = Decimal::fromString(QString::fromLatin1(digits.data(), digits.size()));
        if (U_FAILURE(status) || decimal.isNaN())
            return false;
        read = QVariant::fromValue(decimal);
    } else {
        const double number = result.getDouble(status);
        // ICU can read an infinity sign as a number; such a result is refused.
        if (U_FAILURE(status) || !std::isfinite(number))
            return false;
        read = number;
    }
    if (value)
        *value = read;
    // Counts from the start, so white space that ICU skipped before the number is included.
    if (range)
        range->length = stop - start;
    return true;
}

// A filter for text still being typed: it checks each character but not their order, so "1--2" and
// an empty text pass. Whether the text is a number is decided by readInStyle.
bool NumberFormatter::isPartialStringValidInStyle(Style style, QStringView partial) const
{
    // The ASCII marks are accepted beside the locale's own, so a point passes even where the
    // locale writes a decimal comma.
    const QString marks = d->locale.decimalPoint() + d->locale.groupSeparator() + d->locale.negativeSign() + d->locale.positiveSign() + d->locale.exponential()
        + u"+-.,'\u2019eE*/[]"_s;
    QString allowed = marks;
    if (style == Style::Percent)
        allowed += d->locale.percent() + u"%"_s;
    // A symbol set by the caller replaces the locale's in this list; each of its characters is
    // then allowed separately, in any position.
    if (style == Style::Currency)
        allowed += d->currencySymbol.value_or(d->locale.currencySymbol()) + u"$"_s;
    for (QChar c : partial) {
        if (c.isDigit() || c.isSpace() || allowed.contains(c))
            continue;
        // Spelled-out numbers need words, currency texts may carry a code or sign.
        if ((style == Style::SpellOut && (c.isLetter() || c.isMark()))
            || (style == Style::Currency && (c.isLetter() || c.category() == QChar::Symbol_Currency)))
            continue;
        return false;
    }
    return true;
}
