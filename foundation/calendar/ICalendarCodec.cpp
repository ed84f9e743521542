#include "foundation/calendar/ICalendarCodec.h"

#include "foundation/Logging.h"
#include "foundation/dates/Clock.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QTimeZone>

#include <libical/ical.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

struct ComponentFree
{
    void operator()(icalcomponent *component) const { icalcomponent_free(component); }
};
using ComponentPtr = std::unique_ptr<icalcomponent, ComponentFree>;

const char kICalendarProductId[] = "-//ZYR Software//Juvo//EN";
// Zones libical would expand from the file's own VTIMEZONE only inside these years; a
// hostile date far out would make it expand rules for every year up to it.
constexpr int kFirstZoneYear = 1900;
constexpr int kLastZoneYear = 2200;
// libical writes no date after this year, nor a time before the first.
constexpr int kFirstWritableYear = 1;
constexpr int kLastWritableYear = 3000;

// One zone shared by every time the codec makes: QTimeZone::utc() makes a zone of its own
// for each, and a calendar of many items holds several times an item.
const QTimeZone &utcZone()
{
    static const QTimeZone zone = QTimeZone::utc();
    return zone;
}

bool writableYear(int year)
{
    return year >= kFirstWritableYear && year <= kLastWritableYear;
}

// The instant, when it falls in a year the program writes and reads back in UTC (a time
// of a zone at the edge of one may not).
QDateTime writableInstant(const QDateTime &instant)
{
    return instant.isValid() && writableYear(instant.toUTC().date().year()) ? instant : QDateTime();
}

// The length of the longest line once folded lines are joined.
qsizetype longestLogicalLine(const QByteArray &data)
{
    qsizetype longest = 0;
    qsizetype current = 0;
    const qsizetype size = data.size();
    for (qsizetype i = 0; i < size; ++i) {
        if (data.at(i) != '\n') {
            ++current;
            continue;
        }
        const bool folded = i + 1 < size && (data.at(i + 1) == ' ' || data.at(i + 1) == '\t');
        if (!folded) {
            longest = qMax(longest, current);
            current = 0;
        }
    }
    return qMax(longest, current);
}

void allowErrors()
{
    // A malformed property must never abort the process.
    static const bool once = [] {
        icalerror_set_errors_are_fatal(0);
        return true;
    }();
    Q_UNUSED(once);
}

ComponentPtr parse(const QByteArray &data, QString *error)
{
    allowErrors();
    auto fail = [error](const QString &reason) {
        if (error)
            *error = reason;
        return ComponentPtr();
    };
    if (data.size() > ICalendarCodec::kMaxDataSize)
        return fail(u"the calendar data is larger than %1 bytes"_s.arg(ICalendarCodec::kMaxDataSize));
    if (data.contains('\0'))
        return fail(u"the calendar data is not text"_s);
    // libical joins a line in time that grows with the square of its length.
    if (longestLogicalLine(data) > ICalendarCodec::kMaxLineLength)
        return fail(u"the calendar data has a line longer than %1 bytes"_s.arg(ICalendarCodec::kMaxLineLength));
    // A copy, so that the parser reads a terminated string whatever the caller passed.
    const QByteArray text(data.constData(), data.size());
    ComponentPtr root(icalparser_parse_string(text.constData()));
    icalerror_clear_errno();
    if (!root)
        return fail(u"the data is not iCalendar"_s);
    return root;
}

QString text(const char *value)
{
    return value ? QString::fromUtf8(value) : QString();
}

// Text as a file can hold it: libical writes no carriage return and no other control
// character than tab and line feed, and reads no leading or trailing blank.
QString plainText(QString value)
{
    value.replace(u"\r\n"_s, u"\n"_s);
    value.replace(u'\r', u'\n');
    value.removeIf([](QChar c) { return c.unicode() < 0x20 && c != u'\n' && c != u'\t'; });
    // libical reads a value without its leading and a line without its trailing blanks.
    while (value.endsWith(u' ') || value.endsWith(u'\t'))
        value.chop(1);
    qsizetype leading = 0;
    while (leading < value.size() && (value.at(leading) == u' ' || value.at(leading) == u'\t'))
        ++leading;
    return value.mid(leading);
}

// An X- property name the file format allows: letters, digits and hyphens.
bool isExtraPropertyName(const QString &name)
{
    if (!name.startsWith(u"X-"_s, Qt::CaseInsensitive) || name.startsWith(u"X-LIC-"_s, Qt::CaseInsensitive) || name.size() < 3)
        return false;
    return std::all_of(name.cbegin(), name.cend(), [](QChar c) { return c.isDigit() || (c.unicode() < 0x80 && c.isLetter()) || c == u'-'; });
}

QString textValue(const char *value)
{
    return plainText(text(value));
}

// The text of an X- property whatever value type it names: libical keeps a typed value
// (VALUE=DATE, VALUE=INTEGER) apart from the text an untyped one has.
QString extraPropertyValue(icalproperty *property)
{
    const icalvalue *value = icalproperty_get_value(property);
    if (!value)
        return {};
    switch (icalvalue_isa(value)) {
    case ICAL_X_VALUE:
        return textValue(icalvalue_get_x(value));
    case ICAL_TEXT_VALUE:
        return textValue(icalvalue_get_text(value));
    default:
        return textValue(icalproperty_get_value_as_string(property));
    }
}

// Every VEVENT and VTODO of the data, whether it is a calendar, several or one bare item.
QList<icalcomponent *> items(icalcomponent *root)
{
    QList<icalcomponent *> found;
    const icalcomponent_kind kind = icalcomponent_isa(root);
    if (kind == ICAL_VEVENT_COMPONENT || kind == ICAL_VTODO_COMPONENT)
        return {root};
    if (kind == ICAL_XROOT_COMPONENT) {
        for (icalcomponent *c = icalcomponent_get_first_component(root, ICAL_VCALENDAR_COMPONENT); c;
             c = icalcomponent_get_next_component(root, ICAL_VCALENDAR_COMPONENT))
            found += items(c);
        return found;
    }
    if (kind != ICAL_VCALENDAR_COMPONENT)
        return found;
    for (icalcomponent *c = icalcomponent_get_first_component(root, ICAL_ANY_COMPONENT); c; c = icalcomponent_get_next_component(root, ICAL_ANY_COMPONENT)) {
        const icalcomponent_kind k = icalcomponent_isa(c);
        if (k == ICAL_VEVENT_COMPONENT || k == ICAL_VTODO_COMPONENT)
            found += c;
    }
    return found;
}

bool isOverride(icalcomponent *component)
{
    return icalcomponent_get_first_property(component, ICAL_RECURRENCEID_PROPERTY) != nullptr;
}

