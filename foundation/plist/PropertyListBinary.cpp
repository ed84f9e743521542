#include "foundation/plist/PropertyListBinary.h"

#include "foundation/plist/HugePages.h"
#include "foundation/plist/PropertyListValues.h"

#include <QHash>
#include <QtEndian>

#include <algorithm>
#include <array>
#include <cstring>
#include <deque>
#include <limits>
#include <string>
#include <type_traits>
#include <vector>

using namespace Qt::StringLiterals;
using namespace PropertyListValues;

namespace {

// --- Reading ------------------------------------------------------------------------
// libplist parses every shared reference anew, recurses per level, asserts on some
// malformed keys and reaches array and dictionary items by walking from the first one;
// this reader does none of that.

quint64 readBigEndian(const uchar *p, int size)
{
    quint64 v = 0;
    for (int i = 0; i < size; ++i)
        v = (v << 8) | p[i];
    return v;
}

double readDouble(const uchar *p, int size)
{
    if (size == 4) {
        const quint32 bits = quint32(readBigEndian(p, 4));
        float value;
        memcpy(&value, &bits, sizeof value);
        return value;
    }
    const quint64 bits = readBigEndian(p, 8);
    double value;
    memcpy(&value, &bits, sizeof value);
    return value;
}

} // namespace

namespace PropertyListBinary {

class Reader
{
public:
    Reader(QByteArrayView data, const PropertyListLimits &limits)
        : m_data(reinterpret_cast<const uchar *>(data.data()))
        , m_size(quint64(data.size()))
        , m_limits(limits)
    {
    }

    std::optional<QVariant> run(QString *error)
    {
        if (!walk(true, error))
            return std::nullopt;
        return m_values[m_root];
    }

    // Every check of run() without making a value; the values are made later on request.
    bool check(QString *error)
    {
        if (!walk(false, error))
            return false;
        m_depth = {};
        m_expanded = {};
        m_bytes = {};
        return true;
    }

    quint64 root() const { return m_root; }

    Document::Kind kind(quint64 index) const
    {
        switch (m_data[offsetOf(index)] >> 4) {
        case 0x8:
            return Document::Kind::Uid;
        case 0xa:
        case 0xb:
        case 0xc:
            return Document::Kind::Array;
        case 0xd:
            return Document::Kind::Dictionary;
        default:
            return Document::Kind::Other;
        }
    }

    quint64 count(quint64 index) const { return checked(index).refCount; }

    quint64 item(quint64 index, quint64 i) const { return refAt(checked(index), i); }

    std::optional<quint64> find(quint64 index, QStringView key) const
    {
        const std::vector<Key> &keys = keysOf(index);
        for (auto it = keys.crbegin(); it != keys.crend(); ++it) {
            if ((it->type == 0x7 || it->units == quint64(key.size())) && keyEquals(*it, key))
                return it->value;
        }
        return std::nullopt;
    }

    quint64 uid(quint64 index) const
    {
        const quint64 at = offsetOf(index);
        return readBigEndian(m_data + at + 1, (m_data[at] & 0x0f) + 1);
    }

    QVariant value(quint64 index)
    {
        const Object object = checked(index);
        if (!isContainer(object))
            return *leaf(object, true);
        // Children before their container, without recursion, as walk() goes.
        std::vector<std::pair<Object, quint64>> stack{{object, 0}};
        while (!stack.empty()) {
            auto &[top, next] = stack.back();
            if (next < top.refCount) {
                const quint64 child = refAt(top, next++);
                if (m_made.contains(child))
                    continue;
                const Object inner = checked(child);
                if (isContainer(inner))
                    stack.emplace_back(inner, 0);
                else
                    m_made.insert(child, *leaf(inner, true));
                continue;
            }
            m_made.insert(top.index, *container(top, true));
            stack.pop_back();
        }
        return m_made.value(index);
    }

private:
    struct Object
    {
        quint64 index = 0;
        quint64 at = 0;
        int type = 0;
        quint64 length = 0;
        quint64 refsAt = 0;
        quint64 refCount = 0;
        quint64 payloadAt = 0;
        quint64 payload = 0; // bytes of a string or data leaf
    };

    static bool isContainer(const Object &object) { return object.type >= 0xa && object.type <= 0xd; }

    quint64 offsetOf(quint64 index) const { return readBigEndian(m_data + m_tableOffset + index * m_offsetSize, m_offsetSize); }

    quint64 refAt(const Object &object, quint64 i) const { return readBigEndian(m_data + object.refsAt + i * m_refSize, m_refSize); }

