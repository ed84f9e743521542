#pragma once

#include <QString>

// The time an alarm has left. Started from hours H and minutes M it holds H, M and 60
// seconds, which stands for H:M:00; each tick takes one second.
struct AlarmCountdown
{
    int hours = 0;
    int minutes = 0;
    int seconds = 0;

    // None for negative or out-of-range fields and for nothing to count (0:00).
    static bool acceptable(int hours, int minutes);
    static AlarmCountdown startingAt(int hours, int minutes) { return {hours, minutes, 60}; }

    // One second less; a finished countdown stays finished.
    void tick();
    bool finished() const { return hours == 0 && minutes == 0 && seconds == 0; }
    // "%d:%.2d:%.2d".
    QString text() const;

    static constexpr int MaximumHours = 99;
    static constexpr int MaximumMinutes = 59;
};
