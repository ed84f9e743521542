#include "foundation/plist/KeyedArchiver.h"

#include "foundation/numbers/Decimal.h"
#include "foundation/numbers/NumberVariant.h"
#include "foundation/plist/HugePages.h"
#include "foundation/plist/KeyedArchiveFormat.h"
#include "foundation/plist/OrderedDictionary.h"
#include "foundation/plist/PropertyListBinary.h"

#include <QHash>

#include <algorithm>
#include <bit>
#include <deque>
#include <numeric>
#include <vector>

using namespace Qt::StringLiterals;
using namespace KeyedArchiveFormat;

namespace {

// A block of records; a large one on huge pages.
template<typename T>
using Block = std::vector<T, HugePages::Allocator<T>>;

// Runs of records appended in blocks that stay where they are: the millions of records of a
// large archive are never copied to make room, and a run is read where it was put. Each
// block is twice the one before, so that a small archive takes little room and a large one
// few blocks.
template<typename T>
class Runs
{
public:
    static constexpr size_t FirstBlockSize = 1 << 10;

    template<typename It>
    const T *append(It first, It last)
    {
        const size_t count = size_t(std::distance(first, last));
        if (m_blocks.empty() || m_blocks.back().capacity() - m_blocks.back().size() < count) {
            const size_t size = m_blocks.empty() ? FirstBlockSize : m_blocks.back().capacity() * 2;
            m_blocks.emplace_back();
            m_blocks.back().reserve(std::max(size, count));
        }
        Block<T> &block = m_blocks.back();
        const size_t at = block.size();
        block.insert(block.end(), first, last);
        return block.data() + at;
    }

private:
    std::vector<Block<T>> m_blocks;
};

// Records by number, in blocks that stay where they are, each twice the one before: block k
// holds the records from FirstBlockSize * (2^k - 1) on.
template<typename T>
class Numbered
{
public:
    static constexpr size_t FirstBlockBits = 10;

    size_t size() const { return m_size; }
    T &operator[](size_t i)
    {
        const auto [block, at] = place(i);
        return m_blocks[block][at];
    }
    const T &operator[](size_t i) const
    {
        const auto [block, at] = place(i);
        return m_blocks[block][at];
    }

    void push_back(const T &value)
    {
        if (m_blocks.empty() || m_blocks.back().size() == blockSize(m_blocks.size() - 1)) {
            m_blocks.emplace_back();
            m_blocks.back().reserve(blockSize(m_blocks.size() - 1));
        }
        m_blocks.back().push_back(value);
        ++m_size;
    }

    template<typename F>
    void forEach(F f) const
    {
        for (const Block<T> &block : m_blocks) {
            for (const T &each : block)
                f(each);
        }
    }

private:
    static size_t blockSize(size_t k) { return size_t(1) << (FirstBlockBits + k); }

    // The block of the record and its place there.
    static std::pair<size_t, size_t> place(size_t i)
    {
        const size_t k = size_t(std::bit_width((i >> FirstBlockBits) + 1) - 1);
        return {k, i - (((size_t(1) << k) - 1) << FirstBlockBits)};
    }

    std::vector<Block<T>> m_blocks;
    size_t m_size = 0;
};

} // namespace

// The archive is gathered as flat records of the $objects entries and written once at the
// end: the binary list numbers its objects in the order of $objects, whose entries are
// finished only after the objects they refer to. The bytes are those of the archive's
// value tree written by PropertyList::toBinary.
struct KeyedArchiver::Private
{
    // One key of an entry's dictionary, by its number among the keys, and its value.
    struct Field
    {
        enum class Kind : quint8 { Uid, Integer, Real, Boolean, Uids, Leaf };
        quint32 key = 0;
        Kind kind = Kind::Uid;
        // The UID, integer, real's bits or boolean; the address of Uids in uidLists; or the
        // index of a Leaf in leaves.
        quint64 value = 0;
        quint64 count = 0;
    };

