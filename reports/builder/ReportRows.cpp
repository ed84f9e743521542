/*
 * Turns the client specs of a report into rows for the pies and totals for the summary. Clients
 * and projects become coloured dictionaries at once, while job event rows stay in their compact
 * form, may be merged by consolidate, and become dictionaries only where jobEventPieRows shows
 * them. A job event row is known by its index in the level, which also decides its colour, so the
 * order of a level must not change between building a pie and opening its "Others". Absent or NaN
 * amounts count as zero in the sums.
 */
#include "reports/builder/ReportRows.h"

#include "foundation/dates/CalendarDate.h"
#include "foundation/dates/Clock.h"
#include "foundation/numbers/CurrencyText.h"
#include "foundation/numbers/DecimalUtils.h"
#include "foundation/widgets/ColorPalette.h"
#include "model/jobevents/JobEventKeys.h"
#include "transfer/clients/ClientSpec.h"
#include "transfer/jobevents/JobEventGroupSpec.h"
#include "transfer/jobevents/TimedJobEventSpec.h"
#include "transfer/projects/ProjectSpec.h"

#include <QColor>
#include <QCoreApplication>
#include <QHash>
#include <QLocale>

#include <algorithm>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

const QString TotalTimeKey = JobEventKeys::ReportTotalTimeValue;
const QString EarningsKey = JobEventKeys::ReportEarnings;

// Zero replaces NaN because one NaN would otherwise spoil a whole sum.
Decimal decimalAt(const QVariantMap &row, const QString &key)
{
    const Decimal value = makeDecimalFromNumber(row.value(key));
    return value.isNaN() ? Decimal::fromInt(0) : value;
}

QVariant decimalVariant(const Decimal &value)
{
    return QVariant::fromValue(value);
}

// A row's earnings or time; absent values count as zero.
Decimal valueOf(const JobEventReportRow &row, ReportRows::Pie pie)
{
    if (pie == ReportRows::Pie::Earnings)
        return row.has(JobEventReportRow::Earnings) && !row.earnings.isNaN() ? row.earnings : Decimal::fromInt(0);
    return row.has(JobEventReportRow::TotalTimeValue) && !row.totalTimeValue.isNaN() ? row.totalTimeValue : Decimal::fromInt(0);
}

Decimal quantityOf(const JobEventReportRow &row)
{
    return row.has(JobEventReportRow::Quantity) && !row.quantity.isNaN() ? row.quantity : Decimal::fromInt(0);
}

// What makes two job event rows one when consolidated.
struct MergeKey
{
    QString name;
    int taxable;
    int type;
    friend bool operator==(const MergeKey &, const MergeKey &) = default;
};

size_t qHash(const MergeKey &key, size_t seed = 0)
{
    return qHashMulti(seed, key.name, key.taxable, key.type);
}

MergeKey mergeKeyOf(const JobEventReportRow &row)
{
    using R = JobEventReportRow;
    // Case folding answers as the comparison ignoring case does, for every script.
    return {row.has(R::Name) ? row.name.toCaseFolded() : QString(), row.has(R::Taxable) ? int(row.taxable) : 0, row.has(R::Type) ? row.type : 0};
}

// Writes the shortest digits that give the same double back, in the user's locale, so 2.50 shows
// no trailing zero.
QString quantityText(const Decimal &quantity)
{
    return QLocale().toString(quantity.toDouble(), 'f', QLocale::FloatingPointShortest);
}

} // namespace

