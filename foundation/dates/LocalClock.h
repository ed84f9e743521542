#pragma once

#include <QByteArray>
#include <QDateTime>

#include <optional>
#include <utility>
#include <vector>

// Local times turned into instants from the system zone's changes of offset, within the
// years the zone lists them for, when the C library (which Qt asks, slowly and under one
// lock for the whole process, for each local time) follows the same zone.
class LocalClock
{
public:
    // The clock of the calling thread, following whichever zone it was last updated to.
    static LocalClock &ofThisThread();

    // Follows the system zone as now set, or the zone named, read by another thread.
    void update();
    void update(const QByteArray &zone);
    const QByteArray &zone() const { return m_zone; }
    // The instant of a local time in milliseconds, or in whole seconds rounded down, when
    // its wall clock names one instant only; else nothing.
    std::optional<qint64> instantMSecs(const QDateTime &date) const;
    std::optional<qint64> instantSeconds(const QDateTime &date) const;

private:
    QByteArray m_zone;
    bool m_known = false;
    qint64 m_from = 0;
    qint64 m_to = 0;
    // Where each offset starts, as a wall clock in milliseconds as if in UTC, in order.
    std::vector<std::pair<qint64, int>> m_offsets;
    // The wall clocks, in milliseconds as if in UTC, that a change of offset makes twice or
    // never: [first, last), in order.
    std::vector<std::pair<qint64, qint64>> m_unsure;
};