    // An entry of $objects: a dictionary of fields, or a plain value among the leaves.
    struct Entry
    {
        const Field *fields = nullptr;
        qsizetype fieldCount = -1;
        qsizetype leaf = -1;

        // An object's entry is reserved when it is begun and finished after its fields.
        bool finished() const { return fieldCount >= 0 || leaf >= 0; }
    };

    // The order an object's fields are written in (sorted by key, a key given twice keeping
    // its last value), kept for the key sequence its class last gave.
    struct Layout
    {
        std::vector<quint32> keys;
        std::vector<qsizetype> order;
    };

    struct ArchivedClass
    {
        quint64 uid = 0;
        Layout layout;
    };

    // The keys of fields, each once, and the number of each key's string object in the
    // binary list plus one, zero until it is written.
    std::vector<QString> keys;
    QHash<QString, quint32> keyNumbers;
    std::vector<quint64> keyObjects;
    // The keys of the standard value classes' fields.
    const quint32 classKey = key(kClassKey);
    const quint32 classesKey = key(kClassesKey);
    const quint32 classNameKey = key(kClassNameKey);
    const quint32 objectsKey = key(kObjectsField);
    const quint32 keysKey = key(kKeysField);
    const quint32 timeKey = key(kTimeField);
    const quint32 compactKey = key(kCompactField);
    const quint32 exponentKey = key(kExponentField);
    const quint32 lengthKey = key(kLengthField);
    const quint32 mantissaKey = key(kMantissaField);
    const quint32 byteOrderKey = key(kMantissaByteOrderField);
    const quint32 negativeKey = key(kNegativeField);

    Numbered<Entry> entries;
    Runs<Field> fields;
    Runs<quint64> uidLists;
    std::vector<QVariant> leaves;
    // An object's fields as its layout orders them, before they join the others.
    std::vector<Field> arranged;
    // What the binary list will hold, counted as records are added, to make room for it at once.
    quint64 fieldCount = 0;
    quint64 uidCount = 0;
    std::vector<Field> top;
    // The fields of the objects being encoded, innermost at depth - 1; a deque, so that
    // deeper levels keep the shallower ones where they are.
    std::deque<std::vector<Field>> open;
    int depth = 0;
    // The UIDs of the lists being gathered, innermost last.
    std::deque<std::vector<quint64>> lists;
    int listDepth = 0;
    QHash<QString, ArchivedClass> classes;
    QHash<QString, quint64> stringUids;
    QHash<const Archivable *, quint64> objectUids;
    QString error;

    Private() { leafEntry(kNull); }

    std::vector<Field> &current() { return depth == 0 ? top : open[size_t(depth - 1)]; }

    quint64 leafEntry(const QVariant &value)
    {
        leaves.push_back(value);
        entries.push_back(Entry{nullptr, -1, qsizetype(leaves.size() - 1)});
        return entries.size() - 1;
    }

    quint64 reserveEntry()
    {
        entries.push_back(Entry{});
        return entries.size() - 1;
    }

    quint32 key(const QString &text)
    {
        auto it = keyNumbers.constFind(text);
        if (it == keyNumbers.cend()) {
            it = keyNumbers.insert(text, quint32(keys.size()));
            keys.push_back(text);
        }
        return *it;
    }

    static Field uidField(quint32 key, quint64 uid) { return Field{key, Field::Kind::Uid, uid, 0}; }
    static Field integerField(quint32 key, qint64 value) { return Field{key, Field::Kind::Integer, quint64(value), 0}; }
    static Field realField(quint32 key, double value) { return Field{key, Field::Kind::Real, std::bit_cast<quint64>(value), 0}; }
    static Field booleanField(quint32 key, bool value) { return Field{key, Field::Kind::Boolean, value, 0}; }

    Field leafField(quint32 key, const QVariant &value)
    {
        leaves.push_back(value);
        return Field{key, Field::Kind::Leaf, leaves.size() - 1, 0};
    }

    Field uidsField(quint32 key, const std::vector<quint64> &uids)
    {
        const quint64 *at = uidLists.append(uids.cbegin(), uids.cend());
        uidCount += uids.size();
        return Field{key, Field::Kind::Uids, quint64(reinterpret_cast<quintptr>(at)), uids.size()};
    }

