/*
 * Feeds pie chart views with report rows, acting as the delegate they ask for children, values,
 * labels and colours. addView ties each view to a level and a pie, and setRows supplies the data;
 * both go through rebuild, which caches the chart's top rows. The delegate methods look up the
 * chart by view and answer from that cache or from the row handed back to them. Slice limits are
 * kept in Defaults, one for each pie, and affect job event charts only.
 */
#include "reports/builder/ReportPieSource.h"

#include "foundation/numbers/DecimalUtils.h"
#include "foundation/settings/Defaults.h"
#include "foundation/widgets/ColorPalette.h"
#include "model/jobevents/JobEventKeys.h"
#include "reports/charts/ZYRPieGraphContainerView.h"

using namespace Qt::StringLiterals;

const QString ReportPieSource::TimeSlicesKey = u"timePieSlices"_s;
const QString ReportPieSource::EarningsSlicesKey = u"earningsPieSlices"_s;

namespace {

QString limitKey(ReportRows::Pie pie)
{
    return pie == ReportRows::Pie::Time ? ReportPieSource::TimeSlicesKey : ReportPieSource::EarningsSlicesKey;
}

// The key of a level's value in each pie.
QString valueKey(ReportPieSource::Level level, ReportRows::Pie pie)
{
    if (pie == ReportRows::Pie::Time)
        return JobEventKeys::ReportTotalTimeValue;
    // Job event rows keep their earnings under another key than client and project rows; the time
    // key is the same for all levels.
    return level == ReportPieSource::Level::JobEvents ? JobEventKeys::ReportEarnings : u"totalEarnings"_s;
}

} // namespace

ReportPieSource::ReportPieSource(QObject *parent)
    : ZYRGraphingContainerViewDelegate(parent)
{
    Defaults &defaults = Defaults::standard();
    for (const ReportRows::Pie pie : {ReportRows::Pie::Earnings, ReportRows::Pie::Time}) {
        // Written only when nothing is stored, so a limit chosen earlier survives.
        if (!defaults.hasStoredValue(limitKey(pie)))
            defaults.setValue(limitKey(pie), ReportRows::DefaultSliceLimit);
    }
}

ReportPieSource::~ReportPieSource() = default;

void ReportPieSource::addView(ZYRPieGraphContainerView *view, Level level, ReportRows::Pie pie)
{
    Chart chart{level, pie, {}};
    rebuild(chart);
    // Registered before setDelegate, so a view that starts asking at once finds its chart; an
    // unknown view gets no children and empty values.
    m_charts.insert(view, chart);
    m_views.append(view);
    view->setDelegate(this);
    if (pie == ReportRows::Pie::Time)
        view->setValueText(&ReportRows::timeText);
}

void ReportPieSource::setRows(const QList<QVariantMap> &clients, const QList<QVariantMap> &projects, const ReportRows::JobEventRowLevel &jobEvents)
{
    m_clients = clients;
    m_projects = projects;
    m_jobEvents = jobEvents;
    // Refreshes the cached rows but tells no view to reload, whereas setSliceLimit does both.
    for (Chart &chart : m_charts)
        rebuild(chart);
}

const QList<QVariantMap> &ReportPieSource::rows(Level level) const
{
    // rebuild deals with job events before calling this, since that level would fall through to
    // the projects here.
    return level == Level::Clients ? m_clients : m_projects;
}

QList<QVariantMap> ReportPieSource::topLevelRows(const ZYRGraphingContainerView *view) const
{
    const Chart *chart = chartOf(view);
    return chart ? chart->top : QList<QVariantMap>();
}

int ReportPieSource::sliceLimit(ReportRows::Pie pie) const
{
    const QVariant stored = Defaults::standard().objectForKey(limitKey(pie));
    bool number = false;
    const int limit = stored.toInt(&number);
    // A missing or non-numeric value, or one below 1, gives the default: a stored 12 is used, a
    // stored 0 is not.
    return number && limit >= 1 ? limit : ReportRows::DefaultSliceLimit;
}

void ReportPieSource::setSliceLimit(ReportRows::Pie pie, int limit)
{
    // Clamped to at least 1, the lowest value sliceLimit accepts, so a limit of 0 is stored as 1.
    Defaults::standard().setValue(limitKey(pie), std::max(1, limit));
    for (const auto &view : std::as_const(m_views)) {
        const auto chart = m_charts.find(view.data());
        // Only job event charts of this pie depend on the limit; the others keep their rows and
        // are not reloaded.
        if (!view || chart == m_charts.end() || chart->level != Level::JobEvents || chart->pie != pie)
            continue;
        // Must precede reloadData, because the view's questions are answered from the cached rows.
        rebuild(*chart);
        view->reloadData();
    }
}