QString zoneIdOf(icalproperty *property)
{
    if (!property)
        return {};
    icalparameter *tzid = icalproperty_get_first_parameter(property, ICAL_TZID_PARAMETER);
    return tzid ? text(icalparameter_get_tzid(tzid)) : QString();
}

// The zone of a TZID in Qt's zone database; an invalid one when it has none.
QTimeZone namedZone(const QString &zoneId)
{
    QTimeZone zone(zoneId.toUtf8());
    if (zone.isValid())
        return zone;
    // A name that is no Windows zone's maps to no identifier, and Qt makes the system's
    // zone of an empty one: the zone is then the file's own VTIMEZONE, not the local one.
    const QByteArray windows = QTimeZone::windowsIdToDefaultIanaId(zoneId.toUtf8());
    return windows.isEmpty() ? QTimeZone() : QTimeZone(windows);
}

// The file's own VTIMEZONE of a time's TZID: the one libical gave the time, else the one
// of that name in the calendar holding the property (libical gives none to a date of
// RDATE).
icaltimezone *fileZone(const icaltimetype &time, icalproperty *property, const QString &zoneId)
{
    if (time.zone)
        return const_cast<icaltimezone *>(time.zone);
    const QByteArray name = zoneId.toUtf8();
    for (icalcomponent *c = property ? icalproperty_get_parent(property) : nullptr; c; c = icalcomponent_get_parent(c)) {
        if (icalcomponent_isa(c) != ICAL_VCALENDAR_COMPONENT)
            continue;
        if (icaltimezone *zone = icalcomponent_get_timezone(c, name.constData()))
            return zone;
    }
    return nullptr;
}

// The instant a zone's clocks show the wall-clock time at, read as RFC 5545 (§3.3.5)
// reads it: a time the clocks skip (the change to summer time) with the offset in force
// before the change, a time they show twice (the change back) as the first of the two.
// `offsetAt` gives the zone's offset from UTC in seconds at an instant.
template<typename OffsetAt>
QDateTime wallClockInstant(QDate date, QTime clock, OffsetAt offsetAt)
{
    const qint64 asUtc = QDateTime(date, clock, utcZone()).toSecsSinceEpoch();
    // The offsets in force a day either side: no zone is more than a day from UTC, so
    // that the same offset both sides (the clocks unchanged in between) is the answer.
    constexpr qint64 kDay = 86400;
    const int before = offsetAt(asUtc - kDay);
    const int after = offsetAt(asUtc + kDay);
    if (before == after)
        return writableInstant(QDateTime::fromSecsSinceEpoch(asUtc - before, utcZone()));
    const int offsets[] = {before, offsetAt(asUtc), after};
    std::optional<qint64> first;
    for (const int offset : offsets) {
        const qint64 instant = asUtc - offset;
        if (offsetAt(instant) == offset && (!first || instant < *first))
            first = instant;
    }
    if (!first) {
        // In a gap: read an instant before the change with the largest offset, whose own
        // offset is the one in force before it.
        const int largest = *std::max_element(std::cbegin(offsets), std::cend(offsets));
        first = asUtc - offsetAt(asUtc - largest);
    }
    return writableInstant(QDateTime::fromSecsSinceEpoch(*first, utcZone()));
}

// The absolute time of a DATE-TIME value: UTC as given, a named zone through Qt's zone
// database (then the file's own VTIMEZONE), a floating time in the local zone; a
// wall-clock time as RFC 5545 reads it (`wallClockInstant`).
QDateTime absoluteTime(const icaltimetype &time, icalproperty *property, const QString &uid)
{
    if (!writableYear(time.year))
        return {};
    const QDate date(time.year, time.month, time.day);
    const QTime clock(time.hour, time.minute, time.second);
    if (!date.isValid() || !clock.isValid())
        return {};
    if (icaltime_is_utc(time))
        return QDateTime(date, clock, utcZone());
    const QString zoneId = zoneIdOf(property);
    if (!zoneId.isEmpty()) {
        const QTimeZone zone = namedZone(zoneId);
        if (zone.isValid()) {
            return wallClockInstant(date, clock, [&zone](qint64 instant) { return zone.offsetFromUtc(QDateTime::fromSecsSinceEpoch(instant, utcZone())); });
        }
        icaltimezone *own = fileZone(time, property, zoneId);
        if (own && time.year >= kFirstZoneYear && time.year <= kLastZoneYear) {
            return wallClockInstant(date, clock, [own](qint64 instant) {
                icaltimetype utc = icaltime_from_timet_with_zone(instant, 0, icaltimezone_get_utc_timezone());
                int daylight = 0;
                return icaltimezone_get_utc_offset_of_utc_time(own, &utc, &daylight);
            });
        }
        qCWarning(lcFoundation, "calendar item %s names the unknown time zone %s; its time is taken as local", qUtf8Printable(uid), qUtf8Printable(zoneId));
    }
    return wallClockInstant(date, clock, [](qint64 instant) { return QDateTime::fromSecsSinceEpoch(instant, Qt::LocalTime).offsetFromUtc(); });
}

// The end a DURATION gives a timed start (RFC 5545 §3.3.6): its days and weeks on the
// start's wall clock, its hours, minutes and seconds as exact time after that.
QDateTime endAfter(const icaltimetype &start, icalproperty *startProperty, const icaldurationtype &duration, const QString &uid)
{
    const int sign = duration.is_neg ? -1 : 1;
    const qint64 days = qint64(duration.weeks) * 7 + duration.days;
    const qint64 exact = qint64(duration.hours) * 3600 + qint64(duration.minutes) * 60 + duration.seconds;
    if (days > 366 * qint64(kLastWritableYear) || exact > 86400 * 366 * qint64(kLastWritableYear))
        return {};
    icaltimetype nominal = start;
    if (days != 0)
        icaltime_adjust(&nominal, int(sign * days), 0, 0, 0);
    const QDateTime base = absoluteTime(nominal, startProperty, uid);
    return base.isValid() ? writableInstant(base.addSecs(sign * exact)) : QDateTime();
}

QDate dateOf(const icaltimetype &time)
{
    return writableYear(time.year) ? QDate(time.year, time.month, time.day) : QDate();
}

// The alarms the program reads and writes: an action of mail, message or sound and a
// trigger. Others (procedures, other programs' own actions) stay in the file as they are.
std::optional<CalendarAlarm::Action> alarmAction(icalcomponent *alarm)
{
    icalproperty *action = icalcomponent_get_first_property(alarm, ICAL_ACTION_PROPERTY);
    if (!action || !icalcomponent_get_first_property(alarm, ICAL_TRIGGER_PROPERTY))
        return std::nullopt;
    switch (icalproperty_get_action(action)) {
    case ICAL_ACTION_DISPLAY:
        return CalendarAlarm::Action::Display;
    case ICAL_ACTION_EMAIL:
        return CalendarAlarm::Action::Email;
    case ICAL_ACTION_AUDIO:
        return CalendarAlarm::Action::Audio;
    default:
        return std::nullopt;
    }
}

