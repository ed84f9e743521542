/*
 * Decodes keyed archives by following numbered references from the named top-level values through
 * one table of objects. The constructor picks a binary or a tree source and wraps it in a reading;
 * the typed decode methods all fetch through that reading, then check and convert what comes back.
 * When an archived object is met, its class is created and its initWithCoder calls back into the
 * same coder, which looks keys up in the innermost frame. Resolved objects are cached by number,
 * so shared references yield one value. The first error sticks: after it, decoding answers empty
 * values and callers must ask hasError.
 */
#include "foundation/plist/KeyedUnarchiver.h"

#include "foundation/numbers/Decimal.h"
#include "foundation/numbers/NumberVariant.h"
#include "foundation/plist/HugePages.h"
#include "foundation/plist/KeyedArchiveFormat.h"
#include "foundation/plist/KeyedArchiver.h"
#include "foundation/plist/PropertyListBinary.h"

#include <QHash>
#include <QSet>
#include <QTimeZone>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

using namespace Qt::StringLiterals;
using namespace KeyedArchiveFormat;

namespace {

using Kind = PropertyListBinary::Document::Kind;

// What an archived object's class record makes of it.
enum class ClassKind { Array, Dictionary, String, Data, Date, Null, Decimal, Archivable };

// Built once per class object by classRecord and kept in m_classes. An empty `chosen` is no error
// by itself; readArchivable refuses the object when one of that class is actually read.
struct ClassRecord
{
    // The default is the fallback: a name that matches none of the built-in classes stays
    // Archivable and must pass the allowed list.
    ClassKind kind = ClassKind::Archivable;
    QString name;
    // For an archivable object: the class it is read as, empty when none is allowed.
    QString chosen;
};

// An archive whose property list was read whole into values: the XML form.
class TreeSource
{
public:
    using Node = const QVariant *;
    // Stands for a missing key. The other functions dereference their node, so callers test for
    // None first or go through valueOf or resolve.
    static constexpr Node None = nullptr;

    // Nodes are pointers into m_root, so the source has to reach its final place before the first
    // node is taken. ArchiveReading moves it into m_source and calls root() only afterwards, in
    // start().
    explicit TreeSource(QVariant root)
        : m_root(std::move(root))
    {
    }

    Node root() const { return &m_root; }

    // Matches exact type ids, which is what lets find, count and item cast the raw data without
    // checking again. A null or any plain value counts as Other.
    static Kind kind(Node node)
    {
        if (node->typeId() == QMetaType::QVariantMap)
            return Kind::Dictionary;
        if (node->typeId() == QMetaType::QVariantList)
            return Kind::Array;
        return node->typeId() == qMetaTypeId<PlistUid>() ? Kind::Uid : Kind::Other;
    }

    // Needs a node whose kind is Dictionary. Reading through constData keeps the shared map from
    // detaching, so the returned pointer stays good as long as m_root is unchanged.
    static Node find(Node dictionary, const QString &key)
    {
        const auto &map = *static_cast<const QVariantMap *>(dictionary->constData());
        const auto it = map.constFind(key);
        return it == map.cend() ? None : &*it;
    }

    static quint64 count(Node array) { return quint64(static_cast<const QVariantList *>(array->constData())->size()); }
    // The index is not checked here; callers stay below count() or, for the object table, below
    // m_count.
    static Node item(Node array, quint64 i) { return &static_cast<const QVariantList *>(array->constData())->at(qsizetype(i)); }
    static quint64 uid(Node node) { return node->value<PlistUid>().value; }
    static QVariant value(Node node) { return *node; }

private:
    QVariant m_root;
};

// An archive read in place from its binary property list, one object at a time.
class BinarySource
{
public:
    using Node = quint64;
    // The largest number serves as the missing mark because a node here is a number rather than a
    // pointer; find turns an empty result into it.
    static constexpr Node None = std::numeric_limits<quint64>::max();

    // The document works on a view, so the bytes must outlive this source. open() has to succeed
    // before any node is asked for; the coder's constructor sees to both.
    BinarySource(QByteArrayView data, const PropertyListLimits &limits)
        : m_document(std::make_unique<PropertyListBinary::Document>(data, limits))
    {
    }

