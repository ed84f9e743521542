/*
 * Prints the template's HTML to a PDF in memory, opens that with Qt PDF and hands a picture of its
 * first page to the template. A template that is null or gives no readable PDF page returns false
 * and keeps the thumbnail it had.
 */
#include "documents/web/HTMLTemplateThumbnail.h"

#include "documents/Logging.h"
#include "documents/web/WebViewPDF.h"
#include "model/templates/JUVTemplate.h"

#include <QBuffer>
#include <QFileInfo>
#include <QPdfDocument>

using namespace Qt::StringLiterals;

bool HTMLTemplateThumbnail::renderHtml(const std::shared_ptr<JUVTemplate> &documentTemplate) const
{
    if (!documentTemplate)
        return false;
    QString folder;
    // The temporary folder is preferred where it exists; with neither folder there, the path stays
    // empty.
    for (const std::optional<QString> &candidate : {documentTemplate->tempFolderPath(), documentTemplate->folderPath()}) {
        if (candidate && QFileInfo(*candidate).isDir()) {
            folder = *candidate;
            break;
        }
    }
    const QPageLayout page = documentTemplate->printInfo().value_or(PageSetup::shared()).pageLayout();
    QString error;
    QByteArray pdf = WebViewPDF::PDFDataFromHtml(documentTemplate->HTMLString().toUtf8(), folder, page, &error);
    QBuffer buffer(&pdf);
    buffer.open(QIODevice::ReadOnly);
    // Declared after the buffer and the bytes it reads, so that it is destroyed before them.
    QPdfDocument document;
    document.load(&buffer);
    if (pdf.isEmpty() || document.status() != QPdfDocument::Status::Ready || document.pageCount() < 1) {
        qCWarning(lcDocuments).noquote() << "no thumbnail for the template:" << error;
        return false;
    }
    // Twice the thumbnail's size, so that fitting it smooths the text.
    const QSizeF points = document.pagePointSize(0);
    // Dividing by the longer side keeps the proportions: an A4 page, 595 by 842 points, is scaled
    // by its 842 upright or sideways.
    const double scale = 2.0 * JUVTemplate::ThumbnailSize / std::max(points.width(), points.height());
    documentTemplate->setThumbnailFromPicture(document.render(0, (points * scale).toSize()));
    return true;
}