QString alarmText(icalcomponent *alarm, icalproperty_kind kind)
{
    icalproperty *property = icalcomponent_get_first_property(alarm, kind);
    if (!property)
        return {};
    return textValue(kind == ICAL_SUMMARY_PROPERTY ? icalproperty_get_summary(property) : icalproperty_get_description(property));
}

// The item's alarms; nothing when it has none the program reads.
std::optional<QList<CalendarAlarm>> readAlarms(icalcomponent *component, const QString &uid)
{
    QList<CalendarAlarm> alarms;
    for (icalcomponent *a = icalcomponent_get_first_component(component, ICAL_VALARM_COMPONENT); a;
         a = icalcomponent_get_next_component(component, ICAL_VALARM_COMPONENT)) {
        const std::optional<CalendarAlarm::Action> action = alarmAction(a);
        if (!action)
            continue;
        CalendarAlarm alarm;
        alarm.action = *action;
        icalproperty *trigger = icalcomponent_get_first_property(a, ICAL_TRIGGER_PROPERTY);
        const icaltriggertype when = icalproperty_get_trigger(trigger);
        if (!icaltime_is_null_time(when.time)) {
            alarm.triggerTime = absoluteTime(when.time, trigger, uid);
            if (!alarm.triggerTime.isValid())
                continue;
        } else {
            alarm.triggerOffset = icaldurationtype_as_int(when.duration);
            icalparameter *related = icalproperty_get_first_parameter(trigger, ICAL_RELATED_PARAMETER);
            alarm.relatedToEnd = related && icalparameter_get_related(related) == ICAL_RELATED_END;
        }
        alarm.summary = alarmText(a, ICAL_SUMMARY_PROPERTY);
        alarm.description = alarmText(a, ICAL_DESCRIPTION_PROPERTY);
        for (icalproperty *p = icalcomponent_get_first_property(a, ICAL_ATTENDEE_PROPERTY); p; p = icalcomponent_get_next_property(a, ICAL_ATTENDEE_PROPERTY)) {
            QString address = textValue(icalproperty_get_attendee(p));
            if (address.startsWith(u"mailto:"_s, Qt::CaseInsensitive))
                address = address.mid(7);
            if (!address.isEmpty())
                alarm.recipients += address;
        }
        alarms += alarm;
    }
    if (alarms.isEmpty())
        return std::nullopt;
    return alarms;
}

std::optional<CalendarItem> readItem(icalcomponent *component)
{
    CalendarItem item;
    item.kind = icalcomponent_isa(component) == ICAL_VTODO_COMPONENT ? CalendarItem::ToDo : CalendarItem::Event;
    item.uid = textValue(icalcomponent_get_uid(component));
    if (item.uid.isEmpty())
        return std::nullopt;
    item.summary = textValue(icalcomponent_get_summary(component));
    item.notes = textValue(icalcomponent_get_description(component));

    if (item.kind == CalendarItem::Event) {
        icalproperty *startProperty = icalcomponent_get_first_property(component, ICAL_DTSTART_PROPERTY);
        const icaltimetype start = icalcomponent_get_dtstart(component);
        if (!startProperty || icaltime_is_null_time(start))
            return std::nullopt;
        icaltimetype end = icalcomponent_get_dtend(component);
        icalproperty *endProperty = icalcomponent_get_first_property(component, ICAL_DTEND_PROPERTY);
        icalproperty *durationProperty = endProperty ? nullptr : icalcomponent_get_first_property(component, ICAL_DURATION_PROPERTY);
        if (icaltime_is_null_time(end))
            end = start;
        if (icaltime_is_date(start)) {
            item.allDay = true;
            item.startDate = dateOf(start);
            const QDate endDate = icaltime_is_date(end) ? dateOf(end) : item.startDate;
            // DTEND of a day is the morning after the last day.
            item.endDate = endDate > item.startDate ? endDate.addDays(-1) : item.startDate;
            if (!item.startDate.isValid() || !item.endDate.isValid())
                return std::nullopt;
        } else {
            item.start = absoluteTime(start, startProperty, item.uid);
            item.end = durationProperty ? endAfter(start, startProperty, icalproperty_get_duration(durationProperty), item.uid)
                                        : absoluteTime(end, endProperty ? endProperty : startProperty, item.uid);
            if (!item.start.isValid())
                return std::nullopt;
            if (!item.end.isValid() || item.end < item.start)
                item.end = item.start;
        }
    } else {
        icalproperty *dueProperty = icalcomponent_get_first_property(component, ICAL_DUE_PROPERTY);
        const icaltimetype due = icalcomponent_get_due(component);
        if (dueProperty && !icaltime_is_null_time(due)) {
            item.dueIsDate = icaltime_is_date(due);
            item.due = item.dueIsDate ? QDateTime(dateOf(due), QTime(0, 0)) : absoluteTime(due, dueProperty, item.uid);
            // A due date the program could not write back is no due date it may drop.
            if (!item.due.isValid())
                return std::nullopt;
        }
        if (icalproperty *priority = icalcomponent_get_first_property(component, ICAL_PRIORITY_PROPERTY))
            item.priority = qBound(0, icalproperty_get_priority(priority), 9);
        item.completed
            = icalcomponent_get_status(component) == ICAL_STATUS_COMPLETED || icalcomponent_get_first_property(component, ICAL_COMPLETED_PROPERTY) != nullptr;
    }

    for (icalproperty *p = icalcomponent_get_first_property(component, ICAL_X_PROPERTY); p; p = icalcomponent_get_next_property(component, ICAL_X_PROPERTY)) {
        const QString name = text(icalproperty_get_x_name(p));
        // libical's own notes about what it could not parse are not the file's.
        if (!isExtraPropertyName(name) || item.extraProperties.contains(name))
            continue;
        item.extraProperties.insert(name, extraPropertyValue(p));
    }
    item.alarms = readAlarms(component, item.uid);
    return item;
}

icaltimetype utcTime(const QDateTime &time)
{
    return icaltime_from_timet_with_zone(time.toSecsSinceEpoch(), 0, icaltimezone_get_utc_timezone());
}

icaltimetype dateValue(QDate date)
{
    icaltimetype value = icaltime_null_date();
    value.year = date.year();
    value.month = date.month();
    value.day = date.day();
    return value;
}

void removeAll(icalcomponent *component, icalproperty_kind kind)
{
    while (icalproperty *p = icalcomponent_get_first_property(component, kind)) {
        icalcomponent_remove_property(component, p);
        icalproperty_free(p);
    }
}