    bool open(QString *error) { return m_document->open(error); }
    Node root() const { return m_document->root(); }
    Kind kind(Node node) const { return m_document->kind(node); }
    Node find(Node dictionary, const QString &key) const { return m_document->find(dictionary, key).value_or(None); }
    quint64 count(Node array) const { return m_document->count(array); }
    Node item(Node array, quint64 i) const { return m_document->item(array, i); }
    quint64 uid(Node node) const { return m_document->uid(node); }
    QVariant value(Node node) const { return m_document->value(node); }

private:
    // Held by pointer so that moving the source into the reading leaves the document itself where
    // it was.
    std::unique_ptr<PropertyListBinary::Document> m_document;
};

// What the coder and the reading of its archive share.
struct Shared
{
    KeyedArchiveLimits limits;
    QSet<QString> allowed;
    QString error;
    // The public side, handed to each object's initWithCoder.
    KeyedUnarchiver *coder = nullptr;

    // Keeps the first error, which is the one nearest the cause. When a nested field fails, the
    // enclosing objects may report that they could not be read as well, and those later texts are
    // dropped.
    void fail(const QString &text)
    {
        if (error.isEmpty())
            error = text;
    }
};

// The decoding of one archive, whichever form its property list has.
class Reading
{
public:
    // The coder holds the reading through this base, so deleting it must reach the destructor that
    // frees the cache.
    virtual ~Reading() = default;
    virtual bool contains(const QString &key) const = 0;
    // The value under the key in the object being read, invalid when absent.
    virtual QVariant decode(const QString &key) = 0;
    using Each = void (*)(void *, const QString &, const QVariant &);
    // The entries of the dictionary under the key, handed one by one; false where there is
    // no dictionary.
    virtual bool entries(const QString &key, Each each, void *context) = 0;
};

// Walks the object table for either kind of source. An object moves from unread to being read to
// read; meeting one that is being read means a cycle, and one that is read comes from the cache.
// The source is a template parameter, so only the calls from the coder are virtual.
template<typename Source>
class ArchiveReading final : public Reading
{
public:
    using Node = typename Source::Node;

    ArchiveReading(Source source, Shared &shared)
        : m_source(std::move(source))
        , m_shared(shared)
    {
    }

    // The cache is raw memory in which just the slots with state 2 hold a constructed QVariant, so
    // exactly those are destroyed before the block is given back. A start() that failed early left
    // no cache at all.
    ~ArchiveReading() override
    {
        if (!m_cache)
            return;
        for (quint64 uid = 0; uid < m_count; ++uid) {
            if (m_state[uid] == 2)
                std::destroy_at(m_cache + uid);
        }
        HugePages::Allocator<QVariant>().deallocate(m_cache, size_t(m_count));
    }

    // The reading owns m_cache through a plain pointer, so a copy would free it twice. It also
    // must not move, since a tree source's nodes point into m_source.
    ArchiveReading(const ArchiveReading &) = delete;
    ArchiveReading &operator=(const ArchiveReading &) = delete;

    // Takes the archive's layout; false (with the error set) where it is no keyed archive.
    bool start()
    {
        // The root's kind is checked before any find, because find expects a dictionary.
        const Node root = m_source.root();
        if (m_source.kind(root) != Kind::Dictionary) {
            fail(u"data is not a keyed archive"_s);
            return false;
        }
        const Node objects = m_source.find(root, kObjectsKey);
        const Node top = m_source.find(root, kTopKey);
        // valueOf turns a missing key into an invalid QVariant, so an absent archiver name or
        // version fails the same test as a wrong one. The version has to be an integer, but its
        // value is not compared.
        if (valueOf(m_source.find(root, kArchiverKey)) != QVariant(kArchiverName) || valueOf(m_source.find(root, kVersionKey)).typeId() != QMetaType::LongLong
            || objects == Source::None || m_source.kind(objects) != Kind::Array || top == Source::None || m_source.kind(top) != Kind::Dictionary) {
            fail(u"data is not a keyed archive"_s);
            return false;
        }
        m_objects = objects;
        m_count = m_source.count(objects);
        // With $top as the first frame, m_frames is never empty once start() has succeeded, and
        // calls made outside any initWithCoder read the top-level keys.
        m_frames.push_back(top);
        // The states start at 0 for all objects, matching a cache in which nothing has been
        // constructed yet.
        m_state.assign(size_t(m_count), 0);
        m_cache = HugePages::Allocator<QVariant>().allocate(size_t(m_count));
        return true;
    }

    bool contains(const QString &key) const override { return m_source.find(m_frames.back(), key) != Source::None; }

    // Looks the key up in the innermost frame, so the same call reads $top from outside and an
    // object's own fields from within its initWithCoder. A value is dropped if the archive has
    // failed, even when the failure came earlier than this key.
    QVariant decode(const QString &key) override
    {
        const Node found = m_source.find(m_frames.back(), key);
        if (found == Source::None)
            return {};
        QVariant value = resolve(found);
        return m_shared.error.isEmpty() ? value : QVariant();
    }