    static const quint64 *uidsOf(const Field &field) { return reinterpret_cast<const quint64 *>(quintptr(field.value)); }

    // Sets the fields in the order the layout gives, fitting the layout to them when their
    // keys differ from the ones it was made for.
    void arrange(std::vector<Field> &given, Layout &layout, std::vector<Field> &out) const
    {
        const bool same = layout.keys.size() == given.size()
            && std::equal(given.cbegin(), given.cend(), layout.keys.cbegin(), [](const Field &field, quint32 key) { return field.key == key; });
        if (!same) {
            layout.keys.clear();
            for (const Field &field : given)
                layout.keys.push_back(field.key);
            std::vector<qsizetype> sorted(given.size());
            std::iota(sorted.begin(), sorted.end(), 0);
            std::stable_sort(sorted.begin(), sorted.end(), [&](qsizetype a, qsizetype b) { return keys[given[size_t(a)].key] < keys[given[size_t(b)].key]; });
            layout.order.clear();
            for (size_t i = 0; i < sorted.size(); ++i) {
                if (i + 1 < sorted.size() && given[size_t(sorted[i + 1])].key == given[size_t(sorted[i])].key)
                    continue;
                layout.order.push_back(sorted[i]);
            }
        }
        for (const qsizetype index : layout.order)
            out.push_back(given[size_t(index)]);
        given.clear();
    }

    void setFields(quint64 uid, const Field *begin, const Field *end)
    {
        Entry &entry = entries[size_t(uid)];
        entry.fields = fields.append(begin, end);
        entry.fieldCount = end - begin;
        fieldCount += quint64(entry.fieldCount);
    }

    void finishEntry(quint64 uid, std::vector<Field> &given, Layout &layout)
    {
        arranged.clear();
        arrange(given, layout, arranged);
        setFields(uid, arranged.data(), arranged.data() + arranged.size());
    }

    // An entry whose fields are given in the order of their keys.
    quint64 sortedEntry(std::initializer_list<Field> given)
    {
        const quint64 uid = reserveEntry();
        setFields(uid, given.begin(), given.end());
        return uid;
    }

    quint64 classUid(const QString &name, const QStringList &chain)
    {
        auto it = classes.find(name);
        if (it == classes.end())
            it = classes.insert(name, ArchivedClass{sortedEntry({leafField(classesKey, chain), leafField(classNameKey, name)}), {}});
        return it->uid;
    }

    quint64 standardClassUid(const QString &name)
    {
        const auto it = classes.constFind(name);
        return it != classes.cend() ? it->uid : classUid(name, {name, kObjectClass});
    }

    quint64 null() { return sortedEntry({uidField(classKey, standardClassUid(kNullClass))}); }

    quint64 string(const QString &text)
    {
        auto it = stringUids.constFind(text);
        if (it == stringUids.cend())
            it = stringUids.insert(text, leafEntry(text));
        return *it;
    }

    // The UIDs gathered for the list being encoded at this depth.
    std::vector<quint64> &listAt(int level)
    {
        if (lists.size() <= size_t(level))
            lists.resize(size_t(level) + 1);
        std::vector<quint64> &list = lists[size_t(level)];
        list.clear();
        return list;
    }

    std::optional<quint64> object(const Archivable &object, KeyedArchiver &coder);
    std::optional<quint64> decimal(const Decimal &value, KeyedArchiver &coder);
    std::optional<quint64> value(const QVariant &value, KeyedArchiver &coder);

    // A list's item; a null item is written as the null object.
    std::optional<quint64> itemUid(const QVariant &item, KeyedArchiver &coder) { return item.isValid() ? value(item, coder) : null(); }
    std::optional<quint64> itemUid(const QString &item, KeyedArchiver &) { return string(item); }
    std::optional<quint64> itemUid(const ArchivablePtr &item, KeyedArchiver &coder) { return item ? object(*item, coder) : null(); }

