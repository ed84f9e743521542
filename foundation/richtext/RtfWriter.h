#pragma once

#include "foundation/richtext/RtfPageSettings.h"

#include <QByteArray>

class QTextDocument;

// Writes a QTextDocument as RTF: the features that RtfReader reads, so that a document
// written and read back is the same document. Images are embedded as PNG (JPEG data
// stays JPEG); tables of any frame width become fixed cell boundaries, per cent and
// free widths measured against the page's text width. Lengths in the document are points.
class RtfWriter
{
public:
    void setPageSettings(const RtfPageSettings &settings) { m_pageSettings = settings; }
    RtfPageSettings pageSettings() const { return m_pageSettings; }

    QByteArray write(const QTextDocument *document) const;

private:
    RtfPageSettings m_pageSettings;
};
