#include "model/jobevents/SavedJobEvents.h"

#include "foundation/dates/LocalClock.h"
#include "foundation/plist/PropertyListValues.h"
#include "foundation/plist/PropertyListXml.h"
#include "model/jobevents/EventThreads.h"
#include "model/jobevents/JobEventKeys.h"
#include "model/jobevents/RoundingLocale.h"
#include "model/jobevents/UserLog.h"
#include "model/store/StoredValues.h"

#include <QHashFunctions>
#include <QRandomGenerator>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <optional>

namespace K = JobEventKeys;

namespace {

// The values in key order, as a stored dictionary is written. They come mostly in
// order, which insertion sorting takes in one pass.
void sortByKey(std::vector<const StoredField *> &fields)
{
    const auto less = [](const StoredField *a, const StoredField *b) { return *a->key < *b->key; };
    for (auto it = fields.begin(); it != fields.end(); ++it) {
        if (it == fields.begin() || less(*(it - 1), *it))
            continue;
        std::rotate(std::upper_bound(fields.begin(), it, *it, less), it, it + 1);
    }
}

// Bytes hashed without a seed and then combined with it: Qt mixes a seed it picks in each
// process into any hash of bytes with a seed, and a note is for the next process.
size_t hashBytes(const void *bytes, size_t size, size_t seed)
{
    return qHashMulti(seed, qHashBits(bytes, size, 0));
}

size_t hashText(QStringView text, size_t seed)
{
    return hashBytes(text.data(), size_t(text.size()) * sizeof(QChar), seed);
}

// An instant as the writer writes it: in whole seconds since the epoch, rounded down.
// Two values the writer writes alike hash alike however their zones are held, and two it
// writes apart never share a hash through a wall clock that names both (a repeated hour).
size_t hashDate(const QDateTime &when, size_t seed, const LocalClock &clock)
{
    if (!when.isValid())
        return qHashMulti(seed, false);
    if (const std::optional<qint64> seconds = clock.instantSeconds(when))
        return qHashMulti(seed, true, *seconds);
    const qint64 msecs = when.toMSecsSinceEpoch();
    return qHashMulti(seed, true, msecs >= 0 ? msecs / 1000 : -((-msecs + 999) / 1000));
}

// Values written alike hash alike; nothing for a value whose bytes a hash cannot vouch
// for (a hash table, whose order of writing may differ, or what the store cannot write).
std::optional<size_t> hashValue(const QVariant &value, size_t seed, const LocalClock &clock)
{
    using Kind = PropertyListValues::StoredKind;
    const Kind kind = PropertyListValues::storedKind(value);
    seed = qHashMulti(seed, int(kind));
    switch (kind) {
    case Kind::Dictionary: {
        const auto &map = *static_cast<const QVariantMap *>(value.constData());
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            const std::optional<size_t> inner = hashValue(it.value(), hashText(it.key(), seed), clock);
            if (!inner)
                return std::nullopt;
            seed = *inner;
        }
        return qHashMulti(seed, map.size());
    }
    case Kind::Array: {
        const auto &list = *static_cast<const QVariantList *>(value.constData());
        for (const QVariant &element : list) {
            const std::optional<size_t> inner = hashValue(element, seed, clock);
            if (!inner)
                return std::nullopt;
            seed = *inner;
        }
        return qHashMulti(seed, list.size());
    }
    case Kind::StringList: {
        const auto &list = *static_cast<const QStringList *>(value.constData());
        for (const QString &text : list)
            seed = hashText(text, seed);
        return qHashMulti(seed, list.size());
    }
    case Kind::String:
        return hashText(*static_cast<const QString *>(value.constData()), seed);
    case Kind::Data: {
        const QByteArray &bytes = *static_cast<const QByteArray *>(value.constData());
        return hashBytes(bytes.constData(), size_t(bytes.size()), seed);
    }
    case Kind::Bool:
        return qHashMulti(seed, value.toBool());
    case Kind::Signed:
        return qHashMulti(seed, value.toLongLong());
    case Kind::Unsigned:
        return qHashMulti(seed, value.toULongLong());
    case Kind::Real:
        return qHashMulti(seed, std::bit_cast<quint64>(value.toDouble()));
    case Kind::Date:
        return hashDate(*static_cast<const QDateTime *>(value.constData()), seed, clock);
    default:
        return std::nullopt;
    }
}

