#include "calendar/sync/CalendarPull.h"

#include "calendar/Logging.h"
#include "calendar/import/CalendarFileImport.h"
#include "calendar/journal/SyncJournal.h"
#include "calendar/sync/PullCache.h"
#include "calendar/sync/SyncItems.h"
#include "foundation/calendar/CalendarStore.h"
#include "foundation/interface/UserInterfaceServices.h"
#include "foundation/objects/DataManager.h"
#include "foundation/plist/KeyedArchiver.h"
#include "foundation/settings/Defaults.h"
#include "model/jobevents/CustomJobEvents.h"
#include "model/jobevents/JobEventKeys.h"
#include "model/jobevents/TimedJobEvent.h"
#include "model/projects/ProjectToDo.h"
#include "model/projects/ProjectToDoKeys.h"
#include "network/client/NetClientGateway.h"
#include "network/client/NetClientPayloads.h"
#include "network/wire/NetRequestBatch.h"
#include "transfer/ValueCopies.h"
#include "transfer/calendar/JUVCalendar.h"
#include "transfer/calendar/SyncRecordKeys.h"
#include "transfer/jobevents/JobEventGroupSpec.h"
#include "transfer/projects/ProjectSpec.h"

#include <QSet>
#include <QTimeZone>

#include <algorithm>
#include <functional>
#include <memory>

namespace CalendarPull {

namespace SRK = SyncRecordKeys;

namespace {

    // Only from the program into the calendar: nothing of the calendar's comes back.
    constexpr int ToCalendarOnly = 1;

    SyncJournal &journal()
    {
        return SyncJournal::shared();
    }

    CalendarStore &store()
    {
        return CalendarStore::sharedCalendarStore();
    }

    // One answer to the delete question for a calendar and pull.
    class DeleteQuestion
    {
    public:
        DeleteQuestion(QString title, QString text)
            : m_title(std::move(title))
            , m_text(std::move(text))
        {
        }

        bool confirmed(const ProjectSpec &project)
        {
            if (!Defaults::standard().boolForKey(QStringLiteral("notifySyncDeletes")))
                return true;
            if (!m_answer) {
                const int button
                    = UserInterfaceServices::current().runAlert(UserInterfaceServices::AlertStyle::Critical, m_title, m_text.arg(project.projectName()),
                                                                {QStringLiteral("Cancel"), QStringLiteral("Delete")});
                m_answer = button == 1;
            }
            return *m_answer;
        }

    private:
        QString m_title;
        QString m_text;
        std::optional<bool> m_answer;
    };

    // The requests a pull sends a project, each with what follows from its answer if anything
    // does (what the service did not take is told once a batch): carried out a service batch
    // at a time as the calendar's read makes them, so that a first pass of a large calendar
    // never holds every new job event's copy at once, and the rest at the end of the read.
    // After a batch without an answer none is sent, for this project or any other of the
    // pull (they share `unanswered`): the next pass reads what the service holds.
    class ProjectRequests
    {
    public:
        ProjectRequests(const NetClientGateway &gateway, QString projectIdentifier, qsizetype projectHolds, std::shared_ptr<bool> unanswered)
            : m_gateway(gateway)
            , m_projectIdentifier(std::move(projectIdentifier))
            , m_unanswered(std::move(unanswered))
            , m_projectHolds(projectHolds)
        {
        }

        template<typename Op, typename... Args>
        void add(std::function<void(bool taken)> then, Args &&...arguments)
        {
            m_batch.add<Op>(std::forward<Args>(arguments)...);
            m_then.append(std::move(then));
            if (m_batch.size() >= std::clamp(m_projectHolds / 100, SmallBatch, NetRequestBatch::MaxRequests))
                send();
        }

        // False when the service did not take every request.
        bool send()
        {
            if (!m_batch.isEmpty()) {
                bool answered = false;
                const QList<bool> taken = *m_unanswered ? QList<bool>() : SyncItems::carryOut(m_gateway, m_batch, m_projectIdentifier, &answered);
                m_projectHolds += m_batch.size();
                *m_unanswered = !answered;
                m_allTaken = m_allTaken && answered && !taken.contains(false);
                // Told once a batch: a pass left unanswered, or cut short by a quit, would
                // otherwise tell it once for every request of a large calendar.
                if (const qsizetype refused = m_batch.size() - taken.count(true))
                    qCWarning(lcCalendar) << "the service did not take" << refused << "of" << m_batch.size() << "requests of project" << m_projectIdentifier;
                for (qsizetype i = 0; i < m_then.size(); ++i) {
                    if (m_then.at(i))
                        m_then.at(i)(taken.value(i));
                }
                m_batch = NetRequestBatch();
                m_then.clear();
            }
            return m_allTaken;
        }

