/*
 * Checks, counts down and formats an alarm's remaining time.
 */
#include "shell/panels/AlarmCountdown.h"

using namespace Qt::StringLiterals;

bool AlarmCountdown::acceptable(int hours, int minutes)
{
    if (hours < 0 || minutes < 0 || hours > MaximumHours || minutes > MaximumMinutes)
        return false;
    return hours > 0 || minutes > 0;
}

void AlarmCountdown::tick()
{
    if (finished())
        return;
    // Both 60 and 0 borrow from the minutes, then the hours: 1:00:00 becomes 0:59:59. The check
    // above ensures that at 0 seconds there is something left to borrow.
    if (seconds == 60 || seconds == 0) {
        seconds = 59;
        if (minutes > 0) {
            --minutes;
        } else if (hours > 0) {
            --hours;
            minutes = 59;
        }
    } else {
        --seconds;
    }
}

QString AlarmCountdown::text() const
{
    // 60 seconds stand for a whole minute not yet begun.
    const int shownSeconds = seconds == 60 ? 0 : seconds;
    return u"%1:%2:%3"_s.arg(hours).arg(minutes, 2, 10, QLatin1Char('0')).arg(shownSeconds, 2, 10, QLatin1Char('0'));
}