void ReportPieSource::rebuild(Chart &chart) const
{
    if (chart.level == Level::JobEvents) {
        // Passes the limit on with the rows, so a new limit takes effect only through another
        // rebuild.
        chart.top = ReportRows::jobEventPieRows(m_jobEvents, chart.pie, sliceLimit(chart.pie));
        return;
    }
    const QList<QVariantMap> &all = rows(chart.level);
    // Time pies show every row; earnings pies those that earned.
    chart.top.clear();
    const QString key = valueKey(chart.level, chart.pie);
    for (const QVariantMap &row : all) {
        // Earnings of 120, 0 and -15 leave only the row with 120, while a time pie keeps all
        // three.
        if (chart.pie == ReportRows::Pie::Time || makeDecimalFromNumber(row.value(key)).isPositive())
            chart.top.append(row);
    }
}

// The pointer leads into m_charts, so don't hold it across addView, which inserts there.
const ReportPieSource::Chart *ReportPieSource::chartOf(const ZYRGraphingContainerView *view) const
{
    const auto found = m_charts.constFind(view);
    return found == m_charts.cend() ? nullptr : &*found;
}

qsizetype ReportPieSource::childCount(const Chart &chart, const QVariantMap &item) const
{
    if (chart.level != Level::JobEvents)
        return 0;
    // Tested before the ordinary children: an "Others" row carries a typed list, whose size is
    // known without converting its entries to maps.
    const auto others = item.constFind(ReportRows::OthersChildrenKey);
    if (others != item.cend())
        return others->value<ReportRows::OthersChildren>().size();
    return item.value(JobEventKeys::Children).toList().size();
}

QVariantMap ReportPieSource::childAt(const QVariantMap &item, qsizetype index) const
{
    const auto others = item.constFind(ReportRows::OthersChildrenKey);
    // at() requires a valid index, so the caller must check it against childCount first, as
    // graphContainerViewChildAtIndex does.
    if (others != item.cend())
        return others->value<ReportRows::OthersChildren>().at(index).dictionary();
    return item.value(JobEventKeys::Children).toList().value(index).toMap();
}

int ReportPieSource::graphContainerViewNumberOfChildrenOfItem(ZYRGraphingContainerView *view, const QVariant &item)
{
    const Chart *chart = chartOf(view);
    if (!chart)
        return 0;
    // An invalid item stands for the root, whose children are the chart's top rows.
    return int(item.isValid() ? childCount(*chart, item.toMap()) : chart->top.size());
}

QVariant ReportPieSource::graphContainerViewChildAtIndex(ZYRGraphingContainerView *view, int index, const QVariant &item)
{
    const Chart *chart = chartOf(view);
    if (!chart)
        return {};
    if (!item.isValid())
        return index >= 0 && index < chart->top.size() ? QVariant(chart->top.at(index)) : QVariant();
    // One child at a time, so that opening a parent of many children asks for each once.
    const QVariantMap parent = item.toMap();
    if (index < 0 || index >= childCount(*chart, parent))
        return {};
    // The rows under "Others" in the colours of their places in the level; a group's members
    // coloured as a level of their own when they come without colours.
    QVariantMap child = childAt(parent, index);
    // With three colours in the parent, child 1 takes the second of them; child 3 keeps its own
    // colour or, lacking one, gets rainbowColorAt(3). The colour goes into the returned copy, not
    // into the stored rows.
    const QList<QColor> colours = parent.value(ReportRows::ChildColorsKey).value<QList<QColor>>();
    if (index < colours.size())
        child.insert(ReportRows::ColorKey, colours.at(index));
    else if (!child.value(ReportRows::ColorKey).isValid())
        child.insert(ReportRows::ColorKey, rainbowColorAt(index));
    return child;
}

QVariant ReportPieSource::graphContainerViewObjectValueForKey(ZYRGraphingContainerView *view, const QString &key, const QVariant &item)
{
    const Chart *chart = chartOf(view);
    if (!chart)
        return {};
    const QVariantMap row = item.toMap();
    if (key == u"value"_s)
        return row.value(valueKey(chart->level, chart->pie));
    if (key == u"label"_s)
        return row.value(JobEventKeys::ReportName);
    if (key == u"fillColor"_s)
        return row.value(ReportRows::ColorKey);
    // An earnings pie falls through to the invalid value at the end, as does an unknown key.
    if (key == u"valueLabel"_s && chart->pie == ReportRows::Pie::Time) {
        const QVariant text = row.value(chart->level == Level::JobEvents ? JobEventKeys::ReportTimeAsString : u"totalTimeInfo"_s);
        // Never the seconds as money: rows without a time text show hours and minutes.
        return text.toString().isEmpty() ? QVariant(ReportRows::timeText(makeDecimalFromNumber(row.value(JobEventKeys::ReportTotalTimeValue)))) : text;
    }
    return {};
}

// Answers with an empty list for every item, whatever the view.
QVariantList ReportPieSource::graphContainerViewIndividualItemsForItem(ZYRGraphingContainerView *, const QVariant &)
{
    return {};
}