    private:
        NetClientGateway m_gateway;
        QString m_projectIdentifier;
        NetRequestBatch m_batch;
        QList<std::function<void(bool)>> m_then;
        std::shared_ptr<bool> m_unanswered;
        bool m_allTaken = true;
        // About what the project holds, for the size of its batches: small, so that the
        // window waits for no batch of the service in this process longer than a few
        // frames, but a hundredth of the project at least, as the service writes the
        // project once a batch at a cost that grows with it (about as much as a hundredth
        // of the project's events inserted).
        static constexpr qsizetype SmallBatch = NetRequestBatch::MaxRequests / 8;
        qsizetype m_projectHolds;
    };

    // The copies of a project by the calendar item they name, in the project's order, so
    // that pairing a calendar's items costs one lookup each.
    template<typename T>
    QHash<QString, QList<T>> byCalendarItem(const QList<T> &copies)
    {
        QHash<QString, QList<T>> named;
        named.reserve(copies.size());
        for (const T &copy : copies) {
            if (!copy->calEventID().isEmpty())
                named[copy->calEventID()].append(copy);
        }
        return named;
    }

    struct EventProject
    {
        EventProject(const NetClientGateway &gateway, ProjectSpecPtr project, QList<JobEventGroupSpecPtr> events, std::shared_ptr<bool> unanswered)
            : project(std::move(project))
            , events(std::move(events))
            , byItem(byCalendarItem(this->events))
            , requests(gateway, this->project->uniqueIdentifier(), this->events.size(), std::move(unanswered))
        {
            used.reserve(this->events.size());
        }

        ProjectSpecPtr project;
        // The events the pull found, and below by the calendar item they name; those it
        // adds are not among them.
        QList<JobEventGroupSpecPtr> events;
        QHash<QString, QList<JobEventGroupSpecPtr>> byItem;
        QSet<QString> used;
        ProjectRequests requests;
    };

    struct ToDoProject
    {
        ToDoProject(const NetClientGateway &gateway, ProjectSpecPtr project, QList<std::shared_ptr<ProjectToDo>> toDos, std::shared_ptr<bool> unanswered)
            : project(std::move(project))
            , toDos(std::move(toDos))
            , byItem(byCalendarItem(this->toDos))
            , requests(gateway, this->project->uniqueIdentifier(), this->toDos.size(), std::move(unanswered))
        {
            used.reserve(this->toDos.size());
        }

        ProjectSpecPtr project;
        QList<std::shared_ptr<ProjectToDo>> toDos;
        QHash<QString, QList<std::shared_ptr<ProjectToDo>>> byItem;
        QSet<QString> used;
        ProjectRequests requests;
    };

    // The first project whose copies name the item, else the one this pull added it to;
    // -1 for none.
    template<typename State>
    qsizetype namingProject(const QString &uid, const QList<State> &states, const QHash<QString, qsizetype> &added)
    {
        for (qsizetype i = 0; i < states.size(); ++i) {
            if (states[i].byItem.contains(uid))
                return i;
        }
        return added.value(uid, -1);
    }

    // The project an item goes to, by index; -1 for none. `added` holds the items this pull
    // added to a project.
    template<typename State>
    qsizetype ownerOf(const CalendarItem &item, const QDateTime &time, const QList<State> &states, const QHash<QString, qsizetype> &added)
    {
        if (const qsizetype named = namingProject(item.uid, states, added); named >= 0)
            return named;
        const QString project = item.extraProperties.value(SyncItems::ProjectProperty);
        for (qsizetype i = 0; i < states.size(); ++i) {
            if (!project.isEmpty() && states[i].project->uniqueIdentifier() == project)
                return !time.isValid() || SyncItems::spanHolds(*states[i].project, time) ? i : -1;
        }
        // An item another project pushed is that project's, even when it is not pulled now.
        if (!project.isEmpty())
            return -1;
        for (qsizetype i = 0; i < states.size(); ++i) {
            if (!time.isValid() || SyncItems::spanHolds(*states[i].project, time))
                return i;
        }
        return -1;
    }

