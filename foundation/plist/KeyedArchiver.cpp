#include "foundation/plist/KeyedArchiver.h"

#include "foundation/numbers/Decimal.h"
#include "foundation/numbers/NumberVariant.h"
#include "foundation/plist/KeyedArchiveFormat.h"
#include "foundation/plist/PropertyList.h"

#include <QHash>
#include <QSet>

using namespace Qt::StringLiterals;
using namespace KeyedArchiveFormat;

struct KeyedArchiver::Private
{
    QVariantList objects{kNull};
    QVariantMap top;
    // The maps of the objects being encoded, innermost last; empty means $top.
    QList<QVariantMap> open;
    QHash<QString, quint64> classUids;
    QHash<QString, quint64> stringUids;
    QHash<const Archivable *, quint64> objectUids;
    QSet<const Archivable *> inProgress;
    QString error;

    QVariantMap &current() { return open.isEmpty() ? top : open.last(); }

    quint64 append(const QVariant &entry)
    {
        objects.append(entry);
        return quint64(objects.size() - 1);
    }

    QVariant classUid(const QString &name, const QStringList &chain)
    {
        auto it = classUids.constFind(name);
        if (it == classUids.cend())
            it = classUids.insert(name, append(QVariantMap{{kClassNameKey, name}, {kClassesKey, chain}}));
        return QVariant::fromValue(PlistUid{*it});
    }

    // A standard value class object with its fields.
    QVariant standardObject(const QString &name, const QStringList &chain, QVariantMap fields)
    {
        fields.insert(kClassKey, classUid(name, chain));
        return QVariant::fromValue(PlistUid{append(fields)});
    }

    QVariant string(const QString &text)
    {
        auto it = stringUids.constFind(text);
        if (it == stringUids.cend())
            it = stringUids.insert(text, append(text));
        return QVariant::fromValue(PlistUid{*it});
    }

    QVariant object(const Archivable &object, KeyedArchiver &coder);
    QVariant decimal(const Decimal &value, KeyedArchiver &coder);
    QVariant value(const QVariant &value, KeyedArchiver &coder);

    template<typename List>
    QVariant array(const List &list, KeyedArchiver &coder)
    {
        QVariantList uids;
        uids.reserve(list.size());
        for (const auto &item : list) {
            const QVariant uid = QVariant(item).isValid() ? value(QVariant(item), coder) : standardObject(kNullClass, {kNullClass, kObjectClass}, {});
            if (!uid.isValid())
                return {};
            uids.append(uid);
        }
        return standardObject(kArrayClass, {kArrayClass, kObjectClass}, {{kObjectsField, uids}});
    }

    template<typename Map>
    QVariant dictionary(const Map &map, KeyedArchiver &coder)
    {
        QVariantList keys;
        QVariantList values;
        keys.reserve(map.size());
        values.reserve(map.size());
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            if (!it.value().isValid())
                continue;
            const QVariant uid = value(it.value(), coder);
            if (!uid.isValid())
                return {};
            keys.append(string(it.key()));
            values.append(uid);
        }
        return standardObject(kDictionaryClass, {kDictionaryClass, kObjectClass}, {{kKeysField, keys}, {kObjectsField, values}});
    }
};