    // An object that check() has passed.
    Object checked(quint64 index) const
    {
        Object object;
        describe(index, object);
        return object;
    }

    // Reads an object's header; containers give their references, leaves their size.
    bool describe(quint64 index, Object &object) const
    {
        const quint64 at = offsetOf(index);
        if (at < 8 || at >= m_tableOffset)
            return false;
        object.index = index;
        object.at = at;
        const uchar marker = m_data[at];
        const int type = marker >> 4;
        object.type = type;
        quint64 length = marker & 0x0f;
        quint64 next = at + 1;
        const bool sized = (type >= 0x4 && type <= 0x7) || (type >= 0xa && type <= 0xd);
        if (sized && length == 0x0f) {
            if (next >= m_tableOffset || (m_data[next] >> 4) != 0x1)
                return false;
            const int bytes = 1 << (m_data[next] & 0x0f);
            if (bytes > 8 || next + 1 + quint64(bytes) > m_tableOffset)
                return false;
            length = readBigEndian(m_data + next + 1, bytes);
            next += 1 + quint64(bytes);
        }
        object.length = length;
        if (type >= 0xa && type <= 0xd) {
            const quint64 refs = type == 0xd ? length * 2 : length;
            if (length > m_size || refs > (m_tableOffset - next) / m_refSize)
                return false;
            object.refsAt = next;
            object.refCount = refs;
        } else if (sized) {
            object.payload = type == 0x6 ? length * 2 : length;
            object.payloadAt = next;
            if (length > m_size || object.payload > m_tableOffset - next)
                return false;
        }
        return true;
    }

    // A dictionary key where it lies, beside its value's object number.
    struct Key
    {
        const char *bytes;
        // The key's length in UTF-16 units, or in bytes where it is UTF-8 (compared whole).
        quint64 units;
        int type;
        quint64 value;
    };

    // The keys of a checked dictionary. An archive's reader asks the same few dictionaries
    // for key after key, so the keys of the last ones asked stay at hand.
    const std::vector<Key> &keysOf(quint64 index) const
    {
        for (const KeyTable &table : m_keyTables) {
            if (table.dictionary == index)
                return table.keys;
        }
        KeyTable &table = m_keyTables[m_nextKeyTable];
        m_nextKeyTable = (m_nextKeyTable + 1) % m_keyTables.size();
        table.dictionary = index;
        table.keys.clear();
        const Object dictionary = checked(index);
        const quint64 count = dictionary.refCount / 2;
        for (quint64 i = 0; i < count; ++i) {
            const Object key = checked(refAt(dictionary, i));
            table.keys.push_back(
                {reinterpret_cast<const char *>(m_data + key.payloadAt), key.type == 0x7 ? key.payload : key.length, key.type, refAt(dictionary, count + i)});
        }
        return table.keys;
    }

    static bool keyEquals(const Key &stored, QStringView key)
    {
        switch (stored.type) {
        case 0x5:
            return QLatin1StringView(stored.bytes, key.size()) == key;
        case 0x6:
            for (qsizetype i = 0; i < key.size(); ++i) {
                if (qFromBigEndian<quint16>(stored.bytes + 2 * i) != key[i].unicode())
                    return false;
            }
            return true;
        default:
            return QString::fromUtf8(stored.bytes, qsizetype(stored.units)) == key;
        }
    }

    // The bytes of a fixed-size leaf after its marker, or null when they overrun.
    const uchar *fixed(const Object &object, quint64 bytes) const { return object.at + 1 + bytes <= m_tableOffset ? m_data + object.at + 1 : nullptr; }

