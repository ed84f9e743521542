/*
 * Compares texts by folding both sides to one form and testing the results for equality. The
 * constant is folded once in the constructor, the other text on each call, so both must go through
 * the same folding. Both evaluateWithObject overloads only fetch the value and leave the decision
 * to matches.
 */
#include "foundation/objects/StringPredicate.h"

#include "foundation/objects/KeyValueObject.h"

StringEqualsPredicate::StringEqualsPredicate(const QString &keyPath, bool caseInsensitive, bool diacriticInsensitive, const QString &value)
    : m_keyPath(keyPath)
    , m_value(value)
    , m_caseInsensitive(caseInsensitive)
    , m_diacriticInsensitive(diacriticInsensitive)
    , m_foldedValue(folded(value))
{
}

QString StringEqualsPredicate::folded(const QString &text) const
{
    // Canonically equivalent texts compare equal: "e" with a combining accent
    // equals the precomposed "é".
    QString result = text.normalized(QString::NormalizationForm_D);
    // Works only on the decomposed form, where "é" is "e" followed by a separate mark that can be
    // dropped.
    if (m_diacriticInsensitive) {
        result.removeIf([](QChar c) { return c.category() == QChar::Mark_NonSpacing; });
    }
    result = result.normalized(QString::NormalizationForm_C);
    if (m_caseInsensitive)
        result = result.toUpper().toCaseFolded(); // full mapping: "ß" matches "SS"
    return result;
}

bool StringEqualsPredicate::matches(const QVariant &valueAtKeyPath) const
{
    if (valueAtKeyPath.typeId() != QMetaType::QString)
        return false;
    return folded(valueAtKeyPath.toString()) == m_foldedValue;
}

bool StringEqualsPredicate::evaluateWithObject(const KeyValueObject &object) const
{
    return matches(object.valueForKeyPath(m_keyPath));
}

bool StringEqualsPredicate::evaluateWithObject(const QVariantMap &dictionary) const
{
    QVariant current = dictionary;
    // For "a.b", the value under "a" must itself be a map. A missing last key leaves an invalid
    // value, which matches rejects.
    for (const QString &key : m_keyPath.split(u'.')) {
        if (current.typeId() != QMetaType::QVariantMap)
            return false;
        current = current.toMap().value(key);
    }
    return matches(current);
}

StringEqualsPredicate zyrfStringEqualsPredicateWithKey(const QString &key, bool caseInsensitive, bool diacriticInsensitive, const QString &value)
{
    return StringEqualsPredicate(key, caseInsensitive, diacriticInsensitive, value);
}
