#include "foundation/plist/KeyedUnarchiver.h"

#include "foundation/numbers/Decimal.h"
#include "foundation/numbers/NumberVariant.h"
#include "foundation/plist/KeyedArchiveFormat.h"
#include "foundation/plist/KeyedArchiver.h"

#include <QHash>
#include <QSet>
#include <QTimeZone>

#include <cmath>
#include <limits>
#include <vector>

using namespace Qt::StringLiterals;
using namespace KeyedArchiveFormat;

namespace {

// What an archived object's class record makes of it.
enum class ClassKind { Array, Dictionary, String, Data, Date, Null, Decimal, Archivable };

struct ClassRecord
{
    ClassKind kind = ClassKind::Archivable;
    QString name;
    // For an archivable object: the class it is read as, empty when none is allowed.
    QString chosen;
};

} // namespace

struct KeyedUnarchiver::Private
{
    Limits limits;
    QSet<QString> allowed;
    QVariantList objects;
    // The fields of the objects being read, innermost last; the first is $top.
    QList<QVariantMap> frames;
    std::vector<quint8> state; // 0 unread, 1 being read, 2 read
    std::vector<QVariant> cache;
    // The class records read so far, by their object number: many objects share each.
    QHash<quint64, ClassRecord> classes;
    int depth = 0;
    qint64 references = 0;
    QString error;

    void fail(const QString &text)
    {
        if (error.isEmpty())
            error = text;
    }

    QVariant resolve(const QVariant &raw);
    QVariant resolveUid(quint64 uid);
    QVariant readObject(const QVariantMap &fields);
    const ClassRecord *classRecord(quint64 uid);
    QVariant readArchivable(const ClassRecord &record, const QVariantMap &fields);
    QVariant readDecimal(const QVariantMap &fields);
    QVariant readDate(const QVariantMap &fields);
    // The public side, handed to each object's initWithCoder.
    KeyedUnarchiver *coder = nullptr;
};

KeyedUnarchiver::KeyedUnarchiver(const QByteArray &data, const QStringList &allowedClasses, const Limits &limits)
    : d(std::make_unique<Private>())
{
    d->limits = limits;
    d->allowed = QSet<QString>(allowedClasses.cbegin(), allowedClasses.cend());
    d->coder = this;
    QString why;
    const auto root = PropertyList::fromData(data, &why, limits.propertyList);
    if (!root) {
        d->fail(u"archive is not a readable property list: %1"_s.arg(why));
        return;
    }
    const QVariantMap map = root->toMap();
    const QVariant objects = map.value(kObjectsKey);
    const QVariant top = map.value(kTopKey);
    if (root->typeId() != QMetaType::QVariantMap || map.value(kArchiverKey) != QVariant(kArchiverName) || map.value(kVersionKey).typeId() != QMetaType::LongLong
        || objects.typeId() != QMetaType::QVariantList || top.typeId() != QMetaType::QVariantMap) {
        d->fail(u"data is not a keyed archive"_s);
        return;
    }
    d->objects = objects.toList();
    d->frames.append(top.toMap());
    d->state.assign(size_t(d->objects.size()), 0);
    d->cache.resize(size_t(d->objects.size()));
}

KeyedUnarchiver::~KeyedUnarchiver() = default;

QVariant KeyedUnarchiver::Private::resolve(const QVariant &raw)
{
    if (raw.typeId() == qMetaTypeId<PlistUid>())
        return resolveUid(raw.value<PlistUid>().value);
    if (raw.typeId() == QMetaType::QVariantList || raw.typeId() == QMetaType::QVariantMap) {
        fail(u"archive holds a container where an object reference belongs"_s);
        return {};
    }
    return raw;
}

