#include "transfer/jobevents/JobEventExportRow.h"

#include "foundation/dates/DurationText.h"
#include "foundation/settings/Defaults.h"
#include "transfer/Logging.h"
#include "transfer/jobevents/TimedJobEventSpec.h"

#include <QCborStreamReader>
#include <QCborStreamWriter>

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// The fields of a row on the wire, in order.
enum Field : qsizetype { Type, Start, Name, Notes, Rate, Earnings, Tax1, Tax2, MarkupRate, Quantity, TimeForm, TimeText, Hours, Minutes, Seconds, FieldCount };

// One field of a row as read from the stream: the kinds its fields come in, anything else
// as Other. Integers beyond 64 signed bits read as numbers, as QCborValue reads them.
struct WireField
{
    enum Kind { Other, Null, Integer, Number, Text } kind = Other;
    qint64 integer = 0;
    double number = 0;
    QString text;

    bool isNumber() const { return kind == Integer || kind == Number; }
    double toDouble() const { return kind == Integer ? double(integer) : number; }
    bool isFloat() const { return isNumber() && (!std::isfinite(toDouble()) || std::fabs(toDouble()) <= double(FLT_MAX)); }
    bool isCount() const { return kind == Integer && integer >= 0 && integer <= qint64(UINT_MAX); }
};

// Reads the field the reader is at and moves past it; false when the data is damaged.
bool readField(QCborStreamReader &reader, WireField &field)
{
    switch (reader.type()) {
    case QCborStreamReader::UnsignedInteger: {
        const quint64 value = reader.toUnsignedInteger();
        if (value <= quint64(LLONG_MAX)) {
            field.kind = WireField::Integer;
            field.integer = qint64(value);
        } else {
            field.kind = WireField::Number;
            field.number = double(value);
        }
        return reader.next();
    }
    case QCborStreamReader::NegativeInteger: {
        // The value is −n.
        const quint64 n = quint64(reader.toNegativeInteger());
        if (n <= quint64(LLONG_MAX) + 1) {
            field.kind = WireField::Integer;
            field.integer = qint64(0 - n);
        } else {
            field.kind = WireField::Number;
            field.number = -double(n);
        }
        return reader.next();
    }
    case QCborStreamReader::Float16:
    case QCborStreamReader::Float:
    case QCborStreamReader::Double:
        field.kind = WireField::Number;
        field.number = reader.isFloat16() ? double(reader.toFloat16()) : reader.isFloat() ? double(reader.toFloat()) : reader.toDouble();
        return reader.next();
    case QCborStreamReader::String: {
        field.kind = WireField::Text;
        field.text.clear();
        auto chunk = reader.readString();
        while (chunk.status == QCborStreamReader::Ok) {
            field.text += chunk.data;
            chunk = reader.readString();
        }
        return chunk.status == QCborStreamReader::EndOfString;
    }
    case QCborStreamReader::SimpleType:
        field.kind = reader.isNull() ? WireField::Null : WireField::Other;
        return reader.next();
    case QCborStreamReader::Invalid:
        return false;
    default:
        field.kind = WireField::Other;
        return reader.next();
    }
}

std::optional<JobEventExportRow> rowWithFields(const WireField *fields)
{
    const WireField &start = fields[Start];
    const qint64 form = fields[TimeForm].kind == WireField::Integer ? fields[TimeForm].integer : -1;
    if (!fields[Type].isCount() || !(start.kind == WireField::Null || start.kind == WireField::Integer) || fields[Name].kind != WireField::Text
        || fields[Notes].kind != WireField::Text || !fields[Rate].isNumber() || !fields[Earnings].isNumber() || !fields[Tax1].isFloat()
        || !fields[Tax2].isFloat() || !fields[MarkupRate].isNumber() || !fields[Quantity].isFloat() || form < 0
        || form > qint64(JobEventExportRow::Time::ClockWithSeconds) || fields[TimeText].kind != WireField::Text || !fields[Hours].isCount()
        || !fields[Minutes].isCount() || !fields[Seconds].isCount())
        return std::nullopt;
    JobEventExportRow row;
    row.type = uint(fields[Type].integer);
    // The instant alone: reading it in the local calendar takes the C library's zone rules,
    // which the export does once for each distinct instant rather than once a row.
    if (start.kind == WireField::Integer)
        row.startDate = QDateTime::fromMSecsSinceEpoch(start.integer, Qt::UTC);
    row.name = fields[Name].text;
    row.notes = fields[Notes].text;
    row.rate = fields[Rate].toDouble();
    row.earnings = fields[Earnings].toDouble();
    row.tax1 = float(fields[Tax1].toDouble());
    row.tax2 = float(fields[Tax2].toDouble());
    row.markupRate = fields[MarkupRate].toDouble();
    row.quantity = float(fields[Quantity].toDouble());
    row.time = JobEventExportRow::Time(form);
    row.timeText = fields[TimeText].text;
    row.hours = uint(fields[Hours].integer);
    row.minutes = uint(fields[Minutes].integer);
    row.seconds = uint(fields[Seconds].integer);
    return row;
}

// The row the reader is at, read whole; the reader is then past it. None for a row of
// another form; `damaged` tells whether the data itself is.
std::optional<JobEventExportRow> readRow(QCborStreamReader &reader, bool &damaged)
{
    damaged = false;
    if (!reader.isArray() || (reader.isLengthKnown() && reader.length() != quint64(FieldCount)) || !reader.enterContainer())
        return std::nullopt;
    WireField fields[FieldCount];
    for (WireField &field : fields) {
        if (!reader.hasNext())
            return std::nullopt;
        if (!readField(reader, field)) {
            damaged = true;
            return std::nullopt;
        }
    }
    if (reader.hasNext() || !reader.leaveContainer())
        return std::nullopt;
    return rowWithFields(fields);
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
    // Room for the whole list at once: grown a field at a time, it is copied over and over.
    qsizetype size = 16;
    for (const JobEventExportRow &row : rows)
        size += 80 + row.name.size() + row.notes.size() + row.timeText.size();
    QByteArray data;
    data.reserve(size);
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
    // Read as a stream: an export runs to hundreds of thousands of rows, whose tree of values
    // would cost more to build and free than the rows themselves.
    QCborStreamReader reader(data);
    // The list's length is the reader's to tell only before it enters the list: inside an
    // empty one there is no item to ask, and the question leaves the reader failed.
    const bool isList = reader.isArray();
    const quint64 length = isList && reader.isLengthKnown() ? reader.length() : 0;
    if (!isList || !reader.enterContainer()) {
        qCWarning(lcSpec).noquote() << "cannot read the export rows of job events:"
                                    << (reader.lastError() != QCborError::NoError ? reader.lastError().toString() : u"no list"_s);
        return std::nullopt;
    }
    QList<JobEventExportRow> rows;
    rows.reserve(qsizetype(std::min<quint64>(length, quint64(data.size()))));
    while (reader.hasNext()) {
        bool damaged = false;
        std::optional<JobEventExportRow> row = readRow(reader, damaged);
        if (!row) {
            if (damaged || reader.lastError() != QCborError::NoError)
                qCWarning(lcSpec).noquote() << "cannot read the export rows of job events:" << reader.lastError().toString();
            else
                qCWarning(lcSpec) << "cannot read the export rows of job events: row" << rows.size() << "is malformed";
            return std::nullopt;
        }
        rows.append(std::move(*row));
    }
    if (!reader.leaveContainer() || reader.lastError() != QCborError::NoError) {
        qCWarning(lcSpec).noquote() << "cannot read the export rows of job events:" << reader.lastError().toString();
        return std::nullopt;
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