QVariant KeyedArchiver::Private::object(const Archivable &object, KeyedArchiver &coder)
{
    if (const auto it = objectUids.constFind(&object); it != objectUids.cend()) {
        if (inProgress.contains(&object)) {
            coder.fail(u"object of class %1 contains itself"_s.arg(object.archiveClassName()));
            return {};
        }
        return QVariant::fromValue(PlistUid{*it});
    }
    const QString name = object.archiveClassName();
    // The chain is needed only for the class's first object, which writes its record.
    QStringList chain;
    if (!classUids.contains(name)) {
        chain = Archivable::classChain(name);
        if (chain.isEmpty()) {
            coder.fail(u"class %1 is not registered for archiving"_s.arg(name));
            return {};
        }
    }
    const quint64 uid = append(QVariant());
    objectUids.insert(&object, uid);
    inProgress.insert(&object);
    open.append(QVariantMap{{kClassKey, classUid(name, chain)}});
    object.encodeWithCoder(coder);
    objects[qsizetype(uid)] = open.takeLast();
    inProgress.remove(&object);
    return QVariant::fromValue(PlistUid{uid});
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

QVariant KeyedArchiver::Private::decimal(const Decimal &value, KeyedArchiver &coder)
{
    const QStringList chain{kDecimalNumberClass, kNumberClass, kValueClass, kObjectClass};
    QVariantMap fields{{kMantissaByteOrderField, qint64(1)}};
    const bool special = value.isNaN() || value.isZero();
    const auto parts = special ? std::optional(std::pair<int, unsigned __int128>{0, 0}) : archivedDecimal(value);
    if (!parts) {
        coder.fail(u"decimal number %1 is out of the archive's range"_s.arg(value.toString()));
        return {};
    }
    // A value too small for the archive's exponent rounds to zero, which is written as
    // every zero is, so that it reads back as the zero it became.
    if (special || parts->second == 0) {
        fields.insert(kExponentField, qint64(0));
        fields.insert(kLengthField, qint64(0));
        fields.insert(kNegativeField, value.isNaN());
        fields.insert(kCompactField, true);
        fields.insert(kMantissaField, QByteArray(16, '\0'));
        return standardObject(kDecimalNumberClass, chain, fields);
    }
    const auto [exponent, mantissa] = *parts;
    int length = 0;
    QByteArray bytes(16, '\0');
    for (int i = 0; i < 16; ++i) {
        bytes[i] = char(quint8(mantissa >> (8 * i)));
        if (bytes[i] != 0)
            length = i / 2 + 1;
    }
    fields.insert(kExponentField, qint64(exponent));
    fields.insert(kLengthField, qint64(length));
    fields.insert(kNegativeField, value.isNegative());
    fields.insert(kCompactField, mantissa % 10 != 0);
    fields.insert(kMantissaField, bytes);
    return standardObject(kDecimalNumberClass, chain, fields);
}

QVariant KeyedArchiver::Private::value(const QVariant &value, KeyedArchiver &coder)
{
    const int type = value.typeId();
    if (type == qMetaTypeId<ArchivablePtr>()) {
        const ArchivablePtr pointer = value.value<ArchivablePtr>();
        if (pointer)
            return object(*pointer, coder);
        return standardObject(kNullClass, {kNullClass, kObjectClass}, {});
    }
    if (type == qMetaTypeId<Decimal>())
        return decimal(value.value<Decimal>(), coder);
    // Numbers and booleans stand in $objects as they are.
    if (isNumber(value))
        return QVariant::fromValue(PlistUid{append(value)});
    switch (type) {
    case QMetaType::QString:
        return string(value.toString());
    case QMetaType::QByteArray:
        return QVariant::fromValue(PlistUid{append(value)});
    case QMetaType::QDateTime: {
        const QDateTime when = value.toDateTime();
        if (!when.isValid())
            return standardObject(kNullClass, {kNullClass, kObjectClass}, {});
        const double seconds = double(when.toMSecsSinceEpoch()) / 1000.0 - double(kDateEpochOffset);
        return standardObject(kDateClass, {kDateClass, kObjectClass}, {{kTimeField, seconds}});
    }
    case QMetaType::QVariantList:
        return array(value.toList(), coder);
    case QMetaType::QStringList:
        return array(value.toStringList(), coder);
    case QMetaType::QVariantMap:
        return dictionary(value.toMap(), coder);
    case QMetaType::QVariantHash:
        return dictionary(value.toHash(), coder);
    default:
        break;
    }
    coder.fail(u"a value of type %1 cannot be archived"_s.arg(value.isValid() ? QString::fromLatin1(value.typeName()) : u"null"_s));
    return {};
}

KeyedArchiver::KeyedArchiver()
    : d(std::make_unique<Private>())
{
}

KeyedArchiver::~KeyedArchiver() = default;

void KeyedArchiver::encodeString(const QString &value, const QString &key)
{
    if (!value.isNull())
        d->current().insert(key, d->string(value));
}

void KeyedArchiver::encodeInt(qint64 value, const QString &key)
{
    d->current().insert(key, value);
}

void KeyedArchiver::encodeDouble(double value, const QString &key)
{
    d->current().insert(key, value);
}

void KeyedArchiver::encodeBool(bool value, const QString &key)
{
    d->current().insert(key, value);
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
    encodeValue(QVariant::fromValue(value), key);
}

void KeyedArchiver::encodeObject(const Archivable *object, const QString &key)
{
    if (!object)
        return;
    const QVariant uid = d->object(*object, *this);
    if (uid.isValid())
        d->current().insert(key, uid);
}

void KeyedArchiver::encodeObjectList(const QList<ArchivablePtr> &objects, const QString &key)
{
    QVariantList list;
    list.reserve(objects.size());
    for (const ArchivablePtr &object : objects)
        list.append(QVariant::fromValue(object));
    encodeValue(list, key);
}

void KeyedArchiver::encodeValue(const QVariant &value, const QString &key)
{
    if (!value.isValid())
        return;
    const QVariant uid = d->value(value, *this);
    if (uid.isValid())
        d->current().insert(key, uid);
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
        bytes = PropertyList::toBinary(QVariantMap{{kArchiverKey, kArchiverName}, {kVersionKey, kVersion}, {kObjectsKey, d->objects}, {kTopKey, d->top}}, &why);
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
