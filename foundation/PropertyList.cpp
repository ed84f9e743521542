#include "foundation/PropertyList.h"

#include "foundation/Logging.h"

#include <QDateTime>
#include <QFile>
#include <QSaveFile>
#include <QTimeZone>
#include <QtEndian>

#include <plist/plist.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <unordered_map>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// Seconds between the Unix epoch and the property-list epoch (2001-01-01 UTC).
constexpr qint64 kEpochOffset = 978307200;

struct PlistFree
{
    void operator()(plist_t node) const { plist_free(node); }
};
using PlistPtr = std::unique_ptr<void, PlistFree>;

// Seconds since the property-list epoch as a UTC date, to the millisecond.
std::optional<QDateTime> dateFromSeconds(double seconds)
{
    const double msecs = std::round((seconds + double(kEpochOffset)) * 1000.0);
    // QDateTime's own range is far wider; this keeps the conversion defined.
    if (!std::isfinite(msecs) || std::fabs(msecs) > 1e17)
        return std::nullopt;
    return QDateTime::fromMSecsSinceEpoch(qint64(msecs), QTimeZone::utc());
}

void setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

// --- Reading ------------------------------------------------------------------------
// Binary lists are read here rather than by libplist: libplist parses every shared
// reference anew, recurses per level, asserts on some malformed keys and reaches array
// and dictionary items by walking from the first one. XML is parsed by libplist and read
// through its nodes.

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

class BinaryReader
{
public:
    BinaryReader(const QByteArray &data, const PropertyList::Limits &limits)
        : m_data(reinterpret_cast<const uchar *>(data.constData())), m_size(quint64(data.size())),
          m_limits(limits)
    {
    }

    std::optional<QVariant> run(QString *error)
    {
        if (m_size < 8 + 32) {
            setError(error, u"binary property list is truncated"_s);
            return std::nullopt;
        }
        const uchar *trailer = m_data + m_size - 32;
        m_offsetSize = trailer[6];
        m_refSize = trailer[7];
        m_count = readBigEndian(trailer + 8, 8);
        const quint64 root = readBigEndian(trailer + 16, 8);
        m_tableOffset = readBigEndian(trailer + 24, 8);
        if (m_offsetSize < 1 || m_offsetSize > 8 || m_refSize < 1 || m_refSize > 8 || m_count == 0
            || root >= m_count || m_tableOffset < 9 || m_tableOffset > m_size - 32
            || m_count > quint64(m_limits.maxObjects)
            || m_count > (m_size - 32 - m_tableOffset) / m_offsetSize) {
            setError(error, u"binary property list has a damaged trailer"_s);
            return std::nullopt;
        }
        m_state.assign(m_count, 0);
        m_depth.assign(m_count, 0);
        m_expanded.assign(m_count, 0);
        m_bytes.assign(m_count, 0);
        m_values.resize(m_count);
        if (!walk(root, error))
            return std::nullopt;
        return m_values[root];
    }

private:
    struct Object
    {
        quint64 at = 0;
        int type = 0;
        quint64 length = 0;
        quint64 refsAt = 0;
        quint64 refCount = 0;
        quint64 payloadAt = 0;
        quint64 payload = 0; // bytes of a string or data leaf
    };

    quint64 offsetOf(quint64 index) const
    {
        return readBigEndian(m_data + m_tableOffset + index * m_offsetSize, m_offsetSize);
    }

    quint64 refAt(const Object &object, quint64 i) const
    {
        return readBigEndian(m_data + object.refsAt + i * m_refSize, m_refSize);
    }