// A timer log hashed as its entries' dictionaries are written: what each holds, and which
// of its values a dictionary leaves out; nothing when a kept value cannot be vouched for.
std::optional<size_t> hashUserLog(const UserLogEntries &log, size_t seed, const LocalClock &clock)
{
    for (const UserLogPtr &entry : log.entries) {
        const QString user = entry->user();
        const QString userId = entry->userId();
        seed = qHashMulti(seed, entry->timerAction(), user.isNull(), userId.isNull());
        seed = hashDate(entry->userLogDate(), hashText(userId, hashText(user, seed)), clock);
        if (const QVariantMap &kept = entry->keptValues(); !kept.isEmpty()) {
            const std::optional<size_t> hash = hashValue(QVariant(kept), seed, clock);
            if (!hash)
                return std::nullopt;
            seed = *hash;
        }
    }
    return qHashMulti(seed, log.entries.size());
}

bool writeStoredValue(PropertyListXml::Writer &writer, const QVariant &value)
{
    return StoredValues::storeError(value, writer.depth()).isEmpty() && writer.value(value);
}

// Written as the list of the entries' dictionaries would be, keys in order: an entry's
// kept values go among the known keys where their keys sort.
bool writeUserLog(PropertyListXml::Writer &writer, const UserLogEntries &log)
{
    if (!writer.beginArray())
        return false;
    for (const UserLogPtr &entry : log.entries) {
        const QString user = entry->user();
        const QString userId = entry->userId();
        const QDateTime date = entry->userLogDate();
        const QVariantMap &kept = entry->keptValues();
        auto next = kept.cbegin();
        // The kept values whose keys sort before the known key, or all that are left.
        const auto keptBefore = [&writer, &kept, &next](const QString *known) {
            for (; next != kept.cend() && (!known || next.key() < *known); ++next) {
                if (!writer.key(next.key()) || !writeStoredValue(writer, next.value()))
                    return false;
            }
            return true;
        };
        if (!writer.beginDictionary() || !keptBefore(&K::TimerAction) || !writer.key(K::TimerAction) || !writer.integer(entry->timerAction()))
            return false;
        if (!user.isNull() && (!keptBefore(&K::User) || !writer.key(K::User) || !writer.string(user)))
            return false;
        if (!userId.isNull() && (!keptBefore(&K::UserId) || !writer.key(K::UserId) || !writer.string(userId)))
            return false;
        // An entry is not read back without its date: the writer fails on one it cannot store.
        if (!keptBefore(&K::UserLogDate) || !writer.key(K::UserLogDate) || !writer.date(date))
            return false;
        if (!keptBefore(nullptr) || !writer.endDictionary())
            return false;
    }
    return writer.endArray();
}

const UserLogEntries *userLogIn(const QVariant &value)
{
    return value.metaType() == QMetaType::fromType<UserLogEntries>() ? static_cast<const UserLogEntries *>(value.constData()) : nullptr;
}

} // namespace

// Hashed with a seed, which Qt mixes with one of its own for the process: far quicker than
// the hashes a note keeps for the next process, and known to no one outside.
void StoredState::addBytes(const void *bytes, size_t size)
{
    if (size == 0)
        return;
    if (m_used + size > m_bytes.size()) {
        m_hash = qHashBits(m_bytes.data(), m_used, m_hash | 1);
        m_used = 0;
    }
    if (size > m_bytes.size()) {
        m_hash = qHashBits(bytes, size, m_hash | 1);
        return;
    }
    std::memcpy(m_bytes.data() + m_used, bytes, size);
    m_used += size;
}

void StoredState::add(const QString &held)
{
    m_hash = qHashMulti(m_hash, held.isNull(), held.size());
    addBytes(held.constData(), size_t(held.size()) * sizeof(QChar));
}

void StoredState::add(const QDateTime &held)
{
    m_hash = hashDate(held, m_hash, LocalClock::ofThisThread());
}

void StoredState::add(const QStringList &held)
{
    for (const QString &text : held)
        add(text);
    m_hash = qHashMulti(m_hash, held.size());
}

void StoredState::add(const QByteArray &held)
{
    m_hash = qHashMulti(m_hash, held.isNull(), held.size());
    addBytes(held.constData(), size_t(held.size()));
}

