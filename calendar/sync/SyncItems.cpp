#include "calendar/sync/SyncItems.h"

#include "calendar/Logging.h"
#include "calendar/import/CalendarFileImport.h"
#include "foundation/calendar/CalendarStore.h"
#include "network/client/NetClientGateway.h"
#include "network/wire/NetClientConnection.h"
#include "network/wire/NetRequestBatch.h"

#include <QCryptographicHash>
#include <QEventLoop>
#include <QFutureWatcher>
#include <QTimer>

#include <algorithm>
#include <limits>

namespace SyncItems {

using CalendarFileImport::endOf;
using CalendarFileImport::startOf;

namespace {

    QString utc(const QDateTime &time)
    {
        return time.isValid() ? time.toUTC().toString(Qt::ISODate) : QString();
    }

    const QList<std::pair<Field, QString>> &fieldNames()
    {
        static const QList<std::pair<Field, QString>> names{
            {Field::Summary, QStringLiteral("summary")},
            {Field::Notes, QStringLiteral("notes")},
            {Field::Start, QStringLiteral("start")},
            {Field::End, QStringLiteral("end")},
            {Field::Due, QStringLiteral("due")},
            {Field::Priority, QStringLiteral("priority")},
            {Field::Completed, QStringLiteral("completed")},
        };
        return names;
    }

    QString fieldValue(const CalendarItem &item, Field field)
    {
        switch (field) {
        case Field::Summary:
            return item.summary;
        case Field::Notes:
            return item.notes;
        case Field::Start:
            return utc(startOf(item)) + QString::number(item.allDay);
        case Field::End:
            return utc(endOf(item)) + QString::number(item.allDay);
        case Field::Due:
            return utc(item.due) + QString::number(item.dueIsDate);
        case Field::Priority:
            return QString::number(item.priority);
        case Field::Completed:
            return QString::number(item.completed);
        }
        return {};
    }

    QString fieldDigest(const CalendarItem &item, Field field)
    {
        return QString::fromLatin1(QCryptographicHash::hash(fieldValue(item, field).toUtf8(), QCryptographicHash::Sha1).toHex().left(16));
    }

    // The whole item's digest, the mark of items written before fields were marked apart.
    QString wholeDigest(const CalendarItem &item)
    {
        QStringList parts{item.summary, item.notes};
        if (item.kind == CalendarItem::Event)
            parts << utc(startOf(item)) << utc(endOf(item)) << QString::number(item.allDay);
        else
            parts << utc(item.due) << QString::number(item.dueIsDate) << QString::number(item.priority) << QString::number(item.completed);
        return QString::fromLatin1(QCryptographicHash::hash(parts.join(QChar(0x1f)).toUtf8(), QCryptographicHash::Sha1).toHex());
    }

    // The digests the item's mark holds, by field: "summary:<digest> notes:<digest> ...".
    QMap<Field, QString> marked(const CalendarItem &item)
    {
        QMap<Field, QString> digests;
        const QString mark = item.extraProperties.value(WrittenProperty);
        if (mark.isEmpty())
            return digests;
        if (!mark.contains(QLatin1Char(':'))) {
            // A whole digest vouches for every field only while the whole item matches it.
            if (mark == wholeDigest(item)) {
                for (const Field field : fieldsOf(item.kind))
                    digests.insert(field, fieldDigest(item, field));
            }
            return digests;
        }
        for (const QString &part : mark.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            const qsizetype colon = part.indexOf(QLatin1Char(':'));
            for (const auto &[field, name] : fieldNames()) {
                if (QStringView(part).left(colon) == name)
                    digests.insert(field, part.mid(colon + 1));
            }
        }
        return digests;
    }

    void setMark(CalendarItem &item, const QMap<Field, QString> &digests)
    {
        QStringList parts;
        for (const auto &[field, name] : fieldNames()) {
            if (digests.contains(field))
                parts.append(name + QLatin1Char(':') + digests.value(field));
        }
        if (parts.isEmpty())
            item.extraProperties.remove(WrittenProperty);
        else
            item.extraProperties.insert(WrittenProperty, parts.join(QLatin1Char(' ')));
    }

    // Lets the window repaint and take input before a request of a pass, as the wait for a
    // service across the network does: with the service in this process, the pass would
    // hold the window for its whole length. False once the program is quitting (no loop of
    // this thread runs any more): the pass then sends nothing further, and what is left
    // waits for the next one, as when a service stops answering. A quit during the first run
    // ends it as a plain end would; only a loop started after it answers -1 at once.
    bool letEventsIn()
    {
        for (int run = 0; run < 2; ++run) {
            QEventLoop loop;
            QTimer::singleShot(0, &loop, &QEventLoop::quit);
            if (loop.exec() == -1)
                return false;
        }
        return true;
    }