    template<typename List>
    std::optional<quint64> array(const List &list, KeyedArchiver &coder)
    {
        const int level = listDepth++;
        std::vector<quint64> &uids = listAt(level);
        uids.reserve(size_t(list.size()));
        for (const auto &item : list) {
            const std::optional<quint64> uid = itemUid(item, coder);
            if (!uid) {
                --listDepth;
                return std::nullopt;
            }
            uids.push_back(*uid);
        }
        --listDepth;
        const Field objects = uidsField(objectsKey, uids);
        return sortedEntry({uidField(classKey, standardClassUid(kArrayClass)), objects});
    }

    template<typename It>
    static const QString &entryKey(const It &it)
    {
        if constexpr (requires { it.key(); })
            return it.key();
        else
            return it->first;
    }
    template<typename It>
    static const QVariant &entryValue(const It &it)
    {
        if constexpr (requires { it.value(); })
            return it.value();
        else
            return it->second;
    }

    template<typename Map>
    std::optional<quint64> dictionary(const Map &map, KeyedArchiver &coder)
    {
        const int level = listDepth;
        listDepth += 2;
        std::vector<quint64> &keyUids = listAt(level);
        std::vector<quint64> &values = listAt(level + 1);
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            const QVariant &item = entryValue(it);
            if (!item.isValid())
                continue;
            const std::optional<quint64> uid = value(item, coder);
            if (!uid) {
                listDepth -= 2;
                return std::nullopt;
            }
            keyUids.push_back(string(entryKey(it)));
            values.push_back(*uid);
        }
        listDepth -= 2;
        const Field keyField = uidsField(keysKey, keyUids);
        const Field objectField = uidsField(objectsKey, values);
        return sortedEntry({uidField(classKey, standardClassUid(kDictionaryClass)), keyField, objectField});
    }

    QByteArray write(QString *why);
    std::optional<quint64> writeFields(PropertyListBinary::Writer &writer, const Field *begin, qsizetype count, int level);
};

std::optional<quint64> KeyedArchiver::Private::object(const Archivable &object, KeyedArchiver &coder)
{
    if (const auto it = objectUids.constFind(&object); it != objectUids.cend()) {
        if (!entries[size_t(*it)].finished()) {
            coder.fail(u"object of class %1 contains itself"_s.arg(object.archiveClassName()));
            return std::nullopt;
        }
        return *it;
    }
    const QString name = object.archiveClassName();
    // The chain is needed only for the class's first object, which writes its record.
    QStringList chain;
    if (!classes.contains(name)) {
        chain = Archivable::classChain(name);
        if (chain.isEmpty()) {
            coder.fail(u"class %1 is not registered for archiving"_s.arg(name));
            return std::nullopt;
        }
    }
    const quint64 uid = reserveEntry();
    objectUids.insert(&object, uid);
    if (open.size() <= size_t(depth))
        open.resize(size_t(depth) + 1);
    ++depth;
    current().push_back(uidField(classKey, classUid(name, chain)));
    object.encodeWithCoder(coder);
    std::vector<Field> &given = current();
    --depth;
    // The class's entry stays where it is while the object's fields are arranged: entries
    // of other classes added meanwhile never remove one.
    finishEntry(uid, given, classes[name].layout);
    return uid;
}

std::optional<std::pair<int, unsigned __int128>> KeyedArchiver::archivedDecimal(const Decimal &value)
{
    // The archived exponent is one signed byte: move digits into the mantissa or drop
    // the smallest ones to fit.
    const Decimal fitted = value.exponent() < -128 ? value.rounded(128, Decimal::RoundingMode::Bankers) : value;
    int exponent = fitted.exponent();
    unsigned __int128 mantissa = (static_cast<unsigned __int128>(fitted.coefficientHigh()) << 64) | fitted.coefficientLow();
    const unsigned __int128 max = ~static_cast<unsigned __int128>(0);
    while (exponent > 127 && mantissa <= max / 10) {
        mantissa *= 10;
        --exponent;
    }
    if (exponent > 127 || exponent < -128)
        return std::nullopt;
    return std::pair{exponent, mantissa};
}

