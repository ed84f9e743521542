/*
 * Turns values into CBOR and back, with a toCbor() and a fromCbor() overload for each type
 * carried. The header's argument templates pick the overload by static type, so both ends must
 * agree on the types and their order. fromCbor() refuses a value of another CBOR type instead of
 * converting it, and then leaves the caller's variable as it was.
 */
#include "network/wire/NetWire.h"

#include "foundation/plist/KeyedArchiver.h"
#include "foundation/plist/KeyedUnarchiver.h"

namespace NetWire {

// An int argument is ambiguous between this overload and the qint64 one. A string literal would
// land here, since a pointer converts to bool ahead of any conversion to QString.
QCborValue toCbor(bool value)
{
    return QCborValue(value);
}

QCborValue toCbor(qint64 value)
{
    return QCborValue(value);
}

QCborValue toCbor(const QString &value)
{
    return value.isNull() ? QCborValue(QCborValue::Null) : QCborValue(value);
}

QCborValue toCbor(const QByteArray &value)
{
    return value.isNull() ? QCborValue(QCborValue::Null) : QCborValue(value);
}

QCborValue toCbor(const QStringList &value)
{
    QCborArray array;
    // Each item is appended as a text, so a null one goes out as an empty text; a null inside the
    // array would be refused on reading.
    for (const QString &text : value)
        array.append(text);
    return array;
}

QCborValue toCbor(const QVariant &value)
{
    if (!value.isValid())
        return QCborValue(QCborValue::Null);
    return QCborValue(KeyedArchiver::archivedValue(value));
}

QCborValue toCbor(Void)
{
    return QCborValue(QCborValue::Null);
}

bool fromCbor(const QCborValue &cbor, bool &value)
{
    if (!cbor.isBool())
        return false;
    value = cbor.toBool();
    return true;
}

bool fromCbor(const QCborValue &cbor, qint64 &value)
{
    if (!cbor.isInteger())
        return false;
    value = cbor.toInteger();
    return true;
}

bool fromCbor(const QCborValue &cbor, QString &value)
{
    if (cbor.isNull()) {
        value = QString();
        return true;
    }
    if (!cbor.isString())
        return false;
    value = cbor.toString();
    return true;
}

bool fromCbor(const QCborValue &cbor, QByteArray &value)
{
    if (cbor.isNull()) {
        value = QByteArray();
        return true;
    }
    if (!cbor.isByteArray())
        return false;
    value = cbor.toByteArray();
    // An empty byte string is still data, unlike none.
    if (value.isNull())
        value = QByteArray("");
    return true;
}

bool fromCbor(const QCborValue &cbor, QStringList &value)
{
    if (!cbor.isArray())
        return false;
    // Gathered aside, so that an array such as ["a", 5] is refused without leaving "a" behind in
    // value.
    QStringList texts;
    const QCborArray array = cbor.toArray();
    for (const QCborValue &item : array) {
        if (!item.isString())
            return false;
        texts.append(item.toString());
    }
    value = texts;
    return true;
}

bool fromCbor(const QCborValue &cbor, QVariant &value)
{
    if (cbor.isNull()) {
        value = QVariant();
        return true;
    }
    if (!cbor.isByteArray())
        return false;
    const std::optional<QVariant> decoded = KeyedUnarchiver::unarchivedValue(cbor.toByteArray());
    if (!decoded)
        return false;
    value = *decoded;
    return true;
}

bool fromCbor(const QCborValue &cbor, Void &)
{
    // Only the null that toCbor(Void) writes is accepted; a real value where none is expected
    // counts as a mismatch.
    return cbor.isNull();
}

} // namespace NetWire
