/*
 * Builds tab-separated text cell by cell into one growing string, or a whole row at a time; both
 * ways quote through encodeValue, but writeColumnValue ends each cell with a tab while row only
 * separates cells.
 */
#include "foundation/io/ZYRFTabularDataWriter.h"

using namespace Qt::StringLiterals;

void ZYRFTabularDataWriter::writeColumnValue(const QString &value, int span)
{
    if (span < 1)
        return;
    QString &text = m_string ? *m_string : m_string.emplace();
    text += encodeValue(value);
    text += QString(span, u'\t');
}

void ZYRFTabularDataWriter::writeNewRow(int count)
{
    // A count of 0 still creates the string, so string() then returns an empty text.
    QString &text = m_string ? *m_string : m_string.emplace();
    if (count > 0)
        text += QString(count, u'\n');
}

QString ZYRFTabularDataWriter::encodeValue(const QString &value)
{
    // A tab or line break inside a cell would split it, and a quote would start quoting.
    const bool needsQuotes = value.contains(u'"') || value.contains(u'\t') || value.contains(u'\n') || value.contains(u'\r');
    if (!needsQuotes)
        return value;
    // For example, a"b becomes "a""b".
    QString quoted = value;
    quoted.replace(u"\""_s, u"\"\""_s);
    return u'"' + quoted + u'"';
}

QString ZYRFTabularDataWriter::row(const QStringList &cells)
{
    QString text;
    for (qsizetype i = 0; i < cells.size(); ++i) {
        if (i > 0)
            text += u'\t';
        text += encodeValue(cells.at(i));
    }
    return text + u'\n';
}
