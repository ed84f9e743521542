#pragma once

#include "foundation/io/SplicedFile.h"
#include "model/jobevents/JobEventGroup.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QHash>
#include <QList>

#include <array>
#include <bit>
#include <deque>
#include <functional>
#include <initializer_list>
#include <optional>
#include <vector>

namespace PropertyListXml {
class Writer;
}

// The members an event's own stored values are made of, taken in as one hash within this
// process: members that hash alike make values that hash alike. Texts count with whether
// they are null, dates as the instant written, a timer log by its entries' values.
class StoredState
{
public:
    explicit StoredState(size_t seed)
        : m_hash(seed)
    {
    }
    void add(bool held) { m_hash = qHashMulti(m_hash, held); }
    void add(qint64 held) { m_hash = qHashMulti(m_hash, held); }
    void add(double held) { m_hash = qHashMulti(m_hash, std::bit_cast<quint64>(held)); }
    void add(const QString &held);
    void add(const QDateTime &held);
    void add(const QStringList &held);
    void add(const QByteArray &held);
    // Notes too whether an entry holds a date the store cannot write.
    void add(const QList<UserLogPtr> &held);
    // Values as read from a stored dictionary, hashed as they are written.
    void add(const QVariantMap &held);
    // For a member that can change without its event's knowledge: its values are then
    // made and hashed at every save.
    void addUnsure() { m_sure = false; }
    std::optional<size_t> value() const;
    // Whether a timer log taken in holds an entry whose date the store cannot write.
    bool holdsUnstorableLog() const { return m_unstorableLog; }

private:
    void addBytes(const void *bytes, size_t size);

    size_t m_hash;
    bool m_sure = true;
    bool m_unstorableLog = false;
    // The texts' bytes, hashed in one go when full or read: a call into the hash of bytes
    // costs more than the few short texts of an event it takes. Their sizes go into m_hash,
    // which so tells where each ends.
    size_t m_used = 0;
    std::array<char, 512> m_bytes;
};

// What the last save of a project wrote for each of its job events: a hash of the stored
// values and where the bytes written from them lie in the file. A save writes again only
// the events whose values hash otherwise than any the last save wrote at the same depth,
// and takes the bytes of the others straight from the last file, which it never holds in
// memory. An event's values are made and hashed again only when the members they are made
// of hash otherwise than at the save before; members are taken in at every save, so a
// change is never missed, whichever way it was made. A group none of whose values changed,
// its children's included, is taken whole; one with a change is written afresh around its
// children, so that one changed child does not rewrite its siblings. What a save wrote is noted beside
// the file, so that the first save after a later load, when it finds the file as written,
// takes from it as any other save does.
class SavedJobEvents
{
public:
    SavedJobEvents();
    // The file a project was just loaded from, which its first save may take from. The load
    // reads nothing more: takeInLoaded(), or else the first save, reads the note on the file
    // and takes in the events' members and values (the save on several threads for a large
    // list).
    void loaded(const QString &path);
    // Takes in the loaded events of the lists for the first save, top-level event by event
    // from where the last call stopped, until the deadline passes (one event at least), so
    // that the save finds them as any later save does; the caller runs it while nothing else
    // waits, between the model's changes. An event changed after it was taken in is made
    // again by the save, as any changed event; one the lists gained or moved past is taken
    // in by the save. True once nothing is left: every event is taken in, the file holds no
    // sound note (the save writes every event afresh anyway), or a save came first.
    bool takeInLoaded(std::initializer_list<std::reference_wrapper<const QList<JobEventPtr>>> lists, const QDeadlineTimer &deadline);
    // Whether a load left events for takeInLoaded().
    bool takingInLoaded() const { return m_takeIn.has_value(); }
    // Starts a save into the writer, dropping what a save that was never stored wrote.
    void begin(PropertyListXml::Writer &writer);
    // A list of events the save writes, and what the save reads of each of its top-level
    // events (by its place) where that event's members are taken in, just before them.
    struct List
    {
        const QList<JobEventPtr> &events;
        std::function<void(qsizetype)> readFirst = {};
    };
    // Takes in the members of the lists' events for the writes of this save, on several
    // threads for a large list, and with them the hash of each top-level event whose
    // members are all as at their last hashing. True when a timer log among them holds an
    // entry the store cannot write: the caller takes those out and takes members again.
    bool takeMembers(std::initializer_list<List> lists);
    // Writes the events as an array into the writer's open dictionary.
    bool write(PropertyListXml::Writer &writer, const QList<JobEventPtr> &events);
    // Stores the list the writer finished as own, atomically; false, with the reason, when
    // it cannot, and the next save then writes every event afresh.
    bool store(const QString &path, const QByteArray &own, const PropertyListXml::Writer &writer, QString *error);
    // Whether a failed store() left a save in place part-way, which the next load finishes.
    bool leftPending() const { return m_file.leftPending(); }
    // How many events, groups and their children counted, the last save took unchanged
    // from the file before it.
    qsizetype takenEvents() const;

