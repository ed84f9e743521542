#pragma once

#include "transfer/jobevents/JobEventGroupSpec.h"

#include <QByteArray>
#include <QList>
#include <QStringList>

// Makes job event copies of the kind a keyed archive names, and archives lists of
// them. It lives apart from the base class so that the base needs none of its kinds.
class JobEventSpecFactory
{
public:
    // Registers the copy classes for keyed archives; the names an unarchiver of job
    // event copies allows (log entries and recurrence classes included).
    static void registerArchiveClasses();
    static QStringList archiveClassNames();

    // The copy held by a keyed archive; null (with a log line) when it cannot be read.
    static JobEventGroupSpecPtr initWithData(const QByteArray &data);
    // A list of copies, as the data service sends them; empty when there is none.
    static QByteArray dataWithJobEvents(const QList<JobEventGroupSpecPtr> &events);
    static QList<JobEventGroupSpecPtr> jobEventsWithData(const QByteArray &data);
};
