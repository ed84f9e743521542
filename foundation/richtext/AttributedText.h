#pragma once

#include <QList>
#include <QString>
#include <QTextCharFormat>

class QTextCursor;

// A short text in runs of character formats: the display texts of list rows, kept as
// plain values (no document object) so that every row can own and copy its own. The
// interface lays it out by inserting it into a QTextDocument.
class AttributedText
{
public:
    struct Run
    {
        QString text;
        QTextCharFormat format;

        friend bool operator==(const Run &a, const Run &b) { return a.text == b.text && a.format == b.format; }
    };

    AttributedText() = default;
    AttributedText(const QString &text, const QTextCharFormat &format);

    // Adjacent runs of one format merge; empty texts add nothing.
    AttributedText &append(const QString &text, const QTextCharFormat &format);
    AttributedText &append(const AttributedText &other);

    const QList<Run> &runs() const { return m_runs; }
    QString toPlainText() const;
    bool isEmpty() const { return m_runs.isEmpty(); }

    void insertInto(QTextCursor &cursor) const;

    friend bool operator==(const AttributedText &a, const AttributedText &b) { return a.m_runs == b.m_runs; }
    friend bool operator!=(const AttributedText &a, const AttributedText &b) { return !(a == b); }

private:
    QList<Run> m_runs;
};