    using Field = SyncItems::Field;

    // Journals the program's values of the fields for the push: the calendar's item holds
    // them as the program last wrote them, so the program's side changed since.
    void journalJobEventValues(const JobEventGroupSpec &event, const QList<Field> &fields, const ProjectSpec &project, const JUVCalendar &link)
    {
        const SyncRecordPtr record = journal().syncRecordWithIdentifier(event.uniqueIdentifier());
        record->setChangeType(SyncRecord::JobEventModify);
        record->setEntityName(SRK::EventEntity);
        record->setValue(event.calEventID(), SRK::CalEventID);
        if (event.occurrenceDate().isValid())
            record->setValue(event.occurrenceDate(), SRK::Occurrence);
        if (fields.contains(Field::Summary))
            record->changedValue(event.jobEventName(), JobEventKeys::JobEventName);
        if (fields.contains(Field::Notes))
            record->changedValue(event.jobEventNotes(), JobEventKeys::JobEventNotes);
        if (fields.contains(Field::Start))
            record->changedValue(event.jobEventStartDate(), JobEventKeys::JobEventStartDate);
        if (fields.contains(Field::End))
            record->changedValue(event.jobEventEndDate(), JobEventKeys::JobEventEndDate);
        record->changedValue(link.calendarIdentifier(), SRK::Calendar);
        record->setValue(project.uniqueIdentifier(), SRK::ProjectIdentifier);
        journal().writeToDisk();
    }

    // Marks a calendar item as agreeing with the program's side.
    void rewriteWritten(const QString &calendar, CalendarItem item)
    {
        SyncItems::markWritten(item);
        QString error;
        if (!store().replaceItem(calendar, item, &error))
            qCInfo(lcCalendar).noquote() << error;
    }

    // Of the fields in which the two sides differ, those the program changed since it last
    // wrote the item: the item still holds what the program wrote there. The calendar's
    // change of the others is taken, also where both sides changed a field.
    QList<Field> programsFields(const CalendarItem &item, const QList<Field> &differing)
    {
        QList<Field> programs;
        for (const Field field : differing) {
            if (SyncItems::unchangedSinceWritten(item, field))
                programs.append(field);
        }
        return programs;
    }

    JobEventGroupSpecPtr matchingEvent(EventProject &state, const CalendarOccurrence &occurrence)
    {
        const auto named = state.byItem.constFind(occurrence.item.uid);
        if (named == state.byItem.cend())
            return nullptr;
        JobEventGroupSpecPtr undated;
        for (const JobEventGroupSpecPtr &event : *named) {
            if (state.used.contains(event->uniqueIdentifier()))
                continue;
            if (!occurrence.hasRule)
                return event;
            if (event->occurrenceDate().isValid() && SyncItems::sameTime(event->occurrenceDate(), occurrence.occurrence))
                return event;
            if (!event->occurrenceDate().isValid() && !undated)
                undated = event;
        }
        return undated;
    }