    // Reads an object's header; containers give their references, leaves their size.
    bool describe(quint64 index, Object &object) const
    {
        const quint64 at = offsetOf(index);
        if (at < 8 || at >= m_tableOffset)
            return false;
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

    // The bytes of a fixed-size leaf after its marker, or null when they overrun.
    const uchar *fixed(const Object &object, quint64 bytes) const
    {
        return object.at + 1 + bytes <= m_tableOffset ? m_data + object.at + 1 : nullptr;
    }

    std::optional<QVariant> leaf(const Object &object) const
    {
        const uchar marker = m_data[object.at];
        const int info = marker & 0x0f;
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
                return low <= quint64(std::numeric_limits<qint64>::max()) ? QVariant(qint64(low))
                                                                          : QVariant(low);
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
            return QVariant(QByteArray(reinterpret_cast<const char *>(m_data + object.payloadAt),
                                       qsizetype(object.payload)));
        case 0x5:
            return QVariant(QString::fromLatin1(reinterpret_cast<const char *>(m_data + object.payloadAt),
                                                qsizetype(object.payload)));
        case 0x6: {
            QString text(qsizetype(object.length), Qt::Uninitialized);
            qFromBigEndian<quint16>(m_data + object.payloadAt, qsizetype(object.length), text.data());
            return QVariant(text);
        }
        case 0x7:
            return QVariant(QString::fromUtf8(reinterpret_cast<const char *>(m_data + object.payloadAt),
                                              qsizetype(object.payload)));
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

    std::optional<QVariant> container(const Object &object) const
    {
        if (object.type != 0xd) {
            QVariantList list;
            list.reserve(qsizetype(object.refCount));
            for (quint64 i = 0; i < object.refCount; ++i)
                list.append(m_values[refAt(object, i)]);
            return QVariant(list);
        }
        QVariantMap map;
        const quint64 count = object.refCount / 2;
        for (quint64 i = 0; i < count; ++i) {
            const QVariant &key = m_values[refAt(object, i)];
            if (key.typeId() != QMetaType::QString)
                return std::nullopt;
            map.insert(key.toString(), m_values[refAt(object, count + i)]);
        }
        return QVariant(map);
    }

    // Depth-first over the references, without recursion: refuses cycles, measures depth
    // and the size the list would have with every shared reference expanded, and reads
    // each object once after its children.
    bool walk(quint64 root, QString *error)
    {
        struct Frame
        {
            quint64 index;
            Object object;
            quint64 next = 0;
        };
        const qint64 maxExpanded = m_limits.maxObjects;
        const quint64 maxBytes = quint64(m_limits.maxBytes) * 2;
        std::vector<Frame> stack;
        auto enter = [&](quint64 index) -> bool {
            Frame frame{index, {}, 0};
            if (!describe(index, frame.object)) {
                setError(error, u"binary property list has a damaged object"_s);
                return false;
            }
            m_state[index] = 1;
            stack.push_back(frame);
            return true;
        };
        if (!enter(root))
            return false;
        while (!stack.empty()) {
            Frame &top = stack.back();
            if (top.next < top.object.refCount) {
                const quint64 child = refAt(top.object, top.next);
                ++top.next;
                if (child >= m_count) {
                    setError(error, u"binary property list refers to a missing object"_s);
                    return false;
                }
                if (m_state[child] == 1) {
                    setError(error, u"binary property list contains a cycle"_s);
                    return false;
                }
                if (m_state[child] == 0 && !enter(child))
                    return false;
                continue;
            }
            const Frame done = top;
            stack.pop_back();
            int depth = 0;
            qint64 expanded = 1;
            quint64 bytes = done.object.payload + 1;
            for (quint64 i = 0; i < done.object.refCount; ++i) {
                const quint64 child = refAt(done.object, i);
                depth = std::max(depth, m_depth[child]);
                expanded = std::min(expanded + m_expanded[child], maxExpanded + 1);
                bytes = std::min(bytes + m_bytes[child], maxBytes + 1);
            }
            const bool isContainer = done.object.type >= 0xa && done.object.type <= 0xd;
            if (isContainer)
                ++depth;
            if (depth > m_limits.maxDepth) {
                setError(error, u"property list is nested too deeply"_s);
                return false;
            }
            if (expanded > maxExpanded || bytes > maxBytes) {
                setError(error, u"property list expands beyond the size limit"_s);
                return false;
            }
            auto value = isContainer ? container(done.object) : leaf(done.object);
            if (!value) {
                setError(error, isContainer
                                    ? u"binary property list has a key that is not a string"_s
                                    : u"binary property list has a damaged value"_s);
                return false;
            }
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
    const PropertyList::Limits &m_limits;
    int m_offsetSize = 0;
    int m_refSize = 0;
    quint64 m_count = 0;
    quint64 m_tableOffset = 0;
    std::vector<quint8> m_state; // 0 unread, 1 being read, 2 read
    std::vector<int> m_depth;
    std::vector<qint64> m_expanded;
    std::vector<quint64> m_bytes;
    std::vector<QVariant> m_values;
};

bool checkXmlDepth(const QByteArray &data, int maxDepth, QString *error)
{
    int depth = 0;
    const char *p = data.constData();
    const char *end = p + data.size();
    while ((p = static_cast<const char *>(memchr(p, '<', size_t(end - p))))) {
        ++p;
        const auto startsWith = [&](const char *word, size_t n) {
            return size_t(end - p) >= n && memcmp(p, word, n) == 0;
        };
        if (startsWith("dict>", 5) || startsWith("array>", 6)) {
            if (++depth > maxDepth) {
                setError(error, u"property list is nested too deeply"_s);
                return false;
            }
        } else if (startsWith("/dict>", 6) || startsWith("/array>", 7)) {
            --depth;
        }
    }
    return true;
}

// --- libplist nodes to QVariant ------------------------------------------------------

// libplist's getter splits the seconds into two int32 values, losing range and the sign
// of fractions before 2001, so the stored double is read from the node's binary form.
double dateSeconds(plist_t node)
{
    char *bin = nullptr;
    uint32_t length = 0;
    plist_to_bin(node, &bin, &length);
    double seconds = std::numeric_limits<double>::quiet_NaN();
    if (bin && length >= 17 && uchar(bin[8]) == 0x33) {
        const quint64 bits = readBigEndian(reinterpret_cast<const uchar *>(bin) + 9, 8);
        memcpy(&seconds, &bits, sizeof seconds);
    }
    plist_to_bin_free(bin);
    return seconds;
}

bool isUnsignedBeyondInt64(plist_t node, quint64 value)
{
    if (value <= quint64(std::numeric_limits<qint64>::max()))
        return false;
    // libplist keeps no sign; a node read as a 128-bit (unsigned) integer differs in
    // width from one made by plist_new_uint, which is how the two are told apart.
    PlistPtr probe(plist_new_uint(value));
    return !plist_compare_node_value(node, probe.get());
}

std::optional<QVariant> toVariant(plist_t node, int depth, QString *error)
{
    if (depth > 1024) {
        setError(error, u"property list is nested too deeply"_s);
        return std::nullopt;
    }
    switch (plist_get_node_type(node)) {
    case PLIST_DICT: {
        QVariantMap map;
        plist_dict_iter it = nullptr;
        plist_dict_new_iter(node, &it);
        for (;;) {
            char *key = nullptr;
            plist_t value = nullptr;
            plist_dict_next_item(node, it, &key, &value);
            if (!value) {
                free(key);
                break;
            }
            const QString name = QString::fromUtf8(key);
            free(key);
            auto converted = toVariant(value, depth + 1, error);
            if (!converted) {
                free(it);
                return std::nullopt;
            }
            map.insert(name, std::move(*converted));
        }
        free(it);
        return QVariant(map);
    }
    case PLIST_ARRAY: {
        const uint32_t size = plist_array_get_size(node);
        QVariantList list;
        list.reserve(qsizetype(size));
        for (uint32_t i = 0; i < size; ++i) {
            auto converted = toVariant(plist_array_get_item(node, i), depth + 1, error);
            if (!converted)
                return std::nullopt;
            list.append(std::move(*converted));
        }
        return QVariant(list);
    }
    case PLIST_STRING:
    case PLIST_KEY: {
        uint64_t length = 0;
        const char *text = plist_get_string_ptr(node, &length);
        return QVariant(QString::fromUtf8(text, qsizetype(length)));
    }
    case PLIST_BOOLEAN: {
        uint8_t value = 0;
        plist_get_bool_val(node, &value);
        return QVariant(value != 0);
    }
    case PLIST_UINT: {
        uint64_t value = 0;
        plist_get_uint_val(node, &value);
        if (isUnsignedBeyondInt64(node, value))
            return QVariant(quint64(value));
        return QVariant(qint64(value));
    }
    case PLIST_REAL: {
        double value = 0;
        plist_get_real_val(node, &value);
        return QVariant(value);
    }
    case PLIST_DATE: {
        if (auto when = dateFromSeconds(dateSeconds(node)))
            return QVariant(*when);
        setError(error, u"property list holds a date out of range"_s);
        return std::nullopt;
    }
    case PLIST_DATA: {
        uint64_t length = 0;
        const char *bytes = plist_get_data_ptr(node, &length);
        return QVariant(QByteArray(bytes, qsizetype(length)));
    }
    case PLIST_UID: {
        uint64_t value = 0;
        plist_get_uid_val(node, &value);
        return QVariant::fromValue(PlistUid{value});
    }
    case PLIST_NONE:
        break;
    }
    setError(error, u"property list holds a value of unknown type"_s);
    return std::nullopt;
}


// --- Writing ------------------------------------------------------------------------
// Binary lists are written here (libplist's binary writer slows down badly on large
// lists); XML is that binary form turned to XML by libplist.

class BinaryWriter
{
public:
    std::optional<QByteArray> run(const QVariant &value, QString *error)
    {
        m_error = error;
        if (!add(value, 0))
            return std::nullopt;
        const quint64 count = m_objects.size();
        const int refSize = bytesFor(count);
        QByteArray out("bplist00");
        std::vector<quint64> offsets;
        offsets.reserve(count);
        for (const Object &object : m_objects) {
            offsets.push_back(quint64(out.size()));
            out.append(object.bytes);
            for (quint64 ref : object.refs)
                appendBigEndian(out, ref, refSize);
        }
        const quint64 tableOffset = quint64(out.size());
        const int offsetSize = bytesFor(tableOffset);
        for (quint64 offset : offsets)
            appendBigEndian(out, offset, offsetSize);
        out.append(QByteArray(6, '\0'));
        out.append(char(offsetSize));
        out.append(char(refSize));
        appendBigEndian(out, count, 8);
        appendBigEndian(out, 0, 8);
        appendBigEndian(out, tableOffset, 8);
        return out;
    }

private:
    struct Object
    {
        QByteArray bytes; // a leaf whole, or a container's marker and count
        std::vector<quint64> refs;
    };

    static int bytesFor(quint64 value)
    {
        if (value <= 0xff)
            return 1;
        if (value <= 0xffff)
            return 2;
        return value <= 0xffffffffULL ? 4 : 8;
    }

    static void appendBigEndian(QByteArray &out, quint64 value, int size)
    {
        for (int i = size - 1; i >= 0; --i)
            out.append(char(quint8(value >> (8 * i))));
    }

    static QByteArray integer(quint64 value)
    {
        const int size = bytesFor(value);
        QByteArray bytes(1, char(0x10 | (size == 1 ? 0 : size == 2 ? 1 : size == 4 ? 2 : 3)));
        appendBigEndian(bytes, value, size);
        return bytes;
    }

    static QByteArray header(int type, quint64 length)
    {
        if (length < 15)
            return QByteArray(1, char((type << 4) | int(length)));
        return QByteArray(1, char((type << 4) | 0x0f)) + integer(length);
    }

    static QByteArray real(double value)
    {
        quint64 bits;
        memcpy(&bits, &value, sizeof bits);
        QByteArray bytes(1, char(0x23));
        appendBigEndian(bytes, bits, 8);
        return bytes;
    }

    bool fail(const QString &text)
    {
        setError(m_error, text);
        return false;
    }

    quint64 push(QByteArray bytes)
    {
        m_objects.push_back(Object{std::move(bytes), {}});
        return m_objects.size() - 1;
    }

    // Equal scalars are stored once, as other writers do.
    quint64 scalar(QByteArray bytes)
    {
        const auto it = m_scalars.find(bytes);
        if (it != m_scalars.end())
            return it->second;
        const quint64 index = push(bytes);
        m_scalars.emplace(std::move(bytes), index);
        return index;
    }

    // FNV-1a: the encoded scalars are short, and Qt's seeded hash costs more here.
    struct ScalarHash
    {
        size_t operator()(const QByteArray &bytes) const
        {
            quint64 hash = 14695981039346656037ULL;
            for (char c : bytes)
                hash = (hash ^ quint8(c)) * 1099511628211ULL;
            return size_t(hash);
        }
    };

    std::optional<quint64> string(const QString &text)
    {
        if (text.contains(QChar(0))) {
            fail(u"property list strings cannot contain NUL characters"_s);
            return std::nullopt;
        }
        const bool ascii = std::all_of(text.cbegin(), text.cend(),
                                       [](QChar c) { return c.unicode() < 0x80; });
        QByteArray bytes = header(ascii ? 0x5 : 0x6, quint64(text.size()));
        if (ascii) {
            bytes.append(text.toLatin1());
        } else {
            for (QChar c : text)
                appendBigEndian(bytes, c.unicode(), 2);
        }
        return scalar(bytes);
    }

    template<typename Map>
    bool dictionary(const Map &map, int depth)
    {
        const quint64 index = push(header(0xd, quint64(map.size())));
        std::vector<quint64> keys;
        std::vector<quint64> values;
        keys.reserve(size_t(map.size()));
        values.reserve(size_t(map.size()));
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            const auto key = string(it.key());
            if (!key)
                return false;
            keys.push_back(*key);
        }
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            if (!add(it.value(), depth + 1))
                return false;
            values.push_back(m_last);
        }
        keys.insert(keys.end(), values.begin(), values.end());
        m_objects[index].refs = std::move(keys);
        m_last = index;
        return true;
    }

    template<typename List>
    bool array(const List &list, int depth)
    {
        const quint64 index = push(header(0xa, quint64(list.size())));
        std::vector<quint64> refs;
        refs.reserve(size_t(list.size()));
        for (const auto &item : list) {
            if (!add(QVariant(item), depth + 1))
                return false;
            refs.push_back(m_last);
        }
        m_objects[index].refs = std::move(refs);
        m_last = index;
        return true;
    }

    // Adds the value's objects; m_last is then the value's index.
    bool add(const QVariant &value, int depth)
    {
        if (depth > 1024)
            return fail(u"value is nested too deeply for a property list"_s);
        const int type = value.typeId();
        if (type == qMetaTypeId<PlistUid>()) {
            const quint64 uid = value.value<PlistUid>().value;
            const int size = bytesFor(uid);
            QByteArray bytes(1, char(0x80 | (size - 1)));
            appendBigEndian(bytes, uid, size);
            m_last = scalar(bytes);
            return true;
        }
        switch (type) {
        case QMetaType::QVariantMap:
            return dictionary(value.toMap(), depth);
        case QMetaType::QVariantHash:
            return dictionary(value.toHash(), depth);
        case QMetaType::QVariantList:
            return array(value.toList(), depth);
        case QMetaType::QStringList:
            return array(value.toStringList(), depth);
        case QMetaType::QString: {
            const auto index = string(value.toString());
            if (!index)
                return false;
            m_last = *index;
            return true;
        }
        case QMetaType::QByteArray: {
            const QByteArray data = value.toByteArray();
            m_last = push(header(0x4, quint64(data.size())) + data);
            return true;
        }
        case QMetaType::Bool:
            m_last = scalar(QByteArray(1, value.toBool() ? '\x09' : '\x08'));
            return true;
        case QMetaType::Char:
        case QMetaType::SChar:
        case QMetaType::Short:
        case QMetaType::Int:
        case QMetaType::Long:
        case QMetaType::LongLong: {
            const qint64 v = value.toLongLong();
            // Negative numbers take all eight bytes, as readers sign-extend only those.
            QByteArray bytes = v >= 0 ? integer(quint64(v)) : QByteArray(1, '\x13');
            if (v < 0)
                appendBigEndian(bytes, quint64(v), 8);
            m_last = scalar(bytes);
            return true;
        }
        case QMetaType::UChar:
        case QMetaType::UShort:
        case QMetaType::UInt:
        case QMetaType::ULong:
        case QMetaType::ULongLong: {
            const quint64 v = value.toULongLong();
            QByteArray bytes = integer(v);
            if (v > quint64(std::numeric_limits<qint64>::max())) {
                // Beyond the signed range: a 128-bit integer, as other writers store it.
                bytes = QByteArray(1, '\x14') + QByteArray(8, '\0');
                appendBigEndian(bytes, v, 8);
            }
            m_last = scalar(bytes);
            return true;
        }
        case QMetaType::Float:
        case QMetaType::Double:
            m_last = scalar(real(value.toDouble()));
            return true;
        case QMetaType::QDateTime: {
            const QDateTime when = value.toDateTime();
            if (!when.isValid())
                return fail(u"an invalid date cannot be stored in a property list"_s);
            QByteArray bytes = real(double(when.toMSecsSinceEpoch()) / 1000.0 - double(kEpochOffset));
            bytes[0] = '\x33';
            m_last = push(bytes);
            return true;
        }
        default:
            break;
        }
        return fail(u"a value of type %1 cannot be stored in a property list"_s.arg(
            value.isValid() ? QString::fromLatin1(value.typeName()) : u"null"_s));
    }

    QString *m_error = nullptr;
    std::vector<Object> m_objects;
    std::unordered_map<QByteArray, quint64, ScalarHash> m_scalars;
    quint64 m_last = 0;
};

bool readSettings(QIODevice &device, QSettings::SettingsMap &map)
{
    const QByteArray data = device.readAll();
    if (data.trimmed().isEmpty())
        return true;
    QString error;
    const auto value = PropertyList::fromData(data, &error);
    if (!value || value->typeId() != QMetaType::QVariantMap) {
        qCWarning(lcFoundation) << "settings file is not a property-list dictionary:"
                                << (value ? u"not a dictionary"_s : error);
        return false;
    }
    map = value->toMap();
    return true;
}

bool writeSettings(QIODevice &device, const QSettings::SettingsMap &map)
{
    QVariantMap stored;
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        if (it.value().isValid())
            stored.insert(it.key(), it.value());
    }
    QString error;
    const QByteArray xml = PropertyList::toXml(stored, &error);
    if (xml.isEmpty()) {
        qCWarning(lcFoundation) << "settings could not be written:" << error;
        return false;
    }
    return device.write(xml) == xml.size();
}

} // namespace

