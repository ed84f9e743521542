/*
 * Keeps a table of one zone's offset changes and converts local date-times to instants by binary
 * search in it. update() fills the table and sets m_known last, so a zone that fails a check on
 * the way leaves the clock answering nothing. Conversions read the table without asking the C
 * library again, so update() must run on the same clock first, and again after the zone changes.
 */
#include "foundation/dates/LocalClock.h"

#include <QTimeZone>

#include <algorithm>
#include <ctime>

void LocalClock::update()
{
    update(QTimeZone::systemTimeZoneId());
}

void LocalClock::update(const QByteArray &zone)
{
    // Only a zone that passed is skipped here; one that failed is tried again on each call.
    if (m_known && zone == m_zone)
        return;
    m_zone = zone;
    m_known = false;
    m_offsets.clear();
    m_unsure.clear();
    const QTimeZone system(zone);
    if (!system.isValid())
        return;
    const QDateTime from(QDate(1971, 1, 1), QTime(0, 0), Qt::UTC);
    const QDateTime to(QDate(2037, 1, 1), QTime(0, 0), Qt::UTC);
    std::vector<std::pair<qint64, int>> changes{{from.toSecsSinceEpoch(), system.offsetFromUtc(from)}};
    for (const QTimeZone::OffsetData &change : system.transitions(from, to))
        changes.emplace_back(change.atUtc.toSecsSinceEpoch(), change.offsetFromUtc);
    // The C library's zone must be this one, at each change and every two weeks between.
    ::tzset();
    // An empty result equals no offset, so a failed localtime_r() also ends the update.
    const auto libraryOffset = [](qint64 at) {
        const time_t when = time_t(at);
        struct tm parts
        {
        };
        return ::localtime_r(&when, &parts) ? std::optional<long>(parts.tm_gmtoff) : std::nullopt;
    };
    constexpr qint64 Fortnight = 14 * 86400;
    for (size_t i = 0; i < changes.size(); ++i) {
        const auto [at, offset] = changes[i];
        const qint64 end = i + 1 < changes.size() ? changes[i + 1].first : to.toSecsSinceEpoch();
        // Steps are capped at end - 1, so the last second before the next change is always probed.
        for (qint64 probe = at; probe < end; probe = std::min(probe + Fortnight, end - 1)) {
            if (libraryOffset(probe) != offset)
                return;
            // Without this the capped step would stay on end - 1 for ever.
            if (probe == end - 1)
                break;
        }
        const qint64 start = (at + offset) * 1000;
        // The binary search needs starts that strictly rise as wall clocks, not only as instants.
        if (!m_offsets.empty() && start <= m_offsets.back().first)
            return;
        m_offsets.emplace_back(start, offset);
        if (i == 0)
            continue;
        // The wall clocks a change of offset makes twice or never.
        const int before = changes[i - 1].second;
        // Going from 3600 to 7200, the wall clocks from at + 3600 up to at + 7200 never occur;
        // going back, the same stretch occurs twice.
        const qint64 first = (at + std::min(before, offset)) * 1000;
        const qint64 last = (at + std::max(before, offset)) * 1000;
        // Ranges that touch or overlap are merged, so the list stays sorted and disjoint for the
        // lookup.
        if (!m_unsure.empty() && first <= m_unsure.back().second)
            m_unsure.back().second = std::max(m_unsure.back().second, last);
        else
            m_unsure.emplace_back(first, last);
    }
    // A day of margin covers every offset at either end.
    m_from = (from.toSecsSinceEpoch() + 86400) * 1000;
    m_to = (to.toSecsSinceEpoch() - 86400) * 1000;
    m_known = true;
}

std::optional<qint64> LocalClock::instantMSecs(const QDateTime &date) const
{
    if (!m_known || date.timeSpec() != Qt::LocalTime)
        return std::nullopt;
    constexpr qint64 EpochDay = 2440588;
    const qint64 wall = (date.date().toJulianDay() - EpochDay) * 86'400'000 + date.time().msecsSinceStartOfDay();
    if (wall < m_from || wall >= m_to)
        return std::nullopt;
    // Finds the first range starting after the wall clock; only the one before it can hold it.
    const auto unsure = std::upper_bound(m_unsure.cbegin(), m_unsure.cend(), wall, [](qint64 at, const auto &range) { return at < range.first; });
    if (unsure != m_unsure.cbegin() && wall < std::prev(unsure)->second)
        return std::nullopt;
    // m_from lies a day after the table's start, so an entry at or before the wall clock exists.
    const auto offset = std::upper_bound(m_offsets.cbegin(), m_offsets.cend(), wall, [](qint64 at, const auto &start) { return at < start.first; });
    return wall - qint64(std::prev(offset)->second) * 1000;
}

std::optional<qint64> LocalClock::instantSeconds(const QDateTime &date) const
{
    // Never before 1971: the division rounds down.
    const std::optional<qint64> msecs = instantMSecs(date);
    return msecs ? std::optional<qint64>(*msecs / 1000) : std::nullopt;
}

LocalClock &LocalClock::ofThisThread()
{
    thread_local LocalClock clock;
    return clock;
}
