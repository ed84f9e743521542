/*
 * Makes pictures for file types, document numbers, rich text and thumbnails, as PNG bytes for the
 * first and as QImage for the others. The methods are independent of each other and keep nothing
 * between calls. Input that cannot be drawn gives an empty result, except in fittedPicture, which
 * still answers a transparent square.
 */
#include "controls/shared/PaintedPictures.h"

#include "foundation/richtext/RtfReader.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QCoreApplication>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QIcon>
#include <QMimeDatabase>
#include <QPainter>
#include <QPixmap>
#include <QTextDocument>
#include <QTextFrame>

using namespace Qt::StringLiterals;

QByteArray PaintedPictures::fileTypeIcon(const QString &path, int side) const
{
    // Theme icons need a GUI application.
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return {};
    const QMimeType type = QMimeDatabase().mimeTypeForFile(path);
    // A theme without the type's own icon is asked for the generic one, such as text-x-generic for
    // a source file.
    const QIcon icon = QIcon::fromTheme(type.iconName(), QIcon::fromTheme(type.genericIconName()));
    if (icon.isNull())
        return {};
    // The side is a request: a theme that has only smaller icons may give a smaller picture.
    const QImage image = icon.pixmap(QSize(side, side)).toImage();
    if (image.isNull())
        return {};
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return data;
}

QImage PaintedPictures::numberedDocumentIcon(const QImage &documentIcon, const QString &number) const
{
    // Drawn on a copy: the application's shared icon image keeps no number.
    QImage image = documentIcon.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // A null icon stays null through the conversion, and a painter cannot draw on it.
    if (image.isNull())
        return image;
    QPainter painter(&image);
    // The desktop's own font, not one the desktop may lack.
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPointSize(12);
    painter.setFont(font);
    painter.setPen(Qt::gray);
    // The point is the left end of the text's baseline, so the digits stand above y 20.
    painter.drawText(QPointF(20, 20), number);
    return image;
}

QImage PaintedPictures::richTextPage(const QByteArray &rtf, const PageSetup &pageSetup) const
{
    const QPageLayout layout = pageSetup.pageLayout();
    // Paper and margins are both taken in points, so that one unit of the document's layout is one
    // point.
    const QSizeF paper = layout.fullRect(QPageLayout::Point).size();
    const QMarginsF margins = layout.margins(QPageLayout::Point);
    if (paper.isEmpty())
        return {};

    QTextDocument document;
    RtfReader().read(rtf, &document);
    document.setPageSize(paper);
    QTextFrameFormat frame = document.rootFrame()->frameFormat();
    frame.setLeftMargin(margins.left());
    frame.setRightMargin(margins.right());
    frame.setTopMargin(margins.top());
    frame.setBottomMargin(margins.bottom());
    // frameFormat() gave a copy; the margins count only once it is set back.
    document.rootFrame()->setFrameFormat(frame);

    // Twice the page's points, so the scaled picture stays sharp.
    QImage page((paper * 2).toSize(), QImage::Format_ARGB32_Premultiplied);
    page.fill(Qt::white);
    QPainter painter(&page);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // The layout stays in points and only the painter doubles it: A4, 595 by 842 points, fills
    // 1190 by 1684 pixels.
    painter.scale(2, 2);
    const QRectF firstPage(QPointF(0, 0), paper);
    // Further pages lie below the first in the same coordinates; the clip keeps them out of the
    // picture.
    painter.setClipRect(firstPage);
    QAbstractTextDocumentLayout::PaintContext context;
    context.clip = firstPage;
    document.documentLayout()->draw(&painter, context);
    painter.end();
    return page;
}

QImage PaintedPictures::fittedPicture(const QImage &picture, int side) const
{
    QImage thumbnail(side, side, QImage::Format_ARGB32_Premultiplied);
    thumbnail.fill(Qt::transparent);
    // The empty square keeps thumbnails at one size even when there is no picture.
    if (picture.isNull() || picture.width() == 0 || picture.height() == 0)
        return thumbnail;
    const QImage scaled = picture.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QPainter painter(&thumbnail);
    // Centres the shorter side: a picture of 200 by 100 in a side of 64 becomes 64 by 32 and is
    // drawn at (0, 16).
    painter.drawImage(QPointF((side - scaled.width()) / 2.0, (side - scaled.height()) / 2.0), scaled);
    return thumbnail;
}