void StoredState::add(const QList<UserLogPtr> &held)
{
    for (const UserLogPtr &entry : held) {
        add(qint64(entry->timerAction()));
        add(entry->user());
        add(entry->userId());
        add(entry->userLogDate());
        add(entry->keptValues());
        m_unstorableLog = m_unstorableLog || !entry->storeError().isEmpty();
    }
    add(qint64(held.size()));
}

void StoredState::add(const QVariantMap &held)
{
    if (held.isEmpty()) {
        m_hash = qHashMulti(m_hash, 0);
        return;
    }
    const std::optional<size_t> hash = hashValue(QVariant(held), m_hash, LocalClock::ofThisThread());
    if (hash)
        m_hash = *hash;
    else
        addUnsure();
}

std::optional<size_t> StoredState::value() const
{
    if (!m_sure)
        return std::nullopt;
    return m_used == 0 ? m_hash : qHashBits(m_bytes.data(), m_used, m_hash | 1);
}

size_t SavedJobEvents::KeyHashes::of(const StoredFields &values, size_t seed)
{
    if (seed != m_seed) {
        m_shapes.clear();
        m_seed = seed;
    }
    // The keys are the key table's own texts, which a shape's copies share: the same
    // characters are the same key without reading them.
    const auto sameKey = [](const QString &key, const StoredField &field) {
        return (key.constData() == field.key->constData() && key.size() == field.key->size()) || key == *field.key;
    };
    const auto sameKeys = [&values, &sameKey](const Shape &shape) {
        return shape.keys.size() == values.size() && std::equal(shape.keys.cbegin(), shape.keys.cend(), values.cbegin(), sameKey);
    };
    const auto known = std::find_if(m_shapes.cbegin(), m_shapes.cend(), sameKeys);
    if (known != m_shapes.cend())
        return known->hash;
    Shape shape;
    shape.keys.reserve(values.size());
    size_t hash = seed;
    for (const StoredField &field : values) {
        shape.keys.push_back(*field.key);
        hash = hashText(*field.key, hash);
    }
    shape.hash = qHashMulti(hash, values.size());
    // A few kinds of events, each with a few optional values, make the shapes a save meets.
    constexpr size_t Kept = 16;
    if (m_shapes.size() == Kept)
        m_shapes.erase(m_shapes.begin());
    m_shapes.push_back(std::move(shape));
    return m_shapes.back().hash;
}