    void updateJobEvent(const NetClientGateway &gateway, EventProject &state, const JobEventGroupSpec &event, const CalendarOccurrence &occurrence,
                        const JUVCalendar &link)
    {
        // A pending local change keeps the local values: the push sends them.
        if (journal().findSyncRecordWithIdentifier(event.uniqueIdentifier()))
            return;
        const CalendarItem &item = occurrence.item;
        const QDateTime start = CalendarFileImport::startOf(item);
        const QDateTime end = CalendarFileImport::endOf(item);
        QList<Field> differing;
        if (event.jobEventName() != item.summary)
            differing.append(Field::Summary);
        if (event.jobEventNotes() != item.notes)
            differing.append(Field::Notes);
        if (!SyncItems::sameTime(event.jobEventStartDate(), start))
            differing.append(Field::Start);
        if (!SyncItems::sameTime(event.jobEventEndDate(), end))
            differing.append(Field::End);
        if (differing.isEmpty())
            return;
        // The occurrences of a repeating item are not marked: the calendar's values hold.
        const QList<Field> programs = occurrence.hasRule ? QList<Field>() : programsFields(item, differing);
        if (!programs.isEmpty())
            journalJobEventValues(event, programs, *state.project, link);
        QVariantMap changes;
        const QList<std::pair<Field, std::pair<QString, QVariant>>> calendarValues{{Field::Summary, {JobEventKeys::ICalSummary, item.summary}},
                                                                                   {Field::Notes, {JobEventKeys::ICalDescription, item.notes}},
                                                                                   {Field::Start, {JobEventKeys::ICalStartDate, start}},
                                                                                   {Field::End, {JobEventKeys::ICalEndDate, end}}};
        for (const auto &[field, keyed] : calendarValues) {
            if (differing.contains(field) && !programs.contains(field))
                changes.insert(keyed.first, keyed.second);
        }
        if (changes.isEmpty())
            return;
        const bool hasRule = occurrence.hasRule;
        state.requests.add<NetServerOps::processChanges>(
            [calendar = link.calendarIdentifier(), item, hasRule](bool taken) {
                if (taken && !hasRule)
                    rewriteWritten(calendar, item);
            },
            NetClientPayloads::plain(changes), event.uniqueIdentifier(), state.project->uniqueIdentifier(), gateway.clientId());
    }

    // A linked job event of the occurrence, priced as the preset of its name or the
    // project's fixed rate.
    std::shared_ptr<TimedJobEvent> newJobEvent(const CalendarOccurrence &occurrence, const ProjectSpec &project)
    {
        const std::shared_ptr<TimedJobEvent> event = CalendarFileImport::jobEventOf(occurrence);
        const DataManager::ClosedToAdditions closed;
        if (!priceAsPreset(*event) && project.useFixedRate())
            event->setJobEventRate(project.projectRate());
        event->setICalLinkType(1);
        event->setICalEventType(1);
        return event;
    }

    // The occurrences a calendar holds, by item and instant, around every occurrence asked
    // about: read a year and more either side of it, since an item's expansion stops at a
    // bound and a wider span could leave out occurrences it holds. The occurrences asked
    // about are taken in short stretches, each read once: read for each one alone, every
    // file's occurrences were worked out again for each. Nothing when the calendar could not
    // be read whole.
    using HeldOccurrences = std::optional<QSet<std::pair<QString, qint64>>>;

    HeldOccurrences heldOccurrences(const QString &calendar, const QList<QDateTime> &asked)
    {
        constexpr qint64 Margin = 400 * 86400;
        constexpr qint64 Stretch = 40 * 86400;
        QSet<qint64> stretches;
        for (const QDateTime &occurrence : asked)
            stretches.insert(occurrence.toSecsSinceEpoch() / Stretch - (occurrence.toSecsSinceEpoch() % Stretch < 0 ? 1 : 0));
        QSet<std::pair<QString, qint64>> held;
        for (const qint64 stretch : std::as_const(stretches)) {
            const QDateTime from = QDateTime::fromSecsSinceEpoch(stretch * Stretch - Margin, QTimeZone::utc());
            QStringList unreadable;
            const auto read = store().occurrences(calendar, from, from.addSecs(Stretch + 2 * Margin), &unreadable);
            if (!read || !unreadable.isEmpty())
                return std::nullopt;
            for (const CalendarOccurrence &each : *read)
                held.insert({each.item.uid, each.occurrence.toSecsSinceEpoch()});
        }
        return held;
    }

    // Whether items are in the calendar, and gone from every calendar, asked once an item
    // for a pull's deletions: a miss lists and stamps the calendar's whole folder again, and
    // a deleted series misses once an occurrence.
    class ItemPresence
    {
    public:
        explicit ItemPresence(QString calendar)
            : m_calendar(std::move(calendar))
        {
        }

        bool inCalendar(const QString &uid)
        {
            return remembered(m_inCalendar, uid, [&] { return store().presence(m_calendar, uid) == CalendarStore::Presence::Present; });
        }

        bool goneFromEveryCalendar(const QString &uid)
        {
            return remembered(m_gone, uid, [&] { return SyncItems::goneFromEveryCalendar(uid); });
        }

