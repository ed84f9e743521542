#pragma once

#include <QString>
#include <QVariant>

class KeyValueObject;

// A comparison predicate: the text at a key path equals a constant text, with
// or without regard to case and to diacritics. A value that is no text never
// matches.
class StringEqualsPredicate
{
public:
    StringEqualsPredicate(const QString &keyPath, bool caseInsensitive, bool diacriticInsensitive, const QString &value);

    const QString &keyPath() const { return m_keyPath; }
    const QString &value() const { return m_value; }
    bool caseInsensitive() const { return m_caseInsensitive; }
    bool diacriticInsensitive() const { return m_diacriticInsensitive; }

    bool evaluateWithObject(const KeyValueObject &object) const;
    // A dictionary; dotted key paths lead through nested dictionaries.
    bool evaluateWithObject(const QVariantMap &dictionary) const;
    bool matches(const QVariant &valueAtKeyPath) const;

private:
    QString folded(const QString &text) const;

    QString m_keyPath;
    QString m_value;
    bool m_caseInsensitive;
    bool m_diacriticInsensitive;
    QString m_foldedValue;
};

StringEqualsPredicate zyrfStringEqualsPredicateWithKey(const QString &key, bool caseInsensitive, bool diacriticInsensitive, const QString &value);
