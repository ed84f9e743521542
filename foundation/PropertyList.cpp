#include "foundation/PropertyList.h"

#include "foundation/Logging.h"

#include <QDateTime>
#include <QFile>
#include <QSaveFile>
#include <QTimeZone>
#include <QtEndian>

#include <plist/plist.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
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

void setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

// --- Checks made before libplist sees the data --------------------------------------
// libplist parses every reference of a binary list anew and recurses per level, so a
// small file with shared references or deep nesting could exhaust memory or stack.

quint64 readBigEndian(const uchar *p, int size)
{
    quint64 v = 0;
    for (int i = 0; i < size; ++i)
        v = (v << 8) | p[i];
    return v;
}

class BinaryCheck
{
public:
    BinaryCheck(const QByteArray &data, const PropertyList::Limits &limits)
        : m_data(reinterpret_cast<const uchar *>(data.constData())), m_size(quint64(data.size())),
          m_limits(limits)
    {
    }

    bool run(QString *error)
    {
        if (m_size < 8 + 32) {
            setError(error, u"binary property list is truncated"_s);
            return false;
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
            return false;
        }
        m_state.assign(m_count, 0);
        m_depth.assign(m_count, 0);
        m_expanded.assign(m_count, 0);
        m_bytes.assign(m_count, 0);
        return walk(root, error);
    }

private:
    struct Object
    {
        quint64 refsAt = 0;
        quint64 refCount = 0;
        quint64 payload = 0; // bytes of a string or data leaf
    };

    quint64 offsetOf(quint64 index) const
    {
        return readBigEndian(m_data + m_tableOffset + index * m_offsetSize, m_offsetSize);
    }

    // Reads an object's header; containers give their references, leaves their size.
    bool describe(quint64 index, Object &object) const
    {
        const quint64 at = offsetOf(index);
        if (at < 8 || at >= m_tableOffset)
            return false;
        const uchar marker = m_data[at];
        const int type = marker >> 4;
        quint64 length = marker & 0x0f;
        quint64 next = at + 1;
        const bool sized = type == 0x4 || type == 0x5 || type == 0x6 || type == 0x7 || type == 0xa
                           || type == 0xb || type == 0xc || type == 0xd;
        if (sized && length == 0x0f) {
            if (next >= m_tableOffset || (m_data[next] >> 4) != 0x1)
                return false;
            const int bytes = 1 << (m_data[next] & 0x0f);
            if (bytes > 8 || next + 1 + quint64(bytes) > m_tableOffset)
                return false;
            length = readBigEndian(m_data + next + 1, bytes);
            next += 1 + quint64(bytes);
        }
        if (type >= 0xa && type <= 0xd) {
            const quint64 refs = type == 0xd ? length * 2 : length;
            if (length > m_size || refs > (m_tableOffset - next) / m_refSize)
                return false;
            object.refsAt = next;
            object.refCount = refs;
        } else if (sized) {
            object.payload = type == 0x6 ? length * 2 : length;
            if (length > m_size || object.payload > m_tableOffset - next)
                return false;
        }
        return true;
    }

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
                const quint64 child = readBigEndian(
                    m_data + top.object.refsAt + top.next * m_refSize, m_refSize);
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
            // All children done: fold their figures into this object.
            const Frame done = top;
            stack.pop_back();
            int depth = 0;
            qint64 expanded = 1;
            quint64 bytes = done.object.payload + 1;
            for (quint64 i = 0; i < done.object.refCount; ++i) {
                const quint64 child = readBigEndian(
                    m_data + done.object.refsAt + i * m_refSize, m_refSize);
                depth = std::max(depth, m_depth[child]);
                expanded = std::min(expanded + m_expanded[child], maxExpanded + 1);
                bytes = std::min(bytes + m_bytes[child], maxBytes + 1);
            }
            if (done.object.refsAt != 0)
                ++depth;
            if (depth > m_limits.maxDepth) {
                setError(error, u"property list is nested too deeply"_s);
                return false;
            }
            if (expanded > maxExpanded || bytes > maxBytes) {
                setError(error, u"property list expands beyond the size limit"_s);
                return false;
            }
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
    std::vector<quint8> m_state;
    std::vector<int> m_depth;
    std::vector<qint64> m_expanded;
    std::vector<quint64> m_bytes;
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
        const double seconds = dateSeconds(node);
        const double msecs = std::round((seconds + double(kEpochOffset)) * 1000.0);
        // QDateTime's own range is far wider; this keeps the conversion defined.
        if (!std::isfinite(msecs) || std::fabs(msecs) > 1e17) {
            setError(error, u"property list holds a date out of range"_s);
            return std::nullopt;
        }
        return QVariant(QDateTime::fromMSecsSinceEpoch(qint64(msecs), QTimeZone::utc()));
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

// --- QVariant to libplist nodes ------------------------------------------------------

PlistPtr nodeFromXmlSnippet(const QByteArray &xml)
{
    plist_t node = nullptr;
    plist_from_xml(xml.constData(), uint32_t(xml.size()), &node);
    return PlistPtr(node);
}

PlistPtr dateNode(const QDateTime &when)
{
    const qint64 msecs = when.toMSecsSinceEpoch();
    const qint64 sec = (msecs >= 0 ? msecs / 1000 : -((-msecs + 999) / 1000)) - kEpochOffset;
    const qint64 usec = (msecs - (sec + kEpochOffset) * 1000) * 1000;
    if (sec >= std::numeric_limits<int32_t>::min() + 1 && sec < std::numeric_limits<int32_t>::max())
        return PlistPtr(plist_new_date(int32_t(sec), int32_t(usec)));
    // Outside libplist's 32-bit setter: build the node from a one-object binary list.
    const double seconds = double(sec) + double(usec) / 1e6;
    quint64 bits = 0;
    memcpy(&bits, &seconds, sizeof bits);
    QByteArray bin("bplist00\x33", 9);
    char be[8];
    qToBigEndian(bits, be);
    bin.append(be, 8);
    bin.append(char(8));
    const char trailer[32] = {0, 0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 1,
                              0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 17};
    bin.append(trailer, 32);
    plist_t node = nullptr;
    plist_from_bin(bin.constData(), uint32_t(bin.size()), &node);
    return PlistPtr(node);
}

PlistPtr toNode(const QVariant &value, int depth, QString *error);

PlistPtr stringNode(const QString &text, QString *error)
{
    if (text.contains(QChar(0))) {
        setError(error, u"property list strings cannot contain NUL characters"_s);
        return nullptr;
    }
    return PlistPtr(plist_new_string(text.toUtf8().constData()));
}

template<typename Map>
PlistPtr dictNode(const Map &map, int depth, QString *error)
{
    PlistPtr dict(plist_new_dict());
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        if (it.key().contains(QChar(0))) {
            setError(error, u"property list keys cannot contain NUL characters"_s);
            return nullptr;
        }
        PlistPtr child = toNode(it.value(), depth + 1, error);
        if (!child)
            return nullptr;
        plist_dict_set_item(dict.get(), it.key().toUtf8().constData(), child.release());
    }
    return dict;
}

