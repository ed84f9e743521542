#include "calendar/sync/CalendarPush.h"

#include "calendar/Logging.h"
#include "calendar/import/CalendarFileImport.h"
#include "calendar/journal/SyncJournal.h"
#include "calendar/sync/PullCache.h"
#include "calendar/sync/SyncItems.h"
#include "foundation/calendar/CalendarStore.h"
#include "foundation/objects/UniqueIdentifier.h"
#include "model/jobevents/JobEventKeys.h"
#include "model/projects/ProjectToDo.h"
#include "model/projects/ProjectToDoKeys.h"
#include "network/client/NetClientGateway.h"
#include "network/wire/NetRequestBatch.h"
#include "transfer/calendar/SyncRecordKeys.h"
#include "transfer/jobevents/JobEventGroupSpec.h"

#include <QMap>

#include <functional>
#include <memory>

namespace CalendarPush {

namespace SRK = SyncRecordKeys;

namespace {

    SyncJournal &journal()
    {
        return SyncJournal::shared();
    }

    CalendarStore &store()
    {
        return CalendarStore::sharedCalendarStore();
    }

    // The journal is written once at the end of the pass: an entry carried out but still on
    // disk is carried out again the same way by the next pass.
    void done(const SyncRecordPtr &record)
    {
        journal().removeSyncRecord(record);
    }

    // What a pass leaves until the items it wrote are durable: the entries it carried out,
    // and the links it sends the data service, by project, each with what follows from its
    // answer. Neither may name an item that a crash could still take back: the service
    // would keep the link and the journal lose the entry, and the next pull would take the
    // item for one deleted in the calendar.
    class Carried
    {
    public:
        explicit Carried(const NetClientGateway &gateway)
            : m_gateway(gateway)
        {
        }

        const NetClientGateway &gateway() const { return m_gateway; }

        template<typename Op, typename... Args>
        void link(const QString &projectIdentifier, std::function<void(bool taken)> then, Args &&...arguments)
        {
            Batch &batch = m_batches[projectIdentifier];
            batch.requests.add<Op>(std::forward<Args>(arguments)...);
            batch.then.append(std::move(then));
        }

        // Links the event to the item of the UID, with the project's other events of the pass.
        void linkEvent(const QString &projectIdentifier, const QString &identifier, const QString &uid, std::function<void(bool linked)> then)
        {
            Links &links = m_links[projectIdentifier];
            links.identifiers.append(identifier);
            links.uids.append(uid);
            links.then.append(std::move(then));
        }

        // The entry is done once the store's writes are durable.
        void settle(const SyncRecordPtr &record) { m_settled.append(record); }

        // False once a request of the pass went unanswered: what was not taken may have
        // been, and nothing more is asked of the service.
        bool answered() const { return m_answered; }

        // Makes the store's writes durable with one sync, then removes the settled entries
        // and sends the links. When the sync fails, every entry stays for the next pass,
        // which saves the same items again.
        void finish()
        {
            QString error;
            if (!store().syncWrites(&error)) {
                qCWarning(lcCalendar).noquote() << error;
                m_settled.clear();
                m_batches.clear();
                m_links.clear();
                return;
            }
            for (const SyncRecordPtr &record : std::as_const(m_settled))
                done(record);
            m_settled.clear();
            // Once a request goes unanswered none follows, for a service that stopped
            // answering would keep each waiting its whole time: the next pass sends them.
            for (auto it = m_batches.cbegin(); it != m_batches.cend(); ++it) {
                const QList<bool> taken = m_answered ? SyncItems::carryOut(m_gateway, it->requests, it.key(), &m_answered) : QList<bool>();
                for (qsizetype i = 0; i < it->then.size(); ++i)
                    it->then.at(i)(taken.value(i));
            }
            m_batches.clear();
            // After the batches: an event's link is done once what its batch changed is too.
            for (auto it = m_links.cbegin(); it != m_links.cend(); ++it) {
                const QList<bool> linked = m_answered ? SyncItems::linkEvents(m_gateway, it->identifiers, it->uids, it.key(), &m_answered) : QList<bool>();
                for (qsizetype i = 0; i < it->then.size(); ++i)
                    it->then.at(i)(linked.value(i));
            }
            m_links.clear();
        }

