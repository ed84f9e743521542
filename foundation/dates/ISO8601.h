#pragma once

#include <QDateTime>
#include <QString>

// ISO 8601 texts of the form "yyyy-MM-dd'T'HH:mm:ssZZZ", such as 2009-03-01T14:05:00-0500.
namespace ISO8601 {

// The date in the local time zone.
QString zyrfISO8601String(const QDateTime &date);
inline QString zyrfISO8601StringFromDate(const QDateTime &date)
{
    return zyrfISO8601String(date);
}

// The instant read from such a text (in UTC); a final "Z" stands for "-0000". Invalid
// when the text does not fit the format.
QDateTime zyrfDateFromISO8601String(QStringView text);

} // namespace ISO8601
