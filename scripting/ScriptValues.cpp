/*
 * Converts between stored values and the text scripts exchange, and checks the values a script
 * gives for a new object. fields() looks each name up in a table such as newProjectFields(), sends
 * date fields through date() and gives up at the first bad entry, so the caller gets the whole
 * list or nothing.
 */
#include "scripting/ScriptValues.h"

#include "transfer/jobevents/JobEventGroupSpec.h"

#include <QTimeZone>

using namespace Qt::StringLiterals;

QString ScriptValues::dateText(const QDateTime &date)
{
    if (!date.isValid())
        return {};
    // A date in local time would be written without any offset; converting it to a fixed offset
    // keeps the instant and puts the offset in the text.
    return date.toOffsetFromUtc(date.offsetFromUtc()).toString(Qt::ISODate);
}

std::optional<QDateTime> ScriptValues::date(const QString &text)
{
    const QString trimmed = text.trimmed();
    // Without an offset the text names no instant: the reader's zone would decide it.
    const bool hasOffset = trimmed.endsWith(u'Z') || (trimmed.size() > 6 && (trimmed[trimmed.size() - 6] == u'+' || trimmed[trimmed.size() - 6] == u'-'));
    // The T is needed as well: 2024-05-01 has a hyphen six characters from its end and would
    // otherwise pass for a text with an offset.
    if (!hasOffset || !trimmed.contains(u'T'))
        return std::nullopt;
    const QDateTime date = QDateTime::fromString(trimmed, Qt::ISODateWithMs);
    if (!date.isValid())
        return std::nullopt;
    return date;
}

QString ScriptValues::decimalText(const Decimal &value)
{
    return value.toString();
}

QString ScriptValues::decimalText(double value)
{
    return Decimal::fromDouble(value).toString();
}

std::optional<Decimal> ScriptValues::decimal(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    qsizetype consumed = 0;
    const Decimal value = Decimal::fromString(trimmed, &consumed);
    // The parse must reach the end of the trimmed text, so a number with something after it, such
    // as 12abc, is refused and not cut short.
    if (consumed != trimmed.size() || value.isNaN())
        return std::nullopt;
    return value;
}

const QList<ScriptValues::Field> &ScriptValues::newProjectFields()
{
    static const QList<Field> fields = {
        {u"Name"_s, u"projectName"_s, false},          {u"Number"_s, u"projectNumber"_s, false},  {u"Notes"_s, u"projectNotes"_s, false},
        {u"StartDate"_s, u"projectStartDate"_s, true}, {u"DueDate"_s, u"projectDueDate"_s, true},
    };
    return fields;
}

const QList<ScriptValues::Field> &ScriptValues::newJobEventFields()
{
    static const QList<Field> fields = {
        {u"Name"_s, u"jobEventName"_s, false},
        {u"Notes"_s, u"jobEventNotes"_s, false},
        {u"StartDate"_s, u"jobEventStartDate"_s, true},
        {u"EndDate"_s, u"jobEventEndDate"_s, true},
    };
    return fields;
}

std::optional<QList<std::pair<QString, QVariant>>> ScriptValues::fields(const QVariantMap &values, const QList<Field> &known, QString *error)
{
    QList<std::pair<QString, QVariant>> checked;
    // The map is sorted by key, so of several bad entries the error names the first in that order.
    // The caller must pass a string for the error.
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        const auto field = std::find_if(known.cbegin(), known.cend(), [&](const Field &each) { return each.name == it.key(); });
        if (field == known.cend()) {
            *error = u"there is no value %1 to give"_s.arg(it.key());
            return std::nullopt;
        }
        if (it.value().typeId() != QMetaType::QString) {
            *error = u"%1 must be a string"_s.arg(it.key());
            return std::nullopt;
        }
        if (!field->isDate) {
            checked.append({field->key, it.value()});
            continue;
        }
        // An empty text fails here too; a script leaves a date unset by leaving out its name.
        const auto parsed = date(it.value().toString());
        if (!parsed) {
            *error = u"%1 must be an ISO 8601 date and time with its offset, not \"%2\""_s.arg(it.key(), it.value().toString());
            return std::nullopt;
        }
        checked.append({field->key, *parsed});
    }
    return checked;
}

bool ScriptValues::isJobEventType(uint type)
{
    // A number without a case here is refused, so a further type stays closed to scripts until it
    // is listed.
    switch (type) {
    case JobEventGroupSpec::TimedType:
    case JobEventGroupSpec::FlatRateType:
    case JobEventGroupSpec::QuantityType:
    case JobEventGroupSpec::PaymentType:
    case JobEventGroupSpec::GroupType:
    case JobEventGroupSpec::MileageType:
        return true;
    default:
        return false;
    }
}