    private:
        struct Batch
        {
            NetRequestBatch requests;
            QList<std::function<void(bool)>> then;
        };
        struct Links
        {
            QStringList identifiers;
            QStringList uids;
            QList<std::function<void(bool)>> then;
        };
        const NetClientGateway &m_gateway;
        QMap<QString, Batch> m_batches;
        QMap<QString, Links> m_links;
        QList<SyncRecordPtr> m_settled;
        bool m_answered = true;
    };

    // New items' UIDs for the entries that add one, journalled in one write before any item
    // is saved under them.
    void journalNewUids(const QList<SyncRecordPtr> &pending, SyncRecord::ChangeType add)
    {
        bool added = false;
        for (const SyncRecordPtr &record : pending) {
            if (record->changeType() == add && !record->calendarIdentifier().isEmpty() && record->value(SRK::CalEventID).toString().isEmpty()) {
                record->setValue(generateUniqueId(), SRK::CalEventID);
                added = true;
            }
        }
        if (added)
            journal().writeToDisk();
    }

    // The item's UID: the one journalled already, or a new one journalled now, before any
    // item is saved under it.
    QString journalledUid(const SyncRecordPtr &record)
    {
        QString uid = record->value(SRK::CalEventID).toString();
        if (uid.isEmpty()) {
            uid = generateUniqueId();
            record->setValue(uid, SRK::CalEventID);
            journal().writeToDisk();
        }
        return uid;
    }

    // An item that no readable calendar holds may sit in one that cannot be read now; made
    // again, it would be there twice. Left for a later pass.
    bool mayBeInAnUnreadCalendar(const QString &uid)
    {
        if (uid.isEmpty() || SyncItems::goneFromEveryCalendar(uid))
            return false;
        qCWarning(lcCalendar).noquote() << "not making the calendar item" << uid << "again: a calendar that may hold it cannot be read";
        return true;
    }

    std::optional<CalendarItem> storedItem(const QString &calendar, const QString &uid)
    {
        QString error;
        std::optional<CalendarItem> item = store().item(calendar, uid, &error);
        if (!item)
            qCWarning(lcCalendar).noquote() << error;
        return item;
    }

    using Field = SyncItems::Field;

    // The journal keys of the fields an item's mark keeps apart.
    const QList<std::pair<QString, Field>> &fieldKeys()
    {
        static const QList<std::pair<QString, Field>> keys{{SRK::Summary, Field::Summary},   {SRK::Description, Field::Notes},   {SRK::Notes, Field::Notes},
                                                           {SRK::StartDate, Field::Start},   {SRK::EndDate, Field::End},         {SRK::DueDate, Field::Due},
                                                           {SRK::Priority, Field::Priority}, {SRK::Completed, Field::Completed}, {SRK::HasDueDate, Field::Due}};
        return keys;
    }

    // The entry's values less those the item's mark shows the program wrote last time: an
    // entry holds some values that are no change of the program's (an edit's entry holds
    // the event's start), and written again they would undo another program's change.
    QVariantMap programChanges(QVariantMap values, const CalendarItem &stored)
    {
        for (const auto &[key, field] : fieldKeys()) {
            const auto it = values.constFind(key);
            if (it != values.cend() && SyncItems::writtenWith(stored, field, *it))
                values.remove(key);
        }
        return values;
    }

    QList<Field> fieldsIn(const QVariantMap &values)
    {
        QList<Field> fields;
        for (const auto &[key, field] : fieldKeys()) {
            if (values.contains(key))
                fields.append(field);
        }
        return fields;
    }

    void setIfPresent(const QVariantMap &values, const QString &key, const std::function<void(const QVariant &)> &set)
    {
        const QVariant value = values.value(key);
        if (value.isValid())
            set(value);
    }

    // The entry's event values over the item's.
    void applyEventValues(const QVariantMap &values, CalendarItem &item)
    {
        setIfPresent(values, SRK::Summary, [&](const QVariant &v) { item.summary = v.toString(); });
        setIfPresent(values, SRK::Description, [&](const QVariant &v) { item.notes = v.toString(); });
        const QDateTime start = values.value(SRK::StartDate).toDateTime();
        const QDateTime end = values.value(SRK::EndDate).toDateTime();
        if (start.isValid() || end.isValid()) {
            const QDateTime oldStart = CalendarFileImport::startOf(item);
            const QDateTime oldEnd = CalendarFileImport::endOf(item);
            item.allDay = false;
            item.start = start.isValid() ? start : oldStart;
            // An end the entry does not change stays: it may be another program's change.
            // Only a start moved past it takes it along, keeping the length.
            item.end = end.isValid() ? end : oldEnd;
            if (!end.isValid() && item.end < item.start)
                item.end = item.start.addSecs(qMax<qint64>(0, oldStart.secsTo(oldEnd)));
            if (item.end < item.start)
                item.end = item.start;
        }
    }

