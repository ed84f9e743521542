#include "model/jobevents/SavedJobEvents.h"

#include "foundation/plist/PropertyListValues.h"
#include "foundation/plist/PropertyListXml.h"
#include "model/jobevents/JobEventKeys.h"
#include "model/store/StoredValues.h"

#include <QHashFunctions>

#include <algorithm>
#include <bit>
#include <cmath>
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

// Values written alike hash alike; nothing for a value whose bytes a hash cannot vouch
// for (a hash table, whose order of writing may differ, or what the store cannot write).
std::optional<size_t> hashValue(const QVariant &value, size_t seed)
{
    using Kind = PropertyListValues::StoredKind;
    const Kind kind = PropertyListValues::storedKind(value);
    seed = qHashMulti(seed, int(kind));
    switch (kind) {
    case Kind::Dictionary: {
        const auto &map = *static_cast<const QVariantMap *>(value.constData());
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            const std::optional<size_t> inner = hashValue(it.value(), qHash(it.key(), seed));
            if (!inner)
                return std::nullopt;
            seed = *inner;
        }
        return qHashMulti(seed, map.size());
    }
    case Kind::Array: {
        const auto &list = *static_cast<const QVariantList *>(value.constData());
        for (const QVariant &element : list) {
            const std::optional<size_t> inner = hashValue(element, seed);
            if (!inner)
                return std::nullopt;
            seed = *inner;
        }
        return qHashMulti(seed, list.size());
    }
    case Kind::StringList: {
        const auto &list = *static_cast<const QStringList *>(value.constData());
        for (const QString &text : list)
            seed = qHash(text, seed);
        return qHashMulti(seed, list.size());
    }
    case Kind::String:
        return qHash(*static_cast<const QString *>(value.constData()), seed);
    case Kind::Data:
        return qHash(*static_cast<const QByteArray *>(value.constData()), seed);
    case Kind::Bool:
        return qHashMulti(seed, value.toBool());
    case Kind::Signed:
        return qHashMulti(seed, value.toLongLong());
    case Kind::Unsigned:
        return qHashMulti(seed, value.toULongLong());
    case Kind::Real:
        return qHashMulti(seed, std::bit_cast<quint64>(value.toDouble()));
    case Kind::Date: {
        const QDateTime when = value.toDateTime();
        return qHashMulti(seed, when.isValid(), when.isValid() ? when.toMSecsSinceEpoch() : 0);
    }
    default:
        return std::nullopt;
    }
}

std::optional<size_t> hashFields(const StoredFields &values)
{
    size_t seed = QHashSeed::globalSeed();
    for (const StoredField &field : values) {
        // The keys are JobEventKeys, one object each.
        seed = qHashMulti(seed, quintptr(field.key), field.value.index());
        struct Hash
        {
            size_t seed;
            std::optional<size_t> operator()(bool held) const { return qHashMulti(seed, held); }
            std::optional<size_t> operator()(qint64 held) const { return qHashMulti(seed, held); }
            std::optional<size_t> operator()(double held) const { return qHashMulti(seed, std::bit_cast<quint64>(held)); }
            std::optional<size_t> operator()(const QString &held) const { return qHash(held, seed); }
            std::optional<size_t> operator()(const QDateTime &held) const
            {
                return qHashMulti(seed, held.isValid(), held.isValid() ? held.toMSecsSinceEpoch() : 0);
            }
            std::optional<size_t> operator()(const QVariant &held) const { return hashValue(held, seed); }
        };
        const std::optional<size_t> next = std::visit(Hash{seed}, field.value);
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
        bool operator()(const QVariant &held) const { return StoredValues::storeError(held, writer.depth()).isEmpty() && writer.value(held); }
    };
    return std::visit(Write{writer}, value);
}

} // namespace

void SavedJobEvents::begin(PropertyListXml::Writer &writer)
{
    // The writer's own part is most often about as large as the last.
    writer.reserve(m_lastOwnSize + m_lastOwnSize / 16 + 4096);
    if (!m_file.isCurrent()) {
        m_last.clear();
        m_lastIndex.clear();
    }
    m_next.clear();
    m_next.reserve(m_last.size());
    m_cursor = 0;
}

bool SavedJobEvents::write(PropertyListXml::Writer &writer, const QList<JobEventPtr> &events)
{
    if (!writer.beginArray())
        return false;
    for (const JobEventPtr &event : events) {
        if (!writeEvent(writer, *event))
            return false;
    }
    return writer.endArray();
}

