#pragma once

#include "transfer/jobevents/JobEventGroupSpec.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

// What an export of a project's job events writes of one event, reckoned by the data service
// from its whole copy (under the reader's rules) and sent in place of that copy. The reader
// makes the texts that follow its own locale and settings: dates, money, decimal hours.
struct JobEventExportRow
{
    // How the time reads: a text the event gives as it is, or hours and minutes that the
    // reader shows as a clock or, by its setting, as decimal hours.
    enum class Time : quint8 { Text = 0, Clock = 1, ClockWithSeconds = 2 };

    uint type = JobEventGroupSpec::GroupType;
    QDateTime startDate;
    QString name;
    QString notes;
    double rate = 0;
    double earnings = 0;
    float tax1 = 0;
    float tax2 = 0;
    double markupRate = 0;
    float quantity = 0;
    Time time = Time::Text;
    // The whole text of Time::Text; before a clock, a group's quantity ("(2.5) ").
    QString timeText;
    // Carried: minutes below 60, seconds below 60.
    uint hours = 0;
    uint minutes = 0;
    uint seconds = 0;

    static JobEventExportRow fromJobEvent(const JobEventGroupSpec &event);
    // The rows of a project's top-level events, in order: a group with children gives its
    // children, each one row.
    static QList<JobEventExportRow> rowsForJobEvents(const QList<JobEventGroupSpecPtr> &events);

    // A list of rows as the service sends it.
    static QByteArray dataWithRows(const QList<JobEventExportRow> &rows);
    // None (with a log line) for data that is no list of rows.
    static std::optional<QList<JobEventExportRow>> rowsWithData(const QByteArray &data);

    // The time as the event's copy would show it to this reader.
    QString jobEventTime() const;
    // The same, with the reader's "showTimeInDecimal" setting given, for callers that read
    // it once for many rows.
    QString jobEventTime(bool showTimeInDecimal) const;
};
