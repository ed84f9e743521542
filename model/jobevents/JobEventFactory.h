#pragma once

#include "model/jobevents/JobEventGroup.h"

#include <QByteArray>
#include <QStringList>
#include <QVariantMap>

// Makes job events of the kind a type code, a stored dictionary or a keyed archive
// names. It lives apart from the base class so that the base needs none of its kinds.
class JobEventFactory
{
public:
    // A new event of the type, or null for a code that names no kind.
    static JobEventPtr jobEventByType(int type);
    // The same, read from the dictionary, then given the type; a flat-rate event's
    // time is cleared.
    static JobEventPtr jobEventByType(int type, const QVariantMap &dictionary);
    // The event a stored dictionary describes, of the class its "jobEventType" names;
    // null (with a log line) when the type names no kind.
    static JobEventPtr jobEventWithDictionary(const QVariantMap &dictionary);
    // The event of a keyed archive made by data(); null when the archive cannot be read.
    static JobEventPtr initWithData(const QByteArray &data);
    // Registers the job event classes for keyed archives; the names an unarchiver of
    // job events allows (recurrence classes included).
    static void registerArchiveClasses();
    static QStringList archiveClassNames();
};