    private:
        template<typename Ask>
        static bool remembered(QHash<QString, bool> &known, const QString &uid, Ask ask)
        {
            if (const auto answer = known.constFind(uid); answer != known.cend())
                return *answer;
            return *known.insert(uid, ask());
        }

        QString m_calendar;
        QHash<QString, bool> m_inCalendar;
        QHash<QString, bool> m_gone;
    };

    // Whether the occurrence the job event stands for is gone: its item from every
    // calendar, or the occurrence from its item, read whole (also when no occurrence of
    // the item is left at all, every one of them excluded).
    bool occurrenceGone(const JobEventGroupSpec &event, const HeldOccurrences &held, ItemPresence &items)
    {
        const QString uid = event.calEventID();
        const QDateTime occurrence = event.occurrenceDate();
        if (!occurrence.isValid())
            return items.goneFromEveryCalendar(uid);
        if (!held || held->contains({uid, occurrence.toSecsSinceEpoch()}))
            return false;
        // The calendar was read whole: an item it holds lacks the occurrence.
        return items.inCalendar(uid) || items.goneFromEveryCalendar(uid);
    }

} // namespace

bool priceAsPreset(TimedJobEvent &event)
{
    const JobEventPtr preset = CustomJobEvents::customJobEventMatchingName(event.jobEventName());
    if (!preset)
        return false;
    event.setJobEventRate(preset->jobEventRate());
    event.setTax1(preset->tax1());
    event.setTax2(preset->tax2());
    event.setTaxable(preset->taxable());
    event.setMarkupRate(preset->markupRate());
    event.setMarkup(preset->markup());
    return true;
}

std::optional<QList<ProjectSpecPtr>> pulledProjects(const NetClientGateway &gateway, const JUVCalendar &link)
{
    QList<ProjectSpecPtr> projects;
    if (link.projectIds().isEmpty())
        return projects;
    const auto specs = PullCache::shared().projects(gateway, link.projectIds());
    if (!specs)
        return std::nullopt;
    for (const ProjectSpecPtr &project : *specs) {
        if (project && project->syncWithiCal() && project->syncDirection() != ToCalendarOnly)
            projects.append(project);
    }
    return projects;
}

bool refreshJobEventsFromCalendarStore(const NetClientGateway &gateway, const JUVCalendar &link, bool allowDeletes)
{
    const QString calendar = link.calendarIdentifier();
    if (!store().calendar(calendar))
        return true;
    bool settled = true;
    const auto unanswered = std::make_shared<bool>(false);
    QList<EventProject> states;
    QDateTime from;
    QDateTime to;
    const std::optional<QList<ProjectSpecPtr>> projects = pulledProjects(gateway, link);
    if (!projects) {
        qCWarning(lcCalendar) << "no projects of the calendar" << calendar << "to pull events into";
        return false;
    }
    for (const ProjectSpecPtr &project : *projects) {
        // None when the service did not answer, so that nothing is taken as missing.
        std::optional<QList<JobEventGroupSpecPtr>> events = PullCache::shared().timedEvents(gateway, project->uniqueIdentifier());
        if (!events) {
            qCWarning(lcCalendar) << "no job events of the project" << project->uniqueIdentifier() << "to pull into";
            settled = false;
            continue;
        }
        const auto [first, last] = CalendarFileImport::projectSpan(*project);
        from = from.isValid() ? qMin(from, first) : first;
        to = to.isValid() ? qMax(to, last) : last;
        states.append(EventProject(gateway, project, *events, unanswered));
    }
    if (states.isEmpty())
        return settled;
    QStringList unreadable;
    QString error;
    const std::optional<QList<CalendarOccurrence>> occurrences = [&] {
        const CalendarStore::WaitingThrough waiting = SyncItems::lettingEventsIn();
        return store().occurrences(calendar, from, to, &unreadable, &error);
    }();
    if (!occurrences) {
        // Unread is not empty: nothing of the calendar is taken as gone.
        qCWarning(lcCalendar).noquote() << "skipping the pull of events:" << error;
        return false;
    }
    QHash<QString, qsizetype> added;
    for (const CalendarOccurrence &occurrence : *occurrences) {
        const CalendarItem &item = occurrence.item;
        if (item.kind != CalendarItem::Event || item.uid.isEmpty())
            continue;
        const qsizetype owner = ownerOf(item, CalendarFileImport::startOf(item), states, added);
        if (owner < 0)
            continue;
        EventProject &state = states[owner];
        if (const JobEventGroupSpecPtr event = matchingEvent(state, occurrence)) {
            state.used.insert(event->uniqueIdentifier());
            updateJobEvent(gateway, state, *event, occurrence, link);
            continue;
        }
        // All-day items never become job events; items the journal names are the push's.
        if (item.allDay || journal().findSyncRecordWithCalIdentifier(item.uid))
            continue;
        const std::shared_ptr<TimedJobEvent> event = newJobEvent(occurrence, *state.project);
        const JobEventGroupSpecPtr spec = jobEventSpec(*event);
        // Made linked, it makes no journal entry.
        state.requests.add<NetServerOps::insertJobEventOnServer>({}, KeyedArchiver::archivedData(*spec), QString(), qint64(-1),
                                                                 state.project->uniqueIdentifier(), gateway.clientId());
        // The copy is not kept: only the events found are weighed for deletion, and a first
        // pass of a large calendar would hold every new one.
        added.insert(item.uid, owner);
    }
    for (EventProject &state : states)
        settled = state.requests.send() && settled;
    // With a service that stopped answering, deletions wait for the next pass, as the rest.
    if (!allowDeletes || !unreadable.isEmpty() || *unanswered)
        return settled;
    DeleteQuestion question(QStringLiteral("Events Will Be Deleted"),
                            QStringLiteral("Some of your events in \"%1\" need to be deleted as a result of a calendar sync.  Do you want to continue with the "
                                           "delete?"));
    // The linked events no item of the calendar stood for, of each project.
    QList<QList<JobEventGroupSpecPtr>> missing;
    QList<QDateTime> asked;
    for (const EventProject &state : std::as_const(states)) {
        QList<JobEventGroupSpecPtr> &events = missing.emplace_back();
        for (const JobEventGroupSpecPtr &event : state.events) {
            if (event->iCalLinkType() != 1 || event->calEventID().isEmpty() || state.used.contains(event->uniqueIdentifier())
                || journal().findSyncRecordWithIdentifier(event->uniqueIdentifier()))
                continue;
            events.append(event);
            if (event->occurrenceDate().isValid())
                asked.append(event->occurrenceDate());
        }
    }
    const HeldOccurrences held = heldOccurrences(calendar, asked);
    ItemPresence items(calendar);
    for (qsizetype i = 0; i < states.size(); ++i) {
        const EventProject &state = states.at(i);
        QList<JobEventGroupSpecPtr> gone;
        for (const JobEventGroupSpecPtr &event : std::as_const(missing.at(i))) {
            if (occurrenceGone(*event, held, items))
                gone.append(event);
        }
        if (gone.isEmpty() || !question.confirmed(*state.project))
            continue;
        NetRequestBatch removals;
        for (const JobEventGroupSpecPtr &event : std::as_const(gone))
            removals.add<NetServerOps::removeInJobEvents>(event->uniqueIdentifier(), qint64(-1), QString(), state.project->uniqueIdentifier(),
                                                          gateway.clientId());
        SyncItems::carryOut(gateway, removals, state.project->uniqueIdentifier());
    }
    return settled;
}

namespace {