std::optional<quint64> KeyedArchiver::Private::decimal(const Decimal &value, KeyedArchiver &coder)
{
    const bool special = value.isNaN() || value.isZero();
    const auto parts = special ? std::optional(std::pair<int, unsigned __int128>{0, 0}) : archivedDecimal(value);
    if (!parts) {
        coder.fail(u"decimal number %1 is out of the archive's range"_s.arg(value.toString()));
        return std::nullopt;
    }
    const auto known = classes.constFind(kDecimalNumberClass);
    const quint64 classId
        = known != classes.cend() ? known->uid : classUid(kDecimalNumberClass, {kDecimalNumberClass, kNumberClass, kValueClass, kObjectClass});
    // A value too small for the archive's exponent rounds to zero, which is written as
    // every zero is, so that it reads back as the zero it became.
    if (special || parts->second == 0) {
        return sortedEntry({uidField(classKey, classId), booleanField(compactKey, true), integerField(exponentKey, 0), integerField(lengthKey, 0),
                            leafField(mantissaKey, QByteArray(16, '\0')), integerField(byteOrderKey, 1), booleanField(negativeKey, value.isNaN())});
    }
    const auto [exponent, mantissa] = *parts;
    int length = 0;
    QByteArray bytes(16, '\0');
    for (int i = 0; i < 16; ++i) {
        bytes[i] = char(quint8(mantissa >> (8 * i)));
        if (bytes[i] != 0)
            length = i / 2 + 1;
    }
    return sortedEntry({uidField(classKey, classId), booleanField(compactKey, mantissa % 10 != 0), integerField(exponentKey, exponent),
                        integerField(lengthKey, length), leafField(mantissaKey, bytes), integerField(byteOrderKey, 1),
                        booleanField(negativeKey, value.isNegative())});
}

std::optional<quint64> KeyedArchiver::Private::value(const QVariant &value, KeyedArchiver &coder)
{
    const int type = value.typeId();
    if (type == qMetaTypeId<ArchivablePtr>()) {
        const ArchivablePtr pointer = value.value<ArchivablePtr>();
        if (pointer)
            return object(*pointer, coder);
        return null();
    }
    if (type == qMetaTypeId<Decimal>())
        return decimal(value.value<Decimal>(), coder);
    if (type == qMetaTypeId<OrderedDictionary>())
        return dictionary(static_cast<const OrderedDictionary *>(value.constData())->entries, coder);
    // Numbers and booleans stand in $objects as they are.
    if (isNumber(value))
        return leafEntry(value);
    switch (type) {
    case QMetaType::QString:
        return string(value.toString());
    case QMetaType::QByteArray:
        return leafEntry(value);
    case QMetaType::QDateTime: {
        const QDateTime when = value.toDateTime();
        if (!when.isValid())
            return null();
        const double seconds = double(when.toMSecsSinceEpoch()) / 1000.0 - double(kDateEpochOffset);
        return sortedEntry({uidField(classKey, standardClassUid(kDateClass)), realField(timeKey, seconds)});
    }
    case QMetaType::QVariantList:
        return array(*static_cast<const QVariantList *>(value.constData()), coder);
    case QMetaType::QStringList:
        return array(*static_cast<const QStringList *>(value.constData()), coder);
    case QMetaType::QVariantMap:
        return dictionary(*static_cast<const QVariantMap *>(value.constData()), coder);
    case QMetaType::QVariantHash:
        return dictionary(*static_cast<const QVariantHash *>(value.constData()), coder);
    default:
        break;
    }
    coder.fail(u"a value of type %1 cannot be archived"_s.arg(value.isValid() ? QString::fromLatin1(value.typeName()) : u"null"_s));
    return std::nullopt;
}

