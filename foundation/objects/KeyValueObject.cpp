/*
 * Reads and writes objects by key through Qt's property tables. A key is first turned into a
 * property index, using the cache, and the property is then read or written on the object's own
 * address. Unknown keys, and nil meant for a number, are passed to virtual methods that a class
 * can override. The comparison at the end is independent of this and orders two values for
 * sorting.
 */
#include "foundation/objects/KeyValueObject.h"

#include "foundation/Logging.h"
#include "foundation/numbers/NumberVariant.h"

#include <QDateTime>
#include <QHash>
#include <QMetaProperty>

namespace {

// QMetaObject::indexOfProperty converts the key to UTF-8 and compares it with each
// property's name in turn, which documents filled with thousands of values pay for at
// every value. Each thread keeps the indexes it found; a class's properties never
// change, and only known keys are kept, so the cache stays as small as the classes.
int propertyIndex(const QMetaObject *meta, const QString &key)
{
    // Because each thread has its own cache, lookups need no lock.
    thread_local QHash<const QMetaObject *, QHash<QString, int>> found;
    QHash<QString, int> &ofClass = found[meta];
    if (const auto it = ofClass.constFind(key); it != ofClass.cend())
        return *it;
    const int index = meta->indexOfProperty(key.toUtf8().constData());
    if (index >= 0)
        ofClass.insert(key, index);
    return index;
}

} // namespace

QVariant KeyValueObject::valueForKey(const QString &key) const
{
    const QMetaObject *meta = keyValueMetaObject();
    const int index = propertyIndex(meta, key);
    if (index < 0)
        return valueForUndefinedKey(key);
    // Qt gets an untyped address and treats it as the class that declares the property, so it must
    // be the start of the complete object, which the dynamic_cast in gadget() provides.
    return meta->property(index).readOnGadget(gadget());
}

bool KeyValueObject::takeValueForKey(const QVariant &value, const QString &key)
{
    const QMetaObject *meta = keyValueMetaObject();
    const int index = propertyIndex(meta, key);
    if (index < 0)
        return setValueForUndefinedKey(value, key);
    const QMetaProperty property = meta->property(index);
    if (!property.isWritable())
        return false;
    // This must come before the conversion below, which would fill in an empty value itself and
    // leave an overridden setNilValueForKey() without its call.
    if (!value.isValid() && isNumberType(property.metaType()))
        return setNilValueForKey(key);
    QVariant converted = value.isValid() ? value : QVariant(property.metaType());
    // A property of any type (QVariant) takes the value as it comes.
    const bool anyType = property.metaType() == QMetaType::fromType<QVariant>();
    // convert() runs only when the types differ and changes the copy in place, so the text "12"
    // reaches an integer property as 12. The warning names the type of the untouched original.
    if (!anyType && converted.metaType() != property.metaType() && !converted.convert(property.metaType())) {
        qCWarning(lcFoundation) << "cannot set" << key << "from a value of type" << value.typeName();
        return false;
    }
    // gadget() is const and returns a const address, but this method is not const, so the
    // constness can be cast away for the write.
    return property.writeOnGadget(const_cast<void *>(gadget()), converted);
}

// Keys are set in the map's sorted order, not in the order they were inserted. A key that fails is
// passed over and the rest are still set.
void KeyValueObject::setValuesForKeys(const QVariantMap &values)
{
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        takeValueForKey(it.value(), it.key());
}

// For client.name this reads client, takes the object it points to and reads name from that. A
// step that yields no object ends the walk with an invalid value; the last part's value is
// returned as it is, whatever its type.
QVariant KeyValueObject::valueForKeyPath(const QString &path) const
{
    const QStringList parts = path.split(u'.');
    const KeyValueObject *object = this;
    QVariant value;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        if (!object)
            return {};
        value = object->valueForKey(parts[i]);
        if (i + 1 < parts.size())
            object = value.value<KeyValueObject *>();
    }
    return value;
}

// Looks at declared properties only, so a key that a class answers through valueForUndefinedKey()
// is not reported here.
bool KeyValueObject::hasKey(const QString &key) const
{
    return propertyIndex(keyValueMetaObject(), key) >= 0;
}

QStringList KeyValueObject::keys() const
{
    QStringList names;
    const QMetaObject *meta = keyValueMetaObject();
    // Qt numbers inherited properties before a class's own, so the names of base classes come
    // first.
    for (int i = 0; i < meta->propertyCount(); ++i)
        names.append(QString::fromLatin1(meta->property(i).name()));
    return names;
}

QVariant KeyValueObject::valueForUndefinedKey(const QString &) const
{
    return {};
}

bool KeyValueObject::setValueForUndefinedKey(const QVariant &, const QString &key)
{
    qCDebug(lcFoundation) << "no key" << key << "on" << keyValueMetaObject()->className();
    return false;
}

// The key must name a known property, as its index is used unchecked; takeValueForKey() makes sure
// of that before it calls this. The variant built from the type alone holds that type's zero.
bool KeyValueObject::setNilValueForKey(const QString &key)
{
    const QMetaObject *meta = keyValueMetaObject();
    const QMetaProperty property = meta->property(propertyIndex(meta, key));
    return property.writeOnGadget(const_cast<void *>(gadget()), QVariant(property.metaType()));
}

namespace {
template<typename T>
int ordering(const T &left, const T &right)
{
    return left < right ? -1 : (right < left ? 1 : 0);
}
} // namespace

int compareKeyValues(const QVariant &left, const QVariant &right)
{
    // False orders before true, so an invalid left value against a valid right one gives -1, and
    // two invalid values give 0.
    if (!left.isValid() || !right.isValid())
        return ordering(left.isValid(), right.isValid());
    if (left.typeId() == QMetaType::QString && right.typeId() == QMetaType::QString) {
        const int c = QString::compare(left.toString(), right.toString(), Qt::CaseInsensitive);
        // Reduces QString's result, which may be any integer, to its sign.
        return ordering(c, 0);
    }
    if (left.typeId() == QMetaType::QDateTime && right.typeId() == QMetaType::QDateTime)
        return ordering(left.toDateTime(), right.toDateTime());
    if (left.typeId() == QMetaType::QDate && right.typeId() == QMetaType::QDate)
        return ordering(left.toDate(), right.toDate());
    // Qt compares numbers of different types by value, so an integer 2 comes before a double 2.5.
    // Values it cannot order, NaN among them, match none of the three results and reach the text
    // comparison.
    const QPartialOrdering order = QVariant::compare(left, right);
    if (order == QPartialOrdering::Less)
        return -1;
    if (order == QPartialOrdering::Greater)
        return 1;
    if (order == QPartialOrdering::Equivalent)
        return 0;
    // Unrelated types: fall back on their texts so that sorting stays total.
    return ordering(QString::compare(left.toString(), right.toString(), Qt::CaseInsensitive), 0);
}