    CalendarItem eventItem(const JobEventGroupSpec &event)
    {
        CalendarItem item;
        item.summary = event.jobEventName();
        item.notes = event.jobEventNotes();
        item.start = event.jobEventStartDate();
        item.end = event.jobEventEndDate().isValid() && event.jobEventEndDate() >= item.start ? event.jobEventEndDate() : item.start;
        return item;
    }

    // Links the to-do to the item it was saved as, both keys in the project's batch; `then`
    // hears whether the service took both.
    void linkToDo(Carried &carried, const QString &identifier, const QString &projectIdentifier, const QString &uid, std::function<void(bool)> then)
    {
        using Op = NetServerOps::toDoWithId;
        const auto first = std::make_shared<bool>(false);
        const QString client = carried.gateway().clientId();
        auto uidTaken = [first](bool taken) { *first = taken; };
        auto second = [first, then = std::move(then)](bool taken) { then(*first && taken); };
        carried.link<Op>(projectIdentifier, uidTaken, identifier, QVariant(uid), ProjectToDoKeys::CalEventID, projectIdentifier, client);
        carried.link<Op>(projectIdentifier, second, identifier, QVariant(qint64(1)), ProjectToDoKeys::ICalLinkType, projectIdentifier, client);
    }

    // The service's copy of the job event: null when it has none, none when it did not answer.
    std::optional<JobEventGroupSpecPtr> serviceJobEvent(const NetClientGateway &gateway, const QString &identifier)
    {
        if (SyncItems::stalled(gateway))
            return std::nullopt;
        const auto events = gateway.jobEventSpecsForJobEventsWithIds({identifier});
        if (!events)
            return std::nullopt;
        for (const JobEventGroupSpecPtr &event : *events) {
            if (event && event->uniqueIdentifier() == identifier)
                return event;
        }
        return JobEventGroupSpecPtr();
    }

    // The item of the UID as a pass broken before its link saved it, which another program
    // may have changed since; none when the calendar does not hold it.
    std::optional<CalendarItem> savedBefore(const QString &calendar, const QString &uid)
    {
        if (uid.isEmpty() || store().presence(calendar, uid) != CalendarStore::Presence::Present)
            return std::nullopt;
        return storedItem(calendar, uid);
    }

    // The new item of the program's values, marked as written; over the item saved before
    // under its UID, only what the program changed since.
    CalendarItem newItem(CalendarItem::Kind kind, const QString &calendar, const QString &uid, const QVariantMap &values,
                         const std::function<void(const QVariantMap &, CalendarItem &)> &apply)
    {
        CalendarItem item;
        item.kind = kind;
        if (const std::optional<CalendarItem> saved = savedBefore(calendar, uid)) {
            item = *saved;
            const QVariantMap changes = programChanges(values, *saved);
            apply(changes, item);
            SyncItems::markWritten(item, *saved, fieldsIn(changes));
            return item;
        }
        apply(values, item);
        SyncItems::markWritten(item);
        return item;
    }

    // Links the entry's job event to the item saved under the UID in the calendar; an
    // occurrence made to stand alone also stops being one. Done once the service took it.
    void linkEvent(Carried &carried, const SyncRecordPtr &record, const QString &calendar, const QString &uid)
    {
        const QString projectIdentifier = record->value(SRK::ProjectIdentifier).toString();
        const auto cleared = std::make_shared<bool>(true);
        if (record->value(SRK::Standalone).toBool()) {
            *cleared = false;
            carried.link<NetServerOps::jobEventWithId>(
                projectIdentifier, [cleared](bool taken) { *cleared = taken; }, record->identifier(), QString(), projectIdentifier, QVariant(),
                JobEventKeys::OccurrenceDate, carried.gateway().clientId());
        }
        carried.linkEvent(projectIdentifier, record->identifier(), uid, [&carried, record, calendar, cleared, uid](bool linked) {
            if (linked && *cleared) {
                done(record);
                return;
            }
            if (linked || !carried.answered())
                return;
            // Its job event went while the item was made: the item goes too.
            const std::optional<JobEventGroupSpecPtr> event = serviceJobEvent(carried.gateway(), record->identifier());
            if (event && !*event) {
                qCInfo(lcCalendar).noquote() << QStringLiteral("the job event %1 is gone; its new calendar item goes too").arg(record->identifier());
                if (store().removeItem(calendar, uid))
                    carried.settle(record);
            }
        });
    }