    void journalToDoValues(const ProjectToDo &toDo, const QList<Field> &fields, const ProjectSpec &project, const JUVCalendar &link)
    {
        const SyncRecordPtr record = journal().syncRecordWithIdentifier(toDo.uniqueIdentifier());
        record->setChangeType(SyncRecord::ToDoModify);
        record->setEntityName(SRK::TaskEntity);
        record->setValue(toDo.calEventID(), SRK::CalEventID);
        if (fields.contains(Field::Summary))
            record->changedValue(toDo.name(), ProjectToDoKeys::Name);
        if (fields.contains(Field::Notes))
            record->changedValue(toDo.notes(), ProjectToDoKeys::Notes);
        if (fields.contains(Field::Due))
            record->changedValue(toDo.hasDueDate() ? QVariant(toDo.dueDate()) : QVariant(), ProjectToDoKeys::DueDate);
        if (fields.contains(Field::Priority))
            record->changedValue(toDo.priority(), ProjectToDoKeys::Priority);
        if (fields.contains(Field::Completed))
            record->changedValue(toDo.completed(), ProjectToDoKeys::Completed);
        record->changedValue(link.calendarIdentifier(), SRK::Calendar);
        record->setValue(project.uniqueIdentifier(), SRK::ProjectIdentifier);
        journal().writeToDisk();
    }