QVariant KeyedUnarchiver::Private::resolveUid(quint64 uid)
{
    if (++references > limits.maxReferences) {
        fail(u"archive holds more references than allowed"_s);
        return {};
    }
    if (uid >= quint64(objects.size())) {
        fail(u"archive refers to object %1 of %2"_s.arg(uid).arg(objects.size()));
        return {};
    }
    if (uid == 0)
        return {};
    if (state[uid] == 2)
        return cache[uid];
    if (state[uid] == 1) {
        fail(u"archive contains a cycle"_s);
        return {};
    }
    const QVariant &entry = objects.at(qsizetype(uid));
    if (entry.typeId() != QMetaType::QVariantMap) {
        if (entry.typeId() == QMetaType::QVariantList || entry.typeId() == qMetaTypeId<PlistUid>()) {
            fail(u"archive object %1 is malformed"_s.arg(uid));
            return {};
        }
        state[uid] = 2;
        cache[uid] = entry;
        return entry;
    }
    if (++depth > limits.maxDepth) {
        fail(u"archive is nested too deeply"_s);
        return {};
    }
    state[uid] = 1;
    QVariant value = readObject(entry.toMap());
    --depth;
    state[uid] = 2;
    cache[uid] = value;
    return value;
}

const ClassRecord *KeyedUnarchiver::Private::classRecord(quint64 uid)
{
    if (const auto it = classes.constFind(uid); it != classes.cend())
        return &*it;
    const QVariantMap record = objects.at(qsizetype(uid)).toMap();
    const QVariant nameValue = record.value(kClassNameKey);
    if (nameValue.typeId() != QMetaType::QString) {
        fail(u"archive has a malformed class record"_s);
        return nullptr;
    }
    ClassRecord read;
    read.name = nameValue.toString();
    const QString &name = read.name;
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
    if (read.kind == ClassKind::Archivable) {
        // A subclass this program does not know reads as its nearest allowed superclass.
        QStringList chain{name};
        for (const QVariant &super : record.value(kClassesKey).toList())
            chain.append(super.toString());
        for (const QString &candidate : std::as_const(chain)) {
            if (allowed.contains(candidate) && Archivable::isRegistered(candidate)) {
                read.chosen = candidate;
                break;
            }
        }
    }
    return &*classes.insert(uid, read);
}

QVariant KeyedUnarchiver::Private::readObject(const QVariantMap &fields)
{
    const QVariant classRef = fields.value(kClassKey);
    const quint64 classUid = classRef.value<PlistUid>().value;
    if (classRef.typeId() != qMetaTypeId<PlistUid>() || classUid == 0 || classUid >= quint64(objects.size())) {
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
        const QVariant items = fields.value(kObjectsField);
        if (items.typeId() != QMetaType::QVariantList) {
            fail(u"archived %1 has no objects"_s.arg(name));
            return {};
        }
        QVariantList list;
        list.reserve(items.toList().size());
        for (const QVariant &item : items.toList()) {
            list.append(resolve(item));
            if (!error.isEmpty())
                return {};
        }
        return list;
    }
    case ClassKind::Dictionary: {
        const QVariant keys = fields.value(kKeysField);
        const QVariant values = fields.value(kObjectsField);
        if (keys.typeId() != QMetaType::QVariantList || values.typeId() != QMetaType::QVariantList || keys.toList().size() != values.toList().size()) {
            fail(u"archived %1 has mismatched keys and objects"_s.arg(name));
            return {};
        }
        const QVariantList keyList = keys.toList();
        const QVariantList valueList = values.toList();
        QVariantMap map;
        for (qsizetype i = 0; i < keyList.size(); ++i) {
            const QVariant key = resolve(keyList.at(i));
            if (key.typeId() != QMetaType::QString)
                fail(u"archived dictionary has a key that is not a string"_s);
            const QVariant value = resolve(valueList.at(i));
            if (!error.isEmpty())
                return {};
            // Archives hold keys sorted, so the end is almost always where a key goes.
            map.insert(map.cend(), key.toString(), value);
        }
        return map;
    }
    case ClassKind::String: {
        const QVariant text = resolve(fields.value(kStringField));
        if (text.typeId() != QMetaType::QString)
            fail(u"archived string has no text"_s);
        return text;
    }
    case ClassKind::Data: {
        const QVariant bytes = resolve(fields.value(kDataField));
        if (bytes.typeId() != QMetaType::QByteArray)
            fail(u"archived data has no bytes"_s);
        return bytes;
    }
    case ClassKind::Date:
        return readDate(fields);
    case ClassKind::Null:
        return {};
    case ClassKind::Decimal:
        return readDecimal(fields);
    case ClassKind::Archivable:
        break;
    }
    return readArchivable(record, fields);
}

