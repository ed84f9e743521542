#pragma once

#include "foundation/numbers/Decimal.h"

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QVariant>
#include <QVariantMap>

// A job event's line in a report: the values of its report dictionary as plain fields. A
// report of many thousand events is carried and added up in this form, and the dictionary
// made only for the rows a reader is shown: a dictionary a row costs some twenty
// allocations each time it is made, copied or read.
struct JobEventReportRow
{
    // The dictionary's entries, each a bit of `absent` when left out.
    enum Field : quint32 {
        Name = 1u << 0,
        Earnings = 1u << 1,
        Rate = 1u << 2,
        TimeAsString = 1u << 3,
        Quantity = 1u << 4,
        TotalTimeValue = 1u << 5,
        UserLog = 1u << 6,
        Type = 1u << 7,
        EarningsInfo = 1u << 8,
        TimeInfo = 1u << 9,
        StartDate = 1u << 10,
        EndDate = 1u << 11,
        Notes = 1u << 12,
        Tax1 = 1u << 13,
        Tax2 = 1u << 14,
        Taxable = 1u << 15,
        Children = 1u << 16,
    };
    static constexpr quint32 AllFields = (1u << 17) - 1;

    QString name;
    Decimal earnings = Decimal::fromInt(0);
    Decimal rate = Decimal::fromInt(0);
    QString timeAsString;
    Decimal quantity = Decimal::fromInt(0);
    Decimal totalTimeValue = Decimal::fromInt(0);
    // Each user's timer summary: a list of dictionaries.
    QVariant userLog;
    int type = 0;
    QDateTime startDate;
    QDateTime endDate;
    QString notes;
    Decimal tax1 = Decimal::fromInt(0);
    Decimal tax2 = Decimal::fromInt(0);
    uint taxable = 0;
    QList<JobEventReportRow> children;
    quint32 absent = 0;

    bool has(Field field) const { return (absent & field) == 0; }
    // The name over the earnings, and over the time text.
    QString earningsInfo() const;
    QString timeInfo() const;

    // Leaves out the fields whose keys are named; the children and the users' summaries
    // keep theirs.
    void withhold(const QSet<QString> &keys);

    QVariantMap dictionary() const;
};