    bool entries(const QString &key, Each each, void *context) override
    {
        const Node found = m_source.find(m_frames.back(), key);
        if (found == Source::None)
            return false;
        // A dictionary read already, or anything but an unread one, is read as a value.
        const quint64 uid = m_source.kind(found) == Kind::Uid ? m_source.uid(found) : 0;
        // The order of the tests matters: the number is known to be below m_count before it
        // indexes m_state. Object 0 is null and falls through to the ordinary path.
        const Node entry = uid != 0 && uid < m_count && m_state[uid] == 0 ? m_source.item(m_objects, uid) : Source::None;
        const ClassRecord *record = entry != Source::None && m_source.kind(entry) == Kind::Dictionary ? dictionaryClass(entry) : nullptr;
        // Also taken when dictionaryClass failed on a malformed class record; decode then answers
        // nothing and the result is false. An object still being read comes here too, and
        // resolveUid reports it as a cycle.
        if (!record || failed()) {
            const QVariant value = decode(key);
            if (value.typeId() != QMetaType::QVariantMap)
                return false;
            const auto &map = *static_cast<const QVariantMap *>(value.constData());
            // This path hands over entries in the map's key order and with unique keys, while the
            // direct path below follows the archive's order and passes a repeated key each time it
            // occurs.
            for (auto it = map.cbegin(); it != map.cend(); ++it)
                each(context, it.key(), it.value());
            return true;
        }
        // As resolveUid reads it, but the entries go to `each` rather than into a map, which
        // is then not kept for a second reference: that one reads it again.
        if (++m_references > m_shared.limits.maxReferences) {
            fail(u"archive holds more references than allowed"_s);
            return false;
        }
        if (++m_depth > m_shared.limits.maxDepth) {
            fail(u"archive is nested too deeply"_s);
            return false;
        }
        // Marked as being read so that an entry referring back to this dictionary is refused as a
        // cycle instead of recursing.
        m_state[uid] = 1;
        // A copy: reading the entries may add records and move the others.
        const QString name = record->name;
        // Entries are handed over as they are read, so the callback may already have received some
        // when a later one fails and the result is false.
        const bool read = readDictionary(name, entry, [&](const QString &k, const QVariant &v) { each(context, k, v); });
        --m_depth;
        // Back to unread, not read: no value was constructed in the cache, and state 2 would make
        // both resolveUid and the destructor use an empty slot.
        m_state[uid] = 0;
        return read && !failed();
    }

private:
    void fail(const QString &text) { m_shared.fail(text); }
    bool failed() const { return !m_shared.error.isEmpty(); }

    // The class record of an archived dictionary; null for any other object, or with the
    // archive failed.
    const ClassRecord *dictionaryClass(Node fields)
    {
        // A missing, null or out-of-range class gives null without an error here. The caller then
        // reads the object the ordinary way, where readObject reports it.
        const Node classRef = m_source.find(fields, kClassKey);
        const quint64 classUid = classRef != Source::None && m_source.kind(classRef) == Kind::Uid ? m_source.uid(classRef) : 0;
        if (classUid == 0 || classUid >= m_count)
            return nullptr;
        const ClassRecord *record = classRecord(classUid);
        return record && record->kind == ClassKind::Dictionary ? record : nullptr;
    }

    // Resolves an archived dictionary's keys and values in their order; false, with the
    // archive failed, where one cannot be read.
    template<typename Each>
    bool readDictionary(const QString &name, Node fields, Each each)
    {
        // Keys and values are two parallel arrays matched by position, so three keys with two
        // values are refused before any entry is read.
        const Node keys = m_source.find(fields, kKeysField);
        const Node values = m_source.find(fields, kObjectsField);
        if (keys == Source::None || values == Source::None || m_source.kind(keys) != Kind::Array || m_source.kind(values) != Kind::Array
            || m_source.count(keys) != m_source.count(values)) {
            fail(u"archived %1 has mismatched keys and objects"_s.arg(name));
            return false;
        }
        for (quint64 i = 0; i < m_source.count(keys); ++i) {
            const QVariant key = resolve(m_source.item(keys, i));
            if (key.typeId() != QMetaType::QString)
                fail(u"archived dictionary has a key that is not a string"_s);
            // The value is resolved even after a bad key, but the failed() check that follows
            // returns before the key is cast to a QString.
            const QVariant value = resolve(m_source.item(values, i));
            if (failed())
                return false;
            each(*static_cast<const QString *>(key.constData()), value);
        }
        return true;
    }

    // Lets callers pass the result of find straight in: None never reaches the source.
    QVariant valueOf(Node node) const { return node == Source::None ? QVariant() : m_source.value(node); }

