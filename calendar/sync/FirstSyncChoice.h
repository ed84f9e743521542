#pragma once

#include <QString>

class CalendarSyncDriver;
class NetClientGateway;
class ProjectSpec;

// What happens to a project's job events when its calendar sync is switched on: the choice
// the user made, carried out step by step. A step that fails stops the choice; the caller
// then switches sync off again, so that no project syncs with half a choice done.
namespace FirstSyncChoice {

enum Option {
    BothWays = 0,
    ToCalendar = 1,
    FromCalendar = 2,
    NoEvents = 5,
};

// The step that failed, in words for the user; empty when every step was done.
struct Outcome
{
    QString failedStep;
    bool done() const { return failedStep.isEmpty(); }
};

// Carries out the option for the project. Both ways and to the calendar journal the
// project's timed events as additions; from the calendar and none clear its journal
// entries and unlink its events; every option but none then has the driver run the first
// pass, which deletes nothing and lets the project go when it starts. Another value runs
// that pass only. The project's calendar must be in the store for a pass.
Outcome carryOut(const NetClientGateway &gateway, CalendarSyncDriver &driver, const ProjectSpec &project, int option);

// Journals every timed job event of the project, in groups or not, as an addition to its
// calendar (but those its calendar holds already), and saves the journal; false when the
// service did not answer or the journal could not be saved.
bool createAddSyncRecordsForExistingJobEvents(const NetClientGateway &gateway, const ProjectSpec &project);

// Marks every timed job event of the project as linked to no calendar item, in one request;
// false when the service did not take it.
bool disassociateJobEventsFromCalendarEvents(const NetClientGateway &gateway, const QString &projectIdentifier);

// Drops the journal's pending job event entries of the project, and saves the journal.
bool deleteJobEventSyncRecords(const QString &projectIdentifier);

// Switches the project's calendar sync off; false when the service did not take it.
bool switchSyncOff(const NetClientGateway &gateway, const ProjectSpec &project);

} // namespace FirstSyncChoice