    // The leaf's value, or nothing when it is damaged. Unless made, a string or data leaf
    // gives an empty value once checked.
    std::optional<QVariant> leaf(const Object &object, bool make) const
    {
        const uchar marker = m_data[object.at];
        const int info = marker & 0x0f;
        const char *payload = reinterpret_cast<const char *>(m_data + object.payloadAt);
        switch (object.type) {
        case 0x0:
            if (marker == 0x08 || marker == 0x09)
                return QVariant(marker == 0x09);
            break;
        case 0x1: {
            const int bytes = 1 << info;
            const uchar *p = bytes <= 16 ? fixed(object, quint64(bytes)) : nullptr;
            if (!p)
                break;
            if (bytes < 8)
                return QVariant(qint64(readBigEndian(p, bytes)));
            if (bytes == 8)
                return QVariant(qint64(readBigEndian(p, 8)));
            // 128-bit: the unsigned values beyond the signed 64-bit range.
            const quint64 high = readBigEndian(p, 8);
            const quint64 low = readBigEndian(p + 8, 8);
            if (high == 0)
                return low <= quint64(std::numeric_limits<qint64>::max()) ? QVariant(qint64(low)) : QVariant(low);
            if (high == ~quint64(0) && qint64(low) < 0)
                return QVariant(qint64(low));
            break;
        }
        case 0x2: {
            const int bytes = 1 << info;
            const uchar *p = bytes == 4 || bytes == 8 ? fixed(object, quint64(bytes)) : nullptr;
            if (p)
                return QVariant(readDouble(p, bytes));
            break;
        }
        case 0x3: {
            const uchar *p = marker == 0x33 ? fixed(object, 8) : nullptr;
            if (!p)
                break;
            if (auto when = dateFromSeconds(readDouble(p, 8)))
                return QVariant(*when);
            break;
        }
        case 0x4:
            if (!make)
                return QVariant();
            return QVariant(QByteArray(payload, qsizetype(object.payload)));
        case 0x5:
        case 0x7:
            // No UTF-8 sequence but a zero byte decodes to NUL.
            if (!make)
                return memchr(payload, 0, size_t(object.payload)) ? std::nullopt : std::optional<QVariant>(QVariant());
            if (object.type == 0x5)
                return storable(QString::fromLatin1(payload, qsizetype(object.payload)));
            return storable(QString::fromUtf8(payload, qsizetype(object.payload)));
        case 0x6: {
            if (!make) {
                for (quint64 i = 0; i < object.length; ++i) {
                    if (payload[2 * i] == 0 && payload[2 * i + 1] == 0)
                        return std::nullopt;
                }
                return QVariant();
            }
            QString text(qsizetype(object.length), Qt::Uninitialized);
            qFromBigEndian<quint16>(payload, qsizetype(object.length), text.data());
            return storable(text);
        }
        case 0x8: {
            const uchar *p = fixed(object, quint64(info + 1));
            if (p && info < 8)
                return QVariant::fromValue(PlistUid{readBigEndian(p, info + 1)});
            break;
        }
        default:
            break;
        }
        return std::nullopt;
    }

    // A string with a NUL character is refused, as the writer refuses it: read, it could
    // never be written back.
    static std::optional<QVariant> storable(const QString &text)
    {
        if (text.contains(QChar(0)))
            return std::nullopt;
        return QVariant(text);
    }

    // A child's value: all are made in a walk that makes values, some after a check.
    const QVariant &made(quint64 index) const { return m_values.empty() ? *m_made.constFind(index) : m_values[index]; }

    // The container's value from its children's, or nothing when a key is no string.
    // Unless made, the keys are only checked.
    std::optional<QVariant> container(const Object &object, bool make) const
    {
        if (object.type != 0xd) {
            if (!make)
                return QVariant();
            QVariantList list;
            list.reserve(qsizetype(object.refCount));
            for (quint64 i = 0; i < object.refCount; ++i)
                list.append(made(refAt(object, i)));
            return QVariant(list);
        }
        QVariantMap map;
        const quint64 count = object.refCount / 2;
        for (quint64 i = 0; i < count; ++i) {
            const quint64 key = refAt(object, i);
            if (!make) {
                const int type = m_data[offsetOf(key)] >> 4;
                if (type != 0x5 && type != 0x6 && type != 0x7)
                    return std::nullopt;
                continue;
            }
            if (made(key).typeId() != QMetaType::QString)
                return std::nullopt;
            // Writers store keys sorted, so the end is almost always where a key goes.
            map.insert(map.cend(), made(key).toString(), made(refAt(object, count + i)));
        }
        return make ? QVariant(map) : QVariant();
    }

