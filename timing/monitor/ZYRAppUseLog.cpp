/*
 * Measures one interval of use, as live times and as "h:mm:ss" text, and moves it in and out of a
 * keyed archive. Both the whole seconds and the text come from one elapsed time, which runs to the
 * current clock while the end is null. The text is a snapshot, renewed when the end is set or on
 * request, and decoding relies on it to close an interval archived without an end.
 */
#include "timing/monitor/ZYRAppUseLog.h"

#include "foundation/dates/Clock.h"
#include "foundation/plist/KeyedArchiver.h"
#include "foundation/plist/KeyedUnarchiver.h"
#include "foundation/plist/OrderedDictionary.h"
#include "timing/monitor/AppMonitorKeys.h"

#include <cmath>

using namespace Qt::StringLiterals;

const QString ZYRAppUseLog::ArchiveClassName = u"ZYRAppUseLog"_s;

void ZYRAppUseLog::registerArchiveClass()
{
    Archivable::registerClass<ZYRAppUseLog>(ArchiveClassName);
}

void ZYRAppUseLog::setEndDate(const QDateTime &date)
{
    m_endDate = date;
    updateFormattedTime();
}

double ZYRAppUseLog::elapsed() const
{
    // Without a start there is nothing to measure, so the text becomes "0:00:00".
    if (!m_startDate.isValid())
        return 0;
    const QDateTime end = m_endDate.isValid() ? m_endDate : Clock::current().now();
    return std::max(0.0, double(m_startDate.msecsTo(end)) / 1000.0);
}

qint64 ZYRAppUseLog::seconds() const
{
    return qint64(std::trunc(elapsed()));
}

QString ZYRAppUseLog::formattedDuration(double seconds)
{
    // Fractions are dropped, not rounded: 3725.9 gives 3725, shown as "1:02:05".
    const qint64 whole = qint64(std::trunc(std::max(0.0, seconds)));
    return u"%1:%2:%3"_s.arg(qlonglong(whole / 3600))
        .arg(qlonglong(whole % 3600 / 60), 2, 10, QLatin1Char('0'))
        .arg(qlonglong(whole % 60), 2, 10, QLatin1Char('0'));
}

void ZYRAppUseLog::updateFormattedTime()
{
    m_formattedTime = formattedDuration(elapsed());
}

void ZYRAppUseLog::setEndDateBasedOnTime()
{
    // Missing or non-numeric parts count as 0, so an empty text puts the end at the start.
    // "1:02:05" adds 3600 + 120 + 5 = 3725 seconds.
    const QStringList parts = m_formattedTime.split(u':');
    qint64 values[3] = {0, 0, 0};
    for (qsizetype i = 0; i < std::min<qsizetype>(3, parts.size()); ++i)
        values[i] = std::clamp<qint64>(parts.at(i).trimmed().toLongLong(), 0, AppMonitorKeys::MaxStoredHours * 3600);
    m_endDate = m_startDate.addSecs(values[0] * 3600 + values[1] * 60 + values[2]);
}

void ZYRAppUseLog::encodeWithCoder(KeyedArchiver &coder) const
{
    namespace K = AppMonitorKeys;
    // Unset values are written as a null object under their key; an open interval thus keeps its
    // null end.
    const QVariant null = QVariant::fromValue(ArchivablePtr());
    OrderedDictionary values;
    values.entries = {{K::StartDate, m_startDate.isValid() ? QVariant(m_startDate) : null},
                      {K::EndDate, m_endDate.isValid() ? QVariant(m_endDate) : null},
                      {K::FormattedTime, m_formattedTime.isNull() ? null : QVariant(m_formattedTime)}};
    coder.encodeValue(QVariant::fromValue(values), K::KeyedValues);
}

bool ZYRAppUseLog::initWithCoder(KeyedUnarchiver &coder)
{
    namespace K = AppMonitorKeys;
    // Taken one by one: a map for each of many thousands of intervals costs more than the rest.
    QVariant start;
    QVariant end;
    QVariant time;
    const bool stored = coder.decodeDictionary(K::KeyedValues, [&](const QString &key, const QVariant &value) {
        if (key == K::StartDate)
            start = value;
        else if (key == K::EndDate)
            end = value;
        else if (key == K::FormattedTime)
            time = value;
    });
    if (!stored) {
        coder.fail(u"an interval without its values"_s);
        return false;
    }
    // A start is required, while the end and the text may be absent. The members are assigned only
    // after these checks, so refused data leaves them as they were.
    if (start.typeId() != QMetaType::QDateTime || (end.isValid() && end.typeId() != QMetaType::QDateTime)
        || (time.isValid() && (time.typeId() != QMetaType::QString || time.toString().size() > K::MaxFormattedTimeLength))) {
        coder.fail(u"an interval of other values than dates and its time"_s);
        return false;
    }
    m_startDate = start.toDateTime();
    m_endDate = end.toDateTime();
    m_formattedTime = time.toString();
    // The stored text is what an interval left open at quit counted up to its last poll.
    if (!m_endDate.isValid())
        setEndDateBasedOnTime();
    return true;
}