    // Plain values may stand inline in a field and are returned as they are; anything structured
    // must be a reference into the object table, so an inline array or dictionary fails the
    // archive.
    QVariant resolve(Node raw)
    {
        if (raw == Source::None)
            return {};
        switch (m_source.kind(raw)) {
        case Kind::Uid:
            return resolveUid(m_source.uid(raw));
        case Kind::Array:
        case Kind::Dictionary:
            fail(u"archive holds a container where an object reference belongs"_s);
            return {};
        case Kind::Other:
            break;
        }
        return m_source.value(raw);
    }

    QVariant resolveField(Node fields, const QString &key) { return resolve(m_source.find(fields, key)); }

    // The single way to an object by number. The checks run in order: reference budget, range,
    // null, cache, cycle, and only then is the object read.
    QVariant resolveUid(quint64 uid)
    {
        // Counts cached and null references too, so the limit bounds the total work and not just
        // the number of objects. With a limit of 3, the fourth reference fails, even to an object
        // already read.
        if (++m_references > m_shared.limits.maxReferences) {
            fail(u"archive holds more references than allowed"_s);
            return {};
        }
        if (uid >= m_count) {
            fail(u"archive refers to object %1 of %2"_s.arg(uid).arg(m_count));
            return {};
        }
        // Object 0 is taken as null without looking at what the table stores there.
        if (uid == 0)
            return {};
        // A second reference gets a copy of the cached value; for an archived object that is the
        // same ArchivablePtr, so sharing in the archive survives decoding.
        if (m_state[uid] == 2)
            return m_cache[uid];
        if (m_state[uid] == 1) {
            fail(u"archive contains a cycle"_s);
            return {};
        }
        const Node entry = m_source.item(m_objects, uid);
        const Kind kind = m_source.kind(entry);
        // An entry that is no dictionary must be a plain value, such as a string, and is cached
        // directly. An array or a bare reference as a table entry is malformed.
        if (kind != Kind::Dictionary) {
            if (kind != Kind::Other) {
                fail(u"archive object %1 is malformed"_s.arg(uid));
                return {};
            }
            m_state[uid] = 2;
            return *std::construct_at(m_cache + uid, m_source.value(entry));
        }
        // Depth grows by one for each dictionary entry being read inside another. With a limit of
        // 2, an object in an object is read, and a third level fails.
        if (++m_depth > m_shared.limits.maxDepth) {
            fail(u"archive is nested too deeply"_s);
            return {};
        }
        // Set before the fields are read, since they may lead back here; the cycle check relies on
        // it.
        m_state[uid] = 1;
        QVariant value = readObject(entry);
        --m_depth;
        // State and cache slot are filled together even when reading failed and the value is
        // invalid, so the destructor finds a constructed value for every state 2. The kept error
        // stops that value from being handed out.
        m_state[uid] = 2;
        std::construct_at(m_cache + uid, value);
        return value;
    }

    // Returns a pointer into m_classes that holds only until the next record is inserted; callers
    // that go on to resolve fields copy what they need first. Null means the archive has failed.
    const ClassRecord *classRecord(quint64 uid)
    {
        if (const auto it = m_classes.constFind(uid); it != m_classes.cend())
            return &*it;
        // Class records are read straight from the table, bypassing m_state and the value cache.
        const Node record = m_source.item(m_objects, uid);
        const bool isDictionary = m_source.kind(record) == Kind::Dictionary;
        const QVariant nameValue = isDictionary ? valueOf(m_source.find(record, kClassNameKey)) : QVariant();
        if (nameValue.typeId() != QMetaType::QString) {
            fail(u"archive has a malformed class record"_s);
            return nullptr;
        }
        ClassRecord read;
        read.name = nameValue.toString();
        const QString &name = read.name;
        // Sets are read as lists, and mutable classes the same as their plain ones, so a decoded
        // value does not show which was archived.
        if (name == kArrayClass || name == kMutableArrayClass || name == kSetClass || name == kMutableSetClass)
            read.kind = ClassKind::Array;
        else if (name == kDictionaryClass || name == kMutableDictionaryClass)
            read.kind = ClassKind::Dictionary;
        else if (name == kStringClass || name == kMutableStringClass)
            read.kind = ClassKind::String;
        else if (name == kDataClass || name == kMutableDataClass)
            read.kind = ClassKind::Data;
        else if (name == kDateClass)
            read.kind = ClassKind::Date;
        else if (name == kNullClass)
            read.kind = ClassKind::Null;
        else if (name == kDecimalNumberClass)
            read.kind = ClassKind::Decimal;
        // The object's own name is tried first, then the listed superclasses in order. If Circle
        // lists Shape as its superclass and only Shape is allowed and registered, a Circle is read
        // as a Shape. A missing superclass list leaves just the own name.
        if (read.kind == ClassKind::Archivable) {
            // A subclass this program does not know reads as its nearest allowed superclass.
            QStringList chain{name};
            for (const QVariant &super : valueOf(m_source.find(record, kClassesKey)).toList())
                chain.append(super.toString());
            for (const QString &candidate : std::as_const(chain)) {
                if (m_shared.allowed.contains(candidate) && Archivable::isRegistered(candidate)) {
                    read.chosen = candidate;
                    break;
                }
            }
        }
        return &*m_classes.insert(uid, read);
    }

