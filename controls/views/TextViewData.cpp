/*
 * Moves the contents of a text document to and from RTF, adds pictures to it, and draws it as PDF
 * or as an image. A picture is a named resource, and the text refers to it through an image format
 * with the same name, so finding one means walking the formats and then looking up the resource.
 * Both drawing paths lay out a clone, which leaves the caller's document unchanged.
 */
#include "controls/views/TextViewData.h"

#include "controls/ControlsLogging.h"
#include "foundation/richtext/RtfReader.h"
#include "foundation/richtext/RtfWriter.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QUrl>

namespace TextViewData {

namespace {

    QImage resourceImage(const QTextDocument &document, const QString &name)
    {
        // The resource may be held as encoded bytes, a pixmap or an image; a missing one ends as a
        // null image.
        const QVariant resource = document.resource(QTextDocument::ImageResource, QUrl(name));
        if (resource.userType() == QMetaType::QByteArray)
            return QImage::fromData(resource.toByteArray());
        if (resource.userType() == QMetaType::QPixmap)
            return resource.value<QPixmap>().toImage();
        return resource.value<QImage>();
    }

    // Calls `visit` with each image format in text order until it answers true.
    template<typename Visit>
    void forEachImage(const QTextDocument &document, Visit visit)
    {
        // Goes block by block and through the fragments of each, as an image's format sits on its
        // own fragment.
        for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
            for (auto it = block.begin(); !it.atEnd(); ++it) {
                const QTextCharFormat format = it.fragment().charFormat();
                if (format.isImageFormat() && visit(format.toImageFormat()))
                    return;
            }
        }
    }

} // namespace

QByteArray richTextData(const QTextDocument &document)
{
    return RtfWriter().write(&document);
}

bool setRichTextData(QTextDocument &document, const QByteArray &data)
{
    // Only null data is skipped; an empty array that is not null goes on to the reader.
    if (data.isNull())
        return true;
    // The first read fills a scratch document, so data that fails never reaches the caller's one.
    QTextDocument read;
    RtfReader reader;
    if (!reader.read(data, &read)) {
        qCWarning(lcControls).noquote() << QStringLiteral("Rich text not taken: ") + reader.errorString();
        return false;
    }
    // Read again straight into the view's document, now that the data is known good.
    return reader.read(data, &document);
}

void setImage(QTextDocument &document, const QImage &image)
{
    if (image.isNull()) {
        document.clear();
        return;
    }
    // The name comes from the pixel bytes, so adding the same picture again reuses its resource
    // name.
    const QByteArray key = QCryptographicHash::hash(QByteArrayView(image.constBits(), image.sizeInBytes()), QCryptographicHash::Sha1).toHex();
    const QString name = QStringLiteral("image:") + QString::fromLatin1(key);
    document.addResource(QTextDocument::ImageResource, QUrl(name), image);
    QTextImageFormat format;
    format.setName(name);
    format.setWidth(image.width());
    format.setHeight(image.height());
    QTextCursor cursor(&document);
    // The cursor is a new one on the document, so it has to be moved to the end for the image to
    // be appended.
    cursor.movePosition(QTextCursor::End);
    cursor.insertImage(format);
}

bool setImageUsingFileWrapper(QTextDocument &document, const QString &path)
{
    const QFileInfo info(path);
    QImage image;
    // isFile() is also true for a link to a file, hence the separate test that turns links away.
    if (info.isFile() && !info.isSymLink())
        image.load(path);
    if (image.isNull()) {
        document.clear();
        return false;
    }
    setImage(document, image);
    return true;
}

bool containsText(const QTextDocument &document)
{
    // With Unicode properties a letter of any script, a digit or an underscore counts: "é" is
    // text, "?!" is not.
    static const QRegularExpression word(QStringLiteral("\\w"), QRegularExpression::UseUnicodePropertiesOption);
    QString text = document.toPlainText();
    text.remove(QChar::ObjectReplacementCharacter);
    return text.contains(word);
}

bool containsImage(const QTextDocument &document)
{
    bool found = false;
    // The assignment both records the find and answers true, which ends the walk at the first
    // image.
    forEachImage(document, [&](const QTextImageFormat &) { return found = true; });
    return found;
}

QImage firstImage(const QTextDocument &document)
{
    QImage image;
    forEachImage(document, [&](const QTextImageFormat &format) {
        image = resourceImage(document, format.name());
        return true;
    });
    return image;
}

QByteArray pdfRepresentation(const QTextDocument &document)
{
    if (!containsText(document) && !containsImage(document))
        return {};
    std::unique_ptr<QTextDocument> copy(document.clone());
    const QSizeF size = copy->documentLayout()->documentSize();
    QByteArray pdf;
    QBuffer buffer(&pdf);
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        // At 72 dots per inch one layout unit is one point: a text of 300 by 200 gets a page of
        // 300 by 200 points.
        writer.setResolution(72);
        writer.setPageLayout(QPageLayout(QPageSize(size, QPageSize::Point), QPageLayout::Portrait, QMarginsF()));
        QPainter painter(&writer);
        copy->drawContents(&painter);
    }
    return pdf;
}

QImage imageOfSize(const QTextDocument &document, const QSize &size)
{
    if (size.isEmpty())
        return {};
    std::unique_ptr<QTextDocument> copy(document.clone());
    // The width wraps the lines again; what runs past the height is cut off by the clip below.
    copy->setPageSize(QSizeF(size));
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels, so it is cleared before the text is drawn.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    copy->drawContents(&painter, QRectF(QPointF(), QSizeF(size)));
    return image;
}

QImage imageRepresentation(const QTextDocument &document)
{
    return imageOfSize(document, QSize(128, 60));
}

} // namespace TextViewData