    // The hash of the keys of stored values, in order, kept for the few lists of keys that
    // the kinds of events have; each is known again by the keys' texts.
    class KeyHashes
    {
    public:
        size_t of(const StoredFields &values, size_t seed);

    private:
        struct Shape
        {
            std::vector<QString> keys;
            size_t hash = 0;
        };
        std::vector<Shape> m_shapes;
        size_t m_seed = 0;
    };

private:
    struct Written
    {
        qsizetype offset = 0;
        qsizetype length = 0;
        // Of the values, the children's included, seeded so that no one can make two
        // values alike; events are known by it, whatever object holds them.
        quint64 hash = 0;
        qint32 depth = 0;
        // The blanks that follow the event's bytes, taken along with them: room for the
        // event to grow into in place.
        quint32 room = 0;
        // How many entries after this one are of the event's children and theirs.
        quint64 descendants = 0;
    };

    // The hash of the event's values and its children's; nothing when one of them cannot
    // be vouched for by a hash. level is how deep in the call the event lies. The children's
    // hashes are kept in the next level's place.
    std::optional<quint64> hashOf(const JobEventGroup &event, size_t level);
    // The hash of the event's own values: the last save's when its members are as then.
    std::optional<size_t> ownHash(const JobEventGroup &event, size_t level);
    // Writes the event, whose hash the caller took, or takes it from the last file.
    bool writeEvent(PropertyListXml::Writer &writer, const JobEventGroup &event, size_t level, std::optional<quint64> hashed);
    struct TakenList;
    // The members of the list's events and their children, in the order hashOf walks them;
    // false when a timer log holds an entry the store cannot write.
    bool takeMembers(const List &list, TakenList &taken, bool withIndex);
    // Makes m_lastIndex, of the last save's events by hash.
    void makeIndex();
    // What the last save wrote for values of this hash, if it wrote them.
    const Written *lastWritten(quint64 hash);
    // The own values of the event at this level of the calls, read only when the last read
    // at that level was of another event.
    const StoredFields &ownFields(const JobEventGroup &event, size_t level);
    // The last save's entries from the note kept on its file, when they are sound.
    void takeNote(QByteArrayView note);
    // Blanks up to where the stretch of the last file lies, so that the save can go in
    // place; false, with room left after what overflowed, when the bytes written since
    // the last stretch went past it or would leave too much blank.
    bool padTo(PropertyListXml::Writer &writer, qsizetype offset);
    // Blanks after an event's bytes, by the size of its own part.
    void padAfter(PropertyListXml::Writer &writer, size_t entry, qsizetype ownLength, bool overflowed);
    // Names how entries are written and hashed, so that a note from another build is refused.
    static quint64 noteVersion();

    SplicedFile m_file;
    QString m_loaded;
    // Where takeInLoaded() goes on: the list and the top-level event in it.
    struct TakeIn
    {
        size_t list;
        qsizetype event;
    };
    std::optional<TakeIn> m_takeIn;
    quint64 m_seed;
    qsizetype m_lastOwnSize = 0;
    // In the order written, each group before its children.
    std::vector<Written> m_last;
    std::vector<Written> m_next;
    // Where the last save's events are looked for next, and all of them by hash.
    size_t m_cursor = 0;
    // Whether each stretch still lies where it lay, so that the save can go in place;
    // where the last stretch ended, and the last event written afresh (its entry and end).
    bool m_inPlace = false;
    qsizetype m_stretchEnd = 0;
    std::optional<std::pair<size_t, qsizetype>> m_lastFresh;
    qsizetype m_taken = 0;
    QHash<quint64, size_t> m_lastIndex;
    // A deque, so that a deeper level added keeps the values of those above in place.
    std::deque<StoredFields> m_fields;
    // Whose values each level holds in this save.
    std::vector<const JobEventGroup *> m_fieldsOf;
    // The hashes of the children of the group last hashed above each level, in order, taken
    // with the group's in this save: indexed by the children's level.
    struct ChildHashes
    {
        const JobEventGroup *of = nullptr;
        std::vector<std::optional<quint64>> hashes;
    };
    std::vector<ChildHashes> m_childHashes;
    KeyHashes m_keyHashes;
    // Of each top-level event of a list: where its members and its children's start in
    // the list's, and the hash of its values and its children's when all their members
    // were as at their last hashing.
    struct TakenEvent
    {
        size_t members = 0;
        std::optional<quint64> hash;
    };
    struct TakenList
    {
        const QList<JobEventPtr> *events = nullptr;
        std::vector<TakenEvent> top;
        std::vector<std::optional<size_t>> members;
    };
    std::vector<TakenList> m_takenLists;
    // The members ownHash takes while hashOf walks a list they were taken for, and the next.
    const std::vector<std::optional<size_t>> *m_members = nullptr;
    size_t m_membersAt = 0;
};
