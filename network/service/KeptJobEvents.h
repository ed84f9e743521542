#pragma once

#include "model/projects/Project.h"

#include <functional>
#include <memory>

// Inserts the event into, or takes it out of, the list of the project given: its work list,
// its estimate list or its retainer list.
void insertInList(Project &project, const QList<JobEventPtr> &list, const JobEventPtr &event, qsizetype at);
void removeInList(Project &project, const QList<JobEventPtr> &list, const JobEventPtr &event, qsizetype at);
// Enters an event placed in a project and everything below it into the class-wide table.
void enterJobEventTree(JobEventGroup &event);

// What a job event request may change of a project, kept before it changes anything, so
// that a change the project's file cannot take is put back: the project's three lists of
// events, and each tree below a top-level event the request changes inside, in its stored
// form with the timers that run in it. While a batch of requests is carried out, its
// requests share what is kept of a project from before the first of them changed it.
class KeptJobEvents
{
public:
    explicit KeptJobEvents(Project &project);

    // Keeps the tree the event stands in, from its top-level event, as it is now; a tree
    // kept before stays as it was then.
    void keep(const JobEventGroup &event);
    // For ProjectWrites::Change: puts the lists and the kept trees back, each kept tree
    // made again from its stored form as a reload would make it and its timers running
    // again, with their entries of the class-wide table and the project's status.
    std::function<void()> takeBack() const;

    // What is kept; public for the batch's table of them.
    struct Kept;

private:
    std::shared_ptr<Kept> m_kept;
};