namespace {

// Seeded by the caller; alike from one process to the next, so that a later process can
// know what an earlier one wrote. The keys in order are hashed apart from the values, as
// events of a kind share them.
std::optional<size_t> hashFields(const StoredFields &values, size_t seed, SavedJobEvents::KeyHashes &keys, const LocalClock &clock)
{
    seed = qHashMulti(seed, keys.of(values, seed));
    for (const StoredField &field : values) {
        seed = qHashMulti(seed, field.value.index());
        struct Hash
        {
            size_t seed;
            const LocalClock &clock;
            std::optional<size_t> operator()(bool held) const { return qHashMulti(seed, held); }
            std::optional<size_t> operator()(qint64 held) const { return qHashMulti(seed, held); }
            std::optional<size_t> operator()(double held) const { return qHashMulti(seed, std::bit_cast<quint64>(held)); }
            std::optional<size_t> operator()(const QString &held) const { return hashText(held, seed); }
            std::optional<size_t> operator()(const QDateTime &held) const { return hashDate(held, seed, clock); }
            std::optional<size_t> operator()(const QVariant &held) const
            {
                if (const UserLogEntries *log = userLogIn(held))
                    return hashUserLog(*log, seed, clock);
                return hashValue(held, seed, clock);
            }
        };
        const std::optional<size_t> next = std::visit(Hash{seed, clock}, field.value);
        if (!next)
            return std::nullopt;
        seed = *next;
    }
    return qHashMulti(seed, values.size());
}

// False for what the store could not read back as written: the writer refuses most of it
// itself, and a number that is not finite (which loading would take as no number) here.
bool writeValue(PropertyListXml::Writer &writer, const StoredField::Value &value)
{
    struct Write
    {
        PropertyListXml::Writer &writer;
        bool operator()(bool held) const { return writer.boolean(held); }
        bool operator()(qint64 held) const { return writer.integer(held); }
        bool operator()(double held) const { return std::isfinite(held) && writer.real(held); }
        bool operator()(const QString &held) const { return writer.string(held); }
        bool operator()(const QDateTime &held) const { return writer.date(held); }
        bool operator()(const QVariant &held) const
        {
            if (const UserLogEntries *log = userLogIn(held))
                return writeUserLog(writer, *log);
            return writeStoredValue(writer, held);
        }
    };
    return std::visit(Write{writer}, value);
}

qsizetype countWithChildren(const QList<JobEventPtr> &events)
{
    qsizetype count = events.size();
    for (const JobEventPtr &event : events)
        count += countWithChildren(event->children());
    return count;
}

// What a thread needs to make and hash the values of the events it takes the members of.
struct ValuesTaker
{
    StoredFields fields;
    SavedJobEvents::KeyHashes keys;
};

// Makes and hashes the values of an event never hashed under this seed, as every event is
// after a load, from its members as taken in (own).
void takeInValues(const JobEventGroup &event, quint64 seed, std::optional<size_t> own, ValuesTaker &values)
{
    JobEventGroup::SavedState &saved = event.savedState();
    if (!own || saved.seed == seed)
        return;
    values.fields.clear();
    event.storedOwnFields(values.fields);
    if (const std::optional<size_t> made = hashFields(values.fields, size_t(seed), values.keys, LocalClock::ofThisThread()))
        saved = {seed, *own, *made};
}

// Takes in the values of the event and its children, as takeInValues does.
void takeInValuesOf(const JobEventGroup &event, quint64 seed, ValuesTaker &values)
{
    StoredState state{size_t(seed)};
    event.storedOwnState(state);
    takeInValues(event, seed, state.value(), values);
    for (const JobEventPtr &child : event.children())
        takeInValuesOf(*child, seed, values);
}

// The members of an event, then its children's, as hashOf takes them; and the hash hashOf
// would give the event, as it reckons it, when each of their members is as at its last
// hashing under this seed. With a taker, an event not yet taken in has its values made
// and hashed here, off the saving thread.
std::optional<quint64> takeMembersOf(const JobEventGroup &event, quint64 seed, std::vector<std::optional<size_t>> &members, bool &unstorableLog,
                                     ValuesTaker *values)
{
    StoredState state{size_t(seed)};
    event.storedOwnState(state);
    unstorableLog = unstorableLog || state.holdsUnstorableLog();
    const std::optional<size_t> own = state.value();
    members.push_back(own);
    if (values)
        takeInValues(event, seed, own, *values);
    const JobEventGroup::SavedState &saved = event.savedState();
    std::optional<size_t> hash = own && saved.seed == seed && saved.members == *own ? std::optional<size_t>(saved.values) : std::nullopt;
    const QList<JobEventPtr> &children = event.children();
    for (const JobEventPtr &child : children) {
        const std::optional<quint64> inner = takeMembersOf(*child, seed, members, unstorableLog, values);
        hash = hash && inner ? std::optional<size_t>(qHashMulti(*hash, *inner)) : std::nullopt;
    }
    return hash ? std::optional<quint64>(qHashMulti(*hash, children.size())) : std::nullopt;
}

} // namespace

SavedJobEvents::SavedJobEvents()
    : m_seed(QRandomGenerator::system()->generate64())
{
}

void SavedJobEvents::loaded(const QString &path)
{
    m_loaded = path;
    m_takeIn = TakeIn{0, 0};
}

bool SavedJobEvents::takeInLoaded(std::initializer_list<std::reference_wrapper<const QList<JobEventPtr>>> lists, const QDeadlineTimer &deadline)
{
    if (!m_takeIn)
        return true;
    if (!m_loaded.isEmpty()) {
        if (const std::optional<QByteArray> note = m_file.recall(std::exchange(m_loaded, QString())))
            takeNote(*note);
    }
    if (m_last.empty()) {
        m_takeIn.reset();
        return true;
    }
    const RoundingLocale locale;
    LocalClock::ofThisThread().update();
    ValuesTaker values;
    TakeIn &at = *m_takeIn;
    bool first = true;
    for (; at.list < lists.size(); ++at.list, at.event = 0) {
        const QList<JobEventPtr> &events = std::data(lists)[at.list];
        for (; at.event < events.size(); ++at.event) {
            if (!first && deadline.hasExpired())
                return false;
            first = false;
            takeInValuesOf(*events[at.event], m_seed, values);
        }
    }
    m_takeIn.reset();
    return true;
}

quint64 SavedJobEvents::noteVersion()
{
    // Raised whenever the writer writes a value otherwise, or the hash or Written changes,
    // so that events kept in a note from before are written afresh.
    constexpr quint64 Format = 6;
    return Format << 48 | quint64(sizeof(Written)) << 32 | quint64(QT_VERSION);
}