    // Reads the trailer, then goes depth-first over the references from the root without
    // recursion: refuses cycles, measures depth and the size the list would have with every
    // shared reference expanded, and checks (or makes) each object once after its children.
    bool walk(bool make, QString *error)
    {
        if (m_size < 8 + 32) {
            setErrorText(error, u"binary property list is truncated"_s);
            return false;
        }
        const uchar *trailer = m_data + m_size - 32;
        m_offsetSize = trailer[6];
        m_refSize = trailer[7];
        m_count = readBigEndian(trailer + 8, 8);
        m_root = readBigEndian(trailer + 16, 8);
        m_tableOffset = readBigEndian(trailer + 24, 8);
        if (m_offsetSize < 1 || m_offsetSize > 8 || m_refSize < 1 || m_refSize > 8 || m_count == 0 || m_root >= m_count || m_tableOffset < 9
            || m_tableOffset > m_size - 32 || m_count > quint64(m_limits.maxObjects) || m_count > (m_size - 32 - m_tableOffset) / m_offsetSize) {
            setErrorText(error, u"binary property list has a damaged trailer"_s);
            return false;
        }
        m_state.assign(m_count, 0);
        m_depth.assign(m_count, 0);
        m_expanded.assign(m_count, 0);
        m_bytes.assign(m_count, 0);
        if (make)
            m_values.resize(m_count);

        struct Frame
        {
            Object object;
            quint64 next = 0;
        };
        // Every node but the root costs a reference of at least a byte, so a larger count
        // can only come from shared references: an expansion bomb.
        const qint64 maxExpanded = std::min<qint64>(m_limits.maxObjects, qint64(m_size));
        const quint64 maxBytes = std::min<quint64>(quint64(m_limits.maxBytes), quint64(1) << 60) * 2;
        std::vector<Frame> stack;
        auto enter = [&](quint64 index) -> bool {
            Frame frame{{}, 0};
            if (!describe(index, frame.object)) {
                setErrorText(error, u"binary property list has a damaged object"_s);
                return false;
            }
            m_state[index] = 1;
            stack.push_back(frame);
            return true;
        };
        if (!enter(m_root))
            return false;
        while (!stack.empty()) {
            Frame &top = stack.back();
            if (top.next < top.object.refCount) {
                const quint64 child = refAt(top.object, top.next);
                ++top.next;
                if (child >= m_count) {
                    setErrorText(error, u"binary property list refers to a missing object"_s);
                    return false;
                }
                if (m_state[child] == 1) {
                    setErrorText(error, u"binary property list contains a cycle"_s);
                    return false;
                }
                if (m_state[child] == 0 && !enter(child))
                    return false;
                continue;
            }
            const Object done = top.object;
            stack.pop_back();
            int depth = 0;
            qint64 expanded = 1;
            quint64 bytes = done.payload + 1;
            for (quint64 i = 0; i < done.refCount; ++i) {
                const quint64 child = refAt(done, i);
                depth = std::max(depth, m_depth[child]);
                expanded = std::min(expanded + m_expanded[child], maxExpanded + 1);
                bytes = std::min(bytes + m_bytes[child], maxBytes + 1);
            }
            if (isContainer(done))
                ++depth;
            if (depth > m_limits.maxDepth) {
                setErrorText(error, u"property list is nested too deeply"_s);
                return false;
            }
            if (expanded > maxExpanded || bytes > maxBytes) {
                setErrorText(error, u"property list expands beyond the size limit"_s);
                return false;
            }
            auto value = isContainer(done) ? container(done, make) : leaf(done, make);
            if (!value) {
                setErrorText(error,
                             isContainer(done) ? u"binary property list has a key that is not a string"_s : u"binary property list has a damaged value"_s);
                return false;
            }
            if (make)
                m_values[done.index] = std::move(*value);
            m_depth[done.index] = depth;
            m_expanded[done.index] = expanded;
            m_bytes[done.index] = bytes;
            m_state[done.index] = 2;
        }
        return true;
    }

    const uchar *m_data;
    quint64 m_size;
    const PropertyListLimits m_limits;
    int m_offsetSize = 0;
    int m_refSize = 0;
    quint64 m_count = 0;
    quint64 m_root = 0;
    quint64 m_tableOffset = 0;
    // A large list's tables take tens of megabytes: on huge pages, as the writer's.
    template<typename T>
    using Table = std::vector<T, HugePages::Allocator<T>>;
    Table<quint8> m_state; // 0 unread, 1 being read, 2 read
    Table<int> m_depth;
    Table<qint64> m_expanded;
    Table<quint64> m_bytes;
    Table<QVariant> m_values;
    // The values value() has made after a check, by object number: a few of many.
    QHash<quint64, QVariant> m_made;
    struct KeyTable
    {
        quint64 dictionary = std::numeric_limits<quint64>::max();
        std::vector<Key> keys;
    };
    mutable std::array<KeyTable, 4> m_keyTables;
    mutable size_t m_nextKeyTable = 0;
};

} // namespace PropertyListBinary

namespace {

// --- Writing ------------------------------------------------------------------------
// libplist's binary writer slows down badly on large lists.

class BinaryWriter
{
    friend class PropertyListBinary::Writer;

public:
    explicit BinaryWriter(QString *error)
        : m_error(error)
    {
    }

