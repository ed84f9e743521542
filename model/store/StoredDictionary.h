#pragma once

#include "foundation/numbers/Decimal.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <array>
#include <optional>

// Reads the values of a stored dictionary (a property list from the data folder) with
// the conversions of the platform's numbers: integers, reals and booleans convert into
// one another, a text gives its leading number. An absent key gives the empty answer;
// a value of the wrong type gives it too, with a log line naming the owner and the key,
// so a damaged file loads with defaults instead of failing.
class StoredDictionary
{
public:
    StoredDictionary(const QVariantMap &values, const char *owner);
    // For a dictionary asked for many keys that does not change while this reads it: its
    // keys are listed once, and each reading finds its key in the list by the key's number
    // instead of by the text comparisons of a walk down the map.
    enum Listing { Listed };
    StoredDictionary(const QVariantMap &values, const char *owner, Listing);

    // One of 2^bits places for a key by where its characters lie, the address's bits mixed so
    // that keys allocated alike do not share a few: for caches of a file's keys, of which
    // its reader makes one copy each.
    static size_t placeOfKey(const QString &key, int bits) { return size_t((quint64(quintptr(key.constData())) * 0x9e3779b97f4a7c15ULL) >> (64 - bits)); }

    bool contains(const QString &key) const { return find(key) != nullptr; }
    // The stored value as it is; null when absent.
    const QVariant *value(const QString &key) const { return find(key); }

    // Null (nil) when absent or not a text.
    QString string(const QString &key) const;
    // 0 when absent or not a finite number.
    double real(const QString &key) const;
    // Truncated toward zero and held to the 64-bit range.
    qint64 integer(const QString &key) const;
    // 0 when absent, not a finite number or beyond a float's range.
    float single(const QString &key) const;
    bool boolean(const QString &key) const;
    // A stored date as it is; invalid when absent or not a date.
    QDateTime date(const QString &key) const;
    // A stored date rebuilt as a calendar date through its text in the stored
    // format; invalid when absent or unreadable.
    QDateTime calendarDate(const QString &key) const;
    QByteArray data(const QString &key) const;
    // Empty when absent or not an array.
    QVariantList array(const QString &key) const;
    // nullopt when absent; the texts of the array, leaving out other elements.
    std::optional<QStringList> strings(const QString &key) const;
    // A number (or the text of one) as a decimal, as a number object converts it;
    // nullopt when absent or no finite number.
    std::optional<Decimal> decimal(const QString &key) const;
    // nullopt when absent or not a dictionary.
    std::optional<QVariantMap> map(const QString &key) const;

private:
    const QVariant *find(const QString &key) const;
    // The stored value as a finite number; nullopt when absent or (logged) unreadable.
    std::optional<double> number(const QString &key, const QVariant *stored) const;
    // The value when it has the type; null when absent or (logged) of another type.
    const QVariant *typed(const QString &key, int type) const;
    const QVariant *typed(const QString &key, const QVariant *value, int type) const;
    void reportWrongType(const QString &key, const QVariant &value) const;

    const QVariantMap &m_values;
    const char *m_owner;
    // The keys' numbers of the thread that listed the dictionary; null when unlisted.
    class KeyNumbers;
    KeyNumbers *m_numbers = nullptr;
    // By number, the values of the keys numbered when the dictionary was listed (those of
    // the first numbers): a key numbered later was not looked for among the dictionary's.
    std::array<const QVariant *, 64> m_listed;
    int m_numbered = 0;
};
