#pragma once

#include "foundation/Decimal.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <optional>

class KeyedUnarchiver;

// Reading the values of stored dictionaries of account activities and writing them as
// property lists. An absent key gives nil; a value of the wrong type gives nil too, with
// a log line naming the owner and the key, so a damaged value loads as missing.
namespace StoredValues {

QString string(const QVariantMap &values, const QString &key, const char *owner);
QDateTime date(const QVariantMap &values, const QString &key, const char *owner);
QByteArray data(const QVariantMap &values, const QString &key, const char *owner);
// Numbers (and texts of numbers) as decimals, as a number object converts them.
std::optional<Decimal> decimal(const QVariantMap &values, const QString &key, const char *owner);
std::optional<double> real(const QVariantMap &values, const QString &key, const char *owner);
std::optional<qint64> integer(const QVariantMap &values, const QString &key, const char *owner);
std::optional<bool> boolean(const QVariantMap &values, const QString &key, const char *owner);
std::optional<QVariantMap> map(const QVariantMap &values, const QString &key, const char *owner);
std::optional<QVariantList> list(const QVariantMap &values, const QString &key, const char *owner);
// The texts of an array, leaving out other elements.
std::optional<QStringList> strings(const QVariantMap &values, const QString &key, const char *owner);

// The stored dictionary that an archived object keeps under the one key "dictionary";
// nothing (and the archive failed) when it is missing or no dictionary.
std::optional<QVariantMap> decodeDictionary(KeyedUnarchiver &coder, const char *owner);

// The value with every decimal turned into a real, as property lists hold numbers.
QVariant toPropertyList(const QVariant &value);

// The integer at the start of a text, as the platform's integer value of a string reads
// it: blanks skipped, an optional sign and digits; 0 when none.
qint64 leadingInteger(QStringView text);

} // namespace StoredValues
