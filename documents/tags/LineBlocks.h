#pragma once

#include <QString>
#include <QStringList>

#include <optional>

class FillText;

// The text a template repeats once per item of a list, between a begin and an end
// marker (markers included). Markers are written like tags, in angle or square form.
namespace LineBlocks {

enum class Kind {
    Client,
    Project,
    JobEvent,
    FlatRate,
    Payment,
    Expense,
    NonBillable,
    Employee,
    EmployeeLog,
    AccountActivity,
    OverdueInvoices,
};

// In angle form: "<$BEGIN CLIENT LINE>".
QString beginMarker(Kind kind);
QString endMarker(Kind kind);
QStringList allMarkers();

// The longest block taken as a line template: 100,000 characters for clients, projects
// and account activities; the job event family and employees are cut out of a text only
// below 5,000,000; employee logs have no limit.
qsizetype longestLineTemplate(Kind kind);
qsizetype longestCut(Kind kind);

struct Range
{
    qsizetype location = 0;
    qsizetype length = 0;
    qsizetype end() const { return location + length; }
};

// The block's range, markers included: the first square begin and end markers when
// both are there, else the first angle ones. Exact search (case counts, no localized
// forms). Nothing when a marker of the chosen form is missing or the end marker does
// not end after the begin marker starts.
std::optional<Range> rangeBetween(const FillText &text, const QString &beginMarker, const QString &endMarker);
std::optional<Range> find(const FillText &text, Kind kind);

} // namespace LineBlocks
