/*
 * Writes a stream of text, images, paragraph marks, page breaks and tables through one text
 * cursor. A paragraph mark formats the current block and merely notes that it has ended; the next
 * content opens the new block. The other flags remember whether the paragraph has content and
 * where a page break still has to take effect, so each call depends on those before it.
 */
#include "foundation/richtext/RtfCursorSink.h"

#include "foundation/richtext/RtfTableBuilder.h"

#include <QTextBlock>
#include <QTextDocument>
#include <QTextTable>

RtfCursorSink::RtfCursorSink(const QTextCursor &cursor)
    : m_cursor(cursor)
{
}

void RtfCursorSink::beginContent()
{
    if (m_blockEnded) {
        m_cursor.insertBlock();
        m_blockEnded = false;
    }
}

void RtfCursorSink::insertText(const QString &text, const QTextCharFormat &format)
{
    beginContent();
    m_cursor.insertText(text, format);
    m_hasContent = true;
    m_splitByPage = false;
}

void RtfCursorSink::insertImage(const QTextImageFormat &format)
{
    beginContent();
    m_cursor.insertImage(format);
    m_hasContent = true;
    m_splitByPage = false;
}

void RtfCursorSink::endParagraph(const QTextBlockFormat &block, const QTextCharFormat &chars)
{
    if (m_splitByPage) {
        // "text\page\par": the page break has already ended this paragraph.
        m_splitByPage = false;
        return;
    }
    beginContent();
    QTextBlockFormat format = block;
    if (m_breakBefore)
        format.setPageBreakPolicy(format.pageBreakPolicy() | QTextFormat::PageBreak_AlwaysBefore);
    m_cursor.setBlockFormat(format);
    // A length of 1 is the block separator alone. Such a paragraph has no text to carry the
    // character format, so the block itself must keep it.
    if (m_cursor.block().length() == 1) {
        // The char format of a cell's first block is the cell's format, with its borders and spans.
        const QTextTable *table = m_cursor.currentTable();
        if (table && table->cellAt(m_cursor).firstPosition() == m_cursor.block().position())
            m_cursor.mergeBlockCharFormat(chars);
        else
            m_cursor.setBlockCharFormat(chars);
    }
    m_blockEnded = true;
    m_hasContent = false;
    m_breakBefore = false;
}

void RtfCursorSink::finish(const QTextBlockFormat &block, const QTextCharFormat &chars)
{
    // A paragraph that was already ended, or never had content, needs no further mark.
    if (m_hasContent)
        endParagraph(block, chars);
}

void RtfCursorSink::pageBreak(const QTextBlockFormat &block, const QTextCharFormat &chars)
{
    // With nothing to break after, the break is held for the next paragraph, or for a table that
    // takes it first.
    if (!m_hasContent) {
        m_breakBefore = true;
        return;
    }
    QTextBlockFormat format = block;
    format.setPageBreakPolicy(format.pageBreakPolicy() | QTextFormat::PageBreak_AlwaysAfter);
    endParagraph(format, chars);
    m_splitByPage = true;
}

void RtfCursorSink::insertTable(std::unique_ptr<RtfTableBuilder> table)
{
    table->insertInto(*this);
}

void RtfCursorSink::tableInserted(QTextTable *table)
{
    // Qt always keeps a block after a table; that block is where the text goes on.
    m_cursor.setPosition(table->lastPosition() + 1);
    // The block after the table is still unused, so the next content must go into it without
    // opening another.
    m_blockEnded = false;
    m_hasContent = false;
    m_splitByPage = false;
}
