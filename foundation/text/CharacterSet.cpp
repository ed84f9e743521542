/*
 * Represents a set of code points as a predicate, so membership is one function call and a set
 * need not list its members. Factories supply predicates from sorted characters or Unicode
 * categories, and union and inversion wrap existing ones in new ones. Text is walked with
 * codePointAt, which joins surrogate pairs so that a test sees whole code points.
 */
#include "foundation/text/CharacterSet.h"

#include <QChar>
#include <QList>

#include <algorithm>

#include <utility>

// Holds a real predicate because calling an empty std::function would throw.
CharacterSet::CharacterSet()
    : m_test([](char32_t) { return false; })
{
}

CharacterSet::CharacterSet(std::function<bool(char32_t)> test)
    : m_test(std::move(test))
{
}

CharacterSet CharacterSet::fromCharacters(const QString &characters)
{
    // UTF-32 makes a character outside the basic plane one entry; the sort is what binary_search
    // relies on.
    QList<uint> codePoints = characters.toUcs4();
    std::sort(codePoints.begin(), codePoints.end());
    return CharacterSet([codePoints](char32_t c) { return std::binary_search(codePoints.cbegin(), codePoints.cend(), c); });
}

CharacterSet CharacterSet::decimalDigits()
{
    return CharacterSet([](char32_t c) { return QChar::category(c) == QChar::Number_DecimalDigit; });
}

CharacterSet CharacterSet::whitespace()
{
    // Tab is a control character by category, so it has to be named separately.
    return CharacterSet([](char32_t c) { return c == u'\t' || QChar::category(c) == QChar::Separator_Space; });
}

CharacterSet CharacterSet::newlines()
{
    return CharacterSet([](char32_t c) { return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029; });
}

CharacterSet CharacterSet::whitespaceAndNewlines()
{
    return whitespace().united(newlines());
}

CharacterSet CharacterSet::controlCharacters()
{
    return CharacterSet([](char32_t c) { return QChar::category(c) == QChar::Other_Control; });
}

CharacterSet CharacterSet::illegalCharacters()
{
    return CharacterSet([](char32_t c) {
        const QChar::Category category = QChar::category(c);
        return c > QChar::LastValidCodePoint || category == QChar::Other_NotAssigned || category == QChar::Other_Surrogate;
    });
}

CharacterSet CharacterSet::united(const CharacterSet &other) const
{
    // Both predicates are captured by value, so the result does not depend on the sets it was made
    // from. Each union or inversion adds a layer of calls to every test.
    return CharacterSet([a = m_test, b = other.m_test](char32_t c) { return a(c) || b(c); });
}

CharacterSet CharacterSet::inverted() const
{
    return CharacterSet([a = m_test](char32_t c) { return !a(c); });
}

bool CharacterSet::contains(char32_t codePoint) const
{
    return m_test(codePoint);
}

CodePointAt codePointAt(const QString &text, qsizetype index)
{
    // The index must lie inside the text. A surrogate without its partner is returned as it
    // stands, with length 1, so a walk still moves forward.
    const QChar first = text.at(index);
    if (first.isHighSurrogate() && index + 1 < text.size() && text.at(index + 1).isLowSurrogate())
        return {QChar::surrogateToUcs4(first, text.at(index + 1)), 2};
    return {first.unicode(), 1};
}

QString zyrfStringByStrippingCharactersInSet(const QString &text, const CharacterSet &set)
{
    QString result;
    result.reserve(text.size());
    for (qsizetype i = 0; i < text.size();) {
        const CodePointAt c = codePointAt(text, i);
        if (!set.contains(c.codePoint))
            result.append(QStringView(text).mid(i, c.length));
        i += c.length;
    }
    return result;
}
