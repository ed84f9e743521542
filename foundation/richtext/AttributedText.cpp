/*
 * Keeps styled text as a list of runs, each with one format; all additions go through the first
 * append(), which skips empty text and merges equal neighbours.
 */
#include "foundation/richtext/AttributedText.h"

#include <QTextCursor>

AttributedText::AttributedText(const QString &text, const QTextCharFormat &format)
{
    append(text, format);
}

AttributedText &AttributedText::append(const QString &text, const QTextCharFormat &format)
{
    if (text.isEmpty())
        return *this;
    // Appending "b" after "a" in the same format leaves one run, "ab".
    if (!m_runs.isEmpty() && m_runs.last().format == format)
        m_runs.last().text += text;
    else
        m_runs.append(Run{text, format});
    return *this;
}

AttributedText &AttributedText::append(const AttributedText &other)
{
    const QList<Run> runs = other.m_runs; // other may be this text
    for (const Run &run : runs)
        append(run.text, run.format);
    return *this;
}

QString AttributedText::toPlainText() const
{
    QString text;
    for (const Run &run : m_runs)
        text += run.text;
    return text;
}

void AttributedText::insertInto(QTextCursor &cursor) const
{
    // Runs go in order, each insertion continuing where the cursor stands.
    for (const Run &run : m_runs)
        cursor.insertText(run.text, run.format);
}