    // Carries out a chunk, appending what the service took; false when an answer did not
    // come. A chunk the service refuses whole is sent again as two halves, down to a request
    // sent alone, so that those it takes are still taken in few round trips.
    bool carryOutChunk(const NetClientGateway &gateway, const NetRequestBatch &chunk, const QString &projectIdentifier, QList<bool> &taken)
    {
        if (chunk.size() == 1) {
            NetClientConnection *connection = gateway.server().connection();
            if (!connection)
                return false;
            const NetRequestBatch::Request &request = chunk.requests().first();
            const NetOutcome outcome = connection->call(request.selector, request.arguments);
            if (outcome.unanswered)
                return false;
            taken.append(!outcome.failed() && !(outcome.result.isBool() && !outcome.result.toBool()));
            return true;
        }
        const NetResult<QList<bool>> answer = gateway.applyRequests(chunk, projectIdentifier);
        if (answer.ok()) {
            taken.append(answer.value());
            return true;
        }
        // Without an answer the chunk may have been carried out: sent again it would be
        // carried out twice. It and the rest count as not taken; the next pass reads what
        // the service holds.
        if (answer.unanswered()) {
            qCWarning(lcCalendar) << "no answer to" << chunk.size() << "requests of project" << projectIdentifier;
            return false;
        }
        qCInfo(lcCalendar) << "sending the" << chunk.size() << "requests of project" << projectIdentifier << "in halves";
        const QList<NetRequestBatch> halves = chunk.chunks((chunk.size() + 1) / 2, std::numeric_limits<qsizetype>::max());
        return std::all_of(halves.cbegin(), halves.cend(), [&](const NetRequestBatch &half) { return carryOutChunk(gateway, half, projectIdentifier, taken); });
    }