    // Saves a new item for the entry's job event in the entry's calendar and links it.
    void addEvent(Carried &carried, const SyncRecordPtr &record, CalendarItem item)
    {
        const QString calendar = record->calendarIdentifier();
        const QString projectIdentifier = record->value(SRK::ProjectIdentifier).toString();
        item.kind = CalendarItem::Event;
        item.uid = journalledUid(record);
        if (!projectIdentifier.isEmpty())
            item.extraProperties.insert(SyncItems::ProjectProperty, projectIdentifier);
        QString error;
        if (!SyncItems::saveItem(calendar, item, &error)) {
            qCWarning(lcCalendar).noquote() << error;
            return;
        }
        linkEvent(carried, record, calendar, item.uid);
    }

    void pushEventAdd(Carried &carried, const SyncRecordPtr &record)
    {
        if (record->calendarIdentifier().isEmpty()) {
            qCWarning(lcCalendar).noquote() << QStringLiteral("nil cal id for Sync Record %1").arg(record->identifier());
            done(record);
            return;
        }
        addEvent(carried, record, newItem(CalendarItem::Event, record->calendarIdentifier(), journalledUid(record), record->dictionary(), &applyEventValues));
    }

    void pushEventModify(Carried &carried, const SyncRecordPtr &record)
    {
        const QString uid = record->value(SRK::CalEventID).toString();
        const QString calendar = SyncItems::calendarHolding(uid, record->calendarIdentifier());
        if (calendar.isEmpty()) {
            // Never in the calendar, or gone from it: made again from the job event.
            if (mayBeInAnUnreadCalendar(uid))
                return;
            if (record->calendarIdentifier().isEmpty()) {
                qCWarning(lcCalendar) << "calId is nil, can't add stranded event to the calendar" << record->identifier();
                return;
            }
            const std::optional<JobEventGroupSpecPtr> event = serviceJobEvent(carried.gateway(), record->identifier());
            if (!event || !*event) {
                qCInfo(lcCalendar) << "no job event to make a calendar item of" << record->identifier();
                return;
            }
            CalendarItem item = eventItem(**event);
            SyncItems::markWritten(item);
            // An occurrence whose repeating item another program deleted stands alone now,
            // under a UID of its own: under its series' it would be taken for the series by
            // the other occurrences' edits.
            if (record->value(SRK::Occurrence).toDateTime().isValid() || (*event)->occurrenceDate().isValid()) {
                record->setValue(QVariant(), SRK::Occurrence);
                record->setValue(generateUniqueId(), SRK::CalEventID);
                record->setValue(1, SRK::Standalone);
                journal().writeToDisk();
            }
            addEvent(carried, record, item);
            return;
        }
        std::optional<CalendarItem> item = storedItem(calendar, uid);
        if (!item)
            return;
        QString error;
        const QDateTime occurrence = record->value(SRK::Occurrence).toDateTime();
        bool saved = false;
        if (occurrence.isValid()) {
            // One occurrence of a repeating item: its override.
            const qint64 length = CalendarFileImport::startOf(*item).secsTo(CalendarFileImport::endOf(*item));
            item->allDay = false;
            item->start = occurrence;
            item->end = occurrence.addSecs(qMax<qint64>(0, length));
            applyEventValues(record->dictionary(), *item);
            saved = store().replaceOccurrence(calendar, *item, occurrence, &error);
        } else {
            // Only what the program changed is marked as its own: a change another program
            // made to the other fields meanwhile is still the calendar's for the next pull.
            const CalendarItem before = *item;
            const QVariantMap changes = programChanges(record->dictionary(), before);
            applyEventValues(changes, *item);
            SyncItems::markWritten(*item, before, fieldsIn(changes));
            saved = store().replaceItem(calendar, *item, &error);
        }
        if (!saved) {
            qCWarning(lcCalendar).noquote() << error;
            return;
        }
        // A pass broke before the service took the link of the item made to stand alone.
        if (record->value(SRK::Standalone).toBool()) {
            linkEvent(carried, record, calendar, uid);
            return;
        }
        carried.settle(record);
    }

