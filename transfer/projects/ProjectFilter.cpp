/*
 * Decides whether a project belongs in a list by comparing its state and start date with stored
 * flags. The constructor reads the flags and, if needed, works out the fiscal year once, so
 * accepts() judges all projects of one pass against the same moment. A filter kept past the end of
 * a fiscal year goes on using the old bounds.
 */
#include "transfer/projects/ProjectFilter.h"

#include "foundation/settings/Defaults.h"
#include "transfer/projects/ProjectSpec.h"

using namespace Qt::StringLiterals;

const QString ProjectFilter::OptionsKey = u"showProjectOptions"_s;
const QString ProjectFilter::FiscalYearMonthKey = u"begFiscalYearMonth"_s;
const QString ProjectFilter::FiscalYearDayKey = u"begFiscalYearDay"_s;

QString ProjectFilter::flagKey(int tag)
{
    // The texts stand in the order of the Tag values, which index this array; a new tag needs its
    // text at the same position.
    static const QString keys[TagCount] = {u"showAllProjects"_s,    u"showClosedProjects"_s, u"showCancelledProjects"_s,
                                           u"showOnHoldProjects"_s, u"showOpenProjects"_s,   u"showThisYearProjects"_s};
    return tag >= 0 && tag < TagCount ? keys[tag] : QString();
}

QVariantMap ProjectFilter::defaultOptions()
{
    QVariantMap options;
    for (int tag = 0; tag < TagCount; ++tag)
        options.insert(flagKey(tag), tag == ShowAll ? 1 : 0);
    return options;
}

ProjectFilter::ProjectFilter(const QVariantMap &options, const Defaults &defaults, const QDateTime &now)
{
    const auto on = [&options](int tag) { return options.value(flagKey(tag)).toInt() != 0; };
    m_open = on(ShowOpen);
    m_onHold = on(ShowOnHold);
    m_cancelled = on(ShowCancelled);
    m_closed = on(ShowClosed);
    m_thisYear = on(ShowThisYear);
    // Flags all off cannot choose anything: they show everything, as the buttons do.
    m_all = on(ShowAll) || !(m_open || m_onHold || m_cancelled || m_closed || m_thisYear);
    // The bounds stay invalid otherwise, which is harmless because accepts() returns before it
    // reads them.
    if (m_thisYear && !m_all) {
        m_yearStart = fiscalYearStart(defaults, now);
        m_yearEnd = m_yearStart.addYears(1);
    }
}

bool ProjectFilter::accepts(const ProjectSpec &project) const
{
    if (m_all)
        return true;
    // The states are alternatives; the fiscal year narrows whichever of them passed.
    const bool anyState = m_open || m_onHold || m_cancelled || m_closed;
    const bool state = (m_open && project.projectOpen()) || (m_onHold && project.projectOnHold()) || (m_cancelled && project.projectCancelled())
        || (m_closed && project.projectClosed());
    // With only the fiscal year flag on, no state is asked for and projects in any state go on to
    // the date test. A project without a start date fails that test.
    if (anyState && !state)
        return false;
    if (!m_thisYear)
        return true;
    const QDateTime start = project.projectStartDate();
    return start.isValid() && start >= m_yearStart && start <= m_yearEnd;
}

QDateTime ProjectFilter::fiscalYearStart(const Defaults &defaults, const QDateTime &now)
{
    qint64 month = defaults.integerForKey(FiscalYearMonthKey);
    qint64 day = defaults.integerForKey(FiscalYearDayKey);
    if (month < 1 || month > 12)
        month = 1;
    if (day < 1 || day > 31)
        day = 1;
    const QDateTime local = now.toLocalTime();
    const auto startIn = [&](int year) {
        const QDate first(year, int(month), 1);
        return QDateTime(QDate(year, int(month), qMin(int(day), first.daysInMonth())), QTime(0, 0));
    };
    // With month 7 and day 1, a call on 15 March 2024 first gets 1 July 2024, which is still
    // ahead, and so answers 1 July 2023. The day is limited again for the earlier year, since
    // February may differ in length.
    const QDateTime thisYear = startIn(local.date().year());
    return thisYear > local ? startIn(local.date().year() - 1) : thisYear;
}

QDateTime ProjectFilter::fiscalYearEnd(const Defaults &defaults, const QDateTime &now)
{
    return fiscalYearStart(defaults, now).addYears(1);
}
