#pragma once

#include "foundation/io/SplicedFile.h"
#include "model/jobevents/JobEventGroup.h"

#include <QByteArray>
#include <QHash>
#include <QList>

namespace PropertyListXml {
class Writer;
}

// What the last save of a project wrote for each of its job events: a hash of the stored
// values and where the bytes written from them lie in the file. A save writes again only
// the events whose values hash otherwise than at the last save, and takes the bytes of the
// others straight from the last file, which it never holds in memory. Every event's values
// are hashed on every save, so a change is never missed, whichever way it was made. A
// group is written afresh around its children, so that one changed child does not rewrite
// its siblings.
class SavedJobEvents
{
public:
    // Starts a save into the writer, dropping what a save that was never stored wrote.
    void begin(PropertyListXml::Writer &writer);
    // Writes the events as an array into the writer's open dictionary.
    bool write(PropertyListXml::Writer &writer, const QList<JobEventPtr> &events);
    // Stores the list the writer finished as own, atomically; false, with the reason, when
    // it cannot, and the next save then writes every event afresh.
    bool store(const QString &path, const QByteArray &own, const PropertyListXml::Writer &writer, QString *error);
    // Takes the file at path, just loaded, for the last save: each event of the lists
    // (given in the file's order) that the file holds exactly as a save would write it is
    // taken from it at the next save. A file this writer did not write keeps fewer or none.
    void keep(const QString &path, const QList<const QList<JobEventPtr> *> &lists);
    // How many events the next save can take from the last file.
    qsizetype keptEvents() const;

private:
    struct Written
    {
        // Compared by address only: an event made later at a freed event's address is
        // copied only when its values hash the same, which is what makes a copy right.
        const JobEventGroup *event = nullptr;
        qsizetype offset = 0;
        qsizetype length = 0;
        // Of the values, seeded for the process, so that no one can make two values alike.
        size_t hash = 0;
        int depth = 0;
    };

    bool writeEvent(PropertyListXml::Writer &writer, const JobEventGroup &event);
    // What the last save wrote for the event, if it wrote it.
    const Written *lastWritten(const JobEventGroup *event);

    SplicedFile m_file;
    qsizetype m_lastOwnSize = 0;
    // In the order written.
    std::vector<Written> m_last;
    std::vector<Written> m_next;
    // Where the last save's events are looked for next, and all of them by address.
    size_t m_cursor = 0;
    QHash<const JobEventGroup *, size_t> m_lastIndex;
};