bool SavedJobEvents::writeEvent(PropertyListXml::Writer &writer, const JobEventGroup &event)
{
    StoredFields values;
    values.reserve(40);
    event.storedOwnFields(values);
    const qsizetype offset = writer.itemStart();
    const int depth = writer.depth();

    // A group is written afresh around its children; an event without children is
    // copied when its values are those of the last save.
    const QList<JobEventPtr> &children = event.children();
    // Held apart from the optional, which gcc takes for unset where it is read below.
    const std::optional<size_t> hashed = children.isEmpty() ? hashFields(values) : std::nullopt;
    const bool copyable = hashed.has_value();
    const size_t hash = hashed.value_or(0);
    if (copyable) {
        const Written *last = lastWritten(&event);
        if (last && last->depth == depth && last->hash == hash) {
            writer.appendStretch(last->offset, last->length);
            m_next.push_back({&event, offset, last->length, hash, depth});
            return true;
        }
    }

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
        for (const JobEventPtr &child : children) {
            if (!writeEvent(writer, *child))
                return false;
        }
        if (!writer.endArray())
            return false;
    }
    if (!writer.endDictionary())
        return false;
    if (copyable)
        m_next.push_back({&event, offset, writer.size() - offset, hash, depth});
    return true;
}

const SavedJobEvents::Written *SavedJobEvents::lastWritten(const JobEventGroup *event)
{
    // Most events stay where they were; the index is made only when one moved.
    if (m_cursor < m_last.size() && m_last[m_cursor].event == event)
        return &m_last[m_cursor++];
    if (m_lastIndex.isEmpty()) {
        m_lastIndex.reserve(qsizetype(m_last.size()));
        for (size_t i = 0; i < m_last.size(); ++i)
            m_lastIndex.insert(m_last[i].event, i);
    }
    const auto found = m_lastIndex.constFind(event);
    if (found == m_lastIndex.cend())
        return nullptr;
    m_cursor = *found + 1;
    return &m_last[*found];
}

void SavedJobEvents::keep(const QString &path, const QList<const QList<JobEventPtr> *> &lists)
{
    *this = SavedJobEvents();
    std::vector<Written> kept;
    const bool adopted = m_file.adopt(path, [&](QByteArrayView file, const std::function<void(qsizetype)> &done) {
        // Each event, written alone at its depth, is looked for from where the last one
        // found ends: in the whole file until one is found, then close by. The searches
        // read about twice the file at most, so that a file written otherwise costs little.
        constexpr qsizetype Near = 64 * 1024;
        qsizetype budget = 2 * file.size() + 16 * Near;
        qsizetype from = 0;
        const std::function<void(const QList<JobEventPtr> &, int)> look = [&](const QList<JobEventPtr> &events, int depth) {
            for (const JobEventPtr &event : events) {
                if (!event->children().isEmpty()) {
                    look(event->children(), depth + 2);
                    continue;
                }
                if (budget <= 0)
                    return;
                // The containers around it as a project file has them: a dictionary and
                // an array for the project's list, then for each group.
                PropertyListXml::Writer writer;
                for (int open = 0; open < depth; open += 2) {
                    writer.beginDictionary();
                    writer.key(K::Children);
                    writer.beginArray();
                }
                m_next.clear();
                const bool written = writeEvent(writer, *event) && m_next.size() == 1 && m_next.front().depth == depth;
                for (int open = 0; open < depth; open += 2) {
                    writer.endArray();
                    writer.endDictionary();
                }
                const std::optional<QByteArray> alone = written ? writer.finish() : std::nullopt;
                if (!alone)
                    continue;
                const Written &own = m_next.front();
                const QByteArrayView bytes = QByteArrayView(*alone).sliced(own.offset, own.length);
                const qsizetype window = kept.empty() ? file.size() - from : std::min(file.size() - from, bytes.size() + Near);
                const qsizetype found = file.sliced(from, window).indexOf(bytes);
                budget -= found < 0 ? window : found + bytes.size();
                if (found < 0)
                    continue;
                kept.push_back({event.get(), from + found, bytes.size(), own.hash, depth});
                from += found + bytes.size();
                done(from);
            }
        };
        for (const QList<JobEventPtr> *list : lists)
            look(*list, 2);
        return !kept.empty();
    });
    m_next = {};
    if (adopted)
        m_last = std::move(kept);
}

qsizetype SavedJobEvents::keptEvents() const
{
    return qsizetype(m_last.size());
}

bool SavedJobEvents::store(const QString &path, const QByteArray &own, const PropertyListXml::Writer &writer, QString *error)
{
    m_lastIndex.clear();
    if (!m_file.write(path, own, writer.stretches(), error)) {
        m_last.clear();
        m_next.clear();
        return false;
    }
    m_last = std::move(m_next);
    m_next = {};
    m_lastOwnSize = own.size();
    return true;
}
