/*
 * Turns a report row's plain fields into the dictionary a reader gets. withhold translates key
 * texts into bits of `absent` through a fixed table, and dictionary tests those bits before it
 * inserts an entry, so withholding has to come first. Child rows are converted recursively, each
 * by its own bits.
 */
#include "model/jobevents/JobEventReportRow.h"

#include "foundation/numbers/CurrencyText.h"
#include "model/jobevents/JobEventKeys.h"

#include <array>

namespace K = JobEventKeys;

namespace {

struct RowEntry
{
    JobEventReportRow::Field field;
    // Bound to a constant that lives as long as the program. A temporary string put here would
    // leave the reference dangling.
    const QString &key;
};

// A new field needs an entry here besides its bit and its line in dictionary(), or withhold cannot
// leave it out.
const std::array<RowEntry, 17> &rowEntries()
{
    static const std::array<RowEntry, 17> all{{
        {JobEventReportRow::Name, K::ReportName},
        {JobEventReportRow::Earnings, K::ReportEarnings},
        {JobEventReportRow::Rate, K::ReportRate},
        {JobEventReportRow::TimeAsString, K::ReportTimeAsString},
        {JobEventReportRow::Quantity, K::Quantity},
        {JobEventReportRow::TotalTimeValue, K::ReportTotalTimeValue},
        {JobEventReportRow::UserLog, K::ReportUserLogReportDictionaries},
        {JobEventReportRow::Type, K::ReportType},
        {JobEventReportRow::EarningsInfo, K::ReportEarningsInfo},
        {JobEventReportRow::TimeInfo, K::ReportTimeInfo},
        {JobEventReportRow::StartDate, K::ReportStartDate},
        {JobEventReportRow::EndDate, K::ReportEndDate},
        {JobEventReportRow::Notes, K::ReportNotes},
        {JobEventReportRow::Tax1, K::Tax1},
        {JobEventReportRow::Tax2, K::Tax2},
        {JobEventReportRow::Taxable, K::Taxable},
        {JobEventReportRow::Children, K::Children},
    }};
    return all;
}

} // namespace

QString JobEventReportRow::earningsInfo() const
{
    // Reads the name and earnings without asking their bits, so withholding the earnings entry
    // alone does not remove the amount from this text.
    return name + u'\n' + localizedString(earnings);
}

QString JobEventReportRow::timeInfo() const
{
    return name + u'\n' + timeAsString;
}

// Bits are only added, so repeated calls accumulate, and keys that are not in the table are
// ignored. Withholding "rate" and "notes" sets 4 + 4096 = 4100.
void JobEventReportRow::withhold(const QSet<QString> &keys)
{
    for (const RowEntry &entry : rowEntries()) {
        if (keys.contains(entry.key))
            absent |= entry.field;
    }
}

QVariantMap JobEventReportRow::dictionary() const
{
    QVariantMap report;
    const auto put = [&report, this](Field field, const QString &key, const auto &value) {
        if (has(field))
            report.insert(key, value);
    };
    put(Name, K::ReportName, name);
    put(Earnings, K::ReportEarnings, QVariant::fromValue(earnings));
    put(Rate, K::ReportRate, QVariant::fromValue(rate));
    put(TimeAsString, K::ReportTimeAsString, timeAsString);
    put(Quantity, K::Quantity, QVariant::fromValue(quantity));
    put(TotalTimeValue, K::ReportTotalTimeValue, QVariant::fromValue(totalTimeValue));
    put(UserLog, K::ReportUserLogReportDictionaries, userLog);
    put(Type, K::ReportType, type);
    // Tested here instead of through put, whose argument would be composed even for a withheld
    // entry.
    if (has(EarningsInfo))
        report.insert(K::ReportEarningsInfo, earningsInfo());
    if (has(TimeInfo))
        report.insert(K::ReportTimeInfo, timeInfo());
    put(StartDate, K::ReportStartDate, startDate);
    put(EndDate, K::ReportEndDate, endDate);
    put(Notes, K::ReportNotes, notes);
    put(Tax1, K::Tax1, QVariant::fromValue(tax1));
    put(Tax2, K::Tax2, QVariant::fromValue(tax2));
    put(Taxable, K::Taxable, taxable);
    if (has(Children)) {
        // A row without children still gets an entry, an empty list, unless the field is withheld.
        QVariantList list;
        list.reserve(children.size());
        for (const JobEventReportRow &child : children)
            list.append(child.dictionary());
        report.insert(K::Children, list);
    }
    return report;
}
