#include "model/TemplateThumbnail.h"

#include "foundation/RtfReader.h"
#include "model/JUVTemplate.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QTextDocument>
#include <QTextFrame>

namespace {

TemplateThumbnail::HtmlRenderer &renderer()
{
    static TemplateThumbnail::HtmlRenderer installed;
    return installed;
}

} // namespace

QImage TemplateThumbnail::renderRichText(const QByteArray &rtf, const PageSetup &pageSetup)
{
    const QPageLayout layout = pageSetup.pageLayout();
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
    document.rootFrame()->setFrameFormat(frame);

    // Twice the page's points, so the scaled picture stays sharp.
    QImage page((paper * 2).toSize(), QImage::Format_ARGB32_Premultiplied);
    page.fill(Qt::white);
    QPainter painter(&page);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.scale(2, 2);
    const QRectF firstPage(QPointF(0, 0), paper);
    painter.setClipRect(firstPage);
    QAbstractTextDocumentLayout::PaintContext context;
    context.clip = firstPage;
    document.documentLayout()->draw(&painter, context);
    painter.end();
    return page;
}

QImage TemplateThumbnail::fitted(const QImage &picture)
{
    const int side = JUVTemplate::ThumbnailSize;
    QImage thumbnail(side, side, QImage::Format_ARGB32_Premultiplied);
    thumbnail.fill(Qt::transparent);
    if (picture.isNull() || picture.width() == 0 || picture.height() == 0)
        return thumbnail;
    const QImage scaled = picture.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QPainter painter(&thumbnail);
    painter.drawImage(QPointF((side - scaled.width()) / 2.0, (side - scaled.height()) / 2.0), scaled);
    return thumbnail;
}

const TemplateThumbnail::HtmlRenderer &TemplateThumbnail::htmlRenderer()
{
    return renderer();
}

void TemplateThumbnail::setHtmlRenderer(HtmlRenderer installed)
{
    renderer() = std::move(installed);
}