void SavedJobEvents::takeNote(QByteArrayView note)
{
    // The version, the seed, then the entries as written.
    quint64 version = 0;
    quint64 seed = 0;
    constexpr qsizetype Head = qsizetype(sizeof version + sizeof seed);
    if (note.size() < Head || (note.size() - Head) % qsizetype(sizeof(Written)) != 0)
        return;
    std::memcpy(&version, note.data(), sizeof version);
    std::memcpy(&seed, note.data() + sizeof version, sizeof seed);
    if (version != noteVersion())
        return;
    std::vector<Written> last(size_t(note.size() - Head) / sizeof(Written));
    if (!last.empty())
        std::memcpy(static_cast<void *>(last.data()), note.data() + Head, last.size() * sizeof(Written));
    for (size_t i = 0; i < last.size(); ++i) {
        const Written &entry = last[i];
        // Within any file's size, so that no sum of them overflows.
        constexpr qsizetype Largest = qsizetype(1) << 48;
        if (entry.offset < 0 || entry.offset > Largest || entry.length <= 0 || entry.length > Largest || entry.depth < 0 || entry.descendants >= last.size() - i
            || (i > 0 && entry.offset <= last[i - 1].offset))
            return;
    }
    // A group is taken whole with its descendants' places moved along, so each must lie
    // within it, and deeper; else a later save would take the wrong bytes for them. Each
    // is held to the innermost group around it, which holds it to the rest.
    std::vector<size_t> around;
    for (size_t i = 0; i < last.size(); ++i) {
        while (!around.empty() && i > around.back() + last[around.back()].descendants)
            around.pop_back();
        if (!around.empty()) {
            const size_t g = around.back();
            const Written &group = last[g];
            const Written &inner = last[i];
            if (inner.offset + inner.length + inner.room > group.offset + group.length || inner.depth <= group.depth
                || i + inner.descendants > g + group.descendants)
                return;
        }
        around.push_back(i);
    }
    m_seed = seed;
    m_last = std::move(last);
}

void SavedJobEvents::begin(PropertyListXml::Writer &writer)
{
    // This save takes in whatever the load left.
    m_takeIn.reset();
    if (!m_loaded.isEmpty()) {
        if (const std::optional<QByteArray> note = m_file.recall(std::exchange(m_loaded, QString())))
            takeNote(*note);
    }
    // The writer's own part is most often about as large as the last.
    writer.reserve(m_lastOwnSize + m_lastOwnSize / 16 + 4096);
    if (!m_file.isCurrent()) {
        m_last.clear();
        m_lastIndex.clear();
    }
    LocalClock::ofThisThread().update();
    m_next.clear();
    m_next.reserve(m_last.size());
    m_inPlace = !m_last.empty();
    m_stretchEnd = 0;
    m_lastFresh.reset();
    m_cursor = 0;
    m_taken = 0;
    for (ChildHashes &taken : m_childHashes)
        taken.of = nullptr;
    std::fill(m_fieldsOf.begin(), m_fieldsOf.end(), nullptr);
}

bool SavedJobEvents::write(PropertyListXml::Writer &writer, const QList<JobEventPtr> &events)
{
    // A first save with no file to take from has no size to go by: room for the events as
    // they are most often, taken from memory only as it is written, so that the list is not
    // copied as it grows. After a load whose file it takes from, it writes little of its own.
    if (m_lastOwnSize == 0 && m_last.empty()) {
        constexpr qsizetype EventBytes = 2048;
        writer.reserve(writer.size() + EventBytes * countWithChildren(events));
    }
    if (!writer.beginArray())
        return false;
    // Room for the values before the events to grow into, in a save written whole.
    constexpr qsizetype HeadRoom = 256;
    if (!m_inPlace && !events.isEmpty()) {
        writer.itemStart();
        writer.pad(HeadRoom);
    }
    // The members the save took in for these events, unless they were not taken for them.
    const auto taken = std::find_if(m_takenLists.begin(), m_takenLists.end(), [&events](const TakenList &list) { return list.events == &events; });
    const bool membersTaken = taken != m_takenLists.end() && taken->top.size() == size_t(events.size());
    for (qsizetype i = 0; i < events.size(); ++i) {
        const JobEventGroup &event = *events[i];
        // The hash of an event whose members are as they were is the walk's, and the event
        // is not read again unless it is written. Else its hash and its children's are taken
        // first, from the members taken, and written after; a group written afresh takes its
        // children's hashes again from their members as they are.
        std::optional<quint64> hash;
        if (membersTaken && taken->top[size_t(i)].hash) {
            hash = taken->top[size_t(i)].hash;
        } else {
            if (membersTaken) {
                m_members = &taken->members;
                m_membersAt = taken->top[size_t(i)].members;
            }
            hash = hashOf(event, 0);
            m_members = nullptr;
        }
        if (!writeEvent(writer, event, 0, hash))
            return false;
    }
    if (taken != m_takenLists.end())
        m_takenLists.erase(taken);
    return writer.endArray();
}

