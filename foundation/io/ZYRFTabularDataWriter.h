#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// Builds tab-separated text cell by cell, for spreadsheets.
class ZYRFTabularDataWriter
{
public:
    // The encoded value followed by one tab for each column of the span; nothing for a
    // span of 0.
    void writeColumnValue(const QString &value, int span = 1);
    // Ends the row with that many line feeds.
    void writeNewRow(int count = 1);

    // A value holding a double quote, a tab or a line break, enclosed in double quotes
    // with its double quotes doubled; any other value as it is.
    static QString encodeValue(const QString &value);
    // One row: the encoded cells separated by tabs, ended by a line feed.
    static QString row(const QStringList &cells);

    // The text so far, or nothing before the first write.
    std::optional<QString> string() const { return m_string; }

private:
    std::optional<QString> m_string;
};