void setText(icalcomponent *component, icalproperty_kind kind, const QString &value)
{
    removeAll(component, kind);
    if (value.isEmpty())
        return;
    const QByteArray utf8 = plainText(value).toUtf8();
    icalcomponent_add_property(component,
                               kind == ICAL_SUMMARY_PROPERTY ? icalproperty_new_summary(utf8.constData()) : icalproperty_new_description(utf8.constData()));
}

void setExtraProperties(icalcomponent *component, const QMap<QString, QString> &values)
{
    QMap<QString, QString> missing = values;
    QList<icalproperty *> gone;
    for (icalproperty *p = icalcomponent_get_first_property(component, ICAL_X_PROPERTY); p; p = icalcomponent_get_next_property(component, ICAL_X_PROPERTY)) {
        const QString name = text(icalproperty_get_x_name(p));
        if (!isExtraPropertyName(name))
            continue;
        const auto wanted = missing.constFind(name);
        if (wanted == missing.cend()) {
            if (!values.contains(name))
                gone += p;
            continue;
        }
        // A value read as it stands is left as it stands, its type with it; another one
        // is text, which the type it had may not hold. Typed text is written untyped:
        // libical writes its commas unescaped, and a comma splits a typed value.
        const icalvalue *value = icalproperty_get_value(p);
        const bool typedText = value && icalvalue_isa(value) == ICAL_TEXT_VALUE;
        if (typedText || extraPropertyValue(p) != plainText(*wanted)) {
            icalproperty_remove_parameter_by_kind(p, ICAL_VALUE_PARAMETER);
            icalproperty_set_x(p, plainText(*wanted).toUtf8().constData());
        }
        missing.remove(name);
    }
    for (icalproperty *p : gone) {
        icalcomponent_remove_property(component, p);
        icalproperty_free(p);
    }
    for (auto it = missing.cbegin(); it != missing.cend(); ++it) {
        if (!isExtraPropertyName(it.key())) {
            qCWarning(lcFoundation, "not writing the calendar property %s: not a property name", qUtf8Printable(it.key()));
            continue;
        }
        icalproperty *p = icalproperty_new_x(plainText(it.value()).toUtf8().constData());
        icalproperty_set_x_name(p, it.key().toUtf8().constData());
        icalcomponent_add_property(component, p);
    }
}

// A mail address with nothing a calendar program could read as more than one address or
// another kind of address.
bool isPlainAddress(const QString &address)
{
    static const QRegularExpression plain(u"^[A-Za-z0-9][A-Za-z0-9._+-]*@[A-Za-z0-9-]+(\\.[A-Za-z0-9-]+)+$"_s);
    return plain.match(address).hasMatch();
}

// The text a mail or message alarm carries, as RFC 5545 asks for one: the alarm's own,
// else the item's.
QString alarmTextOr(const QString &own, const QString &first, const QString &second)
{
    for (const QString &text : {own, first, second}) {
        if (!plainText(text).isEmpty())
            return plainText(text);
    }
    return u"Reminder"_s;
}

// The item's alarms in place of those the program reads, others left; nothing changes when
// the item says nothing of its alarms.
void setAlarms(icalcomponent *component, const CalendarItem &item)
{
    if (!item.alarms)
        return;
    QList<icalcomponent *> gone;
    for (icalcomponent *a = icalcomponent_get_first_component(component, ICAL_VALARM_COMPONENT); a;
         a = icalcomponent_get_next_component(component, ICAL_VALARM_COMPONENT)) {
        if (alarmAction(a))
            gone += a;
    }
    for (icalcomponent *a : gone) {
        icalcomponent_remove_component(component, a);
        icalcomponent_free(a);
    }
    for (const CalendarAlarm &alarm : *item.alarms) {
        icaltriggertype trigger{icaltime_null_time(), icaldurationtype_null_duration()};
        if (alarm.triggerTime.isValid()) {
            if (!writableInstant(alarm.triggerTime).isValid()) {
                qCWarning(lcFoundation, "calendar item %s: an alarm at a time the file cannot hold is left out", qUtf8Printable(item.uid));
                continue;
            }
            trigger.time = utcTime(alarm.triggerTime);
        } else {
            trigger.duration
                = icaldurationtype_from_int(int(std::clamp<qint64>(alarm.triggerOffset, -std::numeric_limits<int>::max(), std::numeric_limits<int>::max())));
        }
        QStringList recipients;
        for (const QString &address : alarm.recipients) {
            if (isPlainAddress(address))
                recipients += address;
            else
                qCWarning(lcFoundation, "calendar item %s: an alarm's recipient that is no plain mail address is left out", qUtf8Printable(item.uid));
        }
        if (alarm.action == CalendarAlarm::Action::Email && recipients.isEmpty()) {
            qCWarning(lcFoundation, "calendar item %s: a mail alarm without a recipient is left out", qUtf8Printable(item.uid));
            continue;
        }

        icalcomponent *valarm = icalcomponent_new(ICAL_VALARM_COMPONENT);
        const icalproperty_action action = alarm.action == CalendarAlarm::Action::Email ? ICAL_ACTION_EMAIL
            : alarm.action == CalendarAlarm::Action::Audio                              ? ICAL_ACTION_AUDIO
                                                                                        : ICAL_ACTION_DISPLAY;
        icalcomponent_add_property(valarm, icalproperty_new_action(action));
        icalproperty *triggerProperty = icalproperty_new_trigger(trigger);
        if (alarm.triggerTime.isValid())
            icalproperty_add_parameter(triggerProperty, icalparameter_new_value(ICAL_VALUE_DATETIME));
        else if (alarm.relatedToEnd)
            icalproperty_add_parameter(triggerProperty, icalparameter_new_related(ICAL_RELATED_END));
        icalcomponent_add_property(valarm, triggerProperty);
        if (alarm.action != CalendarAlarm::Action::Audio) {
            const QString description = alarmTextOr(alarm.description, item.notes, item.summary);
            icalcomponent_add_property(valarm, icalproperty_new_description(description.toUtf8().constData()));
        }
        if (alarm.action == CalendarAlarm::Action::Email) {
            const QString summary = alarmTextOr(alarm.summary, item.summary, item.notes);
            icalcomponent_add_property(valarm, icalproperty_new_summary(summary.toUtf8().constData()));
            for (const QString &address : std::as_const(recipients))
                icalcomponent_add_property(valarm, icalproperty_new_attendee(QString(u"mailto:"_s + address).toUtf8().constData()));
        }
        icalcomponent_add_component(component, valarm);
    }
}

