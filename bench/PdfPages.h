/*
 * Draws numbered text lines through a painter into a PDF held in memory and returns its bytes.
 */
#pragma once

#include <QBuffer>
#include <QColor>
#include <QFont>
#include <QPainter>
#include <QPdfWriter>

// A PDF of pages of text lines on a background colour, as a stored document's would be.
inline QByteArray pagesPDF(int pages, int lines = 60, const QColor &background = Qt::white)
{
    using namespace Qt::StringLiterals;
    QByteArray pdf;
    QBuffer buffer(&pdf);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    QPainter painter(&writer);
    QFont font = painter.font();
    font.setPointSize(10);
    painter.setFont(font);
    for (int page = 1; page <= pages; ++page) {
        // Starting the painter already opens the first page, so a new one is begun only from page
        // 2 on.
        if (page > 1)
            writer.newPage();
        painter.fillRect(QRect(QPoint(0, 0), writer.pageLayout().paintRectPixels(writer.resolution()).size()), background);
        for (int line = 0; line < lines; ++line)
            painter.drawText(QPoint(300, 300 + line * 200), u"Page %1, line %2: 3 hours of design work at 85.00"_s.arg(page).arg(line));
    }
    // Ending the painter writes the document's closing parts into the buffer, so it comes before
    // the return.
    painter.end();
    return pdf;
}
