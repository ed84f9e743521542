/*
 * Converts between instants and ISO 8601 texts with a numeric offset. Writing goes through local
 * time; reading checks the text against one strict pattern and returns UTC.
 */
#include "foundation/dates/ISO8601.h"

#include "foundation/dates/CalendarDate.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace ISO8601 {

QString zyrfISO8601String(const QDateTime &date)
{
    if (!date.isValid())
        return {};
    const QDateTime local = date.toLocalTime();
    // The offset is the one in force at that date, so summer and winter dates can differ.
    return local.toString(u"yyyy-MM-dd'T'HH:mm:ss"_s) + CalendarDate::utcOffsetText(local.offsetFromUtc());
}

QDateTime zyrfDateFromISO8601String(QStringView text)
{
    QString normalized = text.toString();
    if (normalized.endsWith(u'Z'))
        normalized = normalized.chopped(1) + u"-0000"_s;
    static const QRegularExpression pattern(u"^(\\d{4})-(\\d{2})-(\\d{2})T(\\d{2}):(\\d{2}):(\\d{2})([+-])(\\d{2})(\\d{2})$"_s);
    const QRegularExpressionMatch m = pattern.match(normalized);
    if (!m.hasMatch())
        return {};
    const QDate day(m.capturedView(1).toInt(), m.capturedView(2).toInt(), m.capturedView(3).toInt());
    const QTime time(m.capturedView(4).toInt(), m.capturedView(5).toInt(), m.capturedView(6).toInt());
    const int hours = m.capturedView(8).toInt();
    const int minutes = m.capturedView(9).toInt();
    // The pattern checks only digits, so February 30 or an offset of +2460 is turned away here.
    if (!day.isValid() || !time.isValid() || hours > 23 || minutes > 59)
        return {};
    // "-0500" gives -18000 seconds, so 14:05:00-0500 comes back as 19:05:00 UTC.
    const int offset = (hours * 60 + minutes) * 60 * (m.capturedView(7) == u"-" ? -1 : 1);
    return QDateTime(day, time, Qt::OffsetFromUTC, offset).toUTC();
}

} // namespace ISO8601
