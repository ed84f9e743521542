/*
 * Writes and reads date text through one ICU format object held in Private. The locale, pattern
 * and style setters store their value and then call rebuild(), which makes that object anew, while
 * leniency is set on the live one. When ICU yields no format, or none has been asked for,
 * formatting gives an empty text and reading gives false.
 */
#include "foundation/dates/DateFormatter.h"

#include "foundation/text/IcuText.h"

#include <QtCore/QTimeZone>

#include <unicode/datefmt.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

struct DateFormatter::Private
{
    QLocale locale;
    Style style = Style::NoStyle;
    QString pattern;
    bool lenient = false;
    // Null until a style or a non-empty pattern has produced a format, and again after a rebuild
    // that fails.
    std::unique_ptr<icu::SimpleDateFormat> format;
};

namespace {
// Longer texts are no dates; ICU need not see them.
constexpr qsizetype DateTextLimit = 256;

icu::DateFormat::EStyle icuStyle(DateFormatter::Style style)
{
    switch (style) {
    case DateFormatter::Style::Short:
        return icu::DateFormat::kShort;
    case DateFormatter::Style::Medium:
        return icu::DateFormat::kMedium;
    case DateFormatter::Style::Long:
        return icu::DateFormat::kLong;
    case DateFormatter::Style::Full:
        return icu::DateFormat::kFull;
    case DateFormatter::Style::NoStyle:
        break;
    }
    return icu::DateFormat::kNone;
}
} // namespace

DateFormatter::DateFormatter()
    : d(std::make_unique<Private>())
{
}

DateFormatter::~DateFormatter() = default;

QLocale DateFormatter::locale() const
{
    return d->locale;
}

void DateFormatter::setLocale(const QLocale &locale)
{
    // A style gives its pattern anew for the new locale; a pattern set by hand is kept.
    d->locale = locale;
    rebuild();
}

QString DateFormatter::dateFormat() const
{
    return d->pattern;
}

void DateFormatter::setDateFormat(const QString &pattern)
{
    // rebuild() prefers a style to the pattern, so a style left set here would overwrite the new
    // pattern.
    d->style = Style::NoStyle;
    d->pattern = pattern;
    rebuild();
}

DateFormatter::Style DateFormatter::dateStyle() const
{
    return d->style;
}

void DateFormatter::setDateStyle(Style style)
{
    // Going back to NoStyle keeps the last style's pattern, which rebuild() then uses as if set by
    // hand.
    d->style = style;
    rebuild();
}

bool DateFormatter::isLenient() const
{
    return d->lenient;
}

void DateFormatter::setLenient(bool lenient)
{
    d->lenient = lenient;
    if (d->format)
        d->format->setLenient(lenient);
}

void DateFormatter::rebuild()
{
    d->format.reset();
    const icu::Locale locale = IcuText::locale(d->locale);
    if (d->style != Style::NoStyle) {
        std::unique_ptr<icu::DateFormat> made(icu::DateFormat::createDateInstance(icuStyle(d->style), locale));
        // Only SimpleDateFormat can tell its pattern. Ownership leaves `made` before `format`
        // takes it, or both would delete the object.
        if (auto *simple = dynamic_cast<icu::SimpleDateFormat *>(made.get())) {
            made.release();
            d->format.reset(simple);
            icu::UnicodeString pattern;
            d->format->toPattern(pattern);
            d->pattern = IcuText::toQString(pattern);
        }
    } else if (!d->pattern.isEmpty()) {
        UErrorCode status = U_ZERO_ERROR;
        d->format = std::make_unique<icu::SimpleDateFormat>(IcuText::copy(d->pattern), locale, status);
        if (U_FAILURE(status))
            d->format.reset();
    }
    if (!d->format)
        return;
    // A new format knows nothing of the earlier setting, so it is applied again after each
    // rebuild.
    d->format->setLenient(d->lenient);
    // The format owns the zone, which is read only here: a later change of the system zone shows
    // after the next rebuild.
    d->format->adoptTimeZone(icu::TimeZone::createTimeZone(IcuText::copy(QString::fromUtf8(QTimeZone::systemTimeZoneId()))));
}

QString DateFormatter::stringForObjectValue(const QDateTime &date) const
{
    if (!d->format || !date.isValid())
        return QString();
    icu::UnicodeString out;
    d->format->format(UDate(date.toMSecsSinceEpoch()), out);
    return IcuText::toQString(out);
}

bool DateFormatter::getObjectValue(QDateTime *date, QStringView text, TextRange *range) const
{
    const TextRange bounds = TextRange::within(range, text.size());
    if (!d->format || !bounds.isValid() || bounds.length == 0 || bounds.length > DateTextLimit)
        return false;

    qsizetype start = bounds.location;
    while (!range && start < bounds.end() && text[start].isSpace())
        ++start;
    // Cut at the end of the range but not at its start, so ICU cannot read past it and positions
    // still count from the start of the text.
    const icu::UnicodeString source = IcuText::alias(text.first(bounds.end()));
    icu::ParsePosition position{int32_t(start)};
    const UDate parsed = d->format->parse(source, position);
    const qsizetype stop = position.getIndex();
    // ICU leaves the position where it was when nothing can be read; the returned date means
    // nothing then.
    if (stop <= start)
        return false;
    if (!range) {
        for (QChar c : text.sliced(stop)) {
            if (!c.isSpace())
                return false;
        }
    }
    if (date)
        *date = QDateTime::fromMSecsSinceEpoch(qint64(parsed));
    if (range)
        range->length = stop - bounds.location;
    return true;
}