// Writes what the program keeps of the item into the component, leaving the rest.
void fill(icalcomponent *component, const CalendarItem &item)
{
    const icaltimetype now = utcTime(Clock::current().now());
    removeAll(component, ICAL_UID_PROPERTY);
    icalcomponent_add_property(component, icalproperty_new_uid(plainText(item.uid).toUtf8().constData()));
    removeAll(component, ICAL_DTSTAMP_PROPERTY);
    icalcomponent_add_property(component, icalproperty_new_dtstamp(now));
    removeAll(component, ICAL_LASTMODIFIED_PROPERTY);
    icalcomponent_add_property(component, icalproperty_new_lastmodified(now));
    setText(component, ICAL_SUMMARY_PROPERTY, item.summary);
    setText(component, ICAL_DESCRIPTION_PROPERTY, item.notes);

    if (item.kind == CalendarItem::Event) {
        removeAll(component, ICAL_DTSTART_PROPERTY);
        removeAll(component, ICAL_DTEND_PROPERTY);
        removeAll(component, ICAL_DURATION_PROPERTY);
        if (item.allDay) {
            const QDate last = item.endDate.isValid() && item.endDate >= item.startDate ? item.endDate : item.startDate;
            icalcomponent_add_property(component, icalproperty_new_dtstart(dateValue(item.startDate)));
            icalcomponent_add_property(component, icalproperty_new_dtend(dateValue(last.addDays(1))));
        } else {
            const QDateTime end = item.end.isValid() && item.end >= item.start ? item.end : item.start;
            icalcomponent_add_property(component, icalproperty_new_dtstart(utcTime(item.start)));
            icalcomponent_add_property(component, icalproperty_new_dtend(utcTime(end)));
        }
        return;
    }

    removeAll(component, ICAL_DUE_PROPERTY);
    if (item.due.isValid())
        icalcomponent_add_property(component, icalproperty_new_due(item.dueIsDate ? dateValue(item.due.date()) : utcTime(item.due)));
    removeAll(component, ICAL_PRIORITY_PROPERTY);
    if (item.priority > 0)
        icalcomponent_add_property(component, icalproperty_new_priority(qBound(1, item.priority, 9)));
    const bool wasCompleted
        = icalcomponent_get_status(component) == ICAL_STATUS_COMPLETED || icalcomponent_get_first_property(component, ICAL_COMPLETED_PROPERTY) != nullptr;
    if (item.completed != wasCompleted) {
        removeAll(component, ICAL_STATUS_PROPERTY);
        removeAll(component, ICAL_COMPLETED_PROPERTY);
        removeAll(component, ICAL_PERCENTCOMPLETE_PROPERTY);
        icalcomponent_add_property(component, icalproperty_new_status(item.completed ? ICAL_STATUS_COMPLETED : ICAL_STATUS_NEEDSACTION));
        if (item.completed)
            icalcomponent_add_property(component, icalproperty_new_completed(now));
    }
}

QByteArray serialised(icalcomponent *component)
{
    // Several calendars in one file come back as they were, without the parser's wrapper.
    if (icalcomponent_isa(component) == ICAL_XROOT_COMPONENT) {
        QByteArray bytes;
        for (icalcomponent *c = icalcomponent_get_first_component(component, ICAL_ANY_COMPONENT); c;
             c = icalcomponent_get_next_component(component, ICAL_ANY_COMPONENT))
            bytes += serialised(c);
        return bytes;
    }
    char *data = icalcomponent_as_ical_string_r(component);
    QByteArray bytes(data);
    icalmemory_free_buffer(data);
    return bytes;
}

// Whether libical dropped or misread a part of the data (it notes each in an X-LIC-ERROR).
bool hasParseErrors(icalcomponent *component)
{
    if (icalcomponent_get_first_property(component, ICAL_XLICERROR_PROPERTY))
        return true;
    for (icalcomponent *c = icalcomponent_get_first_component(component, ICAL_ANY_COMPONENT); c;
         c = icalcomponent_get_next_component(component, ICAL_ANY_COMPONENT)) {
        if (hasParseErrors(c))
            return true;
    }
    return false;
}

// The rule steps walked for one event at most. A rule without a count is walked from the
// span on, so that only a rule with a count whose steps differ in length walks the way
// from its start, and stops there.
constexpr int kMaxRuleSteps = 50000;

// The start of an occurrence the iterator gives, as the program keeps starts.
QDateTime occurrenceStart(const icaltimetype &time, icalproperty *startProperty, const QString &uid)
{
    if (icaltime_is_date(time)) {
        const QDate day = dateOf(time);
        return day.isValid() ? QDateTime(day, QTime(0, 0)) : QDateTime();
    }
    return absoluteTime(time, startProperty, uid);
}

// The instants (or days) the event's EXDATE properties leave out.
QList<QDateTime> excludedStarts(icalcomponent *component, const QString &uid)
{
    QList<QDateTime> excluded;
    for (icalproperty *p = icalcomponent_get_first_property(component, ICAL_EXDATE_PROPERTY); p;
         p = icalcomponent_get_next_property(component, ICAL_EXDATE_PROPERTY))
        excluded += occurrenceStart(icalproperty_get_exdate(p), p, uid);
    return excluded;
}

bool hasNoByParts(const icalrecurrencetype &rule)
{
    return rule.by_second[0] == ICAL_RECURRENCE_ARRAY_MAX && rule.by_minute[0] == ICAL_RECURRENCE_ARRAY_MAX && rule.by_hour[0] == ICAL_RECURRENCE_ARRAY_MAX
        && rule.by_day[0] == ICAL_RECURRENCE_ARRAY_MAX && rule.by_month_day[0] == ICAL_RECURRENCE_ARRAY_MAX && rule.by_year_day[0] == ICAL_RECURRENCE_ARRAY_MAX
        && rule.by_week_no[0] == ICAL_RECURRENCE_ARRAY_MAX && rule.by_month[0] == ICAL_RECURRENCE_ARRAY_MAX && rule.by_set_pos[0] == ICAL_RECURRENCE_ARRAY_MAX;
}