    // The list of the objects added, the first of them its root.
    QByteArray finish()
    {
        const quint64 count = m_objects.size();
        const int refSize = bytesFor(count);
        // Every size is known here: the output is sized once and written in place.
        const quint64 tableOffset = 8 + quint64(m_pool.size()) + quint64(m_refs.size()) * quint64(refSize);
        const int offsetSize = bytesFor(tableOffset);
        QByteArray out(qsizetype(tableOffset + count * quint64(offsetSize) + 32), Qt::Uninitialized);
        HugePages::advise(out.data(), size_t(out.size()));
        char *p = out.data();
        memcpy(p, "bplist00", 8);
        p += 8;
        char *table = out.data() + tableOffset;
        for (quint64 index = 0; index < count; ++index) {
            const Object &object = m_objects[index];
            putBigEndian(table, quint64(p - out.data()), offsetSize);
            const qsizetype length = lengthOf(index, m_pool.size());
            memcpy(p, m_pool.constData() + object.at, size_t(length));
            p += length;
            for (quint64 i = 0; i < object.refCount; ++i)
                putBigEndian(p, m_refs[object.refsAt + i], refSize);
        }
        memset(table, 0, 6);
        table += 6;
        *table++ = char(offsetSize);
        *table++ = char(refSize);
        putBigEndian(table, count, 8);
        putBigEndian(table, 0, 8);
        putBigEndian(table, tableOffset, 8);
        return out;
    }

    // Adds the value's objects; m_last is then the value's index.
    bool add(const QVariant &value, int depth)
    {
        switch (storedKind(value)) {
        case StoredKind::Uid:
            m_last = uid(value.value<PlistUid>().value);
            return true;
        case StoredKind::Dictionary:
            return dictionary(value.toMap(), depth);
        case StoredKind::Hash:
            return dictionary(value.toHash(), depth);
        case StoredKind::Array:
            return array(value.toList(), depth);
        case StoredKind::StringList:
            return array(value.toStringList(), depth);
        case StoredKind::String: {
            const auto index = string(value.toString());
            if (!index)
                return false;
            m_last = *index;
            return true;
        }
        case StoredKind::Data:
            m_last = data(value.toByteArray());
            return true;
        case StoredKind::Bool:
            m_last = boolean(value.toBool());
            return true;
        case StoredKind::Signed:
            m_last = signedInteger(value.toLongLong());
            return true;
        case StoredKind::Unsigned: {
            const quint64 v = value.toULongLong();
            if (v <= quint64(std::numeric_limits<qint64>::max())) {
                m_last = signedInteger(qint64(v));
                return true;
            }
            // Beyond the signed range: a 128-bit integer, as other writers store it.
            const qsizetype at = m_pool.size();
            m_pool.append('\x14');
            m_pool.append(QByteArray(8, '\0'));
            appendBigEndian(m_pool, v, 8);
            m_last = scalar(at);
            return true;
        }
        case StoredKind::Real:
            m_last = realNumber(value.toDouble());
            return true;
        case StoredKind::Date: {
            const auto msecs = storedMSecs(value.toDateTime(), m_error);
            if (!msecs)
                return false;
            const qsizetype at = m_pool.size();
            real(0x33, double(*msecs) / 1000.0 - double(EpochOffset));
            m_last = push(at);
            return true;
        }
        default:
            break;
        }
        return fail(unsupportedTypeError(value));
    }

    quint64 last() const { return m_last; }

    void reserve(quint64 objects, quint64 references, quint64 bytes)
    {
        m_objects.reserve(size_t(objects));
        m_refs.reserve(size_t(references));
        m_pool.reserve(qsizetype(bytes));
        m_reserved = true;
    }

    quint64 data(QByteArrayView bytes)
    {
        const qsizetype at = m_pool.size();
        header(0x4, quint64(bytes.size()));
        m_pool.append(bytes.data(), bytes.size());
        return push(at);
    }

    quint64 boolean(bool value)
    {
        const qsizetype at = m_pool.size();
        m_pool.append(value ? '\x09' : '\x08');
        return scalar(at);
    }

    quint64 signedInteger(qint64 value)
    {
        const qsizetype at = m_pool.size();
        // Negative numbers take all eight bytes, as readers sign-extend only those.
        if (value >= 0) {
            integer(quint64(value));
        } else {
            m_pool.append('\x13');
            appendBigEndian(m_pool, quint64(value), 8);
        }
        return scalar(at);
    }

