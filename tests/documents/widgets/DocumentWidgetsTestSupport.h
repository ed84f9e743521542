#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QRect>
#include <QString>

// PDFs and pixels for the document widgets' tests.
namespace DocumentWidgetsTest {

// A PDF of `pages` Letter pages, each with a heading and a ruled table, as an invoice's.
inline bool writeInvoicePDF(const QString &path, int pages)
{
    QPdfWriter writer(path);
    writer.setPageSize(QPageSize(QPageSize::Letter));
    writer.setResolution(72);
    QPainter painter(&writer);
    if (!painter.isActive())
        return false;
    for (int page = 0; page < pages; ++page) {
        if (page > 0)
            writer.newPage();
        painter.setFont(QFont(QStringLiteral("DejaVu Sans"), 18));
        painter.drawText(QRect(40, 30, 500, 40), QStringLiteral("Invoice 1007, page %1").arg(page + 1));
        painter.setFont(QFont(QStringLiteral("DejaVu Sans"), 10));
        for (int row = 0; row < 30; ++row) {
            painter.drawLine(40, 90 + row * 20, 570, 90 + row * 20);
            painter.drawText(QRect(44, 92 + row * 20, 400, 18), QStringLiteral("Design work, row %1").arg(row + 1));
            painter.drawText(QRect(480, 92 + row * 20, 86, 18), Qt::AlignRight, QStringLiteral("%1.00").arg((row + 1) * 25));
        }
    }
    return painter.end();
}

// The bounding box of the pixels of the colour.
inline QRect boundsOf(const QImage &image, QColor color)
{
    QRect bounds;
    const QRgb wanted = color.rgb();
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixel(x, y) == wanted)
                bounds |= QRect(x, y, 1, 1);
        }
    }
    return bounds;
}

// The first white page of a view's frame: as wide as the white, as tall as the white
// beside its left edge, where no text stands.
inline QRect firstPage(const QImage &image)
{
    const QRect white = boundsOf(image, Qt::white);
    if (!white.isValid())
        return {};
    const int x = white.left() + 2;
    int bottom = white.top();
    while (bottom + 1 < image.height() && image.pixel(x, bottom + 1) == QColor(Qt::white).rgb())
        ++bottom;
    return QRect(white.left(), white.top(), white.width(), bottom - white.top() + 1);
}

// Whether every pixel has the colour.
inline bool isUniform(const QImage &image, QColor color)
{
    const QRgb wanted = color.rgb();
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixel(x, y) != wanted)
                return false;
        }
    }
    return true;
}

} // namespace DocumentWidgetsTest
