#pragma once

#include "foundation/text/CharacterSet.h"

#include <QString>
#include <QStringList>

// Reads a text from a scan location forward. No characters are skipped
// automatically: every operation says what it consumes.
class TextScanner
{
public:
    explicit TextScanner(const QString &string);

    const QString &string() const { return m_string; }
    qsizetype scanLocation() const { return m_location; }
    void setScanLocation(qsizetype location); // clamped to the text
    bool isAtEnd() const { return m_location >= m_string.size(); }

    // Moves forward to the next character that belongs to set (not past it),
    // or to the end when none follows. True when the location moved.
    bool skipUpToCharactersFromSet(const CharacterSet &set);
    // Moves past the characters that belong to set. True when it moved.
    bool skipCharactersFromSet(const CharacterSet &set);
    // The text from the location up to the next character of set (or the end).
    QString scanUpToCharactersFromSet(const CharacterSet &set);

    // The rows of comma-separated text from the location to the end, each a
    // list of fields; quoted fields may hold commas, line breaks and doubled
    // quotes. Empty lines give no row.
    QList<QStringList> csvRows();

private:
    QStringList csvRow();

    QString m_string;
    qsizetype m_location = 0;
};