    void pushEventDelete(Carried &carried, const SyncRecordPtr &record)
    {
        const QString uid = record->value(SRK::CalEventID).toString();
        if (uid.isEmpty()) {
            qCInfo(lcCalendar) << "dropping a deletion without a calendar item" << record->identifier();
            done(record);
            return;
        }
        const QString calendar = SyncItems::calendarHolding(uid, record->calendarIdentifier());
        if (calendar.isEmpty()) {
            if (SyncItems::goneFromEveryCalendar(uid)) {
                qCInfo(lcCalendar) << "event is nil, can't remove from the calendar store" << uid;
                done(record);
            }
            return;
        }
        const QDateTime occurrence = record->value(SRK::Occurrence).toDateTime();
        QString error;
        const bool removed = occurrence.isValid() ? store().removeOccurrence(calendar, uid, occurrence, &error) : store().removeItem(calendar, uid, &error);
        if (!removed) {
            qCWarning(lcCalendar).noquote() << error;
            return;
        }
        carried.settle(record);
    }

    void applyToDoValues(const QVariantMap &values, CalendarItem &item)
    {
        setIfPresent(values, SRK::Summary, [&](const QVariant &v) { item.summary = v.toString(); });
        setIfPresent(values, SRK::Notes, [&](const QVariant &v) { item.notes = v.toString(); });
        setIfPresent(values, SRK::Priority, [&](const QVariant &v) { item.priority = qBound(0, v.toInt(), 9); });
        setIfPresent(values, SRK::Completed, [&](const QVariant &v) { item.completed = v.toInt() != 0; });
        setIfPresent(values, SRK::DueDate, [&](const QVariant &v) {
            item.due = v.toDateTime();
            item.dueIsDate = false;
        });
        // Switched off, the due date leaves the task, whatever date the to-do keeps.
        setIfPresent(values, SRK::HasDueDate, [&](const QVariant &v) {
            if (v.toInt() == 0)
                item.due = QDateTime();
        });
    }

    // The to-do's values under the journal's keys.
    QVariantMap toDoValues(const ProjectToDo &toDo)
    {
        QVariantMap values{{SRK::Summary, toDo.name()},
                           {SRK::Notes, toDo.notes()},
                           {SRK::Priority, qBound(0, toDo.priority(), 9)},
                           {SRK::Completed, toDo.completed() != 0 ? 1 : 0}};
        if (toDo.hasDueDate() && toDo.dueDate().isValid())
            values.insert(SRK::DueDate, toDo.dueDate());
        return values;
    }

    // A task for the entry's to-do, from the service's copy, saved and linked.
    // The to-do an entry stands for, as the service has it now: none when the service
    // cannot be asked, a null one when the to-do is gone.
    std::optional<std::shared_ptr<ProjectToDo>> currentToDo(const NetClientGateway &gateway, const SyncRecordPtr &record)
    {
        const auto toDos = PullCache::shared().toDos(gateway, record->value(SRK::ProjectIdentifier).toString());
        if (!toDos)
            return std::nullopt;
        const auto found
            = std::find_if(toDos->cbegin(), toDos->cend(), [&](const auto &each) { return each && each->uniqueIdentifier() == record->identifier(); });
        return found == toDos->cend() ? nullptr : *found;
    }

    void addToDo(Carried &carried, const SyncRecordPtr &record)
    {
        const NetClientGateway &gateway = carried.gateway();
        const QString calendar = record->calendarIdentifier();
        if (calendar.isEmpty()) {
            qCWarning(lcCalendar).noquote() << QStringLiteral("nil cal id for Sync Record %1").arg(record->identifier());
            done(record);
            return;
        }
        const QString projectIdentifier = record->value(SRK::ProjectIdentifier).toString();
        const auto toDo = currentToDo(gateway, record);
        if (!toDo)
            return;
        if (!*toDo) {
            qCInfo(lcCalendar) << "the to-do is gone; nothing to add" << record->identifier();
            done(record);
            return;
        }
        const QString uid = journalledUid(record);
        CalendarItem item = newItem(CalendarItem::ToDo, calendar, uid, toDoValues(**toDo), &applyToDoValues);
        item.uid = uid;
        item.extraProperties.insert(SyncItems::ProjectProperty, projectIdentifier);
        QString error;
        if (!SyncItems::saveItem(calendar, item, &error)) {
            qCWarning(lcCalendar).noquote() << error;
            return;
        }
        linkToDo(carried, record->identifier(), projectIdentifier, item.uid, [record](bool linked) {
            if (linked)
                done(record);
        });
    }