    // Turns one table dictionary into a value by its class. Called from resolveUid alone, which
    // has already marked the object as being read and counted its depth.
    QVariant readObject(Node fields)
    {
        const Node classRef = m_source.find(fields, kClassKey);
        const bool isUid = classRef != Source::None && m_source.kind(classRef) == Kind::Uid;
        const quint64 classUid = isUid ? m_source.uid(classRef) : 0;
        if (classUid == 0 || classUid >= m_count) {
            fail(u"archive object has no class"_s);
            return {};
        }
        const ClassRecord *found = classRecord(classUid);
        if (!found)
            return {};
        // A copy: reading the object's fields may add records and move the others.
        const ClassRecord record = *found;
        const QString &name = record.name;
        switch (record.kind) {
        case ClassKind::Array: {
            const Node items = m_source.find(fields, kObjectsField);
            if (items == Source::None || m_source.kind(items) != Kind::Array) {
                fail(u"archived %1 has no objects"_s.arg(name));
                return {};
            }
            // Null items stay in the list as invalid QVariants, so positions match the archive: a
            // list of text, null, text has three items.
            const quint64 count = m_source.count(items);
            QVariantList list;
            list.reserve(qsizetype(count));
            for (quint64 i = 0; i < count; ++i) {
                list.append(resolve(m_source.item(items, i)));
                if (failed())
                    return {};
            }
            return list;
        }
        case ClassKind::Dictionary: {
            // A repeated key keeps its last value, as the insert replaces the earlier one.
            QVariantMap map;
            // Archives hold keys sorted, so the end is almost always where a key goes.
            if (!readDictionary(name, fields, [&map](const QString &key, const QVariant &value) { map.insert(map.cend(), key, value); }))
                return {};
            return map;
        }
        case ClassKind::String: {
            // The field may hold the text itself or a reference to it; resolve handles both. A
            // missing field gives an invalid value and fails the type check.
            const QVariant text = resolveField(fields, kStringField);
            if (text.typeId() != QMetaType::QString)
                fail(u"archived string has no text"_s);
            return text;
        }
        case ClassKind::Data: {
            const QVariant bytes = resolveField(fields, kDataField);
            if (bytes.typeId() != QMetaType::QByteArray)
                fail(u"archived data has no bytes"_s);
            return bytes;
        }
        case ClassKind::Date:
            return readDate(fields);
        // Gives the same invalid QVariant as object 0, so decoded values do not tell the two
        // apart.
        case ClassKind::Null:
            return {};
        case ClassKind::Decimal:
            return readDecimal(fields);
        case ClassKind::Archivable:
            break;
        }
        return readArchivable(record, fields);
    }

    // Creates the allowed class and lets it read its own fields through the coder, which may
    // resolve further objects and come back here.
    QVariant readArchivable(const ClassRecord &record, Node fields)
    {
        if (record.chosen.isEmpty()) {
            fail(u"archive holds an object of class %1, which is not allowed here"_s.arg(record.name));
            return {};
        }
        ArchivablePtr object = Archivable::create(record.chosen);
        // The frame is in place just for the length of initWithCoder, so the object's keys are
        // looked up in its own fields. Popping it before the checks restores the enclosing
        // object's frame on failure as well.
        m_frames.push_back(fields);
        const bool ok = object->initWithCoder(*m_shared.coder);
        m_frames.pop_back();
        if (!ok)
            fail(u"archived object of class %1 could not be read"_s.arg(record.name));
        // Catches an object that answered true although one of its decode calls failed.
        if (failed())
            return {};
        return QVariant::fromValue(object);
    }