// Whether the rule asks only for days of the month that none of its months has (the 30th
// of February): libical would search centuries for the first of them before giving up.
bool picksNoDay(const icalrecurrencetype &rule)
{
    if (rule.rscale || rule.by_month[0] == ICAL_RECURRENCE_ARRAY_MAX || rule.by_month_day[0] == ICAL_RECURRENCE_ARRAY_MAX)
        return false;
    static constexpr int kLongestMonth[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    for (int m = 0; m < ICAL_BY_MONTH_SIZE && rule.by_month[m] != ICAL_RECURRENCE_ARRAY_MAX; ++m) {
        const int month = icalrecurrencetype_month_month(rule.by_month[m]);
        if (month < 1 || month > 12)
            return false;
        for (int d = 0; d < ICAL_BY_MONTHDAY_SIZE && rule.by_month_day[d] != ICAL_RECURRENCE_ARRAY_MAX; ++d) {
            if (qAbs(rule.by_month_day[d]) <= kLongestMonth[month - 1])
                return false;
        }
    }
    return true;
}

// A count of steps of one length (seconds to weeks, nothing picked within them) ends at a
// time known without walking them: the rule is given that end instead, or none when it
// lies past every year the program reads, so that it can be read from the span on.
void countAsUntil(icalrecurrencetype &rule, const icaltimetype &start)
{
    if (rule.count <= 0 || rule.rscale || !hasNoByParts(rule))
        return;
    qint64 stepSeconds = 0;
    switch (rule.freq) {
    case ICAL_SECONDLY_RECURRENCE:
        stepSeconds = 1;
        break;
    case ICAL_MINUTELY_RECURRENCE:
        stepSeconds = 60;
        break;
    case ICAL_HOURLY_RECURRENCE:
        stepSeconds = 3600;
        break;
    case ICAL_DAILY_RECURRENCE:
        stepSeconds = 86400;
        break;
    case ICAL_WEEKLY_RECURRENCE:
        stepSeconds = 7 * 86400;
        break;
    default:
        return;
    }
    // A day's steps from a day land on days only.
    if (icaltime_is_date(start) && stepSeconds < 86400)
        return;
    constexpr qint64 kReadSeconds = qint64(kLastWritableYear) * 366 * 86400;
    const qint64 steps = rule.count - 1;
    const qint64 stepLength = stepSeconds * rule.interval;
    rule.count = 0;
    rule.until = icaltime_null_time();
    if (steps > kReadSeconds / stepLength)
        return;
    const qint64 seconds = steps * stepLength;
    icaltimetype last = start;
    icaltime_adjust(&last, int(seconds / 86400), 0, 0, int(seconds % 86400));
    rule.until = last;
}

// The wall-clock time (no zone) the clocks of a start's zone (a named one, the file's own
// or the local zone) show at the instant.
icaltimetype wallClockAt(const icaltimetype &start, icalproperty *startProperty, const QDateTime &instant)
{
    QDateTime clock;
    const QString zoneId = zoneIdOf(startProperty);
    if (const QTimeZone zone = zoneId.isEmpty() ? QTimeZone() : namedZone(zoneId); zone.isValid()) {
        clock = instant.toTimeZone(zone);
    } else if (!zoneId.isEmpty() && start.zone) {
        icaltimetype value = icaltime_convert_to_zone(utcTime(instant), const_cast<icaltimezone *>(start.zone));
        value.zone = nullptr;
        return value;
    } else {
        clock = instant.toLocalTime();
    }
    icaltimetype value = icaltime_null_time();
    value.year = clock.date().year();
    value.month = clock.date().month();
    value.day = clock.date().day();
    value.hour = clock.time().hour();
    value.minute = clock.time().minute();
    value.second = clock.time().second();
    return value;
}

// The time a rule is read from for a span: its start as the rule's start keeps time (a
// day, UTC, a zone's or the local wall clock), an hour early for a change of the clocks.
icaltimetype spanStart(const icaltimetype &start, icalproperty *startProperty, const QDateTime &from)
{
    if (icaltime_is_date(start))
        return dateValue(from.toUTC().date().addDays(-1));
    if (icaltime_is_utc(start))
        return utcTime(from);
    return wallClockAt(start, startProperty, from.addSecs(-3600));
}

CalendarOccurrence occurrenceOf(const CalendarItem &master, const QDateTime &start, bool hasRule)
{
    CalendarOccurrence occurrence;
    occurrence.item = master;
    occurrence.occurrence = start;
    occurrence.hasRule = hasRule;
    if (master.allDay) {
        const qint64 days = master.startDate.daysTo(master.endDate);
        occurrence.item.startDate = start.date();
        occurrence.item.endDate = start.date().addDays(days);
    } else {
        const qint64 length = master.start.secsTo(master.end);
        occurrence.item.start = start;
        occurrence.item.end = start.addSecs(length);
    }
    return occurrence;
}

bool startsIn(const CalendarItem &item, const QDateTime &from, const QDateTime &to)
{
    const QDateTime start = item.allDay ? QDateTime(item.startDate, QTime(0, 0)) : item.start;
    return start >= from && start < to;
}

// The occurrences of one repeating event's rule in the span, leaving out the excluded and
// the overridden ones.
QList<CalendarOccurrence> ruleOccurrences(icalcomponent *component, const CalendarItem &master, const QList<QDateTime> &overridden, const QDateTime &from,
                                          const QDateTime &to)
{
    icalproperty *ruleProperty = icalcomponent_get_first_property(component, ICAL_RRULE_PROPERTY);
    icalproperty *startProperty = icalcomponent_get_first_property(component, ICAL_DTSTART_PROPERTY);
    icalrecurrencetype rule = icalproperty_get_rrule(ruleProperty);
    const icaltimetype zonedStart = icalcomponent_get_dtstart(component);
    // A rule in a zone or floating steps on the wall clock and each of its times is then
    // read as RFC 5545 reads it: libical's own zoned steps move every time after one the
    // clocks skip an hour on. An UNTIL in UTC is compared on that wall clock too.
    const bool onWallClock = !icaltime_is_date(zonedStart) && !icaltime_is_utc(zonedStart);
    icaltimetype start = zonedStart;
    if (onWallClock) {
        start.zone = nullptr;
        if (!icaltime_is_null_time(rule.until) && icaltime_is_utc(rule.until) && !icaltime_is_date(rule.until)) {
            const QDateTime until = absoluteTime(rule.until, ruleProperty, master.uid);
            if (until.isValid())
                rule.until = wallClockAt(zonedStart, startProperty, until);
        }
    }
    auto refuse = [&master](const char *why) {
        qCWarning(lcFoundation, "calendar item %s: its rule %s; it shows no occurrence", qUtf8Printable(master.uid), why);
        return QList<CalendarOccurrence>();
    };
    if (rule.freq == ICAL_NO_RECURRENCE)
        return refuse("has no frequency the program knows");
    if (rule.interval < 1)
        return refuse("repeats at an interval below 1");
    if (!icaltime_is_null_time(rule.until) && icaltime_compare(rule.until, start) < 0)
        return refuse("ends before it starts");
    if (picksNoDay(rule))
        return refuse("asks for days its months do not have");

    const QList<QDateTime> excluded = excludedStarts(component, master.uid);
    countAsUntil(rule, start);
    icalrecur_iterator *iterator = icalrecur_iterator_new(rule, start);
    if (!iterator)
        return refuse("cannot be expanded");
    // Without a count the occurrences before the span need not be walked.
    const QDateTime first = occurrenceStart(zonedStart, startProperty, master.uid);
    if (rule.count == 0 && first.isValid() && first < from)
        icalrecur_iterator_set_start(iterator, spanStart(zonedStart, startProperty, from));
    QList<CalendarOccurrence> found;
    int steps = 0;
    for (icaltimetype next = icalrecur_iterator_next(iterator); !icaltime_is_null_time(next); next = icalrecur_iterator_next(iterator)) {
        if (++steps > kMaxRuleSteps || found.size() >= ICalendarCodec::kMaxOccurrences) {
            qCWarning(lcFoundation, "calendar item %s: only its first %lld occurrences in the span are read", qUtf8Printable(master.uid),
                      static_cast<long long>(found.size()));
            break;
        }
        if (onWallClock)
            next.zone = zonedStart.zone;
        const QDateTime when = occurrenceStart(next, startProperty, master.uid);
        if (!when.isValid() || when >= to)
            break;
        if (when < from || excluded.contains(when) || overridden.contains(when))
            continue;
        found += occurrenceOf(master, when, true);
    }
    icalrecur_iterator_free(iterator);
    return found;
}

// Whether the event has occurrences of its own: a rule (RRULE) or dates (RDATE) besides
// its start.
bool repeats(icalcomponent *component)
{
    return icalcomponent_get_first_property(component, ICAL_RRULE_PROPERTY) || icalcomponent_get_first_property(component, ICAL_RDATE_PROPERTY);
}

// The occurrences the event's RDATE properties add in the span, and its start when it has
// no rule (a rule gives its start itself), leaving out the excluded and the overridden
// ones. A date given as a period keeps the period's length.
QList<CalendarOccurrence> datedOccurrences(icalcomponent *component, const CalendarItem &master, const QList<QDateTime> &overridden, const QDateTime &from,
                                           const QDateTime &to)
{
    const QList<QDateTime> excluded = excludedStarts(component, master.uid);
    QList<CalendarOccurrence> found;
    auto add = [&](const QDateTime &when, const QDateTime &end) {
        if (!when.isValid() || when < from || when >= to || excluded.contains(when) || overridden.contains(when))
            return;
        CalendarOccurrence occurrence = occurrenceOf(master, when, true);
        if (end.isValid() && !master.allDay && end >= when)
            occurrence.item.end = end;
        found += occurrence;
    };
    if (!icalcomponent_get_first_property(component, ICAL_RRULE_PROPERTY))
        add(master.allDay ? QDateTime(master.startDate, QTime(0, 0)) : master.start, {});
    for (icalproperty *p = icalcomponent_get_first_property(component, ICAL_RDATE_PROPERTY); p;
         p = icalcomponent_get_next_property(component, ICAL_RDATE_PROPERTY)) {
        if (found.size() >= ICalendarCodec::kMaxOccurrences) {
            qCWarning(lcFoundation, "calendar item %s: only its first %lld dates in the span are read", qUtf8Printable(master.uid),
                      static_cast<long long>(found.size()));
            break;
        }
        const icaldatetimeperiodtype value = icalproperty_get_rdate(p);
        if (!icaltime_is_null_time(value.time)) {
            add(occurrenceStart(value.time, p, master.uid), {});
            continue;
        }
        if (icalperiodtype_is_null_period(value.period) || icaltime_is_null_time(value.period.start))
            continue;
        const QDateTime when = occurrenceStart(value.period.start, p, master.uid);
        QDateTime end;
        if (!icaltime_is_null_time(value.period.end))
            end = occurrenceStart(value.period.end, p, master.uid);
        else if (when.isValid() && !icaldurationtype_is_null_duration(value.period.duration))
            end = when.addSecs(icaldurationtype_as_int(value.period.duration));
        add(when, end);
    }
    return found;
}

// Every occurrence of a repeating event in the span, as RFC 5545 sets them: its start, its
// rule's and its dates, less its excluded ones; one occurrence a start however many
// give it.
QList<CalendarOccurrence> seriesOccurrences(icalcomponent *component, const CalendarItem &master, const QList<QDateTime> &overridden, const QDateTime &from,
                                            const QDateTime &to)
{
    QList<CalendarOccurrence> all;
    if (icalcomponent_get_first_property(component, ICAL_RRULE_PROPERTY))
        all = ruleOccurrences(component, master, overridden, from, to);
    QSet<qint64> starts;
    for (const CalendarOccurrence &o : std::as_const(all))
        starts.insert(o.occurrence.toMSecsSinceEpoch());
    const QList<CalendarOccurrence> dated = datedOccurrences(component, master, overridden, from, to);
    for (const CalendarOccurrence &o : dated) {
        if (all.size() >= ICalendarCodec::kMaxOccurrences)
            break;
        if (!starts.contains(o.occurrence.toMSecsSinceEpoch())) {
            starts.insert(o.occurrence.toMSecsSinceEpoch());
            all += o;
        }
    }
    return all;
}

} // namespace

