/*
 * Lays one text document out as sheets of paper stacked in a graphics scene, and takes pasted or
 * dropped pictures into it. The text item turns pictures into document resources and stretches its
 * own area over the sheets. The view copies the page set-up into the document's page size and root
 * frame margins, and the layout's size signal then leads to updateFrame. That method brings the
 * page count, scene, item area and widget size into line, so changes of set-up, scale or text
 * length all have to end there.
 */
#include "documents/widgets/templates/TemplatePageView.h"

#include "foundation/richtext/RtfReader.h"

#include <QAbstractTextDocumentLayout>
#include <QClipboard>
#include <QGraphicsScene>
#include <QGraphicsSceneDragDropEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionGraphicsItem>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QUuid>

namespace {

// A dropped or pasted picture: image data, or a local image file.
QImage imageOf(const QMimeData *data)
{
    if (!data)
        return {};
    // Image data wins over file addresses and may still convert to a null image, so callers test
    // the result with isNull. Among files, the first local one that loads is taken.
    if (data->hasImage())
        return qvariant_cast<QImage>(data->imageData());
    for (const QUrl &url : data->urls())
        if (url.isLocalFile())
            if (QImage image(url.toLocalFile()); !image.isNull())
                return image;
    return {};
}

} // namespace

void TemplateTextItem::insertImage(const QImage &image)
{
    // The document finds a picture by its name alone, so each insertion gets a fresh one; a reused
    // name would replace the earlier picture's resource.
    const QUrl name(RtfReader::imageScheme() + u':' + QUuid::createUuid().toString(QUuid::WithoutBraces));
    document()->addResource(QTextDocument::ImageResource, name, image);
    QTextImageFormat format;
    format.setName(name.toString());
    // Pictures keep their size in points, as printed.
    const qreal dotsPerPoint = image.dotsPerMeterX() > 0 ? image.dotsPerMeterX() * 0.0254 / 72.0 : 1.0;
    // A 300 pixel wide image at 11811 dots per metre has about 4.17 dots per point and so becomes
    // 72 points wide. An image without a resolution counts one pixel as one point. Height uses its
    // own resolution, since the two may differ.
    format.setWidth(image.width() / dotsPerPoint);
    format.setHeight(image.height() / (image.dotsPerMeterY() > 0 ? image.dotsPerMeterY() * 0.0254 / 72.0 : 1.0));
    textCursor().insertImage(format);
}

void TemplateTextItem::setPagesRect(const QRectF &pages)
{
    if (pages == m_pages)
        return;
    // The scene must be told before boundingRect changes, or its index keeps the old area and
    // painting goes astray.
    prepareGeometryChange();
    m_pages = pages;
}

QRectF TemplateTextItem::boundingRect() const
{
    return QGraphicsTextItem::boundingRect().united(m_pages);
}

QPainterPath TemplateTextItem::shape() const
{
    QPainterPath path;
    path.addRect(boundingRect());
    return path;
}

void TemplateTextItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget)
{
    QStyleOptionGraphicsItem plain(*option);
    // The base class draws its frame when these states are set; the option is const, so they are
    // cleared in a copy.
    plain.state &= ~(QStyle::State_Selected | QStyle::State_HasFocus);
    QGraphicsTextItem::paint(painter, &plain, widget);
}

void TemplateTextItem::keyPressEvent(QKeyEvent *event)
{
    if (event->matches(QKeySequence::Paste)) {
        // The picture is looked for first, so a clipboard holding both picture and text pastes the
        // picture. Anything else falls through to the normal text paste.
        if (const QImage image = imageOf(QGuiApplication::clipboard()->mimeData()); !image.isNull()) {
            insertImage(image);
            event->accept();
            return;
        }
    }
    QGraphicsTextItem::keyPressEvent(event);
}

void TemplateTextItem::dragEnterEvent(QGraphicsSceneDragDropEvent *event)
{
    if (!imageOf(event->mimeData()).isNull()) {
        event->acceptProposedAction();
        return;
    }
    QGraphicsTextItem::dragEnterEvent(event);
}

void TemplateTextItem::dragMoveEvent(QGraphicsSceneDragDropEvent *event)
{
    if (!imageOf(event->mimeData()).isNull()) {
        QTextCursor cursor = textCursor();
        // The insertion point follows the pointer during the drag to show where the picture will
        // land. textCursor() returns a copy, so the moved cursor has to be set back.
        cursor.setPosition(document()->documentLayout()->hitTest(event->pos(), Qt::FuzzyHit));
        setTextCursor(cursor);
        event->acceptProposedAction();
        return;
    }
    QGraphicsTextItem::dragMoveEvent(event);
}

