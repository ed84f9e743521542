#pragma once

#include <QString>

// Work times as the lists and documents show them.

// Carries whole hours out of the minutes, so that 1:75 shows as 2:15; minutes below an
// hour (negative ones included) stay as they are.
template<typename T>
void carryMinutes(T &hours, T &minutes)
{
    if (minutes > 59) {
        hours += minutes / 60;
        minutes %= 60;
    }
}

// Carries whole minutes out of the seconds, then whole hours out of the minutes.
template<typename T>
void carrySeconds(T &hours, T &minutes, T &seconds)
{
    if (seconds > 59) {
        minutes += seconds / 60;
        seconds %= 60;
    }
    carryMinutes(hours, minutes);
}

// "hh:mm" and "hh:mm:ss", each part at least two digits ("02:05", "125:00:09").
QString durationText(int hours, int minutes);
QString durationText(int hours, int minutes, int seconds);

// "(q.q) " with a point for a positive quantity, else nothing: how the time texts of
// events that count a quantity start.
QString quantityPrefix(double quantity);

// Decimal hours in the current locale: two decimals at most, the separator always
// shown ("1.5", "2.").
QString decimalHoursText(double hours);
// The same for whole hours and minutes, worked out in single precision as stored times are.
QString decimalHoursText(qint64 hours, qint64 minutes);