namespace ReportRows {

// An empty list is dropped because the iterator reads the first row of a part without checking
// that there is one, and because at needs strictly rising starts. The start is noted before the
// size grows, so it is the index of the part's first row.
void JobEventRowLevel::append(QList<JobEventReportRow> rows)
{
    if (rows.isEmpty())
        return;
    m_starts.push_back(m_size);
    m_size += rows.size();
    m_parts.append(std::move(rows));
}

const JobEventReportRow &JobEventRowLevel::at(qsizetype index) const
{
    Q_ASSERT(index >= 0 && index < m_size);
    // Finds the last part starting at or before the index. With parts of 3 and 4 rows the starts
    // are 0 and 3; index 5 goes past both, steps back to the start 3 and reads row 2 of the second
    // part.
    const auto part = std::upper_bound(m_starts.cbegin(), m_starts.cend(), index) - 1;
    return m_parts.at(part - m_starts.cbegin()).at(index - *part);
}

JobEventRowLevel::const_iterator &JobEventRowLevel::const_iterator::operator++()
{
    // Leaving the last row of the last part gives the part count and row 0, which is exactly what
    // end() holds.
    if (++m_row == m_level->m_parts.at(m_part).size()) {
        ++m_part;
        m_row = 0;
    }
    return *this;
}

QString timeText(const Decimal &seconds)
{
    // Whole seconds: a fraction of one never shows.
    const qint64 whole = qint64(seconds.isNaN() ? 0.0 : seconds.toDouble());
    // Hours and leftover minutes: 5430 seconds give "1:30" and 90000 give "25:00". NaN was turned
    // into 0 above and gives "0:00".
    return QString::asprintf("%lld:%02lld", whole / 3600, (whole % 3600) / 60);
}

// The rainbow is made as long as the list, so the colours depend on the number of rows as well as
// on their order; call this once the list is complete.
void colourRows(QList<QVariantMap> &rows)
{
    const QList<QColor> rainbow = rainbowOfColorsOfLength(int(rows.size()));
    for (qsizetype i = 0; i < rows.size(); ++i)
        rows[i].insert(ColorKey, rainbow.value(i));
}

QList<QVariantMap> clientRows(const QList<std::shared_ptr<ClientSpec>> &clients)
{
    QList<QVariantMap> rows;
    for (const auto &client : clients)
        rows.append(client->reportDictionary());
    colourRows(rows);
    return rows;
}

QList<QVariantMap> projectRows(const QList<std::shared_ptr<ClientSpec>> &clients)
{
    QList<QVariantMap> rows;
    for (const auto &client : clients) {
        for (const auto &project : client->projectSpecs())
            rows.append(project->reportDictionary());
    }
    colourRows(rows);
    return rows;
}

// Appends one part for each project, in client and then project order. That order fixes the index,
// and so the colour, of every job event row.
JobEventRowLevel jobEventRows(const QList<std::shared_ptr<ClientSpec>> &clients)
{
    JobEventRowLevel rows;
    for (const auto &client : clients) {
        for (const auto &project : client->projectSpecs())
            rows.append(project->reportRows());
    }
    return rows;
}

// Works in two passes: the first maps each key to the kept entry of its first row and adds later
// rows to it, the second copies the kept rows and writes the sums into those that were merged. A
// row without a partner is returned unchanged, with its own texts.
QList<JobEventReportRow> consolidate(const JobEventRowLevel &rows, const std::function<void(qsizetype visited)> &advanced)
{
    // A progress step a row would cost more than the merge itself.
    constexpr qsizetype RowsAStep = 4096;
    // Sums gather beside the kept rows, which are written once at the end: a row of a set
    // is read once and no map is copied per merge.
    struct Kept
    {
        // The index of the first row in the input level, from which the second pass copies the
        // fields that are not summed.
        qsizetype row;
        Decimal earnings;
        Decimal seconds;
        Decimal quantity;
        bool merged = false;
    };
    QList<Kept> kept;
    QHash<MergeKey, qsizetype> firsts;
    firsts.reserve(rows.size());
    qsizetype told = 0;
    qsizetype r = 0;
    for (auto at = rows.begin(); at != rows.end(); ++at, ++r) {
        // The steps add up to the number of rows: for 10000 rows the callback hears 4096 twice and
        // 1808 after the loop.
        if (advanced && r - told == RowsAStep) {
            advanced(RowsAStep);
            told = r;
        }
        const JobEventReportRow &row = *at;
        const MergeKey key = mergeKeyOf(row);
        const auto first = firsts.constFind(key);
        // The type is part of the key, so a set holds either quantity rows or none and this answer
        // is the same for all its members.
        const bool quantities = key.type == JobEventGroupSpec::QuantityType;
        if (first == firsts.cend()) {
            // The map holds a position in `kept` rather than a pointer, since appending may move
            // the entries. The position is taken before the append, when the size is still the new
            // entry's index.
            firsts.insert(key, kept.size());
            kept.append({r, valueOf(row, Pie::Earnings), valueOf(row, Pie::Time), quantities ? quantityOf(row) : Decimal::fromInt(0)});
            continue;
        }
        Kept &into = kept[*first];
        into.merged = true;
        into.earnings += valueOf(row, Pie::Earnings);
        into.seconds += valueOf(row, Pie::Time);
        if (quantities)
            into.quantity += quantityOf(row);
    }
    using R = JobEventReportRow;
    QList<R> answer;
    answer.reserve(kept.size());
    for (const Kept &each : std::as_const(kept)) {
        answer.append(rows.at(each.row));
        if (!each.merged)
            continue;
        R &row = answer.last();
        const bool quantities = row.has(R::Type) && row.type == JobEventGroupSpec::QuantityType;
        // Earnings a reader may not see stay out; the sums and texts of the rest are fresh.
        row.earnings = each.earnings;
        row.totalTimeValue = each.seconds;
        // Clears the absent bits of the time fields, since the first row may have lacked a time
        // that a later one brought. The earnings bit is left as the first row had it.
        row.absent &= ~quint32(R::TotalTimeValue | R::TimeAsString | R::TimeInfo);
        if (quantities) {
            row.quantity = each.quantity;
            row.absent &= ~quint32(R::Quantity);
        }
        // Quantity rows show their summed quantity where other rows show hours and minutes.
        row.timeAsString = quantities ? quantityText(each.quantity) : timeText(each.seconds);
    }
    if (advanced && rows.size() > told)
        advanced(rows.size() - told);
    return answer;
}

// Ranks the rows with a positive value, turns the first `limit` into dictionaries and gathers the
// rest. Values 5, 9, 0 and 7 with limit 2 show 9 and 7 and put 5 under "Others"; the zero row
// appears nowhere. With limit 3 there is no "Others" at all.
QList<QVariantMap> jobEventPieRows(const JobEventRowLevel &rows, Pie pie, int limit)
{
    const QString key = pie == Pie::Earnings ? EarningsKey : TotalTimeKey;
    // The double beside each value orders nearly all pairs without the decimals' slower
    // comparison: rounded to nearest it never orders two values the wrong way round, and
    // only equal doubles need the exact values.
    struct Ranked
    {
        double rough;
        Decimal value;
        qsizetype row;
    };
    std::vector<Ranked> sorted;
    qsizetype r = 0;
    for (const JobEventReportRow &row : rows) {
        const Decimal value = valueOf(row, pie);
        if (value.isPositive())
            sorted.push_back({value.toDouble(), value, r});
        // Counts the skipped rows too, so that r stays the index in the level that at and the
        // colours need.
        ++r;
    }
    // The sort is stable, so rows of exactly equal value keep their order in the level and a
    // reload does not shuffle the slices.
    std::stable_sort(sorted.begin(), sorted.end(), [](const Ranked &a, const Ranked &b) { return a.rough != b.rough ? a.rough > b.rough : a.value > b.value; });
    // A limit below zero counts as zero, which puts every ranked row under "Others".
    const qsizetype shown = std::min(qsizetype(sorted.size()), qsizetype(std::max(0, limit)));
    QList<QVariantMap> answer;
    answer.reserve(shown + 1);
    // The few rows shown take their level's colours here, so that the level's rows are not
    // copied each to hold one.
    for (qsizetype i = 0; i < shown; ++i) {
        answer.append(rows.at(sorted[std::size_t(i)].row).dictionary());
        answer.last().insert(ColorKey, rainbowColorAt(sorted[std::size_t(i)].row));
    }
    if (qsizetype(sorted.size()) <= shown)
        return answer;

    Decimal rest = Decimal::fromInt(0);
    // Places and colours are filled in the same loop and must stay parallel: colour n belongs to
    // child n.
    OthersChildren children{rows, {}};
    QList<QColor> colours;
    children.places.reserve(qsizetype(sorted.size()) - shown);
    colours.reserve(qsizetype(sorted.size()) - shown);
    for (std::size_t i = std::size_t(shown); i < sorted.size(); ++i) {
        rest += sorted[i].value;
        children.places.append(sorted[i].row);
        colours.append(rainbowColorAt(sorted[i].row));
    }
    const QString name = QCoreApplication::translate("ReportRows", "Others");
    QVariantMap others{
        {JobEventKeys::ReportName, name},
        {OthersChildrenKey, QVariant::fromValue(children)},
        {ChildColorsKey, QVariant::fromValue(colours)},
        // A dark slate that stands apart from the rainbow of the rows.
        {ColorKey, QColor::fromRgbF(0.1f, 0.2f, 0.3f)},
    };
    // The sum goes under the key of this pie's own value, so "Others" is measured like any other
    // row of the pie.
    others.insert(key, decimalVariant(rest));
    if (pie == Pie::Time) {
        const QString time = TimedJobEventSpec::stringFromTimeInterval(rest.toDouble());
        others.insert(JobEventKeys::ReportTimeAsString, time);
        others.insert(JobEventKeys::ReportTimeInfo, QString(name + u'\n' + time));
    } else {
        others.insert(JobEventKeys::ReportEarningsInfo, QString(name + u'\n' + localizedString(rest)));
    }
    answer.append(others);
    return answer;
}

Decimal sum(const QList<QVariantMap> &rows, const QString &key)
{
    Decimal total = Decimal::fromInt(0);
    for (const QVariantMap &row : rows)
        total += decimalAt(row, key);
    return total;
}

Decimal sum(const JobEventRowLevel &rows, Pie pie)
{
    Decimal total = Decimal::fromInt(0);
    for (const JobEventReportRow &row : rows)
        total += valueOf(row, pie);
    return total;
}

QVariantMap totalsDictionary(const QList<std::shared_ptr<ClientSpec>> &clients)
{
    // Adds up what the given function returns for each client; with no clients the result is zero.
    const auto total = [&clients](const auto &value) {
        Decimal sum = Decimal::fromInt(0);
        for (const auto &client : clients)
            sum += value(*client);
        return sum;
    };
    const auto operation = [&total](const QString &name) { return decimalVariant(total([&name](const ClientSpec &c) { return c.invoiceTotal(name); })); };
    // Read once, so that the short and the long date cannot fall on different days around
    // midnight.
    const QDateTime now = Clock::current().now();
    return {
        {u"todaysDateShort"_s, CalendarDate::localizedShortFormatString(now)},
        {u"todaysDateLong"_s, CalendarDate::localizedLongFormatString(now)},
        {u"totalTax"_s, decimalVariant(total([](const ClientSpec &c) { return c.invoiceTotalTax(); }))},
        {u"totalDiscount"_s, operation(u"invoiceDiscountAmount"_s)},
        {u"totalEarnings"_s, operation(u"invoiceTotalAmount"_s)},
        {u"grossEarnings"_s, operation(u"invoiceTotalEarningsWithoutPayments"_s)},
        {u"totalAfterDiscount"_s, operation(u"invoiceAmountWithoutTaxesAfterDiscount"_s)},
        {u"totalDeductions"_s, operation(u"invoicePaymentsTotal"_s)},
        {u"totalAfterDeductions"_s, operation(u"invoiceAmountAfterDeductions"_s)},
        {u"totalUnpaid"_s, decimalVariant(total([](const ClientSpec &c) { return c.invoiceBalance(); }))},
        {u"totalExpense"_s, operation(u"invoiceExpenseAmount"_s)},
        {u"totalTime"_s, timeText(total([](const ClientSpec &c) { return c.invoiceTotal(u"invoiceTotalTimeInterval"_s); }))},
    };
}

} // namespace ReportRows
