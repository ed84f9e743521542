#include "calendar/sync/SyncItems.h"

#include "calendar/Logging.h"
#include "calendar/import/CalendarFileImport.h"
#include "foundation/calendar/CalendarStore.h"
#include "network/client/NetClientGateway.h"
#include "network/wire/NetRequestBatch.h"

#include <QCryptographicHash>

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

    QString digest(const CalendarItem &item)
    {
        QStringList parts{item.summary, item.notes};
        if (item.kind == CalendarItem::Event)
            parts << utc(startOf(item)) << utc(endOf(item)) << QString::number(item.allDay);
        else
            parts << utc(item.due) << QString::number(item.dueIsDate) << QString::number(item.priority) << QString::number(item.completed);
        return QString::fromLatin1(QCryptographicHash::hash(parts.join(QChar(0x1f)).toUtf8(), QCryptographicHash::Sha1).toHex());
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

} // namespace

void markWritten(CalendarItem &item)
{
    item.extraProperties.insert(WrittenProperty, digest(item));
}

bool unchangedSinceWritten(const CalendarItem &item)
{
    const QString written = item.extraProperties.value(WrittenProperty);
    return !written.isEmpty() && written == digest(item);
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

bool saveItem(const QString &calendar, CalendarItem &item, QString *error)
{
    CalendarStore &store = CalendarStore::sharedCalendarStore();
    if (store.presence(calendar, item.uid) == CalendarStore::Presence::Present)
        return store.replaceItem(calendar, item, error);
    return store.addItem(calendar, item, error);
}

QList<bool> carryOut(const NetClientGateway &gateway, const NetRequestBatch &batch, const QString &projectIdentifier)
{
    QList<bool> taken;
    taken.reserve(batch.size());
    // As many requests as the service takes at once, since it writes the project once a
    // batch.
    const QList<NetRequestBatch> chunks = batch.chunks(NetRequestBatch::MaxRequests);
    for (const NetRequestBatch &chunk : chunks) {
        if (!carryOutChunk(gateway, chunk, projectIdentifier, taken)) {
            qCWarning(lcCalendar) << "leaving" << batch.size() - taken.size() << "requests of project" << projectIdentifier << "for the next pass";
            break;
        }
    }
    taken.resize(batch.size(), false);
    return taken;
}

} // namespace SyncItems