bool SavedJobEvents::takeMembers(std::initializer_list<List> lists)
{
    m_takenLists.clear();
    m_takenLists.resize(lists.size());
    bool unstorableLog = false;
    // The index of the last save's events, wanted as soon as one event changed, is made
    // beside the first list taken on several threads.
    bool withIndex = m_lastIndex.isEmpty() && qsizetype(m_last.size()) >= EventThreads::threadedFrom();
    auto taken = m_takenLists.begin();
    for (const List &list : lists) {
        taken->events = &list.events;
        if (!takeMembers(list, *taken++, withIndex))
            unstorableLog = true;
        withIndex = withIndex && m_lastIndex.isEmpty();
    }
    return unstorableLog;
}

bool SavedJobEvents::takeMembers(const List &list, TakenList &taken, bool withIndex)
{
    const QList<JobEventPtr> &events = list.events;
    const qsizetype slices = EventThreads::slicesFor(events.size());
    // Sound on several threads: each top-level event and its children are read by one
    // thread only, and the save's thread waits for them all before it goes on. Of shared
    // state, storedOwnState and what the caller reads first write nothing but the event's
    // own stored earnings, which its rounding settles; the rounding locale and the zone
    // table are each thread's own, and Qt's texts and dates are only read (its date
    // conversions are reentrant). The index is the last save's, which no slice reads.
    struct Slice
    {
        std::vector<TakenEvent> top;
        std::vector<std::optional<size_t>> members;
        bool unstorableLog = false;
    };
    std::vector<Slice> sliced(static_cast<size_t>(slices));
    const quint64 seed = m_seed;
    // The zone this save follows, as begin read it: a copy, which this thread's clock
    // may be set from as the others read it.
    const QByteArray zone = LocalClock::ofThisThread().zone();
    const auto take = [&events, &list, &sliced, &zone, seed, slices, this](qsizetype slice) {
        if (slice == slices) {
            makeIndex();
            return;
        }
        const RoundingLocale locale;
        LocalClock::ofThisThread().update(zone);
        // On one thread, the saving thread makes the values of what it writes anyway.
        ValuesTaker values;
        Slice &into = sliced[size_t(slice)];
        const qsizetype from = events.size() * slice / slices;
        const qsizetype to = events.size() * (slice + 1) / slices;
        into.top.reserve(size_t(to - from));
        into.members.reserve(size_t(to - from));
        for (qsizetype i = from; i < to; ++i) {
            if (list.readFirst)
                list.readFirst(i);
            const size_t first = into.members.size();
            into.top.push_back({first, takeMembersOf(*events[i], seed, into.members, into.unstorableLog, slices > 1 ? &values : nullptr)});
        }
    };
    // While another save uses the threads, this one takes every slice itself.
    const qsizetype tasks = slices + (withIndex ? 1 : 0);
    if (slices < 2 || !EventThreads::run(tasks, take)) {
        for (qsizetype slice = 0; slice < slices; ++slice)
            take(slice);
    }
    size_t count = 0;
    for (const Slice &slice : sliced)
        count += slice.members.size();
    taken.members.reserve(count);
    taken.top.reserve(size_t(events.size()));
    bool storable = true;
    for (const Slice &slice : sliced) {
        const size_t at = taken.members.size();
        for (const TakenEvent &event : slice.top)
            taken.top.push_back({at + event.members, event.hash});
        taken.members.insert(taken.members.end(), slice.members.cbegin(), slice.members.cend());
        storable = storable && !slice.unstorableLog;
    }
    return storable;
}

void SavedJobEvents::makeIndex()
{
    m_lastIndex.reserve(qsizetype(m_last.size()));
    for (size_t i = m_last.size(); i-- > 0;)
        m_lastIndex.insert(m_last[i].hash, i);
}

