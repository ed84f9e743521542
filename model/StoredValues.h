#pragma once

#include "foundation/Decimal.h"

#include <QVariant>
#include <QVariantMap>

#include <optional>

class KeyedUnarchiver;

// What the stored dictionaries of account activities need beside StoredDictionary:
// decimal amounts that may be absent, nested dictionaries, the one-key archive form and
// the property-list form of values that hold decimals.
namespace StoredValues {

// A number (or the text of one) as a decimal, as a number object converts it; nil when
// absent, and nil with a log line naming the owner when it is no finite number.
std::optional<Decimal> decimal(const QVariantMap &values, const QString &key, const char *owner);
// Nil when absent, and nil with a log line when it is no dictionary.
std::optional<QVariantMap> map(const QVariantMap &values, const QString &key, const char *owner);

// The stored dictionary that an archived object keeps under the one key "dictionary";
// nothing (and the archive failed) when it is missing or no dictionary.
std::optional<QVariantMap> decodeDictionary(KeyedUnarchiver &coder, const char *owner);

// The value with every decimal turned into a real, as property lists hold numbers.
QVariant toPropertyList(const QVariant &value);

} // namespace StoredValues