std::optional<QVariant> PropertyList::fromData(const QByteArray &data, QString *error,
                                               const Limits &limits)
{
    if (data.isEmpty()) {
        setError(error, u"property list is empty"_s);
        return std::nullopt;
    }
    if (data.size() > limits.maxBytes || quint64(data.size()) > std::numeric_limits<uint32_t>::max()) {
        setError(error, u"property list is larger than the size limit"_s);
        return std::nullopt;
    }
    if (plist_is_binary(data.constData(), uint32_t(data.size())))
        return BinaryReader(data, limits).run(error);
    if (!checkXmlDepth(data, limits.maxDepth, error))
        return std::nullopt;
    plist_t root = nullptr;
    plist_from_xml(data.constData(), uint32_t(data.size()), &root);
    PlistPtr owner(root);
    if (!root) {
        setError(error, u"property list is not well-formed XML"_s);
        return std::nullopt;
    }
    return toVariant(root, 0, error);
}

QByteArray PropertyList::toXml(const QVariant &value, QString *error)
{
    const auto binary = BinaryWriter().run(value, error);
    if (!binary)
        return {};
    plist_t root = nullptr;
    plist_from_bin(binary->constData(), uint32_t(binary->size()), &root);
    PlistPtr owner(root);
    char *xml = nullptr;
    uint32_t length = 0;
    if (root)
        plist_to_xml(root, &xml, &length);
    QByteArray bytes(xml, qsizetype(length));
    plist_to_xml_free(xml);
    if (bytes.isEmpty())
        setError(error, u"property list could not be written as XML"_s);
    return bytes;
}