    quint64 realNumber(double value)
    {
        const qsizetype at = m_pool.size();
        real(0x23, value);
        return scalar(at);
    }

private:
    // An object's bytes (a leaf whole, or a container's marker and count) lie in m_pool,
    // a container's references in m_refs, so that objects cost no allocations of their own.
    // The objects' bytes follow each other in the pool in their order, so that each ends
    // where the next begins.
    struct Object
    {
        qsizetype at = 0;
        quint64 refsAt = 0;
        quint64 refCount = 0;
    };

    // The length of the object's bytes; `end` ends the last object's.
    qsizetype lengthOf(quint64 index, qsizetype end) const { return (index + 1 < m_objects.size() ? m_objects[index + 1].at : end) - m_objects[index].at; }

    // Equal scalars are stored once, as other writers do: an open-addressed table of the
    // scalars' numbers by the FNV-1a hash of their few bytes, which costs no allocation
    // for each of the hundreds of thousands a large archive holds. A slot holds the hash's
    // high half and the number plus one (no list reaches 2^32 objects); zero is free.
    static quint64 hashOf(const char *bytes, qsizetype length)
    {
        quint64 hash = 14695981039346656037ULL;
        for (qsizetype i = 0; i < length; ++i)
            hash = (hash ^ quint8(bytes[i])) * 1099511628211ULL;
        return hash;
    }

    static quint64 slotOf(quint64 hash, quint64 index) { return (hash & 0xffffffff00000000ULL) | (index + 1); }

    void growScalars()
    {
        std::vector<quint64> old(std::max<size_t>(m_scalarSlots.size() * 2, 1024));
        old.swap(m_scalarSlots);
        const size_t mask = m_scalarSlots.size() - 1;
        for (const quint64 slot : old) {
            if (slot == 0)
                continue;
            size_t i = spread(slot) & mask;
            while (m_scalarSlots[i] != 0)
                i = (i + 1) & mask;
            m_scalarSlots[i] = slot;
        }
    }

    // The table's index from the hash's high half, which FNV-1a mixes best.
    static size_t spread(quint64 hash) { return size_t(hash >> 32); }

    static int bytesFor(quint64 value)
    {
        if (value <= 0xff)
            return 1;
        if (value <= 0xffff)
            return 2;
        return value <= 0xffffffffULL ? 4 : 8;
    }

    // Writes the value's low `size` bytes, most significant first, and moves past them.
    static void putBigEndian(char *&out, quint64 value, int size)
    {
        for (int i = 0; i < size; ++i)
            *out++ = char(quint8(value >> (8 * (size - 1 - i))));
    }

    // The objects' bytes as they are made: a small append inlines here, where QByteArray
    // calls out for each of the millions a large archive makes.
    class Pool
    {
    public:
        qsizetype size() const { return qsizetype(m_bytes.size()); }
        const char *constData() const { return m_bytes.data(); }
        char *data() { return m_bytes.data(); }
        void append(char c) { m_bytes.push_back(c); }
        void append(const char *bytes, qsizetype length) { m_bytes.insert(m_bytes.end(), bytes, bytes + length); }
        void append(const QByteArray &bytes) { append(bytes.constData(), bytes.size()); }
        void resize(qsizetype length) { m_bytes.resize(size_t(length)); }
        void reserve(qsizetype length) { m_bytes.reserve(size_t(length)); }
        void truncate(qsizetype length) { m_bytes.resize(size_t(length)); }

    private:
        std::vector<char, HugePages::Allocator<char>> m_bytes;
    };

    static void appendBigEndian(Pool &out, quint64 value, int size)
    {
        char bytes[8];
        char *end = bytes;
        putBigEndian(end, value, size);
        out.append(bytes, size);
    }

    void integer(quint64 value)
    {
        const int size = bytesFor(value);
        m_pool.append(char(0x10 | (size == 1 ? 0 : size == 2 ? 1 : size == 4 ? 2 : 3)));
        appendBigEndian(m_pool, value, size);
    }

    void header(int type, quint64 length)
    {
        if (length < 15) {
            m_pool.append(char((type << 4) | int(length)));
            return;
        }
        m_pool.append(char((type << 4) | 0x0f));
        integer(length);
    }

    void real(int marker, double value)
    {
        quint64 bits;
        memcpy(&bits, &value, sizeof bits);
        m_pool.append(char(marker));
        appendBigEndian(m_pool, bits, 8);
    }

    bool fail(const QString &text)
    {
        setErrorText(m_error, text);
        return false;
    }

    // The object whose bytes were appended to the pool from `at` on, where the previous
    // object's end.
    quint64 push(qsizetype at)
    {
        m_objects.push_back(Object{at, 0, 0});
        return m_objects.size() - 1;
    }