// Writes the fields as a dictionary: its keys, then its values, as the binary writer walks
// a map. `level` picks the reference lists, which the values' own lists lie below.
std::optional<quint64> KeyedArchiver::Private::writeFields(PropertyListBinary::Writer &writer, const Field *begin, qsizetype count, int level)
{
    const quint64 index = writer.dictionary(quint64(count));
    std::vector<quint64> &refs = listAt(level);
    for (qsizetype i = 0; i < count; ++i) {
        quint64 &written = keyObjects[begin[i].key];
        if (written == 0) {
            const std::optional<quint64> index = writer.string(keys[begin[i].key]);
            if (!index)
                return std::nullopt;
            written = *index + 1;
        }
        refs.push_back(written - 1);
    }
    for (qsizetype i = 0; i < count; ++i) {
        const Field &field = begin[i];
        switch (field.kind) {
        case Field::Kind::Uid:
            refs.push_back(writer.uid(field.value));
            break;
        case Field::Kind::Integer:
            refs.push_back(writer.integer(qint64(field.value)));
            break;
        case Field::Kind::Real:
            refs.push_back(writer.real(std::bit_cast<double>(field.value)));
            break;
        case Field::Kind::Boolean:
            refs.push_back(writer.boolean(field.value != 0));
            break;
        case Field::Kind::Uids: {
            const quint64 list = writer.array(field.count);
            std::vector<quint64> &items = listAt(level + 1);
            const quint64 *uid = uidsOf(field);
            for (quint64 i = 0; i < field.count; ++i)
                items.push_back(writer.uid(uid[i]));
            writer.setReferences(list, items);
            refs.push_back(list);
            break;
        }
        case Field::Kind::Leaf: {
            const std::optional<quint64> leaf = writer.value(leaves[size_t(field.value)]);
            if (!leaf)
                return std::nullopt;
            refs.push_back(*leaf);
            break;
        }
        }
    }
    writer.setReferences(index, refs);
    return index;
}

QByteArray KeyedArchiver::Private::write(QString *why)
{
    // The archive's own dictionary, its keys in order: $archiver, $objects, $top, $version.
    PropertyListBinary::Writer writer(why);
    // Room for the list at once, never less than it takes: an object at most for each entry,
    // field, listed UID, key, leaf and a class's superclass; a reference for each of the
    // root's keys and values, each field's key and value, listed UID, entry and superclass.
    // A list that outgrew it would be copied whole to grow.
    quint64 leafBytes = 0;
    quint64 leafItems = 0;
    for (const QVariant &leaf : leaves) {
        if (leaf.typeId() == QMetaType::QString)
            leafBytes += quint64(static_cast<const QString *>(leaf.constData())->size()) * 2;
        else if (leaf.typeId() == QMetaType::QByteArray)
            leafBytes += quint64(static_cast<const QByteArray *>(leaf.constData())->size());
        else if (leaf.typeId() == QMetaType::QStringList)
            leafItems += quint64(static_cast<const QStringList *>(leaf.constData())->size());
    }
    const quint64 objectCount = 16 + keys.size() + entries.size() + fieldCount + uidCount + leaves.size() + leafItems;
    writer.reserve(objectCount, 16 + entries.size() + 2 * (fieldCount + top.size()) + uidCount + leafItems, objectCount * 10 + leafBytes);
    keyObjects.assign(keys.size(), 0);
    const quint64 root = writer.dictionary(4);
    std::vector<quint64> rootRefs;
    for (const QString &key : {kArchiverKey, kObjectsKey, kTopKey, kVersionKey}) {
        const std::optional<quint64> index = writer.string(key);
        if (!index)
            return {};
        rootRefs.push_back(*index);
    }
    const std::optional<quint64> archiver = writer.string(kArchiverName);
    if (!archiver)
        return {};
    rootRefs.push_back(*archiver);

    const quint64 objects = writer.array(entries.size());
    std::vector<quint64> objectRefs;
    objectRefs.reserve(entries.size());
    bool failed = false;
    entries.forEach([&](const Entry &entry) {
        if (failed)
            return;
        const std::optional<quint64> index
            = entry.leaf >= 0 ? writer.value(leaves[size_t(entry.leaf)]) : writeFields(writer, entry.fields, entry.fieldCount, 0);
        failed = !index;
        if (index)
            objectRefs.push_back(*index);
    });
    if (failed)
        return {};
    writer.setReferences(objects, objectRefs);
    rootRefs.push_back(objects);

    Layout layout;
    arranged.clear();
    arrange(top, layout, arranged);
    const std::optional<quint64> topIndex = writeFields(writer, arranged.data(), qsizetype(arranged.size()), 0);
    if (!topIndex)
        return {};
    rootRefs.push_back(*topIndex);
    rootRefs.push_back(writer.integer(kVersion));
    writer.setReferences(root, rootRefs);
    return writer.finish();
}