    void pushToDoModify(Carried &carried, const SyncRecordPtr &record)
    {
        QString uid = record->value(SRK::CalEventID).toString();
        if (uid.isEmpty()) {
            // An edit is journalled by the to-do alone; the item it was saved as is on the to-do.
            const auto toDo = currentToDo(carried.gateway(), record);
            if (!toDo)
                return;
            if (*toDo && !(*toDo)->calEventID().isEmpty()) {
                uid = (*toDo)->calEventID();
                record->setValue(uid, SRK::CalEventID);
            }
        }
        const QString calendar = SyncItems::calendarHolding(uid, record->calendarIdentifier());
        if (calendar.isEmpty()) {
            // Never saved, or gone from the calendar: made from the to-do as it is.
            if (mayBeInAnUnreadCalendar(uid))
                return;
            addToDo(carried, record);
            return;
        }
        std::optional<CalendarItem> item = storedItem(calendar, uid);
        if (!item)
            return;
        QVariantMap values = record->dictionary();
        // Switched on again, the due date is the one the to-do kept, which the entry need not hold.
        if (values.value(SRK::HasDueDate).toInt() == 1 && !values.value(SRK::DueDate).isValid()) {
            const auto toDo = currentToDo(carried.gateway(), record);
            if (!toDo)
                return;
            if (*toDo && (*toDo)->dueDate().isValid())
                values.insert(SRK::DueDate, (*toDo)->dueDate());
        }
        QString error;
        const CalendarItem before = *item;
        const QVariantMap changes = programChanges(values, before);
        applyToDoValues(changes, *item);
        SyncItems::markWritten(*item, before, fieldsIn(changes));
        if (!store().replaceItem(calendar, *item, &error)) {
            qCWarning(lcCalendar).noquote() << error;
            return;
        }
        carried.settle(record);
    }

    void pushToDoDelete(Carried &carried, const SyncRecordPtr &record)
    {
        const QString uid = record->value(SRK::CalEventID).toString();
        const QString calendar = SyncItems::calendarHolding(uid, record->calendarIdentifier());
        if (calendar.isEmpty()) {
            if (uid.isEmpty() || SyncItems::goneFromEveryCalendar(uid)) {
                qCInfo(lcCalendar) << "event is nil, can't remove from the calendar store" << record->identifier();
                done(record);
            }
            return;
        }
        QString error;
        if (!store().removeItem(calendar, uid, &error)) {
            qCWarning(lcCalendar).noquote() << error;
            return;
        }
        carried.settle(record);
    }

} // namespace

namespace {

    // The pending entries of one kind: additions and changes first, their items made
    // durable with one sync and then linked in one request a project, deletions after them
    // with one sync more, and the journal written once.
    void pushEntries(const NetClientGateway &gateway, SyncRecord::ChangeType add, SyncRecord::ChangeType modify, SyncRecord::ChangeType remove,
                     const std::function<void(Carried &, const SyncRecordPtr &)> &added, const std::function<void(Carried &, const SyncRecordPtr &)> &modified,
                     const std::function<void(Carried &, const SyncRecordPtr &)> &removed, const QSet<QString> &held)
    {
        QList<SyncRecordPtr> pending = journal().syncRecordsForSync();
        pending.removeIf([&held](const SyncRecordPtr &record) { return held.contains(record->value(SRK::ProjectIdentifier).toString()); });
        journalNewUids(pending, add);
        const CalendarStore::DeferredSyncs deferred(store());
        Carried carried(gateway);
        for (const SyncRecordPtr &record : pending) {
            if (record->changeType() == add)
                added(carried, record);
            else if (record->changeType() == modify)
                modified(carried, record);
        }
        carried.finish();
        for (const SyncRecordPtr &record : pending) {
            if (record->changeType() == remove)
                removed(carried, record);
        }
        carried.finish();
        journal().writeToDisk();
    }

} // namespace

void refreshCalendarStoreFromJobEvents(const NetClientGateway &gateway, const QSet<QString> &heldProjects)
{
    pushEntries(gateway, SyncRecord::JobEventAdd, SyncRecord::JobEventModify, SyncRecord::JobEventDelete, &pushEventAdd, &pushEventModify, &pushEventDelete,
                heldProjects);
}

void refreshCalendarStoreFromToDos(const NetClientGateway &gateway, const QSet<QString> &heldProjects)
{
    pushEntries(gateway, SyncRecord::ToDoAdd, SyncRecord::ToDoModify, SyncRecord::ToDoDelete, &addToDo, &pushToDoModify, &pushToDoDelete, heldProjects);
}

} // namespace CalendarPush