    // The stored seconds are shifted by the epoch offset and rounded to whole milliseconds, so
    // 0.0006 of a second counts as 1 ms. The bound of 1e17 is well inside qint64, which keeps the
    // cast defined; infinities and NaN are refused before it.
    QVariant readDate(Node fields)
    {
        const QVariant time = resolveField(fields, kTimeField);
        const double msecs = std::round((time.toDouble() + double(kDateEpochOffset)) * 1000.0);
        if (!isNumber(time) || !std::isfinite(msecs) || std::fabs(msecs) > 1e17) {
            fail(u"archived date has no valid time"_s);
            return {};
        }
        // Made once: each zone made anew looks its name up again.
        static const QTimeZone utc = QTimeZone::utc();
        return QDateTime::fromMSecsSinceEpoch(qint64(msecs), utc);
    }

    // The length counts 16-bit words, at most 8, so the mantissa has at most 128 bits. A length of
    // 3 uses the first 6 bytes and ignores the rest; a mantissa shorter than its length says is
    // refused. The byte order may be absent, but if present it must be 1. The exponent is bounded
    // before it is narrowed to int.
    QVariant readDecimal(Node fields)
    {
        const QVariant exponent = resolveField(fields, kExponentField);
        const QVariant length = resolveField(fields, kLengthField);
        const QVariant negative = resolveField(fields, kNegativeField);
        const QVariant mantissa = resolveField(fields, kMantissaField);
        const QVariant byteOrder = resolveField(fields, kMantissaByteOrderField);
        const qint64 words = length.toLongLong();
        if (!isNumber(exponent) || !isNumber(length) || words < 0 || words > 8 || mantissa.typeId() != QMetaType::QByteArray
            || mantissa.toByteArray().size() < words * 2 || (byteOrder.isValid() && byteOrder.toLongLong() != 1) || std::abs(exponent.toLongLong()) > 10000) {
            fail(u"archived decimal number is malformed"_s);
            return {};
        }
        // With no mantissa words the sign alone decides: negative means not a number, otherwise
        // zero.
        if (words == 0)
            return QVariant::fromValue(negative.toBool() ? Decimal::notANumber() : Decimal());
        const Decimal value = Decimal::fromParts(negative.toBool(), mantissa.toByteArray().left(words * 2), int(exponent.toLongLong()));
        // Read, a number the archive cannot hold could never be written back.
        if (!value.isNaN() && !value.isZero() && !KeyedArchiver::archivedDecimal(value)) {
            fail(u"archived decimal number is out of the archive's range"_s);
            return {};
        }
        return QVariant::fromValue(value);
    }

    Source m_source;
    Shared &m_shared;
    // Stays None until start() has accepted the layout; m_count is the size of this array and the
    // bound for every object number.
    Node m_objects = Source::None;
    quint64 m_count = 0;
    // The fields of the objects being read, innermost last; the first is $top.
    std::vector<Node> m_frames;
    // Runs parallel to m_cache, one byte per object.
    std::vector<quint8> m_state; // 0 unread, 1 being read, 2 read
    // The values of the objects read, made only where the state says read: most objects of
    // a large archive are read, but making room for all at once costs nothing.
    QVariant *m_cache = nullptr;
    // The class records read so far, by their object number: many objects share each.
    QHash<quint64, ClassRecord> m_classes;
    int m_depth = 0;
    // Never reset, so repeated decode calls on one coder draw on the same budget.
    qint64 m_references = 0;
};

// Returns null when the layout is refused, with the reason already in `shared`. The shared state
// must outlive the reading, which keeps a reference to it.
template<typename Source>
std::unique_ptr<Reading> startedReading(Source source, Shared &shared)
{
    auto reading = std::make_unique<ArchiveReading<Source>>(std::move(source), shared);
    if (!reading->start())
        return nullptr;
    return reading;
}

} // namespace

// The order of the members matters: `reading` is declared last and so destroyed first, while the
// shared state it refers to and the bytes it may view still exist.
struct KeyedUnarchiver::Private
{
    Shared shared;
    // Kept: a binary archive is read in place.
    QByteArray data;
    // Null when the archive could not be opened. An error is then always set, which is why the
    // public methods test hasError before using it.
    std::unique_ptr<Reading> reading;
};

