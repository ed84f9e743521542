#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QLocale>
#include <QString>

#include <unicode/ucal.h>
#include <unicode/udat.h>

#include <memory>

// Small bridges to ICU for what QLocale lacks (the medium date style, a locale's week
// numbering, calendar differences).
namespace IcuSupport {

// The ICU locale identifier of a Qt locale ("de_CH").
QByteArray localeId(const QLocale &locale = QLocale());

// The IANA identifier of the date's time zone (the system zone for local times).
QString timeZoneId(const QDateTime &date);

// The date in a locale's date and time styles (UDAT_NONE leaves a part out), in the
// date's own time zone.
QString formatDate(const QDateTime &date, UDateFormatStyle dateStyle, UDateFormatStyle timeStyle, const QLocale &locale = QLocale());
// The pattern of those styles ("h:mm a" for the short time of en_US); empty when ICU
// has none.
QString datePattern(UDateFormatStyle dateStyle, UDateFormatStyle timeStyle, const QLocale &locale = QLocale());

struct CalendarCloser
{
    void operator()(UCalendar *calendar) const { ucal_close(calendar); }
};
using CalendarPointer = std::unique_ptr<UCalendar, CalendarCloser>;

// A Gregorian calendar of the locale in the given time zone, set to the instant; null
// when ICU cannot make one.
CalendarPointer gregorianCalendar(const QDateTime &instant, const QLocale &locale = QLocale());

inline UDate toUDate(const QDateTime &date)
{
    return UDate(date.toMSecsSinceEpoch());
}

} // namespace IcuSupport