const StoredFields &SavedJobEvents::ownFields(const JobEventGroup &event, size_t level)
{
    if (m_fields.size() <= level) {
        m_fields.resize(level + 1);
        m_fieldsOf.resize(level + 1);
    }
    StoredFields &values = m_fields[level];
    if (m_fieldsOf[level] != &event) {
        values.clear();
        event.storedOwnFields(values);
        m_fieldsOf[level] = &event;
    }
    return values;
}

std::optional<quint64> SavedJobEvents::hashOf(const JobEventGroup &event, size_t level)
{
    std::optional<size_t> hash = ownHash(event, level);
    const QList<JobEventPtr> &children = event.children();
    if (!children.isEmpty()) {
        // The children's hashes fill the next level's place, each taken after its own
        // children's, which fill the level below it.
        if (m_childHashes.size() <= level + 1)
            m_childHashes.resize(level + 2);
        m_childHashes[level + 1].of = nullptr;
        m_childHashes[level + 1].hashes.clear();
        for (const JobEventPtr &child : children) {
            const std::optional<quint64> inner = hashOf(*child, level + 1);
            m_childHashes[level + 1].hashes.push_back(inner);
            hash = hash && inner ? std::optional<size_t>(qHashMulti(*hash, *inner)) : std::nullopt;
        }
        m_childHashes[level + 1].of = &event;
    }
    return hash ? std::optional<quint64>(qHashMulti(*hash, children.size())) : std::nullopt;
}

std::optional<size_t> SavedJobEvents::ownHash(const JobEventGroup &event, size_t level)
{
    std::optional<size_t> members;
    if (m_members) {
        members = (*m_members)[m_membersAt++];
    } else {
        StoredState state{size_t(m_seed)};
        event.storedOwnState(state);
        members = state.value();
    }
    // Made with the same seed from members alike, the values hash alike.
    JobEventGroup::SavedState &saved = event.savedState();
    if (members && saved.seed == m_seed && saved.members == *members)
        return saved.values;
    const std::optional<size_t> values = hashFields(ownFields(event, level), size_t(m_seed), m_keyHashes, LocalClock::ofThisThread());
    if (members && values)
        saved = {m_seed, *members, *values};
    return values;
}

bool SavedJobEvents::writeEvent(PropertyListXml::Writer &writer, const JobEventGroup &event, size_t level, std::optional<quint64> hashed)
{
    qsizetype offset = writer.itemStart();
    const int depth = writer.depth();
    // Held apart from the optional, which gcc takes for unset where it is read below.
    const bool copyable = hashed.has_value();
    const quint64 hash = hashed.value_or(0);
    if (copyable) {
        const Written *last = lastWritten(hash);
        if (last && last->depth == depth) {
            if (m_inPlace && !padTo(writer, last->offset))
                m_inPlace = false;
            offset = writer.itemStart();
            // Taken whole with the blanks after it, and where its children lie moves along.
            writer.appendStretch(last->offset, last->length + last->room);
            m_stretchEnd = writer.size();
            m_lastFresh.reset();
            const size_t first = size_t(last - m_last.data());
            for (size_t i = first; i <= first + last->descendants; ++i) {
                Written moved = m_last[i];
                moved.offset += offset - last->offset;
                m_next.push_back(moved);
            }
            m_cursor = first + last->descendants + 1;
            m_taken += qsizetype(last->descendants) + 1;
            return true;
        }
    }

    // Noted before the children, so that they follow it; its length once written.
    const size_t entry = m_next.size();
    if (copyable)
        m_next.push_back({offset, 0, hash, depth, 0, 0});
    qsizetype childBytes = 0;
    const StoredFields &values = ownFields(event, level);
    const QList<JobEventPtr> &children = event.children();
    std::vector<const StoredField *> sorted;
    sorted.reserve(values.size() + 1);
    for (const StoredField &field : values)
        sorted.push_back(&field);
    const StoredField childrenField(K::Children, qint64(children.size()));
    sorted.push_back(&childrenField);
    sortByKey(sorted);
    if (!writer.beginDictionary())
        return false;
    for (const StoredField *field : sorted) {
        if (!writer.key(*field->key))
            return false;
        if (field != &childrenField) {
            if (!writeValue(writer, field->value))
                return false;
            continue;
        }
        if (!writer.beginArray())
            return false;
        const qsizetype childrenStart = writer.size();
        // Room for the group's values before its children, in a save written whole.
        if (!m_inPlace && !children.isEmpty()) {
            const qsizetype head = writer.itemStart() - offset;
            writer.pad(head / 16 + 8);
        }
        // The children's hashes as taken with this group's, unless another group's at this
        // level were taken since.
        if (!children.isEmpty() && (m_childHashes.size() <= level + 1 || m_childHashes[level + 1].of != &event))
            hashOf(event, level);
        for (qsizetype i = 0; i < children.size(); ++i) {
            if (!writeEvent(writer, *children[i], level + 1, m_childHashes[level + 1].hashes[size_t(i)]))
                return false;
        }
        if (!writer.endArray())
            return false;
        childBytes = writer.size() - childrenStart;
    }
    if (!writer.endDictionary())
        return false;
    if (copyable) {
        m_next[entry].length = writer.size() - offset;
        m_next[entry].descendants = m_next.size() - entry - 1;
    }
    m_lastFresh.reset();
    if (!m_inPlace)
        padAfter(writer, copyable ? entry : m_next.size(), writer.size() - offset - childBytes, false);
    else if (copyable)
        m_lastFresh.emplace(entry, writer.size());
    return true;
}