// Does not report failure directly: an unreadable archive leaves an error set, and the decode
// methods then answer empty values.
KeyedUnarchiver::KeyedUnarchiver(const QByteArray &data, const QStringList &allowedClasses, const Limits &limits)
    : d(std::make_unique<Private>())
{
    d->shared.limits = limits;
    d->shared.allowed = QSet<QString>(allowedClasses.cbegin(), allowedClasses.cend());
    d->shared.coder = this;
    d->data = data;
    QString why;
    const PropertyListLimits &listLimits = limits.propertyList;
    // The checks PropertyList::fromData makes before it reads a binary list.
    if (!data.isEmpty() && data.size() <= listLimits.maxBytes && PropertyListBinary::isBinary(data)) {
        // The view is taken from the coder's own copy of the bytes, so the caller's array may go
        // away after construction.
        BinarySource source(d->data, listLimits);
        if (!source.open(&why)) {
            d->shared.fail(u"archive is not a readable property list: %1"_s.arg(why));
            return;
        }
        d->reading = startedReading(std::move(source), d->shared);
        return;
    }
    // Reached by empty, oversized and non-binary data alike; the first two are left for fromData
    // to judge.
    auto root = PropertyList::fromData(data, &why, listLimits);
    if (!root) {
        d->shared.fail(u"archive is not a readable property list: %1"_s.arg(why));
        return;
    }
    d->reading = startedReading(TreeSource(std::move(*root)), d->shared);
}

KeyedUnarchiver::~KeyedUnarchiver() = default;

bool KeyedUnarchiver::hasError() const
{
    return !d->shared.error.isEmpty();
}

QString KeyedUnarchiver::error() const
{
    return d->shared.error;
}

void KeyedUnarchiver::fail(const QString &error)
{
    d->shared.fail(error);
}

void KeyedUnarchiver::failUnexpectedClass(const QString &key)
{
    d->shared.fail(u"object for key \"%1\" has an unexpected class"_s.arg(key));
}

// True for a key that refers to null as well, where decodeValue answers an invalid value. This
// separates a key that is absent from one holding null.
bool KeyedUnarchiver::containsValueForKey(const QString &key) const
{
    return !hasError() && d->reading->contains(key);
}

QVariant KeyedUnarchiver::decodeValue(const QString &key)
{
    if (hasError())
        return {};
    return d->reading->decode(key);
}

// The bare function pointer and context carry the caller's state through the virtual call. A false
// answer means either no dictionary or a failure; hasError tells which.
bool KeyedUnarchiver::decodeEntries(const QString &key, void (*each)(void *, const QString &, const QVariant &), void *context)
{
    return !hasError() && d->reading->entries(key, each, context);
}

namespace {

// The shared pattern of the typed decoders. An absent or null value gives a default T without an
// error, so a missing integer reads as 0; a value of the wrong type fails the whole archive.
// `convert` runs only on what `accept` let through.
template<typename T, typename Accept, typename Convert>
T decodeTyped(KeyedUnarchiver &coder, const QString &key, const char *what, Accept accept, Convert convert)
{
    const QVariant value = coder.decodeValue(key);
    if (!value.isValid())
        return T();
    if (!accept(value)) {
        coder.fail(u"value for key \"%1\" is not %2"_s.arg(key, QLatin1StringView(what)));
        return T();
    }
    return convert(value);
}

} // namespace

QString KeyedUnarchiver::decodeString(const QString &key)
{
    return decodeTyped<QString>(
        *this, key, "a string", [](const QVariant &v) { return v.typeId() == QMetaType::QString; }, [](const QVariant &v) { return v.toString(); });
}

// Accepts a real number and drops its fraction, so 2.9 reads as 2 and -2.9 as -2. The limit of
// 9.2e18 lies just under the qint64 maximum of about 9.223e18, so the cast cannot overflow.
qint64 KeyedUnarchiver::decodeInt(const QString &key)
{
    return decodeTyped<qint64>(
        *this, key, "an integer",
        [](const QVariant &v) {
            if (v.typeId() == QMetaType::Double)
                return std::isfinite(v.toDouble()) && std::fabs(v.toDouble()) < 9.2e18;
            return isNumber(v);
        },
        [](const QVariant &v) { return v.typeId() == QMetaType::Double ? qint64(v.toDouble()) : v.toLongLong(); });
}

double KeyedUnarchiver::decodeDouble(const QString &key)
{
    return decodeTyped<double>(*this, key, "a number", isNumber, [](const QVariant &v) { return v.toDouble(); });
}

// The check has already shown that floatValue gives a result, so the conversion may dereference
// it.
float KeyedUnarchiver::decodeFloat(const QString &key)
{
    return decodeTyped<float>(
        *this, key, "a single-precision number", [](const QVariant &v) { return isNumber(v) && floatValue(v.toDouble()).has_value(); },
        [](const QVariant &v) { return *floatValue(v.toDouble()); });
}

// Any number is taken, and everything but zero is true: both 2 and 0.5 read as true.
bool KeyedUnarchiver::decodeBool(const QString &key)
{
    return decodeTyped<bool>(*this, key, "a boolean", isNumber, [](const QVariant &v) { return v.toDouble() != 0; });
}