    void updateToDo(const NetClientGateway &gateway, ToDoProject &state, const ProjectToDo &toDo, const CalendarItem &item, const JUVCalendar &link)
    {
        if (journal().findSyncRecordWithIdentifier(toDo.uniqueIdentifier()))
            return;
        const QDateTime due = toDo.hasDueDate() ? toDo.dueDate() : QDateTime();
        QList<Field> differing;
        if (toDo.name() != item.summary)
            differing.append(Field::Summary);
        if (toDo.notes() != item.notes)
            differing.append(Field::Notes);
        if (!SyncItems::sameTime(due, item.due))
            differing.append(Field::Due);
        if ((toDo.completed() != 0) != item.completed)
            differing.append(Field::Completed);
        if (toDo.priority() != item.priority)
            differing.append(Field::Priority);
        if (differing.isEmpty())
            return;
        const QList<Field> programs = programsFields(item, differing);
        if (!programs.isEmpty())
            journalToDoValues(toDo, programs, *state.project, link);
        QList<std::pair<QString, QVariant>> changes;
        const auto calendars = [&](Field field) { return differing.contains(field) && !programs.contains(field); };
        if (calendars(Field::Summary))
            changes.append({ProjectToDoKeys::Name, item.summary});
        if (calendars(Field::Notes))
            changes.append({ProjectToDoKeys::Notes, item.notes});
        if (calendars(Field::Due)) {
            if (item.due.isValid())
                changes.append({ProjectToDoKeys::DueDate, item.due});
            changes.append({ProjectToDoKeys::HasDueDate, item.due.isValid() ? 1 : 0});
        }
        if (calendars(Field::Completed))
            changes.append({ProjectToDoKeys::Completed, item.completed ? 1 : 0});
        if (calendars(Field::Priority))
            changes.append({ProjectToDoKeys::Priority, item.priority});
        if (changes.isEmpty())
            return;
        // Sent in the project's batch, the changes make no journal entry: they came from the
        // calendar. The item is marked as written once the service took all of them.
        struct Answers
        {
            qsizetype waiting = 0;
            bool allTaken = true;
        };
        const auto answers = std::make_shared<Answers>(Answers{changes.size(), true});
        for (const auto &[key, value] : std::as_const(changes)) {
            state.requests.add<NetServerOps::toDoWithId>(
                [answers, calendar = link.calendarIdentifier(), item](bool taken) {
                    answers->allTaken = answers->allTaken && taken;
                    // Marked as written, the calendar's edit would later be overwritten by the old values.
                    if (--answers->waiting == 0 && answers->allTaken)
                        rewriteWritten(calendar, item);
                },
                toDo.uniqueIdentifier(), value, key, state.project->uniqueIdentifier(), gateway.clientId());
        }
    }

    bool importable(const CalendarItem &item, const ProjectSpec &project)
    {
        if (item.completed)
            return false;
        if (!Defaults::standard().boolForKey(QStringLiteral("onlyImportToDosWithDueDate")))
            return true;
        return item.due.isValid() && (!project.projectDueDate().isValid() || item.due < project.projectDueDate())
            && (!project.projectStartDate().isValid() || item.due > project.projectStartDate());
    }