QByteArray PropertyList::toBinary(const QVariant &value, QString *error)
{
    return BinaryWriter().run(value, error).value_or(QByteArray());
}

std::optional<QVariant> PropertyList::readFile(const QString &path, QString *error,
                                               const Limits &limits)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        setError(error, u"cannot open %1: %2"_s.arg(path, file.errorString()));
        return std::nullopt;
    }
    if (file.size() > limits.maxBytes) {
        setError(error, u"%1 is larger than the size limit"_s.arg(path));
        return std::nullopt;
    }
    const QByteArray data = file.readAll();
    QString why;
    auto value = fromData(data, &why, limits);
    if (!value)
        setError(error, u"%1: %2"_s.arg(path, why));
    return value;
}

bool PropertyList::writeFile(const QString &path, const QVariant &value, Format format,
                             QString *error)
{
    QString why;
    const QByteArray bytes = format == Format::Xml ? toXml(value, &why) : toBinary(value, &why);
    if (bytes.isEmpty()) {
        setError(error, why);
        return false;
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        setError(error, u"cannot write %1: %2"_s.arg(path, file.errorString()));
        return false;
    }
    return true;
}

QSettings::Format PropertyList::settingsFormat()
{
    static const QSettings::Format format =
        QSettings::registerFormat(u"plist"_s, readSettings, writeSettings);
    return format;
}