KeyedArchiver::KeyedArchiver()
    : d(std::make_unique<Private>())
{
}

KeyedArchiver::~KeyedArchiver() = default;

void KeyedArchiver::encodeString(const QString &value, const QString &key)
{
    if (!value.isNull())
        d->current().push_back(Private::uidField(d->key(key), d->string(value)));
}

void KeyedArchiver::encodeInt(qint64 value, const QString &key)
{
    d->current().push_back(Private::integerField(d->key(key), value));
}

void KeyedArchiver::encodeDouble(double value, const QString &key)
{
    d->current().push_back(Private::realField(d->key(key), value));
}

void KeyedArchiver::encodeBool(bool value, const QString &key)
{
    d->current().push_back(Private::booleanField(d->key(key), value));
}

void KeyedArchiver::encodeDate(const QDateTime &value, const QString &key)
{
    if (value.isValid())
        encodeValue(value, key);
}

void KeyedArchiver::encodeData(const QByteArray &value, const QString &key)
{
    encodeValue(value, key);
}

void KeyedArchiver::encodeDecimal(const Decimal &value, const QString &key)
{
    if (const std::optional<quint64> uid = d->decimal(value, *this))
        d->current().push_back(Private::uidField(d->key(key), *uid));
}

void KeyedArchiver::encodeObject(const Archivable *object, const QString &key)
{
    if (!object)
        return;
    if (const std::optional<quint64> uid = d->object(*object, *this))
        d->current().push_back(Private::uidField(d->key(key), *uid));
}

void KeyedArchiver::encodeObjectList(const QList<ArchivablePtr> &objects, const QString &key)
{
    if (const std::optional<quint64> uid = d->array(objects, *this))
        d->current().push_back(Private::uidField(d->key(key), *uid));
}

void KeyedArchiver::encodeValue(const QVariant &value, const QString &key)
{
    if (!value.isValid())
        return;
    if (const std::optional<quint64> uid = d->value(value, *this))
        d->current().push_back(Private::uidField(d->key(key), *uid));
}

void KeyedArchiver::fail(const QString &error)
{
    if (d->error.isEmpty())
        d->error = error;
}

bool KeyedArchiver::hasError() const
{
    return !d->error.isEmpty();
}

QString KeyedArchiver::error() const
{
    return d->error;
}

QByteArray KeyedArchiver::finishEncoding(QString *error)
{
    QByteArray bytes;
    if (!hasError()) {
        QString why;
        bytes = d->write(&why);
        if (bytes.isEmpty())
            fail(why);
    }
    if (error && hasError())
        *error = d->error;
    return bytes;
}

QByteArray KeyedArchiver::archivedData(const Archivable &root, QString *error)
{
    KeyedArchiver archiver;
    archiver.encodeObject(&root, kRootKey);
    return archiver.finishEncoding(error);
}

QByteArray KeyedArchiver::archivedValue(const QVariant &root, QString *error)
{
    KeyedArchiver archiver;
    archiver.encodeValue(root, kRootKey);
    return archiver.finishEncoding(error);
}

QByteArray KeyedArchiver::archivedDictionary(const QVariantMap &dictionary, QString *error)
{
    KeyedArchiver archiver;
    archiver.encodeValue(dictionary, kDictionaryKey);
    return archiver.finishEncoding(error);
}