namespace ICalendarCodec {

std::optional<QList<CalendarOccurrence>> occurrences(const QByteArray &data, const QDateTime &from, const QDateTime &to, QString *error)
{
    const ComponentPtr root = parse(data, error);
    if (!root)
        return std::nullopt;
    const QList<icalcomponent *> components = items(root.get());
    // The overrides of each event, by the occurrence they stand for.
    QHash<QString, QList<std::pair<QDateTime, CalendarItem>>> overrides;
    for (icalcomponent *component : components) {
        if (icalcomponent_isa(component) != ICAL_VEVENT_COMPONENT || !isOverride(component))
            continue;
        icalproperty *recurrenceId = icalcomponent_get_first_property(component, ICAL_RECURRENCEID_PROPERTY);
        const std::optional<CalendarItem> item = readItem(component);
        const QDateTime when = item ? occurrenceStart(icalcomponent_get_recurrenceid(component), recurrenceId, item->uid) : QDateTime();
        if (when.isValid())
            overrides[item->uid].append({when, *item});
    }
    QList<CalendarOccurrence> found;
    for (icalcomponent *component : components) {
        if (icalcomponent_isa(component) != ICAL_VEVENT_COMPONENT || isOverride(component))
            continue;
        const std::optional<CalendarItem> master = readItem(component);
        if (!master)
            continue;
        if (!repeats(component)) {
            if (startsIn(*master, from, to))
                found += occurrenceOf(*master, master->allDay ? QDateTime(master->startDate, QTime(0, 0)) : master->start, false);
            continue;
        }
        QList<QDateTime> overridden;
        QList<CalendarOccurrence> ofEvent;
        for (const auto &[when, item] : overrides.value(master->uid)) {
            overridden += when;
            if (startsIn(item, from, to))
                ofEvent += CalendarOccurrence{item, when, true, true};
        }
        ofEvent += seriesOccurrences(component, *master, overridden, from, to);
        std::stable_sort(ofEvent.begin(), ofEvent.end(), [](const CalendarOccurrence &a, const CalendarOccurrence &b) { return a.occurrence < b.occurrence; });
        found += ofEvent;
    }
    return found;
}

std::optional<QList<CalendarItem>> read(const QByteArray &data, QString *error)
{
    const ComponentPtr root = parse(data, error);
    if (!root)
        return std::nullopt;
    QList<CalendarItem> read;
    bool skipped = false;
    for (icalcomponent *component : items(root.get())) {
        if (isOverride(component))
            continue;
        if (std::optional<CalendarItem> item = readItem(component))
            read += *item;
        else
            skipped = true;
    }
    if (read.isEmpty()) {
        if (error)
            *error
                = skipped ? u"the calendar data holds no event or to-do with a UID and the dates it needs"_s : u"the calendar data holds no event or to-do"_s;
        return std::nullopt;
    }
    return read;
}

QByteArray write(const CalendarItem &item)
{
    ComponentPtr calendar(icalcomponent_new(ICAL_VCALENDAR_COMPONENT));
    icalcomponent_add_property(calendar.get(), icalproperty_new_version("2.0"));
    icalcomponent_add_property(calendar.get(), icalproperty_new_prodid(kICalendarProductId));
    icalcomponent *component = icalcomponent_new(item.kind == CalendarItem::ToDo ? ICAL_VTODO_COMPONENT : ICAL_VEVENT_COMPONENT);
    icalcomponent_add_component(calendar.get(), component);
    fill(component, item);
    if (item.kind == CalendarItem::ToDo && !item.completed)
        icalcomponent_add_property(component, icalproperty_new_status(ICAL_STATUS_NEEDSACTION));
    setExtraProperties(component, item.extraProperties);
    setAlarms(component, item);
    return serialised(calendar.get());
}

std::optional<QByteArray> update(const QByteArray &data, const CalendarItem &item, QString *error)
{
    const ComponentPtr root = parse(data, error);
    if (!root)
        return std::nullopt;
    // Writing back what libical could not read would lose it.
    if (hasParseErrors(root.get())) {
        if (error)
            *error = u"the calendar data has parts that cannot be read; it is left as it is"_s;
        return std::nullopt;
    }
    const icalcomponent_kind kind = item.kind == CalendarItem::ToDo ? ICAL_VTODO_COMPONENT : ICAL_VEVENT_COMPONENT;
    for (icalcomponent *component : items(root.get())) {
        if (icalcomponent_isa(component) != kind || isOverride(component) || textValue(icalcomponent_get_uid(component)) != item.uid)
            continue;
        fill(component, item);
        setExtraProperties(component, item.extraProperties);
        setAlarms(component, item);
        icalproperty *sequence = icalcomponent_get_first_property(component, ICAL_SEQUENCE_PROPERTY);
        if (sequence)
            icalproperty_set_sequence(sequence, qBound(0, icalproperty_get_sequence(sequence), 1 << 30) + 1);
        else
            icalcomponent_add_property(component, icalproperty_new_sequence(1));
        return serialised(root.get());
    }
    if (error)
        *error = u"the calendar data holds no item with the UID %1"_s.arg(item.uid);
    return std::nullopt;
}

} // namespace ICalendarCodec

