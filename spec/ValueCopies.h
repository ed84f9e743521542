#pragma once

#include <memory>

class JobEventGroup;
class JobEventGroupSpec;
class ProjectToDo;
class ProjectToDoSpec;
class UserLog;
class UserLogSpec;

// The value copies the data service makes of stored objects, each of the copy class
// that matches the stored object's own class.

// A stored job event's copy, its children copied with it.
std::shared_ptr<JobEventGroupSpec> jobEventSpec(const JobEventGroup &event);
std::shared_ptr<UserLogSpec> userLogSpec(const UserLog &entry);
std::shared_ptr<ProjectToDoSpec> projectToDoSpec(const ProjectToDo &toDo);

// A new stored to-do with the values of a copy the interface sent for insertion; the
// copy's modification date is kept.
std::shared_ptr<ProjectToDo> projectToDoWithProjectToDoSpec(const ProjectToDoSpec &copy);
