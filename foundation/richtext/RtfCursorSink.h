#pragma once

#include "foundation/richtext/RtfTextSink.h"

#include <QTextCursor>

#include <utility>

class QTextTable;

// Puts the reader's content into a document at a cursor, in the document body or in
// a table cell. The last paragraph mark of a text does not open a new empty paragraph:
// a new block is made only when more content follows.
class RtfCursorSink : public RtfTextSink
{
public:
    explicit RtfCursorSink(const QTextCursor &cursor);

    void insertText(const QString &text, const QTextCharFormat &format) override;
    void insertImage(const QTextImageFormat &format) override;
    void endParagraph(const QTextBlockFormat &block, const QTextCharFormat &chars) override;
    void finish(const QTextBlockFormat &block, const QTextCharFormat &chars) override;
    void pageBreak(const QTextBlockFormat &block, const QTextCharFormat &chars) override;
    void insertTable(std::unique_ptr<RtfTableBuilder> table) override;

    void breakBeforeNext() { m_breakBefore = true; }
    // A pending page break, taken by a table that comes before the next paragraph.
    bool takeBreakBefore() { return std::exchange(m_breakBefore, false); }

    // The cursor to insert a table at; tableInserted() then moves past the table.
    QTextCursor &tableCursor() { return m_cursor; }
    void tableInserted(QTextTable *table);

private:
    void beginContent();

    QTextCursor m_cursor;
    bool m_blockEnded = false; // the cursor's block has had its paragraph mark
    bool m_hasContent = false; // text or images since the last paragraph mark
    bool m_splitByPage = false; // a page break just ended the paragraph
    bool m_breakBefore = false;
};
