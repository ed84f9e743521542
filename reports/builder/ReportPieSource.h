#pragma once

#include "reports/builder/ReportRows.h"
#include "reports/charts/ZYRGraphingContainerViewDelegate.h"

#include <QHash>
#include <QPointer>

class ZYRPieGraphContainerView;

// The data source of the report's six pies: earnings and time of the clients, the projects
// and the job events. Clients and projects show every row with time, and those with
// earnings; the job event pies show the largest rows up to their slice limit with the rest
// under "Others", and open a group or "Others" onto its rows.
class ReportPieSource : public ZYRGraphingContainerViewDelegate
{
    Q_OBJECT

public:
    enum class Level { Clients, Projects, JobEvents };
    // The user defaults of the job event pies' slice limits; 10 when absent.
    static const QString TimeSlicesKey; // "timePieSlices"
    static const QString EarningsSlicesKey; // "earningsPieSlices"

    explicit ReportPieSource(QObject *parent = nullptr);
    ~ReportPieSource() override;

    // The view becomes one of the six, with this as its source; a time pie's header writes
    // hours and minutes.
    void addView(ZYRPieGraphContainerView *view, Level level, ReportRows::Pie pie);

    void setRows(const QList<QVariantMap> &clients, const QList<QVariantMap> &projects, const ReportRows::JobEventRowLevel &jobEvents);
    // The rows of the clients' or the projects' level.
    const QList<QVariantMap> &rows(Level level) const;
    const ReportRows::JobEventRowLevel &jobEventRows() const { return m_jobEvents; }
    // The rows a view shows at its top level.
    QList<QVariantMap> topLevelRows(const ZYRGraphingContainerView *view) const;

    int sliceLimit(ReportRows::Pie pie) const;
    // Stores the limit and reloads the job event pie it limits.
    void setSliceLimit(ReportRows::Pie pie, int limit);

    int graphContainerViewNumberOfChildrenOfItem(ZYRGraphingContainerView *view, const QVariant &item) override;
    QVariant graphContainerViewChildAtIndex(ZYRGraphingContainerView *view, int index, const QVariant &item) override;
    QVariant graphContainerViewObjectValueForKey(ZYRGraphingContainerView *view, const QString &key, const QVariant &item) override;
    QVariantList graphContainerViewIndividualItemsForItem(ZYRGraphingContainerView *view, const QVariant &item) override;

private:
    struct Chart
    {
        Level level;
        ReportRows::Pie pie;
        QList<QVariantMap> top;
    };
    void rebuild(Chart &chart) const;
    const Chart *chartOf(const ZYRGraphingContainerView *view) const;
    // The rows under a job event group or "Others": how many, and one made a dictionary.
    qsizetype childCount(const Chart &chart, const QVariantMap &item) const;
    QVariantMap childAt(const QVariantMap &item, qsizetype index) const;

    QList<QVariantMap> m_clients;
    QList<QVariantMap> m_projects;
    ReportRows::JobEventRowLevel m_jobEvents;
    QHash<const ZYRGraphingContainerView *, Chart> m_charts;
    QList<QPointer<ZYRPieGraphContainerView>> m_views;
};
