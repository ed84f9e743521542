#pragma once

#include <QString>

#include <functional>

// A set of Unicode code points, tested by membership; sets are built from a
// list of characters or from Unicode categories and combine by union and
// inversion.
class CharacterSet
{
public:
    CharacterSet(); // the empty set

    static CharacterSet fromCharacters(const QString &characters);
    static CharacterSet decimalDigits();
    static CharacterSet whitespace(); // blanks and tabs, not line breaks
    static CharacterSet newlines();
    static CharacterSet whitespaceAndNewlines();
    static CharacterSet controlCharacters();
    // Code points that are no Unicode character: unassigned, noncharacters
    // and unpaired surrogates.
    static CharacterSet illegalCharacters();

    CharacterSet united(const CharacterSet &other) const;
    CharacterSet inverted() const;

    bool contains(char32_t codePoint) const;

private:
    explicit CharacterSet(std::function<bool(char32_t)> test);

    std::function<bool(char32_t)> m_test;
};

// The code point that starts at index in text, and its length in UTF-16 units.
struct CodePointAt
{
    char32_t codePoint;
    qsizetype length;
};
CodePointAt codePointAt(const QString &text, qsizetype index);

// text without every character that belongs to the set.
QString zyrfStringByStrippingCharactersInSet(const QString &text, const CharacterSet &set);