    // A UID is stored once however often it is referred to. An archive's UIDs count up
    // from zero, so below a bound they are found by number, without hashing; no other
    // scalar has a UID's bytes, so those stay out of the table.
    quint64 uid(quint64 value)
    {
        const bool numbered = value < MaxNumberedUid;
        if (numbered && value < m_uids.size() && m_uids[value] != 0)
            return m_uids[value] - 1;
        const qsizetype at = m_pool.size();
        const int size = bytesFor(value);
        m_pool.append(char(0x80 | (size - 1)));
        appendBigEndian(m_pool, value, size);
        if (!numbered)
            return scalar(at);
        const quint64 index = push(at);
        if (value >= m_uids.size())
            m_uids.resize(std::max<size_t>(value + 1, m_uids.size() * 2));
        m_uids[value] = index + 1;
        return index;
    }

    quint64 scalar(qsizetype at)
    {
        if ((m_scalarCount + 1) * 2 > m_scalarSlots.size())
            growScalars();
        const qsizetype length = m_pool.size() - at;
        const char *bytes = m_pool.constData() + at;
        const quint64 hash = hashOf(bytes, length);
        const size_t mask = m_scalarSlots.size() - 1;
        for (size_t i = spread(hash) & mask;; i = (i + 1) & mask) {
            const quint64 slot = m_scalarSlots[i];
            if (slot == 0) {
                const quint64 index = push(at);
                m_scalarSlots[i] = slotOf(hash, index);
                ++m_scalarCount;
                return index;
            }
            if ((slot ^ hash) >> 32 != 0)
                continue;
            const quint64 index = (slot & 0xffffffffULL) - 1;
            if (lengthOf(index, at) == length && memcmp(m_pool.constData() + m_objects[index].at, bytes, size_t(length)) == 0) {
                m_pool.truncate(at);
                return index;
            }
        }
    }

    std::optional<quint64> string(const QString &text)
    {
        // constData, not utf16: that copies a literal to end it with a NUL.
        const char16_t *units = reinterpret_cast<const char16_t *>(text.constData());
        const qsizetype size = text.size();
        bool ascii = true;
        for (qsizetype i = 0; i < size; ++i) {
            if (units[i] == 0) {
                fail(u"property list strings cannot contain NUL characters"_s);
                return std::nullopt;
            }
            ascii = ascii && units[i] < 0x80;
        }
        const qsizetype at = m_pool.size();
        header(ascii ? 0x5 : 0x6, quint64(size));
        const qsizetype start = m_pool.size();
        m_pool.resize(start + (ascii ? size : size * 2));
        char *out = m_pool.data() + start;
        if (ascii) {
            for (qsizetype i = 0; i < size; ++i)
                out[i] = char(units[i]);
        } else {
            qToBigEndian<quint16>(units, size, out);
        }
        return scalar(at);
    }

    quint64 arrayHeader(quint64 count)
    {
        const quint64 index = container(0xa, count);
        if (m_reserved)
            return index;
        // Each item is an object of its own or a reference to one, and most hold references
        // in turn: room made for them at once spares copying all gathered before at each
        // growth, which for a large archive's list of objects is most of the work.
        makeRoom(m_objects, size_t(count) * 2);
        makeRoom(m_refs, size_t(count) * 4);
        return index;
    }

    quint64 container(int type, quint64 count)
    {
        const qsizetype at = m_pool.size();
        header(type, count);
        return push(at);
    }

    void setRefs(quint64 index, const std::vector<quint64> &refs)
    {
        m_objects[index].refsAt = m_refs.size();
        m_objects[index].refCount = refs.size();
        for (const quint64 ref : refs)
            m_refs.push_back(quint32(ref));
        m_last = index;
    }

    template<typename Vector>
    static void makeRoom(Vector &items, size_t more)
    {
        const size_t needed = items.size() + more;
        if (needed > items.capacity())
            items.reserve(std::max(needed, items.capacity() * 2));
    }

    // The references of the container being written at the depth, kept from one container
    // to the next so that each costs no allocation.
    std::vector<quint64> &refsAt(int depth)
    {
        if (m_refsByDepth.size() <= size_t(depth))
            m_refsByDepth.resize(size_t(depth) + 1);
        std::vector<quint64> &refs = m_refsByDepth[size_t(depth)];
        refs.clear();
        return refs;
    }

