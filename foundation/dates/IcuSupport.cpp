#include "foundation/dates/IcuSupport.h"

#include "foundation/dates/CalendarDate.h"

#include <QHash>
#include <QTimeZone>

#include <unicode/ustring.h>

#include <chrono>
#include <optional>

namespace IcuSupport {

namespace {
    struct FormatCloser
    {
        void operator()(UDateFormat *format) const { udat_close(format); }
    };

    const UChar *utf16(const QString &text)
    {
        static_assert(sizeof(UChar) == sizeof(char16_t));
        return reinterpret_cast<const UChar *>(text.utf16());
    }

    QString systemZoneId()
    {
        // Qt reads the system zone from the file system on every call, which lists of
        // thousands of dates feel: the name is kept until TZ changes, or for a second.
        struct Kept
        {
            QByteArray tz;
            QString id;
            std::chrono::steady_clock::time_point read;
        };
        thread_local std::optional<Kept> kept;
        const QByteArray tz = qgetenv("TZ");
        const auto now = std::chrono::steady_clock::now();
        if (!kept || kept->tz != tz || now - kept->read > std::chrono::seconds(1))
            kept = Kept{tz, QString::fromLatin1(QTimeZone::systemTimeZone().id()), now};
        return kept->id;
    }
} // namespace

QByteArray localeId(const QLocale &locale)
{
    return locale.name().toLatin1();
}

QString timeZoneId(const QDateTime &date)
{
    if (date.timeSpec() == Qt::UTC)
        return QStringLiteral("UTC");
    if (date.timeSpec() == Qt::OffsetFromUTC)
        return QStringLiteral("GMT") + CalendarDate::utcOffsetText(date.offsetFromUtc());
    if (date.timeSpec() == Qt::LocalTime)
        return systemZoneId();
    return QString::fromLatin1(date.timeZone().id());
}

QString formatDate(const QDateTime &date, UDateFormatStyle dateStyle, UDateFormatStyle timeStyle, const QLocale &locale)
{
    // Formatters are costly to make and lists ask for thousands of dates: keep them, and
    // the last one used apart, which a list asks for again and again. A formatter changes
    // as it formats, and the service formats on a pool of threads: each thread keeps its own.
    struct Kept
    {
        std::unique_ptr<UDateFormat, FormatCloser> format;
        // For a date alone: the formatter's calendar, which finds an instant's day in its
        // zone, and the text of each day asked for. Formatting is ten times the cost of
        // finding the day, and a list holds many events a day.
        CalendarPointer calendar;
        QHash<int32_t, QString> days;
    };
    thread_local QHash<QString, std::shared_ptr<Kept>> formats;
    struct LastUsed
    {
        QLocale locale;
        QString zone;
        UDateFormatStyle dateStyle;
        UDateFormatStyle timeStyle;
        std::shared_ptr<Kept> kept;
    };
    thread_local std::optional<LastUsed> last;
    const QString zone = timeZoneId(date);
    if (!last || last->locale != locale || last->zone != zone || last->dateStyle != dateStyle || last->timeStyle != timeStyle) {
        const QByteArray id = localeId(locale);
        const QString key = QString::fromLatin1(id) + QLatin1Char('|') + zone + QLatin1Char('|') + QString::number(int(dateStyle)) + QLatin1Char('|')
            + QString::number(int(timeStyle));
        std::shared_ptr<Kept> kept = formats.value(key);
        if (!kept) {
            UErrorCode status = U_ZERO_ERROR;
            UDateFormat *made = udat_open(timeStyle, dateStyle, id.constData(), utf16(zone), int32_t(zone.size()), nullptr, 0, &status);
            if (U_FAILURE(status) || !made)
                return {};
            kept = std::make_shared<Kept>();
            kept->format.reset(made);
            // Relative styles ("Today") depend on the day they are asked on, not on the date alone.
            const bool dateAlone
                = timeStyle == UDAT_NONE && (dateStyle == UDAT_FULL || dateStyle == UDAT_LONG || dateStyle == UDAT_MEDIUM || dateStyle == UDAT_SHORT);
            if (dateAlone) {
                kept->calendar.reset(ucal_clone(udat_getCalendar(made), &status));
                if (U_FAILURE(status))
                    kept->calendar.reset();
            }
            formats.insert(key, kept);
        }
        last = LastUsed{locale, zone, dateStyle, timeStyle, kept};
    }
    Kept &kept = *last->kept;
    const UDate instant = toUDate(date);
    std::optional<int32_t> day;
    if (kept.calendar) {
        UErrorCode status = U_ZERO_ERROR;
        ucal_setMillis(kept.calendar.get(), instant, &status);
        const int32_t julianDay = ucal_get(kept.calendar.get(), UCAL_JULIAN_DAY, &status);
        if (U_SUCCESS(status)) {
            day = julianDay;
            const auto known = kept.days.constFind(julianDay);
            if (known != kept.days.cend())
                return *known;
        }
    }
    UErrorCode status = U_ZERO_ERROR;
    UChar buffer[256];
    const int32_t length = udat_format(kept.format.get(), instant, buffer, 256, nullptr, &status);
    if (U_FAILURE(status))
        return {};
    const QString text(reinterpret_cast<const QChar *>(buffer), std::min<int32_t>(length, 256));
    if (day) {
        // Bounded: a report over many years keeps at most a few thousand texts.
        if (kept.days.size() >= 4096)
            kept.days.clear();
        kept.days.insert(*day, text);
    }
    return text;
}

QString datePattern(UDateFormatStyle dateStyle, UDateFormatStyle timeStyle, const QLocale &locale)
{
    UErrorCode status = U_ZERO_ERROR;
    const QByteArray id = localeId(locale);
    std::unique_ptr<UDateFormat, FormatCloser> format(udat_open(timeStyle, dateStyle, id.constData(), nullptr, 0, nullptr, 0, &status));
    if (U_FAILURE(status) || !format)
        return {};
    UChar pattern[128];
    const int32_t length = udat_toPattern(format.get(), false, pattern, 128, &status);
    if (U_FAILURE(status))
        return {};
    return QString(reinterpret_cast<const QChar *>(pattern), std::min<int32_t>(length, 128));
}

CalendarPointer gregorianCalendar(const QDateTime &instant, const QLocale &locale)
{
    const QString zone = timeZoneId(instant);
    UErrorCode status = U_ZERO_ERROR;
    CalendarPointer calendar(ucal_open(utf16(zone), int32_t(zone.size()), localeId(locale).constData(), UCAL_GREGORIAN, &status));
    if (U_FAILURE(status))
        return nullptr;
    ucal_setMillis(calendar.get(), toUDate(instant), &status);
    if (U_FAILURE(status))
        return nullptr;
    return calendar;
}

} // namespace IcuSupport
