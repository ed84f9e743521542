#pragma once

#include "foundation/numbers/Decimal.h"

#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <optional>

class KeyedUnarchiver;

// What stored dictionaries need beside StoredDictionary: the one-key archive form, the
// property-list form of values that hold decimals, and whether the store can hold a value.
namespace StoredValues {

// The stored dictionary that an archived object keeps under the one key "dictionary";
// nothing (and the archive failed) when it is missing or no dictionary.
std::optional<QVariantMap> decodeDictionary(KeyedUnarchiver &coder, const char *owner);

// The value with every decimal turned into a real, as property lists hold numbers.
QVariant toPropertyList(const QVariant &value);

// The value as the store can write and read it back, at this depth (the number of
// containers around it): a date that cannot be stored, a number that is not finite, a
// value of a type a property list cannot hold and a container nested too deeply are
// left out of their container
// (the reader then gives its default), and NUL characters are taken out of texts. Each
// change is named in repairs, with the value's path below `path`. nullopt when the
// value itself is left out.
std::optional<QVariant> storable(const QVariant &value, int depth, const QString &path, QStringList &repairs);

// What the store could not write of the value at this depth, as storable() would repair
// it; empty when it can write it all.
QString storeError(const QVariant &value, int depth = 0);

} // namespace StoredValues