    template<typename Map>
    bool dictionary(const Map &map, int depth)
    {
        if (!depthAllowed(depth + 1, m_error))
            return false;
        const quint64 index = container(0xd, quint64(map.size()));
        std::vector<quint64> &refs = refsAt(depth);
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            const auto key = string(it.key());
            if (!key)
                return false;
            refs.push_back(*key);
        }
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            if (!add(it.value(), depth + 1))
                return false;
            refs.push_back(m_last);
        }
        setRefs(index, refs);
        return true;
    }

    template<typename List>
    bool array(const List &list, int depth)
    {
        if (!depthAllowed(depth + 1, m_error))
            return false;
        const quint64 index = arrayHeader(quint64(list.size()));
        std::vector<quint64> &refs = refsAt(depth);
        for (const auto &item : list) {
            bool added;
            if constexpr (std::is_same_v<std::decay_t<decltype(item)>, QVariant>)
                added = add(item, depth + 1);
            else
                added = add(QVariant(item), depth + 1);
            if (!added)
                return false;
            refs.push_back(m_last);
        }
        setRefs(index, refs);
        return true;
    }

    QString *m_error = nullptr;
    Pool m_pool;
    // Large buffers, on huge pages when the list is large.
    std::vector<Object, HugePages::Allocator<Object>> m_objects;
    // Object numbers, which stay below 2^32.
    std::vector<quint32, HugePages::Allocator<quint32>> m_refs;
    std::vector<quint64> m_scalarSlots;
    size_t m_scalarCount = 0;
    // A deque: deeper levels added keep the shallower ones where they are.
    std::deque<std::vector<quint64>> m_refsByDepth;
    // Object number plus one by UID, zero where the UID is not stored yet.
    static constexpr quint64 MaxNumberedUid = 1 << 24;
    std::vector<quint64> m_uids;
    quint64 m_last = 0;
    // Room was made for the whole list at once, so that a container no longer makes room
    // for what its items may add.
    bool m_reserved = false;
};

} // namespace

namespace PropertyListBinary {

bool isBinary(QByteArrayView data)
{
    return data.startsWith("bplist00");
}

std::optional<QVariant> read(QByteArrayView data, const PropertyListLimits &limits, QString *error)
{
    return Reader(data, limits).run(error);
}

QByteArray write(const QVariant &value, QString *error)
{
    BinaryWriter writer(error);
    return writer.add(value, 0) ? writer.finish() : QByteArray();
}

struct Writer::State
{
    explicit State(QString *error)
        : writer(error)
    {
    }

    BinaryWriter writer;
};

Writer::Writer(QString *error)
    : d(std::make_unique<State>(error))
{
}

Writer::~Writer() = default;

std::optional<quint64> Writer::value(const QVariant &value)
{
    if (!d->writer.add(value, 0))
        return std::nullopt;
    return d->writer.last();
}

std::optional<quint64> Writer::string(const QString &text)
{
    return d->writer.string(text);
}

quint64 Writer::integer(qint64 value)
{
    return d->writer.signedInteger(value);
}

quint64 Writer::real(double value)
{
    return d->writer.realNumber(value);
}

quint64 Writer::boolean(bool value)
{
    return d->writer.boolean(value);
}

quint64 Writer::uid(quint64 value)
{
    return d->writer.uid(value);
}

quint64 Writer::array(quint64 count)
{
    return d->writer.arrayHeader(count);
}

quint64 Writer::dictionary(quint64 count)
{
    return d->writer.container(0xd, count);
}

void Writer::setReferences(quint64 container, const std::vector<quint64> &references)
{
    d->writer.setRefs(container, references);
}

void Writer::reserve(quint64 objects, quint64 references, quint64 bytes)
{
    d->writer.reserve(objects, references, bytes);
}

QByteArray Writer::finish()
{
    return d->writer.finish();
}

Document::Document(QByteArrayView data, const PropertyListLimits &limits)
    : d(std::make_unique<Reader>(data, limits))
{
}

Document::~Document() = default;

bool Document::open(QString *error)
{
    return d->check(error);
}

quint64 Document::root() const
{
    return d->root();
}

Document::Kind Document::kind(quint64 object) const
{
    return d->kind(object);
}

quint64 Document::count(quint64 array) const
{
    return d->count(array);
}

quint64 Document::item(quint64 array, quint64 i) const
{
    return d->item(array, i);
}

std::optional<quint64> Document::find(quint64 dictionary, QStringView key) const
{
    return d->find(dictionary, key);
}

quint64 Document::uid(quint64 object) const
{
    return d->uid(object);
}

QVariant Document::value(quint64 object)
{
    return d->value(object);
}

} // namespace PropertyListBinary
