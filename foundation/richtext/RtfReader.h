#pragma once

#include "foundation/richtext/RtfPageSettings.h"

#include <QByteArrayView>
#include <QString>

class QTextDocument;

// Reads RTF into a QTextDocument: fonts, sizes, bold, italic, underline, strike-through,
// text and background colours, paragraph alignment, indents, spacing, line spacing, tab
// stops, page breaks, tables, PNG and JPEG images (kept as document resources under
// their own URL), hyperlinks and Unicode text. Lengths in the document are points.
//
// Reading is tolerant: unknown control words and destinations are skipped, and a
// damaged file gives what could be read together with an error. Nesting, table sizes
// and the input size are bounded. Tab leaders are kept as RtfFormat describes.
class RtfReader
{
public:
    static constexpr qsizetype MaximumInputSize = 256 * 1024 * 1024;
    static constexpr int MaximumGroupDepth = 512;
    static constexpr int MaximumTableDepth = 16;

    // Replaces the document's content with the RTF. False with errorString() when the
    // input is not RTF or is damaged; the document then holds what could be read.
    bool read(QByteArrayView rtf, QTextDocument *document);

    QString errorString() const { return m_errorString; }
    RtfPageSettings pageSettings() const { return m_pageSettings; }

    // The URL scheme of the image resources that reading adds to a document.
    static QString imageScheme();

private:
    QString m_errorString;
    RtfPageSettings m_pageSettings;
};
