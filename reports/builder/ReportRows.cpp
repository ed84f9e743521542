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

Decimal decimalAt(const QVariantMap &row, const QString &key)
{
    const Decimal value = makeDecimalFromNumber(row.value(key));
    return value.isNaN() ? Decimal::fromInt(0) : value;
}

QVariant decimalVariant(const Decimal &value)
{
    return QVariant::fromValue(value);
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

MergeKey mergeKeyOf(const QVariantMap &row)
{
    // Case folding answers as the comparison ignoring case does, for every script.
    return {row.value(JobEventKeys::ReportName).toString().toCaseFolded(), row.value(JobEventKeys::Taxable).toInt(),
            row.value(JobEventKeys::ReportType).toInt()};
}

QString quantityText(const Decimal &quantity)
{
    return QLocale().toString(quantity.toDouble(), 'f', QLocale::FloatingPointShortest);
}

} // namespace

namespace ReportRows {

QString timeText(const Decimal &seconds)
{
    // Whole seconds: a fraction of one never shows.
    const qint64 whole = qint64(seconds.isNaN() ? 0.0 : seconds.toDouble());
    return QString::asprintf("%lld:%02lld", whole / 3600, (whole % 3600) / 60);
}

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

QList<QVariantMap> jobEventRows(const QList<std::shared_ptr<ClientSpec>> &clients)
{
    QList<QVariantMap> rows;
    for (const auto &client : clients) {
        for (const auto &project : client->projectSpecs()) {
            for (const QVariant &row : project->invoiceValue(u"jobEventReportDictionaries"_s).toList())
                rows.append(row.toMap());
        }
    }
    return rows;
}

QList<QVariantMap> consolidate(const QList<QVariantMap> &rows, const std::function<void(qsizetype visited)> &advanced)
{
    // A progress step a row would cost more than the merge itself.
    constexpr qsizetype RowsAStep = 4096;
    // Sums gather beside the kept rows, which are written once at the end: a row of a set
    // is read once and no map is copied per merge.
    struct Kept
    {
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
    for (qsizetype r = 0; r < rows.size(); ++r) {
        if (advanced && r - told == RowsAStep) {
            advanced(RowsAStep);
            told = r;
        }
        const QVariantMap &row = rows.at(r);
        const MergeKey key = mergeKeyOf(row);
        const auto first = firsts.constFind(key);
        const bool quantities = key.type == JobEventGroupSpec::QuantityType;
        if (first == firsts.cend()) {
            firsts.insert(key, kept.size());
            kept.append(
                {r, decimalAt(row, EarningsKey), decimalAt(row, TotalTimeKey), quantities ? decimalAt(row, JobEventKeys::Quantity) : Decimal::fromInt(0)});
            continue;
        }
        Kept &into = kept[*first];
        into.merged = true;
        into.earnings += decimalAt(row, EarningsKey);
        into.seconds += decimalAt(row, TotalTimeKey);
        if (quantities)
            into.quantity += decimalAt(row, JobEventKeys::Quantity);
    }
    QList<QVariantMap> answer;
    answer.reserve(kept.size());
    for (const Kept &each : std::as_const(kept)) {
        answer.append(rows.at(each.row));
        if (!each.merged)
            continue;
        QVariantMap &row = answer.last();
        const bool quantities = row.value(JobEventKeys::ReportType).toInt() == JobEventGroupSpec::QuantityType;
        row.insert(EarningsKey, decimalVariant(each.earnings));
        row.insert(TotalTimeKey, decimalVariant(each.seconds));
        if (quantities)
            row.insert(JobEventKeys::Quantity, decimalVariant(each.quantity));
        const QString name = row.value(JobEventKeys::ReportName).toString();
        const QString time = quantities ? quantityText(each.quantity) : timeText(each.seconds);
        row.insert(JobEventKeys::ReportTimeAsString, time);
        row.insert(JobEventKeys::ReportTimeInfo, QString(name + u'\n' + time));
        row.insert(JobEventKeys::ReportEarningsInfo, QString(name + u'\n' + localizedString(each.earnings)));
    }
    if (advanced && rows.size() > told)
        advanced(rows.size() - told);
    return answer;
}

QList<QVariantMap> jobEventPieRows(const QList<QVariantMap> &rows, Pie pie, int limit)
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
    for (qsizetype r = 0; r < rows.size(); ++r) {
        const Decimal value = decimalAt(rows.at(r), key);
        if (value.isPositive())
            sorted.push_back({value.toDouble(), value, r});
    }
    std::stable_sort(sorted.begin(), sorted.end(), [](const Ranked &a, const Ranked &b) { return a.rough != b.rough ? a.rough > b.rough : a.value > b.value; });
    const qsizetype shown = std::min(qsizetype(sorted.size()), qsizetype(std::max(0, limit)));
    QList<QVariantMap> answer;
    answer.reserve(shown + 1);
    // The few rows shown take their level's colours here, so that the level's rows are not
    // copied each to hold one.
    for (qsizetype i = 0; i < shown; ++i) {
        answer.append(rows.at(sorted[std::size_t(i)].row));
        answer.last().insert(ColorKey, rainbowColorAt(sorted[std::size_t(i)].row));
    }
    if (qsizetype(sorted.size()) <= shown)
        return answer;

    Decimal rest = Decimal::fromInt(0);
    QVariantList children;
    QList<QColor> colours;
    children.reserve(qsizetype(sorted.size()) - shown);
    colours.reserve(qsizetype(sorted.size()) - shown);
    for (std::size_t i = std::size_t(shown); i < sorted.size(); ++i) {
        rest += sorted[i].value;
        children.append(rows.at(sorted[i].row));
        colours.append(rainbowColorAt(sorted[i].row));
    }
    const QString name = QCoreApplication::translate("ReportRows", "Others");
    QVariantMap others{
        {JobEventKeys::ReportName, name},
        {JobEventKeys::Children, children},
        {ChildColorsKey, QVariant::fromValue(colours)},
        // A dark slate that stands apart from the rainbow of the rows.
        {ColorKey, QColor::fromRgbF(0.1f, 0.2f, 0.3f)},
    };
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

QVariantMap totalsDictionary(const QList<std::shared_ptr<ClientSpec>> &clients)
{
    const auto total = [&clients](const auto &value) {
        Decimal sum = Decimal::fromInt(0);
        for (const auto &client : clients)
            sum += value(*client);
        return sum;
    };
    const auto operation = [&total](const QString &name) { return decimalVariant(total([&name](const ClientSpec &c) { return c.invoiceTotal(name); })); };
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
