/*
 * Moves a position through a string, skipping or collecting characters by set membership, and
 * reads CSV on top of that. The position is shared by all calls, so each continues where the last
 * one stopped. Rows are built by jumping from one comma, quote or line break to the next.
 */
#include "foundation/text/TextScanner.h"

#include <algorithm>

using namespace Qt::StringLiterals;

TextScanner::TextScanner(const QString &string)
    : m_string(string)
{
}

void TextScanner::setScanLocation(qsizetype location)
{
    m_location = std::clamp<qsizetype>(location, 0, m_string.size());
}

bool TextScanner::skipUpToCharactersFromSet(const CharacterSet &set)
{
    const qsizetype start = m_location;
    while (!isAtEnd()) {
        const CodePointAt c = codePointAt(m_string, m_location);
        if (set.contains(c.codePoint))
            break;
        m_location += c.length;
    }
    return m_location != start;
}

bool TextScanner::skipCharactersFromSet(const CharacterSet &set)
{
    return skipUpToCharactersFromSet(set.inverted());
}

QString TextScanner::scanUpToCharactersFromSet(const CharacterSet &set)
{
    const qsizetype start = m_location;
    skipUpToCharactersFromSet(set);
    return m_string.mid(start, m_location - start);
}

QList<QStringList> TextScanner::csvRows()
{
    QList<QStringList> rows;
    while (!isAtEnd()) {
        QStringList row = csvRow();
        // Blank lines give no fields and are dropped. This also covers CR LF endings: CR ends the
        // row and LF then reads as an empty one.
        if (!row.isEmpty())
            rows.append(std::move(row));
    }
    return rows;
}

QStringList TextScanner::csvRow()
{
    static const CharacterSet newlines = CharacterSet::newlines();
    static const CharacterSet stops = CharacterSet::fromCharacters(u",\""_s).united(newlines);
    static const CharacterSet blanks = CharacterSet::whitespace();

    QStringList fields;
    QString field;
    bool insideQuotes = false;
    while (true) {
        field += scanUpToCharactersFromSet(stops);
        if (isAtEnd())
            break;
        const CodePointAt c = codePointAt(m_string, m_location);
        // The stop character is stepped over before it is examined, so the code below looks back
        // by its length to copy it.
        m_location += c.length;
        if (newlines.contains(c.codePoint)) {
            if (!insideQuotes)
                break;
            field += QStringView(m_string).mid(m_location - c.length, c.length);
        } else if (c.codePoint == u'"') {
            // Inside quotes a doubled quote stands for one, so "a""b" gives a"b. A single quote
            // switches quoting on or off and is not kept.
            if (insideQuotes && !isAtEnd() && m_string.at(m_location) == u'"') {
                field += u'"';
                ++m_location;
            } else {
                insideQuotes = !insideQuotes;
            }
        } else if (insideQuotes) { // a comma
            field += u',';
        } else {
            fields.append(field);
            field.clear();
            // Blanks after a separating comma are dropped, so the second field of "a, b" is "b";
            // those inside quotes stay.
            skipCharactersFromSet(blanks);
        }
    }
    // An empty last field is not added: "a,,c" gives three fields, "a,b," gives two.
    if (!field.isEmpty())
        fields.append(field);
    return fields;
}