void SavedJobEvents::padAfter(PropertyListXml::Writer &writer, size_t entry, qsizetype ownLength, bool overflowed)
{
    // A twelfth of the event, and half of one that outgrew its room, which grows again
    // with it each time it does.
    const qsizetype room = std::min<qsizetype>(overflowed ? std::max(ownLength / 2, ownLength / 12 + 8) : ownLength / 12 + 8, 1 << 20);
    writer.pad(room);
    if (entry < m_next.size())
        m_next[entry].room = quint32(room);
}

bool SavedJobEvents::padTo(PropertyListXml::Writer &writer, qsizetype offset)
{
    const qsizetype at = writer.itemStart();
    const qsizetype blank = offset - at;
    // What was taken away is left blank only up to a bound, so that the file never holds
    // much more blank than a save written whole would.
    constexpr qsizetype MostBlank = 4096;
    if (blank >= 0 && blank <= MostBlank + 2 * (at - m_stretchEnd)) {
        writer.pad(blank);
        // Right after an event written afresh, the blanks are its room from now on.
        if (m_lastFresh && m_lastFresh->second == at && blank <= qsizetype(std::numeric_limits<quint32>::max()))
            m_next[m_lastFresh->first].room = quint32(blank);
        return true;
    }
    if (m_lastFresh && m_lastFresh->second == at) {
        const Written &grown = m_next[m_lastFresh->first];
        padAfter(writer, m_lastFresh->first, grown.length, true);
    }
    return false;
}

const SavedJobEvents::Written *SavedJobEvents::lastWritten(quint64 hash)
{
    // Most events stay where they were; the index, when not made beside the members, is
    // made only when one moved.
    if (m_cursor < m_last.size() && m_last[m_cursor].hash == hash)
        return &m_last[m_cursor++];
    if (m_lastIndex.isEmpty())
        makeIndex();
    const auto found = m_lastIndex.constFind(hash);
    if (found == m_lastIndex.cend())
        return nullptr;
    m_cursor = *found + 1;
    return &m_last[*found];
}

qsizetype SavedJobEvents::takenEvents() const
{
    return m_taken;
}

bool SavedJobEvents::store(const QString &path, const QByteArray &own, const PropertyListXml::Writer &writer, QString *error)
{
    m_lastIndex.clear();
    m_takenLists.clear();
    if (!m_file.write(path, own, writer.stretches(), error)) {
        m_last.clear();
        m_next.clear();
        return false;
    }
    m_last = std::move(m_next);
    m_next = {};
    m_lastOwnSize = own.size();
    const quint64 version = noteVersion();
    QByteArray note(qsizetype(sizeof version + sizeof m_seed + m_last.size() * sizeof(Written)), Qt::Uninitialized);
    std::memcpy(note.data(), &version, sizeof version);
    std::memcpy(note.data() + sizeof version, &m_seed, sizeof m_seed);
    if (!m_last.empty())
        std::memcpy(note.data() + sizeof version + sizeof m_seed, static_cast<const void *>(m_last.data()), m_last.size() * sizeof(Written));
    m_file.remember(std::move(note));
    return true;
}