namespace {

struct RepeatingEvent
{
    icalcomponent *master = nullptr;
    icalcomponent *detached = nullptr;
};

// The repeating event of the UID in the data and its override of the occurrence.
std::optional<RepeatingEvent> repeatingEvent(icalcomponent *root, const QString &uid, const QDateTime &occurrence, QString *error)
{
    if (hasParseErrors(root)) {
        if (error)
            *error = u"the calendar data has parts that cannot be read; it is left as it is"_s;
        return std::nullopt;
    }
    RepeatingEvent found;
    for (icalcomponent *component : items(root)) {
        if (icalcomponent_isa(component) != ICAL_VEVENT_COMPONENT || textValue(icalcomponent_get_uid(component)) != uid)
            continue;
        if (!isOverride(component)) {
            if (repeats(component))
                found.master = component;
            continue;
        }
        icalproperty *recurrenceId = icalcomponent_get_first_property(component, ICAL_RECURRENCEID_PROPERTY);
        if (occurrenceStart(icalcomponent_get_recurrenceid(component), recurrenceId, uid) == occurrence)
            found.detached = component;
    }
    if (!found.master) {
        if (error)
            *error = u"the calendar data holds no repeating event %1"_s.arg(uid);
        return std::nullopt;
    }
    return found;
}

// The occurrence as the master's start has it: a day, or a time in UTC.
icaltimetype occurrenceValue(icalcomponent *master, const QDateTime &occurrence)
{
    return icaltime_is_date(icalcomponent_get_dtstart(master)) ? dateValue(occurrence.date()) : utcTime(occurrence);
}

} // namespace

namespace ICalendarCodec {

std::optional<QByteArray> updateOccurrence(const QByteArray &data, const CalendarItem &item, const QDateTime &occurrence, QString *error)
{
    const ComponentPtr root = parse(data, error);
    if (!root)
        return std::nullopt;
    const std::optional<RepeatingEvent> event = repeatingEvent(root.get(), item.uid, occurrence, error);
    if (!event)
        return std::nullopt;
    icalcomponent *detached = event->detached;
    if (!detached) {
        detached = icalcomponent_new(ICAL_VEVENT_COMPONENT);
        icalcomponent_add_property(detached, icalproperty_new_recurrenceid(occurrenceValue(event->master, occurrence)));
        icalcomponent_add_component(icalcomponent_get_parent(event->master), detached);
    }
    CalendarItem values = item;
    values.kind = CalendarItem::Event;
    fill(detached, values);
    setExtraProperties(detached, values.extraProperties);
    setAlarms(detached, values);
    return serialised(root.get());
}

std::optional<QByteArray> removeOccurrence(const QByteArray &data, const QString &uid, const QDateTime &occurrence, QString *error)
{
    const ComponentPtr root = parse(data, error);
    if (!root)
        return std::nullopt;
    const std::optional<RepeatingEvent> event = repeatingEvent(root.get(), uid, occurrence, error);
    if (!event)
        return std::nullopt;
    if (event->detached) {
        icalcomponent_remove_component(icalcomponent_get_parent(event->detached), event->detached);
        icalcomponent_free(event->detached);
    }
    if (!excludedStarts(event->master, uid).contains(occurrence))
        icalcomponent_add_property(event->master, icalproperty_new_exdate(occurrenceValue(event->master, occurrence)));
    return serialised(root.get());
}

} // namespace ICalendarCodec
