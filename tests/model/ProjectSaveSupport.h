#pragma once

// The helpers the tests of a project's save and of its spliced saves share.

#include "ProjectTestSupport.h"

#include <QCryptographicHash>
#include <QStandardPaths>

// Events without children, which a save may take from the last file, at any depth.
inline qsizetype eventCount(const QList<JobEventPtr> &events)
{
    qsizetype count = events.size();
    for (const JobEventPtr &event : events)
        count += eventCount(event->children());
    return count;
}

inline qsizetype eventCount(const Project &project)
{
    return eventCount(project.jobEvents()) + eventCount(project.estimateJobEvents()) + eventCount(project.retainerJobEvents());
}

// The note a save keeps in the cache on the file at path.
inline QString notePath(const QString &path)
{
    const QByteArray name = QCryptographicHash::hash(path.toUtf8(), QCryptographicHash::Sha256).toHex().left(40);
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + u"/juvo/saved/"_s + QString::fromLatin1(name);
}

// What a saved file holds, as a fresh encode writes it: the blanks a save leaves between
// items, room for later saves in place, are read past as by any reader.
inline QByteArray loadedXml(const QByteArray &saved)
{
    const std::optional<QVariant> read = PropertyList::fromData(saved);
    return read ? PropertyList::toXml(*read) : QByteArray("unreadable");
}

// Drops every loaded project and event, as a restart does.
inline void forgetLoaded()
{
    Project::removeAllProjects();
    JobEventGroup::removeAllJobEvents();
}

// Events of every kind a file holds: grouped two deep, timed with a log, dates far
// from now, text beyond ASCII and markup characters.
inline ProjectPtr mixedProject()
{
    auto project = std::make_shared<Project>();
    project->setProjectName(u"Mixed"_s);
    project->insertInJobEvents(flat(120, 0, u"Plain"_s), 0);
    JobEventPtr group = JobEventFactory::jobEventByType(JobEventGroup::GroupType);
    group->setJobEventName(u"Group"_s);
    group->insertInChildren(flat(10, 0, u"Child"_s), 0);
    JobEventPtr inner = JobEventFactory::jobEventByType(JobEventGroup::GroupType);
    inner->setJobEventName(u"Inner"_s);
    inner->insertInChildren(flat(5, 0, u"Deep"_s), 0);
    group->insertInChildren(inner, 1);
    project->insertInJobEvents(group, 1);
    JobEventPtr old = flat(7.25, JobEventGroup::Paid, u"Old"_s);
    old->setJobEventStartDate(QDateTime(QDate(1901, 12, 14), QTime(0, 0, 1), Qt::UTC));
    old->setJobEventEndDate(QDateTime(QDate(2999, 12, 31), QTime(23, 59, 59), Qt::UTC));
    project->insertInJobEvents(old, 2);
    project->insertInJobEvents(flat(0.1, 0, u"Café – 日本 𝄞 <&> \"quoted\""_s), 3);
    eventNamed(*project, u"Plain"_s)->setJobEventNotes(u"two\nlines\tand a tab"_s);
    project->insertInEstimateJobEvents(flat(200, 0, u"Estimate"_s), 0);
    project->insertInRetainerJobEvents(payment(50), 0);
    JobEventPtr timed = JobEventFactory::jobEventByType(JobEventGroup::TimedType);
    timed->setJobEventName(u"Timed"_s);
    project->insertInJobEvents(timed, 4);
    project->startTimer(nullptr, u"ann"_s, u"A1"_s);
    project->startTimer(nullptr, u"ann"_s, u"A1"_s);
    return project;
}
