#pragma once

#include <QList>

#include <memory>

class Client;
class ClientGroup;
class ClientGroupSpec;
class ClientSpec;
class JobEventGroup;
class JobEventGroupSpec;
class Project;
class ProjectSpec;
class ProjectToDo;
class ProjectToDoSpec;
class TimedJobEvent;
class UserLog;
class UserLogSpec;

// The value copies the data service makes of stored objects, each of the copy class
// that matches the stored object's own class.

// A stored job event's copy, its children copied with it.
std::shared_ptr<JobEventGroupSpec> jobEventSpec(const JobEventGroup &event);
std::shared_ptr<UserLogSpec> userLogSpec(const UserLog &entry);
// The copies of the events, in their order.
QList<std::shared_ptr<JobEventGroupSpec>> jobEventSpecsForJobEvents(const QList<std::shared_ptr<JobEventGroup>> &events);
// The copies of the event's timer log, oldest first.
QList<std::shared_ptr<UserLogSpec>> userLogSpecs(const TimedJobEvent &event);

// A new stored job event of the copy's type (null for a type that names no kind) with
// the copy's values and children; what the interface sends for insertion.
std::shared_ptr<JobEventGroup> jobEventWithJobEventSpec(const JobEventGroupSpec &copy);
// Fills a stored event from a copy, its children made anew from the copy's children.
void setPropertiesFromJobEventSpec(JobEventGroup &event, const JobEventGroupSpec &copy);
// A timer log entry with the copy's values and no connection identifier.
std::shared_ptr<UserLog> userLogWithUserLogSpec(const UserLogSpec &copy);
// A stored project's copy with its totals; for an invoice or a report it carries that
// document's information too.
std::shared_ptr<ProjectSpec> projectSpec(Project &project);
std::shared_ptr<ProjectSpec> projectSpecForInvoice(Project &project);
std::shared_ptr<ProjectSpec> projectSpecForReport(Project &project);
// The copies of the job events of the list the project shows, in order.
QList<std::shared_ptr<JobEventGroupSpec>> jobEventSpecs(const Project &project);
// Sets a stored project from a copy through its setters. The copy's job events enter
// the list the project shows as new stored events made from them; the copies
// themselves never enter the model.
void setPropertiesFromProjectSpec(Project &project, const ProjectSpec &copy);

std::shared_ptr<ProjectToDoSpec> projectToDoSpec(const ProjectToDo &toDo);

// A new stored to-do with the values of a copy the interface sent for insertion; the
// copy's modification date is kept.
std::shared_ptr<ProjectToDo> projectToDoWithProjectToDoSpec(const ProjectToDoSpec &copy);

// A stored client's copy (the All Clients row's of its own class), without projects.
std::shared_ptr<ClientSpec> clientSpec(Client &client);
// A stored group's copy, its members copied with it.
std::shared_ptr<ClientGroupSpec> clientGroupSpec(ClientGroup &group);