template<typename List>
PlistPtr arrayNode(const List &list, int depth, QString *error)
{
    PlistPtr array(plist_new_array());
    for (const auto &item : list) {
        PlistPtr child = toNode(QVariant(item), depth + 1, error);
        if (!child)
            return nullptr;
        plist_array_append_item(array.get(), child.release());
    }
    return array;
}

PlistPtr toNode(const QVariant &value, int depth, QString *error)
{
    if (depth > 1024) {
        setError(error, u"value is nested too deeply for a property list"_s);
        return nullptr;
    }
    const int type = value.typeId();
    if (type == qMetaTypeId<PlistUid>())
        return PlistPtr(plist_new_uid(value.value<PlistUid>().value));
    switch (type) {
    case QMetaType::QVariantMap:
        return dictNode(value.toMap(), depth, error);
    case QMetaType::QVariantHash:
        return dictNode(value.toHash(), depth, error);
    case QMetaType::QVariantList:
        return arrayNode(value.toList(), depth, error);
    case QMetaType::QStringList:
        return arrayNode(value.toStringList(), depth, error);
    case QMetaType::QString:
        return stringNode(value.toString(), error);
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        return PlistPtr(plist_new_data(bytes.constData(), uint64_t(bytes.size())));
    }
    case QMetaType::Bool:
        return PlistPtr(plist_new_bool(value.toBool() ? 1 : 0));
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::Short:
    case QMetaType::Int:
    case QMetaType::Long:
    case QMetaType::LongLong:
        return PlistPtr(plist_new_uint(uint64_t(value.toLongLong())));
    case QMetaType::UChar:
    case QMetaType::UShort:
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::ULongLong: {
        const quint64 v = value.toULongLong();
        if (v <= quint64(std::numeric_limits<qint64>::max()))
            return PlistPtr(plist_new_uint(v));
        // Only a parsed node carries the unsigned 128-bit width libplist writes as such.
        return nodeFromXmlSnippet("<plist><integer>" + QByteArray::number(v)
                                  + "</integer></plist>");
    }
    case QMetaType::Float:
    case QMetaType::Double:
        return PlistPtr(plist_new_real(value.toDouble()));
    case QMetaType::QDateTime: {
        const QDateTime when = value.toDateTime();
        if (!when.isValid()) {
            setError(error, u"an invalid date cannot be stored in a property list"_s);
            return nullptr;
        }
        return dateNode(when);
    }
    default:
        break;
    }
    setError(error, u"a value of type %1 cannot be stored in a property list"_s.arg(
                        value.isValid() ? QString::fromLatin1(value.typeName()) : u"null"_s));
    return nullptr;
}

template<typename Writer, typename Free>
QByteArray serialise(const QVariant &value, QString *error, Writer write, Free release)
{
    PlistPtr root = toNode(value, 0, error);
    if (!root)
        return {};
    char *out = nullptr;
    uint32_t length = 0;
    write(root.get(), &out, &length);
    QByteArray bytes(out, qsizetype(length));
    release(out);
    if (bytes.isEmpty())
        setError(error, u"property list could not be written"_s);
    return bytes;
}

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
    const bool binary = plist_is_binary(data.constData(), uint32_t(data.size()));
    if (binary) {
        if (!BinaryCheck(data, limits).run(error))
            return std::nullopt;
    } else if (!checkXmlDepth(data, limits.maxDepth, error)) {
        return std::nullopt;
    }
    plist_t root = nullptr;
    if (binary)
        plist_from_bin(data.constData(), uint32_t(data.size()), &root);
    else
        plist_from_xml(data.constData(), uint32_t(data.size()), &root);
    PlistPtr owner(root);
    if (!root) {
        setError(error, binary ? u"binary property list is damaged"_s
                               : u"property list is not well-formed XML"_s);
        return std::nullopt;
    }
    return toVariant(root, 0, error);
}

QByteArray PropertyList::toXml(const QVariant &value, QString *error)
{
    return serialise(value, error, plist_to_xml, plist_to_xml_free);
}

QByteArray PropertyList::toBinary(const QVariant &value, QString *error)
{
    return serialise(value, error, plist_to_bin, plist_to_bin_free);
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
