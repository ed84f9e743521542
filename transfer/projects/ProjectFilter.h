#pragma once

#include <QDateTime>
#include <QString>
#include <QVariantMap>

class Defaults;
class ProjectSpec;

// Which projects a project list shows: the status flags the user chose (any of them),
// within the current fiscal year when that flag is on. The project table, the invoice
// builder and the report builder go by the same flags, stored as "showProjectOptions".
class ProjectFilter
{
public:
    // The tags of the filter buttons and menu items.
    enum Tag { ShowAll = 0, ShowClosed = 1, ShowCancelled = 2, ShowOnHold = 3, ShowOpen = 4, ShowThisYear = 5, TagCount = 6 };

    static const QString OptionsKey; // "showProjectOptions"
    static const QString FiscalYearMonthKey; // "begFiscalYearMonth"
    static const QString FiscalYearDayKey; // "begFiscalYearDay"

    // "showAllProjects", "showClosedProjects", ...; empty outside the tags.
    static QString flagKey(int tag);
    // "showAllProjects" on, the others off.
    static QVariantMap defaultOptions();

    // The filter of the flags, the fiscal year read from the defaults at `now`. With
    // "showAllProjects" on it accepts every project.
    ProjectFilter(const QVariantMap &options, const Defaults &defaults, const QDateTime &now);

    bool acceptsAll() const { return m_all; }
    bool accepts(const ProjectSpec &project) const;

    // Midnight local time of the fiscal year's first day that is not later than `now`;
    // a month outside 1 to 12 or a day outside 1 to 31 counts as 1, a day past the
    // month's end as its last day.
    static QDateTime fiscalYearStart(const Defaults &defaults, const QDateTime &now);
    // One year after the start.
    static QDateTime fiscalYearEnd(const Defaults &defaults, const QDateTime &now);

private:
    bool m_all = true;
    bool m_open = false;
    bool m_onHold = false;
    bool m_cancelled = false;
    bool m_closed = false;
    bool m_thisYear = false;
    QDateTime m_yearStart;
    QDateTime m_yearEnd;
};