QDateTime KeyedUnarchiver::decodeDate(const QString &key)
{
    return decodeTyped<QDateTime>(
        *this, key, "a date", [](const QVariant &v) { return v.typeId() == QMetaType::QDateTime; }, [](const QVariant &v) { return v.toDateTime(); });
}

QByteArray KeyedUnarchiver::decodeData(const QString &key)
{
    return decodeTyped<QByteArray>(
        *this, key, "data", [](const QVariant &v) { return v.typeId() == QMetaType::QByteArray; }, [](const QVariant &v) { return v.toByteArray(); });
}

namespace {
// Also called by decodeDecimal's check before the type is known, so it has to give some result for
// any value; that result counts only when the type test passes too.
Decimal decimalOf(const QVariant &v)
{
    if (v.typeId() == qMetaTypeId<Decimal>())
        return v.value<Decimal>();
    if (v.typeId() == QMetaType::Double)
        return Decimal::fromDouble(v.toDouble());
    return Decimal::fromInt(v.toLongLong());
}
} // namespace

Decimal KeyedUnarchiver::decodeDecimal(const QString &key)
{
    return decodeTyped<Decimal>(
        *this, key, "a decimal number the archive can hold",
        [](const QVariant &v) {
            // A number an archive cannot hold is refused here: read, it could never be written back.
            const Decimal value = decimalOf(v);
            // Not a number and zero are let through first, because archivedDecimal answers for
            // nonzero numbers.
            return (v.typeId() == qMetaTypeId<Decimal>() || isNumber(v)) && (value.isNaN() || value.isZero() || KeyedArchiver::archivedDecimal(value));
        },
        decimalOf);
}

ArchivablePtr KeyedUnarchiver::decodeObject(const QString &key)
{
    return decodeTyped<ArchivablePtr>(
        *this, key, "an object", [](const QVariant &v) { return v.typeId() == qMetaTypeId<ArchivablePtr>(); },
        [](const QVariant &v) { return v.value<ArchivablePtr>(); });
}

// Strict about its items: a null or a plain value in the list fails the archive, and no partial
// list is returned. An absent key gives an empty list without an error.
QList<ArchivablePtr> KeyedUnarchiver::decodeObjectList(const QString &key)
{
    const QVariant value = decodeValue(key);
    if (!value.isValid())
        return {};
    if (value.typeId() != QMetaType::QVariantList) {
        fail(u"value for key \"%1\" is not a list"_s.arg(key));
        return {};
    }
    QList<ArchivablePtr> objects;
    for (const QVariant &item : value.toList()) {
        if (item.typeId() != qMetaTypeId<ArchivablePtr>()) {
            fail(u"list for key \"%1\" holds something other than objects"_s.arg(key));
            return {};
        }
        objects.append(item.value<ArchivablePtr>());
    }
    return objects;
}

ArchivablePtr KeyedUnarchiver::unarchivedObject(const QByteArray &data, const QStringList &allowedClasses, QString *error)
{
    KeyedUnarchiver coder(data, allowedClasses);
    ArchivablePtr object = coder.decodeObject(kRootKey);
    // decodeObject gives null without an error for an absent or null root, so that case is made a
    // failure here and a null result always comes with a reason.
    if (!object && !coder.hasError())
        coder.fail(u"archive holds no root object"_s);
    if (coder.hasError()) {
        if (error)
            *error = coder.error();
        return nullptr;
    }
    return object;
}

// An absent or null root is no failure here: the result then holds an invalid QVariant, while
// nullopt means the archive could not be read. The error text is written just on failure.
std::optional<QVariant> KeyedUnarchiver::unarchivedValue(const QByteArray &data, QString *error, const QStringList &allowedClasses)
{
    KeyedUnarchiver coder(data, allowedClasses);
    QVariant value = coder.decodeValue(kRootKey);
    if (coder.hasError()) {
        if (error)
            *error = coder.error();
        return std::nullopt;
    }
    return value;
}

std::optional<QVariantMap> KeyedUnarchiver::unarchivedDictionary(const QByteArray &data, QString *error, const QStringList &allowedClasses)
{
    KeyedUnarchiver coder(data, allowedClasses);
    const QVariant value = coder.decodeValue(kDictionaryKey);
    // An absent dictionary arrives as an invalid value and fails this type test, unlike in
    // unarchivedValue. The check is skipped after an earlier error.
    if (!coder.hasError() && value.typeId() != QMetaType::QVariantMap)
        coder.fail(u"archive holds no dictionary"_s);
    if (coder.hasError()) {
        if (error)
            *error = coder.error();
        return std::nullopt;
    }
    return value.toMap();
}
