#pragma once

#include "transfer/calendar/SyncRecord.h"

#include <QDateTime>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>

class JobEventGroupSpec;
class ProjectSpec;
class ProjectToDoSpec;

// The calendar journal entries the client makes as its job event and to-do changes go to
// the service, so that the next synchronisation pass replays them in the calendar. The
// journal itself is calendar synchronisation's (CalendarLinkHooks); trouble is only
// logged, and the change is sent all the same.
namespace NetClientJournal {

// The project copy the journal checks against, fetched only when an entry may be needed.
using ProjectSource = std::function<std::shared_ptr<ProjectSpec>()>;

// While one lives, the entries made are saved once, when the last one goes, instead of
// once an entry: the entries of a batch's requests are written together. Main thread only.
class SavedTogether
{
public:
    SavedTogether();
    ~SavedTogether();
    SavedTogether(const SavedTogether &) = delete;
    SavedTogether &operator=(const SavedTogether &) = delete;
};

// The journal's entry adding the timed event to the calendar, pending, without a
// calendar yet.
SyncRecordPtr addTypeSyncRecord(const JobEventGroupSpec &jobEvent, const QString &projectIdentifier);

// The keys whose changes the calendar can replay.
bool jobEventCanSyncKey(const QString &key);
bool toDoCanSyncKey(const QString &key);
// Whether the event, starting at the date, belongs in the project's calendar.
bool jobEventCanSyncForProject(const JobEventGroupSpec &jobEvent, const QDateTime &startDate, const ProjectSpec &project);

void jobEventChanged(const JobEventGroupSpec &jobEvent, const ProjectSource &project, const QVariant &value, const QString &key);
void jobEventInserted(const JobEventGroupSpec &jobEvent, const ProjectSource &project, const QString &projectIdentifier);
// `timed`: the event becomes a timed event again (from a dictionary); otherwise it
// becomes another type and leaves the calendar.
void jobEventReplaced(const JobEventGroupSpec &jobEvent, bool timed, const ProjectSource &project, const QString &projectIdentifier);
void jobEventRemoved(const JobEventGroupSpec &jobEvent, const ProjectSource &project);

void toDoInserted(const ProjectToDoSpec &toDo, const ProjectSource &project);
// `calendarItem`: the to-do's calendar item, which the deletion names.
void toDoRemoved(const QString &identifier, const QString &calendarItem, const ProjectSource &project);
void toDoChanged(const QString &identifier, const ProjectSource &project, const QVariant &value, const QString &key);

} // namespace NetClientJournal
