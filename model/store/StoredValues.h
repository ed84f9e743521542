#pragma once

#include "foundation/numbers/Decimal.h"

#include <QVariant>
#include <QVariantMap>

#include <optional>

class KeyedUnarchiver;

// What the stored dictionaries of account activities need beside StoredDictionary:
// the one-key archive form and the property-list form of values that hold decimals.
namespace StoredValues {

// The stored dictionary that an archived object keeps under the one key "dictionary";
// nothing (and the archive failed) when it is missing or no dictionary.
std::optional<QVariantMap> decodeDictionary(KeyedUnarchiver &coder, const char *owner);

// The value with every decimal turned into a real, as property lists hold numbers.
QVariant toPropertyList(const QVariant &value);

} // namespace StoredValues
