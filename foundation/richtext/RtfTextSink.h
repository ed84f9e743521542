#pragma once

#include <memory>

class QString;
class QTextBlockFormat;
class QTextCharFormat;
class QTextImageFormat;
class RtfTableBuilder;

// Where the RTF reader puts content: the document itself, or a table cell that keeps
// its content until the whole table is known.
class RtfTextSink
{
public:
    virtual ~RtfTextSink() = default;

    virtual void insertText(const QString &text, const QTextCharFormat &format) = 0;
    virtual void insertImage(const QTextImageFormat &format) = 0;
    // RTF gives a paragraph its format when the paragraph ends.
    virtual void endParagraph(const QTextBlockFormat &block, const QTextCharFormat &chars) = 0;
    // Ends a paragraph that has content but no closing paragraph mark.
    virtual void finish(const QTextBlockFormat &block, const QTextCharFormat &chars) = 0;
    // A page break inside a paragraph ends it; between paragraphs it goes before the next.
    virtual void pageBreak(const QTextBlockFormat &block, const QTextCharFormat &chars) = 0;
    virtual void insertTable(std::unique_ptr<RtfTableBuilder> table) = 0;
};
