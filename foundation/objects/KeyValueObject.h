#pragma once

#include <QMetaObject>
#include <QString>
#include <QStringList>
#include <QVariant>

// The base of every object that is read and changed by key: stored model objects,
// value copies and scripting objects. A class's key table is its Qt property list
// (Q_GADGET with Q_PROPERTY), so generic edits, stored forms, scripting and sorting all
// read one table. Derived classes keep single inheritance from this base, declare
// Q_GADGET and JUVO_KEY_VALUE_OBJECT.
class KeyValueObject
{
    Q_GADGET

public:
    virtual ~KeyValueObject() = default;

    virtual const QMetaObject *keyValueMetaObject() const { return &staticMetaObject; }

    // The property's value; an unknown key goes to valueForUndefinedKey().
    QVariant valueForKey(const QString &key) const;
    // Sets the property, converting the value to its type; an invalid value (nil) sets
    // the type's empty value, except that nil for a number or boolean key goes to
    // setNilValueForKey(). An unknown key goes to setValueForUndefinedKey(). False when
    // the key is unknown, read-only, or the value does not convert.
    bool takeValueForKey(const QVariant &value, const QString &key);
    void setValuesForKeys(const QVariantMap &values);

    // Dotted paths through properties whose values are KeyValueObject pointers.
    QVariant valueForKeyPath(const QString &path) const;

    bool hasKey(const QString &key) const;
    QStringList keys() const;

protected:
    // Unknown keys answer nothing (nil) by default.
    virtual QVariant valueForUndefinedKey(const QString &key) const;
    virtual bool setValueForUndefinedKey(const QVariant &value, const QString &key);
    // Nil given for a number or boolean key; by default the key takes 0 (NO).
    virtual bool setNilValueForKey(const QString &key);

private:
    const void *gadget() const { return dynamic_cast<const void *>(this); }
};

Q_DECLARE_METATYPE(KeyValueObject *)

// The meta-object accessor every key-value class adds after Q_GADGET.
#define JUVO_KEY_VALUE_OBJECT                                                                                                                                  \
public:                                                                                                                                                        \
    const QMetaObject *keyValueMetaObject() const override                                                                                                     \
    {                                                                                                                                                          \
        return &staticMetaObject;                                                                                                                              \
    }                                                                                                                                                          \
                                                                                                                                                               \
private:

// Orders two key values: -1, 0 or 1. Numbers (and decimals) by value, texts ignoring
// case, dates by time, booleans false before true; an invalid value sorts first.
int compareKeyValues(const QVariant &left, const QVariant &right);