QVariant KeyedUnarchiver::Private::readArchivable(const ClassRecord &record, const QVariantMap &fields)
{
    if (record.chosen.isEmpty()) {
        fail(u"archive holds an object of class %1, which is not allowed here"_s.arg(record.name));
        return {};
    }
    ArchivablePtr object = Archivable::create(record.chosen);
    frames.append(fields);
    const bool ok = object->initWithCoder(*coder);
    frames.removeLast();
    if (!ok)
        fail(u"archived object of class %1 could not be read"_s.arg(record.name));
    if (!error.isEmpty())
        return {};
    return QVariant::fromValue(object);
}

QVariant KeyedUnarchiver::Private::readDate(const QVariantMap &fields)
{
    const QVariant time = resolve(fields.value(kTimeField));
    const double msecs = std::round((time.toDouble() + double(kDateEpochOffset)) * 1000.0);
    if (!isNumber(time) || !std::isfinite(msecs) || std::fabs(msecs) > 1e17) {
        fail(u"archived date has no valid time"_s);
        return {};
    }
    return QDateTime::fromMSecsSinceEpoch(qint64(msecs), QTimeZone::utc());
}

QVariant KeyedUnarchiver::Private::readDecimal(const QVariantMap &fields)
{
    const QVariant exponent = resolve(fields.value(kExponentField));
    const QVariant length = resolve(fields.value(kLengthField));
    const QVariant negative = resolve(fields.value(kNegativeField));
    const QVariant mantissa = resolve(fields.value(kMantissaField));
    const QVariant byteOrder = resolve(fields.value(kMantissaByteOrderField));
    const qint64 words = length.toLongLong();
    if (!isNumber(exponent) || !isNumber(length) || words < 0 || words > 8 || mantissa.typeId() != QMetaType::QByteArray
        || mantissa.toByteArray().size() < words * 2 || (byteOrder.isValid() && byteOrder.toLongLong() != 1) || std::abs(exponent.toLongLong()) > 10000) {
        fail(u"archived decimal number is malformed"_s);
        return {};
    }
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

bool KeyedUnarchiver::hasError() const
{
    return !d->error.isEmpty();
}

QString KeyedUnarchiver::error() const
{
    return d->error;
}

void KeyedUnarchiver::fail(const QString &error)
{
    d->fail(error);
}

void KeyedUnarchiver::failUnexpectedClass(const QString &key)
{
    d->fail(u"object for key \"%1\" has an unexpected class"_s.arg(key));
}

bool KeyedUnarchiver::containsValueForKey(const QString &key) const
{
    return !hasError() && d->frames.last().contains(key);
}

QVariant KeyedUnarchiver::decodeValue(const QString &key)
{
    if (hasError())
        return {};
    const auto it = d->frames.last().constFind(key);
    if (it == d->frames.last().cend())
        return {};
    QVariant value = d->resolve(*it);
    return hasError() ? QVariant() : value;
}

namespace {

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

float KeyedUnarchiver::decodeFloat(const QString &key)
{
    return decodeTyped<float>(
        *this, key, "a single-precision number", [](const QVariant &v) { return isNumber(v) && floatValue(v.toDouble()).has_value(); },
        [](const QVariant &v) { return *floatValue(v.toDouble()); });
}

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
    if (!object && !coder.hasError())
        coder.fail(u"archive holds no root object"_s);
    if (coder.hasError()) {
        if (error)
            *error = coder.error();
        return nullptr;
    }
    return object;
}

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
    if (!coder.hasError() && value.typeId() != QMetaType::QVariantMap)
        coder.fail(u"archive holds no dictionary"_s);
    if (coder.hasError()) {
        if (error)
            *error = coder.error();
        return std::nullopt;
    }
    return value.toMap();
}