    // Links the events to the items, appending whether each was linked; false when an answer
    // did not come. Events the service refuses whole are sent again as two halves, down to
    // one event alone, so that the links it takes are still made in few round trips.
    bool linkSpan(const NetClientGateway &gateway, const QStringList &identifiers, const QStringList &uids, const QString &projectIdentifier,
                  QList<bool> &linked)
    {
        const NetResult<QList<bool>> answer = gateway.linkJobEventsToCalendarItems(identifiers, uids, projectIdentifier);
        if (answer.ok()) {
            linked.append(answer.value());
            return true;
        }
        // Without an answer the links may have been made: the next pass reads what the
        // service holds.
        if (answer.unanswered()) {
            qCWarning(lcCalendar) << "no answer to" << identifiers.size() << "links of project" << projectIdentifier;
            return false;
        }
        if (identifiers.size() == 1) {
            linked.append(false);
            return true;
        }
        const qsizetype half = (identifiers.size() + 1) / 2;
        return linkSpan(gateway, identifiers.first(half), uids.first(half), projectIdentifier, linked)
            && linkSpan(gateway, identifiers.sliced(half), uids.sliced(half), projectIdentifier, linked);
    }

} // namespace

QList<Field> fieldsOf(CalendarItem::Kind kind)
{
    if (kind == CalendarItem::Event)
        return {Field::Summary, Field::Notes, Field::Start, Field::End};
    return {Field::Summary, Field::Notes, Field::Due, Field::Priority, Field::Completed};
}

QList<Field> differingFields(const CalendarItem &a, const CalendarItem &b)
{
    QList<Field> differing;
    for (const Field field : fieldsOf(a.kind)) {
        if (fieldValue(a, field) != fieldValue(b, field))
            differing.append(field);
    }
    return differing;
}

void markWritten(CalendarItem &item)
{
    QMap<Field, QString> digests;
    for (const Field field : fieldsOf(item.kind))
        digests.insert(field, fieldDigest(item, field));
    setMark(item, digests);
}

void markWritten(CalendarItem &item, const CalendarItem &before, const QList<Field> &given)
{
    QMap<Field, QString> digests = marked(before);
    for (const Field field : fieldsOf(item.kind)) {
        if (given.contains(field) || fieldValue(item, field) != fieldValue(before, field))
            digests.insert(field, fieldDigest(item, field));
    }
    setMark(item, digests);
}

bool unchangedSinceWritten(const CalendarItem &item, Field field)
{
    const QString written = marked(item).value(field);
    return !written.isEmpty() && written == fieldDigest(item, field);
}

bool writtenWith(const CalendarItem &item, Field field, const QVariant &value)
{
    CalendarItem written;
    written.kind = item.kind;
    switch (field) {
    case Field::Summary:
        written.summary = value.toString();
        break;
    case Field::Notes:
        written.notes = value.toString();
        break;
    case Field::Start:
        written.start = value.toDateTime();
        break;
    case Field::End:
        written.end = value.toDateTime();
        break;
    case Field::Due:
        written.due = value.toDateTime();
        break;
    case Field::Priority:
        written.priority = qBound(0, value.toInt(), 9);
        break;
    case Field::Completed:
        written.completed = value.toInt() != 0;
        break;
    }
    const QString mark = marked(item).value(field);
    return !mark.isEmpty() && mark == fieldDigest(written, field);
}

bool sameTime(const QDateTime &a, const QDateTime &b)
{
    if (!a.isValid() || !b.isValid())
        return a.isValid() == b.isValid();
    return a.toSecsSinceEpoch() == b.toSecsSinceEpoch();
}

bool spanHolds(const ProjectSpec &project, const QDateTime &time)
{
    const auto [from, to] = CalendarFileImport::projectSpan(project);
    return time.isValid() && from <= time && time < to;
}

QString calendarHolding(const QString &uid, const QString &preferred)
{
    if (uid.isEmpty())
        return {};
    CalendarStore &store = CalendarStore::sharedCalendarStore();
    if (!preferred.isEmpty() && store.presence(preferred, uid) == CalendarStore::Presence::Present)
        return preferred;
    for (const CalendarStore::Calendar &calendar : store.calendars()) {
        if (calendar.identifier != preferred && store.presence(calendar.identifier, uid) == CalendarStore::Presence::Present)
            return calendar.identifier;
    }
    return {};
}

bool goneFromEveryCalendar(const QString &uid)
{
    CalendarStore &store = CalendarStore::sharedCalendarStore();
    // A store that cannot be listed shows no calendar, which proves nothing gone.
    QString error;
    const QList<CalendarStore::Calendar> calendars = store.calendars(&error);
    return error.isEmpty() && std::all_of(calendars.cbegin(), calendars.cend(), [&](const CalendarStore::Calendar &calendar) {
               return store.presence(calendar.identifier, uid) == CalendarStore::Presence::Absent;
           });
}

CalendarStore::WaitingThrough lettingEventsIn()
{
    return CalendarStore::WaitingThrough(CalendarStore::sharedCalendarStore(), [](const QFuture<void> &work) {
        QFutureWatcher<void> watcher;
        QEventLoop loop;
        QObject::connect(&watcher, &QFutureWatcher<void>::finished, &loop, &QEventLoop::quit);
        watcher.setFuture(work);
        if (!work.isFinished())
            loop.exec();
    });
}

bool saveItem(const QString &calendar, CalendarItem &item, QString *error)
{
    CalendarStore &store = CalendarStore::sharedCalendarStore();
    if (store.presence(calendar, item.uid) == CalendarStore::Presence::Present)
        return store.replaceItem(calendar, item, error);
    return store.addItem(calendar, item, error);
}

bool stalled(const NetClientGateway &gateway)
{
    const NetClientConnection *connection = gateway.server().connection();
    return connection && connection->awaitsLateAnswer();
}

QList<bool> carryOut(const NetClientGateway &gateway, const NetRequestBatch &batch, const QString &projectIdentifier, bool *answered)
{
    if (answered)
        *answered = true;
    QList<bool> taken;
    taken.reserve(batch.size());
    // As many requests as the service takes at once, since it writes the project once a
    // batch.
    const QList<NetRequestBatch> chunks = batch.chunks(NetRequestBatch::MaxRequests);
    for (const NetRequestBatch &chunk : chunks) {
        if (!letEventsIn() || stalled(gateway) || !carryOutChunk(gateway, chunk, projectIdentifier, taken)) {
            qCWarning(lcCalendar) << "leaving" << batch.size() - taken.size() << "requests of project" << projectIdentifier << "for the next pass";
            if (answered)
                *answered = false;
            break;
        }
    }
    taken.resize(batch.size(), false);
    return taken;
}

QList<bool> linkEvents(const NetClientGateway &gateway, const QStringList &identifiers, const QStringList &uids, const QString &projectIdentifier,
                       bool *answered)
{
    if (answered)
        *answered = true;
    QList<bool> linked;
    linked.reserve(identifiers.size());
    // The service writes the project once a request.
    for (qsizetype at = 0; at < identifiers.size(); at += NetRequestBatch::ChunkLinks) {
        if (!letEventsIn() || stalled(gateway)
            || !linkSpan(gateway, identifiers.mid(at, NetRequestBatch::ChunkLinks), uids.mid(at, NetRequestBatch::ChunkLinks), projectIdentifier, linked)) {
            qCWarning(lcCalendar) << "leaving" << identifiers.size() - linked.size() << "links of project" << projectIdentifier << "for the next pass";
            if (answered)
                *answered = false;
            break;
        }
    }
    linked.resize(identifiers.size(), false);
    return linked;
}

} // namespace SyncItems