void TemplateTextItem::dropEvent(QGraphicsSceneDragDropEvent *event)
{
    if (const QImage image = imageOf(event->mimeData()); !image.isNull()) {
        QTextCursor cursor = textCursor();
        cursor.setPosition(document()->documentLayout()->hitTest(event->pos(), Qt::FuzzyHit));
        setTextCursor(cursor);
        insertImage(image);
        event->acceptProposedAction();
        return;
    }
    QGraphicsTextItem::dropEvent(event);
}

TemplatePageView::TemplatePageView(QWidget *parent)
    : QGraphicsView(parent)
    , m_text(new TemplateTextItem)
{
    setObjectName(QStringLiteral("TemplatePageView"));
    auto *scene = new QGraphicsScene(this);
    scene->addItem(m_text);
    setScene(scene);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The widget is always fixed to the size of all its pages by updateFrame, so scrolling is left
    // to whatever surrounds it.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    setBackgroundBrush(palette().window());
    m_text->setTextInteractionFlags(Qt::TextEditorInteraction);
    m_text->setAcceptDrops(true);
    m_text->document()->setUndoRedoEnabled(true);
    // The layout tells a new page count only when asked for it; its size follows every
    // layout pass.
    connect(m_text->document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this, [this] { updateFrame(); });
    // This comes last because it runs updateFrame, which needs the scene to be set.
    setPrintInfo(PageSetup::shared());
}

QTextDocument *TemplatePageView::document() const
{
    return m_text->document();
}

void TemplatePageView::setPrintInfo(const PageSetup &pageSetup)
{
    // Stored before the document is touched: the changes below can trigger a layout pass, and
    // updateFrame then already reads the new paper size.
    m_pageSetup = pageSetup;
    const QPageLayout page = pageSetup.pageLayout();
    const QMarginsF margins = page.margins(QPageLayout::Point);
    QTextDocument *text = document();
    // With the document's own margin at 0, the root frame's margins alone place the text, which
    // keeps it inside documentRectForPageNumber.
    text->setDocumentMargin(0);
    QTextFrameFormat root = text->rootFrame()->frameFormat();
    root.setLeftMargin(margins.left());
    root.setRightMargin(margins.right());
    root.setTopMargin(margins.top());
    root.setBottomMargin(margins.bottom());
    text->rootFrame()->setFrameFormat(root);
    text->setPageSize(page.fullRect(QPageLayout::Point).size());
    updateFrame();
}

int TemplatePageView::numberOfPages() const
{
    return std::max(1, document()->pageCount());
}

void TemplatePageView::setScale(qreal scale)
{
    // Written as a negated test so that NaN is refused along with zero and negative scales.
    if (!(scale > 0) || scale == m_scale)
        return;
    m_scale = scale;
    setTransform(QTransform::fromScale(scale, scale));
    updateFrame();
}

QRectF TemplatePageView::pageRectForPageNumber(int page) const
{
    const QSizeF paper = m_pageSetup.pageLayout().fullRect(QPageLayout::Point).size();
    return QRectF(QPointF(0, paper.height() * page), paper);
}

QRectF TemplatePageView::documentRectForPageNumber(int page) const
{
    return pageRectForPageNumber(page).marginsRemoved(m_pageSetup.pageLayout().margins(QPageLayout::Point));
}

QSize TemplatePageView::sizeHint() const
{
    // For two sheets of 595 by 842 points at scale 1 this gives 596 by 1685 pixels, with one spare
    // pixel each way. It reads m_pages, so updateFrame sets that first.
    const QRectF pages = pageRectForPageNumber(0).united(pageRectForPageNumber(m_pages - 1));
    return (pages.size() * m_scale).toSize() + QSize(1, 1);
}

void TemplatePageView::updateFrame()
{
    const int pages = numberOfPages();
    const bool changed = pages != m_pages;
    m_pages = pages;
    const QRectF sheets = pageRectForPageNumber(0).united(pageRectForPageNumber(pages - 1));
    scene()->setSceneRect(sheets);
    m_text->setPagesRect(m_text->mapRectFromScene(sheets));
    setFixedSize(sizeHint());
    viewport()->update();
    // Sent last, so that receivers find the new size and page rectangles in place.
    if (changed)
        Q_EMIT numberOfPagesChanged(pages);
}

void TemplatePageView::drawBackground(QPainter *painter, const QRectF &rect)
{
    painter->fillRect(rect, m_marginColor);
    painter->setPen(QPen(m_lineColor, 1));
    painter->setBrush(Qt::NoBrush);
    for (int page = 0; page < m_pages; ++page) {
        // The frame lies one point outside the text area, clear of the text. The painter works in
        // scene coordinates, so the lines scale with the pages.
        painter->drawRect(documentRectForPageNumber(page).adjusted(-1, -1, 1, 1));
        if (page > 0)
            painter->drawLine(pageRectForPageNumber(page).topLeft(), pageRectForPageNumber(page).topRight());
    }
}