    std::shared_ptr<ProjectToDo> newToDo(const CalendarItem &item, const ProjectSpec &project)
    {
        const std::shared_ptr<ProjectToDo> toDo = CalendarFileImport::toDoOf(item, project);
        const DataManager::ClosedToAdditions closed;
        toDo->setICalLinkType(1);
        return toDo;
    }

} // namespace

bool refreshToDosFromCalendarStore(const NetClientGateway &gateway, const JUVCalendar &link, bool allowDeletes)
{
    const QString calendar = link.calendarIdentifier();
    if (!store().calendar(calendar))
        return true;
    bool settled = true;
    const auto unanswered = std::make_shared<bool>(false);
    QList<ToDoProject> states;
    const std::optional<QList<ProjectSpecPtr>> projects = pulledProjects(gateway, link);
    if (!projects) {
        qCWarning(lcCalendar) << "no projects of the calendar" << calendar << "to pull to-dos into";
        return false;
    }
    for (const ProjectSpecPtr &project : *projects) {
        const auto toDos = PullCache::shared().toDos(gateway, project->uniqueIdentifier());
        if (!toDos) {
            qCWarning(lcCalendar) << "no to-dos of the project" << project->uniqueIdentifier() << "to pull into";
            settled = false;
            continue;
        }
        states.append(ToDoProject(gateway, project, *toDos, unanswered));
    }
    if (states.isEmpty())
        return settled;
    QStringList unreadable;
    QString error;
    const std::optional<QList<CalendarItem>> items = [&] {
        const CalendarStore::WaitingThrough waiting = SyncItems::lettingEventsIn();
        return store().items(calendar, CalendarItem::ToDo, &unreadable, &error);
    }();
    if (!items) {
        qCWarning(lcCalendar).noquote() << "skipping the pull of to-dos:" << error;
        return false;
    }
    QHash<QString, qsizetype> added;
    for (const CalendarItem &item : *items) {
        if (item.kind != CalendarItem::ToDo || item.uid.isEmpty())
            continue;
        qsizetype owner = ownerOf(item, item.due, states, added);
        // A task due outside every project's dates goes to the first project.
        if (owner < 0 && namingProject(item.uid, states, added) < 0 && item.extraProperties.value(SyncItems::ProjectProperty).isEmpty())
            owner = 0;
        if (owner < 0)
            continue;
        ToDoProject &state = states[owner];
        const QList<std::shared_ptr<ProjectToDo>> candidates = state.byItem.value(item.uid);
        const auto match = std::find_if(candidates.cbegin(), candidates.cend(),
                                        [&](const std::shared_ptr<ProjectToDo> &toDo) { return !state.used.contains(toDo->uniqueIdentifier()); });
        if (match != candidates.cend()) {
            state.used.insert((*match)->uniqueIdentifier());
            updateToDo(gateway, state, **match, item, link);
            continue;
        }
        if (journal().findSyncRecordWithCalIdentifier(item.uid) || !importable(item, *state.project))
            continue;
        const std::shared_ptr<ProjectToDo> toDo = newToDo(item, *state.project);
        toDo->setProjectIdentifier(state.project->uniqueIdentifier());
        // Made linked, it makes no journal entry.
        state.requests.add<NetServerOps::insertToDo>({}, KeyedArchiver::archivedData(*toDo), qint64(-1), state.project->uniqueIdentifier(), gateway.clientId());
        added.insert(item.uid, owner);
    }
    for (ToDoProject &state : states)
        settled = state.requests.send() && settled;
    if (!allowDeletes || !unreadable.isEmpty() || *unanswered)
        return settled;
    DeleteQuestion question(QStringLiteral("To-Dos Will Be Deleted"),
                            QStringLiteral("Some of your to-dos in \"%1\" need to be deleted as a result of a calendar sync.  Do you want to continue with the "
                                           "delete?"));
    for (const ToDoProject &state : std::as_const(states)) {
        QList<std::shared_ptr<ProjectToDo>> gone;
        for (const auto &toDo : state.toDos) {
            if (toDo->iCalLinkType() != 1 || toDo->calEventID().isEmpty() || state.used.contains(toDo->uniqueIdentifier())
                || journal().findSyncRecordWithIdentifier(toDo->uniqueIdentifier()))
                continue;
            if (SyncItems::goneFromEveryCalendar(toDo->calEventID()))
                gone.append(toDo);
        }
        if (gone.isEmpty() || !question.confirmed(*state.project))
            continue;
        for (const auto &toDo : std::as_const(gone)) {
            gateway.removeToDo(*toDo, -1, state.project->uniqueIdentifier());
            if (const SyncRecordPtr record = journal().findSyncRecordWithIdentifier(toDo->uniqueIdentifier()))
                journal().removeSyncRecord(record);
        }
        journal().writeToDisk();
    }
    return settled;
}

} // namespace CalendarPull
