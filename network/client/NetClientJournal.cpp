#include "network/client/NetClientJournal.h"

#include "foundation/dates/CalendarDate.h"
#include "model/jobevents/JobEventKeys.h"
#include "model/jobevents/TimedJobEvent.h"
#include "network/NetLogging.h"
#include "transfer/calendar/CalendarLinkHooks.h"
#include "transfer/calendar/SyncRecordKeys.h"
#include "transfer/jobevents/JobEventGroupSpec.h"
#include "transfer/projects/ProjectSpec.h"
#include "transfer/projects/ProjectToDoSpec.h"

#include <utility>

namespace NetClientJournal {

namespace SRK = SyncRecordKeys;

namespace {

    // Only from the calendar into the program: nothing of the program's goes back.
    constexpr int FromCalendarOnly = 2;

    const CalendarLinkHooks &journal()
    {
        return CalendarLinkHooks::current();
    }

    // How many SavedTogether live, and whether an entry waits for the last to go.
    int togetherDepth = 0;
    bool savePending = false;

    void saveJournal()
    {
        if (togetherDepth > 0)
            savePending = true;
        else
            journal().writeSyncRecords();
    }

    bool projectSyncs(const ProjectSpec *project)
    {
        return project && project->syncWithiCal() && project->syncDirection() != FromCalendarOnly;
    }

    bool isTimed(const JobEventGroupSpec &jobEvent)
    {
        return jobEvent.jobEventType() == JobEventGroupSpec::TimedType;
    }

    // Inside the project's dates, where the project has them.
    bool startDateCanSyncForProject(const QDateTime &date, const ProjectSpec &project)
    {
        if (!date.isValid())
            return false;
        const QDateTime start = project.projectStartDate();
        const QDateTime due = project.projectDueDate();
        return (!start.isValid() || date > start) && (!due.isValid() || date < due);
    }

    // Records the project's calendar on the entry; false when the project has none.
    bool recordCalendar(const SyncRecordPtr &record, const ProjectSpec &project)
    {
        const JUVCalendarPtr calendar = project.calendar();
        if (!calendar)
            return false;
        record->changedValue(calendar->calendarIdentifier(), SRK::Calendar);
        return true;
    }

    // The notes go too: an item made without them would differ from its job event, and
    // the next pull would journal the event again.
    SyncRecordPtr jobEventAddRecord(const JobEventGroupSpec &jobEvent, const QString &projectIdentifier)
    {
        const SyncRecordPtr record = journal().syncRecordWithIdentifier(jobEvent.uniqueIdentifier());
        record->changedValue(jobEvent.jobEventName(), SRK::Summary);
        record->changedValue(jobEvent.jobEventNotes(), SRK::Description);
        record->changedValue(jobEvent.jobEventStartDate(), SRK::StartDate);
        record->changedValue(jobEvent.jobEventEndDate(), SRK::EndDate);
        record->changedValue(projectIdentifier, SRK::ProjectIdentifier);
        record->setChangeType(SyncRecord::JobEventAdd);
        record->setEntityName(SRK::EventEntity);
        return record;
    }

    // The calendar item the entry acts on. The push writes every value the entry holds:
    // an item's start goes in only as a change, as an unchanged one would undo a move made
    // in the calendar meanwhile.
    SyncRecordPtr jobEventModifyRecord(const JobEventGroupSpec &jobEvent)
    {
        const SyncRecordPtr record = journal().syncRecordWithIdentifier(jobEvent.uniqueIdentifier());
        record->setValue(jobEvent.calEventID(), SRK::CalEventID);
        // The occurrence of a repeating calendar event the job event stands for, with its
        // start: the push makes the occurrence's override whole from the entry.
        if (jobEvent.occurrenceDate().isValid()) {
            record->setValue(jobEvent.occurrenceDate(), SRK::Occurrence);
            record->setValue(jobEvent.jobEventStartDate(), SRK::StartDate);
        }
        record->setChanged(true);
        record->setEntityName(SRK::EventEntity);
        return record;
    }

    // A deletion for the calendar; none when the event names no calendar item, which
    // leaves nothing there to delete.
    void journalDeletion(const JobEventGroupSpec &jobEvent)
    {
        const SyncRecordPtr record = jobEventModifyRecord(jobEvent);
        if (jobEvent.calEventID().isEmpty()) {
            qCInfo(lcNetClient).noquote() << QStringLiteral("not going to push delete for event name %1: it has no calendar item").arg(jobEvent.jobEventName());
            journal().removeSyncRecord(record);
            return;
        }
        record->setChangeType(SyncRecord::JobEventDelete);
    }

    // An addition that never reached the calendar needs no deletion there. One a pass gave
    // an item's UID may have saved that item, its link lost with the pass: deleted under
    // that UID, it never comes back as the calendar's own.
    bool dropUnsavedAddition(const SyncRecordPtr &record)
    {
        if (!record->value(SRK::CalEventID).toString().isEmpty())
            return false;
        journal().removeSyncRecord(record);
        return true;
    }

