#include "spec/jobevents/JobEventExportRow.h"

#include "foundation/dates/DurationText.h"
#include "foundation/settings/Defaults.h"
#include "spec/Logging.h"
#include "spec/jobevents/TimedJobEventSpec.h"

#include <QCborArray>
#include <QCborStreamWriter>
#include <QCborValue>

#include <cfloat>
#include <climits>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// The fields of a row on the wire, in order.
enum Field : qsizetype { Type, Start, Name, Notes, Rate, Earnings, Tax1, Tax2, MarkupRate, Quantity, TimeForm, TimeText, Hours, Minutes, Seconds, FieldCount };

bool isNumber(const QCborValue &value)
{
    return value.isDouble() || value.isInteger();
}

bool isFloat(const QCborValue &value)
{
    if (!isNumber(value))
        return false;
    const double number = value.toDouble();
    return !std::isfinite(number) || std::fabs(number) <= double(FLT_MAX);
}

bool isCount(const QCborValue &value)
{
    return value.isInteger() && value.toInteger() >= 0 && value.toInteger() <= qint64(UINT_MAX);
}

std::optional<JobEventExportRow> rowWithValue(const QCborValue &value)
{
    const QCborArray fields = value.toArray();
    if (!value.isArray() || fields.size() != FieldCount)
        return std::nullopt;
    const QCborValue start = fields.at(Start);
    const qint64 form = fields.at(TimeForm).toInteger(-1);
    if (!isCount(fields.at(Type)) || !(start.isNull() || start.isInteger()) || !fields.at(Name).isString() || !fields.at(Notes).isString()
        || !isNumber(fields.at(Rate)) || !isNumber(fields.at(Earnings)) || !isFloat(fields.at(Tax1)) || !isFloat(fields.at(Tax2))
        || !isNumber(fields.at(MarkupRate)) || !isFloat(fields.at(Quantity)) || form < 0 || form > qint64(JobEventExportRow::Time::ClockWithSeconds)
        || !fields.at(TimeText).isString() || !isCount(fields.at(Hours)) || !isCount(fields.at(Minutes)) || !isCount(fields.at(Seconds)))
        return std::nullopt;
    JobEventExportRow row;
    row.type = uint(fields.at(Type).toInteger());
    // The instant alone: reading it in the local calendar takes the C library's zone rules,
    // which the export does once for each distinct instant rather than once a row.
    if (start.isInteger())
        row.startDate = QDateTime::fromMSecsSinceEpoch(start.toInteger(), Qt::UTC);
    row.name = fields.at(Name).toString();
    row.notes = fields.at(Notes).toString();
    row.rate = fields.at(Rate).toDouble();
    row.earnings = fields.at(Earnings).toDouble();
    row.tax1 = float(fields.at(Tax1).toDouble());
    row.tax2 = float(fields.at(Tax2).toDouble());
    row.markupRate = fields.at(MarkupRate).toDouble();
    row.quantity = float(fields.at(Quantity).toDouble());
    row.time = JobEventExportRow::Time(form);
    row.timeText = fields.at(TimeText).toString();
    row.hours = uint(fields.at(Hours).toInteger());
    row.minutes = uint(fields.at(Minutes).toInteger());
    row.seconds = uint(fields.at(Seconds).toInteger());
    return row;
}

} // namespace

JobEventExportRow JobEventExportRow::fromJobEvent(const JobEventGroupSpec &event)
{
    JobEventExportRow row;
    row.type = event.jobEventType();
    row.startDate = event.jobEventStartDate();
    row.name = event.jobEventName();
    row.notes = event.jobEventNotes();
    // The earnings before the time: a timed copy carries its seconds when it gives its time.
    row.earnings = event.jobEventEarnings();
    row.rate = event.jobEventRate();
    row.tax1 = event.tax1();
    row.tax2 = event.tax2();
    row.markupRate = event.markupRate();
    row.quantity = event.quantity();
    row.hours = event.hours();
    row.minutes = event.minutes();
    if (dynamic_cast<const TimedJobEventSpec *>(&event)) {
        row.seconds = event.seconds();
        carrySeconds(row.hours, row.minutes, row.seconds);
        row.time = Time::ClockWithSeconds;
    } else if (!dynamic_cast<const JobEventSpec *>(&event)) {
        // A group: its children's time and quantity together.
        carryMinutes(row.hours, row.minutes);
        row.timeText = quantityPrefix(double(row.quantity));
        row.time = Time::Clock;
    } else {
        row.timeText = event.jobEventTime();
        row.hours = 0;
        row.minutes = 0;
    }
    return row;
}

QList<JobEventExportRow> JobEventExportRow::rowsForJobEvents(const QList<JobEventGroupSpecPtr> &events)
{
    QList<JobEventExportRow> rows;
    rows.reserve(events.size());
    for (const JobEventGroupSpecPtr &event : events) {
        if (event->children().isEmpty()) {
            rows.append(fromJobEvent(*event));
            continue;
        }
        for (const JobEventGroupSpecPtr &child : event->children())
            rows.append(fromJobEvent(*child));
    }
    return rows;
}

QByteArray JobEventExportRow::dataWithRows(const QList<JobEventExportRow> &rows)
{
    QByteArray data;
    QCborStreamWriter writer(&data);
    writer.startArray(quint64(rows.size()));
    for (const JobEventExportRow &row : rows) {
        writer.startArray(FieldCount);
        writer.append(quint64(row.type));
        if (row.startDate.isValid())
            writer.append(row.startDate.toMSecsSinceEpoch());
        else
            writer.appendNull();
        writer.append(row.name);
        writer.append(row.notes);
        writer.append(row.rate);
        writer.append(row.earnings);
        writer.append(row.tax1);
        writer.append(row.tax2);
        writer.append(row.markupRate);
        writer.append(row.quantity);
        writer.append(quint64(row.time));
        writer.append(row.timeText);
        writer.append(quint64(row.hours));
        writer.append(quint64(row.minutes));
        writer.append(quint64(row.seconds));
        writer.endArray();
    }
    writer.endArray();
    return data;
}

std::optional<QList<JobEventExportRow>> JobEventExportRow::rowsWithData(const QByteArray &data)
{
    QCborParserError error;
    const QCborValue root = QCborValue::fromCbor(data, &error);
    if (error.error != QCborError::NoError || !root.isArray()) {
        qCWarning(lcSpec).noquote() << "cannot read the export rows of job events:"
                                    << (error.error != QCborError::NoError ? error.errorString() : u"no list"_s);
        return std::nullopt;
    }
    const QCborArray values = root.toArray();
    QList<JobEventExportRow> rows;
    rows.reserve(values.size());
    for (const QCborValue &value : values) {
        std::optional<JobEventExportRow> row = rowWithValue(value);
        if (!row) {
            qCWarning(lcSpec) << "cannot read the export rows of job events: row" << rows.size() << "is malformed";
            return std::nullopt;
        }
        rows.append(std::move(*row));
    }
    return rows;
}

QString JobEventExportRow::jobEventTime() const
{
    return jobEventTime(time != Time::Text && Defaults::standard().boolForKey(u"showTimeInDecimal"_s));
}

QString JobEventExportRow::jobEventTime(bool showTimeInDecimal) const
{
    if (time == Time::Text)
        return timeText;
    if (showTimeInDecimal)
        return timeText + decimalHoursText(hours, minutes);
    return time == Time::ClockWithSeconds ? durationText(int(hours), int(minutes), int(seconds)) : timeText + durationText(int(hours), int(minutes));
}
