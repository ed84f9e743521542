#pragma once

#include "model/jobevents/JobEventGroup.h"

#include <QByteArray>
#include <QHash>
#include <QList>

namespace PropertyListXml {
class Writer;
}

// What the last save of a project wrote for each of its job events: the stored values
// and the bytes written from them. A save writes again only the events whose stored
// values differ from those of the last save, and copies the bytes of the others. The
// values are compared whole on every save, so a change is never missed, whichever way
// it was made.
class SavedJobEvents
{
public:
    // Starts a save into the writer, dropping what a save that was never committed wrote.
    void begin(PropertyListXml::Writer &writer);
    // Writes the events as an array into the writer's open dictionary.
    bool write(PropertyListXml::Writer &writer, const QList<JobEventPtr> &events);
    // The save is on disk, and these are its bytes, as the writer finished them.
    void commit(const QByteArray &file);

private:
    struct Written
    {
        // Compared by address only: an event made later at a freed event's address is
        // copied only when its values are the same, which is what makes a copy right.
        const JobEventGroup *event = nullptr;
        qsizetype offset = 0;
        qsizetype length = 0;
        // The event's stored values: a range of the values of the same save.
        size_t first = 0;
        size_t count = 0;
    };
    struct Save
    {
        StoredFields values;
        // In the order written.
        std::vector<Written> written;
        int depth = -1;
    };

    bool writeEvent(PropertyListXml::Writer &writer, const JobEventGroup &event);
    // What the last save wrote for the event, if it wrote it.
    const Written *lastWritten(const JobEventGroup *event);

    QByteArray m_file;
    Save m_last;
    Save m_next;
    std::vector<const StoredField *> m_sorted;
    // Where the last save's events are looked for next, and all of them by address.
    size_t m_cursor = 0;
    QHash<const JobEventGroup *, size_t> m_lastIndex;
};