    SyncRecordPtr toDoRecord(const QString &identifier, SyncRecord::ChangeType type)
    {
        const SyncRecordPtr record = journal().syncRecordWithIdentifier(identifier);
        record->setChangeType(type);
        record->setChanged(true);
        record->setEntityName(SRK::TaskEntity);
        return record;
    }

    // A new event goes to the project's calendar; without one it is not added at all.
    void journalAddition(const JobEventGroupSpec &jobEvent, const ProjectSpec &project, const QString &projectIdentifier)
    {
        const SyncRecordPtr record = jobEventAddRecord(jobEvent, projectIdentifier);
        if (!recordCalendar(record, project)) {
            qCWarning(lcNetClient).noquote() << QStringLiteral("couldn't find calendar for project %1.  We are not going to try to add this event without a "
                                                               "calendar. Try doing a refresh sync.")
                                                    .arg(project.projectName());
            journal().removeSyncRecord(record);
        }
        saveJournal();
    }

} // namespace

SavedTogether::SavedTogether()
{
    ++togetherDepth;
}

SavedTogether::~SavedTogether()
{
    if (--togetherDepth == 0 && std::exchange(savePending, false))
        journal().writeSyncRecords();
}

SyncRecordPtr addTypeSyncRecord(const JobEventGroupSpec &jobEvent, const QString &projectIdentifier)
{
    return jobEventAddRecord(jobEvent, projectIdentifier);
}

bool jobEventCanSyncKey(const QString &key)
{
    return key == JobEventKeys::JobEventStartDate || key == JobEventKeys::JobEventEndDate || key == JobEventKeys::JobEventName
        || key == JobEventKeys::JobEventNotes;
}

bool toDoCanSyncKey(const QString &key)
{
    static const QStringList keys{QStringLiteral("name"),  QStringLiteral("dueDate"),  QStringLiteral("hasDueDate"),
                                  QStringLiteral("notes"), QStringLiteral("priority"), QStringLiteral("completed")};
    return keys.contains(key);
}

bool jobEventCanSyncForProject(const JobEventGroupSpec &, const QDateTime &startDate, const ProjectSpec &project)
{
    return startDateCanSyncForProject(startDate, project) && project.projectDisplayCode() == ProjectSpec::WorkList && project.syncWithiCal();
}

void jobEventChanged(const JobEventGroupSpec &jobEvent, const ProjectSource &source, const QVariant &value, const QString &key)
{
    const bool startDateKey = key == JobEventKeys::JobEventStartDate;
    if (!isTimed(jobEvent) && !startDateKey)
        return;
    const ProjectSpecPtr project = source();
    if (!project)
        return;
    // A new start date decides by itself whether the event stays in the calendar's range.
    const QDateTime startDate = startDateKey ? value.toDateTime() : jobEvent.jobEventStartDate();
    // A start past the end moves the whole span to its day: the calendar is given the span
    // the event takes, which a later pull would otherwise journal once more.
    const QDateTime end = jobEvent.jobEventEndDate();
    const bool spanMoves = startDateKey && end.isValid() && CalendarDate::calendarDate(startDate) > end;
    const bool canSync = jobEventCanSyncForProject(jobEvent, startDate, *project);
    if (isTimed(jobEvent) && projectSyncs(project.get()) && jobEventCanSyncKey(key) && canSync) {
        const SyncRecordPtr pending = journal().findSyncRecordWithIdentifier(jobEvent.uniqueIdentifier());
        SyncRecordPtr record;
        if (jobEvent.iCalEventType() != 1) {
            qCInfo(lcNetClient) << "can't make change for a recurring event for syncing";
        } else if (pending && pending->changeType() == SyncRecord::JobEventAdd) {
            record = pending;
        } else {
            record = jobEventModifyRecord(jobEvent);
        }
        if (record && spanMoves) {
            const auto [movedStart, movedEnd] = TimedJobEvent::spanMovedPastItsEnd(jobEvent.jobEventStartDate(), end, CalendarDate::calendarDate(startDate));
            record->changedValue(movedStart, key);
            record->changedValue(movedEnd, JobEventKeys::JobEventEndDate);
        } else if (record) {
            record->changedValue(value, key);
        }
        if (record) {
            record->setValue(project->uniqueIdentifier(), SRK::ProjectIdentifier);
            if (!recordCalendar(record, *project))
                qCWarning(lcNetClient).noquote() << QStringLiteral("couldn't find calendar for project %1.  May not sync well.").arg(project->projectName());
        }
        saveJournal();
        return;
    }
    if (startDateKey && !canSync) {
        // The new start date takes the event out of the synchronised range.
        if (const SyncRecordPtr pending = journal().findSyncRecordWithIdentifier(jobEvent.uniqueIdentifier())) {
            journal().removeSyncRecord(pending);
            saveJournal();
        }
    }
}

void jobEventInserted(const JobEventGroupSpec &jobEvent, const ProjectSource &source, const QString &projectIdentifier)
{
    // An event that arrives linked came from the calendar: it is there already.
    if (!isTimed(jobEvent) || (jobEvent.iCalLinkType() == 1 && !jobEvent.calEventID().isEmpty()))
        return;
    const ProjectSpecPtr project = source();
    if (!projectSyncs(project.get()) || !jobEventCanSyncForProject(jobEvent, jobEvent.jobEventStartDate(), *project))
        return;
    journalAddition(jobEvent, *project, projectIdentifier);
}

void jobEventReplaced(const JobEventGroupSpec &jobEvent, bool timed, const ProjectSource &source, const QString &projectIdentifier)
{
    const SyncRecordPtr pending = journal().findSyncRecordWithIdentifier(jobEvent.uniqueIdentifier());
    if (!timed) {
        // Another type leaves the calendar.
        if (pending || jobEvent.iCalLinkType() == 1) {
            journalDeletion(jobEvent);
            saveJournal();
        }
        return;
    }
    if (pending && pending->changeType() != SyncRecord::JobEventDelete)
        return;
    const ProjectSpecPtr project = source();
    if (!projectSyncs(project.get()) || !jobEventCanSyncForProject(jobEvent, jobEvent.jobEventStartDate(), *project))
        return;
    journalAddition(jobEvent, *project, projectIdentifier);
}

void jobEventRemoved(const JobEventGroupSpec &jobEvent, const ProjectSource &source)
{
    if (!isTimed(jobEvent))
        return;
    const ProjectSpecPtr project = source();
    if (!projectSyncs(project.get()))
        return;
    if (jobEvent.iCalEventType() == 1) {
        const SyncRecordPtr record = journal().syncRecordWithIdentifier(jobEvent.uniqueIdentifier());
        if (record->changeType() != SyncRecord::JobEventAdd)
            journalDeletion(jobEvent);
        else if (!dropUnsavedAddition(record))
            record->setChangeType(SyncRecord::JobEventDelete);
    } else {
        qCInfo(lcNetClient).noquote()
            << QStringLiteral("not going to push delete for event name %1 because it is recurrence event").arg(jobEvent.jobEventName());
    }
    saveJournal();
}

void toDoInserted(const ProjectToDoSpec &toDo, const ProjectSource &source)
{
    // A to-do that arrives linked came from the calendar: it is there already.
    if (toDo.iCalLinkType() == 1 && !toDo.calEventID().isEmpty())
        return;
    const ProjectSpecPtr project = source();
    if (!projectSyncs(project.get()))
        return;
    const SyncRecordPtr record = toDoRecord(toDo.uniqueIdentifier(), SyncRecord::ToDoAdd);
    record->changedValue(toDo.name(), QStringLiteral("name"));
    record->changedValue(project->uniqueIdentifier(), SRK::ProjectIdentifier);
    if (!recordCalendar(record, *project)) {
        qCWarning(lcNetClient).noquote() << QStringLiteral("couldn't find calendar for project %1.  We are not going to try to add this task without a "
                                                           "calendar. Try doing a refresh sync.")
                                                .arg(project->projectName());
        journal().removeSyncRecord(record);
    }
    saveJournal();
}

void toDoRemoved(const QString &identifier, const QString &calendarItem, const ProjectSource &source)
{
    if (!projectSyncs(source().get()))
        return;
    const SyncRecordPtr record = journal().syncRecordWithIdentifier(identifier);
    if (record->changeType() == SyncRecord::ToDoAdd) {
        if (!dropUnsavedAddition(record))
            record->setChangeType(SyncRecord::ToDoDelete);
    } else if (calendarItem.isEmpty() && record->value(SRK::CalEventID).toString().isEmpty()) {
        // Nothing in the calendar to delete.
        qCInfo(lcNetClient).noquote() << QStringLiteral("not going to push delete for to-do %1: it has no calendar item").arg(identifier);
        journal().removeSyncRecord(record);
    } else {
        toDoRecord(identifier, SyncRecord::ToDoDelete);
        if (!calendarItem.isEmpty())
            record->setValue(calendarItem, SRK::CalEventID);
    }
    saveJournal();
}

void toDoChanged(const QString &identifier, const ProjectSource &source, const QVariant &value, const QString &key)
{
    if (!toDoCanSyncKey(key))
        return;
    const ProjectSpecPtr project = source();
    if (!projectSyncs(project.get()))
        return;
    const SyncRecordPtr pending = journal().findSyncRecordWithIdentifier(identifier);
    const SyncRecordPtr record = pending && pending->changeType() == SyncRecord::ToDoAdd ? pending : toDoRecord(identifier, SyncRecord::ToDoModify);
    record->changedValue(value, key);
    // A to-do never saved in the calendar is added there from its project's calendar.
    record->setValue(project->uniqueIdentifier(), SRK::ProjectIdentifier);
    recordCalendar(record, *project);
    saveJournal();
}

} // namespace NetClientJournal
